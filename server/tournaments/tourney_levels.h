// Pure helpers of the tournament's levels and clocks (tourney_levels.cpp),
// shared by the tournament and the information packet. Safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "server/core/money.h"

// The Blinds setting as per-level arrays: levels separated by ",", each
// small "/" big "/" ante; every part trimmed and read as a whole number, 0
// when it is not one (a level with a single "/" has big blind 0 and the text
// after the "/" as its ante). An empty setting is one level 1/2/0. A negative
// part reads as 0 and FirstNegativeLevel names the first level holding one
// (0 for none).
void ParseBlindsText(std::string_view Blinds, std::vector<TMoney>& SB, std::vector<TMoney>& BB,
                     std::vector<TMoney>& Ante, int& FirstNegativeLevel);

// The integer written before the first "-" of Text (the whole text when it
// has none), trimmed; 0 when it is not a number.
int LeadingNumber(std::string_view Text);

// Seconds left in a level of LevelDuration minutes begun at tick LevelStart,
// with PauseTime ms of pause in progress; never below 0. Unsigned 32-bit
// arithmetic, so it holds across the tick's wrap.
uint32_t LevelSecondsLeft(uint32_t Now, uint32_t LevelStart, uint32_t PauseTime, uint32_t LevelDuration);
