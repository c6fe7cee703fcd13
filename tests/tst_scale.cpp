// SPDX-License-Identifier: MIT
// The built game in real windows under Xvfb, at several screen densities (Xft.dpi through xrdb)
// and scale factors (QT_SCALE_FACTOR): the window is always scaled by a whole number.
#include "RealWindow.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace realwindow;

namespace {

constexpr QSize ClientSize(431, 301);
// The factor column's "the largest whole factor at which the window fits the screen".
constexpr int Fits = -1;
constexpr QRect BoardArea(0, 0, 278, 280);
// The message over the board: at a larger factor its text is drawn at the finer resolution.
constexpr QRect MessageRows(0, 56, 278, 22);

QString xrdb(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral("xrdb"), args);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void setScreenDpi(int dpi)
{
    xrdb({QStringLiteral("-nocpp"), QStringLiteral("-merge")}, "Xft.dpi: " + QByteArray::number(dpi) + '\n');
}

QString describe(QRgb rgb)
{
    return QColor(rgb).name();
}

/** The game in a folder of its own, started with one more variable ("NAME=value") when given. */
class ScaledGame
{
public:
    explicit ScaledGame(const QString &setting)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"})
            env.remove(QLatin1String(name));
        if (!setting.isEmpty())
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        const QString exe = dir.filePath(QStringLiteral("Pendrix"));
        QFile::copy(qEnvironmentVariable("PENDRIX_EXE"), exe);
        process.setProcessEnvironment(env);
        process.start(exe, {});
        process.waitForStarted();
        window = findWindow(process.processId());
    }

    ~ScaledGame()
    {
        process.kill();
        process.waitForFinished();
    }

    /** The first screen once it has this size and has stopped changing; the last grab otherwise. */
    QImage waitForFirstScreen(QSize size)
    {
        QDeadlineTimer deadline(30000);
        QImage last;
        while (!deadline.hasExpired()) {
            const QImage screen = grab(window).convertToFormat(QImage::Format_RGB32);
            if (screen.size() == size && screen == last)
                return screen;
            last = screen;
            QTest::qWait(300);
        }
        return last;
    }

    QTemporaryDir dir;
    QProcess process;
    QString window;
};

/**
 * Where the window differs from the 96 dpi window, each pixel of which must be a factor x factor
 * block; empty if nowhere. At 1x the whole window must match, at 2x the board without the message.
 */
QString difference(const QImage &screen, const QImage &reference, int factor)
{
    const QRect area = factor == 1 ? QRect(QPoint(0, 0), ClientSize) : BoardArea;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        if (factor > 1 && MessageRows.contains(0, y))
            continue;
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb expected = pixel(reference, QPoint(x, y));
            for (int d = 0; d < factor * factor; ++d) {
                const QPoint at(factor * x + d % factor, factor * y + d / factor);
                if (pixel(screen, at) != expected)
                    return QStringLiteral("pixel %1,%2 is %3 at 96 dpi, but device pixel %4,%5 is %6 here")
                        .arg(x).arg(y).arg(describe(expected)).arg(at.x()).arg(at.y()).arg(describe(pixel(screen, at)));
            }
        }
    }
    return {};
}

} // namespace

class TestScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void windowScalesByWholePixels_data();
    void windowScalesByWholePixels();

private:
    QString m_savedResources;
    QImage m_reference;
};

void TestScale::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("PENDRIX_EXE"), "PENDRIX_EXE names the built game");
    m_savedResources = xrdb({QStringLiteral("-query")});
    setScreenDpi(96);
    ScaledGame game({});
    QVERIFY2(!game.window.isEmpty(), "the game's window never appeared");
    m_reference = game.waitForFirstScreen(ClientSize);
    QVERIFY2(m_reference.size() == ClientSize,
             qPrintable(QStringLiteral("at 96 dpi the window stayed %1 x %2")
                            .arg(m_reference.width()).arg(m_reference.height())));
    QCOMPARE(pixel(m_reference, QPoint(0, 0)), Board);
    QCOMPARE(pixel(m_reference, SlotInside[1]), White);
}

void TestScale::cleanupTestCase()
{
    if (m_savedResources.isEmpty())
        xrdb({QStringLiteral("-remove")});
    else
        xrdb({QStringLiteral("-nocpp"), QStringLiteral("-load")}, m_savedResources.toUtf8());
}

void TestScale::windowScalesByWholePixels_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("factor");
    QTest::newRow("Xft.dpi 96") << 96 << QString() << 1;
    QTest::newRow("Xft.dpi 120") << 120 << QString() << 1;
    QTest::newRow("Xft.dpi 144") << 144 << QString() << 1;
    QTest::newRow("Xft.dpi 192") << 192 << QString() << 2;
    QTest::newRow("QT_SCALE_FACTOR 1.25") << 96 << QStringLiteral("QT_SCALE_FACTOR=1.25") << 1;
    QTest::newRow("QT_SCALE_FACTOR 1.5") << 96 << QStringLiteral("QT_SCALE_FACTOR=1.5") << 1;
    QTest::newRow("QT_SCALE_FACTOR 2") << 96 << QStringLiteral("QT_SCALE_FACTOR=2") << 2;
    QTest::newRow("QT_SCREEN_SCALE_FACTORS 1.5") << 96 << QStringLiteral("QT_SCREEN_SCALE_FACTORS=1.5") << 1;
    // Each factor is floored on its own, so the product is whole and never more than asked for.
    QTest::newRow("Xft.dpi 144, QT_SCALE_FACTOR 1.5") << 144 << QStringLiteral("QT_SCALE_FACTOR=1.5") << 1;
    QTest::newRow("Xft.dpi 192, QT_SCALE_FACTOR 1.5") << 192 << QStringLiteral("QT_SCALE_FACTOR=1.5") << 2;
    // Factors that are meaningless fall to 1; those not finite, or too large for the screen, to the
    // largest whole factor at which the window fits it (Fits).
    QTest::newRow("QT_SCALE_FACTOR 0") << 96 << QStringLiteral("QT_SCALE_FACTOR=0") << 1;
    QTest::newRow("QT_SCALE_FACTOR -2") << 96 << QStringLiteral("QT_SCALE_FACTOR=-2") << 1;
    QTest::newRow("QT_SCALE_FACTOR 3") << 96 << QStringLiteral("QT_SCALE_FACTOR=3") << Fits;
    QTest::newRow("QT_SCALE_FACTOR 100") << 96 << QStringLiteral("QT_SCALE_FACTOR=100") << Fits;
    QTest::newRow("QT_SCALE_FACTOR 1e9") << 96 << QStringLiteral("QT_SCALE_FACTOR=1e9") << Fits;
    QTest::newRow("QT_SCALE_FACTOR inf") << 96 << QStringLiteral("QT_SCALE_FACTOR=inf") << Fits;
    QTest::newRow("QT_SCALE_FACTOR nan") << 96 << QStringLiteral("QT_SCALE_FACTOR=nan") << Fits;
    QTest::newRow("QT_SCREEN_SCALE_FACTORS inf") << 96 << QStringLiteral("QT_SCREEN_SCALE_FACTORS=inf") << Fits;
    QTest::newRow("QT_SCREEN_SCALE_FACTORS 1e9") << 96 << QStringLiteral("QT_SCREEN_SCALE_FACTORS=1e9") << Fits;
    QTest::newRow("Xft.dpi 288") << 288 << QString() << Fits;
    QTest::newRow("Xft.dpi 192, QT_SCALE_FACTOR 2") << 192 << QStringLiteral("QT_SCALE_FACTOR=2") << Fits;
    QTest::newRow("Xft.dpi 192, QT_SCALE_FACTOR 1e9") << 192 << QStringLiteral("QT_SCALE_FACTOR=1e9") << Fits;
}

void TestScale::windowScalesByWholePixels()
{
    QFETCH(int, dpi);
    QFETCH(QString, setting);
    QFETCH(int, factor);
    if (factor == Fits) {
        // The largest whole factor whose window fits the screen; on this one its frame fits too.
        const QSize screenSize = QGuiApplication::primaryScreen()->size();
        factor = std::min(screenSize.width() / ClientSize.width(), screenSize.height() / ClientSize.height());
        QVERIFY2(factor >= 2, "the screen is too small to tell the largest factor that fits from 1");
    }
    setScreenDpi(dpi);
    ScaledGame game(setting);
    QVERIFY2(!game.window.isEmpty(), "the game's window never appeared");
    const QImage screen = game.waitForFirstScreen(ClientSize * factor);
    QVERIFY2(screen.size() == ClientSize * factor,
             qPrintable(QStringLiteral("the window is %1 x %2, not %3 x %4")
                            .arg(screen.width()).arg(screen.height())
                            .arg(ClientSize.width() * factor).arg(ClientSize.height() * factor)));
    const QString differs = difference(screen, m_reference, factor);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

int main(int argc, char *argv[])
{
    // This process only looks: it grabs in the X server's own pixels, whatever the settings are.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    QGuiApplication app(argc, argv);
    TestScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scale.moc"
