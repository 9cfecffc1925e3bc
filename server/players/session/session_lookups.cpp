/*
 * Answers questions about a player from three shared lists: sessions, ring games and tournaments.
 * Look-ups by name go through the session index, while the login count and the snapshot walk the
 * session list under its lock. The ring and tournament walks instead go by index and open one
 * object at a time, letting go of it before the next. Both ring chip totals share one helper, so a
 * table is counted by the same rules in each.
 */
#include "server/players/session/session_lookups.h"

#include "server/core/dv_object_list.h"
#include "server/core/ring_game_services.h"
#include "server/core/tournament_services.h"
#include "server/players/session/player_session.h"
#include "server/players/session/ring_table_intf.h"
#include "server/players/session/session_index.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

DVHandle<TPlayerSession> FindPlayerSession(std::string_view Player) {
  return session_index::OpenFirstByName(Player);
}

std::string PlayerSessionID(std::string_view Player) {
  auto s = session_index::OpenFirstByName(Player);
  return s ? s->ID() : std::string();
}

int PlayerLanguage(std::string_view Player) {
  auto s = session_index::OpenFirstByName(Player);
  return s ? s->Language() : -1;
}

int LoginCount() {
  int count = 0;
  DVListLock walk(PlayerSessions());
  for (const DVListEntry& e : walk.Entries()) {
    // Entries point to a base type, so one that is not a player session is passed over.
    auto* s = dynamic_cast<TPlayerSession*>(e.Obj);
    if (s != nullptr && !s->Player().empty()) ++count;
  }
  return count;
}

bool PlayerSeatedAnywhere(std::string_view Player) {
  if (Player.empty()) return false;
  {
    DVObjectList& list = RingGameList();
    // The count is read once, so an index may yield no object by the time it is reached; hence the
    // test on each handle.
    for (int i = 0, n = list.Count(); i < n; ++i) {
      auto g = list.GetIndexObject<TRingTableIntf>(i);
      if (g && g->PlayerToSeat(Player) > 0) return true;
    }
  }
  DVObjectList& list = TournamentList();
  for (int i = 0, n = list.Count(); i < n; ++i) {
    auto t = list.GetIndexObject<TTournamentIntf>(i);
    if (t && !t->SeatedTable(Player).empty()) return true;
  }
  return false;
}

namespace {

// Adds the player's chips at each open ring table into Sums ([0] primary,
// [1] secondary); a table of a currency not wanted is passed over unread.
void SumRingChips(std::string_view Player, const bool (&Want)[2], std::array<TMoney, 2>& Sums) {
  DVObjectList& list = RingGameList();
  for (int i = 0, n = list.Count(); i < n; ++i) {
    auto g = list.GetIndexObject<TRingTableIntf>(i);
    if (!g || g->GameStatus() == rsClosed) continue;
    const size_t cur = g->PrimaryCurrency() ? 0 : 1;
    // Tested before the balance packet is built, which spares that work for an unwanted currency.
    if (!Want[cur]) continue;
    TStringList lines(g->GetBalancePacket());
    // A negative index means the player has no line at this table, which then adds nothing.
    int k = lines.IndexOfName(Player);
    if (k >= 0) Sums[cur] += TextToCurr(lines.ValueView(static_cast<size_t>(k)), 0);
  }
}

}  // namespace

TMoney RingGamesInPlay(std::string_view Player, bool Primary) {
  std::array<TMoney, 2> sums{0, 0};
  // With Primary false the flags are {false, true}, so only slot 1 is filled and returned.
  SumRingChips(Player, {Primary, !Primary}, sums);
  return sums[Primary ? 0 : 1];
}

std::array<TMoney, 2> RingGamesInPlayBoth(std::string_view Player) {
  std::array<TMoney, 2> sums{0, 0};
  SumRingChips(Player, {true, true}, sums);
  return sums;
}

TMoney TournamentsInPlay(std::string_view Player, bool Primary) {
  TMoney sum = 0;
  DVObjectList& list = TournamentList();
  for (int i = 0, n = list.Count(); i < n; ++i) {
    auto t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t || t->PrimaryCurrency() != Primary) continue;
    // Being on the waiting list is not enough: an unpaid entry adds nothing. A paid one with
    // buy-in 100 and fee 10 adds 110.
    if (t->WaitPosition(Player) > 0 && t->PlayerPaid(Player)) sum += t->BuyIn() + t->EntryFee();
  }
  return sum;
}

std::vector<DVHandle<TPlayerSession>> OpenAllSessions() {
  std::vector<DVHandle<TPlayerSession>> out;
  DVListLock walk(PlayerSessions());
  out.reserve(walk.Entries().size());
  for (const DVListEntry& e : walk.Entries()) {
    auto* s = dynamic_cast<TPlayerSession*>(e.Obj);
    // OpenObj comes first because Adopt takes over that opening; a session that refuses to open is
    // left out.
    if (s != nullptr && s->OpenObj()) out.push_back(DVHandle<TPlayerSession>::Adopt(s));
  }
  return out;
}
