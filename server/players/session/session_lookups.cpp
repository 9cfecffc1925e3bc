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
    auto* s = dynamic_cast<TPlayerSession*>(e.Obj);
    if (s != nullptr && !s->Player().empty()) ++count;
  }
  return count;
}

bool PlayerSeatedAnywhere(std::string_view Player) {
  if (Player.empty()) return false;
  {
    DVObjectList& list = RingGameList();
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

TMoney RingGamesInPlay(std::string_view Player, bool Primary) {
  TMoney sum = 0;
  DVObjectList& list = RingGameList();
  for (int i = 0, n = list.Count(); i < n; ++i) {
    auto g = list.GetIndexObject<TRingTableIntf>(i);
    if (!g || g->GameStatus() == rsClosed || g->PrimaryCurrency() != Primary) continue;
    TStringList lines(g->GetBalancePacket());
    int k = lines.IndexOfName(Player);
    if (k >= 0) sum += TextToCurr(lines.ValueView(static_cast<size_t>(k)), 0);
  }
  return sum;
}

TMoney TournamentsInPlay(std::string_view Player, bool Primary) {
  TMoney sum = 0;
  DVObjectList& list = TournamentList();
  for (int i = 0, n = list.Count(); i < n; ++i) {
    auto t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t || t->PrimaryCurrency() != Primary) continue;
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
    if (s != nullptr && s->OpenObj()) out.push_back(DVHandle<TPlayerSession>::Adopt(s));
  }
  return out;
}
