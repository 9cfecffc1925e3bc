/*
 * Turns a packed hand value into words by splitting it into a category and five rank nibbles, then
 * filling the language text chosen by the category. The long wording is built in one place,
 * AppendHandValueText, which the string-returning and all-slot forms wrap; short names and low
 * texts take their own paths. Nothing is kept between calls, so their order does not matter.
 */
#include "server/ring/hand_text.h"

#include "server/ring/cards.h"

namespace {

// Singular handles by rank 2..14; the plural of each is the next handle.
constexpr TLangKey kSingular[15] = {
    lkCardsAce,  lkCardsAce,  lkCardsDeuce, lkCardsThree, lkCardsFour,  lkCardsFive,  lkCardsSix, lkCardsSeven,
    lkCardsEight, lkCardsNine, lkCardsTen,   lkCardsJack,  lkCardsQueen, lkCardsKing, lkCardsAce};
// Entries 0 and 1 both hold the ace, so a rank indexes either table directly and the ace works as
// 1 or 14. Entry 0 is padding: the lookups here test for 1..14 first.
constexpr TLangKey kPlural[15] = {
    lkCardsAces,  lkCardsAces,  lkCardsDeuces, lkCardsThrees, lkCardsFours,  lkCardsFives,  lkCardsSixes, lkCardsSevens,
    lkCardsEights, lkCardsNines, lkCardsTens,   lkCardsJacks,  lkCardsQueens, lkCardsKings, lkCardsAces};

}  // namespace

std::string RankName(int rank, int Lang) {
  return rank >= 1 && rank <= 14 ? LangText(kSingular[rank], Lang) : "?";
}

std::string RankNamePlural(int rank, int Lang) {
  return rank >= 1 && rank <= 14 ? LangText(kPlural[rank], Lang) : "?";
}

namespace {

// A rank's name (singular or plural), appended: "?" outside 1..14.
void AppendRankName(std::string& out, int rank, bool plural, int Lang) {
  if (rank >= 1 && rank <= 14)
    LangAppend(out, plural ? kPlural[rank] : kSingular[rank], Lang);
  else
    out += '?';
}

// Kicker letters of the given ranks (zero ranks skipped), held in place.
class TLetters {
 public:
  // The list may bring at most five nonzero ranks, the size of the buffer; callers here pass four
  // or fewer. Ranks 13, 8, 0, 0 leave two letters.
  TLetters(std::initializer_list<int> ranks) {
    for (int r : ranks)
      if (r != 0) text_[size_++] = RankLetterOf(r);
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[5] = {};
  size_t size_ = 0;
};

}  // namespace

void AppendHandValueText(std::string& Out, int32_t Value, bool Kickers, bool Holdem6, int Lang) {
  if (Value == kRoyalFlushValue) {
    LangAppend(Out, lkHandRoyalFlush, Lang);
    return;
  }
  if (Value < 0x100000) {
    Out += '?';
    return;
  }
  // Grouped cards come first: kings full of queens reads 13, 13, 13, 12, 12, so r1 names the three
  // and r4 the pair.
  const int r1 = HandNibble(Value, 0), r2 = HandNibble(Value, 1), r3 = HandNibble(Value, 2),
            r4 = HandNibble(Value, 3), r5 = HandNibble(Value, 4);
  // In 6+ the lowest straight's ace is written 5.
  const int low = Holdem6 && r5 == 5 ? 14 : r5;
  const int cat = HandCategory(Value);
  // In 6+ a flush outranks a full house, so 6 and 7 change places. HandCategoryText makes the same
  // swap, and the two must agree.
  const int fullHouse = Holdem6 ? 6 : 7, flush = Holdem6 ? 7 : 6;
  // The names filled in, each made in place (short: no allocation).
  std::string a, b;
  auto fill = [&](TLangKey key, std::initializer_list<std::string_view> values) {
    LangAppend(Out, key, Lang, values);
  };
  if (cat == 9) {
    // A 6+ straight with r1 = 9 and r5 = 5 has low = 14 and is given Ace and Nine; with the
    // 52-card deck the same nibbles give Five and Nine.
    AppendRankName(a, low, false, Lang);
    AppendRankName(b, r1, false, Lang);
    fill(lkHandStraightFlushLong, {a, b});
  } else if (cat == 8) {
    AppendRankName(a, r1, true, Lang);
    // The TLetters temporary lives until this statement ends, so its view is valid during the call
    // but must not be stored.
    fill(lkHandFourOfAKindLong, {a, TLetters({r5}).View()});
  } else if (cat == fullHouse) {
    AppendRankName(a, r1, true, Lang);
    AppendRankName(b, r4, true, Lang);
    fill(lkHandFullHouseLong, {a, b});
  } else if (cat == flush) {
    AppendRankName(a, r1, false, Lang);
    fill(lkHandFlushLong, {a, TLetters({r2, r3, r4, r5}).View()});
  } else if (cat == 5) {
    AppendRankName(a, low, false, Lang);
    AppendRankName(b, r1, false, Lang);
    fill(lkHandStraightLong, {a, b});
  } else if (cat == 4) {
    AppendRankName(a, r1, true, Lang);
    fill(lkHandThreeOfAKindLong, {a, TLetters({r4, r5}).View()});
  } else if (cat == 3) {
    AppendRankName(a, r1, true, Lang);
    AppendRankName(b, r3, true, Lang);
    fill(lkHandTwoPairLong, {a, b, TLetters({r5}).View()});
  } else if (cat == 2) {
    AppendRankName(a, r1, true, Lang);
    // The pair fills r1 and r2, so kickers start at r3. Three of a kind, by contrast, prints its
    // letters whatever Kickers says.
    if (Kickers)
      fill(lkHandPairLong, {a, TLetters({r3, r4, r5}).View()});
    else
      fill(lkHandPairShort, {a});
  } else if (cat == 1) {
    AppendRankName(a, r1, false, Lang);
    if (Kickers)
      fill(lkHandHighCardLong, {a, TLetters({r2, r3, r4, r5}).View()});
    else
      fill(lkHandHighCardShort, {a});
  } else {
    Out += '?';
  }
}

std::string HandValueText(int32_t Value, bool Kickers, bool Holdem6, int Lang) {
  std::string s;
  AppendHandValueText(s, Value, Kickers, Holdem6, Lang);
  return s;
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
    // The ace counts as 1 in a low, hence the index r - 1: nibbles 8, 6, 4, 2, 1 give "8642A".
    // These letters are the same in every language slot.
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
