// The API's commands that define ring tables and change the status of ring
// tables and tournaments. Each goes through the rules the console applies
// (game_rules.h) with the API's own texts; what is left here is the API's
// share: reading the parameters, the grid lines the API adds on refusals,
// the lobby and directory refreshes, and the reply.
#include <string>

#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/api_reply.h"
#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/gui_update.h"
#include "server/core/ring_game_services.h"
#include "server/core/timer_threads.h"
#include "server/players/lobby/game_list_manager.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tournament.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

const std::string kSource = "*API*";

DVHandle<TRingGame> FindGame(std::string_view Name) { return RingGameList().GetKeyObject<TRingGame>(Name); }

void Ok(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// Every API property named among the parameters takes its value; Status is
// read only.
void TakeAPIValues(const TStringList& P, TRingSettings& S) {
  for (size_t i = 0; i < S.APIList.Count(); ++i) {
    TRingProp* r = S.APIList.Objects(i);
    const int k = P.IndexOfName(S.APIList.Names(i));
    if (r != &S.Status && k >= 0) r->Value = P.ValueFromIndex(static_cast<size_t>(k));
  }
}

// A definition change is answered Ok only once it reached the store: the
// caller must know that a restart would lose it.
void StoredReply(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply,
                 const std::string& GameID, const std::string& StoreError) {
  if (!StoreError.empty()) return APIErrorReply(JSON, RingStoreErrorLine(GameID, StoreError), Reply);
  Ok(P, IPText, JSON, Reply);
}

void RingGamesAdd(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TRingSettings s;
  TakeAPIValues(P, s);
  if (std::string invalid = s.Validate(true); !invalid.empty()) return APIErrorReply(JSON, invalid, Reply);
  std::string error;
  if (!CreateRingGame(s, kSource, error)) return APIErrorReply(JSON, "Ring game already exists", Reply);
  StoredReply(P, IPText, JSON, Reply, s.GameID.Value, error);
}

void RingGamesDelete(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAdminStatusHold hold;  // offline from the check to the deletion
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  if (g->GameStatus() != rsClosed) return APIErrorReply(JSON, "Ring game is online", Reply);
  const std::string id = g->GameID();
  std::string error;
  if (!DeleteRingGame(*g, kSource, error)) return APIErrorReply(JSON, "Could not delete ring game", Reply);
  g.Release();
  StoredReply(P, IPText, JSON, Reply, id, error);
}

// Name as the caller writes it is the table's new spelling; NewName (when
// not empty) renames it, and may name no listed table, itself included.
void RingGamesEdit(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAdminStatusHold hold;  // offline from the check to the change
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  if (g->GameStatus() != rsClosed) return APIErrorReply(JSON, "Ring game is online", Reply);
  const std::string newName = P.Values("NewName");
  if (!newName.empty() && RingGameList().IsObject(newName))
    return APIErrorReply(JSON, "Ring game already exists", Reply);
  TRingSettings s;
  s.LoadFrom(*g);
  TakeAPIValues(P, s);
  s.GameID.Value = newName.empty() ? P.Values("Name") : newName;
  if (std::string invalid = s.Validate(true); !invalid.empty()) return APIErrorReply(JSON, invalid, Reply);
  bool taken = false;
  const std::string error = SaveRingGameEdit(*g, s, kSource, &taken);
  g.Release();
  if (taken) return APIErrorReply(JSON, "Ring game already exists", Reply);  // since the check
  StoredReply(P, IPText, JSON, Reply, s.GameID.Value, error);
}

// The action a status command names: Now "yes" (any case) closes at once,
// Now "no" pauses after the hand; anything else keeps the command's own.
template <class TAction>
TAction ActionOf(TAction Own, std::string_view Now) {
  if (Own == TAction::OfflineAfter && SameText(Now, "yes")) return TAction::OfflineNow;
  if (Own == TAction::PauseNow && SameText(Now, "no")) return TAction::PauseAfter;
  return Own;
}

// A ring table's status change. The grids refresh the row also when the
// change is refused, except for a close.
template <TRingAction Own>
void RingStatus(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto g = FindGame(P.ValueOf("Name"));
  if (!g) return APIErrorReply(JSON, "Ring game not found", Reply);
  const std::string refused = RingGameAction(*g, ActionOf(Own, P.ValueOf("Now")), kSource, TAdminFront::API);
  const std::string id = g->GameID();
  g.Release();
  const bool close = Own == TRingAction::OfflineAfter;
  if (!refused.empty()) {
    if (!close) RingGameUpdateQueue.QueueAdd("Ref", id);
    return APIErrorReply(JSON, refused, Reply);
  }
  if (Own == TRingAction::Online) GameListManager().SetRefreshRingGameList(true);
  if (close) RingGameUpdateQueue.QueueAdd("Ref", id);  // the other changes queue their own
  if (close || Own == TRingAction::Online) AskDirectoryRefresh(true);
  Ok(P, IPText, JSON, Reply);
}

// A tournament's status change. The grids refresh the row in every case but
// a refused close and a start (a start reports itself through the
// tournament's own status changes).
template <TTrnyAction Own>
void TrnyStatus(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto t = TournamentList().GetKeyObject<TTournament>(P.ValueOf("Name"));
  if (!t) return APIErrorReply(JSON, "Tournament not found", Reply);
  const std::string refused = TournamentAction(*t, ActionOf(Own, P.ValueOf("Now")), kSource, TAdminFront::API);
  const std::string id = t->GameID();
  t.Release();
  const bool close = Own == TTrnyAction::OfflineAfter, online = Own == TTrnyAction::Online,
             start = Own == TTrnyAction::Start;
  if (!start && (!close || refused.empty())) TournamentUpdateQueue.QueueAdd("Ref", id);
  if (!refused.empty()) return APIErrorReply(JSON, refused, Reply);
  if (!online && !start) GameListManager().SetRefreshTournamentList(true);
  if (close || online) AskDirectoryRefresh(true);
  Ok(P, IPText, JSON, Reply);
}

}  // namespace

void RegisterAPIGameStates() {
  SetAPIHandler("RingGamesAdd", RingGamesAdd);
  SetAPIHandler("RingGamesDelete", RingGamesDelete);
  SetAPIHandler("RingGamesEdit", RingGamesEdit);
  SetAPIHandler("RingGamesOffline", RingStatus<TRingAction::OfflineAfter>);
  SetAPIHandler("RingGamesOnline", RingStatus<TRingAction::Online>);
  SetAPIHandler("RingGamesPause", RingStatus<TRingAction::PauseNow>);
  SetAPIHandler("RingGamesResume", RingStatus<TRingAction::Resume>);
  SetAPIHandler("RingGamesStart", RingStatus<TRingAction::Start>);
  SetAPIHandler("TournamentsOffline", TrnyStatus<TTrnyAction::OfflineAfter>);
  SetAPIHandler("TournamentsOnline", TrnyStatus<TTrnyAction::Online>);
  SetAPIHandler("TournamentsPause", TrnyStatus<TTrnyAction::PauseNow>);
  SetAPIHandler("TournamentsResume", TrnyStatus<TTrnyAction::Resume>);
  SetAPIHandler("TournamentsStart", TrnyStatus<TTrnyAction::Start>);
}
