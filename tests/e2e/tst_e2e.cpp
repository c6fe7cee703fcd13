// SPDX-License-Identifier: MIT
// End-to-end: the installed game in a real window under Xvfb and a window manager, played
// with xdotool, following the circle card through every shuffle (InstalledGame.h).
#include "InstalledGame.h"
#include "ShuffleTiming.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <functional>

using namespace e2e;

namespace {

/** Sends _NET_WM_PING as a window manager would, and waits for the answer on the root window. */
class Pinger
{
public:
    Pinger() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Clients answer to the root with StructureNotify | SubstructureRedirect.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
    }
    ~Pinger() { xcb_disconnect(m_connection); }

    /** Milliseconds until the answer came, or -1 when none came within the timeout. */
    int ping(xcb_window_t window, int timeoutMs)
    {
        const uint32_t stamp = ++m_stamp;
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_protocols;
        event.data.data32[0] = m_ping;
        event.data.data32[1] = stamp;
        event.data.data32[2] = window;
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (xcb_generic_event_t *got = xcb_poll_for_event(m_connection)) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(got);
                const bool answer = (got->response_type & 0x7F) == XCB_CLIENT_MESSAGE && message->type == m_protocols
                    && message->data.data32[0] == m_ping && message->data.data32[1] == stamp;
                free(got);
                if (answer)
                    return int(timer.elapsed());
            }
            QTest::qSleep(2);
        }
        return -1;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0;
    xcb_atom_t m_ping = 0;
    uint32_t m_stamp = 1000;
};

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeGameEndsInGameOverAndANewGame();
    void chainOfFourDoubleUpsPaysWithoutAFifthOffer();
    void closeBoxSavesTheRecord();
    void floodedClicksNeverPickDuringAShuffle();
    void minimiseAndRestoreKeepThePhase_data();
    void minimiseAndRestoreKeepThePhase();
    void windowAnswersPingsThroughMissAndGameOver();
};

void TestEndToEnd::wholeGameEndsInGameOverAndANewGame()
{
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    // 10 coins: bet 5 and hit, take the 10; bet 10 and miss; bet 10 with 5 left, and miss.
    QVERIFY2(betAndWaitForThePick(game, cards, 5), game.saw());
    QVERIFY2(game.faceDown(), game.saw());
    game.pick(cards.circle);
    QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
    game.no();
    for (int round = 0; round < 2; ++round) {
        QVERIFY2(game.waitForMessage(Message::SelectBet), game.saw());
        QVERIFY2(betAndWaitForThePick(game, cards, 10), game.saw());
        game.pick(cards.cross());
        // "Miss!" shows for 2 s, too short to be sure of seeing on a busy machine; "Hit!" may not show.
        QVERIFY2(game.waitForMessage(round == 0 ? Message::SelectBet : Message::GameOver, {Message::Miss, Message::None}),
                 game.saw());
    }
    QVERIFY2(!game.betOpen() && !game.doubleOpen(), game.saw());
    // Only "GameOver" shows until the new game's first bet.
    QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::None}), game.saw());
    // The prompt turns red with the next repaint after the message, when the chain returns.
    QVERIFY2(waitForScreen([&] { return game.betOpen(); }), game.saw());
    QCOMPARE(game.process.state(), QProcess::Running);
}

void TestEndToEnd::chainOfFourDoubleUpsPaysWithoutAFifthOffer()
{
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    game.bet(10);
    for (int hit = 1; hit <= 5; ++hit) {
        QVERIFY2(waitForThePick(game, cards), game.saw() + " at hit " + QByteArray::number(hit));
        game.pick(cards.circle);
        if (hit < 5) {
            QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
            game.yes();
        }
    }
    // The fifth hit pays at once: straight back to a bet, with no offer on the way.
    QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::Hit, Message::None}), game.saw());
    QVERIFY2(waitForScreen([&] { return game.betOpen() && !game.doubleOpen(); }), game.saw());
}

void TestEndToEnd::closeBoxSavesTheRecord()
{
    InstalledGame game;
    {
        QFile record(game.record);
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write("[Best]\r\nTimes=37\r\n[Keep]\r\nx=1\r\n");
    }
    QVERIFY2(game.start(), game.saw());
    run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Pendrixゲーム")});
    QVERIFY2(game.process.waitForFinished(Deadline), qPrintable(describeScreen(game.grab())));
    QCOMPARE(game.process.exitCode(), 0);
    QFile record(game.record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(record.readAll(),
             QByteArray("[Best]\r\nTimes=37\r\n[Keep]\r\nx=1\r\n[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n"));
}

void TestEndToEnd::floodedClicksNeverPickDuringAShuffle()
{
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    // The shuffle after a bet: its pause, then its frames of WaitTime + 1 ms. Presses go on until
    // 200 ms before that ends, on the game's clock, which starts no sooner than this one. Each
    // press is a program to start, so none starts unless it would land in time even as slowly as
    // the slowest so far.
    const int lastPressMs = shuffletiming::lengthMs() - 200;
    for (int round = 0; round < 2; ++round) {
        QVERIFY2(game.waitForMessage(Message::SelectBet), game.saw());
        QElapsedTimer sinceBet;
        sinceBet.start();
        game.bet(1);
        cards.shuffle();
        qint64 slowest = sinceBet.elapsed();
        int presses = 0;
        for (qint64 start = sinceBet.elapsed(); start + slowest < lastPressMs; start = sinceBet.elapsed(), ++presses) {
            game.click(SlotCentre[presses % 3]);
            slowest = std::max(slowest, sinceBet.elapsed() - start);
        }
        qInfo("round %d: %d presses on the cards, the last %lld ms after the bet", round, presses, sinceBet.elapsed());
        QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
        QVERIFY2(game.faceDown(), game.saw());
        // Clicks on the cards during the pause after a pick land in the bet phase, where they do
        // nothing: neither a second result nor a pick shows, and the phase still takes a bet,
        // which the next round places behind them in the queue.
        game.pick(cards.cross());
        game.click(SlotCentre[1], 20, 20);
        QVERIFY2(game.waitForMessage(Message::SelectBet, {Message::Miss, Message::None}), game.saw());
    }
    game.bet(1);
    cards.shuffle();
    QVERIFY2(game.waitForMessage(Message::SelectCard, DuringAShuffle), game.saw());
    QVERIFY2(game.faceDown(), game.saw());
    // Bet clicks flooded into the pause after a pick place one bet once the panel opens, if there
    // is no offer; those that arrive during its shuffle are dropped. The game ends up waiting for
    // a pick, or for an answer to the offer, and still answers the window manager.
    const bool hit = cards.circle == 0;
    game.pick(0);
    game.click(betButton(1), 30, 20);
    if (hit) {
        QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
    } else {
        QVERIFY2(game.waitForMessage(Message::SelectCard, {Message::Miss, Message::None, Message::SelectBet, Message::Other}),
                 game.saw());
        QVERIFY2(game.faceDown(), game.saw());
    }
    QCOMPARE(game.process.state(), QProcess::Running);
    Pinger pinger;
    QVERIFY2(pinger.ping(xcb_window_t(game.window.toULong()), Deadline) >= 0, qPrintable(describeScreen(game.grab())));
}

void TestEndToEnd::minimiseAndRestoreKeepThePhase_data()
{
    QTest::addColumn<bool>("doubleUp");
    QTest::newRow("pick") << false;
    QTest::newRow("double-up") << true;
}

void TestEndToEnd::minimiseAndRestoreKeepThePhase()
{
    QFETCH(bool, doubleUp);
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    QVERIFY2(betAndWaitForThePick(game, cards, 1), game.saw());
    if (doubleUp) {
        game.pick(cards.circle);
        QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
    }
    // Settled: the same picture twice in a row.
    QImage before;
    QVERIFY2(waitForScreen([&] {
                 const QImage now = game.grab();
                 const bool same = now == before;
                 before = now;
                 return same;
             }),
             qPrintable(describeScreen(before)));

    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), game.window});
    const QString state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), game.window, QStringLiteral("WM_STATE")});
    QVERIFY2(state.contains(QLatin1String("Iconic")), qPrintable(state));
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), game.window});

    // Restored, the window shows what it showed: the message, the panels, the cards and the status.
    // A second first showing would open the bet panel with "Select Bet?".
    QImage after;
    QVERIFY2(waitForScreen([&] { return (after = game.grab()) == before; }),
             qPrintable(QStringLiteral("before: %1\nafter: %2").arg(describeScreen(before), describeScreen(after))));
    // And the phase still takes its input.
    if (doubleUp) {
        game.yes();
        QVERIFY2(waitForThePick(game, cards), game.saw());
    } else {
        game.pick(cards.circle);
        QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
    }
}

void TestEndToEnd::windowAnswersPingsThroughMissAndGameOver()
{
    InstalledGame game;
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    Pinger pinger;
    const auto window = xcb_window_t(game.window.toULong());
    QVERIFY(pinger.ping(window, Deadline) >= 0);
    QVERIFY2(betAndWaitForThePick(game, cards, 10), game.saw());
    game.pick(cards.cross());
    // Through "Miss!" and "GameOver", 7 s without returning to the loop, pings are answered while
    // the message still shows. A pause that held the window system back would answer none before
    // the game returned to its loop: at most the one ping waiting then, however fast the machine.
    QList<Message> seen;
    int answeredInAPause = 0;
    for (int i = 0; i < 200; ++i) {
        const Message now = game.message();
        if (seen.isEmpty() || seen.last() != now)
            seen << now;
        if (now == Message::SelectBet)
            break;
        const int ms = pinger.ping(window, Deadline);
        QVERIFY2(ms >= 0, qPrintable(QStringLiteral("ping %1 unanswered after %2 ms; %3").arg(i).arg(Deadline).arg(describeScreen(game.grab()))));
        if ((now == Message::Miss || now == Message::GameOver) && game.message() == now)
            ++answeredInAPause;
        QTest::qWait(250);
    }
    QStringList names;
    for (Message m : seen)
        names << messageName(m);
    QVERIFY2(answeredInAPause >= 2, qPrintable(QStringLiteral("%1 pings answered while \"Miss!\" or \"GameOver\" still showed").arg(answeredInAPause)));
    QVERIFY2(seen.contains(Message::GameOver) && seen.last() == Message::SelectBet, qPrintable(names.join(QStringLiteral(" → "))));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
