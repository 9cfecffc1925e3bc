// High-hand values of Hold'em, 6+ Hold'em and Stud are exactly the specified
// integers: the named hands, the known counts of every category over all five-
// and seven-card hands, and agreement of the table-driven evaluator with the
// category routines and with a brute-force oracle that scores every five-card
// subset on its own (full and partial hands, both decks and both orders).
#include "server/ring/hand_eval_high.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "server/ring/tests/support/hand_oracle.h"

namespace {

// "Ah" -> code.
TCard C(const char* t) {
  const std::string ranks = "23456789TJQKA", suits = "cdhs";
  return MakeCard(static_cast<int>(ranks.find(t[0])) + 2, static_cast<int>(suits.find(t[1])) + 1);
}

THoleCards Seven(std::initializer_list<const char*> texts) {
  THoleCards h{};
  size_t i = 0;
  for (const char* t : texts) h[i++] = C(t);
  return h;
}

int32_t Fast(const THoleCards& h, bool six = false) { return HighHandValue(h.data(), 7, six); }

struct Named {
  std::initializer_list<const char*> cards;
  bool six;
  int32_t value;
};

}  // namespace

TEST(HighHandValue, NamedHands) {
  const Named cases[] = {
      {{"Ah", "Kh", "Qh", "Jh", "Th", "2c", "3d"}, false, 0x9EDCBA},
      {{"5s", "4d", "3c", "2h", "Kc", "Ad", "Qs"}, false, 0x554321},   // wheel
      {{"5h", "4h", "3h", "2h", "Ah", "Kh", "Qh"}, false, 0x954321},   // straight flush beats the flush
      {{"5h", "4h", "3h", "2h", "Ah", "Kc", "Qd"}, false, 0x954321},   // steel wheel
      {{"Ac", "6d", "7h", "8s", "9c", "Kd", "Jh"}, true, 0x598765},    // 6+ lowest straight
      {{"Ac", "6d", "7h", "8s", "9c", "Kd", "Jh"}, false, 0x1EDB98},   // no straight in normal
      {{"Ad", "Kc"}, false, 0x1ED000},                                 // pre-flop
      {{"Ad", "Ac"}, false, 0x2EE000},
      {{"Kc", "Kd", "Qh", "Qs", "9c", "9d", "2h"}, false, 0x3DDCC9},   // third pair is the kicker
      {{"7c", "7d", "7h", "7s", "2c", "Kd", "3h"}, false, 0x87777D},   // quads on board, hole kicker
      {{"Kc", "Kd", "Kh", "Qs", "Qc", "Qd", "2h"}, false, 0x7DDDCC},   // two sets of three
      {{"2h", "5h", "9h", "Jh", "Kh", "Ah", "3h"}, false, 0x6EDB95},   // the five highest of the suit
      {{"Kc", "Kd", "Kh", "Qs", "Qc", "9h", "2h"}, true, 0x6DDDCC},    // 6+ full house is 6
      {{"Kh", "Th", "9h", "7h", "6h", "9c", "9d"}, true, 0x7DA976},    // 6+ flush is 7
      {{"Kh", "Th", "9h", "7h", "6h", "9c", "9d"}, false, 0x6DA976},
      {{"9c", "9d", "9h", "Ks", "2c"}, false, 0x4999D2},
      {{"9c", "9d", "9h"}, false, 0x499900},
      {{"Tc", "Td", "9h", "Ks", "2c", "3d", "4h"}, false, 0x2AAD94},
      {{"Tc", "Td", "9h", "9s"}, false, 0x3AA990},
      {{}, false, 0x100000},
  };
  for (const Named& n : cases) {
    const THoleCards h = Seven(n.cards);
    EXPECT_EQ(Fast(h, n.six), n.value) << std::hex << n.value;
    EXPECT_EQ(HighCascadeValue(h, n.six), n.value) << std::hex << n.value;
  }
  // 6+: a flush beats a full house; normal: the reverse.
  const THoleCards fl = Seven({"Kh", "Th", "9h", "7h", "6h"}), fh = Seven({"Kc", "Kd", "Kh", "Qs", "Qc"});
  EXPECT_GT(Fast(fl, true), Fast(fh, true));
  EXPECT_LT(Fast(fl, false), Fast(fh, false));
}

TEST(HighHandValue, HiddenAndEmptyCardsAreNoCard) {
  const THoleCards h = Seven({"Ad", "Kc"});
  THoleCards withHidden = h;
  withHidden[2] = kHiddenCard;
  withHidden[3] = 99;
  withHidden[4] = -7;
  EXPECT_EQ(Fast(withHidden), 0x1ED000);
  EXPECT_EQ(HighCascadeValue(withHidden, false), 0x1ED000);
}

TEST(HighHandValue, HoldemAndStudEntryPoints) {
  const TBoardCards board = {C("5s"), C("4d"), C("3c"), C("2h"), C("Kc")};
  EXPECT_EQ(HoldemHandValue(board, C("Ad"), C("Qs"), false), 0x554321);
  EXPECT_EQ(HoldemHandValue(TBoardCards{}, C("Ad"), C("Kc"), false), 0x1ED000);
  // Stud: cards 1, 2 and 7 are down; the showing pair gives at least a pair.
  const THoleCards stud = Seven({"Ac", "Ad", "9h", "9s", "4c", "2d", "Ah"});
  EXPECT_EQ(StudCardsValue(stud, true), 0x7EEE99);
  EXPECT_EQ(StudCardsValue(stud, false), 0x299420);
  EXPECT_GE(StudCardsValue(stud, false), 0x200000);
}

TEST(HighHandValue, CategoryCountsOverEveryFiveCardHand) {
  // Known counts by category over the 2,598,960 five-card hands; every hand
  // is also scored by the oracle.
  int64_t counts[10] = {};
  int64_t mismatches = 0;
  for (TCard a = 1; a <= 52; ++a)
    for (TCard b = a + 1; b <= 52; ++b)
      for (TCard c = b + 1; c <= 52; ++c)
        for (TCard d = c + 1; d <= 52; ++d) {
          const uint64_t abcd = CardBits(a) | CardBits(b) | CardBits(c) | CardBits(d);
          for (TCard e = d + 1; e <= 52; ++e) {
            const int32_t v = HighValueOfBits(abcd | CardBits(e), false);
            ++counts[HandCategory(v)];
            const TCard five[5] = {a, b, c, d, e};
            mismatches += v != OracleHighFive(five, false);
          }
        }
  const int64_t expected[10] = {0, 1302540, 1098240, 123552, 54912, 10200, 5108, 3744, 624, 40};
  for (int cat = 0; cat <= 9; ++cat) EXPECT_EQ(counts[cat], expected[cat]) << "category " << cat;
  EXPECT_EQ(mismatches, 0);
}

TEST(HighHandValue, CategoryCountsOverEverySevenCardHand) {
  // Known counts by category over the 133,784,560 seven-card hands.
  int64_t counts[10] = {};
  for (TCard a = 1; a <= 52; ++a) {
    const uint64_t ba = CardBits(a);
    for (TCard b = a + 1; b <= 52; ++b) {
      const uint64_t bb = ba | CardBits(b);
      for (TCard c = b + 1; c <= 52; ++c) {
        const uint64_t bc = bb | CardBits(c);
        for (TCard d = c + 1; d <= 52; ++d) {
          const uint64_t bd = bc | CardBits(d);
          for (TCard e = d + 1; e <= 52; ++e) {
            const uint64_t be = bd | CardBits(e);
            for (TCard f = e + 1; f <= 52; ++f) {
              const uint64_t bf = be | CardBits(f);
              for (TCard g = f + 1; g <= 52; ++g) ++counts[HandCategory(HighValueOfBits(bf | CardBits(g), false))];
            }
          }
        }
      }
    }
  }
  const int64_t expected[10] = {0,       23294460, 58627800, 31433400, 6461620,
                                6180020, 4047644,  3473184,  224848,   41584};
  for (int cat = 0; cat <= 9; ++cat) EXPECT_EQ(counts[cat], expected[cat]) << "category " << cat;
}

TEST(HighHandValue, EveryShortDeckFiveCardHandMatchesTheOracle) {
  int64_t mismatches = 0, hands = 0;
  for (TCard a = 17; a <= 52; ++a)
    for (TCard b = a + 1; b <= 52; ++b)
      for (TCard c = b + 1; c <= 52; ++c)
        for (TCard d = c + 1; d <= 52; ++d)
          for (TCard e = d + 1; e <= 52; ++e) {
            const TCard five[5] = {a, b, c, d, e};
            mismatches += HighHandValue(five, 5, true) != OracleHighFive(five, true);
            ++hands;
          }
  EXPECT_EQ(hands, 376992);
  EXPECT_EQ(mismatches, 0);
}

TEST(HighHandValue, RandomHandsMatchTheCategoryRoutinesAndTheOracle) {
  std::mt19937_64 rng(20240607);
  for (int round = 0; round < 30000; ++round) {
    const bool six = round % 3 == 0;
    const int n = round % 8;  // 0..7 cards: partial hands too
    const std::vector<TCard> drawn = DrawCards(rng, n, six);
    THoleCards h{};
    std::copy(drawn.begin(), drawn.end(), h.begin());
    const int32_t fast = HighHandValue(h.data(), 7, six);
    ASSERT_EQ(fast, HighCascadeValue(h, six)) << CardsText(h) << " six " << six;
    if (n >= 5) {
      ASSERT_EQ(fast, OracleBestHigh(drawn.data(), n, six)) << CardsText(h) << " six " << six;
    }
  }
}

TEST(HighHandValue, DuplicatedCodesCountOnce) {
  const TCard dup[7] = {C("Ah"), C("Ah"), C("Ah"), C("Ah"), C("Ah"), C("Ah"), C("Ah")};
  EXPECT_EQ(HighHandValue(dup, 7, false), 0x1E0000);
}
