// SPDX-License-Identifier: MIT
#include "platform/Extended.h"

namespace {

// Sine and cosine of the emulated format: worked out with a 128-bit significand and rounded once
// to 64 bits. That is not always correctly rounded: near the zeros of cos and sin (cos at -90,
// 90 and 450 degrees, sin at -360, -180, 180, 360 and 720) it is 1 to 3 units in the last place
// off. Nor does it equal glibc's cosl and sinl bit for bit, which are not correctly rounded
// either. A last bit shows only where R * cos or R * sin is within a few units of a half pixel;
// tst_extended holds every pixel of the card path's sweep equal to glibc's.
using WideFloat = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<128, boost::multiprecision::digit_base_2>, boost::multiprecision::et_off>;

} // namespace

SoftExtended extCos(const SoftExtended &x)
{
    return SoftExtended(cos(WideFloat(x)));
}

SoftExtended extSin(const SoftExtended &x)
{
    return SoftExtended(sin(WideFloat(x)));
}

#ifdef __EMSCRIPTEN__
namespace {

// A browser compiles each function of the page at its first call. The emulated sine and cosine
// are some ninety of them, and their first call would fall in the first frame of the page's first
// shuffle, making it some 20 ms long; so they and the format's arithmetic are called once while the
// page loads, over the angles the cards turn through.
SoftExtended warmUp()
{
    SoftExtended sum = 0;
    for (int degrees = 0; degrees <= 360; degrees += 10) {
        const SoftExtended radians = SoftExtended(-degrees) / SoftExtended(57.29577951308232);
        sum += SoftExtended(100) * extCos(radians) + SoftExtended(100) * extSin(radians) - SoftExtended(0.5);
    }
    return trunc(sum / SoftExtended(3));
}

// Volatile, so that the work is not left out as unused.
[[maybe_unused]] const volatile bool warmedUp = warmUp() < ldexp(SoftExtended(1), 63);

} // namespace
#endif
