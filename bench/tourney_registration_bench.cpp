// Players in and out of a tournament, timed:
//   - BalanceTables over 100 tables of 9 (target under 10 us a call, and the
//     "allocs_per_call" counter 0 after warm-up);
//   - a burst of 1,000 queued registrations executed as the tournament's
//     thread does, TReg rewrites (fsync'ed) included: target under 1 s;
//   - the lock hold of one bust with 1,000 players in (target under 1 ms; the
//     TRun file is written after the lock, timed apart as "file_ms").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/money_move.h"
#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_registration.h"

namespace {
// Allocations of the calling thread only (other threads of the process, such
// as the log's, allocate on their own schedule).
thread_local long tAllocs = 0;
}  // namespace

void* operator new(size_t n) {
  ++tAllocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

std::string TempFolder() {
  char tmpl[] = "/tmp/dv_trny_bench_XXXXXX";
  return std::string(mkdtemp(tmpl)) + "/";
}

struct TField {
  std::vector<std::shared_ptr<TFakeTourneyTable>> Tables;
};

// Tables 1..Tables with PerTable players each, ranked and sorted.
void Seat(TTournament& T, TField& F, int Tables, int PerTable) {
  TWriteGuard g(T.TrnyLock());
  T.SetSeatsPerTable(PerTable);  // every table full: nothing to break or even
  for (int k = 1; k <= Tables; ++k) {
    auto t = std::make_shared<TFakeTourneyTable>(T.GameID(), k);
    T.Table[static_cast<size_t>(k)] = t;
    T.ActiveTables.push_back(t.get());
    F.Tables.push_back(t);
    for (int s = 1; s <= PerTable; ++s) {
      auto p = std::make_unique<TTourneyPlayer>("P" + std::to_string(k) + "-" + std::to_string(s), 0);
      p->Chips = p->LastChips = 1000 + k * 10 + s;
      p->TableNum = k;
      p->SeatNum = s;
      t->AssignSeat(s, p.get());
      T.PlayerList.push_back(std::move(p));
    }
  }
  T.Tables = Tables;
  T.SetEntrants(Tables * PerTable);
  SortPlayerList(T);
  SortTables(T);
}

void BM_BalanceTables100(benchmark::State& state) {
  TTournament t("BenchBal", "");
  TField f;
  Seat(t, f, 100, 9);
  {
    TReadGuard g(t.TrnyLock());
    if (t.ActiveTables.size() != 100) state.SkipWithError("tables not all active");
  }
  std::vector<TTourneyPlayer*> seats;
  seats.reserve(16);
  for (int i = 0; i < 10; ++i) BalanceTables(t, *f.Tables[static_cast<size_t>(i)], seats);  // warm-up
  // Allocations counted over 100,000 calls outside the framework's loop (its
  // own bookkeeping allocates now and then).
  long before = tAllocs;
  for (int i = 0; i < 100000; ++i) BalanceTables(t, *f.Tables[static_cast<size_t>(i % 100)], seats);
  state.counters["allocs_per_call"] = static_cast<double>(tAllocs - before) / 100000.0;
  size_t k = 0;
  for (auto _ : state) {
    BalanceTables(t, *f.Tables[k], seats);
    k = (k + 1) % f.Tables.size();
  }
  TWriteGuard g(t.TrnyLock());
  if (t.ActiveTables.size() != 100) state.SkipWithError("a table broke: not the steady state");
  t.ActiveTables.clear();
}
BENCHMARK(BM_BalanceTables100)->Unit(benchmark::kMicrosecond);

void BM_Register1000Burst(benchmark::State& state) {
  const std::string folder = TempFolder();
  GlobalVar.SetDataFolder(folder);
  Setting::CrashRecovery.SetsValue("Yes");
  for (int i = 0; i < 1000; ++i) {
    std::string name = "R" + std::to_string(i);
    auto* a = new TAccountData(name);
    AccountList.AddKeyObject(name, a);
    SetBalanceAgainst(*a, false, WholeMoney(1000000), hbMaster, "start", "start");
  }
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* t = new TTournament("BenchReg" + std::to_string(run++), "");
    TournamentList().AddKeyObject(t->GameID(), t);
    t->SetBuyIn(WholeMoney(10));
    t->SetEntryFee(WholeMoney(1));
    t->SetPrimaryCurrency(true);
    t->SetMaxEntrants(1000);
    t->SetGameStatus(tsRegistering);
    {
      TWriteGuard g(t->TrnyLock());
      t->CrashRegFile = TourneyCrashFileName("TReg", true, t->GameID());
    }
    // As the tournament's thread meets a burst: queued by the connections,
    // then executed one by one.
    for (int i = 0; i < 1000; ++i) t->QueueAdd("Command=Register|Player=R" + std::to_string(i) + "|Notify=Yes");
    state.ResumeTiming();
    while (!t->QueueEmpty()) {
      std::string cmd = t->QueueNext();
      size_t at = cmd.find("Player=") + 7;
      ProcessRegister(*t, cmd.substr(at, cmd.find('|', at) - at), true, 0, false, false);
    }
    state.PauseTiming();
    t->UnregisterPlayers();
    state.ResumeTiming();
  }
  CloseTournaments();
  AccountList.Clear(true);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Register1000Burst)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BustLockHold1000(benchmark::State& state) {
  const std::string folder = TempFolder();
  GlobalVar.SetDataFolder(folder);
  Setting::CrashRecovery.SetsValue("Yes");
  TTournament t("BenchBust", "");
  {
    TWriteGuard g(t.TrnyLock());
    t.CrashRunFile = TourneyCrashFileName("TRun", true, "BenchBust");
    t.MinPrize = kMoneyUnit;
  }
  t.SetBuyIn(WholeMoney(10));
  t.SetPayout("1-2000,50,30,20");
  TField f;
  Seat(t, f, 100, 10);
  t.CalcPrizePool(true);
  double fileMs = 0;
  for (auto _ : state) {
    // One bust at a table, the list change in one hold of the lock.
    TTourneyPlayer* p;
    {
      TWriteGuard g(t.TrnyLock());
      p = t.PlayerList.back().get();
      f.Tables[static_cast<size_t>(p->TableNum - 1)]->ClearSeat(p->SeatNum);
    }
    std::vector<TTourneyPlayer*> out{p};
    auto t0 = std::chrono::steady_clock::now();
    UnseatPlayersLocked(t, out);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.PauseTiming();
    t.FlushNotices();
    auto f0 = std::chrono::steady_clock::now();
    t.SaveCrashRunList();
    fileMs = std::max(fileMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count());
    {
      // Back in for the next round.
      TWriteGuard g(t.TrnyLock());
      auto it = t.FinishedList.end() - 1;
      (*it)->Place = 0;
      f.Tables[static_cast<size_t>((*it)->TableNum - 1)]->AssignSeat((*it)->SeatNum, it->get());
      t.PlayerList.push_back(std::move(*it));
      t.FinishedList.erase(it);
    }
    state.ResumeTiming();
  }
  state.counters["file_ms_max"] = fileMs;
  {
    TWriteGuard g(t.TrnyLock());
    t.ActiveTables.clear();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BustLockHold1000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
