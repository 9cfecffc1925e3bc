// The error log under a flood of distinct texts (an unauthenticated client
// asking for random avatar names): 40,000 distinct error lines through the
// duplicate filter and into the day file's buffer, with the writer thread
// running. The filter is one map look-up per line, so the time grows with
// the number of lines, not with their square.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "server/core/event_log.h"

namespace {

void BM_ErrorFlood40k(benchmark::State& state) {
  char tmpl[] = "/tmp/dv_log_bench_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (auto _ : state) {
    TLogOptions o;
    o.folder = dir + "/Logs/";
    TLogData log(o);
    log.Start();
    for (int i = 0; i < 40000; ++i) log.AddError("Custom avatar error: account not found for P" + std::to_string(i));
    state.PauseTiming();
    log.Stop();
    std::filesystem::remove_all(dir + "/Logs");
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * 40000);
}
BENCHMARK(BM_ErrorFlood40k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
