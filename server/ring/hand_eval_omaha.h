// Omaha-family high hands (Omaha with 4, 5 or 6 hole cards, Courchevel):
// the best five-card hand made of exactly two hole cards and three board cards.
// Two paths give the same integers: the category routines below, and the
// evaluator the engines call (OmahaHandValue):
//
// The evaluator forms the ten board triples and every hole pair as suit-mask
// words (see hand_eval_high.h) and keeps the highest table-driven value of
// their unions. Empty board cards (a board not yet dealt out) count as no card,
// so a partial board gives the zero-padded value of what is there. The value
// uses the normal category order, never the 6+ rules.
//
// Pure; no allocation, no lock; safe from any thread.
#pragma once

#include <cstdint>

#include "server/ring/cards.h"
#include "server/ring/hand_eval_high.h"

constexpr int kMaxOmahaHole = 6;

// REQUIRES: hole points to holeCount codes, 2 <= holeCount <= 6 (others are
// clamped into that range).
int32_t OmahaHandValue(const TBoardCards& board, const TCard* hole, int holeCount);

// The category routines, each deciding one category from the counts of each
// rank in the hole and on the board (any order of cards; they sort their own
// copies). Each answers false when no two-and-three choice makes it.
bool OmahaStraightFlush(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
bool OmahaFourOfAKind(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
bool OmahaFullHouse(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
bool OmahaFlush(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount, char& suit);
bool OmahaStraight(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
bool OmahaThreeOfAKind(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
bool OmahaTwoPair(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
bool OmahaOnePair(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
// The two highest hole ranks and the three highest board ranks, high to low.
void OmahaHighCards(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount);
// The value by the category routines, tried from the straight flush down.
int32_t OmahaCascadeValue(const TBoardCards& board, const TCard* hole, int holeCount);
