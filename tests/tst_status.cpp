// SPDX-License-Identifier: MIT
#include "GameFixture.h"
#include "Pixels.h"

#include <QFontMetrics>
#include <QTest>

#include <vector>

class TestStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startOfGameShowsFiveLines();
    void hitAndMissLinesShowRoundedPercentages_data();
    void hitAndMissLinesShowRoundedPercentages();
    void numbersTakeMoreColumnsWhenTheyNeedThem();
    void numbersLineUpInOneColumn();
    void messageIsCentredOnTheBoard();
    void emptyMessageHidesTheLabel();
    void enablingColoursThePanels_data();
    void enablingColoursThePanels();
    void closedPanelsGiveNoClicks();
    void closedPanelsKeepTheirLook_data();
    void closedPanelsKeepTheirLook();
};

void TestStatus::startOfGameShowsFiveLines()
{
    GameFixture game;
    QCOMPARE(Form_Sub->Lbl_Coin->Caption(), QStringLiteral("Coin   10"));
    QCOMPARE(Form_Sub->Lbl_Bet->Caption(), QStringLiteral("Bet     0"));
    QCOMPARE(Form_Sub->Lbl_Times->Caption(), QStringLiteral("Times   0/  0"));
    QCOMPARE(Form_Sub->Lbl_Hit->Caption(), QStringLiteral("Hit     0/  0%"));
    QCOMPARE(Form_Sub->Lbl_Miss->Caption(), QStringLiteral("Miss    0/  0%"));
}

void TestStatus::hitAndMissLinesShowRoundedPercentages_data()
{
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("misses");
    QTest::addColumn<QString>("hitLine");
    QTest::addColumn<QString>("missLine");
    QTest::newRow("3 misses") << 0 << 3 << "Hit     0/  0%" << "Miss    3/100%";
    QTest::newRow("5 hits") << 5 << 0 << "Hit     5/100%" << "Miss    0/  0%";
    QTest::newRow("1/7: 12.5 rounds up") << 1 << 7 << "Hit     1/ 13%" << "Miss    7/ 87%";
    QTest::newRow("1/2") << 1 << 2 << "Hit     1/ 33%" << "Miss    2/ 67%";
    QTest::newRow("21/19: just short of 52.5") << 21 << 19 << "Hit    21/ 52%" << "Miss   19/ 48%";
    QTest::newRow("23/17: 57.5 rounds up") << 23 << 17 << "Hit    23/ 58%" << "Miss   17/ 42%";
}

void TestStatus::hitAndMissLinesShowRoundedPercentages()
{
    QFETCH(int, hits);
    QFETCH(int, misses);
    QFETCH(QString, hitLine);
    QFETCH(QString, missLine);
    GameFixture game;
    HitCount = hits;
    MissCount = misses;
    Form_Sub->ShowHitMiss();
    QCOMPARE(Form_Sub->Lbl_Hit->Caption(), hitLine);
    QCOMPARE(Form_Sub->Lbl_Miss->Caption(), missLine);
}

void TestStatus::numbersTakeMoreColumnsWhenTheyNeedThem()
{
    GameFixture game;
    Coins = 1000;
    PlayCount = 123;
    BestCount = 45;
    Form_Sub->ShowInfo();
    QCOMPARE(Form_Sub->Lbl_Coin->Caption(), QStringLiteral("Coin  1000"));
    QCOMPARE(Form_Sub->Lbl_Times->Caption(), QStringLiteral("Times 123/ 45"));
}

void TestStatus::numbersLineUpInOneColumn()
{
    GameFixture game;
    const QFontMetrics metrics(Form_Sub->Lbl_Coin->font());
    QCOMPARE(metrics.height(), 20);
    // Equal advances put every line's numbers at the same x.
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("Coin  ")), metrics.horizontalAdvance(QStringLiteral("Times ")));
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("1")), metrics.horizontalAdvance(QStringLiteral(" ")));
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("%")), metrics.horizontalAdvance(QStringLiteral("M")));
    // The usual face fills the message's 22-pixel cell; the built-in one, where a desktop has no
    // Japanese face (Wine's), may come up to 2 pixels short of it, as the cell-height rule allows.
    const QFont message = Form_Main->Lbl_Mes->font();
    const int height = QFontMetrics(message).height();
    if (message.family() == QLatin1String("IPAGothic"))
        QCOMPARE(height, 22);
    else
        QVERIFY2(height >= 20 && height <= 22, qPrintable(QStringLiteral("%1: %2").arg(message.family()).arg(height)));
}

void TestStatus::messageIsCentredOnTheBoard()
{
    GameFixture game;
    for (const QString &text : {QStringLiteral("Select ○ Card?"), QStringLiteral("Hit!")}) {
        Form_Main->SetMessage(text);
        const int width = Form_Main->Lbl_Mes->width();
        QVERIFY(width > 0);
        QCOMPARE(width, QFontMetrics(Form_Main->Lbl_Mes->font()).horizontalAdvance(text));
        QCOMPARE(Form_Main->Lbl_Mes->x(), 139 - width / 2);
        QCOMPARE(Form_Main->Lbl_Mes->y(), 56);
        QVERIFY(!Form_Main->Lbl_Mes->isHidden());
    }
}

void TestStatus::emptyMessageHidesTheLabel()
{
    GameFixture game;
    game.show();
    Form_Main->SetMessage(QStringLiteral("Hit!"));
    const int left = Form_Main->Lbl_Mes->x();
    Form_Main->SetMessage(QString());
    QVERIFY(!Form_Main->Lbl_Mes->isVisible());
    QCOMPARE(Form_Main->Lbl_Mes->Caption(), QString());
    QCOMPARE(Form_Main->Lbl_Mes->x(), left);
    // The board shows through where the message was.
    const QImage screen = Form_Main->grab().toImage();
    for (int x = left; x < left + 30; ++x)
        QCOMPARE(pixelAt(screen, x, 66), rgbOf(BoardColor));
}

void TestStatus::enablingColoursThePanels_data()
{
    QTest::addColumn<bool>("betOpen");
    QTest::newRow("bet panel open, double-up closed") << true;
    QTest::newRow("double-up panel open, bet closed") << false;
}

void TestStatus::enablingColoursThePanels()
{
    QFETCH(bool, betOpen);
    GameFixture game;
    // From the other state, so each panel is recoloured both ways.
    Form_Sub->SetBetEnabled(!betOpen);
    Form_Sub->SetDoubleEnabled(betOpen);
    Form_Sub->SetBetEnabled(betOpen);
    Form_Sub->SetDoubleEnabled(!betOpen);
    // An open panel has a red prompt and black captions; a closed one is grey throughout.
    const auto check = [](TLabel *prompt, const std::vector<TBitBtn *> &buttons, bool open) {
        QCOMPARE(prompt->palette().color(QPalette::WindowText), toQColor(open ? clRed : clGray));
        for (TBitBtn *button : buttons)
            QCOMPARE(button->palette().color(QPalette::ButtonText), toQColor(open ? clBlack : clGray));
    };
    check(Form_Sub->Lbl_BetMes, {Form_Sub->BB_Bets.begin(), Form_Sub->BB_Bets.end()}, betOpen);
    check(Form_Sub->Lbl_DoubleMes, {Form_Sub->BB_Yes, Form_Sub->BB_No}, !betOpen);
}

void TestStatus::closedPanelsGiveNoClicks()
{
    GameFixture game;
    game.show();
    Form_Sub->SetBetEnabled(false);
    QTest::mouseClick(Form_Sub->BB_Bets[4], Qt::LeftButton);
    QCOMPARE(Coins, 10);
    QCOMPARE(PlayCount, 0);
    QCOMPARE(GameMode, gmSelectBet);

    QTest::mouseClick(Form_Sub->BB_No, Qt::LeftButton);
    QTest::mouseClick(Form_Sub->BB_Yes, Qt::LeftButton);
    QCOMPARE(PlayCount, 0);
    QCOMPARE(DoubleCount, 0);

    Form_Sub->SetBetEnabled(true);
    QTest::mouseClick(Form_Sub->BB_Bets[4], Qt::LeftButton);
    QCOMPARE(PlayCount, 1);
    QCOMPARE(Coins, 5);
}

void TestStatus::closedPanelsKeepTheirLook_data()
{
    QTest::addColumn<bool>("doubleUp");
    QTest::newRow("bet panel") << false;
    QTest::newRow("double-up panel") << true;
}

void TestStatus::closedPanelsKeepTheirLook()
{
    QFETCH(bool, doubleUp);
    GameFixture game;
    game.show();
    TPanel *panel = doubleUp ? Form_Sub->Pnl_Double : Form_Sub->Pnl_Bet;
    const auto setEnabled = [doubleUp](bool enabled) {
        doubleUp ? Form_Sub->SetDoubleEnabled(enabled) : Form_Sub->SetBetEnabled(enabled);
    };
    setEnabled(false);
    const QImage closed = panel->grab().toImage();

    // The open panel with the closed one's grey captions: bevel, outlines and faces must match
    // pixel for pixel, so the captions' colour is all that tells the two apart.
    setEnabled(true);
    for (TLabel *label : panel->findChildren<TLabel *>())
        label->setFontColor(clGray);
    for (TBitBtn *button : panel->findChildren<TBitBtn *>())
        button->setFontColor(clGray);
    const QImage open = panel->grab().toImage();

    QCOMPARE(closed.size(), open.size());
    for (int y = 0; y < open.height(); ++y) {
        for (int x = 0; x < open.width(); ++x) {
            if (pixelAt(closed, x, y) != pixelAt(open, x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 of the panel is %3 when closed, %4 when open")
                                     .arg(x).arg(y)
                                     .arg(QColor(pixelAt(closed, x, y)).name(), QColor(pixelAt(open, x, y)).name())));
        }
    }
}

QTEST_MAIN(TestStatus)
#include "tst_status.moc"
