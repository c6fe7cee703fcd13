// SPDX-License-Identifier: MIT
#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

class SystemClock : public Clock
{
public:
    uint32_t timeGetTime() override
    {
        using namespace std::chrono;
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    // Serves paints, exposes and the window manager's ping, so the desktop never
    // takes the game for hung, while mouse, keys and close requests wait.
    void sleep(uint32_t ms) override
    {
        if (!QCoreApplication::instance()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        // Nothing connects to it: its timer event is what wakes WaitForMoreEvents at the deadline.
        QTimer wake;
        wake.setTimerType(Qt::PreciseTimer);
        wake.setSingleShot(true);
        wake.start(int(ms));
        while (!deadline.hasExpired()) {
            // A timer may fire before the deadline by this clock (under Wine, Qt's precise timers
            // fire a few ms early); then nothing else may wake the loop, so it is set for what is left.
            if (!wake.isActive())
                wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents
                                            | QEventLoop::WaitForMoreEvents);
        }
        wakeEventDispatcher();
    }
};

SystemClock systemClock;
Clock *activeClock = &systemClock;

} // namespace

void setClock(Clock *clock)
{
    activeClock = clock ? clock : &systemClock;
}

Clock &currentClock()
{
    return *activeClock;
}

uint32_t timeGetTime()
{
    return activeClock->timeGetTime();
}

void Sleep(uint32_t ms)
{
    activeClock->sleep(ms);
}

void wakeEventDispatcher()
{
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
