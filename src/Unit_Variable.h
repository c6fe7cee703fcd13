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

// The rules and timings of play, all fixed. Times are in milliseconds.
constexpr int32_t StartCoins = 10;
/** A bet phase that begins with this many coins or more clears the game. */
constexpr int32_t ClearCoins = 1000;
/** After a hit on the last of these, the stake is paid with no further offer. */
constexpr int32_t MaxDoubleUps = 4;
/** The frame pacing of the shuffle after a bet; each accepted double-up takes WaitTimeStep off. */
constexpr int32_t StartWaitTime = 17;
constexpr int32_t WaitTimeStep = 3;
/** How long a shuffle frame lasts: until the clock reads more than waitTime ms past its start. */
constexpr int32_t frameMs(int32_t waitTime)
{
    return waitTime + 1;
}
/** Cards face down, still, before the first swap. */
constexpr uint32_t ShufflePause = 500;
constexpr int SwapsPerShuffle = 5;
/** Degrees the two cards turn each frame; 180 / AngleStep frames make a swap. */
constexpr int32_t AngleStep = 10;
/** How long "Hit!" or "Miss!" shows. */
constexpr uint32_t ResultPause = 2000;
/** How long "GameOver" or "GameClear!" shows before a new game. */
constexpr uint32_t GameEndPause = 5000;

/** Gives the state the values of a new game; BestCount and AppPath stay. */
void ResetGame();
/** Whether BestCount is a record: a count of 0 or less, as a record file may hold, is none. */
bool HasRecord();
/** Whether a clear with this many plays beats BestCount: fewer plays, or any where there is no record. */
bool isBetterRecord(int32_t plays);
