#include "server/ring/hand_eval_omaha.h"

#include <algorithm>

#include "server/ring/hand_eval_high.h"

int32_t OmahaHandValue(const TBoardCards& board, const TCard* hole, int holeCount) {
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
  int32_t best = 0;
  for (int i = 0; i < holeCount - 1; ++i) {
    for (int j = i + 1; j < holeCount; ++j) {
      const uint64_t pair = h[i] | h[j];
      for (int t = 0; t < 10; ++t) best = std::max(best, HighValueOfBits(pair | triples[t], false));
    }
  }
  return best;
}
