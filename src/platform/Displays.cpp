// SPDX-License-Identifier: MIT
#include "platform/Displays.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#ifdef PENDRIX_PROBES_DISPLAYS
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace {

#ifdef PENDRIX_PROBES_DISPLAYS
// A whole X connection, with its authorisation, as Qt would make it; a socket alone can accept
// and still refuse the client.
bool x11Answers()
{
    static const bool answers = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const bool connected = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        return connected;
    }();
    return answers;
}

// Where libwayland looks: WAYLAND_DISPLAY is a socket path, or a name in XDG_RUNTIME_DIR.
QString waylandSocket()
{
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + name;
}

bool waylandAnswers()
{
    // Asked once: choosing the platform and checking it read the same answer.
    static const bool answers = [] {
        // A socket handed over by whoever started the game is connected already.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
            return true;
        const QByteArray path = QFile::encodeName(waylandSocket());
        sockaddr_un address = {};
        if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return connected;
    }();
    return answers;
}
#else
bool x11Answers() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }
bool waylandAnswers() { return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"); }
#endif

// What was asked for and did not answer.
QString notAnswering(const char *variable)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString() : QStringLiteral("%1 %2 does not answer").arg(QLatin1String(variable), value);
}

} // namespace

QByteArray reachableWindowSystem()
{
    if (x11Answers())
        return "xcb";
    if (waylandAnswers())
        return "wayland";
    return "xcb";
}

QString displayProblem(const QByteArray &platforms)
{
    QStringList problems;
    if (platforms.startsWith("xcb") && !x11Answers())
        problems << notAnswering("DISPLAY") << notAnswering("WAYLAND_DISPLAY");
    else if (platforms.startsWith("wayland") && !waylandAnswers())
        problems << notAnswering("WAYLAND_DISPLAY");
    else
        return QString();
    problems.removeAll(QString());
    return problems.isEmpty() ? QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set") : problems.join(QStringLiteral(", "));
}
