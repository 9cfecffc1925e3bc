// Proves that money goes to and from text exactly: the fraction test is on the
// exact integer, rounding is to even where ties occur, the thresholds of the
// short form sit where they belong, out-of-range and malformed numbers fall
// back to the default, and the rake table's short text form round-trips.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "server/core/money.h"
#include "server/core/number_text.h"
#include "server/core/rake_text.h"

namespace {

struct MoneyCase {
  TMoney raw;
  const char* text;
  const char* number;
  const char* shortText;
};

TEST(Money, ToTextTable) {
  const MoneyCase cases[] = {
      {125000, "12.50", "12.50", "12.50"},
      {120000, "12", "12.00", "12"},
      {1, "0.00", "0.00", "0.00"},
      {-25000, "-2.50", "-2.50", "-2.50"},
      {-1, "0.00", "0.00", "0.00"},
      {0, "0", "0.00", "0"},
      {99999900, "9999.99", "9,999.99", "9999.99"},
      {100000000, "10000", "10,000.00", "10K"},
      {155000000, "15500", "15,500.00", "15.50K"},
      {10000000000, "1000000", "1,000,000.00", "1M"},
      {12340000000, "1234000", "1,234,000.00", "1.23M"},
      {20000000000000, "2000000000", "2,000,000,000.00", "2B"},
      {-500000000, "-50000", "-50,000.00", "-50000"},
      {1250, "0.12", "0.12", "0.12"},    // 0.125: tie to even
      {1350, "0.14", "0.14", "0.14"},    // 0.135: tie to even
      {12345678, "1234.57", "1,234.57", "1234.57"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(CurrToText(c.raw), c.text);
    EXPECT_EQ(CurrToNumberText(c.raw), c.number);
    EXPECT_EQ(CurrToShortText(c.raw), c.shortText);
  }
  EXPECT_EQ(CurrToText(std::numeric_limits<TMoney>::min()), "-922337203685477.58");
  EXPECT_EQ(CurrToText(std::numeric_limits<TMoney>::max()), "922337203685477.58");
}

// The short text is the grouped number text without its commas, or the plain
// integer for whole units: checked on random amounts of every size and sign,
// fractions and ties included.
TEST(Money, ToTextMatchesNumberTextOnRandomAmounts) {
  std::mt19937_64 rng(20261212);
  auto reference = [](TMoney a) {
    if (a % kMoneyUnit == 0) return std::to_string(a / kMoneyUnit);
    std::string out;
    for (const char c : CurrToNumberText(a))
      if (c != ',') out += c;
    return out;
  };
  for (int i = 0; i < 200000; ++i) {
    const uint64_t r = rng();
    TMoney a = static_cast<TMoney>(r);
    switch (i % 6) {
      case 0: a = static_cast<TMoney>(r % 2'000'000) - 1'000'000; break;        // around zero
      case 1: a = (static_cast<TMoney>(r % 2'000'000) - 1'000'000) * 50; break;  // ties of the cents
      case 2: a = (static_cast<TMoney>(r % 20'000'000) - 10'000'000) * kMoneyUnit; break;  // whole units
      case 3: a = static_cast<TMoney>(r % 20'000'000'000) - 10'000'000'000; break;
      case 4: a = (static_cast<TMoney>(r % 2'000'000) - 1'000'000) * 100; break;  // whole cents
      default: break;  // any 64-bit value
    }
    ASSERT_EQ(CurrToText(a), reference(a)) << a;
  }
  for (const TMoney a : {TMoney{0}, TMoney{-1}, TMoney{1}, TMoney{49}, TMoney{50}, TMoney{51}, TMoney{-50}, TMoney{150},
                         TMoney{-150}, kMoneyUnit, -kMoneyUnit, std::numeric_limits<TMoney>::min(),
                         std::numeric_limits<TMoney>::max(), std::numeric_limits<TMoney>::min() + 1})
    EXPECT_EQ(CurrToText(a), reference(a)) << a;
}

TEST(Money, FromTextTable) {
  const TMoney def = WholeMoney(-1);
  const struct {
    const char* text;
    TMoney expected;
  } cases[] = {
      {"12.5", 125000},      {"1.125", 11200},     {"1.135", 11400},   {"1.1251", 11300},
      {"-1.125", -11200},    {"0.005", 0},         {"0.015", 200},     {"7", 70000},
      {".5", 5000},          {"3.", 30000},        {" 2.25 ", 22500},  {"+4", 40000},
      {"007.10", 71000},     {"1,5", def},         {"abc", def},       {"", def},
      {"-", def},            {".", def},           {"1e3", def},       {"$5", def},
      {"1.2.3", def},        {"922337203685477.58", 9223372036854775800},
      {"922337203685477.59", def},               {"99999999999999999999", def},
      {"-922337203685477.58", -9223372036854775800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToCurr(c.text, def), c.expected);
  }
  // The default is rounded to cents as well, without overflow at the ends.
  EXPECT_EQ(TextToCurr("x", 12345), 12300);
  EXPECT_EQ(TextToCurr("x", std::numeric_limits<TMoney>::max()), 9223372036854775800);
  EXPECT_EQ(TextToCurr("x", std::numeric_limits<TMoney>::min()), -9223372036854775800);
}

TEST(NumberText, FixedDecimals) {
  EXPECT_EQ(FloatToFixedText(1, 0.5), "0.5");
  EXPECT_EQ(FloatToFixedText(0, 2.5), "2");
  EXPECT_EQ(FloatToFixedText(0, 3.5), "4");
  EXPECT_EQ(FloatToFixedText(2, 0.125), "0.12");
  EXPECT_EQ(FloatToFixedText(2, 33.333333), "33.33");
  EXPECT_EQ(FloatToFixedText(3, 100), "100.000");
}

TEST(RakeText, ShortFormAndRepeats) {
  TRakeArray rake;
  TextToRakeArray("0.50,1", rake);
  EXPECT_EQ(rake[2], 5000);
  for (int n = 3; n <= 10; ++n) EXPECT_EQ(rake[n], WholeMoney(1));
  EXPECT_EQ(RakeArrayToText(rake), "0.50,1");

  TextToRakeArray("0.50,1,1.50", rake);
  EXPECT_EQ(rake[4], 15000);
  EXPECT_EQ(rake[10], 15000);
  EXPECT_EQ(RakeArrayToText(rake), "0.50,1,1.50");

  TextToRakeArray("", rake);
  EXPECT_TRUE(RakeArrayIsZero(rake));
  EXPECT_EQ(RakeArrayToText(rake), "0");

  // Items are trimmed; an unreadable one is -1; items past the ninth are ignored.
  TextToRakeArray(" 1 ,x,1,2,3,4,5,6,7,8", rake);
  EXPECT_EQ(rake[2], WholeMoney(1));
  EXPECT_EQ(rake[3], WholeMoney(-1));
  EXPECT_EQ(rake[10], WholeMoney(7));
  EXPECT_FALSE(RakeArrayIsZero(rake));
  EXPECT_EQ(RakeArrayToText(rake), "1,-1,1,2,3,4,5,6,7");
}

}  // namespace

// A refused sum leaves its target as it was (a running total passed as both
// operand and result must not take the wrapped value).
TEST(MoneyArithmetic, RefusalLeavesTheTargetAlone) {
  const TMoney max = std::numeric_limits<TMoney>::max(), min = std::numeric_limits<TMoney>::min();
  struct Case {
    TMoney a, b;
    bool add, ok;
    TMoney want;
  } cases[] = {{5, 3, true, true, 8},        {max, 1, true, false, max}, {min, -1, true, false, min},
               {5, 3, false, true, 2},       {min, 1, false, false, min}, {max, -1, false, false, max}};
  for (const Case& c : cases) {
    TMoney sum = c.a;
    EXPECT_EQ(c.add ? MoneyAdd(sum, c.b, sum) : MoneySub(sum, c.b, sum), c.ok);
    EXPECT_EQ(sum, c.want);
  }
}
