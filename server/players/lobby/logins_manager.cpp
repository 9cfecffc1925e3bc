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
  PacketAddText(LogAllPacket, "Command", "Logins");
  PacketAddText(LogAllPacket, "Clear", "Yes");
  LogAllPacket.AddPair("Total", "0");
  std::lock_guard text(textMu_);
  LogAllText = std::make_shared<const std::string>(PacketToJSON(LogAllPacket));
}

void TLoginsManager::NewLogin(TPlayerSession* PS) {
  if (PS == nullptr) return;
  TLoginEntry e{PS->Player(), Setting::ClientRealNames.bValue() ? PS->RealName() : std::string(), PS->Location(),
                LoginTimeText(PS->LoggedIn())};
  {
    std::lock_guard lock(Lock);
    PS->SetLogStage(1);
    LoginQueue.push_back(std::move(e));
  }
  Work.Signal();
}

void TLoginsManager::NewLogout(const std::string& Player) {
  if (Player.empty()) return;
  {
    std::lock_guard lock(Lock);
    LogoutQueue.push_back(Player);
  }
  Work.Signal();
  if (auto acct = AccountList.GetKeyObject<TAccountData>(Player)) {
    acct->SetLoggedIn(false);
    AccountsGUIUpdate.QueueAdd("Ref", Player);
  }
}

bool TLoginsManager::QueueReady() {
  std::lock_guard lock(Lock);
  return !LoginQueue.empty() || !LogoutQueue.empty();
}

std::string TLoginsManager::GetLoginList() {
  std::lock_guard lock(textMu_);
  return *LogAllText;
}

void TLoginsManager::RefreshLogins(TPlayerSession* PS) {
  if (PS == nullptr) return;
  TDateTime now = Clock().Wall();
  if (now < PS->LoginsRefresh() + kRefreshGap) return;
  PS->SetLoginsRefresh(now);
  // Taken and queued under the short lock: never older than a change a
  // broadcast already queued to this session (it publishes first).
  std::lock_guard lock(textMu_);
  PS->QueueAdd(LogAllText);
}

void TLoginsManager::BroadcastLogins() {
  std::lock_guard lock(Lock);
  auto sessions = OpenAllSessions();
  const bool realNames = Setting::ClientRealNames.bValue();
  // The full list.
  std::vector<std::string> players, reals, locations, logins;
  for (auto& s : sessions) {
    if (s->LogStage() <= 0) continue;
    std::string player = s->Player();
    if (player.empty()) continue;
    players.push_back(player);
    reals.push_back(realNames ? s->RealName() : std::string());
    locations.push_back(s->Location());
    logins.push_back(LoginTimeText(s->LoggedIn()));
  }
  LogAllPacket.Clear();
  PacketAddText(LogAllPacket, "Command", "Logins");
  PacketAddText(LogAllPacket, "Clear", "Yes");
  LogAllPacket.AddPair("Total", std::to_string(players.size()));
  LogAllPacket.AddPair("Player", Array(players));
  LogAllPacket.AddPair("RealName", Array(reals));
  LogAllPacket.AddPair("Location", Array(locations));
  LogAllPacket.AddPair("Login", Array(logins));
  // The change.
  std::vector<std::string> np, nr, nl, nt;
  InOutTotal -= static_cast<int>(LogoutQueue.size());
  for (const TLoginEntry& e : LoginQueue) {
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
  auto full = std::make_shared<const std::string>(PacketToJSON(LogAllPacket));
  {
    std::lock_guard text(textMu_);
    LogAllText = full;
  }
  auto delta = std::make_shared<const std::string>(PacketToJSON(change));
  TDateTime now = Clock().Wall();
  for (auto& s : sessions) {
    int stage = s->LogStage();
    if (stage == 1) {
      s->SetLoginsRefresh(now);
      s->SendText(full);
      s->SetLogStage(2);
    } else if (stage == 2) {
      s->SendText(delta);
    }
  }
  LoginQueue.clear();
  LogoutQueue.clear();
}

std::shared_ptr<TLoginsManager> CurrentLoginsManager() {
  std::lock_guard lock(g_mu);
  return g_manager;
}

void LoginsNewLogin(TPlayerSession* PS) {
  if (auto m = CurrentLoginsManager()) m->NewLogin(PS);
}
void LoginsNewLogout(const std::string& Player) {
  if (auto m = CurrentLoginsManager()) m->NewLogout(Player);
}
void LoginsRefresh(TPlayerSession* PS) {
  if (auto m = CurrentLoginsManager()) m->RefreshLogins(PS);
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
