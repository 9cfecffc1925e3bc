// The rathole rule of a ring table: the records (TRatholeList), AddRathole
// when a player who played hands leaves, and RatholeBuyIn, the buy-in limits
// offered to a player, raised to the stack he left with while his record
// lasts. Both run on the table's own thread.
#include "server/ring/rathole.h"

#include <algorithm>

#include "server/core/clock.h"
#include "server/ring/ring_table.h"
#include "shared/text_case.h"

const TRathole* TRatholeList::Find(std::string_view Player) const {
  for (const auto& [name, rec] : items_)
    if (SameText(name, Player)) return &rec;
  return nullptr;
}

void TRatholeList::Put(const std::string& Player, const TRathole& Rec) {
  for (auto& [name, rec] : items_)
    if (SameText(name, Player)) {
      rec = Rec;
      return;
    }
  items_.emplace_back(Player, Rec);
}

bool TRatholeList::Remove(std::string_view Player) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return SameText(p.first, Player); });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

void TRatholeList::Purge(TDateTime Now, bool All) {
  if (All) {
    items_.clear();
    return;
  }
  std::erase_if(items_, [&](const auto& p) { return p.second.Expires <= Now; });
}

void TRingGame::AddRathole(int SeatNo) {
  TRingGameSeat& s = Seat[static_cast<size_t>(SeatNo)];
  // A player leaving during a hand: his net takes the hand's result so far.
  if (s.LastChips > 0) s.Net += s.Chips - s.LastChips - s.Added;
  TWriteGuard g(Lock);
  RatholeList.Remove(s.Player);
  if (FRatholeMinutes <= 0 || s.Chips <= FBuyInMin) return;
  TRathole r;
  r.Chips = s.Chips;
  r.Flops = s.Flops;
  r.FlopHands = s.FlopHands;
  r.Hands = s.Hands;
  r.Net = s.Net;
  r.Rebuys = s.RebuyCount;
  r.StartTime = s.StartTime;
  r.TimeBank = s.TimeBank;
  r.Wins = s.Wins;
  r.Expires = Clock().Wall() + std::chrono::minutes(FRatholeMinutes);
  RatholeList.Put(s.Player, r);
}

bool TRingGame::RatholeBuyIn(const std::string& Player, TMoney& Min, TMoney& Def, TMoney& Max, TRathole* Entry) {
  TWriteGuard g(Lock);
  RatholeList.Purge(Clock().Wall(), FRatholeMinutes <= 0);
  Min = FBuyInMin;
  Max = FBuyInMax;
  Def = FBuyInDef;
  const TRathole* r = RatholeList.Find(Player);
  if (!r) return false;
  if (Min < r->Chips) Min = r->Chips;
  if (Max < r->Chips) Max = r->Chips;
  Def = Min;
  if (Entry) *Entry = *r;
  return true;
}
