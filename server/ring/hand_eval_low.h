// Low hands: the eight-or-better low of the hi-lo flop games and the Razz
// (ace-to-five) low over seven cards. Ranks count the ace as 1.
//
// Omaha low value: r5 x 0x10000 + r4 x 0x1000 + r3 x 0x100 + r2 x 0x10 + r1
// for the five distinct low ranks r1 < ... < r5 (all 8 or lower), so the
// highest low card is most significant; kNoLowValue when there is no low.
//
// Razz value: category x 0x100000 + the five ranks in deciding order (1 no
// pair, 2 pair, 3 two pair, 4 trips, 7 full house, 8 quads; larger groups
// first, each group high to low). RazzHandValue gives 0 for a hand without
// cards; that 0 must never be compared as a low: every caller goes through
// RazzLowGuard (RazzCardsValue does), which makes it kNoLowValue.
//
// Pure; no allocation, no lock; safe from any thread.
#pragma once

#include <array>
#include <cstdint>

#include "server/ring/cards.h"

using TLowRanks = std::array<int, 5>;  // ascending; 15 five times when there is no low

// Eight-or-better low of exactly two hole and three board cards. Answers
// whether there is one.
// REQUIRES: hole points to holeCount codes (2..6).
bool OmahaLow(const TCard* hole, const TBoardCards& board, int holeCount, TLowRanks& ranks);
// The packed value of OmahaLow, or kNoLowValue.
int32_t OmahaLowHandValue(const TBoardCards& board, const TCard* hole, int holeCount);

// Razz value of seven ranks (ace as 1, 0 for a missing card); 0 without cards.
int32_t RazzHandValue(const std::array<int, 7>& ranks);
// The guard every Razz comparison goes through: 0 (no cards) -> kNoLowValue.
constexpr int32_t RazzLowGuard(int32_t value) { return value == 0 ? kNoLowValue : value; }
// Guarded Razz value of a seat's seven card codes; without allCards only the
// cards showing count (the first two and the seventh left out).
int32_t RazzCardsValue(const THoleCards& cards, bool allCards);

// Rank with the ace as 1 (0 for no card).
constexpr int LowRank(TCard c) {
  const int r = CardRank(c);
  return r == 14 ? 1 : r;
}
