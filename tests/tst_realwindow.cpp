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
        // Started once the first bet phase shows its open panel.
        ready = !window.isEmpty() && waitForScreen([this] { return anyPixelOf(grab(), BetPromptArea, Red); });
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
    bool ready = false;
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
    QVERIFY2(game.ready, qPrintable(QStringLiteral("window '%1': %2").arg(game.window, describeScreen(game.grab()))));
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
    QVERIFY2(game.ready, qPrintable(QStringLiteral("window '%1': %2").arg(game.window, describeScreen(game.grab()))));
    QImage screen;
    const auto sees = [&](const std::function<bool(const QImage &)> &condition) {
        return waitForScreen([&] { return condition(screen = game.grab()); });
    };
    game.click(betButton(1));
    // The bet hides the message and turns the cards face down before the first swap.
    QVERIFY2(sees([](const QImage &s) { return cardsShow(s, Aqua) && messageWidth(s) == 0; }),
             qPrintable(describeScreen(screen)));
    // The shuffle ends with the cards face down in their slots and "Select ○ Card?".
    QVERIFY2(sees([](const QImage &s) { return cardsShow(s, Aqua) && messageWidth(s) > 0; }),
             qPrintable(describeScreen(screen)));
    QVERIFY2(!anyPixelOf(screen, BetPromptArea, Red), qPrintable(describeScreen(screen)));

    game.click(SlotCentre[1]);
    QVERIFY2(sees([](const QImage &s) { return cardsShow(s, White); }), qPrintable(describeScreen(screen)));
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
