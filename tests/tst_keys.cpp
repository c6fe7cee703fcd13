// SPDX-License-Identifier: MIT
// Playing from the keyboard: each key does what its button or a press on its card does,
// and queued keys keep the discipline of queued clicks.
#include "GameFixture.h"

#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>

namespace {

void click(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void pickCard(GameFixture &game, bool circle)
{
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(slotHolding(circle)));
}

QString keyText(int slot)
{
    return QString::number(slot + 1);
}

Qt::Key digitKey(int slot)
{
    return Qt::Key(Qt::Key_1 + slot);
}

/** A key event with its place on the keyboard (an XKB key code) and its time, queued like a real one
    (the default delivery is asynchronous). */
void queueKeyAt(QEvent::Type type, ulong time, quint32 scanCode, int key, const QString &text, bool autoRepeat = false,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindowSystemInterface::handleExtendedKeyEvent(
        Form_Main->windowHandle(), time, type, key, modifiers, scanCode, 0, 0, text, autoRepeat);
}

// XKB key codes of the number row's 1 and of the keys a US keyboard labels Y and N.
constexpr quint32 NumberRowOne = 10;
constexpr quint32 UsYKey = 29;
constexpr quint32 UsNKey = 57;

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void betPanelOffersTheTenAmounts();
    void eachBetButtonAndKeyStakesItsAmount_data();
    void eachBetButtonAndKeyStakesItsAmount();
    void betKeysActAsTheButtonWithThatTag_data();
    void betKeysActAsTheButtonWithThatTag();
    void cardKeysPickAsAPressAtTheCardsCentre_data();
    void cardKeysPickAsAPressAtTheCardsCentre();
    void yesAndNoKeysAnswerTheOffer_data();
    void yesAndNoKeysAnswerTheOffer();
    void keysOfClosedPanelsDoNothing();
    void keysReachTheGameWhicheverButtonHasTheFocus();
    void keypadBetsWhicheverButtonHasTheFocus_data();
    void keypadBetsWhicheverButtonHasTheFocus();
    void keysPressedDuringTheShuffleAreDropped();
    void keyPressedDuringAPauseIsDeliveredAfterIt();
    void heldKeysRepeatNothing();
    void keysMeanTheirPlaceOnEveryLayout_data();
    void keysMeanTheirPlaceOnEveryLayout();
    void heldKeyIsOnePressWhateverItsRepeatsSay_data();
    void heldKeyIsOnePressWhateverItsRepeatsSay();
    void placesABrowserNamesAreTheirXkbKeys_data();
    void placesABrowserNamesAreTheirXkbKeys();
};

void TestKeys::betPanelOffersTheTenAmounts()
{
    // The table below presses each button by the amount it shows; one it does not know fails here.
    GameFixture game;
    QList<TBitBtn *> buttons = Form_Sub->Pnl_Bet->findChildren<TBitBtn *>();
    std::sort(buttons.begin(), buttons.end(),
              [](const TBitBtn *a, const TBitBtn *b) { return a->text().toInt() < b->text().toInt(); });
    QStringList shown;
    for (const TBitBtn *button : buttons)
        shown << button->text();
    QCOMPARE(shown.join(QLatin1Char(' ')), QStringLiteral("1 2 3 4 5 6 7 8 9 10"));
}

void TestKeys::eachBetButtonAndKeyStakesItsAmount_data()
{
    // With ten coins: the button that shows each amount, and the digit that bets it on the number
    // row and on the keypad with NumLock on, each key by its place (XKB key codes).
    QTest::addColumn<QString>("button");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<QString>("digit");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("amount");
    struct BetKeys
    {
        int amount;
        char digit;
        uint numberRow;
        uint keypad;
    };
    const BetKeys bets[] = {{1, '1', 10, 87}, {2, '2', 11, 88}, {3, '3', 12, 89}, {4, '4', 13, 83},
                            {5, '5', 14, 84}, {6, '6', 15, 85}, {7, '7', 16, 79}, {8, '8', 17, 80},
                            {9, '9', 18, 81}, {10, '0', 19, 90}};
    for (const BetKeys &bet : bets) {
        const QString digit(QLatin1Char(bet.digit));
        QTest::addRow("button %d", bet.amount) << QString::number(bet.amount) << 0u << QString() << 0 << bet.amount;
        QTest::addRow("number row %c", bet.digit) << QString() << bet.numberRow << digit << 0 << bet.amount;
        QTest::addRow("keypad %c", bet.digit) << QString() << bet.keypad << digit << int(Qt::KeypadModifier)
                                              << bet.amount;
    }
}

void TestKeys::eachBetButtonAndKeyStakesItsAmount()
{
    QFETCH(QString, button);
    QFETCH(uint, scanCode);
    QFETCH(QString, digit);
    QFETCH(int, modifiers);
    QFETCH(int, amount);
    GameFixture game;
    game.show();
    Coins = 10;

    if (!button.isEmpty()) {
        TBitBtn *shown = nullptr;
        for (TBitBtn *candidate : Form_Sub->Pnl_Bet->findChildren<TBitBtn *>()) {
            if (candidate->text() == button)
                shown = candidate;
        }
        QVERIFY2(shown, "no bet button shows it");
        click(shown);
    } else {
        const int key = Qt::Key_0 + digit.toInt();
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), scanCode, 0, 0, digit);
        QApplication::sendEvent(Form_Main, &press);
    }

    QCOMPARE(BetCoins, amount);
    QCOMPARE(Coins, 10 - amount);
    QCOMPARE(PlayCount, 1);
    QCOMPARE(GameMode, gmSelectCard);
}

void TestKeys::betKeysActAsTheButtonWithThatTag_data()
{
    QTest::addColumn<int>("coins");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("stake");

    QTest::newRow("main row 3") << 10 << int(Qt::Key_3) << "3" << 0 << 3;
    QTest::newRow("keypad 7") << 10 << int(Qt::Key_7) << "7" << int(Qt::KeypadModifier) << 7;
    QTest::newRow("1") << 10 << int(Qt::Key_1) << "1" << 0 << 1;
    QTest::newRow("9") << 10 << int(Qt::Key_9) << "9" << 0 << 9;
    QTest::newRow("0 bets ten") << 10 << int(Qt::Key_0) << "0" << 0 << 10;
    QTest::newRow("keypad 0 bets ten") << 10 << int(Qt::Key_0) << "0" << int(Qt::KeypadModifier) << 10;
    QTest::newRow("8 with 4 coins stakes them all") << 4 << int(Qt::Key_8) << "8" << 0 << 4;
    QTest::newRow("0 with 3 coins stakes them all") << 3 << int(Qt::Key_0) << "0" << 0 << 3;
    QTest::newRow("Ctrl+5 is the desktop's") << 10 << int(Qt::Key_5) << "5" << int(Qt::ControlModifier) << 0;
    QTest::newRow("Alt+5 is the desktop's") << 10 << int(Qt::Key_5) << "5" << int(Qt::AltModifier) << 0;
}

void TestKeys::betKeysActAsTheButtonWithThatTag()
{
    QFETCH(int, coins);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(int, stake);
    GameFixture game;
    game.show();
    Coins = coins;

    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(Form_Main, &press);

    QCOMPARE(BetCoins, stake);
    QCOMPARE(Coins, coins - stake);
    QCOMPARE(PlayCount, stake > 0 ? 1 : 0);
    QCOMPARE(GameMode, stake > 0 ? gmSelectCard : gmSelectBet);
}

void TestKeys::cardKeysPickAsAPressAtTheCardsCentre_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("keypad");
    QTest::newRow("1 the left card") << 0 << false;
    QTest::newRow("2 the middle card") << 1 << false;
    QTest::newRow("3 the right card") << 2 << false;
    QTest::newRow("keypad 2 the middle card") << 1 << true;
}

void TestKeys::cardKeysPickAsAPressAtTheCardsCentre()
{
    QFETCH(int, slot);
    QFETCH(bool, keypad);
    GameFixture game;
    game.show();
    click(Form_Sub->BB_Bets[0]);
    const bool circle = Form_Main->CardKind[slot] != 0;
    QTest::keyClick(Form_Main, digitKey(slot), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(HitCount, circle ? 1 : 0);
    QCOMPARE(MissCount, circle ? 0 : 1);
    QCOMPARE(GameMode, circle ? gmDoubleBet : gmSelectBet);
    QVERIFY(game.clock.pauses == (std::vector<uint32_t>{ShufflePause, ResultPause}));
}

void TestKeys::yesAndNoKeysAnswerTheOffer_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<int>("coinsAfter");
    QTest::newRow("y rides") << int(Qt::Key_Y) << "y" << gmSelectCard << 8;
    QTest::newRow("Y rides") << int(Qt::Key_Y) << "Y" << gmSelectCard << 8;
    QTest::newRow("n takes the stake") << int(Qt::Key_N) << "n" << gmSelectBet << 12;
    QTest::newRow("N takes the stake") << int(Qt::Key_N) << "N" << gmSelectBet << 12;
}

void TestKeys::yesAndNoKeysAnswerTheOffer()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    GameFixture game;
    game.show();
    click(Form_Sub->BB_Bets[1]);
    pickCard(game, true);
    QCOMPARE(GameMode, gmDoubleBet);
    QTest::keyClick(Form_Main, Qt::Key(key), text == text.toUpper() ? Qt::ShiftModifier : Qt::NoModifier);
    QTEST(GameMode, "modeAfter");
    QTEST(Coins, "coinsAfter");
    QCOMPARE(Form_Sub->Pnl_Double->isEnabled(), false);
}

void TestKeys::keysOfClosedPanelsDoNothing()
{
    GameFixture game;
    game.show();
    // Yes and No wait for their offer.
    QTest::keyClick(Form_Main, Qt::Key_Y);
    QTest::keyClick(Form_Main, Qt::Key_N);
    QCOMPARE(GameMode, gmSelectBet);
    QCOMPARE(Coins, 10);
    // While a card is to be picked, only 1 to 3 mean something.
    click(Form_Sub->BB_Bets[0]);
    for (Qt::Key key : {Qt::Key_4, Qt::Key_9, Qt::Key_0, Qt::Key_Y, Qt::Key_N, Qt::Key_Space})
        QTest::keyClick(Form_Main, key);
    QCOMPARE(GameMode, gmSelectCard);
    QCOMPARE(PlayCount, 1);
    QCOMPARE(HitCount + MissCount, 0);
    // During the offer a digit neither bets nor picks.
    pickCard(game, true);
    QTest::keyClick(Form_Main, Qt::Key_1);
    QTest::keyClick(Form_Main, Qt::Key_5);
    QCOMPARE(GameMode, gmDoubleBet);
    QCOMPARE(HitCount, 1);
    QCOMPARE(PlayCount, 1);
}

void TestKeys::keysReachTheGameWhicheverButtonHasTheFocus()
{
    GameFixture game;
    game.show();
    Form_Main->activateWindow();
    Form_Sub->BB_Bets[4]->setFocus();
    QCOMPARE(QApplication::focusWidget(), Form_Sub->BB_Bets[4]);
    queueKey(Qt::Key_2, QStringLiteral("2"));
    QCoreApplication::processEvents();
    QCOMPARE(BetCoins, 2);
    QCOMPARE(GameMode, gmSelectCard);

    // Space still clicks the focused button, and Tab still moves on.
    click(Form_Sub->BB_Bets[0]);
    pickCard(game, false);
    QCOMPARE(GameMode, gmSelectBet);
    Form_Sub->BB_Bets[2]->setFocus();
    QTest::keyClick(Form_Sub->BB_Bets[2], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Form_Sub->BB_Bets[3]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(BetCoins, 4);
}

void TestKeys::keypadBetsWhicheverButtonHasTheFocus_data()
{
    // What the key reports: with NumLock off, the keypad's digits arrive as arrows and the like.
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("bet");
    QTest::newRow("keypad 4, NumLock off: left") << 83u << int(Qt::Key_Left) << "" << int(Qt::KeypadModifier) << 4;
    QTest::newRow("keypad 8, NumLock off: up") << 80u << int(Qt::Key_Up) << "" << int(Qt::KeypadModifier) << 8;
    QTest::newRow("keypad 6, NumLock off: right") << 85u << int(Qt::Key_Right) << "" << int(Qt::KeypadModifier) << 6;
    QTest::newRow("keypad 2, NumLock off: down") << 88u << int(Qt::Key_Down) << "" << int(Qt::KeypadModifier) << 2;
    QTest::newRow("keypad 0, NumLock off: insert") << 90u << int(Qt::Key_Insert) << "" << int(Qt::KeypadModifier) << 10;
    QTest::newRow("keypad 4, NumLock on") << 83u << int(Qt::Key_4) << "4" << int(Qt::KeypadModifier) << 4;
    // The arrow keys themselves still move the focus, and bet nothing.
    QTest::newRow("the right arrow key") << 114u << int(Qt::Key_Right) << "" << 0 << 0;
}

void TestKeys::keypadBetsWhicheverButtonHasTheFocus()
{
    QFETCH(uint, scanCode);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(int, bet);
    GameFixture game;
    game.show();
    Form_Main->activateWindow();
    TBitBtn *focused = Form_Sub->BB_Bets[4];
    focused->setFocus();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        queueKeyAt(type, 1000, scanCode, key, text, false, Qt::KeyboardModifiers(modifiers));
    QCoreApplication::processEvents();
    QCOMPARE(BetCoins, bet);
    QCOMPARE(GameMode, bet ? gmSelectCard : gmSelectBet);
    if (!bet)
        QVERIFY(QApplication::focusWidget() != focused);
}

void TestKeys::keysPressedDuringTheShuffleAreDropped()
{
    GameFixture game;
    game.show();
    bool inPause = false;
    bool inAnimation = false;
    game.clock.onPause = [&](uint32_t ms) {
        if (ms == ShufflePause && !inPause) {
            inPause = true;
            queueKey(Qt::Key_1, QStringLiteral("1"));
        }
    };
    const uint64_t shuffleStart = game.clock.nowMs();
    game.clock.onReading = [&](uint32_t) {
        if (!inAnimation && game.clock.nowMs() > shuffleStart + ShufflePause + 400) {
            inAnimation = true;
            for (int slot = 0; slot < 3; ++slot)
                queueKey(digitKey(slot), keyText(slot));
        }
    };
    click(Form_Sub->BB_Bets[0]);
    QVERIFY(inPause && inAnimation);
    QCOMPARE(GameMode, gmSelectCard);
    // Nothing is left to arrive late: the pump took the keys while the shuffle still ran.
    QCoreApplication::processEvents();
    QCOMPARE(GameMode, gmSelectCard);
    QCOMPARE(HitCount + MissCount, 0);
}

void TestKeys::keyPressedDuringAPauseIsDeliveredAfterIt()
{
    GameFixture game;
    game.show();
    click(Form_Sub->BB_Bets[0]);
    // "3" during "Miss!": held, then it bets 3 in the bet phase the chain ends in.
    game.clock.onPause = [&](uint32_t ms) {
        if (ms == ResultPause) {
            queueKey(Qt::Key_3, QStringLiteral("3"));
            QCOMPARE(PlayCount, 1);
        }
    };
    queueKey(digitKey(slotHolding(false)), keyText(slotHolding(false)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(MissCount, 1);
    QCOMPARE(PlayCount, 2);
    QCOMPARE(BetCoins, 3);
    QCOMPARE(Coins, 6);
    QCOMPARE(GameMode, gmSelectCard);
    // "1" during "Hit!" meets the offer, where it means nothing; "y" meets it too and rides.
    game.clock.onPause = [&](uint32_t ms) {
        if (ms == ResultPause) {
            queueKey(Qt::Key_1, QStringLiteral("1"));
            queueKey(Qt::Key_Y, QStringLiteral("y"));
        }
    };
    queueKey(digitKey(slotHolding(true)), keyText(slotHolding(true)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(HitCount, 1);
    QCOMPARE(DoubleCount, 1);
    QCOMPARE(BetCoins, 6);
    QCOMPARE(PlayCount, 3);
    QCOMPARE(GameMode, gmSelectCard);
}

void TestKeys::heldKeysRepeatNothing()
{
    GameFixture game;
    game.show();
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), true);
    QApplication::sendEvent(Form_Main, &repeat);
    QCOMPARE(GameMode, gmSelectBet);
    QCOMPARE(PlayCount, 0);
}

void TestKeys::placesABrowserNamesAreTheirXkbKeys_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<uint>("xkbKey");

    QTest::newRow("number row 1") << "Digit1" << NumberRowOne;
    QTest::newRow("number row 0") << "Digit0" << 19u;
    QTest::newRow("keypad 7") << "Numpad7" << 79u;
    QTest::newRow("keypad 5") << "Numpad5" << 84u;
    QTest::newRow("keypad 3") << "Numpad3" << 89u;
    QTest::newRow("keypad 0") << "Numpad0" << 90u;
    QTest::newRow("the US Y key") << "KeyY" << UsYKey;
    QTest::newRow("the US N key") << "KeyN" << UsNKey;
    QTest::newRow("the US Z key") << "KeyZ" << 52u;
    QTest::newRow("Enter is not read by place") << "Enter" << 0u;
    QTest::newRow("nor the keypad's Enter") << "NumpadEnter" << 0u;
    QTest::newRow("nor a function key") << "F1" << 0u;
    QTest::newRow("a prefix alone") << "Digit" << 0u;
    QTest::newRow("no place at all") << "" << 0u;
}

void TestKeys::placesABrowserNamesAreTheirXkbKeys()
{
    QFETCH(QString, place);
    QFETCH(uint, xkbKey);
    QCOMPARE(xkbKeyCodeOfPlace(place), quint32(xkbKey));
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"

void TestKeys::keysMeanTheirPlaceOnEveryLayout_data()
{
    QTest::addColumn<bool>("atTheOffer");
    QTest::addColumn<uint>("scanCode");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("means");

    // In the bet phase with 10 coins: "bet N", or "nothing".
    QTest::newRow("us 3") << false << 12u << int(Qt::Key_3) << "3" << 0 << "bet 3";
    QTest::newRow("us shifted 4 types $") << false << 13u << int(Qt::Key_Dollar) << "$" << int(Qt::ShiftModifier) << "bet 4";
    QTest::newRow("fr unshifted 1 types &") << false << 10u << int(Qt::Key_Ampersand) << "&" << 0 << "bet 1";
    QTest::newRow("fr unshifted 2 types é") << false << 11u << int(Qt::Key_Eacute) << "é" << 0 << "bet 2";
    QTest::newRow("fr unshifted 0 types à") << false << 19u << int(Qt::Key_Agrave) << "à" << 0 << "bet 10";
    QTest::newRow("fr shifted 5") << false << 14u << int(Qt::Key_5) << "5" << int(Qt::ShiftModifier) << "bet 5";
    QTest::newRow("ru 6") << false << 15u << int(Qt::Key_6) << "6" << 0 << "bet 6";
    QTest::newRow("keypad 7, NumLock on") << false << 79u << int(Qt::Key_7) << "7" << int(Qt::KeypadModifier) << "bet 7";
    QTest::newRow("keypad 3, NumLock off") << false << 89u << int(Qt::Key_PageDown) << "" << int(Qt::KeypadModifier) << "bet 3";
    QTest::newRow("Ctrl on the number row is the desktop's") << false << 14u << int(Qt::Key_5) << "5" << int(Qt::ControlModifier) << "nothing";
    QTest::newRow("a letter key") << false << 38u << int(Qt::Key_A) << "a" << 0 << "nothing";

    // At the offer: "yes", "no" or "nothing".
    QTest::newRow("us y") << true << UsYKey << int(Qt::Key_Y) << "y" << 0 << "yes";
    QTest::newRow("us N") << true << UsNKey << int(Qt::Key_N) << "N" << int(Qt::ShiftModifier) << "no";
    QTest::newRow("de y, where its keyboard labels it") << true << 52u << int(Qt::Key_Y) << "y" << 0 << "yes";
    QTest::newRow("de z, where us has y") << true << UsYKey << int(Qt::Key_Z) << "z" << 0 << "nothing";
    QTest::newRow("fr n") << true << UsNKey << int(Qt::Key_N) << "n" << 0 << "no";
    QTest::newRow("ru н on the Y key") << true << UsYKey << int(0x41d) << "н" << 0 << "yes";
    QTest::newRow("ru shifted Т on the N key") << true << UsNKey << int(0x422) << "Т" << int(Qt::ShiftModifier) << "no";
    QTest::newRow("ru ф on the A key") << true << 38u << int(0x424) << "ф" << 0 << "nothing";
    QTest::newRow("jp y") << true << UsYKey << int(Qt::Key_Y) << "y" << 0 << "yes";
}

void TestKeys::keysMeanTheirPlaceOnEveryLayout()
{
    QFETCH(bool, atTheOffer);
    QFETCH(uint, scanCode);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, means);
    GameFixture game;
    game.show();
    if (atTheOffer) {
        click(Form_Sub->BB_Bets[1]);
        pickCard(game, true);
        QCOMPARE(GameMode, gmDoubleBet);
    }

    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), scanCode, 0, 0, text);
    QApplication::sendEvent(Form_Main, &press);

    if (means.startsWith(QLatin1String("bet"))) {
        QCOMPARE(BetCoins, means.mid(4).toInt());
        QCOMPARE(GameMode, gmSelectCard);
    } else if (means == QLatin1String("yes")) {
        QCOMPARE(DoubleCount, 1);
        QCOMPARE(GameMode, gmSelectCard);
    } else if (means == QLatin1String("no")) {
        QCOMPARE(Coins, 12);
        QCOMPARE(GameMode, gmSelectBet);
    } else {
        QCOMPARE(GameMode, atTheOffer ? gmDoubleBet : gmSelectBet);
        QCOMPARE(PlayCount, atTheOffer ? 1 : 0);
    }
}

void TestKeys::heldKeyIsOnePressWhateverItsRepeatsSay_data()
{
    // After the first press, what follows while "Miss!" shows: P a press, R a release, the time
    // in ms, and "r" for the platform's repeat flag.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("moves");
    QTest::newRow("repeats flagged") << "P700r R700r P750r R800" << 1;
    QTest::newRow("repeats as release and press at one time, unflagged") << "R700 P700 R750 P750 R800" << 1;
    QTest::newRow("repeats as presses with no release between") << "P700 P750 P800 R850" << 1;
    QTest::newRow("some flagged, some not") << "R700r P700r R750 P750 R800r P800r R820" << 1;
    QTest::newRow("released, then pressed again") << "R300 P700 R750" << 2;
    QTest::newRow("held again after a release, with repeats") << "R300 P700 R900 P900 R950" << 2;
}

void TestKeys::heldKeyIsOnePressWhateverItsRepeatsSay()
{
    QFETCH(QString, events);
    QFETCH(int, moves);
    GameFixture game;
    game.show();
    click(Form_Sub->BB_Bets[0]);
    // The key of a cross card: its first press misses and leads back to "Select Bet?", where a
    // second move would bet.
    const int slot = slotHolding(false);
    const quint32 scanCode = NumberRowOne + quint32(slot);
    const ulong start = 100000;
    game.clock.onPause = [&](uint32_t ms) {
        if (ms != ResultPause)
            return;
        for (const QString &event : events.split(QLatin1Char(' '))) {
            const ulong time = start + event.mid(1).remove(QLatin1Char('r')).toULong();
            queueKeyAt(event.startsWith(QLatin1Char('P')) ? QEvent::KeyPress : QEvent::KeyRelease, time, scanCode,
                       digitKey(slot), keyText(slot), event.endsWith(QLatin1Char('r')));
        }
    };
    queueKeyAt(QEvent::KeyPress, start, scanCode, digitKey(slot), keyText(slot));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(MissCount, 1);
    QCOMPARE(PlayCount, moves);
    QCOMPARE(GameMode, moves == 1 ? gmSelectBet : gmSelectCard);
}
