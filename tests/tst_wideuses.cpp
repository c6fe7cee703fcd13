// SPDX-License-Identifier: MIT
#include "Unit_WideUses.h"
#include "platform/base/Errors.h"

#include <QTest>

#include <climits>

// Checks RoundOff, which takes a halfway value to the integer farther from zero, and CirclePoint,
// which places a point at a radius and an angle in degrees around a centre. Qt Test runs each test
// once per row of the _data slot of the same name. The fractional rows of the rounding table recur
// as offsets in the circle table. The last test expects exceptions where a result would not fit an
// int.
class TestWideUses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundOffGoesHalfAwayFromZero_data();
    void roundOffGoesHalfAwayFromZero();
    void circlePointTurnsAnticlockwiseOnScreen_data();
    void circlePointTurnsAnticlockwiseOnScreen();
    void circlePointTrapsOnOverflow();
};

void TestWideUses::roundOffGoesHalfAwayFromZero_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.5") << 2.5 << qint64(3);
    QTest::newRow("-2.5") << -2.5 << qint64(-3);
    // The halves tell this rule from others: rounding half to even gives 0 here and 2 for 2.5.
    QTest::newRow("0.5") << 0.5 << qint64(1);
    QTest::newRow("-0.5") << -0.5 << qint64(-1);
    QTest::newRow("0.49") << 0.49 << qint64(0);
    QTest::newRow("-0.49") << -0.49 << qint64(0);
    QTest::newRow("0.0") << 0.0 << qint64(0);
    QTest::newRow("-0.0") << -0.0 << qint64(0);
    QTest::newRow("48.2556") << 48.2556 << qint64(48);
    QTest::newRow("-8.5087") << -8.5087 << qint64(-9);
}

void TestWideUses::roundOffGoesHalfAwayFromZero()
{
    QFETCH(double, x);
    QFETCH(qint64, expected);
    QCOMPARE(RoundOff(x), expected);
}

void TestWideUses::circlePointTurnsAnticlockwiseOnScreen_data()
{
    QTest::addColumn<int>("cx");
    QTest::addColumn<int>("cy");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // The offsets are 49 cos 170 = -48.2556 and 49 sin 170 = 8.5087. Screen y grows downwards, so
    // the sine is subtracted: 69 - 48 = 21 and 112 - 9 = 103.
    QTest::newRow("49 at 170") << 69 << 112 << 49 << 170 << 21 << 103;
    QTest::newRow("49 at 350") << 69 << 112 << 49 << 350 << 117 << 121;
    QTest::newRow("98 at 90, above") << 118 << 112 << 98 << 90 << 118 << 14;
    QTest::newRow("98 at 270, below") << 118 << 112 << 98 << 270 << 118 << 210;
    QTest::newRow("49 at 0") << 69 << 112 << 49 << 0 << 118 << 112;
    QTest::newRow("49 at 180") << 69 << 112 << 49 << 180 << 20 << 112;
    QTest::newRow("98 at 0") << 118 << 112 << 98 << 0 << 216 << 112;
    QTest::newRow("98 at 180") << 118 << 112 << 98 << 180 << 20 << 112;
    QTest::newRow("98 at 360") << 118 << 112 << 98 << 360 << 216 << 112;
}

void TestWideUses::circlePointTurnsAnticlockwiseOnScreen()
{
    QFETCH(int, cx);
    QFETCH(int, cy);
    QFETCH(int, r);
    QFETCH(int, angle);
    QFETCH(int, x);
    QFETCH(int, y);
    QCOMPARE(CirclePoint(cx, cy, r, angle), (TPoint{x, y}));
}

void TestWideUses::circlePointTrapsOnOverflow()
{
    QVERIFY_THROWS_EXCEPTION(EIntOverflow, CirclePoint(0, 0, 1, INT_MIN));
    // At angle 0 the whole radius is added to x, and INT_MAX + 10 is beyond int.
    QVERIFY_THROWS_EXCEPTION(ERangeError, CirclePoint(INT_MAX, 0, 10, 0));
}

QTEST_GUILESS_MAIN(TestWideUses)
#include "tst_wideuses.moc"
