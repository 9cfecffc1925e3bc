#include "server/core/timer_threads.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <vector>

#include "platform/process/process.h"
#include "platform/threads/threads.h"
#include "server/core/directory_listing.h"
#include "server/core/dv_object_list.h"
#include "server/core/ring_game_services.h"
#include "server/core/tournament_services.h"
#include "server/core/gui_update.h"
#include "server/core/number_text.h"
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/console_push.h"
#include "server/core/event_log.h"
#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "server/core/process_info.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/version.h"

namespace {

using namespace std::chrono_literals;

void LogLoopError(const char* Prefix, const char* Name, const std::string& Message) {
  LogData.AddError(std::string(Prefix) + Message);
  LogData.AddError(std::string(Name) + " stack trace " + kDVVersion + ": " + CallStackLine());
}

std::atomic<int64_t> g_serverStartMs{0};
std::atomic<int> g_liveTimers{0};
std::mutex g_maintenanceMutex;
std::string g_maintenanceDate;  // guarded by g_maintenanceMutex

bool MatchesDayFile(const std::string& Name, const std::string& Prefix) {
  // Prefix + "????-??-?? *.txt"
  const size_t p = Prefix.size();
  if (Name.size() < p + 11 + 4 || Name.compare(0, p, Prefix) != 0) return false;
  if (Name[p + 4] != '-' || Name[p + 7] != '-' || Name[p + 10] != ' ') return false;
  return Name.compare(Name.size() - 4, 4, ".txt") == 0;
}

void DrainQueue(TGUIUpdate& Queue, void (*Push)(const std::string&, const std::string&)) {
  if (Queue.QueueCount() == 0) return;
  std::string command, key;
  while (Queue.QueueNext(command, key)) Push(key, command);
}

}  // namespace

void SweepConnections() {
  const TServerHooks& h = ServerHooks();
  if (!h.SweepConnections) return;
  TConnectionSweep s = h.SweepConnections();
  if (s.HTTPSweeps != 0) LogData.AddEvent("Connect", "HTTP port sweeps: " + std::to_string(s.HTTPSweeps));
  if (s.WSSweeps != 0) LogData.AddEvent("Connect", "WS port sweeps: " + std::to_string(s.WSSweeps));
  if (s.HTTPRejections != 0)
    LogData.AddEvent("Connect", "HTTP port rejections: " + std::to_string(s.HTTPRejections));
  if (s.WSRejections != 0)
    LogData.AddEvent("Connect", "WS port rejections: " + std::to_string(s.WSRejections));
}

void TrafficReport() {
  int64_t in = GlobalVar.ResetBytesIn();
  int64_t out = GlobalVar.ResetBytesOut();
  LogData.AddEvent("System", "Traffic - Seconds: " + Setting::TrafficInterval.sValue() +
                                 ", Bytes in: " + std::to_string(in) + ", Bytes out: " +
                                 std::to_string(out) + ", Total: " + std::to_string(in + out) +
                                 ", Threads: " + std::to_string(GlobalVar.Threads()) +
                                 ", CPU: " + FloatToFixedText(1, GlobalVar.CPUPercent()) +
                                 "%, Memory: " + std::to_string(GlobalVar.Memory()) + " kb");
}

TTimerJobs TTimerJobs::Real() {
  TTimerJobs j;
  j.Callback = [] {
    if (Setting::CallbackEnable.bValue()) QueueCallback(TCallbackEvent("Timer"));
  };
  j.Traffic = TrafficReport;
  j.Minute = [](const std::string& Last, const std::string& Now) {
    TournamentTick(Last, Now);
    std::string today = Now.substr(0, 10);
    if (today != MaintenanceDate()) {
      ExpireOldFiles();
      SetMaintenanceDate(today);
    }
  };
  j.Sweep = [] {
    if (ServerHooks().SessionSweep) ServerHooks().SessionSweep();
    SweepConnections();
  };
  j.Listing = [] { StartListing(true); };
  return j;
}

TTimerPass::TTimerPass(uint32_t NowTick, TDateTime Wall, TTimerJobs Jobs)
    : jobs_(std::move(Jobs)),
      callback_{NowTick},
      traffic_{NowTick},
      tenSeconds_{NowTick},
      minute_{NowTick},
      listing_{NowTick},
      callbackPeriod_(static_cast<uint32_t>(Setting::CallbackTimer.iValue()) * 1000u),
      trafficPeriod_(static_cast<uint32_t>(Setting::TrafficInterval.iValue()) * 1000u),
      lastProcessed_(DateTimeText(16, Wall - std::chrono::minutes(1))) {}

void TTimerPass::Pass(uint32_t now, TDateTime wall) {
  uint32_t period = static_cast<uint32_t>(Setting::CallbackTimer.iValue()) * 1000u;
  if (period != 0) {
    if (period != callbackPeriod_) {
      // A new period counts from now.
      callbackPeriod_ = period;
      callback_.Mark = now;
    }
    if (callback_.Due(now, period) && jobs_.Callback) jobs_.Callback();
  }
  period = static_cast<uint32_t>(Setting::TrafficInterval.iValue()) * 1000u;
  if (period != 0) {
    if (period != trafficPeriod_) {
      trafficPeriod_ = period;
      traffic_.Mark = now;
    }
    if (traffic_.Due(now, period) && jobs_.Traffic) jobs_.Traffic();
  }
  if (tenSeconds_.Due(now, 10000)) {
    std::string minuteText = DateTimeText(16, wall);
    int m = std::stoi(minuteText.substr(14, 2));
    if (m != lastMinute_) {
      lastMinute_ = m;
      if (jobs_.Minute) jobs_.Minute(lastProcessed_, minuteText);
      lastProcessed_ = minuteText;
    }
  }
  if (minute_.Due(now, 60000) && jobs_.Sweep) jobs_.Sweep();
  if (listing_.Due(now, 180000) && jobs_.Listing) jobs_.Listing();
}

namespace {

void TimerBody(std::stop_token Stop) {
  NameThread("DV_Timer");
  TTimerPass timer(TickCount32(), Clock().Wall(), TTimerJobs::Real());
  while (SleepFor(Stop, 1000)) {
    try {
      timer.Pass(TickCount32(), Clock().Wall());
    } catch (const std::exception& e) {
      LogLoopError("TimerThread error: ", "TimerThread", e.what());
    }
  }
  ForgetThreadName();
}

}  // namespace

bool TPeriodicMark::Due(uint32_t Now, uint32_t Period) {
  if (Period == 0 || TickDiff(Now, Mark) < Period) return false;
  Mark += Period;
  return true;
}

std::atomic<TGUIThread*> GUIThread{nullptr};

void AskStatusRefresh() {
  if (TGUIThread* g = GUIThread.load()) g->RefreshStatus = true;
}

void AskDirectoryRefresh(bool On) {
  if (TGUIThread* g = GUIThread.load()) (On ? g->RefreshDirectoryOn : g->RefreshDirectoryOff) = true;
}

void SetMaintenanceDate(const std::string& Date) {
  std::lock_guard<std::mutex> lock(g_maintenanceMutex);
  g_maintenanceDate = Date;
}

std::string MaintenanceDate() {
  std::lock_guard<std::mutex> lock(g_maintenanceMutex);
  return g_maintenanceDate;
}

void SetServerStartTime(TDateTime Time) { g_serverStartMs = Time.time_since_epoch().count(); }
TDateTime ServerStartTime() { return TDateTime(std::chrono::milliseconds(g_serverStartMs.load())); }

std::string UpTimeText(int64_t Seconds) {
  if (Seconds < 0) Seconds = 0;
  int64_t d = Seconds / 86400, h = Seconds / 3600 % 24, m = Seconds / 60 % 60;
  auto part = [](int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  return part(d, "day") + "  " + part(h, "hr") + "  " + part(m, "min");
}

void RefreshStatusFigures() {
  const TServerHooks& h = ServerHooks();
  GlobalVar.SetLogins(h.LoginCount ? h.LoginCount() : 0);
  int seats = 0, ring = 0, trny = 0;
  bool running = GlobalVar.Running();
  if (running) CountRunningGames(seats, ring, trny);
  GlobalVar.SetFilledSeats(seats);
  GlobalVar.SetRunningRing(ring);
  GlobalVar.SetRunningTrny(trny);
  GlobalVar.SetMemory(static_cast<uint32_t>(ProcessResidentBytes() >> 10));
  GlobalVar.SetThreads(static_cast<int>(ProcessThreadIds().size()));
  GlobalVar.SetCPUPercent(GetCurrentCpuUsage());
  if (running) {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(Now() - ServerStartTime()).count();
    GlobalVar.SetUpSeconds(static_cast<int>(secs));
    GlobalVar.SetUpTime(UpTimeText(secs));
  } else {
    GlobalVar.SetUpTime("");
  }
}

void UpdateServerStatus() {
  RefreshStatusFigures();
  BroadcastStatusUpdate();
}

void DeleteExpiredFiles(const std::string& Folder, const std::string& Prefix, int Days,
                        TDateTime Today, const std::string& ErrorPrefix) {
  if (Days == 0) return;
  try {
    std::error_code ec;
    if (!std::filesystem::is_directory(Folder, ec)) return;
    auto day = std::chrono::floor<std::chrono::days>(Today) - std::chrono::days(Days);
    const std::string cutoff = Prefix + DateTimeText(10, TDateTime(day));
    std::vector<std::filesystem::path> doomed;
    for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
      std::string name = entry.path().filename().string();
      if (MatchesDayFile(name, Prefix) && name < cutoff) doomed.push_back(entry.path());
    }
    for (const auto& p : doomed) std::filesystem::remove(p);
  } catch (const std::exception& e) {
    LogData.AddError(ErrorPrefix + e.what());
  }
}

void DeleteExpiredHistory() {
  if (GlobalVar.DataFolder().empty()) return;
  DeleteExpiredFiles(GlobalVar.DataFolder() + "HandHistory", "HH", Setting::HistoryDays.iValue(), Now(),
                     "DeleteExpiredHistory error: ");
}

void DeleteExpiredTourneyResults() {
  if (GlobalVar.DataFolder().empty()) return;
  DeleteExpiredFiles(GlobalVar.DataFolder() + "TourneyResults", "TR", Setting::TourneyDays.iValue(), Now(),
                     "DeleteExpiredTourneyResults error: ");
}

void ExpireOldFiles() {
  DeleteExpiredHistory();
  DeleteExpiredTourneyResults();
  LogData.DeleteExpiredLogs();
  LogData.DeleteExpiredCallbacks();
  LogData.DeleteExpiredChat();
  if (ServerHooks().ExpireTransactions) ServerHooks().ExpireTransactions();
}

void TickTournament(TTournamentIntf& T, const std::string& LastMinute, const std::string& Now) {
  if (T.PreRegPeriod() && !T.PreRegistration()) {
    T.SetPreRegPeriod(false);
    T.SetLobbyPacket();
    if (Setting::CallbackEnable.bValue() && Setting::CallbackTourneyTimer.bValue())
      T.TimerCallback("RegOpens", T.RegMinutes());
  }
  const std::string start = T.StartTime();
  bool reached = LastMinute.empty() ? start == Now : (start > LastMinute && start <= Now);
  if (reached) {
    T.SetStartMinutes(T.StartTimeHold() + 1);
    if (T.GameStatus() == tsResetting) {
      T.SetStopReset(true);
      std::this_thread::sleep_for(100ms);
    }
  }
  int minutes = T.StartMinutes();
  if (minutes <= 0) return;
  T.SetStartMinutes(--minutes);
  if (T.GameStatus() != tsRegistering) {
    T.SetStartMinutes(0);
    T.SetNextStartTime();
    return;
  }
  const int count = T.WaitCount(), min = T.MinPlayers();
  if (count < min && minutes != 0) return;
  T.SetNextStartTime();
  T.SetPreRegPeriod(T.PreRegistration());
  if (count < min) {
    const std::string id = T.GameID();
    if (T.RecurMinutes() > 0) T.UnregisterPlayers();
    const std::string ratio = std::to_string(count) + "/" + std::to_string(min);
    LogData.AddEvent("Table", id + " did not meet min player requirement (" + ratio + ")");
    if (Setting::CallbackEnable.bValue() && Setting::CallbackTourneyCancel.bValue())
      QueueCallback(TCallbackEvent("TourneyCancel").Add("Name", id).Add("Players", ratio));
  } else {
    T.SetStartMinutes(0);
    T.SetStartReason(srTimer);
  }
}

void TournamentTick(const std::string& LastMinute, const std::string& Now) {
  // By index over the list, each tournament opened and released in turn; one
  // removed meanwhile is skipped. A fault in one tournament is logged with
  // its ID and the walk goes on, so one broken tournament never holds back
  // the others' starts.
  DVObjectList& list = TournamentList();
  for (int i = 0; i < list.Count(); ++i) {
    DVHandle<TTournamentIntf> t = list.GetIndexObject<TTournamentIntf>(i);
    if (!t) continue;
    std::string id;
    try {
      id = t->GameID();
      TickTournament(*t, LastMinute, Now);
    } catch (const std::exception& e) {
      LogData.AddError("TournamentTick error (" + id + "): " + e.what());
    }
  }
}

void CountRunningGames(int& Seats, int& RunningRing, int& RunningTrny) {
  Seats = RunningRing = RunningTrny = 0;
  DVObjectList& rings = RingGameList();
  for (int i = 0; i < rings.Count(); ++i) {
    DVHandle<TRingGameIntf> g = rings.GetIndexObject<TRingGameIntf>(i);
    if (!g) continue;
    Seats += g->Players();
    const TRingStatus s = g->GameStatus();
    if (s == rsCloseHand || s == rsRunning) ++RunningRing;
  }
  DVObjectList& trnys = TournamentList();
  for (int i = 0; i < trnys.Count(); ++i) {
    DVHandle<TTournamentIntf> t = trnys.GetIndexObject<TTournamentIntf>(i);
    if (!t) continue;
    Seats += t->PlayersRemaining();
    const TTrnyStatus s = t->GameStatus();
    if (s == tsStarting || s == tsSync || s == tsBreak || s == tsPlaying) ++RunningTrny;
  }
}

TGUIThread::TGUIThread()
    : thread_([this](std::stop_token Stop) {
        NameThread("DV_GUI");
        do {
          try {
            Pass();
          } catch (const std::exception& e) {
            LogLoopError("GUIThread error: ", "GUIThread", e.what());
          }
        } while (SleepFor(Stop, 1000));
        ForgetThreadName();
      }) {}

TGUIThread::~TGUIThread() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void TGUIThread::Pass() {
  DrainQueue(AccountsGUIUpdate, BroadcastAccountsUpdate);
  DrainQueue(AdminConnectionsQueue, BroadcastAdminConnectionsUpdate);
  if (const auto& changed = ServerHooks().QueueChangedSessions) changed();
  DrainQueue(SessionsGUIUpdate, BroadcastConnectionsUpdate);
  DrainQueue(RingGameUpdateQueue, BroadcastRingGamesUpdate);
  DrainQueue(TournamentUpdateQueue, BroadcastTournamentsUpdate);
  if (RefreshDirectoryOn.exchange(false)) StartListing(true);
  if (RefreshDirectoryOff.exchange(false)) StartListing(false);
  if (RefreshStatus.exchange(false)) UpdateServerStatus();
  if (Setting::AdminTimeout.iValue() > 0) AdminIdleTimeout();
  StopServerOnStoreFault();
}

TAdminTimerThread::TAdminTimerThread()
    : thread_([](std::stop_token Stop) {
        NameThread("DV_AdminTimer");
        // Sleeps to the next 10 s mark itself: nothing else is due between.
        constexpr uint32_t kStatusMs = 10000;
        TPeriodicMark mark{TickCount()};
        for (;;) {
          const uint32_t since = TickDiff(TickCount(), mark.Mark);
          if (!SleepFor(Stop, since >= kStatusMs ? 0 : static_cast<int>(kStatusMs - since))) break;
          try {
            if (mark.Due(TickCount(), kStatusMs)) AskStatusRefresh();
          } catch (const std::exception& e) {
            LogLoopError("AdminTimerThread error: ", "AdminTimerThread", e.what());
          }
        }
        ForgetThreadName();
      }) {}

TAdminTimerThread::~TAdminTimerThread() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

TTimerThread::TTimerThread() {
  ++g_liveTimers;
  thread_ = std::jthread(TimerBody);
}

TTimerThread::~TTimerThread() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  --g_liveTimers;
}

int LiveTimerThreads() { return g_liveTimers.load(); }
