// Omaha-family and low values: Omaha high for four, five and six hole cards
// and the eight-or-better low use exactly two hole and three board cards (each
// checked against the oracle's best over every such choice), Razz takes the
// best ace-to-five low of seven cards (checked against every five-card
// subset), and the named hands give their exact integers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "server/ring/hand_eval_low.h"
#include "server/ring/hand_eval_omaha.h"
#include "server/ring/tests/support/hand_oracle.h"

namespace {

TCard C(const char* t) {
  const std::string ranks = "23456789TJQKA", suits = "cdhs";
  return MakeCard(static_cast<int>(ranks.find(t[0])) + 2, static_cast<int>(suits.find(t[1])) + 1);
}

TBoardCards Board(std::initializer_list<const char*> t) {
  TBoardCards b{};
  size_t i = 0;
  for (const char* x : t) b[i++] = C(x);
  return b;
}

std::vector<TCard> Hole(std::initializer_list<const char*> t) {
  std::vector<TCard> h;
  for (const char* x : t) h.push_back(C(x));
  return h;
}

int32_t Omaha(const TBoardCards& b, const std::vector<TCard>& h) {
  return OmahaHandValue(b, h.data(), static_cast<int>(h.size()));
}
int32_t Low(const TBoardCards& b, const std::vector<TCard>& h) {
  return OmahaLowHandValue(b, h.data(), static_cast<int>(h.size()));
}

}  // namespace

TEST(OmahaHandValue, TwoHoleAndThreeBoardCards) {
  // Four hearts on the board and one in the hand: no flush.
  EXPECT_EQ(HandCategory(Omaha(Board({"2h", "5h", "9h", "Jh", "Kc"}), Hole({"Ah", "Ac", "7d", "3s"}))), 2);
  // Two hearts in the hand and three on the board make it.
  EXPECT_EQ(Omaha(Board({"2h", "5h", "9h", "Jh", "Kc"}), Hole({"Ah", "Qh", "7d", "3s"})), 0x6ECB95);
  // Quads: one hole card needs three on the board; a pocket pair and a board pair also make it.
  EXPECT_EQ(Omaha(Board({"9c", "9d", "9h", "2c", "5d"}), Hole({"9s", "Ac", "Kd", "3s"})), 0x89999E);
  EXPECT_EQ(Omaha(Board({"9c", "9d", "Qh", "2c", "5d"}), Hole({"9s", "9h", "Kd", "3s"})), 0x89999C);
  // Four nines on the board are only three of a kind.
  EXPECT_EQ(Omaha(Board({"9c", "9d", "9h", "9s", "5d"}), Hole({"Ac", "Kd", "Qh", "3s"})), 0x4999ED);
  // K-K-K-7-2 with A-A-9-8: kings full of aces.
  EXPECT_EQ(Omaha(Board({"Kc", "Kd", "Kh", "7s", "2c"}), Hole({"Ac", "Ad", "9h", "8s"})), 0x7DDDEE);
  // Pre-flop: only the hole cards count, zero-padded.
  EXPECT_EQ(Omaha(TBoardCards{}, Hole({"Ac", "Ad", "9h", "8s"})), 0x2EE000);
  EXPECT_EQ(Omaha(TBoardCards{}, Hole({"Ac", "Kd", "9h", "8s"})), 0x1ED000);
}

TEST(OmahaLowHandValue, EightOrBetter) {
  EXPECT_EQ(Low(Board({"3c", "4d", "5h", "Js", "Qc"}), Hole({"Ac", "2d", "Kh", "Ks"})), 0x54321);
  EXPECT_EQ(Low(Board({"Ac", "2d", "3h", "4s", "5c"}), Hole({"Kc", "Qd", "Jh", "Ts"})), kNoLowValue);
  EXPECT_EQ(Low(Board({"Ac", "2d", "3h", "4s", "5c"}), Hole({"6c", "7d", "Jh", "Ts"})), 0x76321);
  EXPECT_EQ(Low(Board({"Ac", "2d", "9h", "Ts", "Jc"}), Hole({"3c", "4d", "5h", "6s"})), kNoLowValue);
  EXPECT_EQ(Low(TBoardCards{}, Hole({"Ac", "2d", "3h", "4s"})), kNoLowValue);
  TLowRanks r;
  const std::vector<TCard> h = Hole({"Ac", "2d", "Kh", "Ks"});
  ASSERT_TRUE(OmahaLow(h.data(), Board({"3c", "4d", "5h", "Js", "Qc"}), 4, r));
  EXPECT_EQ(r, (TLowRanks{1, 2, 3, 4, 5}));
  ASSERT_FALSE(OmahaLow(h.data(), Board({"9c", "4d", "5h", "Js", "Qc"}), 4, r));
  EXPECT_EQ(r, (TLowRanks{15, 15, 15, 15, 15}));
}

TEST(OmahaHandValue, RandomHandsMatchTheOracleForEveryHoleCount) {
  std::mt19937_64 rng(7);
  for (int holeCount : {4, 5, 6}) {
    for (int round = 0; round < 4000; ++round) {
      const std::vector<TCard> d = DrawCards(rng, 5 + holeCount);
      const TBoardCards b = {d[0], d[1], d[2], d[3], d[4]};
      const TCard* hole = d.data() + 5;
      ASSERT_EQ(OmahaHandValue(b, hole, holeCount), OracleOmahaHigh(b, hole, holeCount)) << holeCount;
      ASSERT_EQ(OmahaLowHandValue(b, hole, holeCount), OracleOmahaLow(b, hole, holeCount)) << holeCount;
    }
  }
}

TEST(OmahaLowHandValue, LowCardHeavyDealsMatchTheOracle) {
  // Random deals are mostly without a low; deal from the low cards (A-8 and
  // a few high ones) so that quotas and shared ranks are exercised.
  std::mt19937_64 rng(11);
  std::vector<TCard> deck;
  for (TCard c = 1; c <= 28; ++c) deck.push_back(c);                           // 2..8
  for (TCard c = 49; c <= 52; ++c) deck.push_back(c);                          // aces
  for (TCard c : {33, 38, 43, 48}) deck.push_back(c);                          // a few high cards
  for (int holeCount : {4, 5, 6}) {
    for (int round = 0; round < 5000; ++round) {
      std::shuffle(deck.begin(), deck.end(), rng);
      const TBoardCards b = {deck[0], deck[1], deck[2], deck[3], deck[4]};
      ASSERT_EQ(OmahaLowHandValue(b, deck.data() + 5, holeCount), OracleOmahaLow(b, deck.data() + 5, holeCount));
    }
  }
}

TEST(RazzHandValue, NamedHands) {
  EXPECT_EQ(RazzHandValue({1, 1, 2, 3, 4, 5, 6}), 0x154321);   // the pair is broken first
  EXPECT_EQ(RazzHandValue({13, 13, 12, 12, 11, 11, 2}), 0x2BBDC2);
  EXPECT_EQ(RazzHandValue({1, 1, 1, 2, 2, 3, 13}), 0x211D32);
  EXPECT_EQ(RazzHandValue({2, 2, 2, 2, 3, 3, 4}), 0x333224);
  EXPECT_EQ(RazzHandValue({0, 0, 9, 9, 4, 0, 0}), 0x299400);  // showing cards only
  EXPECT_EQ(RazzHandValue({0, 0, 0, 0, 0, 0, 0}), 0);
  EXPECT_LT(RazzHandValue({13, 12, 11, 10, 9, 0, 0}), RazzHandValue({1, 1, 2, 3, 0, 0, 0}));  // no pair beats any pair
}

TEST(RazzHandValue, NoCardsNeverCountsAsALow) {
  EXPECT_EQ(RazzLowGuard(0), kNoLowValue);
  EXPECT_EQ(RazzLowGuard(0x154321), 0x154321);
  EXPECT_EQ(RazzCardsValue(THoleCards{}, true), kNoLowValue);
  const THoleCards hiddenOnly = {53, 53, 0, 0, 0, 0, 0};
  EXPECT_EQ(RazzCardsValue(hiddenOnly, true), kNoLowValue);
  // Third street: two down, one up; only the up card shows.
  const THoleCards third = {C("Ac"), C("2d"), C("Kh"), 0, 0, 0, 0};
  EXPECT_EQ(RazzCardsValue(third, false), 0x1D0000);
  EXPECT_EQ(RazzCardsValue(third, true), 0x1D2100);
  EXPECT_LT(RazzCardsValue(third, true), kNoLowValue);
}

TEST(RazzHandValue, RandomSevenCardHandsMatchTheOracle) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 20000; ++round) {
    const std::vector<TCard> d = DrawCards(rng, 7);
    THoleCards h{};
    std::copy(d.begin(), d.end(), h.begin());
    ASSERT_EQ(RazzCardsValue(h, true), OracleBestRazz(d.data(), 7)) << CardsText(h);
  }
  // Pair-heavy hands: seven cards from only four ranks.
  std::vector<TCard> deck;
  for (TCard c = 1; c <= 8; ++c) deck.push_back(c);
  for (TCard c = 45; c <= 52; ++c) deck.push_back(c);
  for (int round = 0; round < 5000; ++round) {
    std::shuffle(deck.begin(), deck.end(), rng);
    THoleCards h{};
    std::copy(deck.begin(), deck.begin() + 7, h.begin());
    ASSERT_EQ(RazzCardsValue(h, true), OracleBestRazz(deck.data(), 7)) << CardsText(h);
  }
}

TEST(OmahaCategoryRoutines, AgreeWithTheEvaluatorOnFullAndPartialBoards) {
  std::mt19937_64 rng(23);
  for (int holeCount : {4, 5, 6}) {
    for (int round = 0; round < 6000; ++round) {
      const std::vector<TCard> d = DrawCards(rng, 5 + holeCount);
      TBoardCards b = {d[0], d[1], d[2], d[3], d[4]};
      const int dealt = round % 4 == 0 ? 0 : round % 4 == 1 ? 3 : round % 4 == 2 ? 4 : 5;
      for (int i = dealt; i < 5; ++i) b[i] = kNoCard;
      const TCard* hole = d.data() + 5;
      const int32_t v = OmahaHandValue(b, hole, holeCount);
      ASSERT_EQ(OmahaCascadeValue(b, hole, holeCount), v) << holeCount << " board " << dealt;
      if (dealt == 5) {
        ASSERT_EQ(v, OracleOmahaHigh(b, hole, holeCount));
      }
    }
  }
  // Pair- and suit-heavy deals: cards from three ranks of two suits and a few others.
  std::vector<TCard> deck;
  for (int rank : {9, 10, 11, 12, 13, 14})
    for (int suit = 1; suit <= 4; ++suit) deck.push_back(MakeCard(rank, suit));
  for (int holeCount : {4, 5, 6}) {
    for (int round = 0; round < 6000; ++round) {
      std::shuffle(deck.begin(), deck.end(), rng);
      const TBoardCards b = {deck[0], deck[1], deck[2], deck[3], deck[4]};
      const int32_t v = OmahaHandValue(b, deck.data() + 5, holeCount);
      ASSERT_EQ(OmahaCascadeValue(b, deck.data() + 5, holeCount), v);
      ASSERT_EQ(v, OracleOmahaHigh(b, deck.data() + 5, holeCount));
    }
  }
}

TEST(OmahaCategoryRoutines, NamedHands) {
  const TBoardCards b = Board({"Kc", "Kd", "Kh", "7s", "2c"});
  const std::vector<TCard> h = Hole({"Ac", "Ad", "9h", "8s"});
  THandRanks r;
  ASSERT_TRUE(OmahaFullHouse(h.data(), b, r, 4));
  EXPECT_EQ(r, (THandRanks{13, 13, 13, 14, 14}));
  EXPECT_FALSE(OmahaFourOfAKind(h.data(), b, r, 4));
  char suit = '?';
  const std::vector<TCard> oneHeart = Hole({"Ah", "Ac", "7d", "3s"});
  EXPECT_FALSE(OmahaFlush(oneHeart.data(), Board({"2h", "5h", "9h", "Jh", "Kc"}), r, 4, suit));
  EXPECT_EQ(suit, 'h');
  OmahaHighCards(Hole({"2c", "Kd", "9h", "8s"}).data(), Board({"Ac", "Qd", "3h", "Ts", "4c"}), r, 4);
  EXPECT_EQ(r, (THandRanks{14, 13, 12, 10, 9}));
}
