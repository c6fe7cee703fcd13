// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

/** The millisecond clock and the blocking pause; tests swap in a virtual one. */
class Clock
{
public:
    virtual ~Clock() = default;
    /** Milliseconds of a free-running 32-bit counter; it wraps to 0. */
    virtual uint32_t timeGetTime() = 0;
    /** Blocks for the given time while holding user input back. */
    virtual void sleep(uint32_t ms) = 0;
    /** See IdleUntil; a clock whose screen shows each frame at once does nothing. */
    virtual void idleUntil(uint32_t) {}
};

/** Replaces the clock; nullptr restores the system clock. */
void setClock(Clock *clock);
/** Makes clock the system clock, where the target has its own (a web page); nullptr restores the desktop's. */
void setSystemClock(Clock *clock);
/** The free-running millisecond counter of the machine, which a system clock reads. */
uint32_t systemMilliseconds();
Clock &currentClock();

uint32_t timeGetTime();
void Sleep(uint32_t ms);

/**
 * Called by a busy wait for the clock to reach time. Where the screen shows a frame only once the
 * thread is given away (a web page), it gives the thread away until then, holding user input back
 * as a pause does; elsewhere it returns at once and the wait stays busy.
 */
void IdleUntil(uint32_t time);

/** Lets the dispatcher notice input that a pause held back. */
void wakeEventDispatcher();
