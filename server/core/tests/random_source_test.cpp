// Proves the random source's contracts: draws stay in range (N <= 1 answers 0
// and never divides by zero), are uniform (chi-square against a fixed bound
// about ten standard deviations out, so an honest source never fails it),
// RandomHex gives upper-case digits, the shuffles are permutations that take
// one hand number each, a shuffle without a registered hand-number source is
// refused, and the lock-free primitives refuse a caller without RandomLock.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/core/random_source.h"

namespace {

// Chi-square statistic of observed counts against equal expected counts.
double ChiSquare(const std::vector<long>& counts) {
  const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
  const double expected = total / static_cast<double>(counts.size());
  double chi = 0;
  for (long c : counts) chi += (static_cast<double>(c) - expected) * (static_cast<double>(c) - expected) / expected;
  return chi;
}

class ShuffleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHandNumberSource([this] { return ++next_; });
  }
  void TearDown() override { SetHandNumberSource(nullptr); }
  int64_t next_ = 1000;  // guarded by RandomLock (only the shuffles call it)
};

template <size_t N>
std::array<int, N> Ascending(int first) {
  std::array<int, N> d{};
  std::iota(d.begin(), d.end(), first);
  return d;
}

}  // namespace

TEST(RandomBelow, RangeAndDegenerateN) {
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(-7), 0);
  EXPECT_EQ(RandomBelow(INT_MIN), 0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(RandomBelow(1), 0);
  for (int n : {2, 52, 19782, 65536, 65537, 1000000, INT_MAX}) {
    for (int i = 0; i < 2000; ++i) {
      const int v = RandomBelow(n);
      ASSERT_GE(v, 0) << n;
      ASSERT_LT(v, n) << n;
    }
  }
}

TEST(RandomBelow, UniformByChiSquare) {
  struct Case {
    int n;         // draw below n
    int buckets;   // results grouped into this many equal buckets
    long draws;
    double bound;  // about 10 standard deviations above the mean (df)
  };
  const Case cases[] = {
      {2, 2, 20000, 15},
      {7, 7, 70000, 40},
      {52, 52, 104000, 150},
      {19782, 18, 90000, 75},       // n not a power of two: rejection matters
      {3000000, 30, 90000, 110},    // the wide (32-bit) path
  };
  for (const auto& c : cases) {
    std::vector<long> counts(static_cast<size_t>(c.buckets));
    for (long i = 0; i < c.draws; ++i) {
      const long v = RandomBelow(c.n);
      ++counts[static_cast<size_t>(v * c.buckets / c.n)];
    }
    EXPECT_LT(ChiSquare(counts), c.bound) << "n=" << c.n;
  }
}

TEST(RandomHex, DigitsAndSpread) {
  EXPECT_EQ(RandomHex(0), "");
  EXPECT_EQ(RandomHex(-3), "");
  const std::string salt = RandomHex(4);
  EXPECT_EQ(salt.size(), 8u);
  EXPECT_EQ(salt.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(RandomHex(10), RandomHex(10));

  // Byte values of 64 KiB of output: df 255, bound about 10 sd out.
  std::vector<long> counts(256);
  const std::string big = RandomHex(65536);
  for (size_t i = 0; i < big.size(); i += 2) ++counts[std::stoul(big.substr(i, 2), nullptr, 16)];
  EXPECT_LT(ChiSquare(counts), 480);
}

TEST(DrawBelow, RequiresRandomLock) {
  EXPECT_THROW(DrawBelow(52), std::logic_error);
  EXPECT_THROW(RandomByte(), std::logic_error);
  RandomLockGuard hold;
  EXPECT_EQ(DrawBelow(1), 0);
  EXPECT_EQ(DrawBelow(0), 0);
  for (int i = 0; i < 5000; ++i) ASSERT_LT(DrawBelow(52), 52);
  (void)RandomByte();
}

TEST(ShuffleDeck, RefusedWithoutHandNumberSource) {
  SetHandNumberSource(nullptr);
  TCardDeck deck = Ascending<52>(1);
  EXPECT_THROW(ShuffleDeck(deck), std::logic_error);
  EXPECT_EQ(deck, Ascending<52>(1));
  TCardDeck6 shortDeck = Ascending<36>(17);
  EXPECT_THROW(ShuffleShortDeck(shortDeck), std::logic_error);
  EXPECT_EQ(shortDeck, Ascending<36>(17));
}

TEST_F(ShuffleTest, PermutesAndTakesConsecutiveHandNumbers) {
  TCardDeck deck = Ascending<52>(1);
  TCardDeck6 shortDeck = Ascending<36>(17);
  int64_t last = 1000;
  int unchanged = 0;
  for (int i = 0; i < 200; ++i) {
    const TCardDeck before = deck;
    EXPECT_EQ(ShuffleDeck(deck), ++last);
    EXPECT_EQ(ShuffleShortDeck(shortDeck), ++last);
    TCardDeck sorted = deck;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, Ascending<52>(1));
    TCardDeck6 sorted6 = shortDeck;
    std::sort(sorted6.begin(), sorted6.end());
    ASSERT_EQ(sorted6, Ascending<36>(17));
    unchanged += deck == before;
  }
  EXPECT_EQ(unchanged, 0);
}

TEST_F(ShuffleTest, EveryCardReachesEveryPositionEvenly) {
  // Where the top card (code 1) of a fresh deck ends up: df 51.
  std::vector<long> counts(52);
  for (int i = 0; i < 52 * 1500; ++i) {
    TCardDeck deck = Ascending<52>(1);
    ShuffleDeck(deck);
    ++counts[static_cast<size_t>(std::find(deck.begin(), deck.end(), 1) - deck.begin())];
  }
  EXPECT_LT(ChiSquare(counts), 150);

  // And which card lands on the last position of the short deck: df 35.
  std::vector<long> last(36);
  for (int i = 0; i < 36 * 1500; ++i) {
    TCardDeck6 deck = Ascending<36>(17);
    ShuffleShortDeck(deck);
    ++last[static_cast<size_t>(deck[35] - 17)];
  }
  EXPECT_LT(ChiSquare(last), 120);
}
