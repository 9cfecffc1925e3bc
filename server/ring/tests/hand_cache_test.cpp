// The hand cache finds a hand by its global number (with or without the part
// after "-"), keeps exactly the most recent 1000 hands in a ring, and returns
// stored texts whole.
#include "server/ring/hand_cache.h"

#include <gtest/gtest.h>

#include <string>

TEST(HandCache, LookUpByGlobalHandNumber) {
  THandCache cache;
  cache.Add("1234-17", "Hand #1234-17\r\nx=y");
  EXPECT_EQ(cache.Get("1234-17"), "Hand #1234-17\r\nx=y");
  EXPECT_EQ(cache.Get("1234"), "Hand #1234-17\r\nx=y");
  EXPECT_EQ(cache.Get("1234-99"), "Hand #1234-17\r\nx=y");
  EXPECT_EQ(cache.Get("123"), "");
  EXPECT_EQ(cache.Get(""), "");
  // A number stored twice is found at its first slot.
  cache.Add("1234", "second");
  EXPECT_EQ(cache.Get("1234"), "Hand #1234-17\r\nx=y");
}

TEST(HandCache, KeepsTheMostRecentThousand) {
  THandCache cache;
  for (int i = 1; i <= 1000; ++i) cache.Add(std::to_string(i) + "-1", "hand " + std::to_string(i));
  EXPECT_EQ(cache.Count(), 1000u);
  EXPECT_EQ(cache.Get("1"), "hand 1");
  cache.Add("1001-1", "hand 1001");
  EXPECT_EQ(cache.Count(), 1000u);
  EXPECT_EQ(cache.Get("1"), "");
  EXPECT_EQ(cache.Get("2"), "hand 2");
  EXPECT_EQ(cache.Get("1001"), "hand 1001");
  // A full second round replaces everything of the first.
  for (int i = 1002; i <= 2001; ++i) cache.Add(std::to_string(i), "hand " + std::to_string(i));
  EXPECT_EQ(cache.Count(), 1000u);
  EXPECT_EQ(cache.Get("1001"), "");
  EXPECT_EQ(cache.Get("1002"), "hand 1002");
  EXPECT_EQ(cache.Get("2001"), "hand 2001");
}

TEST(HandCache, ProcessCacheFunctions) {
  HandCacheAdd("987654-3", "text of 987654");
  EXPECT_EQ(HandCacheGet("987654"), "text of 987654");
  EXPECT_EQ(HandCacheGet("987655"), "");
}
