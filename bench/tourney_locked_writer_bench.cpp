// A tournament table's money step after a hand while the accounts writer
// cannot write: a busted player buys back in (the paired booking with the
// run's crash state in its commit, then the TRun file rewritten), once
// every 10 ms for 4 s, on Accounts.db with its writer running, while an
// outside sqlite3 process holds a write lock on the file for 2 s from 0.5 s
// on (and, for comparison, the same with the writer free). Counters:
// p50_ms, p99_ms and max_ms of the step, and steps. Target:
// p99 under 20 ms (the table never waits for the disk; the bookings wait in
// the writer's queue).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_sends.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {

class TQuietSends : public TTourneySends {
 public:
  void PlayerMessage(const std::string&, const std::string&, const std::string&) override {}
};

void RebuyStep(benchmark::State& state, bool OutsideLock) {
  AccountHooks().AddEvent = [](const std::string&, const std::string&) {};
  char tmpl[] = "/tmp/dv_tourney_locked_bench_XXXXXX";
  const std::string folder = std::string(mkdtemp(tmpl)) + "/";
  GlobalVar.SetDataFolder(folder);
  Setting::CrashRecovery.SetbValue(true);
  Setting::HistorySave.SetbValue(false);
  AccountsManager.LoadAccounts(folder);
  SetTourneySends(std::make_shared<TQuietSends>());
  auto* t = new TTournament("BenchLocked", "");
  TournamentList().AddKeyObject("BenchLocked", t);
  t->SetGameType("No Limit Hold'em");
  t->SetSeatsPerTable(9);
  t->SetGameStatus(tsPlaying);
  t->SetPrimaryCurrency(true);
  t->SetStartingChips(1000);
  t->SetBuyIn(WholeMoney(10));
  t->SetEntryFee(WholeMoney(1));
  t->SetRebuyCost(WholeMoney(10));
  t->SetRebuyFee(WholeMoney(1));
  t->SetRebuyThreshold(1000);
  t->SetMaxRebuys(-1);
  t->SetRebuyPeriod(true);
  t->SetPayout("1-100,50,30,20");
  auto table = std::make_shared<TTourneyTableImpl>(*t, 1);
  std::vector<TTourneyPlayer*> seated;
  {
    TWriteGuard g(t->TrnyLock());
    t->Tables = 1;
    t->Table[1] = table;
    t->ActiveTables.push_back(table.get());
    t->MinPrize = kMoneyUnit;
    t->CrashRunFile = TourneyCrashFileName("TRun", true, "BenchLocked");
  }
  for (int s = 1; s <= 9; ++s) {
    const std::string name = "Bench" + std::to_string(s);
    auto* a = new TAccountData(name);
    AccountList.AddKeyObject(name, a);
    SetBalanceAgainst(*a, false, WholeMoney(1000000), hbMaster, "start", "start");
    auto p = std::make_unique<TTourneyPlayer>(name, 0);
    p->Chips = p->LastChips = 1000;
    p->TableNum = 1;
    p->SeatNum = s;
    table->AssignSeat(s, p.get());
    seated.push_back(p.get());
    TWriteGuard g(t->TrnyLock());
    t->PlayerList.push_back(std::move(p));
  }
  t->SetEntrants(9);
  t->CalcPrizePool(true);
  t->MarkEntrantsRunning();
  t->SaveCrashRunList();
  AccountsManager.FlushAndWait(5000);

  std::vector<double> ms;
  for (auto _ : state) {
    std::thread lock([&folder, OutsideLock] {
      if (!OutsideLock) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::string cmd = "sqlite3 '" + folder + "Accounts.db' 'BEGIN EXCLUSIVE;' '.shell sleep 2' 'COMMIT;' >/dev/null 2>&1";
      (void)std::system(cmd.c_str());
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
      TTourneyPlayer* p = seated[static_cast<size_t>(i) % seated.size()];
      p->Chips = 0;
      p->Rebuy = "Rebuy";
      const auto t0 = std::chrono::steady_clock::now();
      table->ExecuteRebuys();
      const auto t1 = std::chrono::steady_clock::now();
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      std::this_thread::sleep_until(t1 + std::chrono::milliseconds(10));
    }
    lock.join();
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["max_ms"] = ms.back();
  state.counters["steps"] = static_cast<double>(ms.size());
  if (t->RebuyCount() != static_cast<int>(ms.size())) state.SkipWithError("a rebuy was refused");

  {
    TWriteGuard g(t->TrnyLock());
    for (int s = 1; s <= 9; ++s) table->ClearSeat(s);
    t->ActiveTables.clear();
    t->Table[1].reset();
  }
  table.reset();
  CloseTournaments();
  AccountsManager.FlushAndWait(10000);
  AccountsManager.CloseAccounts();
  AccountList.Clear(true);
  SetTourneySends(nullptr);
  for (TSysVar* v : {&Setting::CrashRecovery, &Setting::HistorySave}) v->SetsValue(v->Default());
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
void BM_TourneyRebuyStep_OutsideLock2s(benchmark::State& s) { RebuyStep(s, true); }
void BM_TourneyRebuyStep_WriterFree(benchmark::State& s) { RebuyStep(s, false); }
BENCHMARK(BM_TourneyRebuyStep_OutsideLock2s)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TourneyRebuyStep_WriterFree)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
