// SPDX-License-Identifier: MIT
#include "platform/base/Random.h"

#include "platform/base/Errors.h"

#include <QDateTime>

#include <random>

namespace {
// Shared state of every draw; until seeded it starts from the standard's default seed, so the
// sequence repeats each run.
std::mt19937 generator;
}

void Randomize()
{
    setRandSeed(uint32_t(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay()));
}

void setRandSeed(uint32_t seed)
{
    generator.seed(seed);
}

int32_t Random(int32_t range)
{
    if (range <= 0)
        throw ERangeError();
    // Rejection keeps every value equally likely.
    const uint32_t bound = uint32_t(range);
    // Largest multiple of bound within UINT32_MAX: for range 6 it is 4294967292, so the top four
    // draws are retried.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    uint32_t draw;
    do {
        draw = uint32_t(generator());
    } while (draw >= limit);
    return int32_t(draw % bound);
}
