// SPDX-License-Identifier: MIT
#include "platform/base/Extended.h"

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
