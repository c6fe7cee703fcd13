// SPDX-License-Identifier: MIT
#pragma once

#include "platform/base/Clock.h"

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <vector>

/**
 * A clock that moves only when the game looks at it: every reading costs a quarter of a
 * millisecond, as a busy loop polling the clock would, and a pause moves it by the pause.
 */
class VirtualClock : public Clock
{
public:
    static constexpr uint64_t ReadingCostUs = 250;

    explicit VirtualClock(uint64_t startMs = 1000) : m_us(startMs * 1000) {}

    uint32_t timeGetTime() override
    {
        const auto ms = uint32_t(m_us / 1000);
        m_us += ReadingCostUs;
        if (onReading)
            onReading(ms);
        return ms;
    }

    void sleep(uint32_t ms) override
    {
        pauses.push_back(ms);
        if (onPause)
            onPause(ms);
        m_us += uint64_t(ms) * 1000;
        // Like the real pause: the window is served, input is held back.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        wakeEventDispatcher();
    }

    uint64_t nowMs() const { return m_us / 1000; }

    std::vector<uint32_t> pauses;
    std::function<void(uint32_t ms)> onReading;
    std::function<void(uint32_t ms)> onPause;

private:
    uint64_t m_us;
};
