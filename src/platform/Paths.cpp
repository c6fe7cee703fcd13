// SPDX-License-Identifier: MIT
#include "platform/Paths.h"

#include <QDir>

QString UserDataPath(const QString &name)
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is not valid in the base-directory rules and is ignored.
    if (!base.startsWith(QLatin1Char('/')))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + name + QLatin1Char('/');
}
