// Card codes and their texts: every code 0..53 maps to the right rank, suit
// and text, no code (in range or not) reads past a table, and the show mask
// and bracket helpers give the texts the hand history and callbacks use.
#include "server/ring/cards.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

TEST(CardText, NamesEveryCode) {
  EXPECT_EQ(CardText(1), "2c");
  EXPECT_EQ(CardText(4), "2s");
  EXPECT_EQ(CardText(40), "Js");
  EXPECT_EQ(CardText(38), "Jd");
  EXPECT_EQ(CardText(49), "Ac");
  EXPECT_EQ(CardText(52), "As");
  EXPECT_EQ(CardText(0), "");
  EXPECT_EQ(CardText(53), "??");
  // Only 53 reads as a hidden card; a code outside 0..53 gives the same empty text as 0.
  for (TCard bad : {-1, 54, 1000, INT32_MIN}) EXPECT_EQ(CardText(bad), "") << bad;
  // Every real code is a distinct two-letter text.
  std::set<std::string> seen;
  for (TCard c = 1; c <= 52; ++c) {
    const std::string t = CardText(c);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0], RankLetterOf(CardRank(c)));
    // CardSuit counts from 1, hence the -1: code 40 has suit 4, which picks 's'.
    EXPECT_EQ(t[1], "cdhs"[CardSuit(c) - 1]);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 52u);
}

TEST(CardTables, RankAndSuitOfEveryCode) {
  EXPECT_EQ(kRankValue[0], 0);
  EXPECT_EQ(kRankValue[53], 0);
  EXPECT_STREQ(kSuitLetter[0], "x");
  EXPECT_STREQ(kRankLetter[0], "0");
  for (TCard c = 1; c <= 52; ++c) {
    // Codes run four to a rank, starting at the deuces: for 40, 39 / 4 + 2 = 11 (a jack) and 39 %
    // 4 + 1 = 4 (spades).
    EXPECT_EQ(kRankValue[c], (c - 1) / 4 + 2);
    EXPECT_EQ(CardRank(c), kRankValue[c]);
    EXPECT_EQ(CardSuit(c), (c - 1) % 4 + 1);
    EXPECT_EQ(MakeCard(CardRank(c), CardSuit(c)), c);
  }
  // No card and a hidden card have rank and suit 0, as do codes outside the table, so 0 must be
  // ruled out before a suit is used as an index.
  for (TCard c : {0, 53, -5, 54}) {
    EXPECT_EQ(CardRank(c), 0);
    EXPECT_EQ(CardSuit(c), 0);
  }
}

TEST(RankLetter, ByValue) {
  // The ace answers to both 1 and 14, low and high.
  EXPECT_EQ(RankLetterOf(1), 'A');
  EXPECT_EQ(RankLetterOf(14), 'A');
  EXPECT_EQ(RankLetterOf(10), 'T');
  EXPECT_EQ(RankLetterOf(13), 'K');
  EXPECT_EQ(RankLetterOf(9), '9');
  EXPECT_EQ(RankLetterOf(0), '?');
  EXPECT_EQ(RankLetterOf(15), '?');
}

TEST(CardsText, StopsAtTheFirstEmptyCard) {
  EXPECT_EQ(CardsText({14, 53, 0, 40, 0, 0, 0}), "[5d ??]");
  EXPECT_EQ(CardsText({52, 46, 53, 0, 0, 0, 0}), "[As Kd ??]");
  EXPECT_EQ(CardsText({0, 1, 2, 0, 0, 0, 0}), "[]");
  EXPECT_EQ(CardsText({1, 2, 3, 4, 5, 6, 7}), "[2c 2d 2h 2s 3c 3d 3h]");
}

TEST(ApplyShowMask, HidesTheCardsDealtDown) {
  const THoleCards cards = {49, 46, 3, 20, 0, 0, 0};
  EXPECT_EQ(ApplyShowMask(cards, "dduu"), (THoleCards{53, 53, 3, 20, 0, 0, 0}));
  // A card with no mask character keeps its code, so an empty mask hides nothing.
  EXPECT_EQ(ApplyShowMask(cards, ""), cards);
  // Only the first seven characters count, and an empty slot stays empty.
  EXPECT_EQ(ApplyShowMask(cards, "uuuuddddddd"), (THoleCards{49, 46, 3, 20, 0, 0, 0}));
  // The mask is one character short of the four cards, and the 6s past its end stays visible.
  EXPECT_EQ(CardsText(ApplyShowMask(cards, "ddu")), "[?? ?? 2h 6s]");
}

TEST(TablePacketCard, HidesTheDownCardsUntilTheSeatShows) {
  struct Case {
    TCard card;
    int index;
    bool sevenCard, shown;
    TCard want;
  };
  // In a seven-card game indexes 0, 1 and 6 are down and 2 and 5 are up; otherwise every index is
  // hidden until shown. An empty slot stays 0 instead of turning into 53.
  const Case cases[] = {
      {40, 0, false, false, 53}, {40, 5, false, false, 53}, {40, 5, false, true, 40},
      {40, 0, true, false, 53},  {40, 1, true, false, 53},  {40, 6, true, false, 53},
      {40, 2, true, false, 40},  {40, 5, true, false, 40},  {40, 6, true, true, 40},
      {0, 0, false, false, 0},   {0, 6, true, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TablePacketCard(c.card, c.index, c.sevenCard, c.shown), c.want)
        << c.index << (c.sevenCard ? " seven-card" : "") << (c.shown ? " shown" : "");
}

TEST(StripBrackets, LeavesTheCardLetters) {
  EXPECT_EQ(StripBrackets("[Ah Kd]"), "AhKd");
  EXPECT_EQ(StripBrackets("[Ah Kd ??] [2c]"), "AhKd??2c");
  EXPECT_EQ(StripBrackets(""), "");
}
