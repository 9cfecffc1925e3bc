#include "server/tournaments/tournament_hooks.h"

#include <string>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/core/time_text.h"
#include "server/core/tournament_services.h"
#include "server/players/admin_rights.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/trny_settings.h"

TTourneyTableHooks& TourneyTableHooks() {
  static TTourneyTableHooks hooks;
  return hooks;
}

namespace {

constexpr std::string_view kNoStartTime = "0000-00-00 00:00";

// Walks the list by index, opening and releasing each tournament in turn.
template <class F>
void ForEachTournament(F&& fn) {
  DVObjectList& list = TournamentList();
  const int count = list.Count();
  for (int i = 0; i < count; ++i) {
    DVHandle<TTournamentIntf> t = list.GetIndexObject<TTournamentIntf>(i);
    if (t && !fn(*t)) return;
  }
}

}  // namespace

std::string ValidateAutoTournaments() {
  std::string error;
  ForEachTournament([&](TTournamentIntf& t) {
    if (!t.AutoStart()) return true;
    std::string e = t.Validate(true);
    if (e.empty()) return true;
    error = "Error in tournament " + t.GameID() + ": " + e;
    return false;
  });
  return error;
}

int CountExpiredStartTimes() {
  const std::string now = DateTimeText(16, Clock().Wall());
  int n = 0;
  ForEachTournament([&](TTournamentIntf& t) {
    if (!t.AutoStart()) return true;
    std::string start = t.StartTime();
    if (start != kNoStartTime && start < now) ++n;
    return true;
  });
  return n;
}

int StartAutoTournaments(bool Start) {
  int n = 0;
  ForEachTournament([&](TTournamentIntf& t) {
    if (!t.AutoStart()) return true;
    ++n;
    if (Start) t.StartGame("*Auto*");
    return true;
  });
  return n;
}

std::string StopTournaments(bool Force) {
  std::string error;
  ForEachTournament([&](TTournamentIntf& t) {
    if (!Force && t.PlayersRemaining() > 0) {
      error = t.GameID() + " has seated players. You must close it manually before stopping the game server.";
      return false;
    }
    t.StopGame("*System*");
    return true;
  });
  return error;
}

void RegisterTournamentHooks() {
  TServerHooks& h = ServerHooks();
  h.LoadTournaments = [] {
    std::string error;
    LoadTournaments(GlobalVar.DataFolder(), error);
    return error;
  };
  h.ValidateAutoTournaments = [] { return ValidateAutoTournaments(); };
  h.CountExpiredStartTimes = [] { return CountExpiredStartTimes(); };
  h.StartAutoTournaments = [](bool Start) { return StartAutoTournaments(Start); };
  h.StopTournaments = [](bool Force) { return StopTournaments(Force); };
  // At service end, once the table and tournament threads are done, free every
  // tournament explicitly (never by static destruction after the stores and
  // the log are gone).
  auto previous = h.WaitGamesClosed;
  h.WaitGamesClosed = [previous](int TimeoutMs) {
    if (previous) previous(TimeoutMs);
    CloseTournaments();
  };
  AdminRightsSources().TrnyProps = [] { return TrnyRightsKeys(); };
}
