// SPDX-License-Identifier: MIT
// libFuzzer target: the profile reader and writer, and the integer rule.
// Input: content \x01 section \x01 key \x01 value, then four bytes for the integer rule.
#include "platform/record/IniFile.h"
#include "platform/record/Profile.h"

#include <QByteArrayList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\0';
}

bool trimmed(const QByteArray &text)
{
    return text.isEmpty() || (!isBlank(text.front()) && !isBlank(text.back()));
}

// A read takes off one pair of matching quotation marks.
bool quoted(const QByteArray &value)
{
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

// Names and values the format can hold on one line, and gives back as they were written.
bool representable(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const auto oneLine = [](const QByteArray &s) { return !s.contains('\r') && !s.contains('\n'); };
    return !section.isEmpty() && !key.isEmpty() && trimmed(section) && trimmed(key) && trimmed(value)
        && !quoted(value) && oneLine(section) && oneLine(key) && oneLine(value) && !section.contains(']')
        && !key.contains('=') && !key.startsWith(';') && !key.startsWith('[')
        && value.size() <= profile::MaxValueLength;
}

// A line's own end: "\r\n", "\n", "\r" or none.
QByteArray endOf(const QByteArray &line)
{
    if (line.endsWith("\r\n"))
        return "\r\n";
    return line.endsWith('\n') || line.endsWith('\r') ? line.right(1) : QByteArray();
}

// Lines the writer adds end as the text's first line does, in CR LF where none ends.
QByteArray lineEndIn(const QByteArrayList &lines)
{
    const QByteArray first = lines.isEmpty() ? QByteArray() : endOf(lines.first());
    return first.isEmpty() ? QByteArray("\r\n") : first;
}

bool sameLine(const QByteArray &before, const QByteArray &after, bool lastOfBefore, const QByteArray &end)
{
    // A last line without its end may gain one when a line is added after it.
    return after == before || (lastOfBefore && endOf(before).isEmpty() && after == before + end);
}

// Every line that was not written to is still there, with its bytes and in its order.
void checkOtherLinesKept(const QByteArray &before, const QByteArray &after, const QByteArray &section,
                         const QByteArray &key, const QByteArray &value)
{
    const QByteArrayList b = profile::splitLines(before);
    const QByteArrayList a = profile::splitLines(after);
    const QByteArray end = lineEndIn(b);
    const QByteArray keyLine = key + '=' + value + end;
    if (a.size() == b.size()) {
        int changed = 0;
        for (qsizetype i = 0; i < b.size(); ++i) {
            if (a[i] != b[i]) {
                ++changed;
                // The line keeps its own end.
                check(a[i].endsWith('=' + value + endOf(b[i])));
            }
        }
        check(changed <= 1);
        return;
    }
    const qsizetype added = a.size() - b.size();
    check(added == 1 || added == 2);
    qsizetype at = 0;
    while (at < b.size() && a[at] == b[at])
        ++at;
    if (at < b.size() && at == b.size() - 1 && sameLine(b[at], a[at], true, end) && a[at] != b[at])
        ++at;
    if (added == 2) {
        check(at == b.size() && a[at] == '[' + section + ']' + end && a[at + 1] == keyLine);
        return;
    }
    if (at > 0 && at == b.size() && a[at - 1] != b[at - 1])
        check(sameLine(b[at - 1], a[at - 1], true, end));
    // A lone CR before a line that begins with LF would join it: the line ends in CR LF there.
    const bool beforeLf = end == "\r" && at < b.size() && b[at].startsWith('\n');
    check(a[at] == (beforeLf ? key + '=' + value + "\r\n" : keyLine));
    for (qsizetype i = at; i < b.size(); ++i)
        check(sameLine(b[i], a[i + 1], i == b.size() - 1, end));
}

void checkIntegerRule(const uint8_t *bytes)
{
    int32_t v;
    std::memcpy(&v, bytes, sizeof v);
    int32_t back = 0;
    check(tryStrToInt(QString::number(v), back) && back == v);
    check(tryStrToInt(QStringLiteral("$") + QString::number(uint32_t(v), 16), back) && back == v);
    check(tryStrToInt(QStringLiteral("   ") + QString::number(v), back) && back == v);
    check(!tryStrToInt(QString::number(v) + QLatin1Char('z'), back));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayList parts = input.split('\x01');
    int32_t ignored = 0;
    tryStrToInt(QString::fromLatin1(input), ignored);
    if (size >= 4)
        checkIntegerRule(data + size - 4);
    if (parts.size() < 4)
        return 0;
    const QByteArray &content = parts[0];
    const QByteArray &section = parts[1];
    const QByteArray &key = parts[2];
    const QByteArray &value = parts[3];
    profile::readValue(content, section, key);
    if (!representable(section, key, value))
        return 0;
    const QByteArray written = profile::writeValue(content, section, key, value);
    check(profile::readValue(written, section.toLower(), key.toUpper()) == value);
    checkOtherLinesKept(content, written, section, key, value);
    // The same text as UTF-16, one character to a byte, is written alike. Unless a UTF-8 mark,
    // which only 8-bit text carries, or a name beyond ASCII, whose case the two fold apart, is in play.
    const auto ascii = [](const QByteArray &s) { return std::all_of(s.begin(), s.end(), [](char c) { return c > 0; }); };
    if (content.startsWith("\xEF\xBB\xBF") || !ascii(section) || !ascii(key))
        return 0;
    const QString writtenText = profile::writeValue(QString::fromLatin1(content), QString::fromLatin1(section),
                                                    QString::fromLatin1(key), QString::fromLatin1(value));
    check(writtenText == QString::fromLatin1(written));
    return 0;
}
