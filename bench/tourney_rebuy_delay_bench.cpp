// A queued Rebuy on a tournament table whose thread waits in Delay between
// hands (a thread of the bench calling Delay as the table's thread does): the time from QueueAdd until the player's balance shows the charge
// (target under 20 ms at p99; the "p99_ms" counter). The table runs on its
// waiting thread; the accounts are in memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {

void BM_QueuedRebuyInDelay(benchmark::State& State) {
  char tmpl[] = "/tmp/dv_rebuy_bench_XXXXXX";
  const std::string folder = std::string(mkdtemp(tmpl)) + "/";
  GlobalVar.SetDataFolder(folder);
  Setting::CrashRecovery.SetbValue(false);
  auto* acct = new TAccountData("Bob");
  AccountList.AddKeyObject("Bob", acct);
  acct->IncBalance(WholeMoney(1000000), "bench");
  auto* t = new TTournament("B1", "");
  TournamentList().AddKeyObject("B1", t);
  t->SetGameID("B1");
  t->SetGameType("No Limit Hold'em");
  t->SetSeatsPerTable(9);
  t->SetPrimaryCurrency(true);
  t->SetStartingChips(1000);
  t->SetRebuyCost(WholeMoney(1));
  t->SetRebuyFee(0);
  t->SetRebuyThreshold(1000000000);
  t->SetMaxRebuys(1000000);
  t->SetRebuyPeriod(true);
  t->SetGameStatus(tsPlaying);
  auto table = std::make_shared<TTourneyTableImpl>(*t, 1);
  std::vector<std::unique_ptr<TTourneyPlayer>> players;
  for (const char* n : {"Bob", "Ann"}) {
    players.push_back(std::make_unique<TTourneyPlayer>(n, 0));
    players.back()->Chips = 1000;
    players.back()->TableNum = 1;
  }
  {
    TWriteGuard g(t->TrnyLock());
    t->Tables = 1;
    t->Table[1] = table;
    t->ActiveTables.push_back(table.get());
    for (size_t i = 0; i < players.size(); ++i) {
      players[i]->SeatNum = static_cast<int>(i) + 1;
      table->AssignSeat(static_cast<int>(i) + 1, players[i].get());
    }
  }
  // The table's waiting thread: Delay as the table waits between hands.
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    while (!stop.load()) table->Delay(1000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<double> ms;
  for (auto _ : State) {
    const TMoney before = acct->Balance();
    const auto start = std::chrono::steady_clock::now();
    table->QueueAdd("Command=Rebuy|Player=Bob");
    while (acct->Balance() == before) std::this_thread::yield();
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ms.push_back(took);
    State.SetIterationTime(took / 1000);
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) State.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  stop.store(true);
  t->SetGameStatus(tsClosing);
  waiter.join();
  {
    TWriteGuard g(t->TrnyLock());
    for (int s = 1; s <= 9; ++s) table->ClearSeat(s);
    t->ActiveTables.clear();
    t->Table[1].reset();
  }
  table.reset();
  CloseTournaments();
  AccountList.Clear(true);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_QueuedRebuyInDelay)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
