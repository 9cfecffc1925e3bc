// Cost of the trust primitives on the hot paths: one draw and one shuffle per
// hand under the shared lock, hashes per login, CRC per served file.
#include <benchmark/benchmark.h>

#include <numeric>
#include <string>

#include "server/core/crc32.h"
#include "server/core/random_source.h"
#include "shared/sha256.h"

static void BM_RandomBelow52(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RandomBelow(52));
}
BENCHMARK(BM_RandomBelow52)->Threads(1)->Threads(8);

static void BM_ShuffleDeck(benchmark::State& state) {
  static int64_t hand = 0;  // guarded by RandomLock
  if (state.thread_index() == 0) SetHandNumberSource([] { return ++hand; });
  TCardDeck deck{};
  std::iota(deck.begin(), deck.end(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(ShuffleDeck(deck));
}
BENCHMARK(BM_ShuffleDeck)->Threads(1)->Threads(8);

static void BM_RandomHex4(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RandomHex(4));
}
BENCHMARK(BM_RandomHex4);

static void BM_SHA256Hex64(benchmark::State& state) {
  const std::string text(64, 'A');
  for (auto _ : state) benchmark::DoNotOptimize(SHA256Hex(text));
}
BENCHMARK(BM_SHA256Hex64);

static void BM_StringCrc32Url(benchmark::State& state) {
  const std::string text = "https://cards.example.org:8080/päge";
  for (auto _ : state) benchmark::DoNotOptimize(StringCrc32(text));
}
BENCHMARK(BM_StringCrc32Url);
