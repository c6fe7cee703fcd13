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

/** Types keys into the active window, as a player would. */
void keys(const QStringList &names)
{
    run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + names);
}

bool allSlots(const QImage &screen, QRgb colour)
{
    for (const QPoint &inside : SlotInside) {
        if (pixel(screen, inside) != colour)
            return false;
    }
    return true;
}

// The message row over the board holds text, and no card passing through it.
bool messageShown(const QImage &screen)
{
    bool text = false;
    for (int x = 20; x < 258; ++x) {
        for (int y = 58; y < 76; ++y) {
            const QRgb at = pixel(screen, QPoint(x, y));
            if (at == Aqua)
                return false;
            text = text || at == qRgb(0, 0, 0);
        }
    }
    return text;
}

} // namespace

class TestRealWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstScreenIsTheBoardAndTheColumn();
    void aRoundTurnsTheCardsAndBackAgain();
    void keysPlayARoundDroppedDuringTheShuffleHeldDuringAPause();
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

void TestRealWindow::keysPlayARoundDroppedDuringTheShuffleHeldDuringAPause()
{
    RunningGame game;
    QVERIFY(!game.window.isEmpty());
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
    keys({QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(allSlots(game.grab(), Aqua), 5000);
    // Keys on every card while the cards swap reach the game only at the shuffle's last dispatch.
    QTRY_VERIFY_WITH_TIMEOUT(!allSlots(game.grab(), Aqua), 5000);
    keys({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // "Select ○ Card?" over the cards back in their slots.
    QTRY_VERIFY_WITH_TIMEOUT(allSlots(game.grab(), Aqua) && messageShown(game.grab()), 10000);
    QTest::qWait(500);
    QVERIFY2(allSlots(game.grab(), Aqua), "a key pressed while the cards swapped picked a card");
    keys({QStringLiteral("2")});
    QTRY_VERIFY_WITH_TIMEOUT(allSlots(game.grab(), White), 5000);
    // During "Hit!" or "Miss!": N answers the offer if there is one, then 0 bets. Both wait.
    keys({QStringLiteral("n"), QStringLiteral("0")});
    QVERIFY2(allSlots(game.grab(), White), "keys pressed during the pause acted at once");
    QTRY_VERIFY_WITH_TIMEOUT(allSlots(game.grab(), Aqua), 10000);
}

QTEST_MAIN(TestRealWindow)
#include "tst_realwindow.moc"
