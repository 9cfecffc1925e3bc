// Model: eight threads draw from the one random source at once - RandomBelow,
// RandomHex and full-deck shuffles interleaved - while the registered
// hand-number source is an atomic counter (the shuffles call it after leaving
// RandomLock, as the house accounts' counter is). Proves under
// ThreadSanitizer that the keystream state is never raced, that every draw
// stays in range, that every shuffle is a permutation, and that the hand
// numbers are distinct and consecutive overall and rise within each thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "server/core/random_source.h"

TEST(RandomSourceConcurrency, DrawsAndShufflesFromEightThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  std::atomic<int64_t> counter{0};
  SetHandNumberSource([&counter] { return ++counter; });

  std::vector<std::vector<int64_t>> numbers(kThreads);
  std::vector<int> failures(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &numbers, &failures] {
        TCardDeck sorted{};
        std::iota(sorted.begin(), sorted.end(), 1);
        for (int r = 0; r < kRounds; ++r) {
          const int v = RandomBelow(52);
          if (v < 0 || v >= 52) ++failures[t];
          if (RandomHex(4).size() != 8) ++failures[t];
          TCardDeck deck = sorted;
          numbers[t].push_back(ShuffleDeck(deck));
          std::sort(deck.begin(), deck.end());
          if (deck != sorted) ++failures[t];
        }
      });
    }
  }
  SetHandNumberSource(nullptr);

  std::vector<int64_t> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << t;
    EXPECT_TRUE(std::is_sorted(numbers[t].begin(), numbers[t].end())) << t;
    all.insert(all.end(), numbers[t].begin(), numbers[t].end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int64_t> expected(static_cast<size_t>(kThreads * kRounds));
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(all, expected);
  EXPECT_EQ(counter.load(), kThreads * kRounds);
}
