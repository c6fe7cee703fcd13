// SPDX-License-Identifier: MIT
#include "platform/display/Fonts.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

class TestFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellSizeIsLegibleAndCrisp_data();
    void cellSizeIsLegibleAndCrisp();
    void everyTextHasItsGlyphsOnAnyDesktop_data();
    void everyTextHasItsGlyphsOnAnyDesktop();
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

// The faces a desktop may have: what fontconfig is told to read.
void TestFonts::everyTextHasItsGlyphsOnAnyDesktop_data()
{
    QTest::addColumn<QByteArray>("folders");
    QTest::addColumn<QString>("cellFamily"); // empty: the built-in face
    QTest::newRow("no faces at all") << QByteArray() << QString();
    QTest::newRow("Latin faces only") << QByteArray("<dir>/usr/share/fonts/truetype/dejavu</dir>") << QString();
    QTest::newRow("the usual Japanese face") << QByteArray("<dir>/usr/share/fonts/opentype/ipafont-gothic</dir>")
                                             << QStringLiteral("IPAGothic");
}

// Fontconfig reads its faces once, so each desktop is a run of this test of its own.
void TestFonts::everyTextHasItsGlyphsOnAnyDesktop()
{
    QFETCH(QByteArray, folders);
    QFETCH(QString, cellFamily);
#ifdef Q_OS_WIN
    QSKIP("fontconfig chooses the faces on Linux only");
#endif
    if (qEnvironmentVariableIsSet("FONTS_TEST_DESKTOP")) {
        // Every character the game can show, as the built-in face was cut for.
        QFile shown(QStringLiteral(PENDRIX_FACE_TEXT));
        QVERIFY(shown.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(shown.readAll());
        for (QChar c : QStringLiteral("0/%Pendrix.ini に書き込めません○"))
            QVERIFY(text.contains(c));
        const QFont cell = fixedCellFont(20);
        if (!cellFamily.isEmpty())
            QCOMPARE(cell.family(), cellFamily);
        // The status and the board in their fixed-pitch face, the error box and titles in the
        // application's: each finds a glyph for every character.
        for (const QFont &font : {cell, QApplication::font()}) {
            const QFontMetrics metrics(font);
            for (QChar c : text)
                QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("%1 has no glyph for %2").arg(font.family(), c)));
        }
        return;
    }
    if (!cellFamily.isEmpty() && !QFontDatabase::families().contains(cellFamily))
        QSKIP("face not installed here");
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("fonts.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("<?xml version=\"1.0\"?>\n<fontconfig>" + folders + "<cachedir>" + QFile::encodeName(dir.path())
                 + "</cachedir></fontconfig>\n");
    config.close();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
    env.insert(QStringLiteral("FONTS_TEST_DESKTOP"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("everyTextHasItsGlyphsOnAnyDesktop:") + QString::fromLatin1(QTest::currentDataTag())});
    QVERIFY(run.waitForFinished(60000));
    const QByteArray said = run.readAll();
    QVERIFY2(run.exitCode() == 0, said.constData());
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
