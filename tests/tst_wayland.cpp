// SPDX-License-Identifier: MIT
// The game's windows on a headless weston, with no X server. Weston has no way to inject input,
// so the test builds the windows in its own process, as start-up does, and clicks the bet button
// itself. Weston's protocol log tells which of the window's surface commits have arrived.
// A Wayland protocol error ends the client at once, so the maximise case runs in a child process.
#include "Fom_Main.h"
#include "Fom_Sub.h"
#include "ShuffleTiming.h"
#include "Unit_Variable.h"
#include "platform/app/Application.h"
#include "platform/widgets/Controls.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <memory>

#include <dlfcn.h>

struct wl_display;
#include <optional>

namespace {

constexpr int FramesPerShuffle = shuffletiming::SwapFrames;
// Only a guard against a hang: a frame's commit reaches weston as soon as both get the processor.
constexpr int CommitArrivesMs = 30000;

struct Request
{
    qint64 ms;
    QString client;
    QString text;
};

/** A line of weston's protocol log, if it is a client's request. Weston 14 adds the PID. */
std::optional<Request> parseRequest(const QByteArray &line)
{
    static const QRegularExpression request(
        QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\]\\[proto\\] client (\\S+)(?: \\(PID \\d+\\))? rq (.*)$"));
    const auto match = request.match(QString::fromUtf8(line).trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return Request{at.toMSecsSinceEpoch(), match.captured(2), match.captured(3)};
}

/** The requests that clients sent, in the order weston handled them. */
QList<Request> readRequests()
{
    QFile file(qEnvironmentVariable("WESTON_PROTO_LOG"));
    QList<Request> requests;
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    while (!file.atEnd()) {
        if (const auto request = parseRequest(file.readLine()))
            requests.append(*request);
    }
    return requests;
}

/** The game window's surface as weston saw it, found by its title. */
struct GameSurface
{
    QString client;
    QString appId;
    QString commit; // the request that commits its surface
    QList<qint64> commits; // arrival times
};

QString capture(const QList<Request> &requests, const QString &client, const QString &pattern)
{
    const QRegularExpression re(pattern);
    for (const Request &r : requests) {
        if (r.client != client)
            continue;
        const auto match = re.match(r.text);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

GameSurface findGameSurface(const QList<Request> &requests)
{
    GameSurface surface;
    static const QRegularExpression titled(QStringLiteral("^xdg_toplevel@(\\d+)\\.set_title\\(\"Pendrixゲーム\"\\)"));
    QString toplevel;
    for (const Request &r : requests) {
        const auto match = titled.match(r.text);
        if (match.hasMatch()) {
            surface.client = r.client;
            toplevel = match.captured(1);
            break;
        }
    }
    if (toplevel.isEmpty())
        return surface;
    const QString xdgSurface = capture(requests, surface.client,
        QStringLiteral("^xdg_surface@(\\d+)\\.get_toplevel\\(new id xdg_toplevel@%1\\)").arg(toplevel));
    const QString wlSurface = capture(requests, surface.client,
        QStringLiteral("^xdg_wm_base@\\d+\\.get_xdg_surface\\(new id xdg_surface@%1, wl_surface@(\\d+)\\)").arg(xdgSurface));
    surface.appId = capture(requests, surface.client,
        QStringLiteral("^xdg_toplevel@%1\\.set_app_id\\(\"([^\"]*)\"\\)").arg(toplevel));
    surface.commit = QStringLiteral("wl_surface@%1.commit()").arg(wlSurface);
    for (const Request &r : requests) {
        if (r.client == surface.client && r.text == surface.commit)
            surface.commits.append(r.ms);
    }
    return surface;
}

// Every time the game's Wayland connection is asked to send what it queued. Qt asks whenever its
// event loop runs; the executable's own definition stands in for the library's.
int displayFlushes = 0;

} // namespace

extern "C" int wl_display_flush(wl_display *display)
{
    using Flush = int (*)(wl_display *);
    static const auto flush = reinterpret_cast<Flush>(
        dlsym(dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD), "wl_display_flush"));
    ++displayFlushes;
    return flush(display);
}

namespace {

/** Tells the game's own frames among the update requests its window gets: a frame changed the board. */
class BoardFrames
{
public:
    bool newFrame(const QEvent *event)
    {
        if (event->type() != QEvent::UpdateRequest || Form_Main->Img_Main->bitmap() == m_last)
            return false;
        m_last = Form_Main->Img_Main->bitmap();
        return true;
    }

private:
    QImage m_last;
};

/**
 * Between each two frames of the shuffle, the game must have sent its connection's requests, the
 * frame's commit among them: a frame left queued until the animation ends would be shown late, all
 * at once. Frames are counted as the game draws them, not as Qt paints them (fewer, when the
 * compositor is slow), and sends where the game asks, so the machine's speed plays no part.
 */
class FrameSendWatcher : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_board.newFrame(event))
            return false;
        if (frames > 0 && displayFlushes == m_flushesBefore)
            unsent << frames;
        m_flushesBefore = displayFlushes;
        ++frames;
        return false;
    }

    int frames = 0;
    QList<int> unsent; // the frames after which nothing was sent before the next

private:
    BoardFrames m_board;
    int m_flushesBefore = 0;
};

/** Notes when input reaches the game's window, and swallows it, counting the frames drawn. */
class InputWatcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (!watched->isWindowType())
                return false;
            delivered.append({event->type(), frames});
            return true;
        case QEvent::Hide:
            if (watched == Form_Main)
                delivered.append({event->type(), frames});
            return false;
        case QEvent::UpdateRequest:
            if (watched == Form_Main && board.newFrame(event))
                ++frames;
            return false;
        default:
            return false;
        }
    }

    BoardFrames board;
    int frames = 0;
    QList<std::pair<QEvent::Type, int>> delivered; // with the frames drawn before it
};

// Set in the child process that maximises the game's window: the directory of its record file.
constexpr char MaximiseChildDir[] = "PENDRIX_MAXIMISE_CHILD";

} // namespace

/** The child process: maximises the game's window as Qt's title bar button does, then restores it. */
class MaximiseChild : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void maximiseAndRestore();
};

void MaximiseChild::maximiseAndRestore()
{
    const QString dir = qEnvironmentVariable(MaximiseChildDir);
    TApplication app;
    app.setTitle(QStringLiteral("Pendrix"));
    app.setExeName(dir + QStringLiteral("/Pendrix"));
    app.CreateForm(Form_Main);
    app.CreateForm(Form_Sub);
    Form_Main->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form_Main, 30000));
    const QSize fixed = Form_Main->size();
    const QRect board = Form_Main->Img_Main->geometry();
    const QImage before = Form_Main->grab(board).toImage();

    QWindow *window = Form_Main->windowHandle();
    window->setWindowStates(window->windowStates() ^ Qt::WindowMaximized);
    QTRY_VERIFY_WITH_TIMEOUT(Form_Main->windowState() & Qt::WindowMaximized, 30000);
    // A frame drawn while maximised, as any input or animation draws one.
    Form_Main->Update();
    QTRY_VERIFY2_WITH_TIMEOUT(Form_Main->width() > fixed.width() && Form_Main->height() > fixed.height(),
                              qPrintable(QStringLiteral("maximised at %1x%2")
                                             .arg(Form_Main->width()).arg(Form_Main->height())),
                              30000);
    QCOMPARE(Form_Main->Img_Main->geometry(), board);
    QVERIFY2(Form_Main->grab(board).toImage() == before, "the board changed when maximised");

    // Weston answers the restore only after it has checked the maximised window's commits.
    window->setWindowStates(window->windowStates() ^ Qt::WindowMaximized);
    QTRY_VERIFY_WITH_TIMEOUT(!(Form_Main->windowState() & Qt::WindowMaximized), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Form_Main->size(), fixed, 30000);
    QCOMPARE(window->maximumSize(), fixed);
    QVERIFY2(Form_Main->grab(board).toImage() == before, "the board changed when restored");

    Form_Main->close();
    QVERIFY(!Form_Main->isVisible());
}

class TestWayland : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void windowCarriesTheDesktopEntryId();
    void aBetShufflesWithEachFrameSentWhenDrawn();
    void inputWaitsUntilTheAnimationEnds();
    void maximisingLeavesTheGameRunning();

private:
    QTemporaryDir dir;
    std::unique_ptr<TApplication> app;
    InputWatcher watcher;
    int injectedAtMode = 0;
    QList<std::pair<QEvent::Type, int>> deliveredInTheChain;
};

void TestWayland::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    app = std::make_unique<TApplication>();
    app->setTitle(QStringLiteral("Pendrix"));
    app->setExeName(dir.filePath(QStringLiteral("Pendrix")));
    app->CreateForm(Form_Main);
    app->CreateForm(Form_Sub);
    Form_Main->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form_Main, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!findGameSurface(readRequests()).commits.isEmpty(), 30000);
    QCOMPARE(GameMode, gmSelectBet);
}

void TestWayland::cleanupTestCase()
{
    app.reset();
}

void TestWayland::windowCarriesTheDesktopEntryId()
{
    const GameSurface surface = findGameSurface(readRequests());
    QCOMPARE(surface.appId, QStringLiteral("io.github.pendrix.Pendrix"));
    QVERIFY(QFile::exists(QStringLiteral(PENDRIX_SOURCE_DIR "/res/%1.desktop").arg(surface.appId)));
}

void TestWayland::aBetShufflesWithEachFrameSentWhenDrawn()
{
    QWindow *window = Form_Main->windowHandle();
    window->installEventFilter(&watcher);
    Form_Main->Img_Main->installEventFilter(&watcher);
    Form_Main->installEventFilter(&watcher);
    // Runs in the first pass of the event loop inside the bet's chain: a press on a card and a
    // key, queued as the compositor's are, and the compositor's close request, which Qt does not
    // queue but hands straight to the window.
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            injectedAtMode = GameMode;
            watcher.frames = 0;
            const TRect &slot = Form_Main->CardRect[1];
            const QPointF card((slot.Left + slot.Right) / 2, (slot.Top + slot.Bottom) / 2);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, card, window->mapToGlobal(card), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
            window->close();
        },
        Qt::QueuedConnection);

    FrameSendWatcher sendWatcher;
    Form_Main->installEventFilter(&sendWatcher);
    const qint64 clickedAt = QDateTime::currentMSecsSinceEpoch();
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    Form_Main->removeEventFilter(&sendWatcher);
    QCOMPARE(GameMode, gmSelectCard);
    deliveredInTheChain = watcher.delivered;
    QVERIFY2(sendWatcher.frames >= FramesPerShuffle,
             qPrintable(QStringLiteral("the game drew %1 frames in the shuffle").arg(sendWatcher.frames)));
    // Qt's loop now and then passes without sending (a frame then goes with the next); a game that
    // leaves them queued sends after a few frames at best.
    QStringList unsent;
    for (int paint : std::as_const(sendWatcher.unsent))
        unsent << QString::number(paint);
    const QString sent = QStringLiteral("nothing was sent to the compositor after frames %1 of %2")
                             .arg(unsent.join(QLatin1Char(' '))).arg(sendWatcher.frames);
    qInfo("%s", qPrintable(sent));
    QVERIFY2(unsent.size() <= FramesPerShuffle / 10, qPrintable(sent));
    // The commits reach weston, however late.
    const auto commitsSinceTheBet = [clickedAt] {
        const QList<qint64> commits = findGameSurface(readRequests()).commits;
        return std::count_if(commits.cbegin(), commits.cend(), [clickedAt](qint64 at) { return at >= clickedAt; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(commitsSinceTheBet() >= 1, 30000);

    // How far apart the frames reached weston: a figure of this machine, not a check.
    QList<qint64> commits = findGameSurface(readRequests()).commits;
    commits.removeIf([clickedAt](qint64 at) { return at < clickedAt; });
    QStringList gaps;
    for (qsizetype i = 1; i < commits.size(); ++i)
        gaps << QString::number(commits[i] - commits[i - 1]);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    qInfo("gaps in ms between the game's commits since the bet (load %s): %s",
          loadavg.readAll().split(' ').value(0).constData(), qPrintable(gaps.join(QLatin1Char(' '))));
}

// Input is held until the last frame is drawn, then handed over by the pump that follows the
// shuffle; so is the close request, which the compositor hands to the window directly.
void TestWayland::inputWaitsUntilTheAnimationEnds()
{
    QCOMPARE(injectedAtMode, int(gmShuffle));
    QStringList seen;
    for (const auto &[type, frames] : std::as_const(deliveredInTheChain))
        seen << QStringLiteral("event %1 after %2 frames").arg(int(type)).arg(frames);
    const QString report = QStringLiteral("delivered before the bet's chain returned: ")
                           + (seen.isEmpty() ? QStringLiteral("nothing") : seen.join(QStringLiteral(", ")));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::KeyPress, QEvent::Hide}) {
        const auto at = std::find_if(deliveredInTheChain.cbegin(), deliveredInTheChain.cend(),
                                     [type](const auto &d) { return d.first == type; });
        QVERIFY2(at != deliveredInTheChain.cend(), qPrintable(report));
        QVERIFY2(at->second >= FramesPerShuffle, qPrintable(report));
    }
    QVERIFY2(!Form_Main->isVisible(), "the held close request was never carried out");
}

// Qt's title bar always offers a maximise button, even on a window of fixed size.
void TestWayland::maximisingLeavesTheGameRunning()
{
    QTemporaryDir childDir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(MaximiseChildDir), childDir.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(30000));
    const bool finished = child.waitForFinished(90000);
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QString seen = QStringLiteral("the child said:\n") + QString::fromLocal8Bit(child.readAll());
    QVERIFY2(finished, qPrintable(QStringLiteral("the child did not end within 90 s (a Wayland protocol error ends or hangs it); ") + seen));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(seen));
    QVERIFY2(QFile::exists(childDir.filePath(QStringLiteral("Pendrix.ini"))),
             qPrintable(QStringLiteral("no record file after the close; ") + seen));
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(MaximiseChildDir)) {
        MaximiseChild child;
        return QTest::qExec(&child, argc, argv);
    }
    TestWayland test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wayland.moc"
