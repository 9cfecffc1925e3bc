// Hand texts: the long and short names of high values and the text of a low,
// with the exact default wording, the 6+ swap of flush and full house, rank
// names for both ace values, and every language slot taking its own text.
#include "server/ring/hand_text.h"

#include <gtest/gtest.h>

#include "server/ring/cards.h"

namespace {

// One row: a high value, the two flags passed to HandValueText, and the exact text expected for
// language slot 0.
struct LongCase {
  int32_t value;
  // When false, the text ends before the "+" part: 0x2AAD94 gives "a Pair of Tens" instead of "a
  // Pair of Tens +K94".
  bool kickers;
  // Selects the 6+ category order, so category 6 reads as a full house and 7 as a flush.
  bool six;
  const char* text;
};

}  // namespace

// The top hex digit is the category and the next five are ranks in order of weight. In 0x3DDCC9, D
// and C name the pairs and 9 is the kicker. Straights read from the last digit to the first, so
// 0x954321 runs Ace to Five. Zero digits add no kicker, yet the "+" stays, as 0x2EE000 shows.
// Categories 0 and 15 give "?".
TEST(HandValueText, DefaultWording) {
  const LongCase cases[] = {
      {0x9EDCBA, true, false, "a Royal Flush"},
      {0x9DCBA9, true, false, "a Straight Flush, Nine to King"},
      {0x954321, true, false, "a Straight Flush, Ace to Five"},
      {0x998765, true, true, "a Straight Flush, Ace to Nine"},
      {0x87777D, true, false, "Four of a Kind, Sevens +K"},
      {0x7DDDCC, true, false, "a Full House, Kings full of Queens"},
      {0x6DDDCC, true, true, "a Full House, Kings full of Queens"},
      {0x6EDB95, true, false, "a Flush, Ace high +KJ95"},
      {0x7DA976, true, true, "a Flush, King high +T976"},
      {0x554321, true, false, "a Straight, Ace to Five"},
      {0x598765, true, true, "a Straight, Ace to Nine"},
      {0x5EDCBA, true, false, "a Straight, Ten to Ace"},
      {0x4999D2, true, false, "Three of a Kind, Nines +K2"},
      {0x3DDCC9, true, false, "Two Pair, Kings and Queens +9"},
      {0x2AAD94, true, false, "a Pair of Tens +K94"},
      {0x2AAD94, false, false, "a Pair of Tens"},
      {0x2EE000, true, false, "a Pair of Aces +"},
      {0x1EDB98, true, false, "High Card Ace +KJ98"},
      {0x1EDB98, false, false, "High Card Ace"},
      {0x1ED000, true, false, "High Card Ace +K"},
      {0x0FFFFF, true, false, "?"},
      {0xFFFFFF, true, false, "?"},
  };
  for (const LongCase& c : cases) EXPECT_EQ(HandValueText(c.value, c.kickers, c.six, 0), c.text) << std::hex << c.value;
}

// Royal and straight flush share category 9, so the ranks must be looked at too. The flag decides
// what 6 and 7 mean: 0x7DA976 is a flush only with it set.
TEST(HandCategoryText, ShortNamesAndTheSixPlusSwap) {
  EXPECT_EQ(HandCategoryText(0x9EDCBA, 0, false), "a Royal Flush");
  EXPECT_EQ(HandCategoryText(0x9DCBA9, 0, false), "a Straight Flush");
  EXPECT_EQ(HandCategoryText(0x87777D, 0, false), "Four of a Kind");
  EXPECT_EQ(HandCategoryText(0x7DDDCC, 0, false), "a Full House");
  EXPECT_EQ(HandCategoryText(0x7DA976, 0, true), "a Flush");
  EXPECT_EQ(HandCategoryText(0x6DA976, 0, false), "a Flush");
  EXPECT_EQ(HandCategoryText(0x6DDDCC, 0, true), "a Full House");
  EXPECT_EQ(HandCategoryText(0x554321, 0, false), "a Straight");
  EXPECT_EQ(HandCategoryText(0x4999D2, 0, false), "Three of a Kind");
  EXPECT_EQ(HandCategoryText(0x3DDCC9, 0, false), "Two Pair");
  EXPECT_EQ(HandCategoryText(0x2AAD94, 0, false), "a Pair");
  EXPECT_EQ(HandCategoryText(0x1ED000, 0, false), "High Card");
  EXPECT_EQ(HandCategoryText(0x0FFFFF, 0, false), "?");
  EXPECT_EQ(HandCategoryText(0, 0, false), "?");
}

// Digits print in stored order, with 1 as "A", and zero padding is dropped, so 0x1DCB00 gives
// three letters.
TEST(LowHandText, FiveRankNibbles) {
  EXPECT_EQ(LowHandText(0x54321, 0), "5432A");
  EXPECT_EQ(LowHandText(0x86421, 0), "8642A");
  EXPECT_EQ(LowHandText(0x154321, 0), "5432A");   // Razz wheel: the category is not read
  EXPECT_EQ(LowHandText(0x2BBDC2, 0), "JJKQ2");   // Razz pair of jacks
  EXPECT_EQ(LowHandText(0x1DCB00, 0), "KQJ");     // a partial Razz hand
  EXPECT_EQ(LowHandText(kNoLowValue, 0), "None");
}

// An ace is 1 at the bottom of a wheel and 14 elsewhere, so both need the name. Zero, the padding
// digit, has none.
TEST(RankName, BothAcesAndOutOfRange) {
  EXPECT_EQ(RankName(1, 0), "Ace");
  EXPECT_EQ(RankName(14, 0), "Ace");
  EXPECT_EQ(RankNamePlural(2, 0), "Deuces");
  EXPECT_EQ(RankNamePlural(6, 0), "Sixes");
  EXPECT_EQ(RankName(0, 0), "?");
  EXPECT_EQ(RankName(15, 0), "?");
}

TEST(HandTexts, EverySlotTakesItsOwnLanguage) {
  // Slot 3 carries translations; the others keep the defaults.
  LangVar(lkHandFullHouseLong).SetValue(3, "Full: %1% / %2%");
  // Queens stays untranslated, which shows that each inserted rank name falls back to its default
  // separately from the sentence around it.
  LangVar(lkCardsKings).SetValue(3, "Koenige");
  LangVar(lkHandFlush).SetValue(3, "Farbe");
  LangVar(lkGameNone).SetValue(3, "Keins");
  const TLangTexts longs = HandValueTexts(0x7DDDCC, true, false);
  EXPECT_EQ(longs[0], "a Full House, Kings full of Queens");
  EXPECT_EQ(longs[3], "Full: Koenige / Queens");
  EXPECT_EQ(longs[5], longs[0]);
  EXPECT_EQ(HandCategoryTexts(0x7DA976, true)[3], "Farbe");
  EXPECT_EQ(LowHandTexts(kNoLowValue)[3], "Keins");
  EXPECT_EQ(LowHandTexts(kNoLowValue)[1], "None");
  // These settings are shared state that outlives the test, so each key changed above must be
  // listed here or its translation would reach later tests.
  for (TLangKey k : {lkHandFullHouseLong, lkCardsKings, lkHandFlush, lkGameNone}) LangVar(k).SetValue(3, "");
}
