// SPDX-License-Identifier: MIT
#include "platform/record/Profile.h"

#include <cstring>

namespace profile {
namespace {

// The same code reads 8-bit text and UTF-16 text; these few calls tell the two apart.
char unit(QByteArrayView text, qsizetype i)
{
    return text[i];
}

char16_t unit(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

// Only 8-bit text can carry a UTF-8 byte-order mark; a UTF-16 file's mark is not in its text.
QByteArrayView withoutBom(QByteArrayView text)
{
    constexpr QByteArrayView Bom("\xEF\xBB\xBF");
    return text.startsWith(Bom) ? text.sliced(Bom.size()) : text;
}

QStringView withoutBom(QStringView text)
{
    return text;
}

// Where c first stands in [from, to) of text, or -1; both kinds search by machine words.
qsizetype indexOf(QByteArrayView text, char c, qsizetype from, qsizetype to)
{
    const void *found = std::memchr(text.data() + from, c, size_t(to - from));
    return found ? static_cast<const char *>(found) - text.data() : -1;
}

qsizetype indexOf(QStringView text, char c, qsizetype from, qsizetype to)
{
    return text.first(to).indexOf(QChar(char16_t(c)), from);
}

template <typename View>
qsizetype find(View text, char c)
{
    return indexOf(text, c, 0, text.size());
}

template <typename View>
bool isBlank(View text, qsizetype i)
{
    const auto c = unit(text, i);
    // Windows strips spaces, tabs and vertical tabs; a NUL at either end is no visible character.
    return c == ' ' || c == '\t' || c == '\v' || c == '\0';
}

template <typename View>
View trimBlanks(View text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text, begin))
        ++begin;
    while (end > begin && isBlank(text, end - 1))
        --end;
    return text.sliced(begin, end - begin);
}

// Windows takes off one pair of matching quotation marks, which may hold blanks of the value.
template <typename View>
View unquoted(View text)
{
    const qsizetype last = text.size() - 1;
    if (last >= 1 && (unit(text, 0) == '"' || unit(text, 0) == '\'') && unit(text, last) == unit(text, 0))
        return text.sliced(1, last - 1);
    return text;
}

template <typename View>
bool sameName(View a, View b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/** One line: its text is [begin, end), its line end [end, next). */
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

template <typename View>
Line lineAt(View content, qsizetype begin)
{
    // The search stops at the first CR or LF: one for LF alone would run to the end of a file of
    // CR-only lines at every line.
    Line line{begin, begin, begin};
    while (line.end < content.size() && unit(content, line.end) != '\r' && unit(content, line.end) != '\n')
        ++line.end;
    line.next = line.end;
    if (line.next < content.size() && unit(content, line.next) == '\r')
        ++line.next;
    if (line.next < content.size() && unit(content, line.next) == '\n')
        ++line.next;
    return line;
}

/** What one line is, seen by the reader. */
template <typename View>
struct Parsed
{
    bool isSection = false;
    bool isBlank = false;
    View name;              // the section's or the key's
    qsizetype valueAt = -1; // where a key line's value begins in the content
};

template <typename View>
Parsed<View> parseLine(View content, const Line &line)
{
    Parsed<View> parsed;
    View text = content.sliced(line.begin, line.end - line.begin);
    if (line.begin == 0)
        text = withoutBom(text);
    const View trimmed = trimBlanks(text);
    parsed.isBlank = trimmed.isEmpty();
    if (parsed.isBlank || unit(trimmed, 0) == ';')
        return parsed;
    if (unit(trimmed, 0) == '[') {
        const qsizetype close = find(trimmed, ']');
        if (close > 0) {
            parsed.isSection = true;
            parsed.name = trimBlanks(trimmed.sliced(1, close - 1));
            return parsed;
        }
    }
    const qsizetype equals = find(text, '=');
    if (equals >= 0) {
        parsed.name = trimBlanks(text.first(equals));
        parsed.valueAt = line.end - text.size() + equals + 1;
    }
    return parsed;
}

/** Where the first line from the line at from on begins that may be a section line: one whose text begins with "[". */
template <typename View>
qsizetype nextBracketLine(View content, qsizetype from)
{
    while (from < content.size()) {
        const qsizetype bracket = indexOf(content, '[', from, content.size());
        if (bracket < 0)
            return content.size();
        qsizetype before = bracket;
        while (before > from && isBlank(content, before - 1))
            --before;
        if (before == from || unit(content, before - 1) == '\n' || unit(content, before - 1) == '\r')
            return before;
        from = lineAt(content, bracket).next;
    }
    return from;
}

/** Where a section and its key lie in the content. */
struct Place
{
    bool section = false;      // the first section of that name
    Line lastLine;             // its last line that is not blank
    std::optional<Line> key;   // the key's first line in it
    qsizetype valueAt = -1;    // where that line's value begins
};

template <typename View>
Place locate(View content, View section, View key)
{
    Place place;
    for (qsizetype at = 0; at < content.size();) {
        // Before the section only a section line matters: the search goes from one "[" to the next.
        if (!place.section && at > 0)
            at = nextBracketLine(content, at);
        if (at == content.size())
            break;
        const Line line = lineAt(content, at);
        at = line.next;
        const Parsed<View> parsed = parseLine(content, line);
        if (parsed.isSection) {
            if (place.section)
                break;
            if (sameName(parsed.name, section)) {
                place.section = true;
                place.lastLine = line;
            }
            continue;
        }
        if (!place.section)
            continue;
        if (!parsed.isBlank)
            place.lastLine = line;
        if (!place.key && parsed.valueAt >= 0 && sameName(parsed.name, key)) {
            place.key = line;
            place.valueAt = parsed.valueAt;
        }
    }
    return place;
}

// The text as an owned string of its kind.
QByteArray owned(QByteArrayView text)
{
    return text.toByteArray();
}

QString owned(QStringView text)
{
    return text.toString();
}

template <typename View>
View cutToMaxLength(View text)
{
    return text.first(qMin(text.size(), MaxValueLength));
}

template <typename View>
auto readIn(View content, View section, View key) -> std::optional<decltype(owned(content))>
{
    const Place place = locate(content, section, key);
    if (!place.key)
        return std::nullopt;
    const View value = content.sliced(place.valueAt, place.key->end - place.valueAt);
    return owned(cutToMaxLength(unquoted(trimBlanks(value))));
}

/** The marks the writer adds, in the text's own kind. */
template <typename View>
struct Marks
{
    View lineEnd;
    View equals;
    View open;
    View close;
};

Marks<QByteArrayView> marksFor(QByteArrayView)
{
    return {"\r\n", "=", "[", "]"};
}

Marks<QStringView> marksFor(QStringView)
{
    return {u"\r\n", u"=", u"[", u"]"};
}

/** The line end the text uses: its first line's, or the mark's CR LF where no line ends. */
template <typename View>
View lineEndIn(View content, View fallback)
{
    const Line first = lineAt(content, 0);
    return first.next > first.end ? content.sliced(first.end, first.next - first.end) : fallback;
}

template <typename String, typename View>
String writeIn(View content, View section, View key, View value)
{
    Marks<View> marks = marksFor(content);
    marks.lineEnd = lineEndIn(content, marks.lineEnd);
    const Place place = locate(content, section, key);
    String written;
    written.reserve(content.size() + section.size() + key.size() + value.size() + 16);
    const auto appendLine = [&](std::initializer_list<View> parts) {
        for (View part : parts)
            written.append(part);
        written.append(marks.lineEnd);
    };
    // A last line without its end gets one, so that the new line does not run into it.
    const auto endLastLine = [&] {
        const View text(written);
        if (!text.isEmpty() && unit(text, text.size() - 1) != '\n' && unit(text, text.size() - 1) != '\r')
            written.append(marks.lineEnd);
    };
    if (place.key) {
        // The name keeps its spelling and spacing, and the line its end; only the value changes.
        written.append(content.first(place.valueAt));
        written.append(value);
        written.append(content.sliced(place.key->end));
    } else if (place.section) {
        const View rest = content.sliced(place.lastLine.next);
        written.append(content.first(place.lastLine.next));
        endLastLine();
        // A lone CR before an LF would read as one CR LF, and the line after would be lost.
        if (marks.lineEnd.size() == 1 && unit(marks.lineEnd, 0) == '\r' && !rest.isEmpty() && unit(rest, 0) == '\n')
            marks.lineEnd = marksFor(content).lineEnd;
        appendLine({key, marks.equals, value});
        written.append(rest);
    } else {
        written.append(content);
        endLastLine();
        appendLine({marks.open, section, marks.close});
        appendLine({key, marks.equals, value});
    }
    return written;
}

} // namespace

QByteArrayList splitLines(const QByteArray &content)
{
    QByteArrayList lines;
    for (qsizetype at = 0; at < content.size();) {
        const Line line = lineAt(QByteArrayView(content), at);
        lines << content.sliced(at, line.next - at);
        at = line.next;
    }
    return lines;
}

std::optional<QByteArray> readValue(QByteArrayView content, QByteArrayView section, QByteArrayView key)
{
    return readIn(content, section, key);
}

std::optional<QString> readValue(QStringView content, QStringView section, QStringView key)
{
    return readIn(content, section, key);
}

QByteArray writeValue(QByteArrayView content, QByteArrayView section, QByteArrayView key,
                      QByteArrayView value)
{
    return writeIn<QByteArray>(content, section, key, value);
}

QString writeValue(QStringView content, QStringView section, QStringView key, QStringView value)
{
    return writeIn<QString>(content, section, key, value);
}

} // namespace profile
