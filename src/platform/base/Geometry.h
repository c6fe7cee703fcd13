// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

/** A point in pixels. */
struct TPoint
{
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint &) const = default;
};

/** A rectangle as left, top, right, bottom; it covers columns Left..Right-1 and rows Top..Bottom-1. */
struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TRect &) const = default;
};
