// The hand replay record: what a browser needs to replay a finished hand,
// filled by the table engine when the hand ends and sent as one JSON text per
// language slot in the "Replay" packet.
//
// Seats 1..10 are stored at indexes 0..9. A record is a plain value; the
// engine fills it on its own thread and hands a copy on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "server/core/language_table.h"
#include "server/core/money.h"

inline constexpr int kReplaySeats = 10;

struct TReplayRec {
  std::string Hand;                                // global number "-" table's hand count
  TLangTexts Game;                                 // the game's name per language slot
  std::string Board;                               // board of the first run, card texts
  std::string Board2;                              // board of the second run, or empty
  std::array<bool, 5> Rabbit{};                    // per board position
  int32_t Dealer = 0;                              // button seat (community-card games)
  int32_t BringIn = 0;                             // bring-in seat (Stud and Razz)
  int32_t Pots = 0;                                // number of pots
  TMoney Total = 0;                                // total of the pots
  TMoney Rake = 0;                                 // rake taken
  TAmountUnit Unit = TAmountUnit::Money;           // what Total, Rake and Stack count (the table's)
  std::array<int32_t, kReplaySeats> Seat{};        // per seat
  std::array<std::string, kReplaySeats> Name;      // player per seat, empty when none
  std::array<TMoney, kReplaySeats> Stack{};        // per seat
  std::array<int32_t, kReplaySeats> Avatar{};      // avatar number per seat
  std::array<std::string, kReplaySeats> AvatarCrc; // custom avatar checksum per seat
  std::array<std::string, kReplaySeats> Cards;     // the seat's cards as text
  std::array<std::array<std::string, kReplaySeats>, kLanguageSlots> Action;  // [slot][seat]
};

// Empties every text, zeroes every number and amount, clears every flag;
// the unit is money again.
void ClearReplayRec(TReplayRec& Rec);

// The record as one compact JSON object in language slot Lang, members in the
// order Hand, Game, Board, Board2, Rabbit, Dealer, BringIn, Pots, Total, Rake,
// Seat, Name, Stack, Avatar, AvatarCrc, Cards, Action. Amounts are bare
// numbers in the record's Unit: CurrToText money, or a tournament's whole
// chips. Game and Action follow Lang; a slot outside 0..5 reads slot 0.
std::string ReplayToJSON(const TReplayRec& Rec, int Lang);
