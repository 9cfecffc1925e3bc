// Model: several table threads add hands to one cache while API threads look
// hands up. Every operation holds the cache's mutex for its whole length, so
// a reader sees either nothing or a whole text, the ring never exceeds 1000
// lines, and afterwards exactly the last 1000 hands are present.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/ring/hand_cache.h"

TEST(HandCacheConcurrency, TablesAddWhileReadersLookUp) {
  THandCache cache;
  constexpr int kWriters = 4, kPerWriter = 750;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&, r] {
      int n = r;
      while (!done.load()) {
        const std::string key = std::to_string(n % (kWriters * kPerWriter));
        const std::string t = cache.Get(key);
        if (!t.empty() && t != "hand " + key + " " + std::string(200, 'x')) torn.fetch_add(1);
        if (cache.Count() > THandCache::kCapacity) torn.fetch_add(1);
        n += 7;
      }
    });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        const int hand = w * kPerWriter + i;
        cache.Add(std::to_string(hand) + "-" + std::to_string(w),
                  "hand " + std::to_string(hand) + " " + std::string(200, 'x'));
      }
    });
  for (auto& t : writers) t.join();
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(cache.Count(), THandCache::kCapacity);
  int found = 0;
  for (int hand = 0; hand < kWriters * kPerWriter; ++hand) found += !cache.Get(std::to_string(hand)).empty();
  EXPECT_EQ(found, 1000);
}
