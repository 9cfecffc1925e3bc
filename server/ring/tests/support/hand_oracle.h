// A brute-force hand oracle for the tests, written apart from the evaluators:
// it scores five cards by grouping their ranks (no category routines, no
// tables) and takes the best over every allowed choice of five cards.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "server/ring/cards.h"

// Five codes: high value (normal or 6+ order) and Razz value (ace as 1).
int32_t OracleHighFive(const TCard* five, bool holdem6);
int32_t OracleRazzFive(const TCard* five);
// Eight-or-better low of five codes, kNoLowValue unless five distinct ranks <= 8.
int32_t OracleLowFive(const TCard* five);

// Best (highest) high value over every five-card subset of n >= 5 cards.
int32_t OracleBestHigh(const TCard* cards, int n, bool holdem6);
// Best (lowest) Razz value over every five-card subset of n >= 5 cards.
int32_t OracleBestRazz(const TCard* cards, int n);
// Best over every choice of two hole and three board cards.
int32_t OracleOmahaHigh(const TBoardCards& board, const TCard* hole, int holeCount);
int32_t OracleOmahaLow(const TBoardCards& board, const TCard* hole, int holeCount);

// n distinct cards drawn from the deck (every code, or the 36 of the 6+ deck).
std::vector<TCard> DrawCards(std::mt19937_64& rng, int n, bool shortDeck = false);
