// The crash-protection file's rewrite, as the table thread does it after
// every seat change and every hand: a ring table with ten seated players
// rewrites its whole file (UTF-8 with the byte-order mark, written to a
// temporary name, fsync, rename, fsync of the folder).
//
// Reported counters: p50_ms, p99_ms, max_ms of one SaveCrashList (target
// p99 < 5 ms). The folder is DV_BENCH_DIR when set (to measure the disk the
// service will use), else the system's temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/ring/ring_table.h"

namespace {

void BM_CrashFileRewrite(benchmark::State& state) {
  const char* env = std::getenv("DV_BENCH_DIR");
  const std::string base = std::string(env ? env : std::filesystem::temp_directory_path().string()) +
                           "/dv_crash_bench_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(base + "CrashProtect");
  GlobalVar.SetDataFolder(base);
  Setting::CrashRecovery.SetbValue(true);
  TRingGame g("Bench table", "");
  g.SetSeats(10);
  g.SetPrimaryCurrency(true);
  // A started table sets its crash file name; after its close the seats are
  // the bench's.
  g.StartGame("bench");
  g.StopGameNow("bench");
  WaitRingGamesClosed(5000);
  for (int s = 1; s <= 10; ++s) {
    auto& seat = g.Seat[static_cast<size_t>(s)];
    seat.Player = "Player number " + std::to_string(s);
    seat.Status = ssPlaying;
    seat.Chips = WholeMoney(1000 + s) + 5000;
  }
  std::vector<double> ms;
  int64_t n = 0;
  for (auto _ : state) {
    // Every rewrite changes a stack, as a hand does.
    g.Seat[static_cast<size_t>(1 + n % 10)].Chips += WholeMoney(1);
    auto t0 = std::chrono::steady_clock::now();
    g.SaveCrashList(0);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ++n;
  }
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[static_cast<size_t>(p * static_cast<double>(ms.size() - 1))]; };
  state.counters["p50_ms"] = pct(0.50);
  state.counters["p99_ms"] = pct(0.99);
  state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
  for (auto& seat : g.Seat) seat = TRingGameSeat{};
  g.SaveCrashList(0);
  std::filesystem::remove_all(base);
}
BENCHMARK(BM_CrashFileRewrite)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace
