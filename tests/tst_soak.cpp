// SPDX-License-Identifier: MIT
// Soak: random play on the virtual clock, with the game's invariants checked after every input.
// PENDRIX_SOAK_ROUNDS sets how many bets are played (default 300).
#include "GameFixture.h"

#include <QTest>

#include <random>

namespace {

int circles()
{
    int count = 0;
    for (int i = 0; i < 3; ++i)
        count += Form_Main->CardKind[i] == 1 ? 1 : (Form_Main->CardKind[i] == 0 ? 0 : 100);
    return count;
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomPlayKeepsTheInvariants();
};

void TestSoak::randomPlayKeepsTheInvariants()
{
    const int rounds = qEnvironmentVariableIsSet("PENDRIX_SOAK_ROUNDS")
        ? qEnvironmentVariableIntValue("PENDRIX_SOAK_ROUNDS") : 300;
    const uint32_t seed = 20261215;
    qInfo("soak: %d rounds, seed %u", rounds, seed);
    std::mt19937 player(seed);
    const auto chance = [&player](int percent) { return int(player() % 100) < percent; };

    // The window is built but not shown: painting has tests of its own, and costs most here.
    GameFixture game;
    Form_Main->FormShow(Form_Main);
    bool gameEnded = false;
    game.clock.onPause = [&](uint32_t ms) { gameEnded |= ms == GameEndPause; };
    // The most a round can hold and pay: the largest bet doubled on every double-up, from one coin
    // short of a clear.
    const int maxBet = Form_Sub->BB_Bets.back()->Tag();
    const int maxStake = maxBet << (MaxDoubleUps + 1);
    const int maxCoins = ClearCoins - 1 - maxBet + maxStake;

    int bets = 0;
    int steps = 0;
    int games = 1;
    int plays = 0;
    int hits = 0;
    int misses = 0;
    while (bets < rounds) {
        ++steps;
        const int mode = GameMode;
        // Mostly what the phase asks for; now and then a click where nothing should happen.
        const int input = chance(85) ? mode : int(player() % 3);
        if (input == gmSelectBet || input == 0) {
            const bool open = Form_Sub->Pnl_Bet->isEnabled();
            QTest::mouseClick(Form_Sub->BB_Bets[player() % 10], Qt::LeftButton);
            if (open) {
                ++bets;
                ++plays;
            }
        } else if (input == gmSelectCard || input == 1) {
            // Half the time the player follows the circle, so games are cleared as well as lost.
            int target = int(player() % 3);
            if (chance(50)) {
                for (int i = 0; i < 3; ++i)
                    target = Form_Main->CardKind[i] == 1 ? i : target;
            }
            QPoint at = chance(90) ? game.slotCentre(target) : QPoint(int(player() % 278), int(player() % 280));
            if (at.isNull())
                at = QPoint(0, 1); // QTest reads (0, 0) as "the widget's centre"
            const int slot = Form_Main->CardAtPoint(at.x(), at.y());
            const bool picks = mode == gmSelectCard && slot >= 0;
            const bool hit = picks && Form_Main->CardKind[slot] == 1;
            QTest::mouseClick(Form_Main->Img_Main, chance(80) ? Qt::LeftButton : Qt::RightButton, {}, at);
            hits += hit ? 1 : 0;
            misses += picks && !hit ? 1 : 0;
        } else {
            const bool open = Form_Sub->Pnl_Double->isEnabled();
            const bool yes = chance(60);
            QTest::mouseClick(yes ? Form_Sub->BB_Yes : Form_Sub->BB_No, Qt::LeftButton);
            plays += open && yes ? 1 : 0;
        }
        if (gameEnded) {
            gameEnded = false;
            ++games;
            plays = hits = misses = 0;
        }

        const QString where = QStringLiteral("step %1, bet %2").arg(steps).arg(bets);
        QVERIFY2(circles() == 1, qPrintable(where));
        QVERIFY2(Coins >= 0 && Coins <= maxCoins, qPrintable(where + QStringLiteral(": coins %1").arg(Coins)));
        QVERIFY2(BetCoins >= 0 && BetCoins <= maxStake, qPrintable(where));
        const int speedUps = (StartWaitTime - WaitTime) / WaitTimeStep;
        QVERIFY2(WaitTime == StartWaitTime - speedUps * WaitTimeStep && speedUps >= 0 && speedUps <= MaxDoubleUps,
                 qPrintable(where));
        QVERIFY2(DoubleCount >= 0 && DoubleCount <= MaxDoubleUps, qPrintable(where));
        QVERIFY2(GameMode == gmSelectBet || GameMode == gmSelectCard || GameMode == gmDoubleBet, qPrintable(where));
        QVERIFY2(PlayCount == plays && HitCount == hits && MissCount == misses,
                 qPrintable(where + QStringLiteral(": plays %1/%2, hits %3/%4, misses %5/%6, mode %7 after input %8")
                                        .arg(PlayCount).arg(plays).arg(HitCount).arg(hits).arg(MissCount).arg(misses)
                                        .arg(GameMode).arg(input)));
        QVERIFY2(Form_Sub->Pnl_Bet->isEnabled() == (GameMode == gmSelectBet), qPrintable(where));
        QVERIFY2(Form_Sub->Pnl_Double->isEnabled() == (GameMode == gmDoubleBet), qPrintable(where));
        QVERIFY2(game.errorBoxes.isEmpty(), qPrintable(game.errorBoxes.join(QLatin1Char('\n'))));
    }
    qInfo("soak: %d steps, %d games, best record %d, virtual time %llu s", steps, games, BestCount,
          (unsigned long long)(game.clock.nowMs() / 1000));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
