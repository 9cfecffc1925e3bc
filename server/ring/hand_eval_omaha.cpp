/*
 * Finds the best Omaha hand by joining each pair of hole cards with each of ten board triples
 * built beforehand and keeping the highest table-driven value, with the flush test left out when
 * the board cannot support a flush.
 */
#include "server/ring/hand_eval_omaha.h"

#include <algorithm>

#include "server/ring/hand_eval_high.h"

int32_t OmahaHandValue(const TBoardCards& board, const TCard* hole, int holeCount) {
  // At least two hole codes are read, even when a smaller count is passed.
  holeCount = std::clamp(holeCount, 2, kMaxOmahaHole);
  uint64_t b[5];
  for (int i = 0; i < 5; ++i) b[i] = CardBits(board[i]);
  uint64_t triples[10];
  int nt = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 4; ++j)
      for (int k = j + 1; k < 5; ++k) triples[nt++] = b[i] | b[j] | b[k];

  uint64_t h[kMaxOmahaHole];
  for (int i = 0; i < holeCount; ++i) h[i] = CardBits(hole[i]);
  // A flush needs three board cards of one suit; without them every choice
  // skips the flush test.
  uint64_t boardBits = b[0] | b[1] | b[2] | b[3] | b[4];
  boardBits = boardBits - ((boardBits >> 1) & 0x5555555555555555ull);
  boardBits = (boardBits & 0x3333333333333333ull) + ((boardBits >> 2) & 0x3333333333333333ull);
  boardBits = (boardBits + (boardBits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  boardBits = (boardBits + (boardBits >> 8)) & 0x001F001F001F001Full;
  // 0x7D + 3 reaches the marker bit 0x80; two cards of a suit stop at 0x7F.
  const bool flushBoard = ((boardBits + 0x007D007D007D007Dull) & 0x0080008000800080ull) != 0;
  int32_t best = 0;
  if (!flushBoard) {
    for (int i = 0; i < holeCount - 1; ++i)
      for (int j = i + 1; j < holeCount; ++j) {
        const uint64_t pair = h[i] | h[j];
        // Six hole cards make 15 pairs and so 150 values.
        for (int t = 0; t < 10; ++t) best = std::max(best, HighValueWithoutFlush(pair | triples[t], false));
      }
    return best;
  }
  for (int i = 0; i < holeCount - 1; ++i) {
    for (int j = i + 1; j < holeCount; ++j) {
      const uint64_t pair = h[i] | h[j];
      for (int t = 0; t < 10; ++t) best = std::max(best, HighValueOfBits(pair | triples[t], false));
    }
  }
  return best;
}
