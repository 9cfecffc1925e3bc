// Evaluations per second of the hand evaluators over random deals: 7-card
// high hands (Hold'em and 6+), Omaha high plus low for 4, 5 and 6 hole cards,
// and Razz. Deals are drawn before timing; the loops only evaluate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "server/ring/cards.h"
#include "server/ring/hand_eval_high.h"
#include "server/ring/hand_eval_low.h"
#include "server/ring/hand_eval_omaha.h"

namespace {

// Must stay a power of two: the loops wrap their index with & (kDeals - 1), so 65535 + 1 goes back
// to 0.
constexpr size_t kDeals = 1 << 16;

// kDeals deals of n distinct cards each, laid end to end.
std::vector<TCard> Deals(int n, bool shortDeck) {
  // The fixed seed gives every run the same deals, so results can be compared between runs.
  std::mt19937_64 rng(42);
  std::vector<TCard> deck;
  // Starting at 17 leaves 36 cards, 17 to 52, for the short deck.
  for (TCard c = shortDeck ? 17 : 1; c <= 52; ++c) deck.push_back(c);
  std::vector<TCard> out;
  out.reserve(kDeals * n);
  for (size_t d = 0; d < kDeals; ++d) {
    // A partial Fisher-Yates shuffle: only the first n places are drawn, each from the cards not
    // yet taken, so a deal has no duplicates. The deck needs no reset between deals, as any
    // starting order gives a uniform draw.
    for (int i = 0; i < n; ++i) std::swap(deck[i], deck[std::uniform_int_distribution<size_t>(i, deck.size() - 1)(rng)]);
    out.insert(out.end(), deck.begin(), deck.begin() + n);
  }
  return out;
}

// The flag picks both the deck and the evaluator's rules, so the two always agree.
void SevenCardHigh(benchmark::State& state, bool six) {
  const std::vector<TCard> deals = Deals(7, six);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HighHandValue(&deals[i * 7], 7, six));
    i = (i + 1) & (kDeals - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void OmahaHighLow(benchmark::State& state) {
  const int hole = static_cast<int>(state.range(0));
  const std::vector<TCard> deals = Deals(5 + hole, false);
  size_t i = 0;
  for (auto _ : state) {
    // With 4 hole cards a deal is 9 long: deal 2 starts at 18, its board is 18 to 22 and its hole
    // cards 23 to 26.
    const TCard* d = &deals[i * (5 + hole)];
    const TBoardCards board = {d[0], d[1], d[2], d[3], d[4]};
    benchmark::DoNotOptimize(OmahaHandValue(board, d + 5, hole));
    benchmark::DoNotOptimize(OmahaLowHandValue(board, d + 5, hole));
    i = (i + 1) & (kDeals - 1);
  }
  // One item is one deal, here a high and a low evaluation together.
  state.SetItemsProcessed(state.iterations());
}

// Draws the same deals as OmahaHighLow for the same hole count, but times a high evaluation alone.
void OmahaHighByCategories(benchmark::State& state) {
  const int hole = static_cast<int>(state.range(0));
  const std::vector<TCard> deals = Deals(5 + hole, false);
  size_t i = 0;
  for (auto _ : state) {
    const TCard* d = &deals[i * (5 + hole)];
    const TBoardCards board = {d[0], d[1], d[2], d[3], d[4]};
    benchmark::DoNotOptimize(OmahaCascadeValue(board, d + 5, hole));
    i = (i + 1) & (kDeals - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void RazzSeven(benchmark::State& state) {
  const std::vector<TCard> deals = Deals(7, false);
  size_t i = 0;
  for (auto _ : state) {
    THoleCards h;
    // This copy runs inside the timed loop, so its cost is part of the result.
    std::copy_n(&deals[i * 7], 7, h.begin());
    benchmark::DoNotOptimize(RazzCardsValue(h, true));
    i = (i + 1) & (kDeals - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(SevenCardHigh, Holdem, false);
BENCHMARK_CAPTURE(SevenCardHigh, Holdem6, true);
// The argument is the number of hole cards.
BENCHMARK(OmahaHighLow)->Arg(4)->Arg(5)->Arg(6);
BENCHMARK(OmahaHighByCategories)->Arg(4)->Arg(5)->Arg(6);
BENCHMARK(RazzSeven);
