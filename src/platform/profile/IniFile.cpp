// SPDX-License-Identifier: MIT
#include "platform/profile/IniFile.h"

#include "platform/Errors.h"
#include "platform/profile/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace {

// The file holds 8-bit text; Latin-1 carries every byte through unchanged.
QByteArray bytes(const QString &text)
{
    return text.toLatin1();
}

bool hasWriteBit(const QFileInfo &info)
{
    // The mode bits, not access(): root may write anything, yet a file without them is read-only.
    return info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
}

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

bool readDigits(QStringView digits, int base, uint64_t limit, uint64_t &value)
{
    if (digits.isEmpty())
        return false;
    value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0 || d >= base)
            return false;
        value = value * uint64_t(base) + uint64_t(d);
        if (value > limit)
            return false;
    }
    return true;
}

} // namespace

bool tryStrToInt(const QString &text, int32_t &value)
{
    QStringView rest(text);
    while (rest.startsWith(QLatin1Char(' ')))
        rest = rest.mid(1);
    uint64_t magnitude = 0;
    for (QLatin1StringView prefix : {QLatin1StringView("0x"), QLatin1StringView("0X"), QLatin1StringView("$"),
                                     QLatin1StringView("x"), QLatin1StringView("X")}) {
        if (rest.startsWith(prefix)) {
            if (!readDigits(rest.mid(prefix.size()), 16, 0xFFFFFFFFull, magnitude))
                return false;
            value = int32_t(uint32_t(magnitude));
            return true;
        }
    }
    const bool negative = rest.startsWith(QLatin1Char('-'));
    if (negative || rest.startsWith(QLatin1Char('+')))
        rest = rest.mid(1);
    if (!readDigits(rest, 10, negative ? 2147483648ull : 2147483647ull, magnitude))
        return false;
    value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
    return true;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &fallback) const
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const QByteArray content = file.readAll();
    return QString::fromLatin1(profile::readValue(content, bytes(section), bytes(key), bytes(fallback)));
}

int32_t TIniFile::ReadInteger(const QString &section, const QString &key, int32_t fallback) const
{
    QString text = ReadString(section, key, QString());
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')))
        text.replace(0, 2, QLatin1Char('$'));
    int32_t value = 0;
    return tryStrToInt(text, value) ? value : fallback;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const QFileInfo info(m_fileName);
    QByteArray content;
    if (info.exists()) {
        // No write bit means read-only, for root as well.
        if (!info.isFile() || !hasWriteBit(info))
            failWrite();
        QFile old(m_fileName);
        if (!old.open(QIODevice::ReadOnly))
            failWrite();
        content = old.readAll();
        if (old.error() != QFile::NoError)
            failWrite();
    }
    const QByteArray updated = profile::writeValue(content, bytes(section), bytes(key), bytes(value));
    // A temporary file renamed over the old one: the record is never half written.
    QSaveFile file(m_fileName);
    errno = 0;
    const bool opened = file.open(QIODevice::WriteOnly);
    const int openError = errno;
    if (opened) {
        // commit() can miss a failure of the buffered bytes it flushes, so flush first.
        if (file.write(updated) != updated.size() || !file.flush()) {
            file.cancelWriting();
            failWrite();
        }
        if (!file.commit())
            failWrite();
        return;
    }
    // Where the folder refuses new files, an existing record is written in place. Not when
    // the disk is full: truncating the record then would lose it.
    if (!info.exists() || (openError != EACCES && openError != EPERM))
        failWrite();
    QFile inPlace(m_fileName);
    if (!inPlace.open(QIODevice::WriteOnly | QIODevice::Truncate) || inPlace.write(updated) != updated.size()
        || !inPlace.flush())
        failWrite();
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::failWrite() const
{
    throw Exception(QStringLiteral("%1 に書き込めません").arg(m_fileName));
}
