// Tournament tables, timed: the table packet of ten seats (target under
// 5 us, and no allocation once warm: the "allocs" counter), 100 tables
// waiting out a break on their own threads (target under 1% of one core in
// all: the "core_percent" counter), and the start of a 1,000-entrant
// tournament on 100 tables with its crash files (target under 100 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_start.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {
// Shared by the whole process, so an allocation on any thread counts. Relaxed order is enough
// because only the total matters and no other data is published through it.
std::atomic<int64_t> g_allocs{0};
}  // namespace

// Replaces the global allocator for the whole binary; the default array form forwards here and is
// counted too. A request for 0 bytes is raised to 1, since malloc(0) may return null and would
// then be taken for a failure and throw.
void* operator new(size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both the plain and the sized form must
// give it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// mkdtemp writes the final name over the X's, so the template has to be a writable array. If it
// fails, /tmp/ itself is used; either result ends in a slash.
std::string TempFolder() {
  char tmpl[] = "/tmp/dv_trny_table_bench_XXXXXX";
  return mkdtemp(tmpl) ? std::string(tmpl) + "/" : std::string("/tmp/");
}

// Counts user and system time of all threads together, so over an interval it can exceed the wall
// time.
double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_SetTablePacketTenSeats(benchmark::State& state) {
  GlobalVar.SetDataFolder(TempFolder());
  auto* t = new TTournament("BenchPacket", "");
  TournamentList().AddKeyObject("BenchPacket", t);
  t->SetGameType("No Limit Hold'em");
  t->SetSeatsPerTable(10);
  std::vector<std::unique_ptr<TTourneyPlayer>> players;
  TTourneyTableImpl table(*t, 1);
  for (int s = 1; s <= 10; ++s) {
    players.push_back(std::make_unique<TTourneyPlayer>("Player number " + std::to_string(s), 0));
    TTourneyPlayer& p = *players.back();
    p.Chips = 123456 + s;
    p.Bet = 200;
    p.Cards = {5, 9, 0, 0, 0, 0, 0};
    p.Title = "Shark";
    p.Location = "Harbour";
    table.AssignSeat(s, &p);
  }
  // The first calls may still grow buffers. They run before the counter is read, so only
  // steady-state allocations are reported.
  for (int i = 0; i < 100; ++i) table.SetTablePacket();  // warm-up
  const int64_t before = g_allocs.load();
  for (auto _ : state) table.SetTablePacket();
  // Average per call: 50 allocations over 100 iterations give 0.5. The floor of 1 keeps the
  // divisor from being zero.
  state.counters["allocs"] =
      static_cast<double>(g_allocs.load() - before) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  benchmark::DoNotOptimize(table.GetTablePacket());
  TournamentList().Clear(true);
}
BENCHMARK(BM_SetTablePacketTenSeats);

void BM_HundredTablesWaitOutABreak(benchmark::State& state) {
  GlobalVar.SetDataFolder(TempFolder());
  Setting::HistorySave.SetbValue(false);
  auto* t = new TTournament("BenchBreak", "");
  TournamentList().AddKeyObject("BenchBreak", t);
  t->SetGameType("No Limit Hold'em");
  t->SetSeatsPerTable(10);
  // Set before any table thread starts, so the threads find the break already in force.
  t->SetGameStatus(tsBreak);
  std::vector<std::shared_ptr<TTourneyTableImpl>> tables;
  for (int k = 1; k <= 100; ++k) {
    auto tb = std::make_shared<TTourneyTableImpl>(*t, k);
    for (int s = 1; s <= 9; ++s) {
      auto p = std::make_unique<TTourneyPlayer>("P" + std::to_string(k) + "_" + std::to_string(s), 0);
      p->Chips = 1000;
      p->TableNum = k;
      tb->AssignSeat(s, p.get());
      TWriteGuard g(t->TrnyLock());
      // Moving the unique_ptr leaves the player at the same address, so the raw pointer given to
      // the seat stays valid.
      t->PlayerList.push_back(std::move(p));
    }
    {
      TWriteGuard g(t->TrnyLock());
      t->Table[static_cast<size_t>(k)] = tb;
      t->Tables = k;
      t->ActiveTables.push_back(tb.get());
    }
    tables.push_back(tb);
  }
  for (auto& tb : tables) tb->StartThread();
  // Every table must have reached its break before measuring, or thread start-up would count as
  // idle cost.
  for (auto& tb : tables)
    while (!tb->OnBreak()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double percent = 0;
  for (auto _ : state) {
    const double c0 = ProcessCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    // Divides by the measured time, as a sleep can overrun: 0.02 s of CPU over 2 s is 1% of one
    // core.
    percent = (ProcessCpuSeconds() - c0) / wall * 100.0;
    state.SetIterationTime(wall);
  }
  state.counters["core_percent"] = percent;
  t->SetGameStatus(tsPlaying);
  // All threads are told to stop before the first is waited for, so their endings overlap instead
  // of adding up.
  for (auto& tb : tables) tb->StopThread();
  for (auto& tb : tables)
    while (!tb->HasClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    TWriteGuard g(t->TrnyLock());
    // These are raw pointers, so they go before the references that keep the tables alive are
    // dropped.
    t->ActiveTables.clear();
  }
  tables.clear();
  TournamentList().Clear(true);
  Setting::HistorySave.SetsValue(Setting::HistorySave.Default());
}
BENCHMARK(BM_HundredTablesWaitOutABreak)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CheckStartThousandEntrants(benchmark::State& state) {
  GlobalVar.SetDataFolder(TempFolder());
  Setting::CrashRecovery.SetbValue(true);
  for (int i = 0; i < 1000; ++i) {
    std::string name = "Entrant" + std::to_string(i);
    AccountList.AddKeyObject(name, new TAccountData(name));
  }
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new id each round keeps the list key and the crash file names distinct between rounds.
    const std::string id = "BenchStart" + std::to_string(run++);
    auto* t = new TTournament(id, "");
    TournamentList().AddKeyObject(id, t);
    t->SetGameType("No Limit Hold'em");
    t->SetSeatsPerTable(10);
    t->SetMaxEntrants(1000);
    t->SetStartingChips(1500);
    t->SetBuyIn(WholeMoney(10));
    t->SetEntryFee(WholeMoney(1));
    t->SetPayout("2-1000, 50.00, 30.00, 20.00");
    t->SetGameStatus(tsRegistering);
    {
      TWriteGuard g(t->TrnyLock());
      t->CrashRegFile = TourneyCrashFileName("TReg", true, id);
      t->CrashRunFile = TourneyCrashFileName("TRun", true, id);
    }
    for (int i = 0; i < 1000; ++i) {
      const std::string name = "Entrant" + std::to_string(i);
      WaitAdd(*t, name, 0);
      TWriteGuard g(t->TrnyLock());
      t->CrashRegList.Add(CrashRegLine(name, WholeMoney(10), WholeMoney(1), true, ""));
    }
    t->FlushNotices();
    // The registration file is written while the timer is paused, so this save is not part of the
    // measured start.
    t->SaveCrashRegList();
    t->SetStartReason(srAdmin);
    state.ResumeTiming();
    if (!CheckStartWith(*t, StartDrawSeam())) state.SkipWithError("no start");
    state.PauseTiming();
    TournamentList().Clear(true);
    // The timer has to be running again here, because the next round begins by pausing it.
    state.ResumeTiming();
  }
  AccountList.Clear(true);
  Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
}
BENCHMARK(BM_CheckStartThousandEntrants)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
