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
// The full list is the manager's own roster of the logins it has announced,
// by session, not a walk of the open sessions: a session that ends stays
// open for a moment after its logout (a terminated one is told why and
// closed a second later), and a list read from the sessions in that moment
// would keep the leaver for every later visitor, since nothing rebuilds it
// before the next login or logout. So a logout takes the session out of the
// roster at once (the text is rebuilt at the next read) and the change
// carries the name to those who hold the list; each broadcast adds the
// logins it announces. The roster and the changes therefore tell one story:
// the full list plus the changes after it is always the room.
//
// A session's LogStage: 0 gets no list, 1 awaits the full list at the next
// broadcast, 2 gets the changes, and kLogStageEnded: the session is ending
// (logged out for good), so no later login on it is announced and it gets
// nothing more. A login whose announcement is still queued when its session
// logs out is withdrawn from the queue: the pair never reaches the clients,
// who apply Remove before the new names and would keep him.
//
// The manager exists only while "DV_Logins" runs: the thread's owner creates
// it before the thread starts and frees it after the thread is joined.
// Callers reach it through CurrentLoginsManager(), which hands out a counted
// hold, so no caller reaches a freed manager. While none exists NewLogin,
// NewLogout and RefreshLogins do nothing and GetLoginList answers "".
//
// Thread safety: `Lock` guards the queues and InOutTotal. BroadcastLogins
// holds it while it walks the sessions and sends (lock order: manager,
// session list, session). The roster and its published text have a lock of
// their own, textMu_, held only to change the roster, take or replace the
// text and queue it to one session: a refresh (RefreshLists, Reconnect, on an
// event loop) never waits for a broadcast's pass over the sessions (lock
// order: Lock, textMu_, session). A session that took the text before a
// broadcast published it is sent that broadcast's change, since the taking
// and its LogStage 2 happen under textMu_ together; one that takes it after
// is spared the change it holds already (HoldNewest, forgotten when it grows
// large: a client applies a change again to the same names).
// NewLogout touches the account list only after releasing both. Login queue
// entries keep their four fields apart, so a "|" in a name or location
// arrives intact. Throttles run on the 64-bit monotonic clock (clock.h).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "server/core/time_text.h"
#include "server/players/lobby/lobby_thread.h"
#include "shared/string_list.h"

class TPlayerSession;

// LogStage of a session that is ending: nothing is announced for it again.
inline constexpr int kLogStageEnded = -1;

class TLoginsManager {
 public:
  TLoginsManager();
  TLoginsManager(const TLoginsManager&) = delete;
  TLoginsManager& operator=(const TLoginsManager&) = delete;

  // LogStage := 1 and the session's login queued (a login it still had in
  // the list or the queue goes first); nothing for an ending session.
  void NewLogin(TPlayerSession* PS);
  // The player of PS logs out: his entry leaves the full list at once and
  // the name it stood under is queued for the change (a login of his not yet
  // announced is withdrawn instead); then his account's LoggedIn flag is
  // cleared ("Ref" queued). SessionEnds marks PS ending; otherwise (another
  // player takes the session over) its LogStage goes to 0 until that login.
  // Nothing at all for a session already ending, so a session that two
  // paths end at once is logged out once.
  void NewLogout(TPlayerSession* PS, bool SessionEnds = true);
  bool QueueReady();
  // The full packet as JSON text.
  std::string GetLoginList();
  // The full packet to PS when 60 s have passed since its LoginsRefresh.
  void RefreshLogins(TPlayerSession* PS);
  // The full packet to PS now, and LogStage 2 (unless it is ending).
  void SendFullList(TPlayerSession* PS);
  // The push; called only by the thread.
  void BroadcastLogins();
  // Signalled by every login and logout queued: the thread sleeps until one
  // comes (then until its batch is due), never on a fixed step.
  lobby_thread::TWork Work;

 private:
  struct TLoginEntry {
    std::string Player, RealName, Location, Login;
  };
  // The current text, rebuilt from the roster when a logout changed it.
  std::shared_ptr<const std::string> TextLocked();
  // Queues the current text to PS and marks it as holding it.
  void QueueFullLocked(TPlayerSession* PS);
  // Takes session ID's login out of the queue or the roster (both locks
  // held): answers the name it stood under ("" when none); a name that was
  // in the roster goes to LogoutQueue.
  std::string UnlistLocked(const std::string& ID);

  std::mutex Lock;
  // Guarded by Lock: logins not yet broadcast, by session ID, in order.
  std::vector<std::pair<std::string, TLoginEntry>> LoginQueue;
  std::vector<std::string> LogoutQueue;
  int InOutTotal = 0;

  std::mutex textMu_;
  // Guarded by textMu_: the announced logins by session ID (the full list,
  // in session-ID order), its text (null once a logout changed the roster)
  // and the sessions that took that text since the last broadcast.
  std::map<std::string, TLoginEntry> Roster;
  std::shared_ptr<const std::string> LogAllText;
  std::set<std::string> HoldNewest;
};

// The running manager (counted hold), or null while none runs.
std::shared_ptr<TLoginsManager> CurrentLoginsManager();
// Forwarders that do nothing while no manager runs.
void LoginsNewLogin(TPlayerSession* PS);
void LoginsNewLogout(TPlayerSession* PS, bool SessionEnds = true);
void LoginsRefresh(TPlayerSession* PS);
// The full list to PS now, and LogStage 2 (without a manager, only that).
void LoginsSendFull(TPlayerSession* PS);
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
