// The ring tables' player index (see ring_seat_index.h).
#include "server/players/session/ring_seat_index.h"

#include <algorithm>

#include "shared/text_case.h"

// Repeating a call changes nothing: adding a listed game returns early, and removing an absent one
// erases nothing.
void TRingSeatIndex::Set(std::string_view Player, std::string_view Game, bool Present) {
  if (Player.empty()) return;
  std::string key = FoldCase(Player);
  std::lock_guard lock(mu_);
  auto it = games_.find(key);
  if (Present) {
    auto& games = it != games_.end() ? it->second : games_[std::move(key)];
    // IDs are compared without case, so "Main" followed by "MAIN" leaves one entry, spelled as
    // first given.
    for (const std::string& g : games)
      if (SameText(g, Game)) return;
    games.emplace_back(Game);
    return;
  }
  if (it == games_.end()) return;
  auto& games = it->second;
  games.erase(std::remove_if(games.begin(), games.end(), [&](const std::string& g) { return SameText(g, Game); }),
              games.end());
  // Dropping the key with its last game keeps the map from growing with everyone who ever sat
  // down.
  if (games.empty()) games_.erase(it);
}

std::vector<std::string> TRingSeatIndex::Games(std::string_view Player) const {
  std::vector<std::string> out;
  {
    std::lock_guard lock(mu_);
    auto it = games_.find(FoldCase(Player));
    if (it != games_.end()) out = it->second;
  }
  // Sorts the copy after the mutex is released, so tables updating their entries wait only for the
  // look-up.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  return out;
}

size_t TRingSeatIndex::Size() const {
  std::lock_guard lock(mu_);
  size_t n = 0;
  for (const auto& [player, games] : games_) n += games.size();
  return n;
}

TRingSeatIndex& RingSeatIndex() {
  // Never deleted, so threads still running at process exit find it valid.
  static auto* index = new TRingSeatIndex;
  return *index;
}
