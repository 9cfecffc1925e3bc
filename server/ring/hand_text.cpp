#include "server/ring/hand_text.h"

#include "server/ring/cards.h"

namespace {

// Singular handles by rank 2..14; the plural of each is the next handle.
constexpr TLangKey kSingular[15] = {
    lkCardsAce,  lkCardsAce,  lkCardsDeuce, lkCardsThree, lkCardsFour,  lkCardsFive,  lkCardsSix, lkCardsSeven,
    lkCardsEight, lkCardsNine, lkCardsTen,   lkCardsJack,  lkCardsQueen, lkCardsKing, lkCardsAce};
constexpr TLangKey kPlural[15] = {
    lkCardsAces,  lkCardsAces,  lkCardsDeuces, lkCardsThrees, lkCardsFours,  lkCardsFives,  lkCardsSixes, lkCardsSevens,
    lkCardsEights, lkCardsNines, lkCardsTens,   lkCardsJacks,  lkCardsQueens, lkCardsKings, lkCardsAces};

std::string Letters(std::initializer_list<int> ranks) {
  std::string s;
  for (int r : ranks)
    if (r != 0) s += RankLetterOf(r);
  return s;
}

}  // namespace

std::string RankName(int rank, int Lang) {
  return rank >= 1 && rank <= 14 ? LangText(kSingular[rank], Lang) : "?";
}

std::string RankNamePlural(int rank, int Lang) {
  return rank >= 1 && rank <= 14 ? LangText(kPlural[rank], Lang) : "?";
}

std::string HandValueText(int32_t Value, bool Kickers, bool Holdem6, int Lang) {
  if (Value == kRoyalFlushValue) return LangText(lkHandRoyalFlush, Lang);
  if (Value < 0x100000) return "?";
  const int r1 = HandNibble(Value, 0), r2 = HandNibble(Value, 1), r3 = HandNibble(Value, 2),
            r4 = HandNibble(Value, 3), r5 = HandNibble(Value, 4);
  // In 6+ the lowest straight's ace is written 5.
  const int low = Holdem6 && r5 == 5 ? 14 : r5;
  const int cat = HandCategory(Value);
  const int fullHouse = Holdem6 ? 6 : 7, flush = Holdem6 ? 7 : 6;
  if (cat == 9) return LangText(lkHandStraightFlushLong, Lang, {RankName(low, Lang), RankName(r1, Lang)});
  if (cat == 8) return LangText(lkHandFourOfAKindLong, Lang, {RankNamePlural(r1, Lang), Letters({r5})});
  if (cat == fullHouse)
    return LangText(lkHandFullHouseLong, Lang, {RankNamePlural(r1, Lang), RankNamePlural(r4, Lang)});
  if (cat == flush) return LangText(lkHandFlushLong, Lang, {RankName(r1, Lang), Letters({r2, r3, r4, r5})});
  if (cat == 5) return LangText(lkHandStraightLong, Lang, {RankName(low, Lang), RankName(r1, Lang)});
  if (cat == 4) return LangText(lkHandThreeOfAKindLong, Lang, {RankNamePlural(r1, Lang), Letters({r4, r5})});
  if (cat == 3)
    return LangText(lkHandTwoPairLong, Lang,
                    {RankNamePlural(r1, Lang), RankNamePlural(r3, Lang), Letters({r5})});
  if (cat == 2)
    return Kickers ? LangText(lkHandPairLong, Lang, {RankNamePlural(r1, Lang), Letters({r3, r4, r5})})
                   : LangText(lkHandPairShort, Lang, {RankNamePlural(r1, Lang)});
  if (cat == 1)
    return Kickers ? LangText(lkHandHighCardLong, Lang, {RankName(r1, Lang), Letters({r2, r3, r4, r5})})
                   : LangText(lkHandHighCardShort, Lang, {RankName(r1, Lang)});
  return "?";
}

std::string HandCategoryText(int32_t Value, int Lang, bool Holdem6) {
  if (Value == kRoyalFlushValue) return LangText(lkHandRoyalFlush, Lang);
  if (Value < 0x100000) return "?";
  switch (HandCategory(Value)) {
    case 9: return LangText(lkHandStraightFlush, Lang);
    case 8: return LangText(lkHandFourOfAKind, Lang);
    case 7: return LangText(Holdem6 ? lkHandFlush : lkHandFullHouse, Lang);
    case 6: return LangText(Holdem6 ? lkHandFullHouse : lkHandFlush, Lang);
    case 5: return LangText(lkHandStraight, Lang);
    case 4: return LangText(lkHandThreeOfAKind, Lang);
    case 3: return LangText(lkHandTwoPair, Lang);
    case 2: return LangText(lkHandPair, Lang);
    case 1: return LangText(lkHandHighCard, Lang);
    default: return "?";
  }
}

std::string LowHandText(int32_t Value, int Lang) {
  if (Value == kNoLowValue) return LangText(lkGameNone, Lang);
  static constexpr char kLetters[] = "A23456789TJQK";
  std::string s;
  for (int i = 0; i < 5; ++i) {
    const int r = HandNibble(Value, i);
    if (r >= 1 && r <= 13) s += kLetters[r - 1];
  }
  return s;
}

TLangTexts HandValueTexts(int32_t Value, bool Kickers, bool Holdem6) {
  TLangTexts t;
  for (int s = 0; s < kLanguageSlots; ++s) t[s] = HandValueText(Value, Kickers, Holdem6, s);
  return t;
}

TLangTexts HandCategoryTexts(int32_t Value, bool Holdem6) {
  TLangTexts t;
  for (int s = 0; s < kLanguageSlots; ++s) t[s] = HandCategoryText(Value, s, Holdem6);
  return t;
}

TLangTexts LowHandTexts(int32_t Value) {
  TLangTexts t;
  for (int s = 0; s < kLanguageSlots; ++s) t[s] = LowHandText(Value, s);
  return t;
}
