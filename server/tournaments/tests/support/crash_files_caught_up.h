// What a tournament's thread does at its next pass once the accounts writer
// has caught up: the crash files follow the committed bookings
// (TTournament::TidyCrashFiles). False when the writer did not catch up.
#pragma once

#include "server/players/accounts/accounts_db.h"
#include "server/tournaments/tournament.h"

inline bool CrashFilesCaughtUp(TTournament& T) {
  if (AccountsManager.DBReady() && !AccountsManager.FlushAndWait(5000)) return false;
  T.TidyCrashFiles();
  return true;
}
