// Winning-card masks: each mask marks exactly the five cards that make the
// value, so feeding the marked cards back to the oracle gives the same value
// (Omaha: two marked hole cards and three marked board cards), in the layouts
// the browser expects, including the stud seventh card dealt as a common card.
#include "server/ring/card_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "server/ring/hand_eval_high.h"
#include "server/ring/hand_eval_low.h"
#include "server/ring/hand_eval_omaha.h"
#include "server/ring/tests/support/hand_oracle.h"

namespace {

TCard C(const char* t) {
  const std::string ranks = "23456789TJQKA", suits = "cdhs";
  return MakeCard(static_cast<int>(ranks.find(t[0])) + 2, static_cast<int>(suits.find(t[1])) + 1);
}

// The cards at the '1' positions.
std::vector<TCard> Marked(const std::string& mask, const std::vector<TCard>& byPosition) {
  std::vector<TCard> out;
  for (size_t i = 0; i < mask.size(); ++i)
    if (mask[i] == '1') out.push_back(byPosition[i]);
  return out;
}

}  // namespace

TEST(HoldemCardMask, NamedHands) {
  // Wheel: board 5-4-3-2-K, hole A-Q: the ace is marked, the king and queen not.
  const TBoardCards wheel = {C("5s"), C("4d"), C("3c"), C("2h"), C("Kc")};
  EXPECT_EQ(HoldemCardMask(wheel, C("Ad"), C("Qs"), false, 0x554321), "1111010");
  // 6+: A-6-7-8-9 marks the ace.
  const TBoardCards six = {C("6d"), C("7h"), C("8s"), C("9c"), C("Kd")};
  EXPECT_EQ(HoldemCardMask(six, C("Ac"), C("Jh"), true, 0x598765), "1111010");
  // Two sets of three: three kings and the first two queens.
  const TBoardCards kq = {C("Qs"), C("Kc"), C("Qc"), C("Kd"), C("2h")};
  EXPECT_EQ(HoldemCardMask(kq, C("Kh"), C("Qd"), false, 0x7DDDCC), "1111010");
  // Pre-flop A-K marks the two hole cards.
  EXPECT_EQ(HoldemCardMask(TBoardCards{}, C("Ad"), C("Kc"), false, 0x1ED000), "0000011");
}

TEST(HoldemCardMask, MarkedCardsReproduceTheValue) {
  std::mt19937_64 rng(5);
  for (int round = 0; round < 20000; ++round) {
    const bool six = round % 2 == 1;
    const std::vector<TCard> d = DrawCards(rng, 7, six);
    const TBoardCards b = {d[0], d[1], d[2], d[3], d[4]};
    const int32_t v = HoldemHandValue(b, d[5], d[6], six);
    const std::string mask = HoldemCardMask(b, d[5], d[6], six, v);
    ASSERT_EQ(mask.size(), 7u);
    const std::vector<TCard> five = Marked(mask, d);
    ASSERT_EQ(five.size(), 5u) << mask << " " << std::hex << v;
    ASSERT_EQ(OracleHighFive(five.data(), six), v) << mask;
  }
}

TEST(StudCardMask, LayoutAndCommonSeventhCard) {
  std::mt19937_64 rng(9);
  for (int round = 0; round < 10000; ++round) {
    const std::vector<TCard> d = DrawCards(rng, 7);
    THoleCards h{};
    std::copy(d.begin(), d.end(), h.begin());
    const bool common = round % 4 == 0;
    TCard com7 = 0;
    if (common) std::swap(com7, h[6]);  // the seventh card dealt to all
    const int32_t v = StudCardsValue(common ? THoleCards{h[0], h[1], h[2], h[3], h[4], h[5], com7} : h, true);
    const std::string mask = StudCardMask(h, com7, v);
    ASSERT_EQ(mask.size(), 12u);
    ASSERT_EQ(mask.substr(0, 4), "0000");
    ASSERT_EQ(mask[common ? 11 : 4], '0');
    const std::vector<TCard> layout = {0, 0, 0, 0, com7, d[0], d[1], d[2], d[3], d[4], d[5], common ? 0 : d[6]};
    const std::vector<TCard> five = Marked(mask, layout);
    ASSERT_EQ(five.size(), 5u) << mask;
    ASSERT_EQ(OracleHighFive(five.data(), false), v) << mask;
  }
}

TEST(RazzCardMask, MarkedCardsReproduceTheValue) {
  std::mt19937_64 rng(13);
  for (int round = 0; round < 10000; ++round) {
    const std::vector<TCard> d = DrawCards(rng, 7);
    THoleCards h{};
    std::copy(d.begin(), d.end(), h.begin());
    const int32_t v = RazzCardsValue(h, true);
    const std::string mask = RazzCardMask(h, 0, v);
    ASSERT_EQ(mask.size(), 12u);
    const std::vector<TCard> layout = {0, 0, 0, 0, 0, d[0], d[1], d[2], d[3], d[4], d[5], d[6]};
    const std::vector<TCard> five = Marked(mask, layout);
    ASSERT_EQ(five.size(), 5u) << mask;
    ASSERT_EQ(OracleRazzFive(five.data()), v) << mask;
  }
  // A pair marks both of its cards.
  const THoleCards pair = {C("Kc"), C("Kd"), C("Qh"), C("Qs"), C("Jc"), C("Jd"), C("2h")};
  EXPECT_EQ(RazzCardMask(pair, 0, 0x2BBDC2), "000001010111");
}

TEST(OmahaCardMask, TwoHoleAndThreeBoardCardsReproduceTheValue) {
  std::mt19937_64 rng(17);
  for (int holeCount : {4, 5, 6}) {
    for (int round = 0; round < 3000; ++round) {
      const std::vector<TCard> d = DrawCards(rng, 5 + holeCount);
      const TBoardCards b = {d[0], d[1], d[2], d[3], d[4]};
      const int32_t v = OmahaHandValue(b, d.data() + 5, holeCount);
      const std::string mask = OmahaCardMask(b, d.data() + 5, holeCount, v);
      ASSERT_EQ(mask.size(), 5u + holeCount);
      ASSERT_EQ(std::count(mask.begin(), mask.begin() + 5, '1'), 3) << mask;
      ASSERT_EQ(std::count(mask.begin() + 5, mask.end(), '1'), 2) << mask;
      const std::vector<TCard> five = Marked(mask, d);
      ASSERT_EQ(OracleHighFive(five.data(), false), v) << mask;
    }
  }
  // K-K-K-7-2 with A-A-9-8: three board kings and the two aces.
  const TBoardCards b = {C("Kc"), C("Kd"), C("Kh"), C("7s"), C("2c")};
  const TCard hole[4] = {C("Ac"), C("Ad"), C("9h"), C("8s")};
  EXPECT_EQ(OmahaCardMask(b, hole, 4, 0x7DDDEE), "111001100");
  // Four aces on the board play as three, with the two best hole cards.
  const TBoardCards quads = {C("Ac"), C("Ad"), C("Ah"), C("As"), C("9d")};
  const TCard kickers[4] = {C("2c"), C("Qs"), C("Td"), C("3d")};
  EXPECT_EQ(OmahaHandValue(quads, kickers, 4), 0x4EEECA);
  EXPECT_EQ(OmahaCardMask(quads, kickers, 4, 0x4EEECA), "111000110");
  // Straight: a rank held on both sides is taken from the board while it has
  // fewer than three marks (board 9-8-7, hole T-J with a second 9 in the hole).
  const TBoardCards run = {C("9c"), C("8d"), C("7h"), C("2s"), C("2d")};
  const TCard hole5[5] = {C("Tc"), C("Jd"), C("9h"), C("4s"), C("Kd")};
  EXPECT_EQ(OmahaCardMask(run, hole5, 5, 0x5BA987), "1110011000");
}
