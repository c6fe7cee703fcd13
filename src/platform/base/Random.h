// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

/** Seeds the generator from the milliseconds since midnight, UTC. */
void Randomize();
/** Seeds the generator with a fixed value. */
void setRandSeed(uint32_t seed);
/** A uniformly distributed integer from 0 to range - 1. */
int32_t Random(int32_t range);
