// The ICM chop's equities, timed for 2 to 10 players with every player paid
// (the largest walk; target under 1 ms at 10 players).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "server/tournaments/tournament.h"

namespace {

void BM_IcmEquities(benchmark::State& State) {
  const int n = static_cast<int>(State.range(0));
  int64_t stacks[10];
  double prizes[10], eq[10];
  for (int i = 0; i < n; ++i) {
    stacks[i] = 100000 - 7919 * i;
    prizes[i] = 1000000.0 / (i + 1);
  }
  for (auto _ : State) {
    bool ok = TTournament::IcmEquities(n, n, stacks, prizes, eq);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(eq);
  }
}
BENCHMARK(BM_IcmEquities)->DenseRange(2, 10)->Unit(benchmark::kMicrosecond);

}  // namespace
