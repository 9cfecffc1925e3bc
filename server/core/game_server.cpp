/*
 * Brings the game server up and down as one unit. A start first collects reasons to refuse (store
 * fault, settings, auto-start tables and tournaments) and only then sets the running flag, starts
 * the auto-start games and creates the callback and timer threads. A stop asks the games to close,
 * takes the services down in a fixed order and waits for the games before the callback sender
 * ends. One mutex covers both paths and the two thread pointers, and results travel as text, empty
 * meaning nothing to report.
 */
#include "server/core/game_server.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threads/threads.h"
#include "server/core/directory_listing.h"
#include "server/core/callbacks.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/dv_object_list.h"
#include "server/core/ring_game_services.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/settings_validation.h"
#include "server/core/site_url.h"
#include "server/core/sys_var.h"
#include "server/core/system_db.h"
#include "server/core/timer_threads.h"
#include "server/core/tournament_services.h"
#include "server/core/clock.h"
#include "server/core/version.h"
#include "server/core/write_behind.h"

namespace {

std::mutex g_serverMutex;                // serialises StartServer and StopServer
std::unique_ptr<TTimerThread> g_timer;  // guarded by g_serverMutex
std::unique_ptr<TCallbackThread> g_callback;  // guarded by g_serverMutex

// Calling an empty std::function throws std::bad_function_call, so a hook nobody has set is
// skipped here and its step becomes a no-op.
void Call(const std::function<void()>& Hook) {
  if (Hook) Hook();
}

// Each check looks only at the language one below, yet together they force the enabled languages
// to form an unbroken run from 1. With 1 and 4 on and 2 and 3 off, the Language 4 check answers
// first. All five off passes.
std::string LanguageOrderError() {
  if (Setting::Language5.bValue() && !Setting::Language4.bValue())
    return "You cannot enable Language 5 unless Language 4 is also enabled.";
  if (Setting::Language4.bValue() && !Setting::Language3.bValue())
    return "You cannot enable Language 4 unless Language 3 is also enabled.";
  if (Setting::Language3.bValue() && !Setting::Language2.bValue())
    return "You cannot enable Language 3 unless Language 2 is also enabled.";
  if (Setting::Language2.bValue() && !Setting::Language1.bValue())
    return "You cannot enable Language 2 unless Language 1 is also enabled.";
  return "";
}

// REQUIRES g_serverMutex held; the mutex is not recursive, so nothing called from here may take it
// again on this thread. The mutex stays held through the wait for closing games. An exception ends
// the sequence at the step that raised it and is turned into an error text, after which the log
// files are still closed.
std::string StopLocked(bool Force) {
  const TServerHooks& h = ServerHooks();
  std::string error;
  try {
    error = StopRingGames(Force);
    if (error.empty()) error = StopTournaments(Force);
    // Leaves before any thread or session is touched, and also skips the log closing and status
    // refresh at the end.
    if (!error.empty()) return error;  // refused: the server keeps running
    {
      g_timer.reset();
      GlobalVar.ResetBytesIn();
      GlobalVar.ResetBytesOut();
      StartListing(false);
      Call(h.StopGameListThread);
      GlobalVar.SetRunning(false);
      Call(h.LogoutAllSessions);
      WaitGamesClosing(kStopSettleMs, kStopCloseWaitMs);
      // The closing tables' last events (their hands' RingGameStop, the
      // void's RingGameLeave) are queued by now: they are posted before the
      // sender ends.
      if (g_callback) g_callback->Terminate(kStopCallbackDrainMs);
      g_callback.reset();
      Call(h.StopLoginsThread);
      Call(h.ClearPlayerSessions);
      Call(h.FreeClientFiles);
      LogData.AddEvent("System", "Game server stopped");
    }
  } catch (const std::exception& e) {
    LogData.AddError(std::string("Stop Server error: ") + e.what());
    LogData.AddError(std::string("StopServer stack trace ") + kDVVersion + ": " + CallStackLine());
    error = "Error stopping server. See Error Log.";
  }
  // Comes after the "stopped" event and the error lines above, so that those are flushed too.
  LogData.CloseLogFiles();
  AskStatusRefresh();
  return error;
}

}  // namespace

// The walks go by index in key order, each object opened and released in
// turn; an object removed meanwhile is skipped (its handle comes back empty).
// Each call into an object takes the object's own lock and never raises.

int StartAutoRingGames(bool Start) {
  // With Start false this only counts the auto-start tables. With Start true the count is of
  // tables asked to start, whatever came of the request.
  DVObjectList& list = RingGameList();
  int count = 0;
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TRingGameIntf> g = list.GetIndexObject<TRingGameIntf>(i);
    if (!g || !g->AutoStart()) continue;
    ++count;
    if (Start) g->StartGame(kAutoSource);
  }
  return count;
}

int StartAutoTournaments(bool Start) {
  DVObjectList& list = TournamentList();
  int count = 0;
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TTournamentIntf> t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t || !t->AutoStart()) continue;
    ++count;
    if (Start) t->StartGame(kAutoSource);
  }
  return count;
}

// Answers the first failure in list order, prefixed with the table's ID. StartServer calls it
// before anything is started, so a bad table refuses the whole start.
std::string ValidateAutoRingGames() {
  DVObjectList& list = RingGameList();
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TRingGameIntf> g = list.GetIndexObject<TRingGameIntf>(i);
    if (!g || !g->AutoStart()) continue;
    std::string error = g->Validate();
    if (!error.empty()) return "Error in ring game " + g->GameID() + ": " + error;
  }
  return "";
}

std::string ValidateAutoTournaments() {
  DVObjectList& list = TournamentList();
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TTournamentIntf> t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t || !t->AutoStart()) continue;
    std::string error = t->Validate();
    if (!error.empty()) return "Error in tournament " + t->GameID() + ": " + error;
  }
  return "";
}

int CountExpiredStartTimes(const std::string& NowText) {
  DVObjectList& list = TournamentList();
  int count = 0;
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TTournamentIntf> t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t || !t->AutoStart()) continue;
    const std::string start = t->StartTime();
    // The times are compared as text, which follows time order only while both sides share one
    // fixed-width form with the largest unit first: "2024-05-01 09:00" sorts before "2024-05-01
    // 10:30". An equal time is not counted as expired, and the no-start-time value is excluded
    // before the comparison.
    if (start != kNoStartTime && start < NowText) ++count;
  }
  return count;
}

// A handle that comes back empty counts as closed, and so do empty lists. The walk takes no lock
// across objects, so the answer is not a snapshot of one moment.
bool AllGamesClosed() {
  DVObjectList& rings = RingGameList();
  for (int i = 0; i < rings.Count(); ++i) {
    DVHandle<TRingGameIntf> g = rings.GetIndexObject<TRingGameIntf>(i);
    if (g && g->GameStatus() != rsClosed) return false;
  }
  DVObjectList& trnys = TournamentList();
  for (int i = 0; i < trnys.Count(); ++i) {
    DVHandle<TTournamentIntf> t = trnys.GetIndexObject<TTournamentIntf>(i);
    if (t && t->GameStatus() != tsClosed) return false;
  }
  return true;
}

// Waits at least MinMs even if all is closed already, then polls about every 10 ms until closed or
// out of time. With MinMs 200 and MaxMs 1000, games closed at 50 ms return true at about 200,
// games closed at 600 return true at about 600, and otherwise it logs and returns false at about
// 1000.
bool WaitGamesClosing(int MinMs, int MaxMs) {
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  bool closed = false;
  for (;;) {
    if (elapsed() >= MinMs && (closed = AllGamesClosed())) break;
    // The larger bound applies, so a MaxMs below MinMs cannot cut the minimum short. This test
    // follows the closed test, so a last look is taken before giving up.
    if (elapsed() >= std::max(MinMs, MaxMs)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!closed)
    LogData.AddError("Game server stop: tables or tournaments still closing after " + std::to_string(elapsed()) +
                     " ms; their last callbacks may be lost");
  return closed;
}

namespace {

std::string SeatedRefusal(const std::string& ID) {
  return ID + " has seated players. You must close it manually" + " before stopping the game server.";
}

}  // namespace

// Stops at the first table with seated players and returns the refusal. With Force the seat count
// is not looked at, so the result is always empty.
std::string StopRingGames(bool Force) {
  DVObjectList& list = RingGameList();
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TRingGameIntf> g = list.GetIndexObject<TRingGameIntf>(i);
    if (!g) continue;
    if (!Force && g->Players() != 0) return SeatedRefusal(g->GameID());
    g->StopGameNow(kSystemSource);
  }
  return "";
}

std::string StopTournaments(bool Force) {
  DVObjectList& list = TournamentList();
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TTournamentIntf> t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t) continue;
    if (!Force && t->PlayersRemaining() != 0) return SeatedRefusal(t->GameID());
    t->StopGame(kSystemSource);
  }
  return "";
}

std::string StartServer() {
  // The public-address look-up goes over the network: it runs before the
  // server mutex is taken, so a slow endpoint never holds up a stop or a
  // status query; its answer is stored in its place in the order below.
  const bool lookup = Setting::AutoLookup.bValue() && !GlobalVar.Running() && LanguageOrderError().empty();
  std::string address, lookupError;
  const bool found = lookup && LookupPublicIP(address, lookupError);

  std::lock_guard<std::mutex> lock(g_serverMutex);
  if (GlobalVar.Running()) return kAlreadyRunning;
  const TServerHooks& h = ServerHooks();

  // A store whose writer died takes no more records: nothing may play.
  std::string error = StoreFatalError();
  if (!error.empty()) return error;
  error = LanguageOrderError();
  if (!error.empty()) return error;
  if (lookup) StoreLookedUpAddress(found, address, lookupError);
  for (TSysVar* setting : SettingsList) {
    if (setting->Key().empty()) continue;
    error = ValidateSetting(*setting, setting->sValue());
    if (!error.empty()) return error;
  }
  error = ValidateAutoRingGames();
  if (!error.empty()) return error;
  error = ValidateAutoTournaments();
  if (!error.empty()) return error;
  // This is a warning, not a refusal: the start goes on and the text is returned at the end. A
  // caller therefore cannot take a non-empty answer to mean that the server is not running.
  if (CountExpiredStartTimes(DateTimeText(16, Clock().Wall())) > 0)
    error = "Warning: you have an expired Start Time set in one or more tournaments.";

  Call(h.LoadClientFiles);
  SetServerStartTime(Now());
  Call(h.ClearPlayerSessions);
  GlobalVar.ResetSessionID();
  GlobalVar.SetRunning(true);
  ExpireOldFiles();
  LogData.AddEvent("System", "Game server started");
  Call(h.StartGameListThread);
  StartAutoRingGames(true);
  StartAutoTournaments(true);
  UpdateSiteURL();
  GlobalVar.SetLastRefresh(0);
  StartListing(true);
  Call(h.StartLoginsThread);
  g_callback = std::make_unique<TCallbackThread>();
  g_timer = std::make_unique<TTimerThread>();
  // The figures of the running server before this start answers; the GUI
  // thread pushes them to the consoles.
  RefreshStatusFigures();
  AskStatusRefresh();
  return error;
}

std::string StopServer(bool Force) {
  std::lock_guard<std::mutex> lock(g_serverMutex);
  if (!GlobalVar.Running()) return "Server not running";
  return StopLocked(Force);
}

// The store is asked before the mutex is taken, so a call with no fault never waits for a start or
// stop in progress. The stop is forced, so seated players cannot refuse it. True means a stop was
// carried out here, even if it met an error, which is in the log.
bool StopServerOnStoreFault() {
  const std::string fatal = StoreFatalError();
  if (fatal.empty()) return false;
  std::lock_guard<std::mutex> lock(g_serverMutex);
  if (!GlobalVar.Running()) return false;
  LogData.AddError("Game server stopped: " + fatal);
  StopLocked(true);
  return true;
}

// Waits for a start or stop in progress, including the wait for closing games, because the pointer
// may only be read under the mutex.
bool TimerThreadRunning() {
  std::lock_guard<std::mutex> lock(g_serverMutex);
  return g_timer != nullptr;
}
