// SPDX-License-Identifier: MIT
#include "Unit_WideUses.h"

#include "platform/Errors.h"

#include <cmath>
#include <utility>

namespace {

// pi/180 rounded once, to the nearest extended value.
constexpr long double DegToRad = 0.0174532925199432957692369076848861271344L;

int64_t truncToInt64(long double x)
{
    const long double t = std::trunc(x);
    if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L))
        throw ERangeError();
    return int64_t(t);
}

} // namespace

int64_t RoundOff(long double X)
{
    if (X < 0.0L)
        return truncToInt64(X - 0.5L);
    return truncToInt64(X + 0.5L);
}

TPoint CirclePoint(int32_t CX, int32_t CY, int32_t R, int32_t Angle)
{
    const long double radians = static_cast<long double>(checkedNeg(Angle)) * DegToRad;
    const long double dx = static_cast<long double>(R) * cosl(radians);
    const long double dy = static_cast<long double>(R) * sinl(radians);
    const int64_t x = checkedAdd<int64_t>(CX, RoundOff(dx));
    const int64_t y = checkedAdd<int64_t>(CY, RoundOff(dy));
    return TPoint{checkedNarrow(x), checkedNarrow(y)};
}

void SwapByte(uint8_t &A, uint8_t &B)
{
    std::swap(A, B);
}
