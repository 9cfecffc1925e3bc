// 1,000 ring tables open and waiting for players, as a server with a full
// lobby and nobody seated: the CPU the idle tables cost, the memory they
// hold, and how soon a queued command runs on its table's thread.
//
// Reported counters (one run):
//   idle_cpu_pct  process CPU (user + system) over 12 s of idleness, percent of one core (target < 2)
//   rss_mib       resident memory with the 1,000 tables running (target < 200)
//   cmd_p50_ms, cmd_p99_ms  from QueueAdd to the table thread taking the command (target p99 < 12)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/ring/ring_command_observer.h"
#include "server/ring/ring_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double RssMiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void BM_RingTablesIdle(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  std::string folder = std::filesystem::temp_directory_path().string() + "/dv_ring_bench_" +
                       std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder);
  GlobalVar.SetDataFolder(folder);
  Setting::HistorySave.SetbValue(false);

  std::mutex m;
  std::vector<double> latencies;
  SetRingCommandObserver([&](TRingGame&, const std::string& p) {
    auto at = p.find("|T=");
    if (at == std::string::npos) return;
    long long sent = std::atoll(p.c_str() + at + 3);
    long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    std::lock_guard<std::mutex> g(m);
    latencies.push_back(static_cast<double>(now - sent) / 1e6);
  });

  for (auto _ : state) {
    for (int i = 0; i < tables; ++i) {
      std::string id = "Table " + std::to_string(i);
      auto* g = new TRingGame(id, "");
      g->UpdatePackets();
      RingGameList().AddKeyObject(id, g);
      g->StartGame("bench");
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // settle
    double cpu0 = CpuSeconds();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(12));
    double idle = (CpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count() * 100.0;
    double rss = RssMiB();

    std::mt19937 rnd(1);
    const int commands = 2000;
    for (int c = 0; c < commands; ++c) {
      auto h = RingGameList().GetKeyObject<TRingGame>("Table " + std::to_string(rnd() % tables));
      long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
      if (h) h->QueueAdd("Command=Bench|Player=P|T=" + std::to_string(now));
      std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> lat;
    {
      std::lock_guard<std::mutex> g(m);
      lat = latencies;
    }
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return lat.empty() ? -1.0 : lat[static_cast<size_t>(p * (lat.size() - 1))]; };

    for (int i = 0; i < tables; ++i)
      if (auto h = RingGameList().GetKeyObject<TRingGame>("Table " + std::to_string(i))) h->StopGameNow("bench");
    WaitRingGamesClosed(30000);
    RingGameList().Clear(true);

    state.counters["idle_cpu_pct"] = idle;
    state.counters["rss_mib"] = rss;
    state.counters["cmd_p50_ms"] = pct(0.50);
    state.counters["cmd_p99_ms"] = pct(0.99);
    state.counters["commands"] = static_cast<double>(lat.size());
  }
  SetRingCommandObserver({});
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_RingTablesIdle)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);
