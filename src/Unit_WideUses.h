// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Geometry.h"

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <cstdint>
#include <limits>
#include <type_traits>

// Percentages and the card path are worked out in the x87 80-bit extended format: a 64-bit
// significand, each operation rounded to nearest, ties to even. Other formats round some halves
// the other way, so where long double is something else (a 128-bit quad on arm64 Linux, a plain
// double with MSVC or on Apple ARM) the same format is emulated in software with Boost.
//
// What is proven (tst_extended) is equal integer results, not equal bits: over the swept domain
// (every hit and miss count up to 2000, every radius up to 200 at every whole angle from -360
// to 720) each percentage and each pixel of the emulation equals the one computed with long
// double and glibc's cosl and sinl on x86-64, and a digest of them is held on every platform.

/** The 80-bit extended format in software: 64 significand bits and the x87 exponent range. */
using SoftExtended = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<64, boost::multiprecision::digit_base_2, void, std::int16_t, -16382, 16383>,
    boost::multiprecision::et_off>;

/** True where long double is the x87 extended format itself. */
inline constexpr bool HardwareExtended = std::numeric_limits<long double>::digits == 64
                                         && std::numeric_limits<long double>::max_exponent == 16384
                                         && std::numeric_limits<long double>::min_exponent == -16381;

/** The game's extended arithmetic: the hardware's where it has one, else the emulation. */
using Extended = std::conditional_t<HardwareExtended, long double, SoftExtended>;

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
