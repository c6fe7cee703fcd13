// SPDX-License-Identifier: MIT
#include "platform/Application.h"

#include "platform/Clock.h"
#include "platform/Displays.h"
#include "platform/Errors.h"
#include "platform/Events.h"
#include "platform/Fonts.h"
#include "platform/HeldInput.h"
#ifdef Q_OS_WASM
#include "platform/Browser.h"
#include "platform/profile/IniFile.h"
#endif

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#if !defined(Q_OS_WIN) && !defined(Q_OS_WASM)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "Pendrix.xpm"

TApplication *Application = nullptr;

namespace {

#if !defined(Q_OS_WIN) && !defined(Q_OS_WASM)
// A signal handler may only write to a descriptor; the event loop does the rest.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
#endif

// Whole device pixels only: the board is drawn in pixels, and a fractional factor would stretch
// some of them over two device pixels and others over one. Each factor is floored, never below 1:
// the screen's by Qt's rounding policy, the user's QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS here.
// So the product is whole and never larger than what was asked for.
// A factor that is not finite, or beyond any screen, is taken as "as large as fits": it starts at
// this bound, which keeps Qt's geometry in range, and fitScaleToScreens lowers it once the
// screens are known.
constexpr double LargestFactor = 100;

QByteArray flooredFactor(const QByteArray &factor)
{
    bool ok = false;
    const double value = factor.trimmed().toDouble(&ok);
    if (!ok)
        return factor;
    if (!std::isfinite(value) || value > LargestFactor)
        return QByteArray::number(LargestFactor);
    return QByteArray::number(std::max(1.0, std::floor(value)));
}

void keepScaleFactorsWhole()
{
    // A policy in the environment would win over this one; Qt 6.8 also applies it only once the
    // application exists, and warns at every start that it came too late.
    qunsetenv("QT_SCALE_FACTOR_ROUNDING_POLICY");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", flooredFactor(qgetenv("QT_SCALE_FACTOR")));
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        // A semicolon-separated list of factors, each alone or as screen-name=factor.
        QList<QByteArray> specs = qgetenv("QT_SCREEN_SCALE_FACTORS").split(';');
        for (QByteArray &spec : specs) {
            const qsizetype equals = spec.lastIndexOf('=');
            spec = spec.left(equals + 1) + flooredFactor(spec.mid(equals + 1));
        }
        qputenv("QT_SCREEN_SCALE_FACTORS", specs.join(';'));
    }
}

// Room for a title bar and borders, in the window's pixels: on Wayland Qt draws them itself at the
// window's scale, and a window manager's own are smaller than this at any scale.
constexpr QMargins FrameRoom(4, 32, 4, 4);

/**
 * The largest whole factor, at least 1 and at most the one the screen has now, at which a window
 * of this size fits the screen's free area with a frame.
 */
int fittingFactor(const QScreen *screen, QSize window)
{
    const QSize free = screen->handle()->availableGeometry().size();
    const QSize framed = window.grownBy(FrameRoom);
    const int fits = std::min(free.width() / framed.width(), free.height() / framed.height());
    return std::max(1, int(std::min(std::floor(QHighDpiScaling::factor(screen)), qreal(fits))));
}

// A factor whose window would not fit its screen leaves no window to play in: each screen gets the
// largest whole factor at which the window fits. Qt reads its factors once, at start; these calls
// change them before any window exists.
void fitScaleToScreens(QSize window)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    std::vector<int> factors;
    bool changed = false;
    for (const QScreen *screen : screens) {
        factors.push_back(fittingFactor(screen, window));
        changed = changed || factors.back() != QHighDpiScaling::factor(screen);
    }
    if (!changed)
        return;
    QHighDpiScaling::setGlobalFactor(1);
    for (qsizetype i = 0; i < screens.size(); ++i) {
        // A screen's own factor replaces the one from its density, but Qt reads it only once some
        // screen has been given one other than 1.
        QHighDpiScaling::setScreenFactor(screens[i], 2);
        QHighDpiScaling::setScreenFactor(screens[i], factors[size_t(i)]);
    }
}

} // namespace

TApplication::TApplication()
{
    Application = this;
    // One look on every desktop, so panels, buttons and caption colours are the same everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    // The icon is compiled in and decoded by QtGui itself: reading it from a resource would load
    // the image-format plugins at every start. Every window and the task bar show it.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(QImage(pendrix_icon))));
    // Wayland desktops match the window to its desktop entry, and so to its name and icon, by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.pendrix.Pendrix"));
    setHandlerErrorReporter([this](const std::exception &error) { ShowException(error); });
    qApp->installEventFilter(&m_heldKeys);
#ifdef Q_OS_WASM
    // A page gives Qt its input from its own handlers, also while a chain waits: it is held here.
    // The last filter installed sees an event first, so a key has its place before it is held,
    // and the repeat filter sees each key once, when it is handed on.
    m_directInput = std::make_unique<DirectInputHolder>();
    qApp->installEventFilter(m_directInput.get());
    m_keyPlaces = std::make_unique<KeyPlaceFilter>();
    qApp->installEventFilter(m_keyPlaces.get());
    // The page has no fonts but the game's own face; message boxes use it too.
    QApplication::setFont(embeddedFont());
    // The record's folder is the page's memory, kept in the browser's storage.
    setProfileStore({reloadRecordStore, persistRecordStore});
#endif
}

void TApplication::mainFormCreated()
{
    // A closed game ends once it has saved: what the player did after the close is not played.
    QObject::connect(m_mainForm, &TForm::closed, [this] { endInput(); });
}

void TApplication::endInput()
{
    // A disabled window takes no mouse or keys, and what was held goes with it.
    setInputEnded(true);
    m_mainForm->setEnabled(false);
}

TApplication::~TApplication()
{
    // Later forms reach into earlier ones, so they go first.
    while (!m_forms.empty()) {
        m_clearRefs.back()();
        m_clearRefs.pop_back();
        m_forms.pop_back();
    }
    if (Application == this) {
        Application = nullptr;
        setHandlerErrorReporter(nullptr);
        setInputEnded(false);
    }
}

void TApplication::setTitle(const QString &title)
{
    m_title = title;
    QCoreApplication::setApplicationName(title);
}

int TApplication::Run()
{
    if (!m_mainForm)
        return 0;
    watchTerminationSignals();
    fitScaleToScreens(m_mainForm->size());
    m_mainForm->show();
#ifdef Q_OS_WASM
    // A browser that refuses the page its storage (site data blocked) keeps no record: the
    // player is told as the game starts, not at the first game clear.
    if (recordStoreRefused())
        QTimer::singleShot(0, qApp, [this] {
            ShowException(Exception(QStringLiteral("このブラウザには記録を保存できません")));
        });
#endif
    return QApplication::exec();
}

void TApplication::watchTerminationSignals()
{
#ifdef Q_OS_WASM
    // A page has neither signals nor a session manager, and no close it could answer: its
    // record is stored whole each time the game saves it (res/web/record.js).
#else
#ifndef Q_OS_WIN
    // Windows has no such signals for a windowed program: taskkill asks its windows to close,
    // and the end of the session comes as a commit-data request, as from a session manager.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [this] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        EndSession();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(sig, &action, nullptr);
#endif
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [this](QSessionManager &) { EndSession(); });
#endif
}

void TApplication::EndSession()
{
    if (!m_mainForm)
        return;
    const int status = saveAtClose() ? EXIT_SUCCESS : EXIT_FAILURE;
    endInput();
    m_mainForm->hide();
    // Here in a pause or a frame, the running chain would play on to its end: the game ends now.
    if (handlerRunning()) {
        if (endProcessHook)
            return endProcessHook(status);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    QCoreApplication::exit(status);
}

bool TApplication::saveAtClose()
{
    // The main form's close query saves the record. Where the system ends the program, no window
    // can refuse the close or show a box: a failure goes to stderr.
    if (!m_mainForm || !m_mainForm->OnCloseQuery)
        return true;
    try {
        bool canClose = true;
        m_mainForm->OnCloseQuery(m_mainForm, canClose);
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", m_title.toUtf8().constData(), errorText(messageOf(error)).toUtf8().constData());
        return false;
    }
}

void TApplication::ProcessMessages()
{
    // Qt's glib dispatcher hands queued input only to a pass that follows a wake-up; the last
    // pause or frame may have taken it, and the input held since then must arrive here.
    wakeEventDispatcher();
    {
        const InputPump pump;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
#ifdef Q_OS_WIN
        // Windows' dispatcher turns the thread's mouse and key messages into Qt's input events
        // during a pass, but hands those to the windows only when the next pass starts. Without
        // that second pass here, what was pressed during the animation would arrive after the
        // pump, once it counts.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
#endif
    }
    wakeEventDispatcher();
}

QString TApplication::ExeName() const
{
    if (!m_exeName.isEmpty())
        return m_exeName;
#if defined(Q_OS_WASM)
    // The page's game lives in the folder the browser keeps, so its record is kept there.
    return browserRecordFolder() + QStringLiteral("Pendrix");
#elif defined(Q_OS_WIN)
    // As Windows spells it, so the record's path in an error box reads C:\Games\Pendrix.ini.
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
#else
    return QCoreApplication::applicationFilePath();
#endif
}

void TApplication::ShowException(const std::exception &error)
{
    const QString text = errorText(messageOf(error));
    if (errorBoxHook) {
        errorBoxHook(m_title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, m_title, text, QMessageBox::Ok, m_mainForm);
    box.exec();
}

QString TApplication::messageOf(const std::exception &error)
{
    const auto *own = dynamic_cast<const Exception *>(&error);
    return own ? own->Message() : QString::fromLocal8Bit(error.what());
}

QString TApplication::errorText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

namespace {

// Settings Qt reads once, when the QApplication is built.
void prepareWindowSystem()
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_WASM)
    // Every animation frame paints over what the last one just flushed; with shared-memory
    // images Qt then waits a round trip to the X server first, which costs more than the frame.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
#endif
    keepScaleFactorsWhole();
}

} // namespace

WindowSystem::WindowSystem(int &argc, char **argv, const char *programName)
{
    prepareWindowSystem();
    const WindowSystemArguments asked = readWindowSystemArguments(argc, argv);
    const WindowSystemChoice choice = chooseWindowSystem(asked);
    if (!choice.problem.isEmpty()) {
        std::fprintf(stderr, "%s: no display found (%s).\n", programName, choice.problem.toLocal8Bit().constData());
        return;
    }
    // Only what answered is left for Qt to try, which would otherwise print what failed, or wait
    // for ever on a display that does not answer. Its -platform argument comes before the variable.
    m_platforms = choice.platforms;
    if (!m_platforms.isEmpty())
        qputenv("QT_QPA_PLATFORM", m_platforms);
    if (asked.platformsAt > 0)
        argv[asked.platformsAt] = m_platforms.data();
    m_app = std::make_unique<QApplication>(argc, argv);
}

WindowSystem::~WindowSystem() = default;

QString ExtractFilePath(const QString &path)
{
#ifdef Q_OS_WIN
    // Either separator, or the colon of a drive-relative path such as C:Pendrix.exe.
    const qsizetype end = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')),
                                    path.lastIndexOf(QLatin1Char(':'))});
    return path.left(end + 1);
#else
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
#endif
}
