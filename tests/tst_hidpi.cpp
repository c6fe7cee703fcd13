// SPDX-License-Identifier: MIT
// Runs at a device pixel ratio of 2 (QT_SCALE_FACTOR=2).
#include "GameFixture.h"

#include <QTest>

class TestHiDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boardIsScaledByWholePixels();
};

void TestHiDpi::boardIsScaledByWholePixels()
{
    GameFixture game;
    game.show();
    QCOMPARE(Form_Main->devicePixelRatio(), 2.0);
    QCOMPARE(Form_Main->size(), QSize(431, 301));
    QCOMPARE(Form_Main->Pnl_SubForm->geometry(), QRect(278, 0, 153, 301));
    for (bool backs : {false, true}) {
        if (backs)
            Form_Main->DrawCardBacks();
        const QImage screen = Form_Main->grab().toImage();
        QCOMPARE(screen.size(), QSize(862, 602));
        const QImage &board = Form_Main->Img_Main->bitmap();
        // Each board pixel is a 2 x 2 block of its own colour: no blur, no seams.
        for (int y = 80; y < 200; ++y) {
            for (int x = 0; x < board.width(); ++x) {
                const QRgb expected = board.pixel(x, y) | 0xFF000000u;
                for (int d = 0; d < 4; ++d) {
                    const QRgb actual = screen.pixel(2 * x + d % 2, 2 * y + d / 2) | 0xFF000000u;
                    if (actual != expected)
                        QFAIL(qPrintable(QStringLiteral("board pixel %1,%2 differs at device pixel %3,%4")
                                             .arg(x).arg(y).arg(2 * x + d % 2).arg(2 * y + d / 2)));
                }
            }
        }
    }
}

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
