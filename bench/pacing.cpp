// SPDX-License-Identifier: MIT
// Pacing benchmark: real shuffles in a real window, against their nominal durations, and
// what drawing and pushing one frame costs.
#include "Fom_Main.h"
#include "Fom_Sub.h"
#include "Unit_Variable.h"
#include "platform/Clock.h"
#include "platform/Application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

constexpr int FramesPerSwap = 18;
constexpr int Swaps = 5;

/**
 * The system clock, watched: a frame's work runs from the stamp taken after one wait to
 * the first reading of the next wait.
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
            costsNs.push_back(now - m_stampNs);
            m_state = State::Wait;
            [[fallthrough]];
        case State::Wait:
            if (int64_t(uint32_t(value - m_stampValue)) > int64_t(WaitTime))
                m_state = ++m_frame % FramesPerSwap == 0 ? State::SwapStart : State::Stamp;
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
        m_system->sleep(ms);
        m_state = State::Stamp;
    }

    void start(Clock &system)
    {
        m_system = &system;
        m_timer.start();
        costsNs.clear();
        m_frame = 0;
    }

    std::vector<qint64> costsNs;

private:
    enum class State { Stamp, Work, Wait, SwapStart };

    Clock *m_system = nullptr;
    QElapsedTimer m_timer;
    State m_state = State::Stamp;
    uint32_t m_stampValue = 0;
    qint64 m_stampNs = 0;
    int m_frame = 0;
};

double percentile(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[size_t(p * double(values.size() - 1))] / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareWindowSystem();
    QApplication qtApp(argc, argv);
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
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::printf("Shuffle pacing, bet click to \"Select ○ Card?\", %d runs each (%s)\n", runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%8s %12s %12s %8s %16s %15s\n", "WaitTime", "nominal ms", "measured ms", "ratio",
                "frame median ms", "frame worst ms");
    for (int waitTime : {17, 14, 11, 8, 5}) {
        std::vector<qint64> costs;
        double worstRatio = 1.0;
        double measuredMs = 0;
        const int nominal = 500 + Swaps * FramesPerSwap * (waitTime + 1);
        for (int run = 0; run < runs; ++run) {
            watching.start(system);
            WaitTime = waitTime;
            QElapsedTimer elapsed;
            elapsed.start();
            Form_Main->StartShuffle();
            const double ms = elapsed.nsecsElapsed() / 1e6;
            costs.insert(costs.end(), watching.costsNs.begin(), watching.costsNs.end());
            if (std::abs(ms / nominal - 1.0) >= std::abs(worstRatio - 1.0) || run == 0) {
                worstRatio = ms / nominal;
                measuredMs = ms;
            }
        }
        std::printf("%8d %12d %12.1f %8.4f %16.3f %15.3f\n", waitTime, nominal, measuredMs, worstRatio,
                    percentile(costs, 0.5), percentile(costs, 1.0));
    }
    std::printf("(measured and ratio: the run furthest from nominal; frame costs over %d frames a row)\n",
                runs * Swaps * FramesPerSwap);
    setClock(nullptr);
    return 0;
}
