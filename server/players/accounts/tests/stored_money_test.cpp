// Stored money texts round-trip every amount exactly (sub-cent parts
// included), look like the display text for whole cents, and read anything
// the display reader reads.
#include <gtest/gtest.h>

#include <limits>

#include "server/players/accounts/stored_money.h"

namespace {

TEST(StoredMoney, TextsAndRoundTrips) {
  struct Case {
    TMoney amount;
    const char* text;
  };
  const Case cases[] = {{0, "0"},         {WholeMoney(12), "12"},   {125000, "12.50"}, {123456, "12.3456"},
                        {123450, "12.345"}, {-1, "-0.0001"},        {-125000, "-12.50"}, {10, "0.001"}};
  for (const auto& c : cases) {
    EXPECT_EQ(StoredMoneyText(c.amount), c.text);
    EXPECT_EQ(StoredTextToMoney(c.text, 7), c.amount) << c.text;
  }
  for (TMoney v : {std::numeric_limits<TMoney>::max(), std::numeric_limits<TMoney>::min() + 1})
    EXPECT_EQ(StoredTextToMoney(StoredMoneyText(v), 7), v);
}

TEST(StoredMoney, ReadsLikeTheDisplayReaderOtherwise) {
  EXPECT_EQ(StoredTextToMoney(" 3.5 ", 7), 35000);
  EXPECT_EQ(StoredTextToMoney("1.23456", 7), TextToCurr("1.23456", 7));
  EXPECT_EQ(StoredTextToMoney("", 7), TextToCurr("", 7));
  EXPECT_EQ(StoredTextToMoney("12,5", 100), TextToCurr("12,5", 100));
  EXPECT_EQ(StoredTextToMoney("99999999999999999999", 100), TextToCurr("99999999999999999999", 100));
}

}  // namespace
