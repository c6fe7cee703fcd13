// SPDX-License-Identifier: MIT
// End-to-end: the installed game in a real window under Xvfb and a window manager, played
// with xdotool. The game runs with its wall clock frozen at midnight, so its generator is
// seeded with 0 and the test can follow the circle card through every shuffle.
#include "RealWindow.h"
#include "platform/Random.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <xcb/xcb.h>

#include <functional>

using namespace realwindow;

namespace {

const QRect BetPrompt(287, 138, 40, 20);
const QRect DoublePrompt(287, 235, 100, 20);
const QRect MessageBand(0, 56, 278, 22);

// What the message says, told by the width of its ink: each half-width character is 10 pixels.
enum class Message { None, SelectBet, SelectCard, Hit, Miss, DoubleBet, GameOver, Other };

/** Follows the circle card: the game draws five swaps a shuffle from a generator seeded with 0. */
struct CardTracker
{
    CardTracker() { setRandSeed(0); }
    void shuffle()
    {
        const int rows[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 1}, {1, 2}, {0, 2}};
        for (int i = 0; i < 5; ++i) {
            const int *row = rows[Random(6)];
            if (circle == row[0])
                circle = row[1];
            else if (circle == row[1])
                circle = row[0];
        }
    }
    int cross() const { return circle == 0 ? 1 : 0; }
    int circle = 1;
};

class InstalledGame
{
public:
    InstalledGame()
    {
        const QString exe = qEnvironmentVariable("PENDRIX_INSTALLED");
        record = QFileInfo(exe).canonicalPath() + QStringLiteral("/Pendrix.ini");
        QFile::remove(record);
    }

    ~InstalledGame()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        QFile::remove(record);
    }

    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("PENDRIX_FAKETIME_LIB"));
        env.insert(QStringLiteral("FAKETIME"), QStringLiteral("2026-01-01 00:00:00"));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("PENDRIX_INSTALLED"), {});
        if (!process.waitForStarted())
            return false;
        window = findWindow(process.processId());
        return !window.isEmpty() && waitFor([this] { return betOpen(); }, 10000);
    }

    QImage grab() const { return realwindow::grab(window); }
    void click(QPoint at, int repeat = 1, int delayMs = 0) const { realwindow::click(window, at, repeat, delayMs); }

    void bet(int coins) const { click(betButton(coins)); }
    void yes() const { click(QPoint(279 + 16 + 24, 227 + 32 + 12)); }
    void no() const { click(QPoint(279 + 88 + 25, 227 + 32 + 12)); }
    void pick(int slot) const { click(SlotCentre[slot]); }

    static bool hasColour(const QImage &image, const QRect &area, QRgb colour)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (pixel(image, QPoint(x, y)) == colour)
                    return true;
        return false;
    }

    bool betOpen() const { return hasColour(grab(), BetPrompt, Red); }
    bool doubleOpen() const { return hasColour(grab(), DoublePrompt, Red); }
    bool faceDown() const
    {
        const QImage image = grab();
        for (const QPoint &inside : SlotInside)
            if (pixel(image, inside) != Aqua)
                return false;
        return true;
    }

    Message message() const
    {
        const QImage image = grab();
        int left = -1;
        int right = -1;
        for (int x = MessageBand.left(); x <= MessageBand.right(); ++x) {
            for (int y = MessageBand.top(); y <= MessageBand.bottom(); ++y) {
                if (pixel(image, QPoint(x, y)) != Board) {
                    left = left < 0 ? x : left;
                    right = x;
                    break;
                }
            }
        }
        if (left < 0)
            return Message::None;
        const int width = right - left + 1;
        const auto near = [width](int advance) { return width <= advance && width >= advance - 6; };
        if (near(150))
            return Message::SelectCard;
        if (near(110))
            return doubleOpen() ? Message::DoubleBet : Message::SelectBet;
        if (near(80))
            return Message::GameOver;
        if (near(50))
            return Message::Miss;
        if (near(40))
            return Message::Hit;
        return Message::Other;
    }

    static bool waitFor(const std::function<bool()> &condition, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (condition())
                return true;
            QTest::qWait(40);
        }
        return condition();
    }

    bool waitForMessage(Message expected, int timeoutMs) const
    {
        return waitFor([&] { return message() == expected; }, timeoutMs);
    }

    QProcess process;
    QString window;
    QString record;
};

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
    void windowAnswersPingsThroughMissAndGameOver();
};

void TestEndToEnd::wholeGameEndsInGameOverAndANewGame()
{
    InstalledGame game;
    CardTracker cards;
    QVERIFY(game.start());
    // 10 coins: bet 5 and hit, take the 10; bet 10 and miss; bet 10 with 5 left, and miss.
    game.bet(5);
    cards.shuffle();
    QVERIFY(game.waitForMessage(Message::SelectCard, 5000));
    QVERIFY(game.faceDown());
    game.pick(cards.circle);
    QVERIFY(game.waitForMessage(Message::Hit, 1000));
    QVERIFY(game.waitForMessage(Message::DoubleBet, 3000));
    game.no();
    for (int round = 0; round < 2; ++round) {
        QVERIFY(game.waitForMessage(Message::SelectBet, 3000));
        game.bet(10);
        cards.shuffle();
        QVERIFY(game.waitForMessage(Message::SelectCard, 5000));
        game.pick(cards.cross());
        QVERIFY(game.waitForMessage(Message::Miss, 1000));
    }
    QVERIFY(game.waitForMessage(Message::GameOver, 3000));
    QVERIFY(!game.betOpen());
    QVERIFY(!game.doubleOpen());
    QTest::qWait(3000);
    QCOMPARE(game.message(), Message::GameOver);
    QVERIFY(game.waitForMessage(Message::SelectBet, 3000));
    QVERIFY(game.betOpen());
    QCOMPARE(game.process.state(), QProcess::Running);
}

void TestEndToEnd::chainOfFourDoubleUpsPaysWithoutAFifthOffer()
{
    InstalledGame game;
    CardTracker cards;
    QVERIFY(game.start());
    game.bet(10);
    for (int hit = 1; hit <= 5; ++hit) {
        cards.shuffle();
        QVERIFY2(game.waitForMessage(Message::SelectCard, 5000), qPrintable(QString::number(hit)));
        game.pick(cards.circle);
        QVERIFY(game.waitForMessage(Message::Hit, 1000));
        if (hit < 5) {
            QVERIFY(game.waitForMessage(Message::DoubleBet, 3000));
            QVERIFY(game.doubleOpen());
            game.yes();
        }
    }
    // The fifth hit pays at once: straight back to a bet.
    QVERIFY(game.waitForMessage(Message::SelectBet, 3000));
    QVERIFY(game.betOpen());
    QVERIFY(!game.doubleOpen());
}

void TestEndToEnd::closeBoxSavesTheRecord()
{
    InstalledGame game;
    {
        QFile record(game.record);
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write("[Best]\r\nTimes=37\r\n[Keep]\r\nx=1\r\n");
    }
    QVERIFY(game.start());
    run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Pendrixゲーム")});
    QVERIFY(game.process.waitForFinished(5000));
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
    QVERIFY(game.start());
    for (int round = 0; round < 2; ++round) {
        QVERIFY(game.waitForMessage(Message::SelectBet, 3000));
        game.bet(1);
        cards.shuffle();
        // A second of clicks on every card while the 2.1 s shuffle runs.
        for (int slot : {0, 1, 2, 1, 0})
            game.click(SlotCentre[slot], 10, 20);
        QVERIFY(game.waitForMessage(Message::SelectCard, 5000));
        QVERIFY(game.faceDown());
        // Clicks on the cards during the pause after a pick land in the bet phase, and do nothing.
        game.pick(cards.cross());
        game.click(SlotCentre[1], 20, 20);
        QVERIFY(game.waitForMessage(Message::SelectBet, 3000));
        QTest::qWait(300);
        QVERIFY(!game.faceDown());
        QCOMPARE(game.message(), Message::SelectBet);
    }
    // Bet clicks flooded into a pause may place a bet once the panel opens: nothing breaks.
    game.bet(1);
    QVERIFY(game.waitForMessage(Message::SelectCard, 5000));
    game.pick(0);
    game.click(betButton(1), 30, 20);
    QTest::qWait(6000);
    QCOMPARE(game.process.state(), QProcess::Running);
    Pinger pinger;
    QVERIFY(pinger.ping(xcb_window_t(game.window.toULong()), 1000) >= 0);
}

void TestEndToEnd::windowAnswersPingsThroughMissAndGameOver()
{
    InstalledGame game;
    CardTracker cards;
    QVERIFY(game.start());
    Pinger pinger;
    const auto window = xcb_window_t(game.window.toULong());
    QVERIFY(pinger.ping(window, 1000) >= 0);
    game.bet(10);
    cards.shuffle();
    QVERIFY(game.waitForMessage(Message::SelectCard, 5000));
    game.pick(cards.cross());
    QVERIFY(game.waitForMessage(Message::Miss, 1000));
    // Through "Miss!" and "GameOver", 7 s without returning to the loop: every ping is answered.
    int worst = 0;
    for (int i = 0; i < 12; ++i) {
        const int ms = pinger.ping(window, 1000);
        QVERIFY2(ms >= 0, qPrintable(QStringLiteral("ping %1 unanswered").arg(i)));
        worst = std::max(worst, ms);
        QTest::qWait(500);
    }
    QVERIFY(worst < 1000);
    QVERIFY(game.waitForMessage(Message::SelectBet, 3000));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
