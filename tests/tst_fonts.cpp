// SPDX-License-Identifier: MIT
#include "platform/display/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTest>

#include <cmath>

class TestFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellSizeIsLegibleAndCrisp_data();
    void cellSizeIsLegibleAndCrisp();
};

namespace {

int cellOf(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    return QFontMetrics(font).height();
}

bool crisp(QFont font, int pixelSize)
{
    font.setPixelSize(pixelSize);
    const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    return advance == std::floor(advance);
}

} // namespace

void TestFonts::cellSizeIsLegibleAndCrisp_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("cellHeight");
    QTest::addColumn<int>("expectedSize"); // 0: whatever the rule gives for this face
    // IPAGothic first; where it is missing, the next choice and the system's fixed font.
    for (const char *family : {"IPAGothic", "Noto Sans Mono CJK JP", "DejaVu Sans Mono"}) {
        for (int cellHeight : {13, 20, 22, 33}) {
            // IPAGothic's cell is about 1.076 em and its half-width advance half an em.
            int expected = 0;
            if (qstrcmp(family, "IPAGothic") == 0 && (cellHeight == 20 || cellHeight == 22))
                expected = cellHeight - 2;
            QTest::addRow("%s %d", family, cellHeight) << QString::fromLatin1(family) << cellHeight << expected;
        }
    }
}

void TestFonts::cellSizeIsLegibleAndCrisp()
{
    QFETCH(QString, family);
    QFETCH(int, cellHeight);
    QFETCH(int, expectedSize);
    if (!QFontDatabase::families().contains(family))
        QSKIP("face not installed here");

    const QFont font = fixedCellFont(family, cellHeight);
    QCOMPARE(font.family(), family);
    const int size = font.pixelSize();
    qInfo("%s, %d-pixel cell: pixel size %d, cell %d", qPrintable(family), cellHeight, size,
          cellOf(font, size));
    if (expectedSize)
        QCOMPARE(size, expectedSize);

    QVERIFY2(cellOf(font, size) <= cellHeight, "the chosen size overflows its cell");
    // Fills its cell: at most 2 pixels below the largest size that fits.
    QVERIFY2(cellOf(font, size + 3) > cellHeight, "a size 3 pixels larger still fits");
    // Only a whole-pixel advance is worth a smaller size, and then the largest such one.
    for (int larger = size + 1; larger <= size + 2; ++larger) {
        if (cellOf(font, larger) > cellHeight)
            break;
        QVERIFY2(crisp(font, size), "gave up a larger size for one without whole-pixel advances");
        QVERIFY2(!crisp(font, larger), "a larger size that fits has whole-pixel advances too");
    }
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
