/*
 * Holds the lookup tables for card codes, turns cards into text, and prepares the card lists that
 * packets carry. CardText and CardsText both rely on AppendCardText for the letters, and
 * StripBrackets on AppendStripped. Hiding a card means replacing its code with kHiddenCard, while
 * an empty place stays empty.
 */
#include "server/ring/cards.h"

#define DV_SUITS_13 "c", "d", "h", "s"
#define DV_RANK4(r) r, r, r, r

// Entry order must agree with CardSuit and CardRank. Code 50 is the 50th real card: (50 - 1) % 4 +
// 1 = 2 is diamonds and (50 - 1) / 4 + 2 = 14 the ace.
const char* const kSuitLetter[kCardTableSize] = {
    "x",
    DV_SUITS_13, DV_SUITS_13, DV_SUITS_13, DV_SUITS_13, DV_SUITS_13, DV_SUITS_13, DV_SUITS_13,
    DV_SUITS_13, DV_SUITS_13, DV_SUITS_13, DV_SUITS_13, DV_SUITS_13, DV_SUITS_13,
    ""};

const char* const kRankLetter[kCardTableSize] = {
    "0",
    DV_RANK4("2"), DV_RANK4("3"), DV_RANK4("4"), DV_RANK4("5"), DV_RANK4("6"),
    DV_RANK4("7"), DV_RANK4("8"), DV_RANK4("9"), DV_RANK4("T"), DV_RANK4("J"),
    DV_RANK4("Q"), DV_RANK4("K"), DV_RANK4("A"),
    ""};

const int kRankValue[kCardTableSize] = {
    0,
    DV_RANK4(2), DV_RANK4(3), DV_RANK4(4), DV_RANK4(5), DV_RANK4(6), DV_RANK4(7), DV_RANK4(8),
    DV_RANK4(9), DV_RANK4(10), DV_RANK4(11), DV_RANK4(12), DV_RANK4(13), DV_RANK4(14),
    0};

#undef DV_SUITS_13
#undef DV_RANK4

char RankLetterOf(int rank) {
  static constexpr char kLetters[] = "A23456789TJQKA";  // index rank - 1
  return rank >= 1 && rank <= 14 ? kLetters[rank - 1] : '?';
}

std::string CardText(TCard card) {
  std::string s;
  AppendCardText(s, card);
  return s;
}

void AppendCardText(std::string& out, TCard card) {
  // Tested first, since IsRealCard is false for the hidden card and it would otherwise get no
  // text.
  if (card == kHiddenCard) {
    out += "??";
  } else if (IsRealCard(card)) {
    // One rank and one suit letter each (a real card's).
    out += kRankLetter[card][0];
    out += kSuitLetter[card][0];
  }
}

std::string CardsText(const THoleCards& cards) {
  // Written in place: an out-of-range code has no text and takes no space.
  std::string s = "[";
  for (TCard c : cards) {
    if (c == kNoCard) break;
    if (c != kHiddenCard && !IsRealCard(c)) continue;
    // A size above 1 means a card already follows the bracket, so no space leads the list.
    if (s.size() > 1) s += ' ';
    AppendCardText(s, c);
  }
  s += ']';
  return s;
}

THoleCards ApplyShowMask(const THoleCards& cards, std::string_view showMask) {
  THoleCards out = cards;
  // A short mask leaves the remaining cards as they are, and characters past the seventh are
  // ignored.
  const size_t n = showMask.size() < out.size() ? showMask.size() : out.size();
  for (size_t i = 0; i < n; ++i)
    if (showMask[i] == 'd' && out[i] != kNoCard) out[i] = kHiddenCard;  // no phantom cards
  return out;
}

std::string StripBrackets(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  AppendStripped(s, text);
  return s;
}

void AppendStripped(std::string& out, std::string_view text) {
  for (char ch : text)
    if (ch != '[' && ch != ']' && ch != ' ') out += ch;
}

THoleCards OwnCards(const THoleCards& Cards, bool SevenCard) {
  THoleCards own{};
  own[0] = Cards[0];
  own[1] = Cards[1];
  if (SevenCard) {
    // Places 3 to 5 keep the 0 they were initialised with.
    own[2] = Cards[6];
  } else {
    for (size_t i = 2; i < 6; ++i) own[i] = Cards[i];
  }
  return own;
}

TCard TablePacketCard(TCard Card, int Index, bool SevenCard, bool Shown) {
  // In the seven-card games indexes 2 to 5 are the up cards, which pass through unchanged.
  const bool faceDown = !SevenCard || Index == 0 || Index == 1 || Index == 6;
  return Card != kNoCard && faceDown && !Shown ? kHiddenCard : Card;
}

std::array<int, 6> ECardValues(const THoleCards& Own) {
  std::array<int, 6> v{};
  for (size_t i = 0; i < 6; ++i) v[i] = Own[i];
  return v;
}
