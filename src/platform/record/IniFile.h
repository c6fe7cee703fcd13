// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

/**
 * A profile file addressed by its path. Holds nothing but the name: every read and every
 * write goes to the file. A write reaches the disk whole or not at all, and keeps the file's
 * owner, group, mode and links: a symlink is followed to its target.
 */
class TIniFile
{
public:
    explicit TIniFile(const QString &fileName) : m_fileName(fileName) {}

    QString FileName() const { return m_fileName; }

    /**
     * A record is a few short lines. Of a file larger than this only its start is read, as far as
     * its last whole line there; such a file is never rewritten: a write it needs fails.
     */
    static constexpr qsizetype MaxRecordSize = 1024 * 1024;

    /** The value, cut at 2047 characters, or fallback; never creates or changes the file. */
    QString ReadString(const QString &section, const QString &key, const QString &fallback) const;
    /** The value read by the integer rule, after "0x" is taken for "$"; fallback when it does not convert. */
    int32_t ReadInteger(const QString &section, const QString &key, int32_t fallback) const;
    /** Whether key is there in section, whatever its value. */
    bool ValueExists(const QString &section, const QString &key) const;
    /**
     * One profile write; raises Exception "<path> に書き込めません" when it fails. A key whose value
     * reads as value already (as a string, or by the integer rule) is left alone and nothing is
     * written. A file that must change without a write bit is refused, even for root.
     */
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int32_t value);
    /**
     * Commits the writes: on a disk each one is there already; a folder kept in a ProfileStore is
     * stored now. Raises as a failed write when the store refuses it.
     */
    void UpdateFile();
    /**
     * Makes the file's folder and any missing parents, with the user's default permissions;
     * raises the write error when it cannot.
     */
    void ForceFolder() const;

private:
    /** The value, or nothing when the file cannot be read or has no such key. */
    std::optional<QString> readValue(const QString &section, const QString &key) const;
    /** Writes value unless the key's value is one that holds accepts. */
    void write(const QString &section, const QString &key, const QString &value,
               const std::function<bool(const QString &)> &holds);
    [[noreturn]] void failWrite() const;

    QString m_fileName;
};

/**
 * Where profile files are kept when their folder is no disk's but memory that a store keeps (a
 * page's folder, kept in the browser's storage): set once at start-up by what keeps it. reload
 * takes the store, so that no other run reads or writes it meanwhile, and reads the folder
 * again, so that what another run stored is seen; persist stores it and lets the store go;
 * release lets it go without storing. reload and persist are false when the store is refused.
 * Unset, as on a desktop, the folder is the disk's.
 */
struct ProfileStore
{
    bool (*reload)() = nullptr;
    bool (*persist)() = nullptr;
    void (*release)() = nullptr;
};

void setProfileStore(const ProfileStore &store);

/**
 * Keeps other processes that take the same lock from writing a profile file while it lives:
 * a lock file "<file>.lock" beside the file (beside a symlink's target). A lock left by a
 * process that has ended is taken over, and so is a file with no process id in it (an empty
 * one). Waits about a second at most for a live holder; without the lock the holder carries
 * on, and stderr says what was in the way. A folder of that name is no lock: no wait then.
 * With a ProfileStore there is no lock file: the store itself is taken and the folder read again
 * from it, until the commit or the lock's end.
 */
class ProfileLock
{
public:
    explicit ProfileLock(const QString &fileName);
    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    bool isLocked() const { return m_lock.isLocked(); }

    static constexpr int WaitMs = 1000;

private:
    QLockFile m_lock;
};

/**
 * The integer rule: leading spaces, then a decimal number with an optional sign, or a
 * hexadecimal one after "$", "x", "X", "0x" or "0X" read as 32-bit two's complement;
 * the digits must run to the end.
 */
bool tryStrToInt(const QString &text, int32_t &value);
