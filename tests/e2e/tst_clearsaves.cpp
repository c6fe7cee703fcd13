// SPDX-License-Identifier: MIT
// A cleared game's record is on the disk before "GameClear!" shows: neither a killed game nor a
// display that goes away can take it. The game plays on a display of its own, which the test
// may kill.
#include "InstalledGame.h"

#include <QTest>

#include <csignal>

using namespace e2e;

namespace {

/** An Xvfb with a window manager, for one game. */
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        // Xvfb picks a free display itself and writes its number to descriptor 3, here the pipe.
        server.start(QStringLiteral("bash"),
                     {QStringLiteral("-c"),
                      QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>&1 >/dev/null 2>&1")});
        bool number = false;
        if (server.waitForReadyRead(30000)) {
            const QByteArray line = server.readLine().trimmed();
            line.toUInt(&number);
            name = number ? QLatin1Char(':') + QString::fromLatin1(line) : QString();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name);
        manager.setProcessEnvironment(env);
        manager.start(QStringLiteral("openbox"), {});
        // The window manager is ready once it owns the screen's selection.
        QProcess probe;
        probe.setProcessEnvironment(env);
        waitForScreen([&] {
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished();
            return probe.readAllStandardOutput().contains("window id");
        });
    }

    ~PrivateDisplay()
    {
        for (QProcess *process : {&manager, &server}) {
            process->kill();
            process->waitForFinished();
        }
    }

    QProcess server;
    QProcess manager;
    QString name;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestClearSaves : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordOutlivesTheGameAtGameClear_data();
    void recordOutlivesTheGameAtGameClear();
};

void TestClearSaves::recordOutlivesTheGameAtGameClear_data()
{
    QTest::addColumn<bool>("killTheDisplay");
    QTest::newRow("the game is killed") << false;
    QTest::newRow("the display goes away") << true;
}

void TestClearSaves::recordOutlivesTheGameAtGameClear()
{
    QFETCH(bool, killTheDisplay);
    PrivateDisplay display;
    QVERIFY(!display.name.isEmpty());
    InstalledGame game(display.name);
    CardTracker cards;
    QVERIFY2(game.start(), game.saw());
    // Rounds of a bet of 10 taken through every double-up, until the coins clear the game (with
    // the designed rules, four rounds of five hits: 1250 coins after 20 plays).
    constexpr int bet = 10;
    constexpr int hitsPerRound = MaxDoubleUps + 1;
    int rounds = 0;
    for (int coins = StartCoins; coins < ClearCoins; coins += (bet << hitsPerRound) - bet)
        ++rounds;
    for (int round = 1; round <= rounds; ++round) {
        game.bet(bet);
        for (int hit = 1; hit <= hitsPerRound; ++hit) {
            QVERIFY2(waitForThePick(game, cards), game.saw());
            game.pick(cards.circle);
            if (hit < hitsPerRound) {
                QVERIFY2(game.waitForMessage(Message::DoubleBet, AfterAHit), game.saw());
                game.yes();
            }
        }
        const Message next = round < rounds ? Message::SelectBet : Message::GameClear;
        QVERIFY2(game.waitForMessage(next, {Message::Hit, Message::None}), game.saw());
        QVERIFY2(waitForScreen([&] { return round == rounds || game.betOpen(); }), game.saw());
    }
    if (killTheDisplay)
        display.server.kill();
    else
        ::kill(pid_t(game.process.processId()), SIGKILL);
    QVERIFY(game.process.waitForFinished(Deadline));
    QCOMPARE(readFile(game.record),
             "[Head]\r\nName=Pendrix Ini File\r\nVersion=1.01\r\n[Best]\r\nTimes="
                 + QByteArray::number(rounds * hitsPerRound) + "\r\n");
}

QTEST_MAIN(TestClearSaves)
#include "tst_clearsaves.moc"
