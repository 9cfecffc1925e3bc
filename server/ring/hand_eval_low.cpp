#include "server/ring/hand_eval_low.h"

#include <algorithm>

bool OmahaLow(const TCard* hole, const TBoardCards& board, int holeCount, TLowRanks& ranks) {
  holeCount = std::clamp(holeCount, 0, 6);
  unsigned inHole = 0, onBoard = 0;  // bit i: a card of low rank i
  for (int i = 0; i < holeCount; ++i) inHole |= 1u << LowRank(hole[i]);
  for (TCard c : board) onBoard |= 1u << LowRank(c);
  ranks = {15, 15, 15, 15, 15};
  int taken = 0, holeUsed = 0, boardUsed = 0;
  // Lowest ranks first; a rank both sides hold is taken without deciding its
  // side, which is always possible while no side is over its quota and at
  // most five ranks are taken.
  for (int r = 1; r <= 8 && taken < 5; ++r) {
    const bool h = inHole & (1u << r), b = onBoard & (1u << r);
    if (h && b) {
      ranks[taken++] = r;
    } else if (h) {
      if (holeUsed < 2) ++holeUsed, ranks[taken++] = r;
    } else if (b) {
      if (boardUsed < 3) ++boardUsed, ranks[taken++] = r;
    }
  }
  if (taken == 5) return true;
  ranks = {15, 15, 15, 15, 15};
  return false;
}

int32_t OmahaLowHandValue(const TBoardCards& board, const TCard* hole, int holeCount) {
  TLowRanks r;
  if (!OmahaLow(hole, board, holeCount, r) || r[4] > 8) return kNoLowValue;
  return r[4] * 0x10000 + r[3] * 0x1000 + r[2] * 0x100 + r[1] * 0x10 + r[0];
}

namespace {

// Writes the held ranks grouped: four of a kind, then three, two, one; each
// group from the highest rank down, each rank as many times as held.
int Group(const int (&count)[14], int (&out)[7]) {
  int n = 0;
  for (int times = 4; times >= 1; --times)
    for (int r = 13; r >= 1; --r)
      if (count[r] == times)
        for (int k = 0; k < times; ++k) out[n++] = r;
  return n;
}

}  // namespace

int32_t RazzHandValue(const std::array<int, 7>& ranks) {
  int count[14] = {};
  for (int r : ranks)
    if (r >= 1 && r <= 13 && count[r] < 4) ++count[r];
  int e[7] = {};
  int n = Group(count, e);
  if (n == 0) return 0;
  while (n == 7 || n == 6) {  // drop the highest card of the largest group
    --count[e[0]];
    n = Group(count, e);
  }
  for (int i = n; i < 5; ++i) e[i] = 0;
  int cat = 1;
  if (n > 3 && e[0] == e[3]) cat = 8;
  else if (n > 4 && e[0] == e[2] && e[3] == e[4]) cat = 7;
  else if (n > 2 && e[0] == e[2]) cat = 4;
  else if (n > 3 && e[0] == e[1] && e[2] == e[3]) cat = 3;
  else if (n > 1 && e[0] == e[1]) cat = 2;
  return MakeHandValue(cat, e[0], e[1], e[2], e[3], e[4]);
}

namespace {

// The five lowest ranks of a mask (bit r - 1 for rank r, ace 1), high to low
// as the nibbles of a hand without a pair.
constexpr std::array<int32_t, 8192> MakeLowFive() {
  std::array<int32_t, 8192> t{};
  for (uint32_t m = 0; m < 8192; ++m) {
    int ranks[5] = {}, n = 0;
    for (int r = 1; r <= 13 && n < 5; ++r)
      if (m & (1u << (r - 1))) ranks[n++] = r;
    if (n == 5) t[m] = MakeHandValue(1, ranks[4], ranks[3], ranks[2], ranks[1], ranks[0]);
  }
  return t;
}

constexpr std::array<int32_t, 8192> kLowFive = MakeLowFive();

}  // namespace

int32_t RazzCardsValue(const THoleCards& cards, bool allCards) {
  std::array<int, 7> r{};
  uint32_t present = 0;
  for (size_t i = 0; i < 7; ++i)
    if (allCards || (i >= 2 && i <= 5)) {
      r[i] = LowRank(cards[i]);
      if (r[i]) present |= 1u << (r[i] - 1);
    }
  // Five different ranks among the cards always give the five lowest of them,
  // without a pair.
  if (const int32_t v = kLowFive[present]) return v;
  return RazzLowGuard(RazzHandValue(r));
}
