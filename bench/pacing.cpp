// SPDX-License-Identifier: MIT
// Pacing benchmark: real shuffles in a real window, against their nominal durations, and where
// their time goes: the pause, the frames (what drawing and pushing one costs, how long one lasts)
// and the rest; then how finely the clock the frames wait on ticks, and how long a pause lasts. The same program runs on Linux
// and, cross-built, under Wine, so the two tables compare line by line.
// Usage: pendrix_bench_pacing [runs per WaitTime] [--trace | --trace-all]
#include "Fom_Main.h"
#include "Fom_Sub.h"
#include "ShuffleTiming.h"
#include "Unit_Variable.h"
#include "platform/base/Clock.h"
#include "platform/app/Application.h"
#include "platform/display/WindowSystem.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>
#ifdef Q_OS_WIN
// Only the message loop's types: winmm's timeGetTime would clash with the game's.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

using shuffletiming::FramesPerSwap;
constexpr int FramesPerShuffle = shuffletiming::SwapFrames;

// A pause this much over its time counts as late.
constexpr qint64 LateNs = 10'000'000;

bool isLate(qint64 pauseNs)
{
    return pauseNs > ShufflePause * 1'000'000LL + LateNs;
}

/**
 * With --trace: what happens inside each pause, by the same clock. The times its event loop
 * blocks and wakes, every event sent (the pause's own timer among them) and, on Windows, every
 * message the loop takes; a late pause, or with --trace-all every pause, prints its whole list.
 * On Windows each pause is also marked for Wine's debug log (WINEDEBUG=+timestamp,+debugstr).
 */
class PauseTrace : public QObject, public QAbstractNativeEventFilter
{
public:
    PauseTrace(QElapsedTimer &clock, bool all) : m_clock(clock), m_all(all)
    {
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        auto *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            note("blocks");
            m_waitedAfterTimer = m_timerNs >= 0;
        });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { note("awake"); });
    }

    void begin()
    {
        markForWine("pause begins");
        m_entries.clear();
        m_timerNs = -1;
        m_waitedAfterTimer = false;
        m_on = true;
        m_startNs = m_clock.nsecsElapsed();
    }

    void end()
    {
        const qint64 ns = m_clock.nsecsElapsed() - m_startNs;
        m_on = false;
        markForWine("pause ends");
        const bool late = isLate(ns);
        ++m_pauses;
        if (late) {
            ++m_latePauses;
            m_lateWaitingAfterTimer += m_waitedAfterTimer;
            m_lateWithoutTimer += m_timerNs < 0;
        }
        if (!late && !m_all)
            return;
        if (m_timerNs < 0)
            std::printf("Pause of %.1f ms; its own timer's event did not reach it\n", ns / 1e6);
        else
            std::printf("Pause of %.1f ms; its own timer's event reached it at %.1f ms\n", ns / 1e6,
                        (m_timerNs - m_startNs) / 1e6);
        for (const Entry &entry : m_entries)
            std::printf("  %9.3f ms  %s\n", (entry.ns - m_startNs) / 1e6, entry.what.constData());
    }

    void printSummary() const
    {
        std::printf("Traced pauses: %d, %d over %lld ms; in %d of those the pause's own timer had reached it "
                    "and the loop then waited again, in %d it had not reached it\n",
                    m_pauses, m_latePauses, ShufflePause + LateNs / 1'000'000, m_lateWaitingAfterTimer,
                    m_lateWithoutTimer);
    }

    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!m_on)
            return false;
        const char *type = receiver->metaObject()->className();
        if (event->type() == QEvent::Timer) {
            if (qstrcmp(type, "QTimer") == 0 && m_timerNs < 0)
                m_timerNs = m_clock.nsecsElapsed();
            note(QByteArray("timer event ") + QByteArray::number(static_cast<QTimerEvent *>(event)->timerId())
                 + " to " + type);
        } else {
            note(QByteArray("event ") + QByteArray::number(int(event->type())) + " to " + type);
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
#ifdef Q_OS_WIN
        const MSG *msg = static_cast<const MSG *>(message);
        note(eventType + " 0x" + QByteArray::number(uint(msg->message), 16) + " wParam "
             + QByteArray::number(qulonglong(msg->wParam)));
#else
        Q_UNUSED(eventType);
        Q_UNUSED(message);
#endif
        return false;
    }

private:
    struct Entry
    {
        qint64 ns;
        QByteArray what;
    };

    void note(const QByteArray &what)
    {
        if (m_on)
            m_entries.push_back({m_clock.nsecsElapsed(), what});
    }

    static void markForWine(const char *text)
    {
#ifdef Q_OS_WIN
        OutputDebugStringA(text);
#else
        Q_UNUSED(text);
#endif
    }

    QElapsedTimer &m_clock;
    const bool m_all;
    std::vector<Entry> m_entries;
    qint64 m_startNs = 0;
    qint64 m_timerNs = -1;
    bool m_waitedAfterTimer = false;
    bool m_on = false;
    int m_pauses = 0;
    int m_latePauses = 0;
    int m_lateWaitingAfterTimer = 0;
    int m_lateWithoutTimer = 0;
};

/**
 * The system clock, watched: a frame's work (the paint) runs from the stamp taken after one wait
 * to the first reading of the next wait, and the frame from that stamp to the reading that ends
 * the wait.
 */
class WatchingClock : public Clock
{
public:
    uint32_t timeGetTime() override
    {
        const uint32_t value = m_system->timeGetTime();
        const qint64 now = m_timer.nsecsElapsed();
        switch (m_state) {
        case State::Stamp:
            m_stampValue = value;
            m_stampNs = now;
            m_state = State::Work;
            break;
        case State::Work:
            paintNs.push_back(now - m_stampNs);
            m_state = State::Wait;
            [[fallthrough]];
        case State::Wait:
            if (uint32_t(value - m_stampValue) >= uint32_t(frameMs(WaitTime))) {
                frameNs.push_back(now - m_stampNs);
                m_state = ++m_frame % FramesPerSwap == 0 ? State::SwapStart : State::Stamp;
            }
            break;
        case State::SwapStart:
            // The reading that ended the last wait is followed by the last stamp, then the next swap's start.
            m_state = State::Stamp;
            break;
        }
        return value;
    }

    void sleep(uint32_t ms) override
    {
        const qint64 start = m_timer.nsecsElapsed();
        if (trace)
            trace->begin();
        m_system->sleep(ms);
        if (trace)
            trace->end();
        sleepNs += m_timer.nsecsElapsed() - start;
        m_state = State::Stamp;
    }

    void start(Clock &system)
    {
        m_system = &system;
        m_timer.start();
        paintNs.clear();
        frameNs.clear();
        sleepNs = 0;
        m_frame = 0;
        m_state = State::Stamp;
    }

    std::vector<qint64> paintNs;
    std::vector<qint64> frameNs;
    qint64 sleepNs = 0;
    QElapsedTimer &timer() { return m_timer; }
    PauseTrace *trace = nullptr;

private:
    enum class State { Stamp, Work, Wait, SwapStart };

    Clock *m_system = nullptr;
    QElapsedTimer m_timer;
    State m_state = State::Stamp;
    uint32_t m_stampValue = 0;
    qint64 m_stampNs = 0;
    int m_frame = 0;
};

double percentileMs(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[size_t(p * double(values.size() - 1))] / 1e6;
}

double sumMs(const std::vector<qint64> &values)
{
    qint64 sum = 0;
    for (qint64 v : values)
        sum += v;
    return sum / 1e6;
}

/** One shuffle's time, split as the table shows it. */
struct Run
{
    double totalMs = 0;
    double pauseMs = 0;
    double framesMs = 0;
    int frames = 0;
};

// How finely the clock ticks: the real time between two readings that differ, and the largest step.
void printClockTicks(Clock &system)
{
    constexpr qint64 WatchNs = 1'000'000'000;
    std::vector<qint64> ticks;
    uint32_t largestStep = 0;
    QElapsedTimer timer;
    timer.start();
    uint32_t last = system.timeGetTime();
    qint64 lastChangeNs = -1;
    long readings = 0;
    while (timer.nsecsElapsed() < WatchNs) {
        const uint32_t value = system.timeGetTime();
        ++readings;
        if (value == last)
            continue;
        const qint64 now = timer.nsecsElapsed();
        if (lastChangeNs >= 0)
            ticks.push_back(now - lastChangeNs);
        largestStep = std::max(largestStep, uint32_t(value - last));
        lastChangeNs = now;
        last = value;
    }
    std::printf("Clock: over 1 s, %ld readings (%.0f ns each); it ticked %d times, every %.3f ms median, "
                "%.3f ms worst, by at most %u ms\n",
                readings, double(WatchNs) / double(readings), int(ticks.size()), percentileMs(ticks, 0.5),
                percentileMs(ticks, 1.0), largestStep);
}

// The pause alone: how long Sleep lasts, and when the precise timer it sets fires by the same clock.
void printPauses(Clock &system)
{
    constexpr int Pauses = 8;
    std::vector<qint64> sleeps;
    std::vector<qint64> timers;
    QElapsedTimer elapsed;
    for (int i = 0; i < Pauses; ++i) {
        elapsed.start();
        system.sleep(ShufflePause);
        sleeps.push_back(elapsed.nsecsElapsed());
    }
    for (int i = 0; i < Pauses; ++i) {
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timers.push_back(elapsed.nsecsElapsed());
            loop.quit();
        });
        timer.start(int(ShufflePause));
        elapsed.start();
        loop.exec();
    }
    std::printf("Pause: Sleep(%u) lasted %.1f ms median, %.1f ms worst; a precise %u ms timer fired after "
                "%.1f ms earliest, %.1f ms median, %.1f ms latest (%d of each)\n",
                ShufflePause, percentileMs(sleeps, 0.5), percentileMs(sleeps, 1.0), ShufflePause,
                percentileMs(timers, 0.0), percentileMs(timers, 0.5), percentileMs(timers, 1.0), Pauses);
}

} // namespace

int main(int argc, char *argv[])
{
    const WindowSystem windowSystem(argc, argv, "pendrix_bench_pacing");
    if (!windowSystem.ready())
        return 1;
    QTemporaryDir dir;
    TApplication app;
    app.setTitle(QStringLiteral("Pendrix"));
    app.setExeName(dir.filePath(QStringLiteral("Pendrix")));
    app.CreateForm(Form_Main);
    app.CreateForm(Form_Sub);
    Form_Main->show();
    if (!QTest::qWaitForWindowExposed(Form_Main))
        return 1;
    QTest::qWait(300);

    Clock &system = currentClock();
    WatchingClock watching;
    setClock(&watching);
    int runs = 3;
    std::unique_ptr<PauseTrace> trace;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--trace") == 0 || qstrcmp(argv[i], "--trace-all") == 0)
            trace = std::make_unique<PauseTrace>(watching.timer(), qstrcmp(argv[i], "--trace-all") == 0);
        else
            runs = std::max(1, atoi(argv[i]));
    }
    watching.trace = trace.get();
    std::printf("Shuffle pacing, bet click to \"Select ○ Card?\", %d runs each (%s)\n", runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%8s %8s %9s %7s %8s %9s %7s %11s %11s %11s %11s\n", "WaitTime", "nominal", "measured",
                "ratio", "pause", "frames", "rest", "paint med", "paint worst", "frame med", "frame worst");
    // Every WaitTime a round can reach: the bet's, then one step less for each accepted double-up.
    std::vector<qint64> pauses;
    std::vector<qint64> rests;
    for (int step = 0; step <= MaxDoubleUps; ++step) {
        const int waitTime = StartWaitTime - step * WaitTimeStep;
        const int nominal = shuffletiming::lengthMs(waitTime);
        std::vector<qint64> paints;
        std::vector<qint64> frames;
        Run furthest;
        for (int run = 0; run < runs; ++run) {
            watching.start(system);
            WaitTime = waitTime;
            QElapsedTimer elapsed;
            elapsed.start();
            Form_Main->StartShuffle();
            const Run done{elapsed.nsecsElapsed() / 1e6, watching.sleepNs / 1e6, sumMs(watching.frameNs),
                           int(watching.frameNs.size())};
            pauses.push_back(watching.sleepNs);
            rests.push_back(qint64((done.totalMs - done.pauseMs - done.framesMs) * 1e6));
            paints.insert(paints.end(), watching.paintNs.begin(), watching.paintNs.end());
            frames.insert(frames.end(), watching.frameNs.begin(), watching.frameNs.end());
            if (run == 0 || std::abs(done.totalMs - nominal) >= std::abs(furthest.totalMs - nominal))
                furthest = done;
        }
        if (furthest.frames != FramesPerShuffle)
            std::printf("(WaitTime %d: %d frames were seen, not %d)\n", waitTime, furthest.frames, FramesPerShuffle);
        std::printf("%8d %8d %9.1f %7.4f %8.1f %9.1f %7.1f %11.3f %11.3f %11.3f %11.3f\n", waitTime, nominal,
                    furthest.totalMs, furthest.totalMs / nominal, furthest.pauseMs, furthest.framesMs,
                    furthest.totalMs - furthest.pauseMs - furthest.framesMs, percentileMs(paints, 0.5),
                    percentileMs(paints, 1.0), percentileMs(frames, 0.5), percentileMs(frames, 1.0));
    }
    std::printf("(ms. measured, ratio, pause, frames and rest: the run furthest from nominal, whose time is the\n"
                " %u ms pause, its %d frames of frameMs(WaitTime), and the rest; paint and frame: over %d frames\n"
                " a row)\n",
                ShufflePause, FramesPerShuffle, runs * FramesPerShuffle);
    // A late pause is rare but long, so each one is counted.
    const auto late = std::count_if(pauses.begin(), pauses.end(),
                                    [](qint64 ns) { return isLate(ns); });
    std::printf("The shuffles' pauses: %.1f ms median, %.1f ms worst; %d of %d over %lld ms\n",
                percentileMs(pauses, 0.5), percentileMs(pauses, 1.0), int(late), int(pauses.size()),
                ShufflePause + LateNs / 1'000'000);
    // The first shuffle after start-up may pay once for what later ones find ready.
    const qint64 firstRest = rests.front();
    rests.erase(rests.begin());
    std::printf("The shuffles' rest: %.1f ms in the first; %.1f ms median, %.1f ms worst in the other %d\n",
                firstRest / 1e6, percentileMs(rests, 0.5), percentileMs(rests, 1.0), int(rests.size()));
    if (trace)
        trace->printSummary();
    setClock(nullptr);
    printClockTicks(system);
    printPauses(system);
    std::fflush(stdout);
    return 0;
}
