// SPDX-License-Identifier: MIT
#pragma once

#include "platform/base/Extended.h"
#include "platform/base/Geometry.h"

#include <cstdint>

// Percentages and the card path are worked out in the x87 80-bit extended format (Extended), as
// the hardware has it or emulated where it does not.
//
// What is proven (tst_extended) is equal integer results, not equal bits: over the swept domain
// (every hit and miss count up to 2000, every radius up to 200 at every whole angle from -360
// to 720) each percentage and each pixel of the emulation equals the one computed with long
// double and glibc's cosl and sinl on x86-64, and a digest of them is held on every platform.

/** Rounds to the nearest integer, halves away from zero. */
int64_t RoundOff(Extended X);
/** The point at Angle degrees on the circle around (CX, CY), anticlockwise on screen. */
TPoint CirclePoint(int32_t CX, int32_t CY, int32_t R, int32_t Angle);
/** Part as a percentage of Whole (> 0): the quotient, times 100, then RoundOff. */
int64_t RoundedPercent(int32_t Part, int32_t Whole);
void SwapByte(uint8_t &A, uint8_t &B);

// The same routines in a chosen arithmetic, long double or SoftExtended, so that a test can
// hold the emulation against the hardware. The game calls the plain ones above.
template<class F> int64_t RoundOffIn(const F &X);
template<class F> TPoint CirclePointIn(int32_t CX, int32_t CY, int32_t R, int32_t Angle);
template<class F> int64_t RoundedPercentIn(int32_t Part, int32_t Whole);
/** pi/180 rounded once to the nearest extended value. */
template<class F> F DegToRad();

extern template int64_t RoundOffIn<long double>(const long double &);
extern template TPoint CirclePointIn<long double>(int32_t, int32_t, int32_t, int32_t);
extern template int64_t RoundedPercentIn<long double>(int32_t, int32_t);
extern template long double DegToRad<long double>();
extern template int64_t RoundOffIn<SoftExtended>(const SoftExtended &);
extern template TPoint CirclePointIn<SoftExtended>(int32_t, int32_t, int32_t, int32_t);
extern template int64_t RoundedPercentIn<SoftExtended>(int32_t, int32_t);
extern template SoftExtended DegToRad<SoftExtended>();
