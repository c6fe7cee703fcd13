// SPDX-License-Identifier: MIT
#include "Unit_Variable.h"

// Holds the game state that both forms and the record file's code share, and ranks records by
// fewest plays.
int32_t Coins = 0;
int32_t PlayCount = 0;
int32_t BestCount = 0;
int32_t HitCount = 0;
int32_t MissCount = 0;
int32_t BetCoins = 0;
int32_t DoubleCount = 0;
int32_t WaitTime = 0;
int32_t GameMode = 0;
QString AppPath;

void ResetGame()
{
    Coins = StartCoins;
    PlayCount = 0;
    HitCount = 0;
    MissCount = 0;
    BetCoins = 0;
    DoubleCount = 0;
    WaitTime = StartWaitTime;
    GameMode = gmSelectBet;
}

bool HasRecord()
{
    return BestCount > 0;
}

// A tie does not count: against a best of 40, 39 wins and 40 does not.
bool isBetterRecord(int32_t plays)
{
    return plays > 0 && (!HasRecord() || plays < BestCount);
}
