// SPDX-License-Identifier: MIT
#include "platform/profile/Profile.h"

#include <optional>

namespace profile {
namespace {

const QByteArray LineEnd = QByteArrayLiteral("\r\n");
const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QByteArray withoutLineEnd(const QByteArray &line)
{
    if (line.endsWith(LineEnd))
        return line.chopped(2);
    if (line.endsWith('\n'))
        return line.chopped(1);
    return line;
}

QByteArray trimBlanks(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/** What one line is, seen by the reader. */
struct Line
{
    QByteArray text;       // without its line end; a leading byte-order mark is left out
    bool isSection = false;
    QByteArray name;       // the section's or the key's
    qsizetype valueAt = -1; // where the value begins in text, for a key line
};

Line parseLine(const QByteArray &raw, bool first)
{
    Line line;
    line.text = withoutLineEnd(raw);
    if (first && line.text.startsWith(Bom))
        line.text = line.text.mid(Bom.size());
    const QByteArray trimmed = trimBlanks(line.text);
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        if (close > 0) {
            line.isSection = true;
            line.name = trimBlanks(trimmed.mid(1, close - 1));
            return line;
        }
    }
    if (trimmed.startsWith(';'))
        return line;
    const qsizetype equals = line.text.indexOf('=');
    if (equals >= 0) {
        line.name = trimBlanks(line.text.left(equals));
        line.valueAt = equals + 1;
    }
    return line;
}

/** Where a section and its key lie among the lines. */
struct Place
{
    std::optional<qsizetype> section; // the first section of that name
    qsizetype lastLine = -1;          // its last line that is not blank
    std::optional<qsizetype> key;     // the key's first line in it
};

Place locate(const QByteArrayList &lines, const QByteArray &section, const QByteArray &key)
{
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line line = parseLine(lines[i], i == 0);
        if (line.isSection) {
            if (place.section)
                break;
            if (sameName(line.name, section)) {
                place.section = i;
                place.lastLine = i;
            }
            continue;
        }
        if (!place.section)
            continue;
        if (!trimBlanks(line.text).isEmpty())
            place.lastLine = i;
        if (!place.key && line.valueAt >= 0 && sameName(line.name, key))
            place.key = i;
    }
    return place;
}

void insertLine(QByteArrayList &lines, qsizetype after, const QByteArray &line)
{
    // A last line without its end gets one, so that the new line does not run into it.
    if (after >= 0 && !lines[after].endsWith('\n'))
        lines[after] += LineEnd;
    lines.insert(after + 1, line + LineEnd);
}

} // namespace

QByteArrayList splitLines(const QByteArray &content)
{
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf('\n', start);
        const qsizetype end = newline < 0 ? content.size() : newline + 1;
        lines << content.mid(start, end - start);
        start = end;
    }
    return lines;
}

QByteArray readValue(const QByteArray &content, const QByteArray &section, const QByteArray &key,
                     const QByteArray &fallback)
{
    const QByteArrayList lines = splitLines(content);
    const Place place = locate(lines, section, key);
    if (!place.key)
        return fallback;
    const Line line = parseLine(lines[*place.key], *place.key == 0);
    return line.text.mid(line.valueAt).left(MaxValueLength);
}

QByteArray writeValue(const QByteArray &content, const QByteArray &section, const QByteArray &key,
                      const QByteArray &value)
{
    QByteArrayList lines = splitLines(content);
    const Place place = locate(lines, section, key);
    const QByteArray keyLine = key + '=' + value;
    if (place.key) {
        // The name keeps its spelling and spacing; only the value changes.
        const QByteArray &old = lines[*place.key];
        lines[*place.key] = old.left(old.indexOf('=') + 1) + value + LineEnd;
    } else if (place.section) {
        insertLine(lines, place.lastLine, keyLine);
    } else {
        insertLine(lines, lines.size() - 1, '[' + section + ']');
        insertLine(lines, lines.size() - 1, keyLine);
    }
    return lines.join();
}

} // namespace profile
