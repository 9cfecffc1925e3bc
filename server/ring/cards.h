// Card codes, card texts and the hand-value layout shared by every evaluator.
//
// A card is a small integer: 0 is no card, 1..52 are (rank - 2) x 4 + suit
// (ranks 2..14 with the ace 14; suits 1..4 clubs, diamonds, hearts, spades),
// 53 is a card dealt face down that must not be shown. Sorting codes in
// descending order sorts by rank, and within a rank spades first.
//
// Every table here is sized for the codes 0..53. A code outside 1..52 (the
// empty 0, the hidden 53, or anything out of range) is "no card" for ranks,
// suits and evaluation; texts write 53 as "??" and skip the others. No
// function reads a table past its end, whatever integer it is given.
//
// Hand value (32-bit): category in bits 20-23, then five rank nibbles in bits
// 16-19, 12-15, 8-11, 4-7, 0-3, most significant first. High hands: 9 straight
// flush, 8 quads, 7 full house, 6 flush, 5 straight, 4 trips, 3 two pair,
// 2 pair, 1 high card (6+ swaps flush 7 and full house 6); the higher value
// wins. Lows (ace as 1): the lower value wins; kNoLowValue loses to every low.
// These integers travel to the browser, which decodes the nibbles.
//
// All functions are pure and safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using TCard = int32_t;
// A seat's cards (2 to 7 used by game) and the board of one run.
using THoleCards = std::array<TCard, 7>;
using TBoardCards = std::array<TCard, 5>;

constexpr TCard kNoCard = 0;
constexpr TCard kHiddenCard = 53;
constexpr int kCardTableSize = 54;  // codes 0..53

// No qualifying low (or a seat without cards).
constexpr int32_t kNoLowValue = 0xFFFFFF;
constexpr int32_t kRoyalFlushValue = 0x9EDCBA;

// A player's own hole cards as the ECards packet carries them, in its first
// six places: the first six cards, or in the seven-card games the two first
// down cards and the seventh street's (the up cards are public elsewhere).
THoleCards OwnCards(const THoleCards& Cards, bool SevenCard);
// The six places of the ECards packet.
std::array<int, 6> ECardValues(const THoleCards& Own);
// Card Index (0..6) of a seat as the table packet shows it to everyone: a
// card dealt face down (every card, or in the seven-card games the first two
// and the seventh) is the hidden card until the seat shows.
TCard TablePacketCard(TCard Card, int Index, bool SevenCard, bool Shown);

// A real card (1..52)?
constexpr bool IsRealCard(TCard c) { return c >= 1 && c <= 52; }
// Rank 2..14 of a real card, 0 otherwise.
constexpr int CardRank(TCard c) { return IsRealCard(c) ? (c - 1) / 4 + 2 : 0; }
// Suit 1..4 (clubs, diamonds, hearts, spades) of a real card, 0 otherwise.
constexpr int CardSuit(TCard c) { return IsRealCard(c) ? (c - 1) % 4 + 1 : 0; }
// The code of rank 2..14 and suit 1..4.
constexpr TCard MakeCard(int rank, int suit) { return (rank - 2) * 4 + suit; }

// Category and the five nibbles of a value.
constexpr int HandCategory(int32_t v) { return (v >> 20) & 0xF; }
constexpr int HandNibble(int32_t v, int i) { return (v >> (16 - 4 * i)) & 0xF; }  // i = 0..4
constexpr int32_t MakeHandValue(int category, int r1, int r2, int r3, int r4, int r5) {
  return category * 0x100000 + r1 * 0x10000 + r2 * 0x1000 + r3 * 0x100 + r4 * 0x10 + r5;
}

// Constant tables indexed by code 0..53 (index 53 of the letter tables is
// "" : texts treat the hidden card apart).
extern const char* const kSuitLetter[kCardTableSize];
extern const char* const kRankLetter[kCardTableSize];
extern const int kRankValue[kCardTableSize];

// Rank letter by value: 1 and 14 "A", 2..9 the digit, 10 "T", 11 "J",
// 12 "Q", 13 "K"; anything else "?".
char RankLetterOf(int rank);

// "Ah", "Td"; "??" for the hidden card; empty for 0 and any other code.
std::string CardText(TCard card);
// Appends CardText(card) to out.
void AppendCardText(std::string& out, TCard card);
// "[" + the texts of the cards up to the first 0, separated by one space,
// + "]"; the hidden card is "??" (so 14, 53, 0, 40 gives "[5d ??]").
std::string CardsText(const THoleCards& cards);
// A copy of the cards with every card whose ShowMask character (the first 7
// at most) is 'd' replaced by the hidden card.
THoleCards ApplyShowMask(const THoleCards& cards, std::string_view showMask);
// Text without its '[', ']' and ' ' characters ("[Ah Kd]" -> "AhKd").
std::string StripBrackets(std::string_view text);
// Appends StripBrackets(text) to out.
void AppendStripped(std::string& out, std::string_view text);
