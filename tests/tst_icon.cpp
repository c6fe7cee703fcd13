// SPDX-License-Identifier: MIT
// The icon that Pendrix.exe carries for Windows is the game's own icon, as Windows reads it.
#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include "Pendrix.xpm"

class TestIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowsIconIsTheGamesIcon();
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

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
