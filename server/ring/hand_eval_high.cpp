/*
 * Turns up to seven cards into one integer that orders high hands, by two independent paths.
 * HighCascadeValue sorts the codes and asks the category routines from the strongest down; the
 * first to answer true settles the category and has filled all five ranks. The other path ORs the
 * CardBits of the cards into one word, from which HighValueOfBits reads the flush table or,
 * without a flush, passes on to HighValueWithoutFlush.
 */
#include "server/ring/hand_eval_high.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace {

// ---- category routines -----------------------------------------------------

using Histogram = std::array<int, 15>;  // count of each rank 0..14; rank 0 ignored

Histogram Count(const TRanks7& r) {
  Histogram h{};
  for (int x : r)
    if (x >= 1 && x <= 14) ++h[x];
  return h;
}

// The highest rank held exactly n times (n = 0 never asked), except `skip`.
int HighestHeld(const Histogram& h, int n, int skip = 0) {
  // The count has to match exactly, so a rank held three times is not reported as a pair.
  for (int r = 14; r >= 2; --r)
    if (r != skip && h[r] == n) return r;
  return 0;
}

// Fills ranks[from..4] with the highest ranks of ranks7 (sorted high to low)
// that are none of the excluded ones; 0 when they run out.
void FillKickers(const TRanks7& r7, THandRanks& ranks, int from, int ex1, int ex2 = 0) {
  int i = from;
  for (int x : r7) {
    if (i > 4) break;
    if (x == 0 || x == ex1 || x == ex2) continue;
    // Equal ranks are neighbours in the sorted list, so one look back is enough; i > from limits
    // it to kickers written here. For A A K K Q Q J with A and K excluded the kicker is Q.
    if (i > from && ranks[i - 1] == x) continue;  // each other rank once
    ranks[i++] = x;
  }
  while (i <= 4) ranks[i++] = 0;
}

// Index 1..4 of the first suit held five or more times, 0 when none.
int FlushSuit(const THoleCards& cards) {
  int n[5] = {0, 0, 0, 0, 0};
  for (TCard c : cards) ++n[CardSuit(c)];
  // Seven cards can hold five of only one suit, so the first match is the only one.
  for (int s = 1; s <= 4; ++s)
    if (n[s] >= 5) return s;
  return 0;
}

TRanks7 RanksOf(const THoleCards& cards) {
  TRanks7 r{};
  for (size_t i = 0; i < 7; ++i) r[i] = CardRank(cards[i]);
  return r;
}

THoleCards SortedDescending(THoleCards cards) {
  for (TCard& c : cards)
    if (!IsRealCard(c)) c = kNoCard;  // the hidden card and strays are no card
  std::sort(cards.begin(), cards.end(), std::greater<TCard>());
  return cards;
}

}  // namespace

bool HoldemStraight(const TRanks7& ranks7, THandRanks& ranks, bool holdem6) {
  const Histogram h = Count(ranks7);
  // The low ace is stored as the rank it stands in for: A-2-3-4-5 gives 5 4 3 2 1, and in 6+
  // A-6-7-8-9 gives 9 8 7 6 5.
  const int lowAce = holdem6 ? 5 : 1;
  for (int top = 14; top >= lowAce + 4; --top) {
    bool run = true;
    for (int k = 0; k < 5 && run; ++k) {
      const int need = top - k;
      run = h[need] > 0 || (need == lowAce && h[14] > 0);
    }
    if (run) {
      for (int k = 0; k < 5; ++k) ranks[k] = top - k;
      return true;
    }
  }
  return false;
}

bool HoldemStraightFlush(const THoleCards& cards, THandRanks& ranks, bool holdem6) {
  const int suit = FlushSuit(cards);
  if (suit == 0) return false;
  TRanks7 r{};
  // Cards of other suits become 0 and drop out of the count, so a run of mixed suits cannot pass.
  // HoldemStraight does not depend on order, so the gaps do no harm.
  for (size_t i = 0; i < 7; ++i) r[i] = CardSuit(cards[i]) == suit ? CardRank(cards[i]) : 0;
  return HoldemStraight(r, ranks, holdem6);
}

bool HoldemFourOfAKind(const TRanks7& ranks7, THandRanks& ranks) {
  const Histogram h = Count(ranks7);
  const int q = HighestHeld(h, 4);
  if (q == 0) return false;
  ranks = {q, q, q, q, 0};
  FillKickers(ranks7, ranks, 4, q);
  return true;
}

bool HoldemFullHouse(const TRanks7& ranks7, THandRanks& ranks) {
  const Histogram h = Count(ranks7);
  const int t = HighestHeld(h, 3);
  if (t == 0) return false;
  for (int p = 14; p >= 2; --p) {
    // Two or more, because a second set of three can serve as the pair: K K K 7 7 7 2 gives K K K
    // 7 7.
    if (p != t && h[p] >= 2) {
      ranks = {t, t, t, p, p};
      return true;
    }
  }
  return false;
}

bool HoldemFlush(const THoleCards& cards, THandRanks& ranks, char& suit) {
  const int s = FlushSuit(cards);
  suit = "xcdhs"[s];
  if (s == 0) return false;
  int i = 0;
  // The cards come sorted, so the first five of the suit are its highest.
  for (TCard c : cards)
    if (i < 5 && CardSuit(c) == s) ranks[i++] = CardRank(c);
  return true;
}

// A full house passes this test too, so a caller has to try that category first.
bool HoldemThreeOfAKind(const TRanks7& ranks7, THandRanks& ranks) {
  const Histogram h = Count(ranks7);
  const int t = HighestHeld(h, 3);
  if (t == 0) return false;
  ranks = {t, t, t, 0, 0};
  FillKickers(ranks7, ranks, 3, t);
  return true;
}

bool HoldemTwoPair(const TRanks7& ranks7, THandRanks& ranks) {
  const Histogram h = Count(ranks7);
  const int hi = HighestHeld(h, 2);
  if (hi == 0) return false;
  const int lo = HighestHeld(h, 2, hi);
  if (lo == 0 || lo > hi) return false;
  ranks = {hi, hi, lo, lo, 0};
  FillKickers(ranks7, ranks, 4, hi, lo);
  return true;
}

bool HoldemOnePair(const TRanks7& ranks7, THandRanks& ranks) {
  const Histogram h = Count(ranks7);
  const int p = HighestHeld(h, 2);
  if (p == 0) return false;
  ranks = {p, p, 0, 0, 0};
  FillKickers(ranks7, ranks, 2, p);
  return true;
}

int32_t HighCascadeValue(const THoleCards& unsorted, bool holdem6) {
  const THoleCards cards = SortedDescending(unsorted);
  const TRanks7 r7 = RanksOf(cards);
  THandRanks r{};
  char suit = 'x';
  int cat = 0;
  // The lower routines do not rule out stronger hands, so the order of the tests decides the
  // result. In 6+ the flush and the full house swap both places and numbers.
  if (HoldemStraightFlush(cards, r, holdem6)) cat = 9;
  else if (HoldemFourOfAKind(r7, r)) cat = 8;
  else if (!holdem6 && HoldemFullHouse(r7, r)) cat = 7;
  else if (HoldemFlush(cards, r, suit)) cat = holdem6 ? 7 : 6;
  else if (holdem6 && HoldemFullHouse(r7, r)) cat = 6;
  else if (HoldemStraight(r7, r, holdem6)) cat = 5;
  else if (HoldemThreeOfAKind(r7, r)) cat = 4;
  else if (HoldemTwoPair(r7, r)) cat = 3;
  else if (HoldemOnePair(r7, r)) cat = 2;
  else {
    cat = 1;
    r = {0, 0, 0, 0, 0};
    FillKickers(r7, r, 0, 0);
  }
  return MakeHandValue(cat, r[0], r[1], r[2], r[3], r[4]);
}

// ---- table-driven evaluator --------------------------------------------------

namespace {

constexpr uint64_t kSuitMask = 0x1FFF;

constexpr int TopRank(uint32_t mask) { return mask ? std::bit_width(mask) + 1 : 0; }  // bit b is rank b + 2

// The five highest ranks of a 13-bit mask as nibbles r1..r5, zero-padded.
constexpr int32_t TopFive(uint32_t mask) {
  int32_t v = 0;
  for (int i = 0; i < 5; ++i) {
    const int r = TopRank(mask);
    // The shift happens in every pass, even with no rank left, so that A-K alone becomes 0xED000
    // and not 0xED.
    v = v * 16 + r;
    if (r) mask &= ~(1u << (r - 2));
  }
  return v;
}

// Top card of the highest straight in a rank mask, 0 when none. The ace also
// stands below the 2 (normal) or below the 6 (6+).
constexpr int StraightTop(uint32_t mask, bool holdem6) {
  const bool ace = mask & (1u << 12);
  const int lowAce = holdem6 ? 5 : 1;
  for (int top = 14; top >= lowAce + 4; --top) {
    bool run = true;
    for (int k = 0; k < 5 && run; ++k) {
      const int need = top - k;
      run = (need >= 2 && (mask & (1u << (need - 2)))) || (need == lowAce && ace);
    }
    if (run) return top;
  }
  return 0;
}

constexpr int32_t RunValue(int category, int top) {
  return MakeHandValue(category, top, top - 1, top - 2, top - 3, top - 4);
}

struct Tables {
  int32_t top5[8192];
  int32_t straight[2][8192];  // [holdem6]: full straight value or 0
  int32_t flush[2][8192];     // [holdem6]: straight flush or flush value (5+ ranks)
};

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t m = 0; m < 8192; ++m) {
    t.top5[m] = TopFive(m);
    for (int six = 0; six < 2; ++six) {
      const int top = StraightTop(m, six);
      t.straight[six][m] = top ? RunValue(5, top) : 0;
      if (std::popcount(m) >= 5)
        t.flush[six][m] = top ? RunValue(9, top) : (six ? 7 : 6) * 0x100000 + TopFive(m);
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

constexpr std::array<uint64_t, kCardTableSize> MakeCardBits() {
  std::array<uint64_t, kCardTableSize> b{};
  // Rank 13 of suit 3 lands on bit 32 + 11 = 43. Slots without a card stay 0.
  for (TCard c = 1; c <= 52; ++c) b[c] = uint64_t{1} << (16 * (CardSuit(c) - 1) + CardRank(c) - 2);
  return b;
}

constexpr std::array<uint64_t, kCardTableSize> kCardBits = MakeCardBits();

}  // namespace

uint64_t CardBits(TCard card) {
  return static_cast<uint32_t>(card) < kCardTableSize ? kCardBits[card] : 0;
}

// Per suit (16-bit lane) the number of cards, each in its lane's low byte.
constexpr uint64_t LaneCounts(uint64_t x) {
  // Adds the bits up in pairs, nibbles, bytes and then lanes. A lane of 0x1F00 has byte counts 5
  // and 0, which the last step joins to 5; its mask removes what the shift brought in from the
  // next lane.
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x + (x >> 8)) & 0x001F001F001F001Full;
}

int32_t HighValueOfBits(uint64_t bits, bool holdem6) {
  // With at most seven cards a flush rules out quads and a full house, so the
  // flush suit can be looked at first in either order of categories. A lane
  // of five or more cards carries into bit 7 of its low byte.
  if (const uint64_t flush = (LaneCounts(bits) + 0x007B007B007B007Bull) & 0x0080008000800080ull) {
    // 0x7B + 5 is 0x80, while 0x7B + 4 stops at 0x7F. The marker of lane n is bit 16n + 7, so the
    // division gives n.
    const int lane = std::countr_zero(flush) / 16;
    return kTables.flush[holdem6][(bits >> (16 * lane)) & kSuitMask];
  }
  return HighValueWithoutFlush(bits, holdem6);
}

int32_t HighValueWithoutFlush(uint64_t bits, bool holdem6) {
  const uint32_t c = bits & kSuitMask, d = (bits >> 16) & kSuitMask, h = (bits >> 32) & kSuitMask,
                 s = (bits >> 48) & kSuitMask;
  const uint32_t any = c | d | h | s;
  const uint32_t four = c & d & h & s;
  if (four) {
    const int q = TopRank(four);
    // The shift by 16 keeps only the highest of five nibbles: quads of 9 with a king give 0x899990
    // + 0xD = 0x89999D.
    return 8 * 0x100000 + q * 0x11110 + (kTables.top5[any & ~(1u << (q - 2))] >> 16);
  }
  const uint32_t two = (c & d) | (c & h) | (c & s) | (d & h) | (d & s) | (h & s);  // held 2+
  // Any three of the four suits include both c and d or both h and s. Ranks held four times have
  // already returned.
  const uint32_t three = ((c & d) & (h | s)) | ((h & s) & (c | d));                 // held 3
  if (three) {
    const int t = TopRank(three);
    const uint32_t rest = any & ~(1u << (t - 2));
    // Seven cards with a full house have at most four different ranks, so no straight is passed
    // over here. K K K 7 7 7 2 gives 0x7DDD77.
    if (two & rest) return (holdem6 ? 6 : 7) * 0x100000 + t * 0x11100 + TopRank(two & rest) * 0x11;
    // A straight beats trips, and seven cards can hold both, as in 9 9 9 8 7 6 5.
    if (const int32_t st = kTables.straight[holdem6][any]) return st;
    return 4 * 0x100000 + t * 0x11100 + (kTables.top5[rest] >> 12);
  }
  if (const int32_t st = kTables.straight[holdem6][any]) return st;
  if (two) {
    const int hi = TopRank(two);
    const uint32_t rest = any & ~(1u << (hi - 2));
    const uint32_t others = two & rest;
    if (others) {
      // With three pairs the lowest stays in rest and can be the kicker: A A K K Q Q J gives
      // 0x3EEDDC.
      const int lo = TopRank(others);
      return 3 * 0x100000 + hi * 0x11000 + lo * 0x110 + (kTables.top5[rest & ~(1u << (lo - 2))] >> 16);
    }
    return 2 * 0x100000 + hi * 0x11000 + (kTables.top5[rest] >> 8);
  }
  // No cards at all give 0x100000, not 0.
  return 1 * 0x100000 + kTables.top5[any];
}

int32_t HighHandValue(const TCard* cards, int count, bool holdem6) {
  uint64_t bits = 0;
  for (int i = 0; i < count; ++i) bits |= CardBits(cards[i]);
  return HighValueOfBits(bits, holdem6);
}

int32_t HoldemHandValue(const TBoardCards& board, TCard hole1, TCard hole2, bool holdem6) {
  const uint64_t bits = CardBits(board[0]) | CardBits(board[1]) | CardBits(board[2]) |
                        CardBits(board[3]) | CardBits(board[4]) | CardBits(hole1) | CardBits(hole2);
  return HighValueOfBits(bits, holdem6);
}

int32_t StudCardsValue(const THoleCards& cards, bool allCards) {
  // Slots 2 to 5 are the cards showing, so they count in both modes.
  uint64_t bits = CardBits(cards[2]) | CardBits(cards[3]) | CardBits(cards[4]) | CardBits(cards[5]);
  if (allCards) bits |= CardBits(cards[0]) | CardBits(cards[1]) | CardBits(cards[6]);
  return HighValueOfBits(bits, false);
}
