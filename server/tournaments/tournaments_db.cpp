#include "server/tournaments/tournaments_db.h"

#include "platform/sqlite/sqlite_db.h"
#include "server/core/event_log.h"
#include "server/core/store.h"
#include "server/core/tournament_services.h"
#include "server/core/dv_object_list.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"

TPerOperationStore& TournamentsStore() {
  static TPerOperationStore store("Tournaments.db", {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"});
  return store;
}

namespace {

// One row into a new tournament in the list; false (nothing listed) when the
// row cannot be applied or names a tournament already listed.
void LoadRow(TTrnySettings& s, const std::string& rowID, const std::string& settings) {
  TStringList pairs = JSONToList(settings, false);
  s.ResetDefaults();
  for (size_t i = 0; i < s.PropertyList.Count(); ++i) {
    int at = pairs.IndexOfName(s.PropertyList.Names(i));
    if (at >= 0) s.PropertyList.Objects(i)->Value = pairs.ValueFromIndex(static_cast<size_t>(at));
  }
  // The row's key names the tournament: a tournament filed under one name
  // but calling itself another could never be found, edited or deleted.
  if (s.GameID.Value != rowID) {
    LogData.AddError("Tournaments.db row " + rowID + " holds the name " + s.GameID.Value + "; loaded as " + rowID);
    s.GameID.Value = rowID;
  }
  auto* t = new TTournament(rowID, "");
  try {
    s.SaveTo(*t);
  } catch (const std::exception& e) {
    delete t;
    LogData.AddError("Error loading tournament " + rowID + " from Tournaments.db: " + e.what());
    return;
  }
  // Lobby, player and Waiting packets from the start; the TableInfo packets
  // wait for the first run.
  t->UpdatePackets();
  if (!TournamentList().AddKeyObject(rowID, t)) delete t;
}

}  // namespace

void LoadTournaments(const std::string& DataFolder, std::string& Error) {
  Error = TournamentsStore().OpenStore(DataFolder, [](TSQLite3Database& db) {
    TTrnySettings s;
    TSQLite3Statement q(db, "SELECT GameID, Settings FROM Games");
    while (q.Next()) LoadRow(s, q.ColumnText(0), q.ColumnText(1));
  });
}

void LockTournamentsDB(bool Lock) { TournamentsStore().LockDatabase(Lock); }

std::string RemoveTournamentRow(const std::string& GameID, const std::string& Source) {
  if (std::string error = RemoveGameRow(TournamentsStore(), GameID); !error.empty()) return error;
  LogData.AddEvent("Table", GameID + " deleted (" + Source + ")");
  return "";
}

bool DeleteTournamentRow(const std::string& GameID, const std::string& Source) {
  return RemoveTournamentRow(GameID, Source).empty();
}

void VacuumTournamentsDB(std::string& Error) { Error = TournamentsStore().Vacuum(); }
