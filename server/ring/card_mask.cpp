#include "server/ring/card_mask.h"

#include <algorithm>

#include "server/ring/hand_eval_high.h"
#include "server/ring/hand_eval_omaha.h"
#include "server/ring/hand_eval_low.h"

namespace {

// Marks, over n cards in mask order, the five cards of a high value.
void MarkHigh(const TCard* cards, int n, bool holdem6, int32_t value, bool* mark) {
  std::fill(mark, mark + n, false);
  const int cat = HandCategory(value);
  int r[5];
  for (int i = 0; i < 5; ++i) r[i] = HandNibble(value, i);
  const int lowAce = holdem6 ? 5 : 1;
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
    markFirst(r[3], 2);
  } else if (cat == 5) {
    for (int k = 0; k < 5; ++k) markFirst(aceHigh(r[k]), 1);
  } else if (cat == 4) {
    markAll(r[0]), markAll(r[3]), markAll(r[4]);
  } else if (cat == 3) {
    markAll(r[0]), markAll(r[2]);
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
  if (com7 > 0 && c[6] == kNoCard) c[6] = com7;
  return c;
}

std::string StudLayout(const bool* mark, TCard com7) {
  std::string s(12, '0');
  for (int i = 0; i < 6; ++i)
    if (mark[i]) s[5 + i] = '1';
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

std::string OmahaCardMask(const TBoardCards& board, const TCard* hole, int holeCount, int32_t value) {
  holeCount = std::clamp(holeCount, 2, kMaxOmahaHole);
  bool mark[5 + kMaxOmahaHole] = {};
  // The earliest choice of two hole and three board cards that makes the
  // value: board triples and hole pairs in position order.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 4; ++j)
      for (int k = j + 1; k < 5; ++k)
        for (int p = 0; p < holeCount - 1; ++p)
          for (int q = p + 1; q < holeCount; ++q) {
            const uint64_t bits = CardBits(board[i]) | CardBits(board[j]) | CardBits(board[k]) |
                                  CardBits(hole[p]) | CardBits(hole[q]);
            if (HighValueOfBits(bits, false) != value) continue;
            for (int x : {i, j, k}) mark[x] = IsRealCard(board[x]);
            for (int x : {p, q}) mark[5 + x] = IsRealCard(hole[x]);
            return MaskText(mark, 5 + holeCount);
          }
  return MaskText(mark, 5 + holeCount);
}

std::string RazzCardMask(const THoleCards& cards, TCard com7, int32_t value) {
  const THoleCards c = SeatCards(cards, com7);
  bool mark[7] = {};
  for (int k = 0; k < 5; ++k) {
    const int rank = HandNibble(value, k);
    if (rank == 0) continue;
    for (int i = 0; i < 7; ++i)
      if (!mark[i] && LowRank(c[i]) == rank) {
        mark[i] = true;
        break;
      }
  }
  return StudLayout(mark, com7);
}
