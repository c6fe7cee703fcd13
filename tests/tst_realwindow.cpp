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

// "Select ○ Card?" over the cards face down in their slots.
bool pickPhase(const QImage &screen)
{
    return cardsShow(screen, Aqua) && messageShown(screen);
}

// The red circle drawn on a face-up card.
bool circleOn(const QImage &screen, int slot)
{
    return anyPixelOf(screen, QRect(SlotCentre[slot] - QPoint(14, 14), QSize(29, 29)), Red);
}

// "Hit!" or "Miss!", which show only during the pause after a pick: 4 or 5 characters of 10 pixels.
bool resultShown(const QImage &screen)
{
    const int width = messageWidth(screen);
    return cardsShow(screen, White) && width >= 34 && width <= 50;
}

constexpr int Attempts = 5;

} // namespace

class TestRealWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstScreenIsTheBoardAndTheColumn();
    void aRoundTurnsTheCardsAndBackAgain();
    void keysPressedDuringTheSwapsAreDropped();
    void keysPressedDuringAPauseWaitForIt();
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

bool betOpen(const QImage &screen)
{
    return anyPixelOf(screen, BetPromptArea, Red);
}

bool offerOpen(const QImage &screen)
{
    return anyPixelOf(screen, DoublePromptArea, Red);
}

/** Back to "Select Bet?" with its panel open, from any phase: 2 picks, N declines an offer. */
bool backToABet(const RunningGame &game)
{
    for (int step = 0; step < 4; ++step) {
        QImage screen;
        if (!waitForScreen([&] { return betOpen(screen = game.grab()) || offerOpen(screen) || pickPhase(screen); }))
            return false;
        if (betOpen(screen))
            return true;
        const bool offer = offerOpen(screen);
        keys({offer ? QStringLiteral("n") : QStringLiteral("2")});
        if (!waitForScreen([&] { return offer ? !offerOpen(game.grab()) : !pickPhase(game.grab()); }))
            return false;
    }
    return false;
}

// Keys are only known to have come during the swaps when a card is still off its slot after
// xdotool has handed them over. A busy machine may miss that moment; the round is played again.
void TestRealWindow::keysPressedDuringTheSwapsAreDropped()
{
    RunningGame game;
    QVERIFY2(game.ready, qPrintable(describeScreen(game.grab())));
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
    QImage screen;
    const auto sees = [&](const std::function<bool(const QImage &)> &condition) {
        return waitForScreen([&] { return condition(screen = game.grab()); });
    };
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        QVERIFY2(backToABet(game), qPrintable(describeScreen(game.grab())));
        keys({QStringLiteral("1")});
        // The bet turns the cards face down, then the swaps carry them off their slots.
        QVERIFY2(sees([](const QImage &s) { return cardsShow(s, Aqua); }), qPrintable(describeScreen(screen)));
        QVERIFY2(sees([](const QImage &s) { return !cardsShow(s, Aqua) || pickPhase(s); }), qPrintable(describeScreen(screen)));
        keys({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        const bool duringTheSwaps = !cardsShow(game.grab(), Aqua);
        QVERIFY2(sees([](const QImage &s) { return pickPhase(s) || cardsShow(s, White); }), qPrintable(describeScreen(screen)));
        if (!duringTheSwaps) {
            qInfo("attempt %d: the swaps were over before the keys were sent", attempt);
            continue;
        }
        QVERIFY2(pickPhase(screen), qPrintable(QStringLiteral("a key pressed while the cards swapped picked a card: ")
                                                   + describeScreen(screen)));
        // The phase takes a pick: 2 turns the cards face up, and the result is the middle card's.
        keys({QStringLiteral("2")});
        QVERIFY2(sees([](const QImage &s) { return cardsShow(s, White) && (betOpen(s) || offerOpen(s)); }),
                 qPrintable(describeScreen(screen)));
        const bool hit = offerOpen(screen);
        QVERIFY2(hit == circleOn(screen, 1), qPrintable(QStringLiteral("the result is not the middle card's: ")
                                                            + describeScreen(screen)));
        return;
    }
    QSKIP("the machine was too slow to send keys while the cards swapped");
}

// Keys are only known to have come during the pause when its "Hit!" or "Miss!" still shows after
// xdotool has handed them over; otherwise the round is played again.
void TestRealWindow::keysPressedDuringAPauseWaitForIt()
{
    RunningGame game;
    QVERIFY2(game.ready, qPrintable(describeScreen(game.grab())));
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
    QImage screen;
    const auto sees = [&](const std::function<bool(const QImage &)> &condition) {
        return waitForScreen([&] { return condition(screen = game.grab()); });
    };
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        QVERIFY2(backToABet(game), qPrintable(describeScreen(game.grab())));
        keys({QStringLiteral("1")});
        QVERIFY2(sees([](const QImage &s) { return cardsShow(s, Aqua); }), qPrintable(describeScreen(screen)));
        QVERIFY2(sees(pickPhase), qPrintable(describeScreen(screen)));
        keys({QStringLiteral("2")});
        QVERIFY2(sees([](const QImage &s) { return cardsShow(s, White); }), qPrintable(describeScreen(screen)));
        // N answers the offer if there is one, then 1 bets.
        keys({QStringLiteral("n"), QStringLiteral("1")});
        const QImage after = game.grab();
        if (!resultShown(after)) {
            qInfo("attempt %d: the pause was over before the keys were sent", attempt);
            continue;
        }
        // Neither was dropped: once the pause is over, they bet, and the cards turn face down.
        QVERIFY2(sees([](const QImage &s) { return cardsShow(s, Aqua); }),
                 qPrintable(QStringLiteral("the keys pressed during the pause never bet: ") + describeScreen(screen)));
        return;
    }
    QSKIP("the machine was too slow to send keys during the pause after a pick");
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
