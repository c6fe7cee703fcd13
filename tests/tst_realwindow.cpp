// SPDX-License-Identifier: MIT
// The built game in a real X11 window under Xvfb, driven with xdotool as a player would.
#include "RealWindow.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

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
    /** Waits for the window to meet condition; screen keeps the last look. */
    bool sees(const std::function<bool(const QImage &)> &condition)
    {
        return waitForScreen([&] { return condition(screen = grab()); });
    }
    QByteArray describe() const { return describeScreen(screen).toUtf8(); }
    void focus() const { run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}); }

    QTemporaryDir dir;
    QProcess process;
    QString window;
    QImage screen;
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
    void searchTakesOnlyTheGamesOwnWindow();
    void firstScreenIsTheBoardAndTheColumn();
    void aRoundTurnsTheCardsAndBackAgain();
    void keysPressedDuringTheSwapsAreDropped();
    void keysPressedDuringAPauseWaitForIt();
};

// On a display the tests share, another game's window can carry the same title: a search for a
// game's window asks for its process and its title together.
void TestRealWindow::searchTakesOnlyTheGamesOwnWindow()
{
    QWidget stray;
    stray.setWindowTitle(QStringLiteral("Pendrixゲーム"));
    stray.resize(100, 100);
    stray.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stray));
    const auto search = [](qint64 pid) { return run(QStringLiteral("xdotool"), windowSearch(pid)); };
    QTRY_COMPARE(search(QCoreApplication::applicationPid()), QString::number(stray.winId()));
    // A process with no window of its own.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(other.waitForStarted());
    const auto stop = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    QCOMPARE(search(other.processId()), QString());
}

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
    game.click(betButton(1));
    // The bet hides the message and turns the cards face down before the first swap.
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageWidth(s) == 0; }), game.describe());
    // The shuffle ends with the cards face down in their slots and "Select ○ Card?".
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua) && messageWidth(s) > 0; }), game.describe());
    QVERIFY2(!anyPixelOf(game.screen, BetPromptArea, Red), game.describe());

    game.click(SlotCentre[1]);
    QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White); }), game.describe());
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

/**
 * Bets 1 by key and plays round(missed) until a round's keys came in the moment it tests. A busy
 * machine may let that moment pass before xdotool has handed the keys over: round then sets
 * missed and the round is played again; after Attempts of those the test is skipped.
 */
void playUntilTheKeysLand(RunningGame &game, const char *moment, const std::function<void(bool &missed)> &round)
{
    QVERIFY2(game.ready, qPrintable(describeScreen(game.grab())));
    game.focus();
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        QVERIFY2(backToABet(game), qPrintable(describeScreen(game.grab())));
        keys({QStringLiteral("1")});
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua); }), game.describe());
        bool missed = false;
        round(missed);
        if (!missed || QTest::currentTestFailed())
            return;
        qInfo("attempt %d: %s was over before the keys were sent", attempt, moment);
    }
    QSKIP(qPrintable(QStringLiteral("the machine was too slow to send keys during %1").arg(QLatin1String(moment))));
}

// Keys are only known to have come during the swaps when a card is still off its slot after
// xdotool has handed them over.
void TestRealWindow::keysPressedDuringTheSwapsAreDropped()
{
    RunningGame game;
    playUntilTheKeysLand(game, "the swaps", [&](bool &missed) {
        // The swaps carry the cards off their slots.
        QVERIFY2(game.sees([](const QImage &s) { return !cardsShow(s, Aqua) || pickPhase(s); }), game.describe());
        keys({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        const bool duringTheSwaps = !cardsShow(game.grab(), Aqua);
        QVERIFY2(game.sees([](const QImage &s) { return pickPhase(s) || cardsShow(s, White); }), game.describe());
        if ((missed = !duringTheSwaps))
            return;
        QVERIFY2(pickPhase(game.screen),
                 "a key pressed while the cards swapped picked a card: " + game.describe());
        // The phase takes a pick: 2 turns the cards face up, and the result is the middle card's.
        keys({QStringLiteral("2")});
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White) && (betOpen(s) || offerOpen(s)); }),
                 game.describe());
        QVERIFY2(offerOpen(game.screen) == circleOn(game.screen, 1), "the result is not the middle card's: " + game.describe());
    });
}

// Keys are only known to have come during the pause when its "Hit!" or "Miss!" still shows after
// xdotool has handed them over.
void TestRealWindow::keysPressedDuringAPauseWaitForIt()
{
    RunningGame game;
    playUntilTheKeysLand(game, "the pause after a pick", [&](bool &missed) {
        QVERIFY2(game.sees(pickPhase), game.describe());
        keys({QStringLiteral("2")});
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, White); }), game.describe());
        // N answers the offer if there is one, then 1 bets.
        keys({QStringLiteral("n"), QStringLiteral("1")});
        if ((missed = !resultShown(game.grab())))
            return;
        // Neither was dropped: once the pause is over, they bet, and the cards turn face down.
        QVERIFY2(game.sees([](const QImage &s) { return cardsShow(s, Aqua); }),
                 "the keys pressed during the pause never bet: " + game.describe());
    });
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
