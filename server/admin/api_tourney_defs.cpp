// The API's tournament definitions: add, edit (with its rename), delete, get
// and list. A definition is stored by the same routine as the console's
// editor (game_rules.h), so both keep one row per tournament across a
// rename; every change names "*API*" as its source.
#include <string>

#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/api_game_defs.h"
#include "server/admin/api_reply.h"
#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/gui_update.h"
#include "server/core/store.h"
#include "server/core/timer_threads.h"
#include "server/core/tournament_services.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/string_list.h"

namespace {

constexpr const char* kSource = "*API*";

using TTrny = DVHandle<TTournament>;

TTrny FindTournament(std::string_view Name) { return TournamentList().GetKeyObject<TTournament>(Name); }

const char* TrnyStatusName(TTrnyStatus S) {
  switch (S) {
    case tsClosed: return "tsClosed";
    case tsClosing: return "tsClosing";
    case tsRegistering: return "tsRegistering";
    case tsStarting: return "tsStarting";
    case tsPaused: return "tsPaused";
    case tsSync: return "tsSync";
    case tsBreak: return "tsBreak";
    case tsPlaying: return "tsPlaying";
    case tsResetting: return "tsResetting";
  }
  return "";
}

// The tournament's properties for the API: Status as its enumeration name
// (the console's text stays the console's).
void LoadForAPI(TTrnySettings& S, const TTournament& T) {
  S.LoadFrom(T);
  S.Status.Value = TrnyStatusName(T.GameStatus());
}

// Every API name present among the parameters takes its value (Status is
// read only).
void ApplyParams(TTrnySettings& S, const TStringList& P) {
  for (size_t i = 0; i < S.APIList.Count(); ++i) {
    TTrnyProp* r = S.APIList.Objects(i);
    if (r == &S.Status) continue;
    if (const int k = P.IndexOfName(S.APIList.Names(i)); k >= 0) r->Value = P.ValueFromIndex(k);
  }
}

void Ok(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

void TournamentsAdd(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TTrnySettings s;
  ApplyParams(s, P);
  if (std::string error = s.Validate(true); !error.empty()) return APIErrorReply(JSON, error, Reply);
  const std::string id = s.GameID.Value;
  std::string error;
  if (!CreateTournament(s, kSource, error)) return APIErrorReply(JSON, "Tournament already exists", Reply);
  // The tournament stays listed; the caller learns it is not on disk.
  if (!error.empty()) return APIErrorReply(JSON, TournamentStoreErrorLine(id, error), Reply);
  Ok(P, IPText, JSON, Reply);
}

void TournamentsDelete(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAdminStatusHold hold;  // offline from the check to the deletion
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament game not found", Reply);
  if (t->GameStatus() != tsClosed) return APIErrorReply(JSON, "Tournament is online", Reply);
  const std::string id = t->GameID();
  if (!TournamentList().RemoveObject(t.get())) return APIErrorReply(JSON, "Could not delete tournament", Reply);
  t.Release();
  const std::string error = RemoveTournamentRow(id, kSource);
  TournamentUpdateQueue.QueueAdd("Del", id);
  AskDirectoryRefresh(true);
  if (!error.empty()) return APIErrorReply(JSON, TournamentStoreErrorLine(id, error), Reply);
  Ok(P, IPText, JSON, Reply);
}

void TournamentsEdit(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAdminStatusHold hold;  // offline from the check to the change
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  if (t->GameStatus() != tsClosed) return APIErrorReply(JSON, "Tournament is online", Reply);
  // Without case, the tournament itself included: a NewName that only
  // changes the case is refused (the Name parameter's spelling renames).
  const std::string newName = P.Values("NewName");
  if (!newName.empty() && TournamentList().IsObject(newName))
    return APIErrorReply(JSON, "Tournament already exists", Reply);
  TTrnySettings s;
  s.LoadFrom(*t);
  ApplyParams(s, P);
  s.GameID.Value = newName.empty() ? P.Values("Name") : newName;
  if (std::string error = s.Validate(true); !error.empty()) return APIErrorReply(JSON, error, Reply);
  const std::string newID = s.GameID.Value;
  bool taken = false;
  const std::string error = SaveTournamentEdit(*t, s, kSource, &taken);
  t.Release();
  if (taken) return APIErrorReply(JSON, "Tournament already exists", Reply);  // since the check
  if (!error.empty()) return APIErrorReply(JSON, TournamentStoreErrorLine(newID, error), Reply);
  Ok(P, IPText, JSON, Reply);
}

void TournamentsGet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = FindTournament(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  TTrnySettings s;
  LoadForAPI(s, *t);
  t.Release();
  TAPIFields f(JSON);
  APIAddDefinition(s, JSON, f);
  APIDone(P, IPText, f, Reply);
}

void TournamentsList(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAPIFields f(JSON);
  APIListDefinitions<TTournament, TTrnySettings>(TournamentList(), "Tournaments", P.Values("Fields"), JSON,
                                                 LoadForAPI, f);
  APIDone(P, IPText, f, Reply);
}

}  // namespace

void RegisterAPITourneyDefs() {
  SetAPIHandler("TournamentsAdd", TournamentsAdd);
  SetAPIHandler("TournamentsDelete", TournamentsDelete);
  SetAPIHandler("TournamentsEdit", TournamentsEdit);
  SetAPIHandler("TournamentsGet", TournamentsGet);
  SetAPIHandler("TournamentsList", TournamentsList);
}
