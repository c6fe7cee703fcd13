// SPDX-License-Identifier: MIT
// Real keys on a real X server: held keys with the server's own repeats, and keyboard layouts,
// each key pressed by its key code, where it sits on the keyboard.
#include "InstalledGame.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

using namespace e2e;

namespace {

// X key codes: the number row's 1, the keypad's 1, and the keys a US keyboard labels Y and N.
constexpr int NumberRowOne = 10;
constexpr int KeypadOne = 87;
constexpr int UsYKey = 29;
constexpr int UsNKey = 57;

QString numberRowKey(int digit)
{
    return QString::number(NumberRowOne + digit - 1);
}

QString keypadKey(int digit)
{
    return QString::number(KeypadOne + digit - 1);
}

// The keypad's 4, whose other meaning with NumLock off is the left arrow.
constexpr int KeypadFour = 83;

bool numLockOn()
{
    QProcess xset;
    xset.start(QStringLiteral("xset"), {QStringLiteral("q")});
    xset.waitForFinished();
    return QString::fromLatin1(xset.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Num Lock:\\s+on")));
}

/** Another program's window on the same desktop, for the keyboard to go to. */
class OtherWindow
{
public:
    OtherWindow()
    {
        widget.setWindowTitle(QStringLiteral("Another program"));
        widget.resize(200, 100);
        widget.move(500, 400);
        widget.show();
        exposed = QTest::qWaitForWindowExposed(&widget);
    }

    QString id() const { return QString::number(widget.winId()); }

    QWidget widget;
    bool exposed = false;
};

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldKeyIsOnePress_data();
    void heldKeyIsOnePress();
    void everyLayoutPlaysByItsKeys_data();
    void everyLayoutPlaysByItsKeys();
    void keypadPlaysWhicheverButtonHasTheFocus_data();
    void keypadPlaysWhicheverButtonHasTheFocus();
    void keyReleasedInAnotherWindowCountsAtItsNextPress_data();
    void keyReleasedInAnotherWindowCountsAtItsNextPress();
};

void TestKeyboard::heldKeyIsOnePress_data()
{
    QTest::addColumn<bool>("atTheBet");
    QTest::newRow("held on a cross through Miss!") << false;
    QTest::newRow("held on the bet through the swaps and after") << true;
}

// Plays the same moves twice, once tapping the key and once holding it down long enough for the
// server to repeat it; a further key then proves that every repeat has reached the game, and
// the two games must look the same.
void TestKeyboard::heldKeyIsOnePress()
{
    QFETCH(bool, atTheBet);
    setLayout(QStringLiteral("us"));
    QImage screens[2];
    for (const bool hold : {false, true}) {
        InstalledGame game;
        CardTracker cards;
        QVERIFY2(game.start(), game.saw());
        if (atTheBet) {
            // Bets as many coins as the number of a card that will hold a cross.
            cards.shuffle();
            const QString key = numberRowKey(cards.cross() + 1);
            if (hold)
                game.xdotool({QStringLiteral("keydown"), key});
            else
                game.keys({key});
            QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
            if (hold)
                game.xdotool({QStringLiteral("sleep"), QStringLiteral("1"), QStringLiteral("keyup"), key});
            game.keys({numberRowKey(cards.circle + 1)});
            QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
        } else {
            game.bet(1);
            cards.shuffle();
            QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
            const QString key = numberRowKey(cards.cross() + 1);
            if (hold)
                game.xdotool({QStringLiteral("keydown"), key, QStringLiteral("sleep"), QStringLiteral("1.5"),
                              QStringLiteral("keyup"), key});
            else
                game.keys({key});
            QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::Miss, Message::None}), game.saw());
            game.keys({numberRowKey(3)});
            QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
        }
        screens[hold] = game.grab();
    }
    QVERIFY2(screens[0] == screens[1], qPrintable(QStringLiteral("tapped: %1\nheld: %2")
                                                      .arg(describeScreen(screens[0]), describeScreen(screens[1]))));
}

void TestKeyboard::everyLayoutPlaysByItsKeys_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("yesKey");
    QTest::newRow("us") << "us" << UsYKey;
    QTest::newRow("fr, whose number row types &é\"'( unshifted") << "fr" << UsYKey;
    QTest::newRow("de, whose Y is where US has Z") << "de" << 52;
    QTest::newRow("ru, whose Y and N keys type н and т") << "ru" << UsYKey;
    QTest::newRow("jp") << "jp" << UsYKey;
}

void TestKeyboard::everyLayoutPlaysByItsKeys()
{
    QFETCH(QString, layout);
    QFETCH(int, yesKey);
    setLayout(layout);
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    // The number row unshifted bets, shifted picks; Y rides; the keypad picks; N takes the stake.
    game.keys({numberRowKey(2)});
    cards.shuffle();
    QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
    game.keys({QStringLiteral("shift+") + numberRowKey(cards.circle + 1)});
    QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
    game.keys({QString::number(yesKey)});
    cards.shuffle();
    QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
    game.keys({keypadKey(cards.circle + 1)});
    QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
    game.keys({QString::number(UsNKey)});
    QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::None}), game.saw());
    QVERIFY2(waitForScreen([&] { return game.betOpen(); }), game.saw());
}

void TestKeyboard::keypadPlaysWhicheverButtonHasTheFocus_data()
{
    QTest::addColumn<bool>("numLock");
    QTest::newRow("NumLock off") << false;
    QTest::newRow("NumLock on") << true;
}

// Tab puts the focus on a button, where the keypad's keys, which report arrows with NumLock off,
// would move it instead of playing.
void TestKeyboard::keypadPlaysWhicheverButtonHasTheFocus()
{
    QFETCH(bool, numLock);
    setLayout(QStringLiteral("us"));
    if (numLockOn() != numLock)
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Num_Lock")});
    QCOMPARE(numLockOn(), numLock);
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    game.keys({QStringLiteral("Tab"), QString::number(KeypadFour)});
    cards.shuffle();
    QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
    game.keys({keypadKey(cards.circle + 1)});
    QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
    game.keys({QString::number(UsYKey)});
    cards.shuffle();
    QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
    game.keys({keypadKey(cards.cross() + 1)});
    QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::Miss, Message::None}), game.saw());
    if (numLock)
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Num_Lock")});
}

void TestKeyboard::keyReleasedInAnotherWindowCountsAtItsNextPress_data()
{
    QTest::addColumn<bool>("duringTheSwaps");
    QTest::newRow("away during the swaps") << true;
    QTest::newRow("away during Miss!") << false;
}

// The key goes down in the game and comes up in another window, which the game never hears of.
// Back in the game, its next press must count.
void TestKeyboard::keyReleasedInAnotherWindowCountsAtItsNextPress()
{
    QFETCH(bool, duringTheSwaps);
    setLayout(QStringLiteral("us"));
    const OtherWindow other;
    QVERIFY(other.exposed);
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    // The key goes down, and once the game's message shows it acted, it comes up in the other window.
    const auto awayAndBack = [&](const QString &key, Message before) {
        game.xdotool({QStringLiteral("keydown"), key});
        const bool acted = waitForScreen([&] { return game.message() != before; }, Deadline);
        game.xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), other.id(), QStringLiteral("keyup"), key,
                      QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});
        return acted;
    };
    if (duringTheSwaps) {
        // Key 2 bets 2; the switch is made once the prompt is gone, in the shuffle.
        QVERIFY2(awayAndBack(numberRowKey(2), Message::SelectBet), "the bet's key did nothing");
        cards.shuffle();
        QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
        // The same key picks the middle card.
        game.keys({numberRowKey(2)});
        if (cards.circle == 1)
            QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
        else
            QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::Miss, Message::None}), game.saw());
    } else {
        QVERIFY2(betAndWaitForThePick(game, cards, 1), game.saw());
        // A cross's key picks, and the switch is made once "Miss!" replaced the prompt.
        const QString key = numberRowKey(cards.cross() + 1);
        QVERIFY2(awayAndBack(key, Message::SelectCard), "the pick's key did nothing");
        QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::Miss, Message::None}), game.saw());
        // The same key bets again.
        game.keys({key});
        QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
    }
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
