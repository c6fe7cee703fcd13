// SPDX-License-Identifier: MIT
// The software extended format against long double on x86-64 (the x87 format, with glibc's
// cosl and sinl), over every value the game can meet and a margin beyond. What is held equal is
// each integer result, not the bits on the way. Where there is no x87 format (arm64) the
// emulation is held against digests of the x86-64 results; given an x86-64 run's results
// (PENDRIX_EXTENDED_REFERENCE, a folder that PENDRIX_EXTENDED_RESULTS made), a digest that differs
// names the first input whose result differs.
#include "Unit_WideUses.h"
#include "platform/base/Errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <boost/version.hpp>

#include <array>
#include <climits>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int32_t MaxCount = 2000;
constexpr int32_t FirstAngle = -360;
constexpr int32_t LastAngle = 720;
constexpr int32_t MaxRadius = 200;

// FNV-1a over every result of a sweep, in sweep order; printed on each run.
constexpr uint64_t PercentDigest = 0x4eba399dfe16d839;
constexpr uint64_t CirclePointDigest = 0x128140cc62e5c485;

struct Digest
{
    uint64_t value = 14695981039346656037ULL;
    void add(int64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            value ^= uint64_t(v) >> (8 * i) & 0xFF;
            value *= 1099511628211ULL;
        }
    }
};

/**
 * Holds a sweep's results (in sweep order) against their recorded digest. They are written to
 * PENDRIX_EXTENDED_RESULTS when that is set; when the digest differs and PENDRIX_EXTENDED_REFERENCE
 * holds an x86-64 run's results, the first differing input is named. Empty when all is well.
 */
QString checkSweep(const QString &name, const std::vector<int32_t> &results, uint64_t recorded,
                   const std::function<QString(size_t index)> &inputAt)
{
    const auto bytes = [&results] {
        return QByteArray(reinterpret_cast<const char *>(results.data()), qsizetype(results.size() * sizeof(int32_t)));
    };
    const QString fileName = name + QStringLiteral(".bin");
    if (const QString dir = qEnvironmentVariable("PENDRIX_EXTENDED_RESULTS"); !dir.isEmpty()) {
        QFile out(QDir(dir).filePath(fileName));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes()) != out.size() || !out.flush())
            return QStringLiteral("cannot write %1").arg(out.fileName());
    }
    Digest digest;
    for (int32_t v : results)
        digest.add(v);
    qInfo("%s: %zu results, digest 0x%016llx", qPrintable(name), results.size(),
          static_cast<unsigned long long>(digest.value));
    if (digest.value == recorded)
        return QString();

    const QString problem = QStringLiteral("%1: digest 0x%2, recorded 0x%3")
                                .arg(name)
                                .arg(digest.value, 16, 16, QLatin1Char('0'))
                                .arg(recorded, 16, 16, QLatin1Char('0'));
    const QString referenceDir = qEnvironmentVariable("PENDRIX_EXTENDED_REFERENCE");
    if (referenceDir.isEmpty())
        return problem + QStringLiteral("; set PENDRIX_EXTENDED_REFERENCE to an x86-64 run's results to see where");
    QFile in(QDir(referenceDir).filePath(fileName));
    if (!in.open(QIODevice::ReadOnly))
        return problem + QStringLiteral("; no reference results in %1").arg(in.fileName());
    const QByteArray reference = in.readAll();
    if (reference.size() != bytes().size())
        return problem + QStringLiteral("; %1 holds another sweep").arg(in.fileName());
    const auto *expected = reinterpret_cast<const int32_t *>(reference.constData());
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i] != expected[i])
            return problem + QStringLiteral("; first difference at %1: x86-64 %2, here %3")
                                 .arg(inputAt(i)).arg(expected[i]).arg(results[i]);
    }
    return problem + QStringLiteral("; the results equal the reference, so the recorded digest is stale");
}

enum class Axis { X, Y };

// Points of the sweep where the exact R * cos or R * sin is a whole number and a half, so the
// last bit of the library's cosine or sine picks the pixel and either pixel is right. On x86-64
// with glibc's cosl/sinl and Boost's cpp_bin_float none of them disagrees, so none is listed;
// one that another library rounds the other way goes here.
struct EitherPixel
{
    int32_t radius;
    int32_t angle;
    Axis axis;
};
constexpr std::array<EitherPixel, 0> EitherPixelPoints{};

// Whether R * cos(-angle) (x) or R * sin(-angle) (y) is exactly k + 1/2. At whole degrees
// the only rational sines and cosines are 0, +-1/2 and +-1 (Niven), so that is an odd R at
// the angles whose cosine or sine is +-1/2.
bool isTrueHalf(int32_t radius, int32_t angle, Axis axis)
{
    const int32_t a = ((angle % 360) + 360) % 360;
    const bool halfCos = a == 60 || a == 120 || a == 240 || a == 300;
    const bool halfSin = a == 30 || a == 150 || a == 210 || a == 330;
    return radius % 2 != 0 && (axis == Axis::X ? halfCos : halfSin);
}

bool isListed(int32_t radius, int32_t angle, Axis axis)
{
    for (const EitherPixel &p : EitherPixelPoints)
        if (p.radius == radius && p.angle == angle && p.axis == axis)
            return true;
    return false;
}

/** Sign * Significand * 2^Exponent, exact in both formats. */
template<class F> F exactValue(int sign, uint64_t significand, int exponent)
{
    using std::ldexp;
    const F v = ldexp(F(significand), exponent);
    return sign < 0 ? F(-v) : v;
}

/** RoundOff's result, or nothing where it raises the range error. */
template<class F> std::optional<int64_t> roundOffOrRangeError(const F &x)
{
    try {
        return RoundOffIn(x);
    } catch (const ERangeError &) {
        return std::nullopt;
    }
}

/** The neighbour one unit in the last place above (up) or below x > 0. */
template<class F> F neighbour(const F &x, bool up)
{
    using std::frexp;
    using std::ldexp;
    int e = 0;
    const F m = frexp(x, &e); // x = m * 2^e, m in [0.5, 1)
    const F ulp = ldexp(F(1), e - 64);
    if (up)
        return F(x + ulp);
    return F(x - (m == F(0.5) ? F(ulp / 2) : ulp));
}

qint64 cpuMs(std::clock_t since)
{
    return qint64((std::clock() - since) * 1000 / CLOCKS_PER_SEC);
}

} // namespace

class TestExtended : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void emulationHasTheExtendedFormat();
    void emulationSubtractsFarApartOperands();
    void roundOffCases_data();
    void roundOffCases();
    void roundOffAgreesAroundEveryHalf();
    void percentagesAgreeForEveryPair();
    void circlePointsAgreeOverTheSweep();
};

void TestExtended::initTestCase()
{
    qInfo("long double: %d significand bits; the game's arithmetic: %s", std::numeric_limits<long double>::digits,
          HardwareExtended ? "x87 hardware" : "software emulation");
}

void TestExtended::emulationHasTheExtendedFormat()
{
    // 64 significand bits, the largest finite value (2^64 - 1) * 2^16320, the smallest
    // normal one 2^-16382.
    using L = std::numeric_limits<SoftExtended>;
    QCOMPARE(L::digits, 64);
    QCOMPARE(L::max(), exactValue<SoftExtended>(1, ~uint64_t(0), 16320));
    QCOMPARE(L::min(), exactValue<SoftExtended>(1, 1, -16382));
    if constexpr (HardwareExtended) {
        QCOMPARE(SoftExtended(std::numeric_limits<long double>::max()), L::max());
        QCOMPARE(SoftExtended(std::numeric_limits<long double>::min()), L::min());
    }

    // 1 + 2^-63 is the next value after 1; 1 + 2^-64 is a tie and goes to the even 1;
    // 1 + 3 * 2^-64 is a tie that goes up to the even 1 + 2^-62.
    const SoftExtended one(1);
    const SoftExtended step = exactValue<SoftExtended>(1, 1, -63);
    QVERIFY(one + step != one);
    QCOMPARE(SoftExtended(one + step / 2), one);
    QCOMPARE(SoftExtended(one + step + step / 2), SoftExtended(one + 2 * step));
    // 1/3 * 3 and 1/10 * 10 land where the x87 puts them.
    QCOMPARE(SoftExtended(SoftExtended(1) / 3 * 3), one);
    QCOMPARE(SoftExtended(SoftExtended(1) / 10 * 10), one);

    QCOMPARE(DegToRad<SoftExtended>(), exactValue<SoftExtended>(1, 0x8efa351294e9c8aeULL, -69));
    if constexpr (HardwareExtended) {
        QCOMPARE(DegToRad<long double>(), 0.0174532925199432957692369076848861271344L);
        QCOMPARE(SoftExtended(DegToRad<long double>()), DegToRad<SoftExtended>());
    }
}

void TestExtended::emulationSubtractsFarApartOperands()
{
    // (1 + 2^-63) - 3 * 2^-66 = 1 + 5 * 2^-66, whose nearest value is 1 + 2^-63. The operands are
    // 65 binary orders apart and the larger significand is odd: Boost before 1.75 gives 1, one unit
    // low. The game's routines only add magnitudes, multiply and divide in the emulation, so none
    // of its results depends on this; a routine that came to subtract would on such a Boost.
    const auto larger = [](auto zero) { return exactValue<decltype(zero)>(1, (uint64_t(1) << 63) | 1, -63); };
    const auto smaller = [](auto zero) { return exactValue<decltype(zero)>(1, 3, -66); };
    if constexpr (HardwareExtended)
        QCOMPARE(larger(0.0L) - smaller(0.0L), larger(0.0L));
#if BOOST_VERSION < 107500
    QEXPECT_FAIL("", "Boost before 1.75 rounds this subtraction one unit low", Continue);
#endif
    QCOMPARE(SoftExtended(larger(SoftExtended()) - smaller(SoftExtended())), larger(SoftExtended()));
}

void TestExtended::roundOffCases_data()
{
    QTest::addColumn<int>("sign");
    QTest::addColumn<quint64>("significand");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<qint64>("expected");
    const quint64 ones = ~quint64(0);
    QTest::newRow("2.5") << 1 << quint64(5) << -1 << true << qint64(3);
    QTest::newRow("-2.5") << -1 << quint64(5) << -1 << true << qint64(-3);
    QTest::newRow("0.5") << 1 << quint64(1) << -1 << true << qint64(1);
    QTest::newRow("-0.5") << -1 << quint64(1) << -1 << true << qint64(-1);
    QTest::newRow("99.5") << 1 << quint64(199) << -1 << true << qint64(100);
    QTest::newRow("-99.5") << -1 << quint64(199) << -1 << true << qint64(-100);
    QTest::newRow("0.0") << 1 << quint64(0) << 0 << true << qint64(0);
    QTest::newRow("-0.0") << -1 << quint64(0) << 0 << true << qint64(0);
    // The sum 1 - 2^-65 is a tie in the extended format and goes to the even 1.
    QTest::newRow("largest below 0.5, sum rounds up") << 1 << ones << -65 << true << qint64(1);
    QTest::newRow("largest above -0.5, sum rounds down") << -1 << ones << -65 << true << qint64(-1);
    QTest::newRow("two steps below 0.5") << 1 << (ones - 1) << -65 << true << qint64(0);
    QTest::newRow("2^62 + 0.5") << 1 << (quint64(1) << 63 | 1) << -1 << true << qint64((1LL << 62) + 1);
    QTest::newRow("-(2^63 - 0.5) reaches the lowest") << -1 << ones << -1 << true << qint64(LLONG_MIN);
    QTest::newRow("2^63 - 0.5 is out of range") << 1 << ones << -1 << false << qint64(0);
    QTest::newRow("2^64 is out of range") << 1 << quint64(1) << 64 << false << qint64(0);
}

void TestExtended::roundOffCases()
{
    QFETCH(int, sign);
    QFETCH(quint64, significand);
    QFETCH(int, exponent);
    QFETCH(bool, inRange);
    QFETCH(qint64, expected);
    const std::optional<int64_t> want = inRange ? std::optional<int64_t>(expected) : std::nullopt;
    QCOMPARE(roundOffOrRangeError(exactValue<SoftExtended>(sign, significand, exponent)), want);
    if constexpr (HardwareExtended)
        QCOMPARE(roundOffOrRangeError(exactValue<long double>(sign, significand, exponent)), want);
}

void TestExtended::roundOffAgreesAroundEveryHalf()
{
    // k + 1/2 for |k| <= 1000 and the values one step either side: exact halves go away from
    // zero, their neighbours to the nearer whole number, except at +-0.5 (see the table above).
    for (int64_t k = 0; k <= 1000; ++k) {
        for (int sign : {1, -1}) {
            const int64_t away = sign * (k + 1);
            const int64_t toward = sign * k;
            const auto check = [&](auto half) {
                using F = decltype(half);
                const F below = neighbour(half, false);
                const F above = neighbour(half, true);
                const F s(sign);
                QCOMPARE(RoundOffIn(F(s * half)), away);
                QCOMPARE(RoundOffIn(F(s * above)), away);
                QCOMPARE(RoundOffIn(F(s * below)), k == 0 ? away : toward);
            };
            check(exactValue<SoftExtended>(1, uint64_t(2 * k + 1), -1));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("emulation, k = %1, sign %2").arg(k).arg(sign)));
            if constexpr (HardwareExtended) {
                check(exactValue<long double>(1, uint64_t(2 * k + 1), -1));
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(QStringLiteral("hardware, k = %1, sign %2").arg(k).arg(sign)));
            }
        }
    }
}

void TestExtended::percentagesAgreeForEveryPair()
{
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu = std::clock();
    std::vector<int32_t> results;
    results.reserve(size_t(MaxCount) * (MaxCount + 1));
    for (int32_t hits = 1; hits <= MaxCount; ++hits) {
        for (int32_t misses = 0; misses <= MaxCount; ++misses) {
            const int64_t soft = RoundedPercentIn<SoftExtended>(hits, hits + misses);
            results.push_back(int32_t(soft));
            if constexpr (HardwareExtended) {
                const int64_t hard = RoundedPercentIn<long double>(hits, hits + misses);
                if (soft != hard)
                    QFAIL(qPrintable(QStringLiteral("%1 hits, %2 misses: hardware %3%, emulation %4%")
                                         .arg(hits).arg(misses).arg(hard).arg(soft)));
            }
        }
    }
    qInfo("%d x %d pairs in %lld ms (%lld ms CPU)", MaxCount, MaxCount + 1, qint64(timer.elapsed()), cpuMs(cpu));
    QCOMPARE(RoundedPercent(21, 40), int64_t(52));
    QCOMPARE(RoundedPercent(23, 40), int64_t(58));
    QCOMPARE(RoundedPercent(1, 8), int64_t(13));
    const QString problem = checkSweep(QStringLiteral("percentages"), results, PercentDigest, [](size_t i) {
        return QStringLiteral("%1 hits, %2 misses").arg(i / (MaxCount + 1) + 1).arg(i % (MaxCount + 1));
    });
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestExtended::circlePointsAgreeOverTheSweep()
{
    for (const EitherPixel &p : EitherPixelPoints)
        QVERIFY2(isTrueHalf(p.radius, p.angle, p.axis),
                 qPrintable(QStringLiteral("R %1 at %2 is listed but not a half").arg(p.radius).arg(p.angle)));

    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu = std::clock();
    std::vector<int32_t> results;
    results.reserve(size_t(LastAngle - FirstAngle + 1) * MaxRadius * 2);
    int halves = 0;
    for (int32_t angle = FirstAngle; angle <= LastAngle; ++angle) {
        for (int32_t radius = 1; radius <= MaxRadius; ++radius) {
            const TPoint soft = CirclePointIn<SoftExtended>(0, 0, radius, angle);
            results.push_back(soft.X);
            results.push_back(soft.Y);
            halves += isTrueHalf(radius, angle, Axis::X) + isTrueHalf(radius, angle, Axis::Y);
            if constexpr (HardwareExtended) {
                const TPoint hard = CirclePointIn<long double>(0, 0, radius, angle);
                const bool xOk = soft.X == hard.X || isListed(radius, angle, Axis::X);
                const bool yOk = soft.Y == hard.Y || isListed(radius, angle, Axis::Y);
                if (!xOk || !yOk)
                    QFAIL(qPrintable(QStringLiteral("R %1 at %2: hardware (%3, %4), emulation (%5, %6)")
                                         .arg(radius).arg(angle).arg(hard.X).arg(hard.Y).arg(soft.X).arg(soft.Y)));
            }
        }
    }
    qInfo("%d angles x %d radii in %lld ms (%lld ms CPU), %d exact halves among them", LastAngle - FirstAngle + 1,
          MaxRadius, qint64(timer.elapsed()), cpuMs(cpu), halves);
    QCOMPARE(CirclePoint(69, 112, 49, 170), (TPoint{21, 103}));
    QCOMPARE(CirclePoint(118, 112, 98, 90), (TPoint{118, 14}));
    const QString problem = checkSweep(QStringLiteral("circle-points"), results, CirclePointDigest, [](size_t i) {
        const size_t point = i / 2;
        return QStringLiteral("%1 of R %2 at %3 degrees")
            .arg(i % 2 == 0 ? QLatin1Char('x') : QLatin1Char('y'))
            .arg(point % MaxRadius + 1)
            .arg(FirstAngle + int32_t(point / MaxRadius));
    });
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_GUILESS_MAIN(TestExtended)
#include "tst_extended.moc"
