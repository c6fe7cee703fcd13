// SPDX-License-Identifier: MIT
// What a screen reader finds in the window: the cards as buttons named for what they show, the
// status lines in the order they show, and card presses that keep the discipline of clicks.
#include "GameFixture.h"

#include <QAccessible>
#include <QTest>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>

namespace {

// Looked up afresh on each call, since each test builds its own GameFixture first. Qt owns the
// interface it returns, so callers must not delete it.
QAccessibleInterface *board()
{
    return QAccessible::queryAccessibleInterface(Form_Main->Img_Main);
}

// Keeps the order in which the parent hands out its children, so a comparison with a list checks
// the reading order as well as the names.
QStringList childNames(QAccessibleInterface *parent)
{
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names << parent->child(i)->text(QAccessible::Name);
    return names;
}

QStringList cardNames()
{
    return childNames(board());
}

// Only asks for the press, as a reader would. The pick itself runs later, so a caller must let the
// message loop run before it looks at the counters. The slot is the child's index, 0 to 2.
void pressCard(int slot)
{
    QAccessibleInterface *card = board()->child(slot);
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

/** The reader's press runs from the message loop, once its request has been answered. */
void pressCardAndWait(int slot)
{
    pressCard(slot);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Reads the expected word from the game's own state, so a test need not know where the shuffle
// left the circle.
QString shows(int slot)
{
    return Form_Main->CardKind[slot] != 0 ? QStringLiteral("circle") : QStringLiteral("cross");
}

/** What a reader is told of one object's name changes: the name as it reads at each. */
class NameChanges
{
public:
    // The handler and its two statics are shared, so one instance records at a time: a newer one
    // takes over the watched object and empties the list. Compare told() before constructing
    // another.
    explicit NameChanges(QObject *object)
    {
        s_watched = object;
        // The list outlives the instance, so without this a data row would begin with the names of
        // the row before.
        s_told.clear();
        m_previous = QAccessible::installUpdateHandler(record);
        // Qt reports to the handler only while some reader is listening.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    }
    // Puts back the handler found at construction. Instances that overlap must therefore go in
    // reverse order of their making, as locals in one scope do.
    ~NameChanges()
    {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        s_watched = nullptr;
    }
    QStringList told() const { return s_told; }

private:
    // The event says that a name changed but does not carry it, so the name is read here, while
    // the event is being delivered. Read later, two quick changes would both give the last name.
    static void record(QAccessibleEvent *event)
    {
        if (event->type() == QAccessible::NameChanged && event->object() == s_watched)
            s_told << event->accessibleInterface()->text(QAccessible::Name);
    }

    // Static because Qt takes a plain function as its update handler, with no argument through
    // which an instance could be passed.
    static inline QObject *s_watched = nullptr;
    static inline QStringList s_told;
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardsAreButtonsOverTheirSlots();
    void cardNamesFollowWhatTheCardsShow();
    void pressingACardPicksIt_data();
    void pressingACardPicksIt();
    void cardPressDuringTheShuffleIsDropped();
    void cardPressDuringAPauseWaitsForTheChainToEnd();
    void panelsAreReadInTheOrderTheyShow();
    void buttonsAndBoardHaveAccessibleNames();
    void eachMessageIsToldOnce_data();
    void eachMessageIsToldOnce();
};

void TestAccessibility::cardsAreButtonsOverTheirSlots()
{
    GameFixture game;
    game.show();
    QAccessibleInterface *cards = board();
    QCOMPARE(cards->text(QAccessible::Name), QStringLiteral("Card board"));
    QCOMPARE(cards->childCount(), 3);
    for (int slot = 0; slot < 3; ++slot) {
        QAccessibleInterface *card = cards->child(slot);
        QCOMPARE(card->role(), QAccessible::Button);
        QCOMPARE(cards->indexOfChild(card), slot);
        QCOMPARE(card->parent(), cards);
        QVERIFY(card->actionInterface());
        const TRect &r = Form_Main->CardRect[slot];
        // CardRect is in the board's coordinates and a reader works in the screen's, hence the
        // mapping. The size comes from the card constants, not from the rectangle's edges.
        const QRect expected(Form_Main->Img_Main->mapToGlobal(QPoint(r.Left, r.Top)), QSize(CardWidth, CardHeight));
        QCOMPARE(card->rect(), expected);
        QCOMPARE(cards->childAt(expected.center().x(), expected.center().y()), card);
    }
    // The same item each time, so a reader's references stay good.
    QCOMPARE(cards->child(1), cards->child(1));
}

void TestAccessibility::cardNamesFollowWhatTheCardsShow()
{
    GameFixture game;
    game.show();
    QCOMPARE(cardNames(), (QStringList{"Card 1: cross", "Card 2: circle", "Card 3: cross"}));
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    QCOMPARE(cardNames(), (QStringList{"Card 1: face down", "Card 2: face down", "Card 3: face down"}));
    QStringList during;
    // Installed after the bet, so the shuffle's pause is not seen. It runs inside the mouse click
    // below, while the result shows, and proves that the names have changed by then and not only
    // once the click returns.
    game.clock.onPause = [&](uint32_t) { during = cardNames(); };
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(0));
    const QStringList revealed{"Card 1: " + shows(0), "Card 2: " + shows(1), "Card 3: " + shows(2)};
    QCOMPARE(during, revealed);
    QCOMPARE(cardNames(), revealed);
    // Guards against names that agree with CardKind while the cards themselves are wrong: one
    // circle among the three.
    QCOMPARE(revealed.filter(QStringLiteral("circle")).size(), 1);
}

void TestAccessibility::pressingACardPicksIt_data()
{
    QTest::addColumn<bool>("circle");
    QTest::newRow("the circle card") << true;
    QTest::newRow("a cross card") << false;
}

void TestAccessibility::pressingACardPicksIt()
{
    QFETCH(bool, circle);
    GameFixture game;
    game.show();
    // No bet has been placed yet, so even a press that has been carried out must count neither as
    // a hit nor as a miss.
    pressCardAndWait(0);
    QCOMPARE(HitCount + MissCount, 0);
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    pressCard(slotHolding(circle));
    // The request must return before the game acts on it. Both counters are still 0 here and move
    // only once events are processed.
    QCOMPARE(HitCount + MissCount, 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(HitCount, circle ? 1 : 0);
    QCOMPARE(MissCount, circle ? 0 : 1);
    // A hit leads to the double-up offer and a miss back to the bet. With the circle row the
    // counters read 1 and 0 and the mode is gmDoubleBet.
    QCOMPARE(GameMode, circle ? gmDoubleBet : gmSelectBet);
}

void TestAccessibility::cardPressDuringTheShuffleIsDropped()
{
    GameFixture game;
    game.show();
    bool pressed = false;
    // Clock readings give a way into the middle of the shuffle. The flag limits this to the first
    // reading in that phase, and pressing all three slots means that a press wrongly kept would
    // count whichever card it met.
    game.clock.onReading = [&](uint32_t) {
        if (!pressed && GameMode == gmShuffle) {
            pressed = true;
            for (int slot = 0; slot < 3; ++slot)
                pressCard(slot);
        }
    };
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    // Without this the test would pass even if the hook had never run during the shuffle.
    QVERIFY(pressed);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The phase now takes picks, so a press merely delayed, not dropped, would have been counted
    // by this point.
    QCOMPARE(GameMode, gmSelectCard);
    QCOMPARE(HitCount + MissCount, 0);
}

void TestAccessibility::cardPressDuringAPauseWaitsForTheChainToEnd()
{
    GameFixture game;
    game.show();
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    // The reader's request arrives while "Miss!" shows, when the phase still takes a pick.
    bool pressed = false;
    game.clock.onPause = [&](uint32_t ms) {
        // Other pauses pass through this hook too, so the length picks out the one after a result.
        // The circle is pressed because a pick let through would then show as a hit beside the
        // miss.
        if (ms == ResultPause && !pressed) {
            pressed = true;
            pressCard(slotHolding(true));
        }
    };
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(slotHolding(false)));
    QCOMPARE(MissCount, 1);
    QCOMPARE(HitCount, 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // It met the bet phase that the chain ended in, where a card press does nothing.
    QCOMPARE(HitCount + MissCount, 1);
    QCOMPARE(GameMode, gmSelectBet);
    // A second pick would have added a pause of its own, so the list must hold just the shuffle's
    // and the miss's.
    QVERIFY(game.clock.pauses == (std::vector<uint32_t>{ShufflePause, ResultPause}));
}

void TestAccessibility::panelsAreReadInTheOrderTheyShow()
{
    GameFixture game;
    game.show();
    QCOMPARE(childNames(QAccessible::queryAccessibleInterface(Form_Sub->Pnl_Info)),
             (QStringList{"Coin   10", "Bet     0", "Times   0/  0", "Hit     0/  0%", "Miss    0/  0%"}));
    QAccessibleInterface *info = QAccessible::queryAccessibleInterface(Form_Sub->Pnl_Info);
    // A reader may go from child to index as well as back, so both directions must agree on the
    // order shown.
    for (int i = 0; i < info->childCount(); ++i)
        QCOMPARE(info->indexOfChild(info->child(i)), i);
    // Entry 0 is the prompt, which makes entry n the bet of n coins: mid(5, 2) starts at entry 5
    // and gives the bets of 5 and 6.
    const QStringList bets = childNames(QAccessible::queryAccessibleInterface(Form_Sub->Pnl_Bet));
    QCOMPARE(bets.mid(0, 3), (QStringList{"Bet?", "Bet 1 coin", "Bet 2 coins"}));
    QCOMPARE(bets.mid(5, 2), (QStringList{"Bet 5 coins", "Bet 6 coins"}));
    QCOMPARE(bets.last(), QStringLiteral("Bet 10 coins"));
    QCOMPARE(childNames(QAccessible::queryAccessibleInterface(Form_Sub->Pnl_Double)),
             (QStringList{"DoubleBet?", "Double up: yes", "Double up: no, take the stake"}));
    QCOMPARE(childNames(QAccessible::queryAccessibleInterface(Form_Main->Pnl_SubForm)).size(), 3);
    // The designed creation order itself is untouched.
    QCOMPARE(Form_Sub->Pnl_Info->children().last(), Form_Sub->Lbl_Bet);
}

void TestAccessibility::buttonsAndBoardHaveAccessibleNames()
{
    GameFixture game;
    // A widget without an interface gives an empty name, so the comparison fails with a message
    // instead of the test crashing on a null pointer.
    const auto nameOf = [](QWidget *widget) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    QCOMPARE(nameOf(Form_Sub->BB_Bets[0]), QStringLiteral("Bet 1 coin"));
    QCOMPARE(nameOf(Form_Sub->BB_Bets[9]), QStringLiteral("Bet 10 coins"));
    QCOMPARE(nameOf(Form_Sub->BB_Yes), QStringLiteral("Double up: yes"));
    QCOMPARE(nameOf(Form_Sub->BB_No), QStringLiteral("Double up: no, take the stake"));
    QCOMPARE(nameOf(Form_Main->Img_Main), QStringLiteral("Card board"));
}

void TestAccessibility::eachMessageIsToldOnce_data()
{
    QTest::addColumn<bool>("hit");
    QTest::addColumn<QStringList>("told");
    // The message is cleared after the result's pause, just before the next one shows.
    QTest::newRow("hit, then the offer") << true << QStringList{"Select Bet?", "Select ○ Card?", "Hit!", "Double Bet?"};
    // The lists begin with the message of the first showing and hold no empty entry, so clearing
    // the label must not be told as a change.
    QTest::newRow("miss, then a bet") << false << QStringList{"Select Bet?", "Select ○ Card?", "Miss!", "Select Bet?"};
}

void TestAccessibility::eachMessageIsToldOnce()
{
    QFETCH(bool, hit);
    QFETCH(QStringList, told);
    GameFixture game;
    // Made before show(), or the first "Select Bet?" would be missed.
    const NameChanges changes(Form_Main->Lbl_Mes);
    game.show();
    QTest::mouseClick(Form_Sub->BB_Bets[0], Qt::LeftButton);
    QTest::mouseClick(Form_Main->Img_Main, Qt::LeftButton, {}, game.slotCentre(slotHolding(hit)));
    QCOMPARE(changes.told(), told);
    // A status line is told of each new value, once, and of an unchanged one not at all.
    const NameChanges coins(Form_Sub->Lbl_Coin);
    // Three calls but one new value: this one repeats the coins already shown, the next follows
    // the change, and the last repeats it. One caption is expected.
    Form_Sub->ShowInfo();
    Coins = Coins - 1;
    Form_Sub->ShowInfo();
    Form_Sub->ShowInfo();
    QCOMPARE(coins.told(), QStringList{Form_Sub->Lbl_Coin->Caption()});
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
