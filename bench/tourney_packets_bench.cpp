// What a tournament shows and pays, timed: the PlayerInfo rebuild with 1,000
// entrants (target under 0.5 ms), the six TableInfo packets with 100 places
// (under 1 ms), the six lobby lines (under 30 us), reading the lobby lines of
// 100 running tournaments through the list (under 100 us), the prize pool of
// 1,000 entrants (under 20 us) and the TRun file of 1,000 players with fsync
// (under 5 ms at p99; the "p50_ms" and "p99_ms" counters). The last is
// bound by the disk's fsync: run it on an idle disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_prizes.h"

namespace {

// Lines are split by "|", each an entrant range followed by one percentage per paid place.
// "1.00x10" stands for ten places at 1.00 percent each, so the 701-1000 line pays 10 + 10 + 20 +
// 30 + 30 = 100 places and its shares add up to 100.
const char* kPayout =
    "2-4, 100.00|5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00|11-20, 45.00, 28.00, 17.00, 10.00|21-40, 36.00, "
    "23.00, 15.00, 11.00, 8.00, 7.00|41-70, 30.00, 20.00, 14.00, 10.00, 8.00, 7.00, 6.00, 5.00|71-100, 29.00, "
    "18.00, 12.50, 10.00, 8.00, 6.50, 5.50, 4.50, 3.50, 2.50|101-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, "
    "4.50, 3.50, 2.50, 1.50, 1.00x10|201-400, 27.00, 16.50, 10.50, 8.00, 6.25, 4.75, 3.75, 2.75, 1.75, 1.25, "
    "0.75x10, 0.50x20|401-700, 26.00, 15.50, 10.00, 7.50, 6.00, 4.50, 3.50, 2.50, 1.50, 1.00, 0.65x10, 0.40x20, "
    "0.25x30|701-1000, 25.00, 15.00, 10.00, 7.25, 5.50, 4.25, 3.25, 2.25, 1.25, 0.75, 0.55x10, 0.40x20, 0.25x30, "
    "0.15x30";

// Expects a fresh tournament and at most 1000 players, the entrant limit set here. Players get
// table and seat numbers only; no table objects are made.
void Fill(TTournament& t, int players) {
  t.SetGameType("No Limit Hold'em");
  t.SetSeatsPerTable(10);
  t.SetMaxEntrants(1000);
  t.SetBuyIn(WholeMoney(10));
  t.SetEntryFee(WholeMoney(1));
  t.SetPayout(kPayout);
  t.SetBlinds("10/20/0,15/30/0,25/50/5,50/100/10,75/150/15,100/200/20,150/300/30,200/400/40");
  t.ParseBlinds();
  t.SetGameStatus(tsPlaying);
  t.SetEntrants(players);
  // Held until Fill returns, covering the direct writes to MinPrize and PlayerList. Callers that
  // write fields afterwards take the lock again.
  TWriteGuard g(t.TrnyLock());
  t.MinPrize = kMoneyUnit;
  for (int i = 0; i < players; ++i) {
    auto p = std::make_unique<TTourneyPlayer>("Player" + std::to_string(i), 0);
    // Every stack differs and the list already runs from largest to smallest: with 1000 players,
    // from 100000 down to 99001.
    p->LastChips = 100000 - i;
    // Ten to a table, both numbers counted from 1: i = 57 gives table 6, seat 8.
    p->TableNum = i / 10 + 1;
    p->SeatNum = i % 10 + 1;
    t.PlayerList.push_back(std::move(p));
  }
}

void BM_SetPlayerPacket1000(benchmark::State& state) {
  TTournament t("Bench", "");
  Fill(t, 1000);
  for (auto _ : state) t.SetPlayerPacket();
}
BENCHMARK(BM_SetPlayerPacket1000)->Unit(benchmark::kMicrosecond);

void BM_SetInfoPacket100Places(benchmark::State& state) {
  TTournament t("Bench", "");
  Fill(t, 150);  // the 101-200 line pays 20; 100 places below
  t.CalcPrizePool(true);
  {
    // Comes after CalcPrizePool so that these places replace the calculated ones. Prizes is
    // indexed by place from 1, paying 100 for first down to 1 for place 100. The block ends before
    // the loop, so the lock is not held while packets are built.
    TWriteGuard g(t.TrnyLock());
    t.PrizePlaces = 100;
    for (int k = 1; k <= 100; ++k) t.Prizes[static_cast<size_t>(k)] = WholeMoney(101 - k);
  }
  for (auto _ : state) t.SetInfoPacket(true);
}
BENCHMARK(BM_SetInfoPacket100Places)->Unit(benchmark::kMicrosecond);

void BM_SetLobbyPacket(benchmark::State& state) {
  TTournament t("Bench", "");
  Fill(t, 100);
  for (auto _ : state) t.SetLobbyPacket();
}
BENCHMARK(BM_SetLobbyPacket)->Unit(benchmark::kMicrosecond);

void BM_LobbyLines100Running(benchmark::State& state) {
  std::vector<std::string> ids;
  for (int i = 0; i < 100; ++i) {
    ids.push_back("Running " + std::to_string(i));
    // On the heap because the list still points at it after this pass of the loop ends.
    auto* t = new TTournament(ids.back(), "");
    Fill(*t, 20);
    t->SetLobbyPacket();
    TournamentList().AddKeyObject(ids.back(), t);
  }
  for (auto _ : state) {
    // Summing the sizes gives the reads a result that the compiler cannot discard.
    size_t bytes = 0;
    for (const auto& id : ids)
      if (auto t = TournamentList().GetKeyObject<TTournamentIntf>(id)) bytes += t->GetLobbyPacket(1).size();
    benchmark::DoNotOptimize(bytes);
  }
  CloseTournaments();
}
BENCHMARK(BM_LobbyLines100Running)->Unit(benchmark::kMicrosecond);

void BM_CalcPrizePool1000(benchmark::State& state) {
  // CalcPrizes works from plain inputs, so no tournament or lock enters the timing. 1000 entrants
  // select the 701-1000 payout line.
  TPrizeInputs in;
  in.Entrants = 1000;
  in.BuyIn = WholeMoney(10);
  in.Payout = kPayout;
  TPrizeResult out;
  for (auto _ : state) {
    CalcPrizes(in, out);
    benchmark::DoNotOptimize(out.PrizePlaces);
  }
}
BENCHMARK(BM_CalcPrizePool1000)->Unit(benchmark::kMicrosecond);

void BM_SaveCrashRunList1000(benchmark::State& state) {
  char tmpl[] = "/tmp/dv_bench_crash_XXXXXX";
  // mkdtemp fills in the X's in place, which is why tmpl is a writable array.
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  GlobalVar.SetDataFolder(std::string(tmpl) + "/");
  Setting::CrashRecovery.SetsValue("Yes");
  TTournament t("Bench", "");
  Fill(t, 1000);
  t.CalcPrizePool(true);
  {
    TWriteGuard g(t.TrnyLock());
    t.CrashRunFile = TourneyCrashFileName("TRun", true, "Bench");
  }
  // Each save is timed separately, since percentiles cannot be derived from the library's average.
  std::vector<double> ms;
  for (auto _ : state) {
    auto a = std::chrono::steady_clock::now();
    t.SaveCrashRunList();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["p50_ms"] = ms[ms.size() / 2];
    // With 300 sorted samples this is index 297, leaving two slower ones above it.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
  std::error_code ec;
  // The error_code form keeps a failed cleanup from throwing.
  std::filesystem::remove_all(tmpl, ec);
}
BENCHMARK(BM_SaveCrashRunList1000)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
