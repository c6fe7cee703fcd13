// SPDX-License-Identifier: MIT
#include "GameFixture.h"
#include "Pixels.h"

#include <QTest>

class TestBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardAtPointCountsBoundsAsOnTheCard_data();
    void cardAtPointCountsBoundsAsOnTheCard();
    void windowIsLaidOutBeforeTheFirstShowing();
    void firstScreenShowsTheBetPhase();
    void boardColourFillsAroundAndUnderTheBoard();
    void cardFacesHaveOutlineWhiteFaceAndMarks();
    void ringFollowsCardKind();
    void backsCoverTheFacesCompletely();
};

// The rows pin the edges, which count as on the card at both ends: x 20 to 62, 118 to 160 and 216
// to 258, with y from 112 to 168. The gap rows sit one pixel outside, at 63 and 117, then 161 and
// 215.
void TestBoard::cardAtPointCountsBoundsAsOnTheCard_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("slot");
    QTest::newRow("slot 0 top-left") << 20 << 112 << 0;
    QTest::newRow("slot 0 bottom-right, outside the drawing") << 62 << 168 << 0;
    QTest::newRow("right of slot 0") << 63 << 140 << -1;
    QTest::newRow("left of slot 0") << 19 << 140 << -1;
    QTest::newRow("above slot 1") << 139 << 111 << -1;
    QTest::newRow("slot 1 top edge") << 139 << 112 << 1;
    QTest::newRow("slot 2 bottom-right") << 258 << 168 << 2;
    QTest::newRow("right of slot 2") << 259 << 168 << -1;
    QTest::newRow("first gap, left end") << 63 << 120 << -1;
    QTest::newRow("first gap, right end") << 117 << 120 << -1;
    QTest::newRow("second gap, left end") << 161 << 150 << -1;
    QTest::newRow("second gap, right end") << 215 << 150 << -1;
    QTest::newRow("below slot 2") << 237 << 169 << -1;
    QTest::newRow("far outside") << -5000 << 140 << -1;
}

// The window is never shown here, so the hit test must work from the card rectangles alone.
void TestBoard::cardAtPointCountsBoundsAsOnTheCard()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, slot);
    GameFixture game;
    QCOMPARE(Form_Main->CardAtPoint(x, y), slot);
}

void TestBoard::windowIsLaidOutBeforeTheFirstShowing()
{
    GameFixture game;
    QCOMPARE(Form_Main->Caption(), QStringLiteral("Pendrixゲーム"));
    QCOMPARE(Form_Main->ClientWidth(), 431);
    QCOMPARE(Form_Main->ClientHeight(), 301);
    // The board and the panel beside it share the client width: 278 + 153 = 431. The board is 280
    // high in a client area of 301, which leaves a strip of 21 pixels below it.
    QCOMPARE(Form_Main->Img_Main->geometry(), QRect(0, 0, 278, 280));
    QCOMPARE(Form_Main->Pnl_SubForm->geometry(), QRect(278, 0, 153, 301));
    // The three panels stack without gaps inside a border of one pixel: 1 + 129 = 130, 130 + 97 =
    // 227 and 227 + 73 = 300, one short of the 301 available.
    QCOMPARE(Form_Sub->Pnl_Info->geometry(), QRect(1, 1, 151, 129));
    QCOMPARE(Form_Sub->Pnl_Bet->geometry(), QRect(1, 130, 151, 97));
    QCOMPARE(Form_Sub->Pnl_Double->geometry(), QRect(1, 227, 151, 73));
    QCOMPARE(Form_Main->CardKind, (CheckedArray<uint8_t, 3>{0, 1, 0}));
    QVERIFY(Form_Main->Lbl_Mes->isHidden());
    QCOMPARE(Form_Main->Lbl_Mes->Caption(), QString());
    // Equal limits are what keep the user from resizing the window.
    QCOMPARE(Form_Main->minimumSize(), Form_Main->maximumSize());
    QVERIFY(!(Form_Main->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(Form_Main->windowIcon().availableSizes().value(0), QSize(32, 32));
}

void TestBoard::firstScreenShowsTheBetPhase()
{
    GameFixture game;
    game.show();
    QCOMPARE(GameMode, gmSelectBet);
    QVERIFY(Form_Main->Lbl_Mes->isVisible());
    QCOMPARE(Form_Main->Lbl_Mes->Caption(), QStringLiteral("Select Bet?"));
    // The enabled panel is what tells the phase: bets can be placed, while the double-up answers
    // wait for a hit.
    QVERIFY(Form_Sub->Pnl_Bet->isEnabled());
    QVERIFY(!Form_Sub->Pnl_Double->isEnabled());
    QVERIFY(!Form_Sub->isVisible());
    QCOMPARE(Form_Main->size(), QSize(431, 301));
}

void TestBoard::boardColourFillsAroundAndUnderTheBoard()
{
    GameFixture game;
    game.show();
    const QImage screen = Form_Main->grab().toImage();
    const QRgb board = rgbOf(BoardColor);
    QCOMPARE(board, qRgb(16, 224, 128));
    // The four corners of the board, the gap between the first two cards, a point below the middle
    // card, and three points at y 280 or more, which lie under the board in the window itself.
    for (const QPoint &p : {QPoint(0, 0), QPoint(277, 0), QPoint(277, 279), QPoint(0, 279), QPoint(90, 140),
                            QPoint(139, 250), QPoint(0, 280), QPoint(277, 300), QPoint(150, 290)}) {
        QCOMPARE(pixelAt(screen, p.x(), p.y()), board);
    }
}

void TestBoard::cardFacesHaveOutlineWhiteFaceAndMarks()
{
    GameFixture game;
    game.show();
    const QImage screen = Form_Main->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        const TRect &r = Form_Main->CardRect[i];
        QCOMPARE(pixelAt(screen, r.Left, r.Top), rgbOf(clBlack));
        // Drawing stops one pixel short of Right and Bottom, unlike the hit test. For the first
        // card the outline's corner is at 61, 167, and 62, 168 already has the board's colour.
        QCOMPARE(pixelAt(screen, r.Right - 1, r.Bottom - 1), rgbOf(clBlack));
        QCOMPARE(pixelAt(screen, r.Right, r.Bottom), rgbOf(BoardColor));
        QCOMPARE(pixelAt(screen, r.Right, r.Top), rgbOf(BoardColor));
        QCOMPARE(pixelAt(screen, r.Left + 1, r.Top + 1), rgbOf(clWhite));
        QCOMPARE(pixelAt(screen, r.Right - 2, r.Bottom - 2), rgbOf(clWhite));
    }
    // Ring on the middle card, white inside; strokes through the outer cards' centres.
    QCOMPARE(pixelAt(screen, 139 - 12, 140), rgbOf(clRed));
    // Sampled one pixel nearer the centre than on the left: 127 and 150 are both red around a
    // centre of 139.
    QCOMPARE(pixelAt(screen, 139 + 11, 140), rgbOf(clRed));
    QCOMPARE(pixelAt(screen, 139, 140 - 12), rgbOf(clRed));
    QCOMPARE(pixelAt(screen, 139, 140), rgbOf(clWhite));
    // 41 and 237 are the middles of the outer cards. The strokes run diagonally, so the points 8
    // up and 8 to either side are black, while the point straight above the centre stays white.
    for (int cx : {41, 237}) {
        QCOMPARE(pixelAt(screen, cx, 140), rgbOf(clBlack));
        QCOMPARE(pixelAt(screen, cx - 8, 140 - 8), rgbOf(clBlack));
        QCOMPARE(pixelAt(screen, cx + 8, 140 - 8), rgbOf(clBlack));
        QCOMPARE(pixelAt(screen, cx, 140 - 8), rgbOf(clWhite));
    }
}

void TestBoard::ringFollowsCardKind()
{
    GameFixture game;
    // Moves the circle from the middle card to the first without a shuffle, then redraws. Both
    // cards change kind, so a mark left over from the earlier drawing would show.
    Form_Main->CardKind = {1, 0, 0};
    Form_Main->DrawCardFaces();
    const QImage &board = Form_Main->Img_Main->bitmap();
    QCOMPARE(pixelAt(board, 41 - 12, 140), rgbOf(clRed));
    QCOMPARE(pixelAt(board, 41, 140), rgbOf(clWhite));
    QCOMPARE(pixelAt(board, 139, 140), rgbOf(clBlack));
    QCOMPARE(pixelAt(board, 237, 140), rgbOf(clBlack));
}

void TestBoard::backsCoverTheFacesCompletely()
{
    GameFixture game;
    // A copy, which keeps the old pixels when the board is painted, whereas the reference taken
    // afterwards sees the new ones.
    const QImage before = Form_Main->Img_Main->bitmap();
    Form_Main->DrawCardBacks();
    const QImage &after = Form_Main->Img_Main->bitmap();
    for (int i = 0; i < 3; ++i)
        QVERIFY(isCardBack(after, Form_Main->CardRect[i]));
    // Outside the slots nothing changed.
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            // The hit test also claims the right column and bottom row that drawing leaves out, so
            // those are compared as well. The point 62, 140 belongs to slot 0 for a click, yet the
            // back ends at 61 and must not touch it.
            if (Form_Main->CardAtPoint(x, y) == -1 || x == 62 || x == 160 || x == 258 || y == 168)
                QCOMPARE(after.pixel(x, y), before.pixel(x, y));
        }
    }
}

QTEST_MAIN(TestBoard)
#include "tst_board.moc"
