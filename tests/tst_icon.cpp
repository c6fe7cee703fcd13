// SPDX-License-Identifier: MIT
// The icon that Pendrix.exe carries for Windows is the game's own icon, as Windows reads it; the
// browser page's icons are the game's icon too, scaled by a whole factor, on its green board.
#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include <cmath>

#include "Pendrix.xpm"

class TestIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowsIconIsTheGamesIcon();
    void webIconIsTheGamesIconOnItsBoard_data();
    void webIconIsTheGamesIconOnItsBoard();
};

void TestIcon::windowsIconIsTheGamesIcon()
{
    QFile file(QStringLiteral(PENDRIX_WINDOWS_ICON));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    QVERIFY(ico.size() > 22);
    // One image: 32 x 32, 16 colours, 4 bits a pixel.
    QCOMPARE(ico.left(6), QByteArray("\0\0\1\0\1\0", 6));
    QCOMPARE(uchar(ico[6]), 32);
    QCOMPARE(uchar(ico[7]), 32);
    QCOMPARE(uchar(ico[8]), 16);
    QCOMPARE(qFromLittleEndian<quint16>(ico.constData() + 12), quint16(4));

    QImage decoded;
    QVERIFY(decoded.loadFromData(ico, "ICO"));
    const QImage game(pendrix_icon);
    QCOMPARE(decoded.size(), game.size());
    for (int y = 0; y < game.height(); ++y)
        for (int x = 0; x < game.width(); ++x)
            QVERIFY2(decoded.pixel(x, y) == game.pixel(x, y), qPrintable(QStringLiteral("differs at %1, %2").arg(x).arg(y)));
}

void TestIcon::webIconIsTheGamesIconOnItsBoard_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("maskable"); // a phone may cut it to a circle
    QTest::newRow("192") << "icon-192.png" << 192 << 6 << false;
    QTest::newRow("512") << "icon-512.png" << 512 << 16 << false;
    QTest::newRow("maskable 192") << "icon-maskable-192.png" << 192 << 4 << true;
    QTest::newRow("maskable 512") << "icon-maskable-512.png" << 512 << 12 << true;
    QTest::newRow("apple touch 180") << "apple-touch-icon.png" << 180 << 5 << false;
}

void TestIcon::webIconIsTheGamesIconOnItsBoard()
{
    QFETCH(QString, file);
    QFETCH(int, side);
    QFETCH(int, factor);
    QFETCH(bool, maskable);
    const QImage page(QStringLiteral(PENDRIX_WEB_FOLDER "/") + file);
    QCOMPARE(page.size(), QSize(side, side));
    const QImage game(pendrix_icon);
    const QRgb board = game.pixel(0, 0);
    const int margin = (side - game.width() * factor) / 2;
    // The part a mask may keep: the circle whose diameter is 80 % of the side.
    const double safe = side * 0.4;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int gx = (x - margin) / factor, gy = (y - margin) / factor;
            const bool inside = x >= margin && y >= margin && gx < game.width() && gy < game.height();
            const QRgb want = inside ? game.pixel(gx, gy) : board;
            QVERIFY2(page.pixel(x, y) == want, qPrintable(QStringLiteral("differs at %1, %2").arg(x).arg(y)));
            if (maskable && want != board)
                QVERIFY2(std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0) <= safe,
                         qPrintable(QStringLiteral("a card at %1, %2 is outside the circle a mask keeps").arg(x).arg(y)));
        }
    }
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
