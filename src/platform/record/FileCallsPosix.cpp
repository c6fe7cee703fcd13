// SPDX-License-Identifier: MIT
// The record's file calls the POSIX way.
#include "platform/record/FileCalls.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fileCalls {

bool statFile(const QString &fileName, FileFacts &facts)
{
    return ::stat(QFile::encodeName(fileName).constData(), &facts) == 0;
}

namespace {

// The permission bits with set-user-ID, set-group-ID and sticky.
constexpr mode_t ModeBits = 07777;

bool hasWriteBit(mode_t mode)
{
    // The mode bits, not access(): root may write anything, yet a file without them is read-only.
    return mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

} // namespace

bool isWritableRegular(const FileFacts &facts)
{
    return S_ISREG(facts.st_mode) && hasWriteBit(facts.st_mode);
}

bool hasOtherNames(const FileFacts &facts)
{
    return facts.st_nlink > 1;
}

// Read straight after QSaveFile's failed open, whose errno it is.
bool folderRefusesNewFiles(const QString &)
{
    return errno == EACCES || errno == EPERM;
}

Outcome keepOwnerAndMode(QSaveFile &file, const FileFacts &old)
{
    const int fd = file.handle();
    struct stat fresh = {};
    if (::fstat(fd, &fresh) != 0)
        return Outcome::Failed;
    // A new file belongs to whoever makes it; only root may hand it to the record's owner.
    if ((fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return Outcome::Refused;
    // Again after the chown, which clears set-id bits; QSaveFile carries only rwx.
    if (::fchmod(fd, old.st_mode & ModeBits) != 0)
        return Outcome::Failed;
    return Outcome::Written;
}

int openForReading(const QString &fileName)
{
    // Without waiting: a FIFO of that name would hold the open until a writer came, if ever.
    return ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int openForUpdate(const QString &fileName)
{
    return ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

bool regularFileSize(int fd, Offset &size)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = info.st_size;
    return true;
}

bool writeAll(int fd, const char *data, qsizetype size, Offset offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(size), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool cutTo(int fd, Offset size)
{
    return ::ftruncate(fd, size) == 0;
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

void closeFile(int fd)
{
    ::close(fd);
}

} // namespace fileCalls
