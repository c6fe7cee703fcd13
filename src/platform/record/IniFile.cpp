// SPDX-License-Identifier: MIT
#include "platform/record/IniFile.h"

#include "platform/base/Errors.h"
#include "platform/record/FileCalls.h"
#include "platform/record/Profile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtEndian>

#include <functional>
#include <optional>

using namespace fileCalls;

namespace {

ProfileStore profileStore;

constexpr qsizetype MaxRecordSize = TIniFile::MaxRecordSize;

// The file holds 8-bit text; Latin-1 carries every byte through unchanged.
QByteArray bytes(const QString &text)
{
    return text.toLatin1();
}

/** What is read of a record file: all of it, or the start of one too large to be a record. */
struct Stored
{
    QByteArray content;
    bool whole = true;
};

/**
 * The file, when it is a regular file and can be read; a FIFO or a device never is. Of a file
 * larger than MaxRecordSize only that much is read, whatever its size: reading and comparing it
 * costs a moment and a few MiB.
 */
std::optional<Stored> readRegularFile(const QString &fileName)
{
    const int fd = openForReading(fileName);
    if (fd < 0)
        return std::nullopt;
    Offset size = 0;
    QFile file;
    if (!regularFileSize(fd, size) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        closeFile(fd);
        return std::nullopt;
    }
    // One byte more than a record may hold tells a record from a larger file, whatever the size says.
    QByteArray content = file.read(MaxRecordSize + 1);
    if (file.error() != QFile::NoError)
        return std::nullopt;
    const bool whole = content.size() <= MaxRecordSize;
    if (!whole)
        content.truncate(MaxRecordSize);
    return Stored{std::move(content), whole};
}

/** Of the start of a file too large to be a record, the lines that end within it; a record whole. */
template <typename Text>
Text wholeLines(const Text &text, bool whole)
{
    qsizetype end = text.size();
    while (!whole && end > 0 && text[end - 1] != u'\r' && text[end - 1] != u'\n')
        --end;
    return text.first(end);
}

// Windows' profile functions read and write a file that begins with the little-endian mark as
// UTF-16, and any other as 8-bit text. A big-endian mark, which they take for 8-bit text, is read
// in its own order too: an editor shows its text, and a record in it is a record.
constexpr QByteArrayView LittleEndianMark("\xFF\xFE");
constexpr QByteArrayView BigEndianMark("\xFE\xFF");
constexpr qsizetype MarkSize = 2;

bool isUtf16(QByteArrayView content)
{
    return content.startsWith(LittleEndianMark) || content.startsWith(BigEndianMark);
}

QString fromUtf16(QByteArrayView content)
{
    QString text((content.size() - MarkSize) / 2, Qt::Uninitialized);
    const char *units = content.data() + MarkSize;
    if (content.startsWith(LittleEndianMark))
        qFromLittleEndian<char16_t>(units, text.size(), text.data());
    else
        qFromBigEndian<char16_t>(units, text.size(), text.data());
    return text;
}

/** text in the order and with the mark of the old content; an odd last byte, half of no character, stays the last. */
QByteArray toUtf16(const QString &text, QByteArrayView old)
{
    QByteArray content = old.first(MarkSize).toByteArray();
    content.resize(MarkSize + 2 * text.size());
    if (old.startsWith(LittleEndianMark))
        qToLittleEndian<char16_t>(text.utf16(), text.size(), content.data() + MarkSize);
    else
        qToBigEndian<char16_t>(text.utf16(), text.size(), content.data() + MarkSize);
    if (old.size() % 2 != 0)
        content.append(old.back());
    return content;
}

/**
 * A temporary file renamed over the record: never half written. Refused where the folder takes
 * no new file or the new file cannot be given the old one's owner and group.
 */
Outcome replaceFile(const QString &fileName, const FileFacts *old, const QByteArray &content)
{
    QSaveFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return old && folderRefusesNewFiles(fileName) ? Outcome::Refused : Outcome::Failed;
    if (old) {
        const Outcome kept = keepOwnerAndMode(file, *old);
        if (kept != Outcome::Written) {
            file.cancelWriting();
            return kept;
        }
    }
    // commit() can miss a failure of the buffered bytes it flushes, so flush first.
    if (file.write(content) != content.size() || !file.flush()) {
        file.cancelWriting();
        return Outcome::Failed;
    }
    return file.commit() ? Outcome::Written : Outcome::Failed;
}

/**
 * The record rewritten through its own inode, so that its owner and every hard link stay.
 * It reads as a whole record at every step:
 *  1. a longer record first gets blank lines after its old end: the disk and the file-size
 *     limit take the new length before one old byte changes, or the file is cut back to its
 *     old length and the write fails;
 *  2. one overwrite from the start within that length, a shorter record padded with blank
 *     lines to the old length; should it fail, the old bytes go back;
 *  3. a shorter record is cut to its length, which takes no room.
 */
bool writeInPlace(const QString &fileName, const QByteArray &old, const QByteArray &content)
{
    const int fd = openForUpdate(fileName);
    if (fd < 0)
        return false;
    const auto closing = qScopeGuard([fd] { closeFile(fd); });
    Offset oldSize = 0;
    if (!regularFileSize(fd, oldSize))
        return false;
    const Offset newSize = Offset(content.size());
    if (newSize > oldSize) {
        const QByteArray blanks(qsizetype(newSize - oldSize), '\n');
        if (!writeAll(fd, blanks.constData(), blanks.size(), oldSize)) {
            [[maybe_unused]] const bool cut = cutTo(fd, oldSize);
            return false;
        }
    }
    QByteArray image = content;
    if (oldSize > newSize)
        image.append(qsizetype(oldSize - newSize), '\n');
    if (!writeAll(fd, image.constData(), image.size(), 0)) {
        writeAll(fd, old.constData(), old.size(), 0);
        [[maybe_unused]] const bool cut = cutTo(fd, Offset(old.size()));
        return false;
    }
    // Should the cut fail, the record is whole and only followed by blank lines.
    if (newSize < oldSize) {
        [[maybe_unused]] const bool cut = cutTo(fd, newSize);
    }
    return syncFile(fd);
}

QString lockBeside(const QString &fileName)
{
    const QString target = QFileInfo(fileName).canonicalFilePath();
    return (target.isEmpty() ? fileName : target) + QStringLiteral(".lock");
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

namespace {

bool readsAsInteger(QString text, int32_t &value)
{
    // The reader's own step: "0x1f" reads as "$1f", whichever hexadecimal prefixes the conversion
    // takes. tryStrToInt takes "0x" too, so today this changes no result.
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')))
        text.replace(0, 2, QLatin1Char('$'));
    return tryStrToInt(text, value);
}

} // namespace

namespace {

/** The value of key in section of what was read, or nothing when there is no such key. */
std::optional<QString> valueIn(const Stored &stored, const QString &section, const QString &key)
{
    if (isUtf16(stored.content))
        return profile::readValue(wholeLines(fromUtf16(stored.content), stored.whole), section, key);
    const std::optional<QByteArray> value =
        profile::readValue(wholeLines(stored.content, stored.whole), bytes(section), bytes(key));
    if (!value)
        return std::nullopt;
    return QString::fromLatin1(*value);
}

} // namespace

std::optional<QString> TIniFile::readValue(const QString &section, const QString &key) const
{
    const std::optional<Stored> stored = readRegularFile(m_fileName);
    if (!stored)
        return std::nullopt;
    return valueIn(*stored, section, key);
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &fallback) const
{
    return readValue(section, key).value_or(fallback);
}

int32_t TIniFile::ReadInteger(const QString &section, const QString &key, int32_t fallback) const
{
    int32_t value = 0;
    return readsAsInteger(ReadString(section, key, QString()), value) ? value : fallback;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    return readValue(section, key).has_value();
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    write(section, key, value, [&value](const QString &stored) { return stored == value; });
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int32_t value)
{
    write(section, key, QString::number(value), [value](const QString &stored) {
        int32_t read = 0;
        return readsAsInteger(stored, read) && read == value;
    });
}

void TIniFile::write(const QString &section, const QString &key, const QString &value,
                     const std::function<bool(const QString &)> &holds)
{
    FileFacts old = {};
    const bool exists = statFile(m_fileName, old);
    QByteArray content;
    if (exists) {
        std::optional<Stored> stored = readRegularFile(m_fileName);
        if (!stored)
            failWrite();
        // A key that reads as the value already is left as it is, bytes and all: nothing is
        // written, so a read-only or a large file cannot fail it.
        const std::optional<QString> current = valueIn(*stored, section, key);
        if (current && holds(*current))
            return;
        // Past its start, a file too large to be a record is not the game's to rewrite.
        if (!stored->whole)
            failWrite();
        content = std::move(stored->content);
    }
    const QByteArray updated = isUtf16(content)
        ? toUtf16(profile::writeValue(fromUtf16(content), section, key, value), content)
        : profile::writeValue(content, bytes(section), bytes(key), bytes(value));
    if (exists && updated == content)
        return;
    // No write bit means read-only, for root as well.
    if (exists && !isWritableRegular(old))
        failWrite();
    // A record with more names than one is written through its inode, so that every name sees it.
    Outcome outcome = exists && hasOtherNames(old) ? Outcome::Refused
                                                   : replaceFile(m_fileName, exists ? &old : nullptr, updated);
    // Where the folder takes no new file or the owner cannot be kept, the record is written in
    // place. Not when the disk is full: that is a failure.
    if (outcome == Outcome::Refused)
        outcome = writeInPlace(m_fileName, content, updated) ? Outcome::Written : Outcome::Failed;
    if (outcome != Outcome::Written)
        failWrite();
}

// Longer than any run takes between creating its lock file and writing its process id into it.
constexpr qint64 CreationGraceMs = 1000;

ProfileLock::ProfileLock(const QString &fileName) : m_lock(lockBeside(fileName))
{
    if (profileStore.reload) {
        // Each run (a page's tab) has the folder in its own memory, where a lock file would guard
        // nothing. The store is taken instead, and what other runs have stored is read again,
        // for the better-record rule; a store that is refused shows at the commit.
        profileStore.reload();
        return;
    }
    if (m_lock.tryLock(0))
        return;
    const QString name = m_lock.fileName();
    if (m_lock.error() == QLockFile::LockFailedError) {
        // A folder (or a device) of that name is no one's lock, and not ours to remove.
        const QFileInfo found(name);
        if (found.exists() && !found.isFile()) {
            qWarning("%s: a %s, not a lock file, is in the way; writing without the lock", qUtf8Printable(name),
                     found.isDir() ? "folder" : "special file");
            return;
        }
        // A run writes its process id into the file straight after creating it, so a file without
        // one that has stood for a moment is left over (an empty one, say), whatever its age. A
        // younger one may be a run's in the instant between creating the file and locking it.
        qint64 pid = 0;
        QString host;
        QString app;
        const bool settled = found.lastModified().msecsTo(QDateTime::currentDateTime()) > CreationGraceMs;
        if (settled && !m_lock.getLockInfo(&pid, &host, &app) && m_lock.removeStaleLockFile() && m_lock.tryLock(0))
            return;
    }
    if (m_lock.tryLock(WaitMs))
        return;
    qint64 pid = 0;
    QString holder;
    if (m_lock.error() != QLockFile::LockFailedError)
        qWarning("%s: the lock cannot be created; writing without it", qUtf8Printable(name));
    else if (m_lock.getLockInfo(&pid, nullptr, &holder))
        qWarning("%s: the lock is held by process %lld (%s); writing without it", qUtf8Printable(name), pid,
                 qUtf8Printable(holder));
    else
        qWarning("%s: the lock file can be neither read nor removed; writing without it", qUtf8Printable(name));
}

ProfileLock::~ProfileLock()
{
    // A save that committed has let the store go already; one that failed before lets it go here.
    if (profileStore.reload && profileStore.release)
        profileStore.release();
}

void TIniFile::UpdateFile()
{
    if (profileStore.persist && !profileStore.persist())
        failWrite();
}

void setProfileStore(const ProfileStore &store)
{
    profileStore = store;
}

void TIniFile::ForceFolder() const
{
    // mkpath asks for mode 0777, so the umask gives the user's default permissions.
    if (!QDir().mkpath(QFileInfo(m_fileName).absolutePath()))
        failWrite();
}

void TIniFile::failWrite() const
{
    throw Exception(QStringLiteral("%1 に書き込めません").arg(QDir::toNativeSeparators(m_fileName)));
}
