// Winning-card masks: texts of '0' and '1', one character per card position,
// '1' where the card is one of the five that make the hand value. They go to
// the browser as "Mask" values, which highlights those cards.
//
// Layouts:
//   Hold'em and 6+ Hold'em: 7 characters, the five board cards then the two
//   hole cards.
//   Omaha family: 5 + HoleCount characters, the board then the hole cards in
//   seat order.
//   Stud and Razz: 12 characters; 1-5 stand for the board layout, 6-11 for
//   the seat's cards 1 to 6, 12 for its seventh card, or 5 when the seventh
//   card was a common card dealt to all (Com7 > 0).
// Where several cards of one rank could serve, the earliest in mask order is
// marked; Omaha marks by per-category quotas of board and hole cards (three
// board, two hole) and checks that the marked five make the value. Pure; safe
// from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "server/ring/cards.h"

std::string HoldemCardMask(const TBoardCards& board, TCard hole1, TCard hole2, bool holdem6, int32_t value);
// cards: the seat's seven cards in dealing order; when Com7 > 0 and the
// seventh is empty, Com7 is taken as the seventh card.
std::string StudCardMask(const THoleCards& cards, TCard com7, int32_t value);
// REQUIRES: hole points to holeCount codes (2..6).
std::string OmahaCardMask(const TBoardCards& board, const TCard* hole, int holeCount, int32_t value);
std::string RazzCardMask(const THoleCards& cards, TCard com7, int32_t value);
