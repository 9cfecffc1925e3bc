// The Omaha category routines: each category decided from how many cards of
// each rank the hole and the board hold, under the rule of exactly two hole
// and three board cards, tried from the straight flush down.
#include <algorithm>
#include <functional>

#include "server/ring/hand_eval_high.h"
#include "server/ring/hand_eval_omaha.h"

namespace {

// Index i means the same card in hole and hr, and in board and br. h[0] and b[0] count missing
// cards; the tests look at ranks from 2 up and do not read them.
struct Hand {
  int nh = 0;
  TCard hole[kMaxOmahaHole] = {};  // sorted high to low
  TCard board[5] = {};             // sorted high to low
  int hr[kMaxOmahaHole] = {}, br[5] = {};  // their ranks (0 for no card)
  int h[15] = {}, b[15] = {};              // cards of each rank in the hole and on the board
};

Hand Prepare(const TCard* hole, const TBoardCards& board, int holeCount) {
  Hand x;
  x.nh = std::clamp(holeCount, 0, kMaxOmahaHole);
  // Codes that are no real card are replaced before the sort, so that they cannot take a place by
  // their own number.
  for (int i = 0; i < x.nh; ++i) x.hole[i] = IsRealCard(hole[i]) ? hole[i] : kNoCard;
  for (int i = 0; i < 5; ++i) x.board[i] = IsRealCard(board[i]) ? board[i] : kNoCard;
  std::sort(x.hole, x.hole + x.nh, std::greater<TCard>());
  std::sort(x.board, x.board + 5, std::greater<TCard>());
  for (int i = 0; i < x.nh; ++i) ++x.h[x.hr[i] = CardRank(x.hole[i])];
  for (int i = 0; i < 5; ++i) ++x.b[x.br[i] = CardRank(x.board[i])];
  return x;
}

// The first rank of a sorted list that is none of the excluded ranks (0 when
// none is left: a card not dealt yet).
int FirstOther(const int* ranks, int n, int ex1, int ex2 = -1, int skip = 0) {
  // With skip = 1 the next card counts even when its rank is the same: K K 9 4 gives K again. An
  // excluded rank of -1 matches nothing.
  for (int i = 0; i < n; ++i) {
    if (ranks[i] == 0 || ranks[i] == ex1 || ranks[i] == ex2) continue;
    if (skip-- > 0) continue;
    return ranks[i];
  }
  return 0;
}

void SortDown(THandRanks& r, int from) { std::sort(r.begin() + from, r.end(), std::greater<int>()); }

// Straight over per-rank presence in the hole and on the board.
bool Straight(const int* h, const int* b, THandRanks& ranks) {
  for (int top = 14; top >= 5; --top) {
    int inHole = 0, onBoard = 0;
    bool all = true;
    for (int k = 0; k < 5 && all; ++k) {
      const int need = top - k == 1 ? 14 : top - k;
      inHole += h[need] > 0;
      onBoard += b[need] > 0;
      all = h[need] > 0 || b[need] > 0;
    }
    // A rank held on both sides counts for both and can be taken from either. For the 9-high run,
    // hole 9 8 with board 8 7 6 5 passes with counts 2 and 4, while hole 9 2 has only one rank in
    // it and fails.
    if (all && inHole >= 2 && onBoard >= 3) {
      for (int k = 0; k < 5; ++k) ranks[k] = top - k;
      return true;
    }
  }
  return false;
}

int FlushSuitOf(const Hand& x) {
  int n[5] = {};
  for (TCard c : x.board) ++n[CardSuit(c)];
  // Only two hole cards can join, so the board must bring three, and five cards hold three of one
  // suit at most once.
  for (int s = 1; s <= 4; ++s)
    if (n[s] >= 3) return s;
  return 0;
}

bool StraightFlushOf(const Hand& x, THandRanks& ranks) {
  const int suit = FlushSuitOf(x);
  if (!suit) return false;
  // Counting again within the suit lets Straight apply the same two-and-three rule without other
  // suits filling the gaps.
  int h[15] = {}, b[15] = {};
  for (int i = 0; i < x.nh; ++i)
    if (CardSuit(x.hole[i]) == suit) ++h[x.hr[i]];
  for (int i = 0; i < 5; ++i)
    if (CardSuit(x.board[i]) == suit) ++b[x.br[i]];
  return Straight(h, b, ranks);
}

bool FlushOf(const Hand& x, THandRanks& ranks, char& suitLetter) {
  const int suit = FlushSuitOf(x);
  suitLetter = "xcdhs"[suit];
  if (!suit) return false;
  int nb = 0, nh = 0;
  for (int i = 0; i < 5 && nb < 3; ++i)
    if (CardSuit(x.board[i]) == suit) ranks[nb++] = x.br[i];
  for (int i = 0; i < x.nh && nh < 2; ++i)
    if (CardSuit(x.hole[i]) == suit) ranks[3 + nh++] = x.hr[i];
  // By now ranks may be partly overwritten. The cascade can bear that, because whichever test
  // answers true sets all five.
  if (nh < 2) return false;
  SortDown(ranks, 0);
  return true;
}

bool FourOfAKindOf(const Hand& x, THandRanks& ranks) {
  for (int q = 14; q >= 2; --q) {
    int kicker;
    // Three on the board leave the second hole card as kicker, so hole K 9 4 2 with board A 9 9 9
    // 5 gives K, not A. With two and two it is the third board card.
    if (x.h[q] == 1 && x.b[q] == 3) kicker = FirstOther(x.hr, x.nh, q);
    else if (x.h[q] == 2 && x.b[q] == 2) kicker = FirstOther(x.br, 5, q);
    else continue;
    ranks = {q, q, q, q, kicker};
    return true;
  }
  return false;
}

bool FullHouseOf(const Hand& x, THandRanks& ranks) {
  for (int t = 14; t >= 2; --t)
    for (int p = 14; p >= 2; --p) {
      if (p == t) continue;
      // The trips take none, one or two of the hole cards and the pair takes the others. Hole A K
      // 7 2 with board K K 7 5 4 fits the second way.
      const bool made = (x.b[t] >= 3 && x.h[p] >= 2) ||
                        (x.b[t] == 2 && x.h[t] >= 1 && x.h[p] >= 1 && x.b[p] >= 1) ||
                        (x.b[t] == 1 && x.h[t] >= 2 && x.b[p] >= 2);
      if (made) {
        ranks = {t, t, t, p, p};
        return true;
      }
    }
  return false;
}

bool ThreeOfAKindOf(const Hand& x, THandRanks& ranks) {
  for (int t = 14; t >= 2; --t) {
    int k1, k2;
    if (x.b[t] >= 3) k1 = FirstOther(x.hr, x.nh, -1), k2 = FirstOther(x.hr, x.nh, -1, -1, 1);
    else if (x.b[t] == 2 && x.h[t] >= 1) k1 = FirstOther(x.hr, x.nh, t), k2 = FirstOther(x.br, 5, t);
    else if (x.b[t] == 1 && x.h[t] >= 2) k1 = FirstOther(x.br, 5, t), k2 = FirstOther(x.br, 5, t, -1, 1);
    else continue;
    ranks = {t, t, t, k1, k2};
    // The kickers can come from different sides, so a lower hole card may stand before a higher
    // board card.
    SortDown(ranks, 3);
    return true;
  }
  return false;
}

bool TwoPairOf(const Hand& x, THandRanks& ranks) {
  for (int hi = 14; hi >= 2; --hi)
    for (int lo = hi - 1; lo >= 2; --lo) {
      // -1 means that these two ranks do not fit the rule, while 0 is a valid kicker, a card not
      // dealt yet. Hole A A K K with no ace or king on the board stays at -1, since both pairs
      // would need four hole cards.
      int kicker = -1;
      if (x.h[hi] >= 2) {
        if (x.b[lo] >= 2) kicker = FirstOther(x.br, 5, lo);
      } else if (x.b[hi] >= 2) {
        if (x.h[lo] >= 2) kicker = FirstOther(x.br, 5, hi);
        else if (x.h[lo] >= 1 && x.b[lo] >= 1) kicker = FirstOther(x.hr, x.nh, lo);
      } else if (x.h[hi] >= 1 && x.b[hi] >= 1) {
        if (x.b[lo] >= 2) kicker = FirstOther(x.hr, x.nh, hi);
        else if (x.h[lo] >= 1 && x.b[lo] >= 1) kicker = FirstOther(x.br, 5, hi, lo);
      }
      if (kicker < 0) continue;
      ranks = {hi, hi, lo, lo, kicker};
      return true;
    }
  return false;
}

bool OnePairOf(const Hand& x, THandRanks& ranks) {
  for (int p = 14; p >= 2; --p) {
    if (x.b[p] >= 2) {
      // The hole cards need no exclusion in the cascade: a hole pair or a third card of rank p has
      // already made a stronger category.
      ranks = {p, p, x.hr[0], x.nh > 1 ? x.hr[1] : 0, FirstOther(x.br, 5, p)};
    } else if (x.h[p] >= 2) {
      ranks = {p, p, x.br[0], x.br[1], x.br[2]};
    } else if (x.h[p] >= 1 && x.b[p] >= 1) {
      ranks = {p, p, FirstOther(x.br, 5, p), FirstOther(x.br, 5, p, -1, 1), FirstOther(x.hr, x.nh, p)};
    } else {
      continue;
    }
    // Hole K J 4 2 with board K 9 8 5 3 collects 9 8 J and ends as K K J 9 8.
    SortDown(ranks, 2);
    return true;
  }
  return false;
}

}  // namespace

// Each of these public routines prepares its own Hand, so calling several in turn repeats the
// sorting that OmahaCascadeValue does once.
bool OmahaStraightFlush(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  return StraightFlushOf(Prepare(hole, board, holeCount), ranks);
}
bool OmahaFourOfAKind(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  return FourOfAKindOf(Prepare(hole, board, holeCount), ranks);
}
bool OmahaFullHouse(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  return FullHouseOf(Prepare(hole, board, holeCount), ranks);
}
bool OmahaFlush(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount, char& suit) {
  return FlushOf(Prepare(hole, board, holeCount), ranks, suit);
}
bool OmahaStraight(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  const Hand x = Prepare(hole, board, holeCount);
  return Straight(x.h, x.b, ranks);
}
bool OmahaThreeOfAKind(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  return ThreeOfAKindOf(Prepare(hole, board, holeCount), ranks);
}
bool OmahaTwoPair(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  return TwoPairOf(Prepare(hole, board, holeCount), ranks);
}
bool OmahaOnePair(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  return OnePairOf(Prepare(hole, board, holeCount), ranks);
}
void OmahaHighCards(const TCard* hole, const TBoardCards& board, THandRanks& ranks, int holeCount) {
  const Hand x = Prepare(hole, board, holeCount);
  ranks = {x.hr[0], x.nh > 1 ? x.hr[1] : 0, x.br[0], x.br[1], x.br[2]};
  SortDown(ranks, 0);
}

int32_t OmahaCascadeValue(const TBoardCards& board, const TCard* hole, int holeCount) {
  const Hand x = Prepare(hole, board, holeCount);
  THandRanks r{};
  char suit;
  int cat;
  // The lower tests count on the stronger ones having failed, so this order must be kept.
  if (StraightFlushOf(x, r)) cat = 9;
  else if (FourOfAKindOf(x, r)) cat = 8;
  else if (FullHouseOf(x, r)) cat = 7;
  else if (FlushOf(x, r, suit)) cat = 6;
  else if (Straight(x.h, x.b, r)) cat = 5;
  else if (ThreeOfAKindOf(x, r)) cat = 4;
  else if (TwoPairOf(x, r)) cat = 3;
  else if (OnePairOf(x, r)) cat = 2;
  else {
    cat = 1;
    // Exactly two hole cards count, even low ones: hole 8 6 4 2 with board A K Q 9 3 and no flush
    // gives 0x1EDC86, without the 9.
    r = {x.hr[0], x.nh > 1 ? x.hr[1] : 0, x.br[0], x.br[1], x.br[2]};
    SortDown(r, 0);
  }
  return MakeHandValue(cat, r[0], r[1], r[2], r[3], r[4]);
}
