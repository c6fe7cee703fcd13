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
};

/** Replaces the clock; nullptr restores the system clock. */
void setClock(Clock *clock);
Clock &currentClock();

uint32_t timeGetTime();
void Sleep(uint32_t ms);

/** Lets the dispatcher notice input that a pause held back. */
void wakeEventDispatcher();
