// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <limits>

// Percentages and the card path are worked out in the x87 80-bit format; other
// formats round some halves the other way.
static_assert(std::numeric_limits<long double>::digits == 64,
              "Pendrix needs long double to be the 80-bit extended format (64-bit significand); "
              "build with GCC or Clang on x86 or x86-64.");

/** Rounds to the nearest integer, halves away from zero. */
int64_t RoundOff(long double X);
/** The point at Angle degrees on the circle around (CX, CY), anticlockwise on screen. */
TPoint CirclePoint(int32_t CX, int32_t CY, int32_t R, int32_t Angle);
void SwapByte(uint8_t &A, uint8_t &B);
