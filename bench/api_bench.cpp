// The HTTP API in process: AccountsList over 100,000 accounts (four fields,
// both formats; and with the ring and tournament chips selected, which walk
// the tables once per request), and the front's whole path for one
// AccountsGet (checks, password, handler, reply). No store is open, so
// nothing is queued or written. Counters: the reply's bytes, and the peak
// of the heap in use during one request above the heap before it, in
// multiples of the reply (bytes allocated and not yet freed, counted by
// replacing operator new/delete).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "shared/string_list.h"

namespace {

std::atomic<long long> gInUse{0}, gPeak{0};

void Note(long long delta) {
  long long now = gInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
  long long peak = gPeak.load(std::memory_order_relaxed);
  while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  Note(static_cast<long long>(n));
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  Note(-static_cast<long long>(*reinterpret_cast<size_t*>(base)));
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr int kAccounts = 100000;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  AccountHooks().AddEvent = [](const std::string&, const std::string&) {};
  Setting::EnableAPI.SetbValue(true);
  Setting::APIHash.SetsValue(MakePasswordHash("bench"));
  Setting::LogAPI.SetbValue(false);
  RegisterAPICommands();
  for (int i = 0; i < kAccounts; ++i) {
    std::string name = "P" + std::to_string(100000 + i);
    auto* a = new TAccountData(name);
    a->LoadBalance(WholeMoney(i % 1000) + 25);
    a->SetEmail(name + "@example.org");
    if (!AccountList.AddKeyObject(name, a)) delete a;
  }
}

void RunList(benchmark::State& state, const char* fields) {
  Setup();
  const bool json = state.range(0) != 0;
  TStringList p;
  p.Add("Command=AccountsList");
  p.Add("Password=bench");
  p.Add(std::string("Fields=") + fields);
  if (json) p.Add("JSON=yes");
  size_t bytes = 0;
  double peakRatio = 0;
  for (auto _ : state) {
    std::string reply;
    long long base = gInUse.load();
    gPeak.store(base);
    ProcessAPI(p, "127.0.0.1", "", reply);
    long long extra = gPeak.load() - base - static_cast<long long>(reply.capacity());
    bytes = reply.size();
    peakRatio = static_cast<double>(extra) / static_cast<double>(bytes);
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.counters["extra_x_reply"] = peakRatio;
}

void BM_AccountsList(benchmark::State& state) { RunList(state, "Player,Balance,Balance2,Email"); }
BENCHMARK(BM_AccountsList)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AccountsListChips(benchmark::State& state) {
  RunList(state, "Player,Balance,Balance2,Email,RingChips,RegChips");
}
BENCHMARK(BM_AccountsListChips)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FrontAccountsGet(benchmark::State& state) {
  Setup();
  TStringList p;
  p.Add("Command=AccountsGet");
  p.Add("Password=bench");
  p.Add("Player=P150000");
  p.Add("JSON=yes");
  for (auto _ : state) {
    std::string reply;
    ProcessAPI(p, "127.0.0.1", "", reply);
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrontAccountsGet)->Unit(benchmark::kMicrosecond);

}  // namespace
