// SPDX-License-Identifier: MIT
#include "platform/record/Paths.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// As the rest of the desktop finds it: Qt would take the root folder when HOME is unset or empty.
QString homeFolder()
{
#ifdef Q_OS_UNIX
    if (qEnvironmentVariableIsEmpty("HOME")) {
        if (const passwd *user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir)
            return QDir::cleanPath(QFile::decodeName(user->pw_dir));
    }
#endif
    return QDir::homePath();
}

} // namespace

QString UserDataPath(const QString &name)
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is not valid in the base-directory rules and is ignored.
    if (!base.startsWith(QLatin1Char('/')))
        base = QDir::cleanPath(homeFolder() + QStringLiteral("/.local/share"));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + name + QLatin1Char('/');
}
