#include "server/tournaments/tournament_hooks.h"

#include <string>

#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/players/accounts/admin_rights.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_start.h"
#include "server/tournaments/trny_settings.h"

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
  auto previous = h.WaitGamesClosed;
  h.WaitGamesClosed = [previous](int TimeoutMs) {
    if (previous) previous(TimeoutMs);
    CloseTournaments();
  };
  AdminRightsSources().TrnyProps = [] { return TrnyRightsKeys(); };
  RegisterTourneyTableHooks();
}
