// The rathole records of a ring table: what a player took away when he left,
// kept for the table's RatholeMinutes so that a player cannot leave with a
// big stack and come straight back with a small one. A rejoining player is
// offered at least the stack he left with (RatholeBuyIn, ring_seating.cpp).
//
// Thread safety: TRatholeList has no lock of its own. The table keeps it
// under its own lock (TRingGame::Lock); the table thread alone changes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/money.h"
#include "server/core/time_text.h"

struct TRathole {
  TMoney Chips = 0;       // the stack he left with
  int32_t Flops = 0;      // his flops seen
  int32_t FlopHands = 0;  // his hands dealt in flop games
  int32_t Hands = 0;      // his hands dealt
  TMoney Net = 0;         // his net result at the table
  int32_t Rebuys = 0;     // his rebuy count
  TDateTime StartTime{};  // when he first sat down
  int32_t TimeBank = 0;   // seconds left in his time bank
  int32_t Wins = 0;       // hands won
  TDateTime Expires{};    // when the record stops counting
};

// One record per player, names matched without regard to case.
class TRatholeList {
 public:
  size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }
  // The player's record, or null. Valid until the list changes.
  const TRathole* Find(std::string_view Player) const;
  // Replaces the player's record (a new one goes to the end).
  void Put(const std::string& Player, const TRathole& Rec);
  // Drops the player's record; false when he had none.
  bool Remove(std::string_view Player);
  // Drops every record whose Expires is Now or earlier (every record when All).
  void Purge(TDateTime Now, bool All);

 private:
  std::vector<std::pair<std::string, TRathole>> items_;
};
