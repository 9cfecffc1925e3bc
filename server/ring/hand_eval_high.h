// High-hand values of up to seven cards: Hold'em, 6+ Hold'em and Stud.
//
// Two paths give the same integers (see cards.h for the layout):
//   - the category routines, written rule by rule over the seven cards sorted
//     high to low, tried in the order straight flush, quads, full house,
//     flush, straight, trips, two pair, pair, high card (6+: the flush before
//     the full house, and A-6-7-8-9 as the lowest straight);
//   - the table-driven evaluator that the engines call: four 13-bit suit masks
//     gathered in one 64-bit word, then constant 8192-entry tables built at
//     compile time. It allocates nothing and takes no lock.
// Partial hands (pre-flop, stud up cards) are zero-padded: A-K alone is
// 0x1ED000, a pair of aces alone 0x2EE000. Empty and hidden cards count as
// no card. The table-driven evaluator counts a duplicated code once.
//
// All functions are pure and safe from any thread.
#pragma once

#include <array>
#include <cstdint>

#include "server/ring/cards.h"

using THandRanks = std::array<int, 5>;  // the five nibbles, most significant first
using TRanks7 = std::array<int, 7>;     // rank values of seven cards sorted high to low

// Category routines. Cards: seven codes sorted in descending order; Ranks7:
// their rank values (0 for an empty or hidden card). Each answers false when
// the hand has no such combination.
bool HoldemStraightFlush(const THoleCards& cards, THandRanks& ranks, bool holdem6);
bool HoldemFourOfAKind(const TRanks7& ranks7, THandRanks& ranks);
bool HoldemFullHouse(const TRanks7& ranks7, THandRanks& ranks);
// suit: 'c', 'd', 'h' or 's', 'x' when there is no flush.
bool HoldemFlush(const THoleCards& cards, THandRanks& ranks, char& suit);
bool HoldemStraight(const TRanks7& ranks7, THandRanks& ranks, bool holdem6);
bool HoldemThreeOfAKind(const TRanks7& ranks7, THandRanks& ranks);
bool HoldemTwoPair(const TRanks7& ranks7, THandRanks& ranks);
bool HoldemOnePair(const TRanks7& ranks7, THandRanks& ranks);

// The value by the category routines (the seven codes in any order).
int32_t HighCascadeValue(const THoleCards& cards, bool holdem6);

// Table-driven value of `count` (0..7) card codes in any order.
// REQUIRES: cards points to at least `count` codes.
int32_t HighHandValue(const TCard* cards, int count, bool holdem6);
// The board of one run and two hole cards.
int32_t HoldemHandValue(const TBoardCards& board, TCard hole1, TCard hole2, bool holdem6);
// A stud seat's seven cards; without allCards only the cards showing count
// (the first two and the seventh, dealt down, are left out).
int32_t StudCardsValue(const THoleCards& cards, bool allCards);

// The evaluator's core: the cards as a 64-bit word with bit 16 x (suit - 1) +
// (rank - 2) set for each card. At most seven distinct cards.
uint64_t CardBits(TCard card);
int32_t HighValueOfBits(uint64_t bits, bool holdem6);
// The same for cards known to hold no five of one suit.
int32_t HighValueWithoutFlush(uint64_t bits, bool holdem6);
