// The router window's refresh on a router holding 100 mappings: discovery
// alone, and the listing beyond it, which must stay under 1.5 s (the bench
// reports an error when it does not). The router is miniupnpd in network
// namespaces of the bench's own (tests/support/upnp_lab.h); needs root.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/upnp/upnp.h"
#include "tests/support/upnp_lab.h"

namespace {

constexpr int kMappings = 100;
constexpr double kListingLimitSeconds = 1.5;

// Made once, on the thread that runs the benchmarks, and kept to the end.
struct TRouterLab {
  std::unique_ptr<dvtest::TUPnPLab> Lab;
  std::unique_ptr<TUPnPRouter> Router;
  std::string Error;

  TRouterLab() {
    if (::geteuid() != 0) {
      Error = "network namespaces need root";
      return;
    }
    Lab = std::make_unique<dvtest::TUPnPLab>();
    if (!Lab->Ready() || !Lab->StartRouter()) {
      Error = "the router did not start";
      return;
    }
    Router = TUPnPRouter::Discover();
    for (int i = 0; Router && i < kMappings; ++i)
      if (!Router->Add(20000 + i, 20000 + i, true, dvtest::TUPnPLab::kClientIP, "TCP", "Bench " + std::to_string(i)))
        Error = "adding mapping " + std::to_string(i) + " failed";
    if (!Router) Error = "no router found";
  }
};

TRouterLab& Lab() {
  static TRouterLab lab;
  return lab;
}

void BM_Discovery(benchmark::State& state) {
  if (!Lab().Error.empty()) return state.SkipWithError(Lab().Error.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(TUPnPRouter::Discover());
}
BENCHMARK(BM_Discovery)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListingBeyondDiscovery(benchmark::State& state) {
  if (!Lab().Error.empty()) return state.SkipWithError(Lab().Error.c_str());
  double slowest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<TPortMapping> list;
    const bool ok = Lab().Router->ReadMappings(list);
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok || list.size() != kMappings) return state.SkipWithError("the listing did not read every mapping");
  }
  state.counters["mappings"] = kMappings;
  state.counters["slowest_s"] = slowest;
  if (slowest >= kListingLimitSeconds) state.SkipWithError("a listing of 100 mappings took 1.5 s or more");
}
BENCHMARK(BM_ListingBeyondDiscovery)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
