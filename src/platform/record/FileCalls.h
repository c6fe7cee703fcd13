// SPDX-License-Identifier: MIT
// What the save rules ask of a file, and the descriptor calls of the in-place write: the one part
// of the record's code that differs between POSIX systems (FileCallsPosix.cpp) and Windows
// (FileCallsWindows.cpp).
#pragma once

#include <QString>

#include <cstdint>
#ifdef _WIN32
#include "platform/windows/WindowsApi.h"
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

class QSaveFile;

namespace fileCalls {

#ifdef _WIN32
struct FileFacts
{
    DWORD attributes = 0;
    DWORD links = 0;
};
using Offset = qint64;
#else
using FileFacts = struct stat;
using Offset = off_t;
#endif

enum class Outcome { Written, Refused, Failed };

/** The facts of the file a name leads to, a symbolic link followed; false when there is none. */
bool statFile(const QString &fileName, FileFacts &facts);
/** A regular file that may be written: the read-only attribute, or no write bit, refuses it, for root too. */
bool isWritableRegular(const FileFacts &facts);
/** The file has other hard links, which a rename over it would part from the record. */
bool hasOtherNames(const FileFacts &facts);
/** Asked straight after a new file in the record's folder failed to open: the folder refuses new files. */
bool folderRefusesNewFiles(const QString &fileName);
/** The new file given the old one's owner, group and mode: Refused where the owner cannot be kept. */
Outcome keepOwnerAndMode(QSaveFile &file, const FileFacts &old);

/** A descriptor, or -1; never waiting, so a FIFO of that name cannot hold the open. */
int openForReading(const QString &fileName);
int openForUpdate(const QString &fileName);
/** The size of an open regular file; false for anything else. */
bool regularFileSize(int fd, Offset &size);
/** All of data at offset, or false. */
bool writeAll(int fd, const char *data, qsizetype size, Offset offset);
bool cutTo(int fd, Offset size);
bool syncFile(int fd);
void closeFile(int fd);

} // namespace fileCalls
