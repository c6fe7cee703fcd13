// SPDX-License-Identifier: MIT
// The page's clock: its waits give the thread to the browser, which draws and runs the page's
// handlers only then.
#include "platform/browser/Browser.h"

#include "platform/base/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <emscripten.h>

namespace {

// What the clock's waits did, for a page that asks (Module.pendrixTrace = []): each entry is
// [what, a, b, the page's time]. The check reads where a shuffle's time went from it.
enum Trace { PauseBegins = 1, PauseEnds = 2, FrameWaitBegins = 3, Slept = 4 };
EM_JS(void, pendrix_trace, (int what, double a, double b), {
    const trace = Module.pendrixTrace;
    if (trace)
        trace.push([what, a, b, performance.now()]);
});

// The page's waits. After a click or a key whose handling leaves a frame to draw, Chromium holds a
// page's timers and messages back until that frame is drawn, and a further click holds them again:
// hammered clicks starve a timer for tens of ms. The page's frames are never held back, so while
// input is that recent, a wait also watches the frames: the last one before its end spends what
// is left busy and ends it.
EM_JS(void, pendrix_wait_setup, (), {
    if (Module.pendrixWaits)
        return;
    const waits = Module.pendrixWaits = { inputAt: -1e9, lastFrame: 0, interval: 1000 / 60, current: null };
    const recent = now => now - waits.inputAt < 2 * waits.interval;
    const watch = wait => {
        if (wait.frame)
            return;
        wait.frame = requestAnimationFrame(stamp => {
            wait.frame = 0;
            const gap = stamp - waits.lastFrame;
            if (gap > 4 && gap < 40)
                waits.interval = gap;
            waits.lastFrame = stamp;
            const now = performance.now();
            if (waits.current !== wait || !recent(now))
                return;
            if (wait.until - now < waits.interval) {
                while (performance.now() < wait.until) {
                }
                wait.end();
            } else {
                watch(wait);
            }
        });
    };
    for (const type of ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click', 'keydown',
                        'keyup', 'touchstart', 'touchend'])
        addEventListener(type, () => {
            waits.inputAt = performance.now();
            if (waits.current)
                watch(waits.current);
        }, { capture: true, passive: true });
    // A wait until the page's time `until`: start(end) sets what ends it in the usual way.
    waits.race = (until, start) => new Promise(resume => {
        const wait = { until, frame: 0 };
        wait.end = () => {
            if (waits.current !== wait)
                return;
            waits.current = null;
            cancelAnimationFrame(wait.frame);
            resume();
        };
        waits.current = wait;
        if (recent(performance.now()))
            watch(wait);
        start(wait.end);
    });
});

// Gives the thread to the browser until ms from now.
EM_ASYNC_JS(void, pendrix_sleep, (double ms), {
    const waits = Module.pendrixWaits;
    let timer = 0;
    await waits.race(performance.now() + ms, end => { timer = setTimeout(end, ms); });
    clearTimeout(timer);
});

// Gives the thread to the browser for a moment. Firefox draws only when the thread is away as a
// frame falls due, so where there is time for it, that is a timer's shortest wait (nested five deep,
// as the page's waits are, a timer waits 4 ms). Otherwise it is a task of the page's scheduler, or
// a message the page posts to itself where there is none (WebKit): Chromium comes back to either
// after a frame it had due, Firefox before it.
EM_ASYNC_JS(void, pendrix_yield, (int timer), {
    const waits = Module.pendrixWaits;
    const resume = () => waits.resume && waits.resume();
    if (!waits.handOver) {
        if (globalThis.scheduler && scheduler.postTask) {
            waits.handOver = () => scheduler.postTask(resume, { priority: 'user-visible' });
        } else {
            const channel = new MessageChannel();
            channel.port1.onmessage = resume;
            waits.handOver = () => channel.port2.postMessage(0);
        }
    }
    await waits.race(performance.now(), end => {
        waits.resume = end;
        if (timer)
            setTimeout(resume, 0);
        else
            waits.handOver();
    });
    waits.resume = null;
});
class BrowserClock : public Clock
{
public:
    uint32_t timeGetTime() override { return systemMilliseconds(); }

    BrowserClock() { pendrix_wait_setup(); }

    // A page draws and runs its handlers only while the thread is given to the browser, which
    // asyncify does here; Qt's own wait is not woken by its timers then. Input that arrives
    // meanwhile reaches the windows at once and is held there (DirectInputHolder).
    void sleep(uint32_t ms) override
    {
        pendrix_trace(PauseBegins, ms, 0);
        const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (deadline.hasExpired())
                break;
            const qint64 left = deadline.remainingTime();
            if (left > BusyMs)
                giveThreadAway(uint32_t(left - BusyMs));
        }
        pendrix_trace(PauseEnds, ms, 0);
        wakeEventDispatcher();
    }

    void idleUntil(uint32_t time) override
    {
        if (time != m_frameEnd) {
            m_frameEnd = time;
            m_handedOver = false;
            pendrix_trace(FrameWaitBegins, time, 0);
        }
        const int32_t left = int32_t(time - timeGetTime());
        if (left > BusyMs) {
            giveThreadAway(uint32_t(left - BusyMs));
            m_handedOver = true;
        } else if (!m_handedOver) {
            // A frame too short to sleep in is handed over once, or the browser would draw none
            // of them: for a timer's shortest wait where that ends in time, else for a moment.
            pendrix_yield(left >= TimerMs + LateMs);
            m_handedOver = true;
        }
    }

private:
    // The browser's timers wake late, by a millisecond or two and more while it draws: the last
    // milliseconds of a wait are spent busy, so that pauses and frames keep their length.
    static constexpr int32_t BusyMs = 6;
    // A timer set from a timer's callback nested five deep waits at least this long, and wakes
    // about this much late.
    static constexpr int32_t TimerMs = 4;
    static constexpr int32_t LateMs = 1;

    static void giveThreadAway(uint32_t ms)
    {
        const double asleep = emscripten_get_now();
        pendrix_sleep(ms);
        pendrix_trace(Slept, ms, asleep);
    }

    uint32_t m_frameEnd = 0;
    bool m_handedOver = false;
};

} // namespace

Clock &browserClock()
{
    static BrowserClock clock;
    return clock;
}
