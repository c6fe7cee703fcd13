// SPDX-License-Identifier: MIT
#include "platform/app/Application.h"

#include "platform/base/Clock.h"
#include "platform/base/Errors.h"
#include "platform/display/Scale.h"
#include "platform/input/Filters.h"
#include "platform/input/Handlers.h"
#include "platform/input/HeldInput.h"
#ifdef Q_OS_WASM
#include "platform/browser/Browser.h"
#endif

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
#ifdef Q_OS_WASM
    preparePage();
    // A page gives Qt its input from its own handlers, also while a chain waits: it is held here.
    // A key has its place before it is held, and the repeat filter sees each key once, when it is
    // handed on.
    m_keyPlaces = std::make_unique<KeyPlaceFilter>();
    m_directInput = std::make_unique<DirectInputHolder>();
    installFiltersInOrderMet({m_keyPlaces.get(), m_directInput.get(), &m_heldKeys});
#else
    installFiltersInOrderMet({&m_heldKeys});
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
