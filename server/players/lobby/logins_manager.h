// The logins list: who is logged in, pushed to the clients. A new viewer gets
// the whole list once; every other viewer gets only what changed, batched so
// that at most one push goes out per second.
//
// "Logins" full form, keys in order: Command, Clear "Yes", Total, then the
// JSON string arrays Player, RealName, Location, Login (element k of each
// belongs to one player; Login is "YYYY-MM-DD HH:MM:SS" in UTC).
// Change form: Command, Remove (names that logged out), Total (the running
// in-out total after this change), Player, RealName, Location, Login.
//
// The manager exists only while "DV_Logins" runs: the thread's owner creates
// it before the thread starts and frees it after the thread is joined.
// Callers reach it through CurrentLoginsManager(), which hands out a counted
// hold, so no caller reaches a freed manager. While none exists NewLogin,
// NewLogout and RefreshLogins do nothing and GetLoginList answers "".
//
// Thread safety: `Lock` guards every field but the published list.
// BroadcastLogins holds it while it walks the sessions and sends (lock order:
// manager, session list, session). The published list (LogAllText) has a
// lock of its own, textMu_, held only to take or replace the pointer and to
// queue it: a refresh (RefreshLists, Reconnect, on an event loop) never waits
// for a broadcast's pass over the sessions (lock order: Lock, textMu_,
// session).
// NewLogout touches the account list only after releasing it. Login queue
// entries keep their four fields apart, so a "|" in a name or location
// arrives intact. Throttles run on the 64-bit monotonic clock (clock.h).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/time_text.h"
#include "server/players/lobby/lobby_thread.h"
#include "shared/string_list.h"

class TPlayerSession;

class TLoginsManager {
 public:
  TLoginsManager();
  TLoginsManager(const TLoginsManager&) = delete;
  TLoginsManager& operator=(const TLoginsManager&) = delete;

  // LogStage := 1 and the session's login line queued.
  void NewLogin(TPlayerSession* PS);
  // The name queued; then the account's LoggedIn flag cleared ("Ref" queued).
  void NewLogout(const std::string& Player);
  bool QueueReady();
  // The last full packet as JSON text.
  std::string GetLoginList();
  // The full packet to PS when 60 s have passed since its LoginsRefresh.
  void RefreshLogins(TPlayerSession* PS);
  // The push; called only by the thread.
  void BroadcastLogins();
  // Signalled by every login and logout queued: the thread sleeps until one
  // comes (then until its batch is due), never on a fixed step.
  lobby_thread::TWork Work;

 private:
  struct TLoginEntry {
    std::string Player, RealName, Location, Login;
  };
  std::mutex Lock;
  // Guarded by Lock.
  std::vector<TLoginEntry> LoginQueue;
  std::vector<std::string> LogoutQueue;
  TStringList LogAllPacket;
  std::mutex textMu_;
  // LogAllPacket as JSON text, written with it and shared by every reader.
  std::shared_ptr<const std::string> LogAllText;  // guarded by textMu_
  int InOutTotal = 0;
};

// The running manager (counted hold), or null while none runs.
std::shared_ptr<TLoginsManager> CurrentLoginsManager();
// Forwarders that do nothing while no manager runs.
void LoginsNewLogin(TPlayerSession* PS);
void LoginsNewLogout(const std::string& Player);
void LoginsRefresh(TPlayerSession* PS);
std::string LoginsGetList();

// Starts and stops "DV_Logins" (StartServer / StopServer). The manager is
// created before the thread starts and freed after it is joined.
void StartLoginsThread();
void StopLoginsThread();
// One pass of the thread's loop, for tests driving a manual clock: answers
// whether it broadcast.
bool LoginsThreadPass(TLoginsManager& Manager, int64_t& LastBroadcastMs);
// Milliseconds until the queued change is due after a pass (0: now), or -1
// when nothing is queued.
int64_t LoginsNextWaitMs(TLoginsManager& Manager, int64_t LastBroadcastMs);
// For tests: installs a manager without a thread (null removes it).
void SetLoginsManagerForTest(std::shared_ptr<TLoginsManager> Manager);
