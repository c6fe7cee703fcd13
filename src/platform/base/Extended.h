// SPDX-License-Identifier: MIT
#pragma once

#include <boost/multiprecision/cpp_bin_float.hpp>

#include <cstdint>
#include <limits>
#include <type_traits>

// The run-time library's extended format: the x87 80-bit format, a 64-bit significand, each
// operation rounded to nearest, ties to even. Other formats round some halves the other way, so
// where long double is something else (a 128-bit quad on arm64 Linux and in a browser, a plain
// double with MSVC or on Apple ARM) the same format is emulated in software with Boost.

/** The 80-bit extended format in software: 64 significand bits and the x87 exponent range. */
using SoftExtended = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<64, boost::multiprecision::digit_base_2, void, std::int16_t, -16382, 16383>,
    boost::multiprecision::et_off>;

/** True where long double is the x87 extended format itself. */
inline constexpr bool HardwareExtended = std::numeric_limits<long double>::digits == 64
                                         && std::numeric_limits<long double>::max_exponent == 16384
                                         && std::numeric_limits<long double>::min_exponent == -16381;

/** The extended format the game computes in: the hardware's where it has one, else the emulation. */
using Extended = std::conditional_t<HardwareExtended, long double, SoftExtended>;

/** Cosine and sine in the emulated format, of an angle in radians; cosl and sinl stand in the hardware's. */
SoftExtended extCos(const SoftExtended &x);
SoftExtended extSin(const SoftExtended &x);
