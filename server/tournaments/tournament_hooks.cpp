#include "server/tournaments/tournament_hooks.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/players/accounts/admin_rights.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_run.h"
#include "server/tournaments/tourney_start.h"
#include "server/tournaments/tourney_table_impl.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/tournaments/tourney_settings.h"

TTourneyTableHooks& TourneyTableHooks() {
  static TTourneyTableHooks hooks;
  return hooks;
}

void RegisterTournamentHooks() {
  TServerHooks& h = ServerHooks();
  h.LoadTournaments = [] {
    std::string error;
    LoadTournaments(GlobalVar.DataFolder(), error);
    return error;
  };
  // At service end, once the table and tournament threads are done, free every
  // tournament explicitly (never by static destruction after the stores and
  // the log are gone).
  // The tournament threads are joined, within the time left, before the list
  // is emptied; one still running keeps its tournament (freed by its thread).
  auto previous = h.WaitGamesClosed;
  h.WaitGamesClosed = [previous](int TimeoutMs) {
    auto start = std::chrono::steady_clock::now();
    if (previous) previous(TimeoutMs);
    auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // A table a run abandoned may still hold its tournament: nothing is
    // freed under it.
    if (WaitTournamentsClosed(std::max(0, TimeoutMs - static_cast<int>(used.count()))) &&
        PruneAbandonedTables() == 0) {
      CloseTournaments();
    } else {
      LogData.AddError("Tournament threads still running at the service stop: " +
                       std::to_string(RunningTourneyThreads()) + " tournament(s), " +
                       std::to_string(PruneAbandonedTables()) + " table(s)");
      TournamentList().Clear(false);
    }
  };
  TourneyTableErrorHook() = [](TTournament& T, int TableNum, const std::string& Error) {
    T.TableError(TableNum, Error);
  };
  AdminRightsSources().TrnyProps = [] { return TrnyRightsKeys(); };
  RegisterTourneyTableHooks();
}
