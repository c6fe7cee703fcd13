// SPDX-License-Identifier: MIT
// The shuffle's length as the rules in Unit_Variable.h give it, for the tests that watch the game
// from outside (a compositor's log, a real window, Pendrix.exe under Wine), the pacing benchmark
// and the browser check (through web_reference). tst_shuffle pins the values; everything else
// takes them from here.
#pragma once

#include "Unit_Variable.h"

namespace shuffletiming {

/** Frames of one swap: the two cards each turn half a circle. */
constexpr int FramesPerSwap = 180 / AngleStep;
/** The swap frames of one shuffle, after the frame that turns the cards face down. */
constexpr int SwapFrames = SwapsPerShuffle * FramesPerSwap;

/** From the bet to "Select ○ Card?": the pause, then the swap frames. */
constexpr int lengthMs(int waitTime = StartWaitTime)
{
    return int(ShufflePause) + SwapFrames * frameMs(waitTime);
}

} // namespace shuffletiming
