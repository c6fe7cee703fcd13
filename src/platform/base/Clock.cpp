// SPDX-License-Identifier: MIT
#include "platform/base/Clock.h"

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
    uint32_t timeGetTime() override { return systemMilliseconds(); }

    // Serves paints, exposes and the window manager's ping, so the desktop never
    // takes the game for hung, while mouse, keys and close requests wait.
    void sleep(uint32_t ms) override
    {
        if (!QCoreApplication::instance()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return;
        }
        QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        // Its timer event is what ends WaitForMoreEvents at the deadline. Windows' dispatcher posts
        // a precise timer's event from winmm's thread and sends it at the start of the next pass,
        // which then waits again; so the timeout wakes the dispatcher, and this loop reads the clock.
        QTimer wake;
        wake.setTimerType(Qt::PreciseTimer);
        wake.setSingleShot(true);
        QObject::connect(&wake, &QTimer::timeout, [] { wakeEventDispatcher(); });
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

SystemClock desktopClock;
Clock *systemClock = &desktopClock;
Clock *activeClock = &desktopClock;

} // namespace

uint32_t systemMilliseconds()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setClock(Clock *clock)
{
    activeClock = clock ? clock : systemClock;
}

void setSystemClock(Clock *clock)
{
    const bool active = activeClock == systemClock;
    systemClock = clock ? clock : &desktopClock;
    if (active)
        activeClock = systemClock;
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

void IdleUntil(uint32_t time)
{
    activeClock->idleUntil(time);
}

void wakeEventDispatcher()
{
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}
