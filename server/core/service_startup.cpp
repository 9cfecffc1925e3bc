#include "server/core/service_startup.h"

#include <sys/resource.h>

#include <memory>

#include "platform/registry/registry.h"
#include "platform/threads/threads.h"
#include "server/core/admin_side.h"
#include "server/core/directory_listing.h"
#include "server/core/game_server.h"
#include "server/core/instance_settings.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/language_db.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/sys_var.h"
#include "server/core/system_db.h"
#include "server/core/time_text.h"
#include "server/core/timer_threads.h"
#include "server/core/write_behind.h"

namespace {

// Owned by the service thread.
std::unique_ptr<TGUIThread> g_gui;
std::unique_ptr<TAdminTimerThread> g_adminTimer;
TDataFolderLock g_folderLock;
bool g_logStarted = false;
bool g_settingsBuilt = false;
bool g_terminated = false;

// How long the stop waits for a store another process holds busy.
constexpr int kStoreStopBoundMs = 30000;

// Logs the line (when the log runs) and ends the start-up with it; the
// service framework prints it to stderr and the process exits non-zero.
[[noreturn]] void Fail(const std::string& Line) {
  if (g_logStarted) LogData.AddError(Line);
  throw EStartupError(Line);
}

// A store that raises ends the start-up with "Error opening <file>: ".
template <typename F>
void OpenStore(const char* File, F&& Open) {
  try {
    Open();
  } catch (const EStartupError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(std::string("Error opening ") + File + ": " + e.what());
  }
}

void LoadStore(const char* File, const std::function<std::string()>& Hook) {
  if (!Hook) return;
  OpenStore(File, [&] {
    std::string error = Hook();
    if (!error.empty()) LogData.AddError(error);
  });
}

void RunStore(const char* File, const std::function<void()>& Hook) {
  if (Hook) OpenStore(File, Hook);
}

void CopyManagerSettings(const TManagerSettings& Held) {
  for (const auto& [key, value] : Held.Pairs()) {
    for (TSysVar* setting : SettingsList) {
      if (setting->Key() == key) {
        setting->SetsValue(value);
        break;
      }
    }
  }
}

}  // namespace

int64_t RaiseOpenFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return -1;
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit want = lim;
    want.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &want) == 0) lim = want;
  }
  return lim.rlim_cur == RLIM_INFINITY ? -1 : static_cast<int64_t>(lim.rlim_cur);
}

namespace {

void Startup(bool AutoStartAllowed) {
  NameThread("DV_Service");

  TManagerSettings held;
  std::string folder;
  try {
    folder = ReadManagerSettings(TRegistry(), held);
  } catch (const std::exception& e) {
    Fail(std::string("Cannot read the instance settings: ") + e.what());
  }
  std::string lockError;
  if (!g_folderLock.Acquire(folder, lockError)) Fail(lockError);
  MakeDataFolderPrivate(folder, TRegistry::RegistryRoot());
  GlobalVar.SetDataFolder(folder);
  GlobalVar.SetRunning(false);
  GlobalVar.SetListed(false);
  SetMaintenanceDate(DateTimeText(10, Now()));

  LogData.Start();
  g_logStarted = true;
  // One descriptor per connection: the soft limit (often 1024) would stop
  // every port after about a thousand connections; take the hard one.
  const auto fileLimit = RaiseOpenFileLimit();

  std::string error;
  OpenStore("System.db", [&] { error = InitSystemSettings(); });
  if (!error.empty()) Fail(error);
  // Logged once the settings say whether System events are kept at all.
  LogData.AddEvent("System", "Open file limit: " + std::to_string(fileLimit));
  g_settingsBuilt = true;
  CopyManagerSettings(held);

  g_gui = std::make_unique<TGUIThread>();
  GUIThread = g_gui.get();
  g_adminTimer = std::make_unique<TAdminTimerThread>();

  const TServerHooks& h = ServerHooks();
  OpenStore("Language.db", [] {
    std::string e;
    InitLanguageSettings(e);
    if (!e.empty()) LogData.AddError(e);
  });
  LoadStore("RingGames.db", h.LoadRingGames);
  LoadStore("Tournaments.db", h.LoadTournaments);
  LoadStore("EmailLists.db", h.LoadEMailLists);
  LoadStore("Blacklist.db", h.LoadBlacklist);
  RunStore("Accounts.db", h.LoadAccounts);
  RunStore("PlayerData.db", h.OpenPlayerData);
  if (auto admin = AdminSide()) OpenStore("AdminData.db", [&admin] { admin->OpenAdminData(); });
  if (h.InitAdminRights) h.InitAdminRights();

  if (Setting::CrashRecovery.bValue() && h.CrashRecovery && h.CrashRecovery() > 0)
    LogData.AddError("Crash recovery implemented, details in Event Log");

  // The status figures are true before anything can answer with them (the
  // console, the API): a first answer of no threads and no memory would be
  // a figure nobody measured.
  RefreshStatusFigures();
  if (h.CreateSSLHandlers) h.CreateSSLHandlers();
  if (h.CreateHTTPServers) h.CreateHTTPServers();
  if (h.CreateWSServers) h.CreateWSServers();
  if (h.StartListeners) {
    std::string listenError = h.StartListeners();
    if (!listenError.empty()) LogData.AddError("Error starting game server: " + listenError);
  }
  if (h.NameListenerThreads) h.NameListenerThreads();
  RefreshStatusFigures();  // now with the listeners' threads

  if (AutoStartAllowed && Setting::AutoStart.bValue()) {
    std::string startError = StartServer();
    if (!startError.empty()) LogData.AddError("Autostart error: " + startError);
  }
}

}  // namespace

bool AutoStartAllowedBy(const std::vector<std::string>& Args) {
  return Args.empty() || Args[0] != "ManualStart";
}

void ServiceStartup(bool AutoStartAllowed) {
  try {
    Startup(AutoStartAllowed);
  } catch (...) {
    // Undo what was started, so every line reaches the files and no thread of
    // ours outlives the objects it uses; then the start fails.
    ServiceTerminate();
    throw;
  }
}

void ServiceTerminate() {
  if (g_terminated) return;
  g_terminated = true;
  // A store held busy by another process is waited for this long and no
  // longer: the stop then ends, naming what it leaves unwritten, and every
  // change still waiting for the file is answered an error.
  BoundStoresStop(kStoreStopBoundMs);
  const TServerHooks& h = ServerHooks();
  if (g_settingsBuilt && GlobalVar.Running()) StopServer(true);
  if (h.WaitGamesClosed) h.WaitGamesClosed(kGamesCloseTimeoutMs);
  if (h.SaveAccounts) h.SaveAccounts();
  if (h.StopListeners) h.StopListeners();
  // No handler queues mail any more; a send in flight ends within its time-outs.
  if (h.StopMailSender) h.StopMailSender();
  g_adminTimer.reset();
  GUIThread = nullptr;
  g_gui.reset();
  StopListingThreads();
  if (h.StopAccountsWriter) h.StopAccountsWriter();
  if (h.StopPlayerDataWriter) h.StopPlayerDataWriter();
  if (g_logStarted) LogData.Stop();
  g_folderLock.Release();
}
