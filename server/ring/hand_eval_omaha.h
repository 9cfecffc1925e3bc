// Omaha-family high hands (Omaha with 4, 5 or 6 hole cards, Courchevel):
// the best five-card hand made of exactly two hole cards and three board cards.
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

constexpr int kMaxOmahaHole = 6;

// REQUIRES: hole points to holeCount codes, 2 <= holeCount <= 6 (others are
// clamped into that range).
int32_t OmahaHandValue(const TBoardCards& board, const TCard* hole, int holeCount);
