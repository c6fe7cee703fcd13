// SPDX-License-Identifier: MIT
// The game's windows on a headless weston, with no X server. Weston has no way to inject input,
// so the test builds the windows in its own process, as start-up does, and clicks the bet button
// itself. Weston's protocol log tells when each of the window's surface commits arrived.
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

namespace {

constexpr int FramesPerShuffle = shuffletiming::SwapFrames;
// Most of the pause before the first swap, during which nothing is committed.
constexpr qint64 PauseBeforeSwapsMs = ShufflePause * 4 / 5;
// Commits sent in one burst are read by weston together and logged within a millisecond or two;
// frames drawn apart are a frame time (WaitTime + 1 ms) apart, less whatever weston was late for the last.
constexpr qint64 SeparateGapMs = 3;

struct Request
{
    qint64 ms;
    QString client;
    QString text;
};

/** The requests that clients sent, in the order weston handled them. Weston 14 adds the PID. */
QList<Request> readRequests()
{
    static const QRegularExpression line(
        QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\]\\[proto\\] client (\\S+)(?: \\(PID \\d+\\))? rq (.*)$"));
    QFile file(qEnvironmentVariable("WESTON_PROTO_LOG"));
    QList<Request> requests;
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    while (!file.atEnd()) {
        const auto match = line.match(QString::fromUtf8(file.readLine()).trimmed());
        if (!match.hasMatch())
            continue;
        const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        requests.append({at.toMSecsSinceEpoch(), match.captured(2), match.captured(3)});
    }
    return requests;
}

/** The game window's surface as weston saw it, found by its title. */
struct GameSurface
{
    QString client;
    QString appId;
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
    const QString commit = QStringLiteral("wl_surface@%1.commit()").arg(wlSurface);
    for (const Request &r : requests) {
        if (r.client == surface.client && r.text == commit)
            surface.commits.append(r.ms);
    }
    return surface;
}

/** The arrival times of the swap frames: the commits that follow the pause after the bet. */
QList<qint64> swapFrameCommits(const QList<qint64> &commits, qint64 since)
{
    for (qsizetype i = 1; i < commits.size(); ++i) {
        if (commits[i - 1] >= since && commits[i] - commits[i - 1] >= PauseBeforeSwapsMs)
            return commits.mid(i - 1, FramesPerShuffle + 1); // with the last commit before them
    }
    return {};
}

/** Notes when input reaches the game's window, and swallows it, counting the board's paints. */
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
            delivered.append({event->type(), boardPaints});
            return true;
        case QEvent::Hide:
            if (watched == Form_Main)
                delivered.append({event->type(), boardPaints});
            return false;
        case QEvent::Paint:
            if (watched == Form_Main->Img_Main)
                ++boardPaints;
            return false;
        default:
            return false;
        }
    }

    int boardPaints = 0;
    QList<std::pair<QEvent::Type, int>> delivered; // with the board paints before it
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
            watcher.boardPaints = 0;
            const TRect &slot = Form_Main->CardRect[1];
            const QPointF card((slot.Left + slot.Right) / 2, (slot.Top + slot.Bottom) / 2);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, card, window->mapToGlobal(card), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
            window->close();
        },
        Qt::QueuedConnection);

    const qint64 clickedAt = QDateTime::currentMSecsSinceEpoch();
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    QCOMPARE(GameMode, gmSelectCard);
    deliveredInTheChain = watcher.delivered;

    QList<qint64> commits;
    QList<qint64> frames;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (frames = swapFrameCommits(commits = findGameSurface(readRequests()).commits, clickedAt)).size()
            == FramesPerShuffle + 1,
        qPrintable(QStringLiteral("the game's surface made %1 commits in all, %2 of them after a pause since the bet")
                       .arg(commits.size()).arg(std::max<qsizetype>(frames.size() - 1, 0))),
        30000);
    int separate = 0;
    QStringList gaps;
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const qint64 gap = frames[i] - frames[i - 1];
        gaps << QString::number(gap);
        if (gap >= SeparateGapMs)
            ++separate;
    }
    const QString seen = QStringLiteral("%1 of %2 frame commits arrived on their own; gaps in ms: %3")
                             .arg(separate).arg(FramesPerShuffle).arg(gaps.join(QLatin1Char(' ')));
    qInfo("%s", qPrintable(seen));
    QVERIFY2(separate >= FramesPerShuffle - 5, qPrintable(seen));
}

// Input is held until the last frame is drawn, then handed over by the pump that follows the
// shuffle; so is the close request, which the compositor hands to the window directly.
void TestWayland::inputWaitsUntilTheAnimationEnds()
{
    QCOMPARE(injectedAtMode, int(gmShuffle));
    QStringList seen;
    for (const auto &[type, paints] : std::as_const(deliveredInTheChain))
        seen << QStringLiteral("event %1 after %2 board paints").arg(int(type)).arg(paints);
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
