// Hands per second of the hand engine, per game family: bot hands on a lean
// host and a driven clock (every specified pause is taken, in no time), no
// hand-history file, nobody watching. The target is 100,000 hands a second
// per core for six-handed no-limit Hold'em.
//
// The clock: a hand takes about a thousand 10 ms steps of the specified
// pauses and the turn clock. The tests' TManualClock is safe from any thread,
// so each step is an atomic add; this benchmark plays on one thread and
// drives a plain counter instead, so it measures the engine, not the test
// clock (production sleeps for real there). Like the ring table on the real
// clock, the host lets a pass with nothing pending last until the engine has
// something due (THandHost::WaitStep), so the packets are those of 10 ms
// steps without their empty passes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>

#include "bench/bench_bot_host.h"
#include "server/core/random_source.h"

namespace {

void PlayHands(benchmark::State& state, const std::string& game, int seats) {
  TBenchClock clock;
  TScopedClock scoped(&clock);
  int64_t number = 0;
  SetHandNumberSource([&number] { return ++number; });
  TBotHost host(game, seats);
  for (auto _ : state) {
    host.TopUp();
    host.engine.PlayHand();
  }
  state.counters["hands/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  SetHandNumberSource(nullptr);
}

void BM_NoLimitHoldem6(benchmark::State& s) { PlayHands(s, "No Limit Hold'em", 6); }
void BM_NoLimitHoldem9(benchmark::State& s) { PlayHands(s, "No Limit Hold'em", 9); }
void BM_LimitHoldem9(benchmark::State& s) { PlayHands(s, "Limit Hold'em", 9); }
void BM_SixPlus6(benchmark::State& s) { PlayHands(s, "No Limit 6+Hold'em", 6); }
void BM_PotLimitOmahaHiLo6(benchmark::State& s) { PlayHands(s, "Pot Limit Omaha Hi-Lo", 6); }
void BM_PotLimitOmaha6Cards6(benchmark::State& s) { PlayHands(s, "Pot Limit Omaha-6", 6); }
void BM_Courchevel6(benchmark::State& s) { PlayHands(s, "Pot Limit Courchevel", 6); }
void BM_LimitStud8(benchmark::State& s) { PlayHands(s, "Limit Stud", 8); }
void BM_LimitStudHiLo8(benchmark::State& s) { PlayHands(s, "Limit Stud Hi-Lo", 8); }
void BM_LimitRazz8(benchmark::State& s) { PlayHands(s, "Limit Razz", 8); }

BENCHMARK(BM_NoLimitHoldem6);
BENCHMARK(BM_NoLimitHoldem9);
BENCHMARK(BM_LimitHoldem9);
BENCHMARK(BM_SixPlus6);
BENCHMARK(BM_PotLimitOmahaHiLo6);
BENCHMARK(BM_PotLimitOmaha6Cards6);
BENCHMARK(BM_Courchevel6);
BENCHMARK(BM_LimitStud8);
BENCHMARK(BM_LimitStudHiLo8);
BENCHMARK(BM_LimitRazz8);

}  // namespace
