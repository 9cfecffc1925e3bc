// Which ring tables may hold a player: a seat (of any status) or a line on
// the waiting list. A login asks it for the few tables to question instead
// of questioning every table of the ring list.
//
// Each table keeps its own entries while it holds its lock, whenever its
// published seats or its waiting list change, so an entry (player, table)
// exists exactly while that table's published state names the player. The
// table stays the authority: callers ask each listed table itself (a table
// removed from the ring list leaves its entries behind; nothing trusts them).
//
// Names are kept folded (the folding of SameText); games by their ID as the
// table gave it.
//
// Thread safety: one mutex, a leaf: taken under a table's lock, never held
// while taking any other lock.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TRingSeatIndex {
 public:
  // Present: the table Game names Player now (seat or waiting list).
  void Set(std::string_view Player, std::string_view Game, bool Present);
  // The games listed for Player, in the ring list's order (CompareText).
  std::vector<std::string> Games(std::string_view Player) const;
  // Entries in all (tests).
  size_t Size() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::vector<std::string>> games_;  // guarded by mu_
};

// The one index of the process.
TRingSeatIndex& RingSeatIndex();
