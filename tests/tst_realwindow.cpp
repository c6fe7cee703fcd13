// SPDX-License-Identifier: MIT
// The built game in a real X11 window under Xvfb, driven with xdotool as a player would.
#include "RealWindow.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace realwindow;

namespace {

/** The game, copied into a folder of its own so its record file lands there. */
class RunningGame
{
public:
    RunningGame()
    {
        const QString exe = dir.filePath(QStringLiteral("Pendrix"));
        QFile::copy(qEnvironmentVariable("PENDRIX_EXE"), exe);
        process.start(exe, {});
        process.waitForStarted();
        window = findWindow(process.processId());
        QTest::qWait(500);
    }

    ~RunningGame()
    {
        process.kill();
        process.waitForFinished();
    }

    QImage grab() const { return realwindow::grab(window); }
    void click(QPoint at) const { realwindow::click(window, at); }

    QTemporaryDir dir;
    QProcess process;
    QString window;
};

} // namespace

class TestRealWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstScreenIsTheBoardAndTheColumn();
    void aRoundTurnsTheCardsAndBackAgain();
};

void TestRealWindow::firstScreenIsTheBoardAndTheColumn()
{
    RunningGame game;
    QVERIFY(!game.window.isEmpty());
    QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), game.window}),
             QStringLiteral("Pendrixゲーム"));
    const QImage screen = game.grab();
    QCOMPARE(screen.size(), QSize(431, 301));
    QCOMPARE(pixel(screen, QPoint(0, 0)), Board);
    QCOMPARE(pixel(screen, QPoint(10, 295)), Board);
    QCOMPARE(pixel(screen, SlotInside[1]), White);
}

void TestRealWindow::aRoundTurnsTheCardsAndBackAgain()
{
    RunningGame game;
    QVERIFY(!game.window.isEmpty());
    game.click(betButton(1));
    QTest::qWait(250);                                    // inside the 500 ms before the first swap
    QImage screen = game.grab();
    for (const QPoint &inside : SlotInside)
        QCOMPARE(pixel(screen, inside), Aqua);

    QTest::qWait(2600); // the shuffle has ended
    screen = game.grab();
    for (const QPoint &inside : SlotInside)
        QCOMPARE(pixel(screen, inside), Aqua);

    game.click(SlotCentre[1]);
    QTest::qWait(500);
    screen = game.grab();
    for (const QPoint &inside : SlotInside)
        QCOMPARE(pixel(screen, inside), White);
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
