// SPDX-License-Identifier: MIT
#include "platform/display/Displays.h"

#include <QList>
#include <QStringList>

#ifdef PENDRIX_PROBES_DISPLAYS
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#endif

namespace {

// Qt accepts each of its options with one dash or two.
QByteArray qtOption(const char *argument)
{
    const QByteArray option(argument);
    return option.startsWith("--") ? option.mid(1) : option;
}

// The options QGuiApplication takes out with their values before a platform sees the rest; X11's
// short forms only while the list starts with xcb.
bool takesValue(const QByteArray &option, bool xcbIsDefault)
{
    static const QList<QByteArray> always = {"-platformpluginpath", "-platformtheme", "-qwindowgeometry", "-qwindowtitle",
                                             "-qwindowicon"};
    static const QList<QByteArray> onX11 = {"-geometry", "-title", "-icon"};
    return always.contains(option) || (xcbIsDefault && onX11.contains(option));
}

#ifdef PENDRIX_PROBES_DISPLAYS

// Long enough for any display that is there, however busy the machine; a display that accepts
// the connection and then says nothing would otherwise hold the start for ever.
constexpr int AnswerTimeMs = 5000;

enum class Kind { X11, Wayland, Other };

// "name:argument:…" entries separated by semicolons, as Qt reads them.
QList<QByteArray> platformEntries(const QByteArray &platforms)
{
    QList<QByteArray> entries = platforms.split(';');
    entries.removeIf([](const QByteArray &entry) { return entry.split(':').join().isEmpty(); });
    return entries;
}

// Qt reads an entry's name in lower case.
Kind kindOf(const QByteArray &entry)
{
    QList<QByteArray> parts = entry.split(':');
    parts.removeAll(QByteArray());
    const QByteArray name = parts.value(0).toLower();
    if (name == "xcb")
        return Kind::X11;
    return name.startsWith("wayland") ? Kind::Wayland : Kind::Other;
}

/**
 * One question to a display, asked in a child process: a child that hangs can be ended, and what
 * libxcb prints of a server's refusal comes back here instead of going to the terminal. For a
 * display of another machine, or one named in a way the game does not read, whose connection
 * itself may hang.
 */
class Probe
{
public:
    explicit Probe(const std::function<int()> &ask);
    ~Probe();
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    /** The question's answer, or -1 when the child did not end by the deadline. */
    int result(const QDeadlineTimer &deadline);
    /** What the child wrote to stderr. */
    const QByteArray &said() const { return m_said; }

private:
    void collect(bool ended);

    pid_t m_pid = -1;
    int m_output = -1;
    int m_result = -1;
    QByteArray m_said;
};

Probe::Probe(const std::function<int()> &ask)
{
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        m_result = ask();
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(output[1], STDERR_FILENO);
        ::_exit(ask());
    }
    ::close(output[1]);
    m_output = output[0];
    if (m_pid < 0)
        m_result = ask();
}

Probe::~Probe()
{
    collect(false);
}

int Probe::result(const QDeadlineTimer &deadline)
{
    char buffer[256];
    while (m_pid > 0) {
        // The child's end of the pipe closes when it ends; an answer already there counts even
        // after the deadline.
        pollfd watch = {m_output, POLLIN, 0};
        const int ready = ::poll(&watch, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        const ssize_t got = ready > 0 ? ::read(m_output, buffer, sizeof buffer) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got > 0)
            m_said.append(buffer, got);
        else
            collect(ready > 0);
    }
    return m_result;
}

void Probe::collect(bool ended)
{
    if (m_pid > 0) {
        if (!ended)
            ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_result = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
    }
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
}

// A whole X connection, with its authorisation and screen, as Qt would make it: a socket alone
// can accept and still refuse the client. The answer is libxcb's error code, 0 for none.
int connectX11(const QByteArray &display)
{
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return error;
}

/** connectX11 in this process, with what libxcb writes to stderr (a refusal's reason) kept in said. */
int connectX11Here(const QByteArray &display, QByteArray &said)
{
    int output[2];
    if (::pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0)
        return connectX11(display);
    const int terminal = ::dup(STDERR_FILENO);
    if (terminal < 0) {
        ::close(output[0]);
        ::close(output[1]);
        return connectX11(display);
    }
    ::dup2(output[1], STDERR_FILENO);
    const int error = connectX11(display);
    ::dup2(terminal, STDERR_FILENO);
    ::close(terminal);
    ::close(output[1]);
    char buffer[256];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, got);
    ::close(output[0]);
    return error;
}

/**
 * A stream socket connected to a path (a leading NUL: Linux's abstract name), or -1. Without
 * waiting: a server too busy to take the connection does not answer.
 */
int connectUnix(const QByteArray &path)
{
    sockaddr_un address = {};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()) + (path.startsWith('\0') ? 0 : 1));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

/**
 * A question sent on a socket of this machine the moment it is made, its answer awaited in this
 * process until the deadline: neither the connection nor the wait can hang, so no child is needed.
 */
class SocketProbe
{
public:
    SocketProbe(int fd, const void *question, size_t size) : m_fd(fd)
    {
        if (m_fd >= 0 && ::send(m_fd, question, size, MSG_NOSIGNAL) != ssize_t(size))
            close();
    }
    ~SocketProbe() { close(); }
    SocketProbe(const SocketProbe &) = delete;
    SocketProbe &operator=(const SocketProbe &) = delete;

    /** The start of the answer, up to size bytes, as far as it came by the deadline; empty for none. */
    QByteArray answer(const QDeadlineTimer &deadline, qsizetype size)
    {
        QByteArray got;
        while (m_fd >= 0 && got.size() < size) {
            pollfd watch = {m_fd, POLLIN, 0};
            const int ready = ::poll(&watch, 1, int(deadline.remainingTime()));
            if (ready < 0 && errno == EINTR)
                continue;
            char buffer[64];
            const ssize_t read = ready > 0 ? ::recv(m_fd, buffer, size_t(qMin<qsizetype>(size - got.size(), 64)), MSG_DONTWAIT) : 0;
            if (read < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (read <= 0)
                break;
            got.append(buffer, read);
        }
        close();
        return got;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

/**
 * The X display's socket on this machine, as libxcb finds it (its abstract name first, then the
 * file), connected; nothing for a display of another machine or a name the game does not read.
 */
std::optional<int> localX11Socket(const QByteArray &display)
{
    char *host = nullptr;
    int number = 0;
    int screen = 0;
    if (!xcb_parse_display(display.constData(), &host, &number, &screen))
        return std::nullopt;
    const bool local = !host || !*host;
    std::free(host);
    if (!local)
        return std::nullopt;
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    const int abstract = connectUnix('\0' + path);
    return abstract >= 0 ? abstract : connectUnix(path);
}

// The start of a connection, without authorisation: any server answers it at once, if only to refuse.
constexpr std::uint8_t X11Hello[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Of a server's answer that admits the client: its status (1), and where its count of screens is.
constexpr char X11Admitted = 1;
constexpr qsizetype X11ScreenCountAt = 28;

/**
 * What a local X server's answer to X11Hello tells, as libxcb's error code; nothing when it asks
 * for what the game did not send (an authorisation), which only a whole connection can give.
 */
std::optional<int> x11Answered(const QByteArray &answer, const QByteArray &display)
{
    if (answer.isEmpty())
        return int(XCB_CONN_ERROR);
    if (answer[0] != X11Admitted || answer.size() <= X11ScreenCountAt)
        return std::nullopt;
    char *host = nullptr;
    int number = 0;
    int screen = 0;
    if (xcb_parse_display(display.constData(), &host, &number, &screen))
        std::free(host);
    return screen < std::uint8_t(answer[X11ScreenCountAt]) ? 0 : int(XCB_CONN_CLOSED_INVALID_SCREEN);
}

// Where libwayland looks: WAYLAND_DISPLAY, else wayland-0, is a socket path or a name in
// XDG_RUNTIME_DIR.
QByteArray waylandSocket()
{
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(name))
        return QFile::encodeName(name);
    return runtime.isEmpty() ? QByteArray() : QFile::encodeName(runtime + QLatin1Char('/') + name);
}

// A compositor answers its first round trip at once; a socket that only accepts never does:
// wl_display (object 1) request 0, sync, 12 bytes long, with a new callback as object 2.
constexpr std::uint32_t WaylandSync[] = {1, 12u << 16, 2};

// The server's own words, on one short line.
QString serverSaid(const QByteArray &said)
{
    constexpr qsizetype Longest = 100;
    QString text = QString::fromLocal8Bit(said).simplified();
    text.removeIf([](QChar c) { return !c.isPrint(); });
    return text.left(Longest);
}

/** A display the list may open, asked once however often the list names it. */
class DisplayQuestion
{
public:
    static DisplayQuestion x11(const WindowSystemArguments &asked);
    static DisplayQuestion wayland();

    /** Whether it answered by the deadline. */
    bool answers(const QDeadlineTimer &deadline);
    /** What it did instead of answering; empty when nothing names it. */
    QString problem() const;
    /** The variable that names it. */
    QString variable() const { return m_kind == Kind::X11 ? QStringLiteral("DISPLAY") : QStringLiteral("WAYLAND_DISPLAY"); }

private:
    explicit DisplayQuestion(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_named; // as the player named it: "DISPLAY :0", "-display :5"
    QByteArray m_display;
    std::unique_ptr<SocketProbe> m_here; // a display of this machine
    std::unique_ptr<Probe> m_probe;      // one whose connection may hang
    bool m_asked = false; // the question of m_here has been answered
    int m_error = 0;
    QByteArray m_said; // what libxcb wrote of a refusal
};

DisplayQuestion DisplayQuestion::x11(const WindowSystemArguments &asked)
{
    DisplayQuestion question(Kind::X11);
    question.m_display = asked.x11Display.value_or(qgetenv("DISPLAY"));
    if (!asked.x11Display && question.m_display.isEmpty())
        return question;
    question.m_named = QStringLiteral("%1 %2").arg(asked.x11Display ? QStringLiteral("-display") : question.variable(),
                                                   QString::fromLocal8Bit(question.m_display));
    if (const std::optional<int> socket = localX11Socket(question.m_display))
        question.m_here = std::make_unique<SocketProbe>(*socket, X11Hello, sizeof X11Hello);
    else
        question.m_probe = std::make_unique<Probe>([display = question.m_display] { return connectX11(display); });
    return question;
}

DisplayQuestion DisplayQuestion::wayland()
{
    DisplayQuestion question(Kind::Wayland);
    // A socket handed over by whoever started the game is connected already.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) {
        question.m_named = QStringLiteral("WAYLAND_SOCKET");
        return question;
    }
    // Unset, it is libwayland's wayland-0, which counts only where a compositor answers there.
    question.m_display = qgetenv("WAYLAND_DISPLAY");
    if (!question.m_display.isEmpty())
        question.m_named = QStringLiteral("%1 %2").arg(question.variable(), QString::fromLocal8Bit(question.m_display));
    question.m_here = std::make_unique<SocketProbe>(connectUnix(waylandSocket()), WaylandSync, sizeof WaylandSync);
    return question;
}

bool DisplayQuestion::answers(const QDeadlineTimer &deadline)
{
    if (m_probe) {
        m_error = m_probe->result(deadline);
        m_said = m_probe->said();
    } else if (m_here) {
        if (m_kind == Kind::X11) {
            // A server that admits anyone has said all; one that wants an authorisation answers
            // the whole connection at once, now that it has answered at all.
            const std::optional<int> told = x11Answered(m_here->answer(deadline, X11ScreenCountAt + 1), m_display);
            m_error = told ? *told : connectX11Here(m_display, m_said);
        } else {
            m_error = m_here->answer(deadline, 1).isEmpty() ? 1 : 0;
        }
        m_here.reset();
        m_asked = true;
    } else if (!m_asked) {
        return !m_named.isEmpty();
    }
    return m_error == 0;
}

QString DisplayQuestion::problem() const
{
    if (m_named.isEmpty())
        return QString();
    if (m_kind == Kind::X11 && m_error == XCB_CONN_CLOSED_INVALID_SCREEN) {
        char *host = nullptr;
        int display = 0;
        int screen = 0;
        if (xcb_parse_display(m_display.constData(), &host, &display, &screen))
            std::free(host);
        return QStringLiteral("%1 has no screen %2").arg(m_named).arg(screen);
    }
    if (m_kind == Kind::X11 && m_error == XCB_CONN_CLOSED_PARSE_ERR)
        return QStringLiteral("%1 is not a display name").arg(m_named);
    // libxcb prints the reason a server gives for refusing; where no server is, nothing is said.
    if (m_kind == Kind::X11 && m_error == XCB_CONN_ERROR && !m_said.trimmed().isEmpty())
        return QStringLiteral("%1 refused the connection: %2").arg(m_named, serverSaid(m_said));
    return QStringLiteral("%1 does not answer").arg(m_named);
}

using Questions = std::map<Kind, DisplayQuestion>;

/**
 * Every display the list names, up to an entry the game cannot ask, asked at once: so that two
 * silent displays cost the time of one.
 */
Questions askDisplays(const QList<QByteArray> &entries, const WindowSystemArguments &asked)
{
    Questions questions;
    for (const QByteArray &entry : entries) {
        const Kind kind = kindOf(entry);
        if (kind == Kind::Other)
            break;
        if (!questions.count(kind))
            questions.emplace(kind, kind == Kind::X11 ? DisplayQuestion::x11(asked) : DisplayQuestion::wayland());
    }
    return questions;
}

/** The first entry whose display answers, or that the game leaves to Qt; entries.size() for none. */
qsizetype firstThatStarts(const QList<QByteArray> &entries, Questions &questions, const QDeadlineTimer &deadline)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Kind kind = kindOf(entries[i]);
        if (kind == Kind::Other || questions.at(kind).answers(deadline))
            return i;
    }
    return entries.size();
}

/** One line naming each display the list tried and what it did, or the variables left unset. */
QString whyNothingStarts(const QList<QByteArray> &entries, const Questions &questions)
{
    QStringList problems;
    QStringList unset;
    for (const QByteArray &entry : entries) {
        const DisplayQuestion &question = questions.at(kindOf(entry));
        const QString problem = question.problem();
        if (problem.isEmpty())
            unset << question.variable();
        else
            problems << problem;
    }
    problems.removeDuplicates();
    unset.removeDuplicates();
    if (!problems.isEmpty())
        return problems.join(QStringLiteral(", "));
    if (unset.size() == 1)
        return QStringLiteral("%1 is not set").arg(unset.first());
    return QStringLiteral("neither %1 nor %2 is set").arg(unset.value(0), unset.value(1));
}

#endif

} // namespace

WindowSystemArguments readWindowSystemArguments(int argc, char **argv)
{
    WindowSystemArguments found;
    found.platforms = qgetenv("QT_QPA_PLATFORM");
    // QGuiApplication takes its own options out first; the X11 platform reads from what is left.
    QList<const char *> left;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        const QByteArray option = argv[i][0] == '-' ? qtOption(argv[i]) : QByteArray();
        // Until one is asked for, the list starts with X11.
        const bool xcbIsDefault = found.platforms.isEmpty() || found.platforms.startsWith("xcb");
        if (option == "-platform") {
            if (++i < argc) {
                found.platforms = argv[i];
                found.platformsAt = i;
            }
        } else if (takesValue(option, xcbIsDefault)) {
            ++i;
        } else {
            left << argv[i];
        }
    }
    for (qsizetype i = 0; i + 1 < left.size(); ++i) {
        const QByteArray option = qtOption(left[i]);
        if (option == "-display")
            found.x11Display = QByteArray(left[i + 1]);
        if (option == "-display" || option == "-name" || option == "-visual")
            ++i;
    }
    return found;
}

WindowSystemChoice chooseWindowSystem(const WindowSystemArguments &asked)
{
#ifdef PENDRIX_PROBES_DISPLAYS
    const QList<QByteArray> entries = platformEntries(asked.platforms.isEmpty() ? QByteArray("xcb;wayland") : asked.platforms);
    if (entries.isEmpty())
        return {asked.platforms, QString()};
    const QDeadlineTimer deadline(AnswerTimeMs);
    Questions questions = askDisplays(entries, asked);
    const qsizetype start = firstThatStarts(entries, questions, deadline);
    if (start == entries.size())
        return {QByteArray(), whyNothingStarts(entries, questions)};
    // The list is Qt's to try from the entry that starts on: with the later ones, should its
    // plugin not load. The game's own list is only ever the one entry.
    return {asked.platforms.isEmpty() ? entries[start] : entries.mid(start).join(';'), QString()};
#else
    return {asked.platforms, QString()};
#endif
}
