// SPDX-License-Identifier: MIT
#include "GameFixture.h"

#include <QFile>
#include <QTest>

#include <climits>

namespace {

// Uses isHidden() instead of isVisible() because isHidden() tells whether the label itself was
// hidden, whatever the state of its parent window. A hidden label yields a null string, which
// compares equal to the empty one expectedMessage() returns for a mode without a message.
QString messageShown()
{
    return Form_Main->Lbl_Mes->isHidden() ? QString() : Form_Main->Lbl_Mes->Caption();
}

/** Plays a script: "b10" bets 10, "h" picks the circle, "m" a cross, "y" and "n" answer the offer. */
void play(GameFixture &game, const QString &script)
{
    // The steps are real clicks, so the game's handlers, including their shuffles and pauses, run
    // inside play(); tests read the game state directly after it.
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1Char('b'))) {
            // The number is 1-based and the buttons 0-based: "b10" presses BB_Bets[9]. A "b"
            // without a valid number would parse as 0 and index -1.
            QTest::mouseClick(Form_Sub->BB_Bets[step.mid(1).toInt() - 1], Qt::LeftButton);
        } else if (step == QLatin1String("h") || step == QLatin1String("m")) {
            // Looked up afresh at each step, since a shuffle earlier in the same script moves the
            // cards.
            const QPoint at = game.slotCentre(slotHolding(step == QLatin1String("h")));
            QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, at);
        } else {
            // Anything not recognised above ends up here, so a mistyped step presses BB_No instead
            // of failing.
            QTest::mouseClick(step == QLatin1String("y") ? Form_Sub->BB_Yes : Form_Sub->BB_No, Qt::LeftButton);
        }
    }
}

// Modes not listed return an empty string, meaning no message is expected on the board.
QString expectedMessage(int mode)
{
    switch (mode) {
    case gmSelectBet:
        return QStringLiteral("Select Bet?");
    case gmSelectCard:
        return QStringLiteral("Select ○ Card?");
    case gmDoubleBet:
        return QStringLiteral("Double Bet?");
    }
    return QString();
}

} // namespace

// Drives the game through clicks and checks the resulting globals, captions and pauses. Qt Test
// runs a slot once per row of its _data partner. The fixture's clock offers two hooks: onPause,
// called with a pause's length, and onReading, called when the time is read. Tests use them to
// look at the game, or queue input, in the middle of a chain that would otherwise finish before
// the click returns.
class TestRoundFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rulesHaveTheirDesignedValues_data();
    void rulesHaveTheirDesignedValues();
    void roundsFollowTheRules_data();
    void roundsFollowTheRules();
    void boardPressesOutsideTheCardsChangeNothing();
    void anyMouseButtonPicks();
    void pressDuringTheAnimationIsDropped();
    void doubleClickOnACardPicksOnce();
    void aClearBeatsTheRecordWithFewerPlays_data();
    void aClearBeatsTheRecordWithFewerPlays();
    void cardClicksDuringTheResultMeetTheNextPhase_data();
    void cardClicksDuringTheResultMeetTheNextPhase();
    void betClickDuringAPauseDoesNothingWhileThePanelIsClosed();
    void closeRequestDuringAShuffleIsCarriedOutAtThePump();
    void closeRequestDuringAPauseIsCarriedOutWhenTheChainEnds();
};

// This file pins the round's rules; the shuffle's are pinned in tst_shuffle. Every other test
// derives its timings from the constants, so a changed rule fails here, by its name, and only here.
void TestRoundFlow::rulesHaveTheirDesignedValues_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("designed");
    // The int() casts matter: the type streamed into a row must match the type declared for the
    // column.
    QTest::newRow("StartCoins") << int(StartCoins) << 10;
    QTest::newRow("ClearCoins") << int(ClearCoins) << 1000;
    QTest::newRow("MaxDoubleUps") << int(MaxDoubleUps) << 4;
    QTest::newRow("StartWaitTime") << int(StartWaitTime) << 17;
    QTest::newRow("WaitTimeStep") << int(WaitTimeStep) << 3;
    QTest::newRow("ResultPause") << int(ResultPause) << 2000;
    QTest::newRow("GameEndPause") << int(GameEndPause) << 5000;
}

void TestRoundFlow::rulesHaveTheirDesignedValues()
{
    QFETCH(int, value);
    QFETCH(int, designed);
    compareRuleWithItsDesign(value, designed, "the rows of roundsFollowTheRules");
}

void TestRoundFlow::roundsFollowTheRules_data()
{
    QTest::addColumn<int>("coins");
    QTest::addColumn<int>("best");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("coinsAfter");
    QTest::addColumn<int>("betAfter");
    QTest::addColumn<int>("playsAfter");
    QTest::addColumn<int>("hitsAfter");
    QTest::addColumn<int>("missesAfter");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<int>("bestAfter");
    // Each pause: "shuffle" for the shuffle's (pinned in tst_shuffle) or its length, then what the
    // board said during it (the shuffle's WaitTime; the message; at a game's end also the stake shown).
    QTest::addColumn<QString>("pauses");

    // A bet larger than the purse stakes what is there: 3 coins go in and 0 stay. The miss then
    // leaves nothing to play with, so the game ends and restarts with 10 coins and cleared counts.
    QTest::newRow("3 coins, bet 10, miss: game over and a new game")
        << 3 << 0 << "b10 m" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 0
        << "shuffle:w17 2000:Miss! 5000:GameOver:0";
    // The hit doubles the 3 coins really staked, not the 10 on the button.
    QTest::newRow("3 coins, bet 10, hit: offer on 6")
        << 3 << 0 << "b10 h" << 0 << 6 << 1 << 1 << 0 << gmDoubleBet << 0 << "shuffle:w17 2000:Hit!";
    // The play is counted when the bet is placed, before a card is picked. An empty purse does not
    // end the game while the stake is still in play.
    QTest::newRow("5 coins, bet 5 stakes them all")
        << 5 << 0 << "b5" << 0 << 5 << 1 << 0 << 0 << gmSelectCard << 0 << "shuffle:w17";
    QTest::newRow("a miss with coins left goes on")
        << 10 << 0 << "b3 m" << 7 << 0 << 1 << 0 << 1 << gmSelectBet << 0 << "shuffle:w17 2000:Miss!";
    // 10 - 4 leaves 6; the stake goes 4, 8, 16, and declining pays 6 + 16 = 22. Accepting an offer
    // counts as another play and takes the shuffle's wait from 17 to 14.
    QTest::newRow("declining an offer pays the stake")
        << 10 << 0 << "b4 h y h n" << 22 << 0 << 2 << 2 << 0 << gmSelectBet << 0
        << "shuffle:w17 2000:Hit! shuffle:w14 2000:Hit!";
    // The stake goes 10, 20, 40, 80, 160, 320. The script has no closing "n": after the fourth
    // double-up the fifth hit is paid without an offer. The wait falls by 3 each time, from 17 to
    // 5.
    QTest::newRow("five hits with four double-ups pay 320")
        << 10 << 0 << "b10 h y h y h y h y h" << 320 << 0 << 5 << 5 << 0 << gmSelectBet << 0
        << "shuffle:w17 2000:Hit! shuffle:w14 2000:Hit! shuffle:w11 2000:Hit! shuffle:w8 2000:Hit! shuffle:w5 2000:Hit!";
    // 999 - 10 + 20 = 1009 passes 1000 once the stake is paid out. The new game has already
    // replaced the coins and counts by the time the script ends, so the clear shows in the record
    // of 1 play and in the pause log.
    QTest::newRow("989 coins with 20 declined clear, 20 still shown")
        << 999 << 0 << "b10 h n" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 1
        << "shuffle:w17 2000:Hit! 5000:GameClear!:20";
    // Coins and stake together make 1009, but a stake still on offer does not count towards a
    // clear.
    QTest::newRow("989 coins with 20 riding do not clear")
        << 999 << 0 << "b10 h" << 989 << 20 << 1 << 1 << 0 << gmDoubleBet << 0 << "shuffle:w17 2000:Hit!";
    // 990 - 10 + 20 = 1000, so reaching the limit is enough; the next row stops at 999.
    QTest::newRow("exactly 1000 clears")
        << 990 << 0 << "b10 h n" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 1
        << "shuffle:w17 2000:Hit! 5000:GameClear!:20";
    QTest::newRow("999 does not clear")
        << 989 << 0 << "b10 h n" << 999 << 0 << 1 << 1 << 0 << gmSelectBet << 0 << "shuffle:w17 2000:Hit!";
    // Starting at 1000 does not clear by itself; the check comes with the payout, 1000 - 1 + 2 =
    // 1001.
    QTest::newRow("a clear with as many plays keeps the record")
        << 1000 << 1 << "b1 h n" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 1
        << "shuffle:w17 2000:Hit! 5000:GameClear!:2";
    QTest::newRow("a clear with fewer plays lowers the record")
        << 1000 << 5 << "b1 h n" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 1
        << "shuffle:w17 2000:Hit! 5000:GameClear!:2";
    // The miss leaves 999, then 999 - 1 + 2 = 1000 clears on the second play, one more than the
    // record.
    QTest::newRow("a clear with more plays keeps the record")
        << 1000 << 1 << "b1 m b1 h n" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 1
        << "shuffle:w17 2000:Miss! shuffle:w17 2000:Hit! 5000:GameClear!:2";
    QTest::newRow("a negative record is none: the first clear replaces it")
        << 1000 << -3 << "b1 h n" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 1
        << "shuffle:w17 2000:Hit! 5000:GameClear!:2";
    QTest::newRow("a record of 23 outlives a game over")
        << 3 << 23 << "b3 m" << 10 << 0 << 0 << 0 << 0 << gmSelectBet << 23
        << "shuffle:w17 2000:Miss! 5000:GameOver:0";
}

void TestRoundFlow::roundsFollowTheRules()
{
    QFETCH(int, coins);
    QFETCH(int, best);
    QFETCH(QString, script);
    GameFixture game;
    game.show();
    // Written after the window is shown and before the first click, so that the script starts from
    // the row's purse and record.
    Coins = coins;
    BestCount = best;

    QStringList pauses;
    // Holds the cards as they were during the latest result pause, for the comparison at the end.
    CheckedArray<uint8_t, 3> revealed = Form_Main->CardKind;
    // Runs in the middle of the game's chain, so it catches values that are gone when play()
    // returns, such as the message "Hit!". It captures locals by reference, which is sound as long
    // as they outlive the clicks.
    game.clock.onPause = [&](uint32_t ms) {
        QString entry = (ms == ShufflePause ? QStringLiteral("shuffle") : QString::number(ms)) + QLatin1Char(':');
        // WaitTime is sampled in the pause of the shuffle it applies to: "w14" shows that the
        // reduction is made before that shuffle starts.
        if (ms == ShufflePause) {
            entry += QLatin1Char('w') + QString::number(WaitTime);
        } else {
            entry += messageShown();
            if (ms == ResultPause)
                revealed = Form_Main->CardKind;
            // The stake is the last word of the caption. Reading it here proves that it stays on
            // show through the end-of-game pause, before the new game clears it.
            if (ms == 5000)
                entry += QLatin1Char(':') + Form_Sub->Lbl_Bet->Caption().split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
        }
        pauses << entry;
    };
    play(game, script);

    QTEST(Coins, "coinsAfter");
    QTEST(BetCoins, "betAfter");
    QTEST(PlayCount, "playsAfter");
    QTEST(HitCount, "hitsAfter");
    QTEST(MissCount, "missesAfter");
    QTEST(GameMode, "modeAfter");
    QTEST(BestCount, "bestAfter");
    // Comparing one joined string checks the number, order and content of the pauses together.
    QTEST(pauses.join(QLatin1Char(' ')), "pauses");
    // What every waiting phase shows, and what outlives a game.
    QCOMPARE(messageShown(), expectedMessage(GameMode));
    // Each panel must be open in its own phase and closed in the others, so both directions are
    // checked.
    QCOMPARE(Form_Sub->Pnl_Bet->isEnabled(), GameMode == gmSelectBet);
    QCOMPARE(Form_Sub->Pnl_Double->isEnabled(), GameMode == gmDoubleBet);
    // After a run of double-ups the wait has to be back at its start: the row with five hits ends
    // its last shuffle at 5.
    if (GameMode == gmSelectBet)
        QCOMPARE(WaitTime, StartWaitTime);
    // The cards must stay as the result showed them until the next shuffle. While a card is being
    // picked, a shuffle has happened since, so the comparison is skipped.
    if (GameMode != gmSelectCard)
        QCOMPARE(Form_Main->CardKind, revealed);
    // The number is padded to three places, so 7 coins read as two blanks and a 7.
    QCOMPARE(Form_Sub->Lbl_Coin->Caption(), QString::asprintf("Coin  %3d", Coins));
}

void TestRoundFlow::boardPressesOutsideTheCardsChangeNothing()
{
    GameFixture game;
    game.show();
    play(game, QStringLiteral("b2"));
    // Taken after the bet, when the cards are already waiting for a pick, so any redraw caused by
    // the stray presses would show as a difference.
    const QImage before = Form_Main->Img_Main->bitmap();
    for (const QPoint &at : {QPoint(90, 140), QPoint(139, 111), QPoint(188, 169), QPoint(5, 5)})
        QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, at);
    QCOMPARE(GameMode, gmSelectCard);
    QCOMPARE(HitCount + MissCount, 0);
    QVERIFY(Form_Main->Img_Main->bitmap() == before);
    QCOMPARE(messageShown(), QStringLiteral("Select ○ Card?"));
    // A judged pick would have added a result pause after the shuffle's.
    QVERIFY(game.clock.pauses == std::vector<uint32_t>{ShufflePause});
}

void TestRoundFlow::anyMouseButtonPicks()
{
    GameFixture game;
    game.show();
    play(game, QStringLiteral("b1"));
    QTest::mouseClick(Form_Main->Img_Main, Qt::RightButton, {}, game.slotCentre(slotHolding(true)));
    QCOMPARE(HitCount, 1);
    // Accepting the offer shuffles again, which gives the next button a new pick to make.
    play(game, QStringLiteral("y"));
    QTest::mouseClick(Form_Main->Img_Main, Qt::MiddleButton, {}, game.slotCentre(slotHolding(false)));
    QCOMPARE(MissCount, 1);
}

void TestRoundFlow::pressDuringTheAnimationIsDropped()
{
    GameFixture game;
    game.show();
    bool queued = false;
    const uint64_t shuffleStart = game.clock.nowMs();
    // The clicks are queued from inside the clock reading, so they arrive while the animation is
    // running; the flag keeps later readings from queueing more.
    game.clock.onReading = [&](uint32_t) {
        // Presses on every card while the second swap runs.
        if (!queued && game.clock.nowMs() > shuffleStart + ShufflePause + 400) {
            queued = true;
            for (int slot = 0; slot < 3; ++slot)
                queueClick(Form_Main->Img_Main, game.slotCentre(slot));
        }
    };
    play(game, QStringLiteral("b1"));
    // Without this the test would also pass if the hook had never fired.
    QVERIFY(queued);
    QCOMPARE(GameMode, gmSelectCard);
    // Nothing is left to arrive late: the pump took the presses while the shuffle still ran.
    QCoreApplication::processEvents();
    QCOMPARE(GameMode, gmSelectCard);
    QCOMPARE(HitCount + MissCount, 0);
    QCOMPARE(messageShown(), QStringLiteral("Select ○ Card?"));
}

void TestRoundFlow::doubleClickOnACardPicksOnce()
{
    GameFixture game;
    game.show();
    play(game, QStringLiteral("b1"));
    // A cross is chosen so that the first pick leads back to betting; an offer would follow a hit.
    const QPoint card = game.slotCentre(slotHolding(false));
    // Both clicks are queued before either is handled, so the second is waiting while the first
    // runs through its result pause.
    queueClick(Form_Main->Img_Main, card);
    queueClick(Form_Main->Img_Main, card);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(HitCount + MissCount, 1);
    QCOMPARE(GameMode, gmSelectBet);
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    QVERIFY(game.clock.pauses == (std::vector<uint32_t>{ShufflePause, ResultPause}));
}

void TestRoundFlow::aClearBeatsTheRecordWithFewerPlays_data()
{
    QTest::addColumn<int>("best");
    QTest::addColumn<int>("plays");
    QTest::addColumn<bool>("better");
    QTest::newRow("no record yet") << 0 << 30 << true;
    QTest::newRow("fewer plays") << 12 << 11 << true;
    QTest::newRow("as many plays") << 12 << 12 << false;
    QTest::newRow("more plays") << 12 << 13 << false;
    QTest::newRow("a negative record is none") << -3 << 2 << true;
    // INT_MIN has no positive counterpart in an int, so this row catches a comparison that negates
    // the record.
    QTest::newRow("the lowest record is none") << INT_MIN << 500 << true;
    QTest::newRow("0 plays is no clear") << 12 << 0 << false;
    QTest::newRow("0 plays is no clear, with no record") << 0 << 0 << false;
    QTest::newRow("a negative count is no clear") << 12 << -1 << false;
}

// One rule for a clear and for a record another run stored meanwhile (tst_recordfile).
void TestRoundFlow::aClearBeatsTheRecordWithFewerPlays()
{
    QFETCH(int, best);
    QFETCH(int, plays);
    QFETCH(bool, better);
    // The rule compares its argument with the global BestCount, so the record is set there and no
    // window or fixture is needed.
    BestCount = best;
    QCOMPARE(isBetterRecord(plays), better);
}

void TestRoundFlow::cardClicksDuringTheResultMeetTheNextPhase_data()
{
    QTest::addColumn<bool>("hit");
    QTest::addColumn<int>("modeAfter");
    QTest::newRow("during \"Hit!\", they meet the offer") << true << gmDoubleBet;
    QTest::newRow("during \"Miss!\", they meet the next bet") << false << gmSelectBet;
}

void TestRoundFlow::cardClicksDuringTheResultMeetTheNextPhase()
{
    QFETCH(bool, hit);
    QFETCH(int, modeAfter);
    GameFixture game;
    game.show();
    play(game, QStringLiteral("b1"));
    bool queued = false;
    game.clock.onPause = [&](uint32_t ms) {
        if (ms == ResultPause && !queued) {
            queued = true;
            // Clicking every slot covers the circle and both crosses, wherever the shuffle left
            // them.
            for (int slot = 0; slot < 3; ++slot)
                queueClick(Form_Main->Img_Main, game.slotCentre(slot));
        }
    };
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(slotHolding(hit)));
    QVERIFY(queued);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Still a single outcome: a queued click taken as a second pick would raise one of these
    // counts.
    QCOMPARE(HitCount, hit ? 1 : 0);
    QCOMPARE(MissCount, hit ? 0 : 1);
    QCOMPARE(GameMode, modeAfter);
    QCOMPARE(messageShown(), expectedMessage(modeAfter));
    QVERIFY(game.clock.pauses == (std::vector<uint32_t>{ShufflePause, ResultPause}));
}

void TestRoundFlow::betClickDuringAPauseDoesNothingWhileThePanelIsClosed()
{
    GameFixture game;
    game.show();
    play(game, QStringLiteral("b1"));
    game.clock.onPause = [&](uint32_t ms) {
        if (ms == ResultPause)
            queueClick(Form_Sub->BB_Bets[0], QPoint(12, 12));
    };
    // The pick is queued too, so the pause happens while the event loop is delivering it, and the
    // bet click joins the queue behind it.
    queueClick(Form_Main->Img_Main, game.slotCentre(slotHolding(true)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(GameMode, gmDoubleBet);
    QCOMPARE(PlayCount, 1);
    // 10 - 1 = 9 coins with a stake of 1 doubled to 2. An accepted second bet would have changed
    // the coins or the play count.
    QCOMPARE(Coins, 9);
    QCOMPARE(BetCoins, 2);
}

void TestRoundFlow::closeRequestDuringAShuffleIsCarriedOutAtThePump()
{
    GameFixture game;
    game.show();
    // A recognisable record, looked for in the file that closing writes.
    BestCount = 7;
    bool queued = false;
    game.clock.onReading = [&](uint32_t) {
        if (!queued) {
            queued = true;
            // Asynchronous delivery only queues the request, as a window system would, so the game
            // meets it when it next processes events during the shuffle.
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                Form_Main->windowHandle());
        }
    };
    play(game, QStringLiteral("b1"));
    QVERIFY(queued);
    // play() has returned and no further events were processed here, so the close was carried out
    // within the bet's own click.
    QVERIFY(!Form_Main->isVisible());
    QFile record(game.recordPath());
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(record.readAll().contains("Times=7"));
}

void TestRoundFlow::closeRequestDuringAPauseIsCarriedOutWhenTheChainEnds()
{
    GameFixture game;
    game.show();
    play(game, QStringLiteral("b1"));
    game.clock.onPause = [&](uint32_t ms) {
        if (ms == ResultPause) {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                Form_Main->windowHandle());
        }
    };
    queueClick(Form_Main->Img_Main, game.slotCentre(slotHolding(false)));
    QCoreApplication::processEvents();
    // The pause held the close back; the chain finished before the window closed.
    QCOMPARE(MissCount, 1);
    QCOMPARE(GameMode, gmSelectBet);
    // Delivers a close request that may still be waiting after the chain.
    QCoreApplication::processEvents();
    QVERIFY(!Form_Main->isVisible());
    QVERIFY(QFile::exists(game.recordPath()));
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestRoundFlow)
#include "tst_roundflow.moc"
