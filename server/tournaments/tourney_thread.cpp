// A tournament's life on line: StartGame opens it and starts its thread
// "DV_Trny (<GameID>)", the thread runs RunTournament until the tournament
// closes, StopGame asks for the close, CloseTourney ends it - and the wake-up
// the thread waits on, the error path of its body, a failed table's stop, and
// the tables a run had to abandon.
//
// Threads: one detached thread per open tournament. StartGame opens a hold on
// the tournament for the thread before it starts; the thread drops it as its
// very last act, so a tournament removed from the list meanwhile is freed by
// its thread. A global count of running threads lets the service stop wait
// for every close before the list is emptied.
//
// Status: the thread changes the status only from the one it expects
// (CompareSetGameStatus), so a stop or a pause set by another thread between
// its check and its change survives.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads/threads.h"
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_run.h"
#include "server/tournaments/tourney_sends.h"
#include "server/tournaments/tourney_table_impl.h"
#include "shared/text_case.h"

namespace {

// Never destroyed: a detached thread may still be leaving them at exit.
std::mutex& ThreadsMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::condition_variable& ThreadsCv() {
  static auto* cv = new std::condition_variable;
  return *cv;
}
int& ThreadsRunning() {
  static int n = 0;
  return n;
}

std::mutex& AbandonedMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<TTourneyTableHandle>& Abandoned() {
  static auto* v = new std::vector<TTourneyTableHandle>;
  return *v;
}

TTourneyTableHandle NewTable(TTournament& T, int Num) {
  TTourneyTableHandle t;
  if (TourneyTableHooks().MakeTable) t = TourneyTableHooks().MakeTable(T, Num);
  if (!t) t = std::make_shared<TTourneyTableImpl>(T, Num);
  return t;
}

}  // namespace

// ---- Thread count and abandoned tables --------------------------------------------------

int RunningTourneyThreads() {
  std::lock_guard<std::mutex> g(ThreadsMutex());
  return ThreadsRunning();
}

bool WaitTournamentsClosed(int TimeoutMs) {
  bool done;
  {
    std::unique_lock<std::mutex> g(ThreadsMutex());
    done = ThreadsCv().wait_for(g, std::chrono::milliseconds(std::max(0, TimeoutMs)),
                                [] { return ThreadsRunning() == 0; });
  }
  PruneAbandonedTables();
  return done;
}

void AbandonTable(TTourneyTableHandle Table) {
  if (!Table) return;
  std::lock_guard<std::mutex> g(AbandonedMutex());
  Abandoned().push_back(std::move(Table));
}

int PruneAbandonedTables() {
  std::vector<TTourneyTableHandle> freed;
  int left;
  {
    std::lock_guard<std::mutex> g(AbandonedMutex());
    auto& v = Abandoned();
    for (size_t i = v.size(); i-- > 0;)
      if (v[i]->HasClosed()) {
        freed.push_back(std::move(v[i]));
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      }
    left = static_cast<int>(v.size());
  }
  freed.clear();  // outside the mutex: a table's destructor joins its ended thread
  return left;
}

// ---- Wake-up -------------------------------------------------------------------------------

void TTournament::SignalRun() { wake_.Signal(); }

void TTournament::WaitRun(int64_t Ms) {
  if (TourneyStepHook()) TourneyStepHook()(*this);
  // A signal since the last wait ended returns at once: none is lost between
  // a look at the status and this wait.
  wake_.Wait(Ms);
}

bool TTournament::ThreadAlive() const {
  TReadGuard g(Lock);
  return threadAlive_;
}

// ---- Opening and closing ------------------------------------------------------------------

void TTournament::StartGame(std::string_view Source) {
  // The thread's hold is taken first (the object's count lock never nests
  // inside the tournament's lock); given back when nothing starts.
  if (!OpenObj()) return;
  std::string id;
  TTourneyTableHandle table1;
  bool start = false;
  {
    TWriteGuard g(Lock);
    if (FGameStatus == tsClosed && !threadAlive_) {
      start = true;
      id = FGameID;
      const std::string folder = GlobalVar.DataFolder() + "CrashProtect/";
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      const std::string name = std::string(FPrimaryCurrency ? "P-" : "S-") + FileNameEscape(FGameID) + ".dat";
      CrashRegFile = folder + "TReg-" + name;
      CrashRunFile = folder + "TRun-" + name;
      MinPrize = FPayoutFractions ? kMoneyUnit / 100 : kMoneyUnit;
      FGraphicID.clear();
      FGraphicFinalID = GlobalVar.TableFinalID();
      FGraphicID = GlobalVar.TableID();
      if (FGraphicFinalID.empty()) FGraphicFinalID = FGraphicID;
      FRunCount = 0;
      for (auto& slot : Table) slot.reset();
      ActiveTables.clear();
      Tables = 1;
      table1 = NewTable(*this, 1);
      Table[1] = table1;
      table1->SetGraphicID(FGraphicID);
      ParseBlinds();
      StoreGameStatus(tsRegistering);
      threadAlive_ = true;
    }
  }
  if (!start) {
    if (ReleaseAndFree()) delete this;
    return;
  }
  table1->SetTablePacket();
  SendTable(table1->GetTableID(), "T", false);
  {
    std::lock_guard<std::mutex> g(ThreadsMutex());
    ++ThreadsRunning();
  }
  std::thread([this] {
    const std::string gid = GameID();
    NameThread("DV_Trny (" + gid + ")");
    try {
      do {
        RunTournament();
      } while (GameStatus() >= tsRegistering);
    } catch (const std::exception& e) {
      RunFailed(e.what());
    } catch (...) {
      RunFailed("unknown exception");
    }
    try {
      CloseTourney();
    } catch (const std::exception& e) {
      LogData.AddError("Error closing tournament " + gid + ": " + e.what());
      LogData.AddError("Tournament close stack trace 7.19: " + OneLine(CurrentCallStack()));
    } catch (...) {
      LogData.AddError("Error closing tournament " + gid + ": unknown exception");
      LogData.AddError("Tournament close stack trace 7.19: " + OneLine(CurrentCallStack()));
    }
    ForgetThreadName();
    {
      TWriteGuard g(Lock);
      threadAlive_ = false;
    }
    // The thread's hold is its last use of the tournament.
    if (ReleaseAndFree()) delete this;
    std::lock_guard<std::mutex> g(ThreadsMutex());
    --ThreadsRunning();
    ThreadsCv().notify_all();
  }).detach();
  TournamentUpdateQueue.QueueAdd("Ref", id);
  LogData.AddEvent("Table", id + " opened (" + std::string(Source) + ")");
}

void TTournament::StopGame(std::string_view Source) {
  if (GameStatus() == tsClosed) return;
  UnregisterPlayers();
  std::string id;
  {
    TWriteGuard g(Lock);
    if (FGameStatus == tsClosed) return;
    StoreGameStatus(tsClosing);
    id = FGameID;
  }
  SignalRun();
  WakeTables();
  LogData.AddEvent("Table", id + " closed (" + std::string(Source) + ")");
}

void TTournament::RunFailed(const std::string& Message) {
  const std::string id = GameID();
  LogData.AddError("Tournament error for " + id + ": " + Message);
  LogData.AddError("Tournament error stack trace 7.19: " + OneLine(CurrentCallStack()));
  if (CallbackWanted("TourneyError"))
    QueueCallback(TCallbackEvent("TourneyError").Add("Name", id).Add("Table", "0").Add("Error", Message));
  // The failed run is settled as a stop settles it: its tables stopped and
  // waited for, the players still in refunded, the results written.
  try {
    {
      TWriteGuard g(Lock);
      if (FGameStatus != tsClosed) StoreGameStatus(tsClosing);
    }
    SignalRun();
    WakeTables();
    StopRunTables();
    if (PlayersRemaining() > 0) {
      AbortRun();
      std::string start;
      {
        TReadGuard g(Lock);
        start = runStartText_;
      }
      SaveResults(start, DateTimeText(19, Clock().Wall()) + " (Abort)");
      if (CallbackWanted("TourneyFinish"))
        QueueCallback(TCallbackEvent("TourneyFinish").Add("Name", id).Add("Number", std::to_string(TourneyNumber())));
    }
  } catch (const std::exception& e) {
    LogData.AddError("Tournament error for " + id + ": " + e.what());
  } catch (...) {
    LogData.AddError("Tournament error for " + id + ": unknown exception");
  }
}

void TTournament::CloseTourney() {
  // Any registration still listed (one that came after the stop's refund, or
  // one left by an error) is refunded, never dropped unpaid.
  UnregisterPlayers();
  std::vector<TTourneyTableHandle> freed;
  std::string id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    for (size_t i = 0; i < Waiting.Count(); ++i) {
      std::string name = Waiting.Names(i);
      QueueNotice([name, id] { TourneySends()->WaitingRemove(name, id); });
    }
    Waiting.Clear();
    PlayerList.clear();
    FinishedList.clear();
    ActiveTables.clear();
    for (int n = 1; n <= kMaxTables; ++n) {
      auto& slot = Table[static_cast<size_t>(n)];
      if (!slot) continue;
      if (slot->HasClosed())
        freed.push_back(std::move(slot));
      else
        AbandonTable(std::move(slot));
      slot.reset();
    }
    Tables = 1;
  }
  FlushNotices();
  FinishCrashFiles();
  for (auto& t : freed) SendTable(t->GetTableID(), "T", true);
  freed.clear();
  {
    // Written last: the close is complete once the status says so.
    TWriteGuard g(Lock);
    StoreGameStatus(tsClosed);
  }
  SignalRun();
  WakeTables();
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket(true);
  TournamentUpdateQueue.QueueAdd("Ref", id);
}

// ---- A table that failed ---------------------------------------------------------------------

void TTournament::TableError(int /*TableNum*/, const std::string& /*Error*/) {
  // The table logged its error; the run stops as the service stop does.
  if (GameStatus() != tsClosed) StopGame("*System*");
}
