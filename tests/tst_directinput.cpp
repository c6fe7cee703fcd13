// SPDX-License-Identifier: MIT
// Input that a window system hands to the windows at once (a web page does, from its own event
// handlers, also while a chain has given the thread away) keeps the discipline of queued input
// once DirectInputHolder holds it: dropped during the animation, held through a pause, and
// counted once when the chain has ended.
#include "GameFixture.h"
#include "platform/input/HeldInput.h"

#include <QTest>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Delivered within the call, as a page delivers it; timestamps far apart, so no double clicks.
void clickNow(QWidget *target, QPoint at)
{
    // The position is mapped to the top-level window because the event enters there and Qt finds
    // the child under it. mapTo needs the target to be Form_Main or one of its descendants.
    QWindow *window = Form_Main->windowHandle();
    const QPoint local = target->mapTo(Form_Main, at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event: left held for the press, none for the
        // release.
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, nextInputTimestamp, local, window->mapToGlobal(local),
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, type);
        nextInputTimestamp += 20;
    }
}

void keyNow(Qt::Key key, const QString &text)
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            Form_Main->windowHandle(), nextInputTimestamp, type, key, Qt::NoModifier, text);
        nextInputTimestamp += 20;
    }
}

// The index counts from 0, so index 2 stakes 3 coins.
void clickBet(int index)
{
    QWidget *button = Form_Sub->BB_Bets[index];
    clickNow(button, button->rect().center());
}

} // namespace

class TestDirectInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inputDuringAChainKeepsTheQueuesDiscipline_data();
    void inputDuringAChainKeepsTheQueuesDiscipline();
    void inputOutsideAChainIsNotHeld();
};

void TestDirectInput::inputDuringAChainKeepsTheQueuesDiscipline_data()
{
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<int>("playsAfter");
    // Hits and misses together, so a pick counts whichever card it turned.
    QTest::addColumn<int>("picksAfter");

    // The chain ends in gmSelectCard, where a click that slipped through would count as a pick;
    // zero picks shows that none did.
    QTest::newRow("cards hammered during the swaps pick nothing")
        << "swaps" << "cards" << int(gmSelectCard) << 1 << 0;
    QTest::newRow("card keys during the swaps pick nothing") << "swaps" << "card keys" << int(gmSelectCard) << 1 << 0;
    QTest::newRow("cards clicked while the backs wait pick nothing")
        << "shuffle pause" << "cards" << int(gmSelectCard) << 1 << 0;
    // The one pick is the losing card that started the pause. The nine clicks arrive in
    // gmSelectBet and neither bet nor pick.
    QTest::newRow("cards clicked during \"Miss!\" meet the next bet")
        << "result" << "cards" << int(gmSelectBet) << 1 << 1;
    // Two plays: the test's own bet and the held one. A click delivered twice or lost would change
    // that count or the mode.
    QTest::newRow("a bet clicked during \"Miss!\" bets once when it has gone")
        << "result" << "bet 3" << int(gmSelectCard) << 2 << 1;
    QTest::newRow("a bet key during \"Miss!\" bets once when it has gone")
        << "result" << "key 3" << int(gmSelectCard) << 2 << 1;
}

void TestDirectInput::inputDuringAChainKeepsTheQueuesDiscipline()
{
    QFETCH(QString, during);
    QFETCH(QString, input);
    QFETCH(int, modeAfter);
    QFETCH(int, playsAfter);
    QFETCH(int, picksAfter);
    GameFixture game;
    DirectInputHolder holder;
    // A filter on the application sees events before their receivers do, so it must be in place
    // before any input is made.
    qApp->installEventFilter(&holder);
    game.show();

    int made = 0;
    const auto make = [&] {
        // Counted before the input goes out, so a clock callback that runs during delivery finds
        // made at 1 and does not start again.
        ++made;
        if (input == QLatin1String("cards")) {
            for (int round = 0; round < 3; ++round) {
                for (int slot = 0; slot < 3; ++slot)
                    clickNow(Form_Main->Img_Main, game.slotCentre(slot));
            }
        } else if (input == QLatin1String("card keys")) {
            for (int slot = 0; slot < 3; ++slot)
                keyNow(Qt::Key(Qt::Key_1 + slot), QString::number(slot + 1));
        } else if (input == QLatin1String("bet 3")) {
            clickBet(2);
        } else {
            keyNow(Qt::Key_3, QStringLiteral("3"));
        }
        // Nothing made now may have reached the game yet.
        QCOMPARE(HitCount + MissCount, during == QLatin1String("result") ? 1 : 0);
    };

    if (during == QLatin1String("result")) {
        QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
        // Set only after the bet, so no pause of that bet's chain can trigger the input.
        game.clock.onPause = [&](uint32_t ms) {
            if (ms == 2000 && made == 0)
                make();
        };
        // A slot without the winning card gives a miss, which is already counted when make runs;
        // hence the 1 it expects there.
        QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(slotHolding(false)));
    } else {
        const uint64_t shuffleStart = game.clock.nowMs();
        game.clock.onPause = [&](uint32_t ms) {
            if (during == QLatin1String("shuffle pause") && ms == 500 && made == 0)
                make();
        };
        // Fires at the first reading more than 900 ms after the bet: with a start of 1000, at 1901
        // or later, past the 500 ms pause.
        game.clock.onReading = [&](uint32_t) {
            if (during == QLatin1String("swaps") && made == 0 && game.clock.nowMs() > shuffleStart + 500 + 400)
                make();
        };
        QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    }
    // Without this, a moment that never came would let the rows expecting no picks pass untested.
    QCOMPARE(made, 1);
    // What was held and not yet handed back comes from the message loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(GameMode, modeAfter);
    QCOMPARE(PlayCount, playsAfter);
    QCOMPARE(HitCount + MissCount, picksAfter);
    if (input == QLatin1String("bet 3") || input == QLatin1String("key 3"))
        QCOMPARE(BetCoins, 3);
}

void TestDirectInput::inputOutsideAChainIsNotHeld()
{
    GameFixture game;
    DirectInputHolder holder;
    qApp->installEventFilter(&holder);
    game.show();
    // Nothing runs the message loop before the checks, so the bet must take effect within the
    // call.
    clickBet(1);
    QCOMPARE(PlayCount, 1);
    QCOMPARE(BetCoins, 2);
    // Slots count from 0 and keys from 1, so slot 2 is picked with key 3.
    keyNow(Qt::Key(Qt::Key_1 + slotHolding(true)), QString::number(slotHolding(true) + 1));
    QCOMPARE(HitCount, 1);
    QCOMPARE(GameMode, gmDoubleBet);
}

QTEST_MAIN(TestDirectInput)
#include "tst_directinput.moc"
