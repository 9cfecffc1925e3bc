// The logins list and "DV_Logins" (see logins_manager.h).
#include "server/players/lobby/logins_manager.h"

#include <algorithm>
#include <climits>
#include <thread>
#include <utility>

#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/lobby/lobby_thread.h"
#include "server/players/session/player_session.h"
#include "server/players/session/session_lookups.h"
#include "shared/json_text.h"

namespace {

constexpr int64_t kBroadcastGapMs = 1000;
constexpr auto kRefreshGap = std::chrono::seconds(60);
constexpr size_t kHoldNewestMax = 4096;

std::mutex g_mu;
std::shared_ptr<TLoginsManager> g_manager;  // guarded by g_mu
std::jthread* g_thread = nullptr;           // guarded by g_mu (start/stop)

std::string LoginTimeText(TDateTime t) { return LocalToUTCText(DateTimeText(19, t), 19); }

std::string Array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    AppendJSONEscape(out, items[i]);
  }
  out += ']';
  return out;
}

void LoginsThreadBody(std::stop_token Stop, std::shared_ptr<TLoginsManager> Manager) {
  NameThread("DV_Logins");
  int64_t last = INT64_MIN;
  while (!Stop.stop_requested()) {
    const uint64_t seen = Manager->Work.Seen();
    int64_t wait = 25;  // after an error: as before, a short pause
    try {
      LoginsThreadPass(*Manager, last);
      wait = LoginsNextWaitMs(*Manager, last);
    } catch (const std::exception& e) {
      lobby_thread::LogLoopError("LoginsThread error: ", "LoginsThread", e.what());
    }
    Manager->Work.Wait(Stop, seen, wait);
  }
}

}  // namespace

TLoginsManager::TLoginsManager() {
  TStringList p;
  PacketAddText(p, "Command", "Logins");
  PacketAddText(p, "Clear", "Yes");
  p.AddPair("Total", "0");
  std::lock_guard text(textMu_);
  LogAllText = std::make_shared<const std::string>(PacketToJSON(p));
}

std::shared_ptr<const std::string> TLoginsManager::TextLocked() {
  if (LogAllText) return LogAllText;
  std::vector<std::string> players, reals, locations, logins;
  for (const auto& [id, e] : Roster) {
    players.push_back(e.Player);
    reals.push_back(e.RealName);
    locations.push_back(e.Location);
    logins.push_back(e.Login);
  }
  TStringList p;
  PacketAddText(p, "Command", "Logins");
  PacketAddText(p, "Clear", "Yes");
  p.AddPair("Total", std::to_string(players.size()));
  p.AddPair("Player", Array(players));
  p.AddPair("RealName", Array(reals));
  p.AddPair("Location", Array(locations));
  p.AddPair("Login", Array(logins));
  LogAllText = std::make_shared<const std::string>(PacketToJSON(p));
  return LogAllText;
}

void TLoginsManager::QueueFullLocked(TPlayerSession* PS) {
  PS->QueueAdd(TextLocked());
  // Only spares a change the session holds already (a client applies it
  // again to the same names): in a long quiet spell of many visitors it is
  // forgotten rather than grown.
  if (HoldNewest.size() >= kHoldNewestMax) HoldNewest.clear();
  HoldNewest.insert(PS->ID());
}

std::string TLoginsManager::UnlistLocked(const std::string& ID) {
  for (auto it = LoginQueue.begin(); it != LoginQueue.end(); ++it) {
    if (it->first != ID) continue;
    std::string name = std::move(it->second.Player);
    LoginQueue.erase(it);
    return name;
  }
  auto it = Roster.find(ID);
  if (it == Roster.end()) return {};
  std::string name = std::move(it->second.Player);
  Roster.erase(it);
  LogAllText.reset();
  LogoutQueue.push_back(name);
  return name;
}

void TLoginsManager::NewLogin(TPlayerSession* PS) {
  if (PS == nullptr) return;
  TLoginEntry e{PS->Player(), Setting::ClientRealNames.bValue() ? PS->RealName() : std::string(), PS->Location(),
                LoginTimeText(PS->LoggedIn())};
  const std::string id = PS->ID();
  {
    std::lock_guard lock(Lock);
    std::lock_guard text(textMu_);
    if (PS->LogStage() == kLogStageEnded) return;
    // A login again on the same session replaces what it had: the clients
    // remove the old name before they add the new one.
    UnlistLocked(id);
    PS->SetLogStage(1);
    LoginQueue.emplace_back(id, std::move(e));
  }
  Work.Signal();
}

void TLoginsManager::NewLogout(TPlayerSession* PS, bool SessionEnds) {
  if (PS == nullptr) return;
  std::string player;
  {
    std::lock_guard lock(Lock);
    std::lock_guard text(textMu_);
    if (PS->LogStage() == kLogStageEnded) return;
    player = UnlistLocked(PS->ID());
    // Under both locks with the roster's change: a broadcast or a refresh
    // after this never counts the session in again.
    PS->SetLogStage(SessionEnds ? kLogStageEnded : 0);
  }
  // Not in the list (logged in while no manager ran): the account still
  // learns the logout.
  if (player.empty()) player = PS->Player();
  if (player.empty()) return;
  Work.Signal();
  if (auto acct = AccountList.GetKeyObject<TAccountData>(player)) {
    acct->SetLoggedIn(false);
    AccountsGUIUpdate.QueueAdd("Ref", player);
  }
}

bool TLoginsManager::QueueReady() {
  std::lock_guard lock(Lock);
  return !LoginQueue.empty() || !LogoutQueue.empty();
}

std::string TLoginsManager::GetLoginList() {
  std::lock_guard lock(textMu_);
  return *TextLocked();
}

void TLoginsManager::RefreshLogins(TPlayerSession* PS) {
  if (PS == nullptr) return;
  TDateTime now = Clock().Wall();
  if (now < PS->LoginsRefresh() + kRefreshGap) return;
  PS->SetLoginsRefresh(now);
  std::lock_guard lock(textMu_);
  QueueFullLocked(PS);
}

void TLoginsManager::SendFullList(TPlayerSession* PS) {
  if (PS == nullptr) return;
  PS->SetLoginsRefresh(Clock().Wall());
  // The stage moves with the taking, under the same lock: a broadcast either
  // published before (this text has its logins and it sends no change here)
  // or after (the change goes to this session, which holds the list before
  // it).
  std::lock_guard lock(textMu_);
  QueueFullLocked(PS);
  if (PS->LogStage() != kLogStageEnded) PS->SetLogStage(2);
}

void TLoginsManager::BroadcastLogins() {
  std::lock_guard lock(Lock);
  auto sessions = OpenAllSessions();
  std::vector<std::string> np, nr, nl, nt;
  InOutTotal -= static_cast<int>(LogoutQueue.size());
  for (const auto& [id, e] : LoginQueue) {
    np.push_back(e.Player);
    nr.push_back(e.RealName);
    nl.push_back(e.Location);
    nt.push_back(e.Login);
    ++InOutTotal;
  }
  TStringList change;
  PacketAddText(change, "Command", "Logins");
  change.AddPair("Remove", Array(LogoutQueue));
  change.AddPair("Total", std::to_string(InOutTotal));
  change.AddPair("Player", Array(np));
  change.AddPair("RealName", Array(nr));
  change.AddPair("Location", Array(nl));
  change.AddPair("Login", Array(nt));
  auto delta = std::make_shared<const std::string>(PacketToJSON(change));
  std::shared_ptr<const std::string> full;
  {
    // The logouts left the roster when they came; the logins join it now.
    std::lock_guard text(textMu_);
    for (auto& [id, e] : LoginQueue) Roster[id] = std::move(e);
    LogAllText.reset();
    full = TextLocked();
    HoldNewest.clear();
  }
  LoginQueue.clear();
  LogoutQueue.clear();
  TDateTime now = Clock().Wall();
  for (auto& s : sessions) {
    int stage = s->LogStage();
    if (stage == 1) {
      s->SetLoginsRefresh(now);
      s->SendText(full);
      s->SetLogStage(2);
    } else if (stage == 2) {
      std::lock_guard text(textMu_);
      if (!HoldNewest.contains(s->ID())) s->SendText(delta);
    }
  }
}

std::shared_ptr<TLoginsManager> CurrentLoginsManager() {
  std::lock_guard lock(g_mu);
  return g_manager;
}

void LoginsNewLogin(TPlayerSession* PS) {
  if (auto m = CurrentLoginsManager()) m->NewLogin(PS);
}
void LoginsNewLogout(TPlayerSession* PS, bool SessionEnds) {
  if (auto m = CurrentLoginsManager()) m->NewLogout(PS, SessionEnds);
}
void LoginsRefresh(TPlayerSession* PS) {
  if (auto m = CurrentLoginsManager()) m->RefreshLogins(PS);
}
void LoginsSendFull(TPlayerSession* PS) {
  if (PS == nullptr) return;
  if (auto m = CurrentLoginsManager())
    m->SendFullList(PS);
  else
    PS->SetLogStage(2);
}
std::string LoginsGetList() {
  auto m = CurrentLoginsManager();
  return m ? m->GetLoginList() : std::string();
}

bool LoginsThreadPass(TLoginsManager& Manager, int64_t& LastBroadcastMs) {
  int64_t now = Clock().NowMs();
  if (LastBroadcastMs != INT64_MIN && now - LastBroadcastMs < kBroadcastGapMs) return false;
  if (!Manager.QueueReady()) return false;
  LastBroadcastMs = now;
  Manager.BroadcastLogins();
  return true;
}

int64_t LoginsNextWaitMs(TLoginsManager& Manager, int64_t LastBroadcastMs) {
  if (!Manager.QueueReady()) return -1;
  if (LastBroadcastMs == INT64_MIN) return 0;
  return std::max<int64_t>(0, LastBroadcastMs + kBroadcastGapMs - Clock().NowMs());
}

void SetLoginsManagerForTest(std::shared_ptr<TLoginsManager> Manager) {
  std::lock_guard lock(g_mu);
  g_manager = std::move(Manager);
}

void StartLoginsThread() {
  std::lock_guard lock(g_mu);
  if (g_thread != nullptr) return;
  // Made before the thread starts, so no login handed over at start is lost.
  g_manager = std::make_shared<TLoginsManager>();
  g_thread = new std::jthread(LoginsThreadBody, g_manager);
}

void StopLoginsThread() {
  std::jthread* t = nullptr;
  {
    std::lock_guard lock(g_mu);
    t = std::exchange(g_thread, nullptr);
  }
  if (t != nullptr) {
    t->request_stop();
    t->join();
    delete t;
  }
  // Unpublished after the join; a caller still holding it keeps it alive.
  std::lock_guard lock(g_mu);
  g_manager.reset();
}
