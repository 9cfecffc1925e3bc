/*
 * Computes poker hand values by brute force: every five-card choice is valued on its own and the
 * best one kept. A five-card valuer turns cards into ranks, groups equal ranks, picks a category
 * and packs it with the ranks in order of weight, so plain integer comparison ranks hands. The
 * best-of functions feed it each allowed choice, keeping the maximum for high and the minimum for
 * razz and low. Cards run from 1 to 52, four suits to a rank, so 1 is a deuce and 52 an ace (14).
 */
#include "server/ring/tests/support/hand_oracle.h"

#include <algorithm>
#include <utility>

namespace {

// (count, rank) groups, largest group first, then higher rank first.
struct GroupList {
  std::pair<int, int> g[5];
  int size = 0;
  const std::pair<int, int>& operator[](int i) const { return g[i]; }
  const std::pair<int, int>* begin() const { return g; }
  const std::pair<int, int>* end() const { return g + size; }
};

GroupList Groups(const int* ranks) {
  GroupList l;
  for (int i = 0; i < 5; ++i) {
    int j = 0;
    while (j < l.size && l.g[j].second != ranks[i]) ++j;
    if (j == l.size) l.g[l.size++] = {1, ranks[i]};
    else ++l.g[j].first;
  }
  // Pairs compare by count, then rank, so K K A 7 3 sorts as (2,13), (1,14), (1,7), (1,3): the
  // pair outweighs the higher ace.
  std::sort(l.g, l.g + l.size, std::greater<>());
  for (int j = l.size; j < 5; ++j) l.g[j] = {0, 0};
  return l;
}

int32_t Pack(int cat, const int* n) { return MakeHandValue(cat, n[0], n[1], n[2], n[3], n[4]); }

// Writes each rank as often as it occurs, pairs and trips first; the counts add up to five, so n
// is always filled.
int32_t Expand(int cat, const GroupList& g) {
  int n[5], k = 0;
  for (auto& [count, rank] : g)
    for (int i = 0; i < count; ++i) n[k++] = rank;
  return Pack(cat, n);
}

}  // namespace

int32_t OracleHighFive(const TCard* five, bool holdem6) {
  int ranks[5];
  bool flush = true;
  for (int i = 0; i < 5; ++i) {
    ranks[i] = (five[i] - 1) / 4 + 2;
    flush = flush && (five[i] - 1) % 4 == (five[0] - 1) % 4;
  }
  const auto g = Groups(ranks);
  int top = 0;
  // Five distinct ranks spanning four are a run. The ace also plays low: with 5-4-3-2, or 9-8-7-6
  // in 6+, the run's top is the 5 or the 9, not the ace.
  if (g.size == 5) {
    const int hi = g[0].second, lo = g[4].second;
    if (hi - lo == 4) top = hi;
    else if (hi == 14 && g[1].second - lo == 3 && g[1].second == (holdem6 ? 9 : 5)) top = g[1].second;
  }
  if (top && holdem6 && top < 9) top = 0;  // the 6+ deck has no lower runs
  if (top) {
    const int n[5] = {top, top - 1, top - 2, top - 3, top - 4};
    return Pack(flush ? 9 : 5, n);
  }
  if (g[0].first == 4) return Expand(8, g);
  // In 6+ a flush beats a full house, so the two categories trade places.
  if (g[0].first == 3 && g[1].first == 2) return Expand(holdem6 ? 6 : 7, g);
  if (flush) return Expand(holdem6 ? 7 : 6, g);
  if (g[0].first == 3) return Expand(4, g);
  if (g[0].first == 2 && g[1].first == 2) return Expand(3, g);
  if (g[0].first == 2) return Expand(2, g);
  return Expand(1, g);
}

// Lower is better here: the ace counts as 1, and straights and flushes are ignored, so A-2-3-4-5
// suited is just five unpaired cards.
int32_t OracleRazzFive(const TCard* five) {
  int ranks[5];
  for (int i = 0; i < 5; ++i) {
    ranks[i] = (five[i] - 1) / 4 + 2;
    if (ranks[i] == 14) ranks[i] = 1;
  }
  const auto g = Groups(ranks);
  if (g[0].first == 4) return Expand(8, g);
  if (g[0].first == 3 && g[1].first == 2) return Expand(7, g);
  if (g[0].first == 3) return Expand(4, g);
  if (g[0].first == 2 && g[1].first == 2) return Expand(3, g);
  if (g[0].first == 2) return Expand(2, g);
  return Expand(1, g);
}

int32_t OracleLowFive(const TCard* five) {
  int r[5];
  for (int i = 0; i < 5; ++i) {
    r[i] = (five[i] - 1) / 4 + 2;
    if (r[i] == 14) r[i] = 1;
    if (r[i] > 8) return kNoLowValue;
  }
  std::sort(r, r + 5);
  for (int i = 1; i < 5; ++i)
    if (r[i] == r[i - 1]) return kNoLowValue;
  // One hex digit per rank, highest card on top: 8-6-4-3-A gives 0x86431, which loses to 7-6-5-4-3
  // at 0x76543.
  return r[4] * 0x10000 + r[3] * 0x1000 + r[2] * 0x100 + r[1] * 0x10 + r[0];
}

namespace {

// Visits each five-card subset once, 21 for seven cards; with fewer than five the callback never
// runs and callers return their starting value.
template <class F>
void ForEachFive(const TCard* cards, int n, F&& f) {
  TCard five[5];
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      for (int c = b + 1; c < n; ++c)
        for (int d = c + 1; d < n; ++d)
          for (int e = d + 1; e < n; ++e) {
            five[0] = cards[a], five[1] = cards[b], five[2] = cards[c], five[3] = cards[d], five[4] = cards[e];
            f(five);
          }
}

// Exactly two hole cards with three board cards, 60 hands for four hole cards. All five board
// slots are read, so the board must be complete.
template <class F>
void ForEachOmaha(const TBoardCards& board, const TCard* hole, int holeCount, F&& f) {
  TCard five[5];
  for (int a = 0; a < holeCount; ++a)
    for (int b = a + 1; b < holeCount; ++b)
      for (int c = 0; c < 5; ++c)
        for (int d = c + 1; d < 5; ++d)
          for (int e = d + 1; e < 5; ++e) {
            five[0] = hole[a], five[1] = hole[b], five[2] = board[c], five[3] = board[d], five[4] = board[e];
            f(five);
          }
}

}  // namespace

int32_t OracleBestHigh(const TCard* cards, int n, bool holdem6) {
  int32_t best = 0;
  ForEachFive(cards, n, [&](const TCard* f) { best = std::max(best, OracleHighFive(f, holdem6)); });
  return best;
}

int32_t OracleBestRazz(const TCard* cards, int n) {
  int32_t best = kNoLowValue;
  ForEachFive(cards, n, [&](const TCard* f) { best = std::min(best, OracleRazzFive(f)); });
  return best;
}

int32_t OracleOmahaHigh(const TBoardCards& board, const TCard* hole, int holeCount) {
  int32_t best = 0;
  ForEachOmaha(board, hole, holeCount, [&](const TCard* f) { best = std::max(best, OracleHighFive(f, false)); });
  return best;
}

int32_t OracleOmahaLow(const TBoardCards& board, const TCard* hole, int holeCount) {
  int32_t best = kNoLowValue;
  ForEachOmaha(board, hole, holeCount, [&](const TCard* f) { best = std::min(best, OracleLowFive(f)); });
  return best;
}

// Partial Fisher-Yates shuffle: slot i swaps with a random slot from i on, so no card repeats. The
// short deck starts at 17, the first six; n must not exceed the deck's 52 or 36 cards.
std::vector<TCard> DrawCards(std::mt19937_64& rng, int n, bool shortDeck) {
  std::vector<TCard> deck;
  for (TCard c = shortDeck ? 17 : 1; c <= 52; ++c) deck.push_back(c);
  for (int i = 0; i < n; ++i) {
    std::uniform_int_distribution<size_t> pick(i, deck.size() - 1);
    std::swap(deck[i], deck[pick(rng)]);
  }
  deck.resize(n);
  return deck;
}
