// SPDX-License-Identifier: MIT
#include "Unit_WideUses.h"

#include "platform/base/Errors.h"

#include <cmath>
#include <utility>

namespace {

// GCC merges the two calls into one sincosl: glibc's, not the x87 fcos and fsin instructions,
// which give other last bits at many angles, though never another pixel of the sweep.
long double extCos(long double x)
{
    return cosl(x);
}

long double extSin(long double x)
{
    return sinl(x);
}

template<class F> int64_t truncToInt64(const F &x)
{
    using std::ldexp;
    using std::trunc;
    const F t = trunc(x);
    const F limit = ldexp(F(1), 63);
    if (!(t >= -limit && t < limit))
        throw ERangeError();
    return static_cast<int64_t>(t);
}

} // namespace

template<class F> F DegToRad()
{
    // 0x8efa351294e9c8ae * 2^-69: the 64-bit significand of pi/180, nearest, written out so
    // that no wider or narrower literal is rounded on the way.
    using std::ldexp;
    return ldexp(F(UINT64_C(0x8efa351294e9c8ae)), -69);
}

template<class F> int64_t RoundOffIn(const F &X)
{
    if (X < F(0))
        return truncToInt64(F(X - F(0.5)));
    return truncToInt64(F(X + F(0.5)));
}

template<class F> TPoint CirclePointIn(int32_t CX, int32_t CY, int32_t R, int32_t Angle)
{
    const F radians = F(checkedNeg(Angle)) * DegToRad<F>();
    const F dx = F(R) * extCos(radians);
    const F dy = F(R) * extSin(radians);
    const int64_t x = checkedAdd<int64_t>(CX, RoundOffIn(dx));
    const int64_t y = checkedAdd<int64_t>(CY, RoundOffIn(dy));
    return TPoint{checkedNarrow(x), checkedNarrow(y)};
}

template<class F> int64_t RoundedPercentIn(int32_t Part, int32_t Whole)
{
    const F share = F(Part) / F(Whole);
    return RoundOffIn(F(share * F(100)));
}

template int64_t RoundOffIn<long double>(const long double &);
template TPoint CirclePointIn<long double>(int32_t, int32_t, int32_t, int32_t);
template int64_t RoundedPercentIn<long double>(int32_t, int32_t);
template long double DegToRad<long double>();
template int64_t RoundOffIn<SoftExtended>(const SoftExtended &);
template TPoint CirclePointIn<SoftExtended>(int32_t, int32_t, int32_t, int32_t);
template int64_t RoundedPercentIn<SoftExtended>(int32_t, int32_t);
template SoftExtended DegToRad<SoftExtended>();

int64_t RoundOff(Extended X)
{
    return RoundOffIn(X);
}

TPoint CirclePoint(int32_t CX, int32_t CY, int32_t R, int32_t Angle)
{
    return CirclePointIn<Extended>(CX, CY, R, Angle);
}

int64_t RoundedPercent(int32_t Part, int32_t Whole)
{
    return RoundedPercentIn<Extended>(Part, Whole);
}

void SwapByte(uint8_t &A, uint8_t &B)
{
    std::swap(A, B);
}
