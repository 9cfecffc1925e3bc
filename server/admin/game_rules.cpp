// The rules shared by the console and the HTTP API (game_rules.h).
#include "server/admin/game_rules.h"

#include <chrono>
#include <thread>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/game_server.h"
#include "server/core/time_text.h"
#include "server/core/gui_update.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/event_log.h"
#include "server/core/store.h"
#include "server/core/tournament_services.h"
#include "server/players/session/table_packets.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/text_case.h"

namespace {

// Both families' rename rule. Re-filed first: a name that another edit took
// meanwhile leaves the object and both rows as they were (two objects saved
// under one name would leave one row for both). The new row goes before the
// old row's delete, so should the delete fail the object still has a row.
template <class TObj, class TSave, class TWrite, class TRemove>
std::string StoreGameEdit(TObj& Obj, DVObjectList& List, const std::string& ID, const std::string& OldID,
                          bool* Taken, TSave Save, TWrite Write, TRemove Remove) {
  if (ID != OldID && !List.ResortObject(&Obj, ID)) {
    if (Taken) *Taken = true;
    return ID + " already exists";
  }
  Save();
  std::string error = Write();
  if (error.empty() && !SameText(ID, OldID)) error = Remove();
  Obj.UpdatePackets();
  return error;
}

}  // namespace

std::string StoreRingGameEdit(TRingGame& Game, const TRingSettings& Settings, const std::string& OldID,
                              const std::string& Source, bool* Taken) {
  const std::string& id = Settings.GameID.Value;
  return StoreGameEdit(
      Game, RingGameList(), id, OldID, Taken, [&] { Settings.SaveTo(Game); },
      [&] { return WriteRingGameRow(id, Settings.ToJSON()); }, [&] { return RemoveRingGameRow(OldID, Source); });
}

std::string StoreTournamentEdit(TTournament& Trny, const TTrnySettings& Settings, const std::string& OldID,
                                const std::string& Source, bool* Taken) {
  const std::string& id = Settings.GameID.Value;
  return StoreGameEdit(
      Trny, TournamentList(), id, OldID, Taken, [&] { Settings.SaveTo(Trny); },
      [&] { return WriteGameRow(TournamentsStore(), id, Settings.SettingsJSON()); },
      [&] { return RemoveTournamentRow(OldID, Source); });
}

void AnnounceGameEdit(TGUIUpdate& Queue, const std::string& OldID, const std::string& NewID,
                      const std::string& Source) {
  std::string text;
  if (NewID != OldID) {
    Queue.QueueAdd("Del", OldID);
    Queue.QueueAdd("Add", NewID);
    text = NewID + " created from " + OldID;
  } else {
    Queue.QueueAdd("Ref", NewID);
    text = NewID + " edited";
  }
  LogData.AddEvent("Table", text + " (" + Source + ")");
}

namespace {

void SystemChat(const std::string& Table, TLangKey Text) {
  TLangTexts texts, names;
  LangVarToArray(texts, Text);
  LangVarToArray(names, lkReservedSystem);
  SendChat(Table, "R", Setting::ChatColorSystem.sValue(), false, texts, names, "");
  SendTableBanners(Table, "R");
}

// The refusal for the status as it stands, "" when the action may go on.
std::string Refusal(TRingAction Action, TRingStatus S, bool Primary, const std::string& Name) {
  switch (Action) {
    case TRingAction::Online:
      if (!Primary && !Setting::SecondaryCurrency.bValue())
        return "Secondary currency setting not enabled for " + Name;
      if (S == rsCloseNow || S == rsCloseHand) return "Ring game is closing: " + Name;
      if (S == rsPaused) return "Ring game is paused: " + Name;
      if (S == rsRunning) return "Ring game is already running: " + Name;
      return "";
    case TRingAction::OfflineNow:
    case TRingAction::OfflineAfter:
      if (S == rsClosed) return "Ring game " + Name + " is already offline";
      if (S == rsCloseNow) return "Ring game " + Name + " is already closing";
      if (S == rsCloseHand && Action == TRingAction::OfflineAfter)
        return "Ring game " + Name + " is already closing after current hand";
      return "";
    case TRingAction::Start:
      return S == rsWaiting ? "" : "Ring game is not in wait mode: " + Name;
    case TRingAction::PauseNow:
    case TRingAction::PauseAfter:
      if (S == rsClosed) return "Ring game is not running: " + Name;
      if (S == rsCloseNow) return "Ring game is closing: " + Name;
      if (S == rsPaused) return "Ring game is already paused: " + Name;
      return "";
    case TRingAction::Resume:
      return S == rsPaused ? "" : "Ring game is not paused: " + Name;
  }
  return "";
}

}  // namespace

std::string RingGameAction(TRingGame& Game, TRingAction Action, const std::string& Source) {
  const std::string name = Game.GameID();
  const bool primary = Game.PrimaryCurrency();
  TLangKey chat = lkDealerGameRestarted;
  // Each pass tests the status as it stands; a change of the table's own
  // thread between the test and the set sends the loop round again.
  for (;;) {
    const TRingStatus s = Game.GameStatus();
    if (std::string refused = Refusal(Action, s, primary, name); !refused.empty()) return refused;
    switch (Action) {
      case TRingAction::Online:
        Game.StartGame(Source);
        break;
      case TRingAction::OfflineNow:
        Game.StopGameNow(Source);
        return "";
      case TRingAction::OfflineAfter:
        Game.StopGameAfterHand(Source);
        return "";
      case TRingAction::PauseAfter:
        Game.SetPauseAfter(true);
        break;
      case TRingAction::Start:
      case TRingAction::Resume:
        if (!Game.CompareSetGameStatus(s, rsRunning)) continue;
        SystemChat(name, chat);
        break;
      case TRingAction::PauseNow:
        if (!Game.CompareSetGameStatus(s, rsPaused)) continue;
        Game.SetPauseAfter(false);
        chat = lkDealerGamePaused;
        SystemChat(name, chat);
        break;
    }
    RingGameUpdateQueue.QueueAdd("Ref", name);
    return "";
  }
}

namespace {

void TrnySystemChat(const std::string& Trny, TLangKey Text) {
  TLangTexts texts, names;
  LangVarToArray(texts, Text);
  LangVarToArray(names, lkReservedSystem);
  SendTournamentChat(Trny, Setting::ChatColorSystem.sValue(), false, names, texts);
}

}  // namespace

std::string TournamentAction(TTournament& T, TTrnyAction Action, const std::string& Source) {
  const std::string name = T.GameID();
  for (;;) {
    const TTrnyStatus s = T.GameStatus();
    const bool running = s == tsRegistering || s == tsStarting || s == tsSync || s == tsBreak || s == tsPlaying;
    switch (Action) {
      case TTrnyAction::Online: {
        if (!T.PrimaryCurrency() && !Setting::SecondaryCurrency.bValue())
          return name + " error: you must set \"Enable secondary currency\" to Yes " +
                 "in the System tab settings to use the secondary currency for this tournament";
        if (s == tsClosing || s == tsPaused) return name + " is paused, use Resume command to restart";
        if (running) return name + " is already running";
        if (s == tsResetting) return "";
        const std::string start = T.StartTime();
        std::string warning;
        if (start != kNoStartTime && start < DateTimeText(16, Clock().Wall()))
          warning = "Warning: " + name + " has an expired Start Time setting";
        T.StartGame(Source);
        return warning;
      }
      case TTrnyAction::OfflineNow:
      case TTrnyAction::OfflineAfter:
        if (s == tsClosed) return name + " is already offline";
        if (Action == TTrnyAction::OfflineNow || s == tsClosing || s == tsRegistering || s == tsResetting) {
          T.StopGame(Source);
          return "";
        }
        // A second OfflineAfter cancels the first.
        T.SetLastGame(!T.LastGame());
        if (T.LastGame()) T.UnregisterPlayers();
        return "";
      case TTrnyAction::Start:
        if (s == tsClosed) return name + " is not online";
        if (s == tsClosing) return name + " is closing";
        if (s == tsPaused) return name + " is paused";
        if (s == tsResetting) {
          T.SetStopReset(true);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (T.GameStatus() == tsResetting) return name + " is still resetting";
          continue;
        }
        if (s != tsRegistering) return name + " is already running";
        if (T.WaitCount() < 2)
          return name + " cannot be manually started until it has at least 2 registered players";
        T.SetStartReason(srAdmin);  // the tournament's thread starts it
        return "";
      case TTrnyAction::PauseNow:
      case TTrnyAction::PauseAfter:
        if (s == tsClosed) return name + " is not running";
        if (s == tsClosing) return name + " is closing";
        if (s == tsRegistering) return name + " cannot be paused during registration";
        if (s == tsPaused) return name + " is already paused";
        if (s == tsSync || s == tsBreak) return name + " cannot be paused during rest break";
        if (s == tsResetting) return "";
        if (Action == TTrnyAction::PauseNow && (s == tsStarting || s == tsPlaying)) {
          if (!T.CompareSetGameStatus(s, tsPaused)) continue;
          T.SetPauseAfterHand(false);
          TrnySystemChat(name, lkDealerGamePaused);
          return "";
        }
        T.SetPauseAfterHand(true);
        return "";
      case TTrnyAction::Resume:
        if (s != tsPaused) return name + " is not paused";
        if (!T.CompareSetGameStatus(tsPaused, tsPlaying)) continue;
        T.SetPauseAfterHand(false);
        TrnySystemChat(name, lkDealerGameRestarted);
        return "";
    }
    return "";
  }
}
