// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

// The game state, read and assigned directly by every unit.
extern int32_t Coins;
extern int32_t PlayCount;
extern int32_t BestCount;
extern int32_t HitCount;
extern int32_t MissCount;
extern int32_t BetCoins;
extern int32_t DoubleCount;
extern int32_t WaitTime;
extern int32_t GameMode;
extern QString AppPath;

// GameMode codes; 4 belongs to no phase.
constexpr int32_t gmSelectBet = 1;
constexpr int32_t gmShuffle = 2;
constexpr int32_t gmSelectCard = 3;
constexpr int32_t gmDoubleBet = 5;
constexpr int32_t gmGameOver = 6;
constexpr int32_t gmGameClear = 7;

constexpr int32_t StartCoins = 10;
constexpr int32_t StartWaitTime = 17;

/** Gives the state the values of a new game; BestCount and AppPath stay. */
void ResetGame();
