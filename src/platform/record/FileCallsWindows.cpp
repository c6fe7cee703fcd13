// SPDX-License-Identifier: MIT
// The record's file calls the Windows way.
#include "platform/record/FileCalls.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace fileCalls {

namespace {

std::wstring nativeName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName).toStdWString();
}

} // namespace

bool statFile(const QString &fileName, FileFacts &facts)
{
    // Opened for its attributes only; a symbolic link is followed, as stat() does. msvcrt's
    // stat() always gives one link, so the count comes from here.
    const HANDLE handle = CreateFileW(nativeName(fileName).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known)
        return false;
    facts = {info.dwFileAttributes, info.nNumberOfLinks};
    return true;
}

bool isWritableRegular(const FileFacts &facts)
{
    // The read-only attribute means read-only, for an administrator as well.
    return !(facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

bool hasOtherNames(const FileFacts &facts)
{
    return facts.links > 1;
}

/**
 * QSaveFile leaves no error code to read on Windows, so the folder is asked directly whether
 * it takes a new file.
 */
bool folderRefusesNewFiles(const QString &fileName)
{
    const QString probe = fileName + QStringLiteral(".%1.new").arg(GetCurrentProcessId());
    const HANDLE handle = CreateFileW(nativeName(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

// A new file takes the folder's permissions, as any file made there does.
Outcome keepOwnerAndMode(QSaveFile &, const FileFacts &)
{
    return Outcome::Written;
}

int openForReading(const QString &fileName)
{
    return ::_wopen(nativeName(fileName).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openForUpdate(const QString &fileName)
{
    // Binary, or every line would gain a carriage return; wide, for names outside the code page.
    return ::_wopen(nativeName(fileName).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT);
}

bool regularFileSize(int fd, Offset &size)
{
    struct _stat64 info = {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    size = info.st_size;
    return true;
}

bool writeAll(int fd, const char *data, qsizetype size, Offset offset)
{
    if (::_lseeki64(fd, offset, SEEK_SET) != offset)
        return false;
    while (size > 0) {
        const int written = ::_write(fd, data, unsigned(std::min<qsizetype>(size, 1 << 30)));
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool cutTo(int fd, Offset size)
{
    return ::_chsize_s(fd, size) == 0;
}

bool syncFile(int fd)
{
    return ::_commit(fd) == 0;
}

void closeFile(int fd)
{
    ::_close(fd);
}

} // namespace fileCalls
