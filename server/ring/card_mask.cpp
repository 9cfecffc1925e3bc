/*
 * Turns a hand value already computed for a seat back into the cards that form it, and writes
 * their places as a text of '0' and '1'. Hold'em and stud go through MarkHigh, which reads the
 * category and rank nibbles and marks matching cards; stud and razz first settle the seventh card
 * with SeatCards and finish in StudLayout. Omaha marks by its own board and hole quotas, has
 * OmahaMarksMake evaluate the result, and searches all choices when that check fails. The value
 * must belong to the cards passed, since a rank no card has marks nothing.
 */
#include "server/ring/card_mask.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "server/ring/hand_eval_high.h"
#include "server/ring/hand_eval_omaha.h"
#include "server/ring/hand_eval_low.h"

namespace {

// Marks, over n cards in mask order, the five cards of a high value.
void MarkHigh(const TCard* cards, int n, bool holdem6, int32_t value, bool* mark) {
  // Callers pass an uninitialised array and markFirst skips cards already marked, so the marks
  // must be cleared first.
  std::fill(mark, mark + n, false);
  const int cat = HandCategory(value);
  int r[5];
  // Grouped ranks repeat in the nibbles: K K 9 9 4 gives 13, 13, 9, 9, 4, so the branches below
  // read one nibble per group, here r[0], r[2] and r[4].
  for (int i = 0; i < 5; ++i) r[i] = HandNibble(value, i);
  const int lowAce = holdem6 ? 5 : 1;
  // CardRank gives every ace as 14, but the lowest straight carries it as 1, or as 5 in 6+. There
  // the nibbles 9 8 7 6 5 look for an ace in the last place.
  auto aceHigh = [&](int rank) { return rank == lowAce && (cat == 9 || cat == 5) ? 14 : rank; };
  auto markAll = [&](int rank) {
    for (int i = 0; i < n; ++i)
      if (rank && CardRank(cards[i]) == rank) mark[i] = true;
  };
  auto markFirst = [&](int rank, int howMany) {
    for (int i = 0; i < n && howMany > 0; ++i)
      if (rank && !mark[i] && CardRank(cards[i]) == rank) mark[i] = true, --howMany;
  };
  auto flushSuit = [&]() {
    int count[5] = {};
    for (int i = 0; i < n; ++i) ++count[CardSuit(cards[i])];
    // Seven cards can hold five of one suit at most. Codes that are not real cards count under 0,
    // which the loop skips, and a result of 0 marks nothing because such cards have no rank.
    for (int s = 1; s <= 4; ++s)
      if (count[s] >= 5) return s;
    return 0;
  };
  auto markSuited = [&](int suit) {
    for (int k = 0; k < 5; ++k) {
      const int rank = aceHigh(r[k]);
      for (int i = 0; i < n; ++i)
        if (rank && CardSuit(cards[i]) == suit && CardRank(cards[i]) == rank) {
          mark[i] = true;
          break;
        }
    }
  };
  const int flushCat = holdem6 ? 7 : 6, fullCat = holdem6 ? 6 : 7;
  if (cat == 9 || cat == flushCat) {
    markSuited(flushSuit());
  } else if (cat == 8) {
    markAll(r[0]);
    markFirst(r[4], 1);
  } else if (cat == fullCat) {
    markAll(r[0]);
    // Two sets of trips can be present: of K K K Q Q Q 4, just two queens belong to the hand.
    markFirst(r[3], 2);
  } else if (cat == 5) {
    // One card per rank, as a straight among seven cards may also contain a pair.
    for (int k = 0; k < 5; ++k) markFirst(aceHigh(r[k]), 1);
  } else if (cat == 4) {
    markAll(r[0]), markAll(r[3]), markAll(r[4]);
  } else if (cat == 3) {
    markAll(r[0]), markAll(r[2]);
    // With three pairs, A A K K Q Q 5, the kicker is a queen and must be marked once, not twice.
    markFirst(r[4], 1);
  } else if (cat == 2) {
    markAll(r[0]), markAll(r[2]), markAll(r[3]), markAll(r[4]);
  } else if (cat == 1) {
    for (int k = 0; k < 5; ++k) markAll(r[k]);
  }
}

std::string MaskText(const bool* mark, int n) {
  std::string s(n, '0');
  for (int i = 0; i < n; ++i)
    if (mark[i]) s[i] = '1';
  return s;
}

THoleCards SeatCards(const THoleCards& cards, TCard com7) {
  THoleCards c = cards;
  // A seventh card of the seat's own takes precedence over the common one.
  if (com7 > 0 && c[6] == kNoCard) c[6] = com7;
  return c;
}

std::string StudLayout(const bool* mark, TCard com7) {
  std::string s(12, '0');
  for (int i = 0; i < 6; ++i)
    if (mark[i]) s[5 + i] = '1';
  // Index 4 is the fifth board place and index 11 the twelfth character, so a common seventh card
  // lights up on the board instead of at the seat.
  if (mark[6]) s[com7 > 0 ? 4 : 11] = '1';
  return s;
}

}  // namespace

std::string HoldemCardMask(const TBoardCards& board, TCard hole1, TCard hole2, bool holdem6, int32_t value) {
  const TCard cards[7] = {board[0], board[1], board[2], board[3], board[4], hole1, hole2};
  bool mark[7];
  MarkHigh(cards, 7, holdem6, value, mark);
  return MaskText(mark, 7);
}

std::string StudCardMask(const THoleCards& cards, TCard com7, int32_t value) {
  const THoleCards c = SeatCards(cards, com7);
  bool mark[7];
  MarkHigh(c.data(), 7, false, value, mark);
  return StudLayout(mark, com7);
}

namespace {

// Marks the five cards of an Omaha high value by rank and position rules:
// positions 0-4 the board, then the hole cards; "first" is the earliest
// position of the part named.
void MarkOmahaByRules(const TBoardCards& board, const TCard* hole, int holeCount, int32_t value, bool* mark) {
  const int n = 5 + holeCount;
  TCard cards[5 + kMaxOmahaHole];
  for (int i = 0; i < 5; ++i) cards[i] = board[i];
  for (int i = 0; i < holeCount; ++i) cards[5 + i] = hole[i];
  int r[5];
  for (int i = 0; i < 5; ++i) r[i] = HandNibble(value, i);
  const int cat = HandCategory(value);
  auto rankAt = [&](int i) { return CardRank(cards[i]); };
  // Marks up to `howMany` unmarked cards of `rank` in [from, to); answers how many.
  auto markIn = [&](int from, int to, int rank, int howMany) {
    int done = 0;
    for (int i = from; i < to && done < howMany; ++i)
      if (rank && !mark[i] && rankAt(i) == rank) mark[i] = true, ++done;
    return done;
  };
  auto countIn = [&](int from, int to, int rank) {
    int k = 0;
    for (int i = from; i < to; ++i) k += rank && rankAt(i) == rank;
    return k;
  };
  // First unmarked card in [from, to) whose rank is one of the given ones.
  auto markAnyOf = [&](int from, int to, std::initializer_list<int> ranks) {
    for (int i = from; i < to; ++i)
      for (int rank : ranks)
        if (rank && !mark[i] && rankAt(i) == rank) {
          mark[i] = true;
          return true;
        }
    return false;
  };
  const int B = 5;  // first hole position
  if (cat == 9 || cat == 6) {
    int suitCount[5] = {};
    for (int i = 0; i < 5; ++i) ++suitCount[CardSuit(cards[i])];
    int suit = 0;
    // Two of the five cards come from the hole, so the flush suit needs three on the board, and
    // only one suit can have that many.
    for (int s = 1; s <= 4 && !suit; ++s)
      if (suitCount[s] >= 3) suit = s;
    for (int k = 0; k < 5; ++k) {
      const int rank = r[k] == 1 ? 14 : r[k];
      for (int i = 0; i < n; ++i)
        if (suit && CardSuit(cards[i]) == suit && rankAt(i) == rank) mark[i] = true;
    }
  } else if (cat == 8) {
    const int onBoard = markIn(0, B, r[0], 4);
    markIn(B, n, r[0], 4);
    // Three of the rank on the board leave one in the hole, so the kicker is the second hole card;
    // with two and two, the kicker is the third board card.
    if (onBoard == 3) markIn(B, n, r[4], 1);
    else markIn(0, B, r[4], 1);
  } else if (cat == 7) {
    const int t = r[0], p = r[3];
    const int bt = countIn(0, B, t), ht = countIn(B, n, t), bp = countIn(0, B, p), hp = countIn(B, n, p);
    // Three board cards split between trips and pair as 3+0, 1+2 or 2+1, tested in that order.
    // Board 9 9 9 4 2 with K K in the hole has bt = 3 and hp = 2, so three nines and both kings
    // are marked.
    if (bt >= 3 && hp >= 2) {
      markIn(0, B, t, 3), markIn(B, n, p, 2);
    } else if (bt >= 1 && bp >= 2 && ht >= 2) {
      markIn(0, B, t, 1), markIn(0, B, p, 2), markIn(B, n, t, 2);
    } else {
      markIn(0, B, t, 2), markIn(0, B, p, 1), markIn(B, n, t, 1), markIn(B, n, p, 1);
    }
  } else if (cat == 5) {
    int boardMarks = 0;
    bool done[5] = {};
    // Ranks found on one side only are forced and go first. With board 9 8 7 6 2 and hole 9 5,
    // this pass marks 8 7 6 and the hole 5; the next one finds three board marks and takes the 9
    // from the hole. A single pass would mark the board 9 and end with four board cards.
    for (int k = 0; k < 5; ++k) {
      const int rank = r[k] == 1 ? 14 : r[k];
      const bool b = countIn(0, B, rank) > 0, h = countIn(B, n, rank) > 0;
      if (b && !h) boardMarks += markIn(0, B, rank, 1), done[k] = true;
      else if (h && !b) markIn(B, n, rank, 1), done[k] = true;
    }
    for (int k = 0; k < 5; ++k) {
      if (done[k]) continue;
      const int rank = r[k] == 1 ? 14 : r[k];
      if (boardMarks < 3) boardMarks += markIn(0, B, rank, 1);
      else markIn(B, n, rank, 1);
    }
  } else if (cat == 4) {
    // Three board cards at most: a board of four of a kind plays only three.
    const int onBoard = markIn(0, B, r[0], 3);
    markIn(B, n, r[0], 2);
    // The trips decide how many kickers each side still owes to reach three board and two hole
    // cards.
    if (onBoard == 1) {
      markIn(0, B, r[3], 1), markIn(0, B, r[4], 1);
    } else if (onBoard == 2) {
      markAnyOf(0, B, {r[3], r[4]}), markAnyOf(B, n, {r[3], r[4]});
    } else {
      markIn(B, n, r[3], 1), markIn(B, n, r[4], 1);
    }
  } else if (cat == 3) {
    int onBoard = 0, inHole = 0;
    for (int i = 0; i < n; ++i) {
      if (rankAt(i) != r[0] && rankAt(i) != r[2]) continue;
      if (i < B && onBoard < 3) mark[i] = true, ++onBoard;
      else if (i >= B && inHole < 2) mark[i] = true, ++inHole;
    }
    // Board A A K K 5 with hole Q Q plays A A Q Q K: two pair cards lie on each side, so the
    // kicker comes from the board.
    if (onBoard == 2) markIn(0, B, r[4], 1);
    else if (onBoard == 3) markIn(B, n, r[4], 1);
  } else if (cat == 2) {
    const int onBoard = markIn(0, B, r[0], 5);
    markIn(B, n, r[0], 2);
    const std::initializer_list<int> kickers = {r[2], r[3], r[4]};
    // The pair's cards and the kickers again add up to three and two, whichever side holds the
    // pair.
    if (onBoard == 2) {
      markAnyOf(0, B, kickers), markAnyOf(B, n, kickers), markAnyOf(B, n, kickers);
    } else if (onBoard == 1) {
      markAnyOf(0, B, kickers), markAnyOf(0, B, kickers), markAnyOf(B, n, kickers);
    } else {
      markAnyOf(0, B, kickers), markAnyOf(0, B, kickers), markAnyOf(0, B, kickers);
    }
  } else if (cat == 1) {
    // No quota is needed: a rank held twice would already make a pair, so each rank has a single
    // card.
    for (int k = 0; k < 5; ++k) markIn(0, n, r[k], 1);
  }
}

// Whether the marks are two hole and three board cards that make the value.
bool OmahaMarksMake(const TBoardCards& board, const TCard* hole, int holeCount, int32_t value, const bool* mark) {
  int onBoard = 0, inHole = 0;
  uint64_t bits = 0;
  for (int i = 0; i < 5; ++i)
    if (mark[i]) ++onBoard, bits |= CardBits(board[i]);
  for (int i = 0; i < holeCount; ++i)
    if (mark[5 + i]) ++inHole, bits |= CardBits(hole[i]);
  return onBoard == 3 && inHole == 2 && HighValueOfBits(bits, false) == value;
}

}  // namespace

std::string OmahaCardMask(const TBoardCards& board, const TCard* hole, int holeCount, int32_t value) {
  // Clamped before use, because the count bounds the writes into the fixed arrays and sets the
  // length of the text.
  holeCount = std::clamp(holeCount, 2, kMaxOmahaHole);
  bool mark[5 + kMaxOmahaHole] = {};
  MarkOmahaByRules(board, hole, holeCount, value, mark);
  if (OmahaMarksMake(board, hole, holeCount, value, mark)) return MaskText(mark, 5 + holeCount);
  // Should the rules ever leave a hand short or over (a hand not made of five
  // real cards yet, codes out of range), the earliest two-hole, three-board
  // choice that makes the value is marked instead.
  std::fill(std::begin(mark), std::end(mark), false);
  // Ascending indexes make the first match the earliest choice. Four hole cards give 10 x 6 = 60
  // choices at most.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 4; ++j)
      for (int k = j + 1; k < 5; ++k)
        for (int p = 0; p < holeCount - 1; ++p)
          for (int q = p + 1; q < holeCount; ++q) {
            const uint64_t bits = CardBits(board[i]) | CardBits(board[j]) | CardBits(board[k]) |
                                  CardBits(hole[p]) | CardBits(hole[q]);
            if (HighValueOfBits(bits, false) != value) continue;
            // An empty or hidden place stays '0' even when the choice containing it makes the
            // value.
            for (int x : {i, j, k}) mark[x] = IsRealCard(board[x]);
            for (int x : {p, q}) mark[5 + x] = IsRealCard(hole[x]);
            return MaskText(mark, 5 + holeCount);
          }
  // Reached when no choice makes the value: the marks were cleared above, so the text is all '0'.
  return MaskText(mark, 5 + holeCount);
}

std::string RazzCardMask(const THoleCards& cards, TCard com7, int32_t value) {
  const THoleCards c = SeatCards(cards, com7);
  bool mark[7] = {};
  for (int k = 0; k < 5; ++k) {
    const int rank = HandNibble(value, k);
    if (rank == 0) continue;
    // One new card per nibble, so a rank that appears twice in a paired low marks two different
    // cards.
    for (int i = 0; i < 7; ++i)
      if (!mark[i] && LowRank(c[i]) == rank) {
        mark[i] = true;
        break;
      }
  }
  return StudLayout(mark, com7);
}
