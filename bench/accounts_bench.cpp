// The cost of money moves on the account record: a credit with its house,
// log, transaction and refresh steps (log and transactions going nowhere),
// a buy-in pair (debit plus the Ring booking), and building an account's
// PlayerUpdate record, which every save of a changed account does. These
// first three run without Accounts.db, so nothing is queued or written.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "server/core/random_source.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/money_move.h"

#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"

namespace {

void Quiet() {
  AccountHooks().AddEvent = [](const std::string&, const std::string&) {};
}

void BM_Credit(benchmark::State& state) {
  Quiet();
  TAccountData a("Bench");
  for (auto _ : state) a.IncBalance(100, "R1 cash-out");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Credit);

void BM_BuyInPair(benchmark::State& state) {
  Quiet();
  TAccountData a("Bench");
  a.LoadBalance(WholeMoney(1000000000));
  for (auto _ : state) MoveToHouse(a, false, 100, negSkip, hbRing, "R1 buy-in", "R1");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuyInPair);

void BM_PlayerUpdateRecord(benchmark::State& state) {
  TAccountData a("Bench");
  a.SetEmail("bench@example.org");
  a.SetPermissions("VIP,Gold");
  for (auto _ : state) {
    TAcctSettings s;
    s.LoadFrom(a, false);
    benchmark::DoNotOptimize(s.DBSave());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerUpdateRecord);

}  // namespace

// ---- With Accounts.db open and its writer running.
//
// A credit plus save (the record queued for the writer), timed one by one
// and paced at one every 50 us so that the queue stays at a realistic size:
// p50, p99 and the maximum in microseconds, with the writer idle, with 8
// threads shuffling (each shuffle takes a hand number, a House row), and with
// an outside sqlite3 process holding a write lock on the file for 2 s in the
// middle of the run. Then shuffles per second from 8 threads with the file
// open, against a plain counter as the hand-number source.

namespace {

struct TOpenStore {
  std::string folder;
  TOpenStore() {
    char tmpl[] = "/tmp/dv_accounts_bench_XXXXXX";
    folder = mkdtemp(tmpl);
    RegisterAccountsHandNumbers();  // as the service does: hand numbers from the house books
    AccountsManager.LoadAccounts(folder);
  }
  ~TOpenStore() {
    AccountsManager.CloseAccounts();
    SetHandNumberSource(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

enum class TLoad { Idle, Shuffling, OutsideLock };

void CreditPlusSave(benchmark::State& state, TLoad load) {
  Quiet();
  TOpenStore store;
  auto* acct = new TAccountData("Bench");
  AccountList.AddKeyObject("Bench", acct);
  auto a = AccountList.GetKeyObject<TAccountData>("Bench");
  std::atomic<bool> stop{false};
  std::vector<std::thread> others;
  if (load == TLoad::Shuffling)
    for (int i = 0; i < 8; ++i)
      others.emplace_back([&stop] {
        TCardDeck deck{};
        while (!stop.load(std::memory_order_relaxed)) ShuffleDeck(deck);
      });
  if (load == TLoad::OutsideLock)
    others.emplace_back([&store] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::string cmd = "sqlite3 '" + store.folder + "/Accounts.db' 'BEGIN EXCLUSIVE;' '.shell sleep 2' 'COMMIT;' >/dev/null 2>&1";
      (void)std::system(cmd.c_str());
    });
  const int n = load == TLoad::OutsideLock ? 60000 : 20000;
  std::vector<double> us;
  us.reserve(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      a->IncBalance(100, "R1 cash-out");
      a->SaveAccount();
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      while (std::chrono::steady_clock::now() - t1 < std::chrono::microseconds(50)) {
      }
    }
  }
  stop = true;
  for (auto& t : others) t.join();
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
  state.counters["ops"] = static_cast<double>(us.size());
}

void BM_CreditPlusSave_WriterIdle(benchmark::State& s) { CreditPlusSave(s, TLoad::Idle); }
void BM_CreditPlusSave_8Shuffling(benchmark::State& s) { CreditPlusSave(s, TLoad::Shuffling); }
void BM_CreditPlusSave_OutsideLock2s(benchmark::State& s) { CreditPlusSave(s, TLoad::OutsideLock); }
BENCHMARK(BM_CreditPlusSave_WriterIdle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreditPlusSave_8Shuffling)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreditPlusSave_OutsideLock2s)->Iterations(1)->Unit(benchmark::kMillisecond);

// Shuffles from 8 threads; Arg 1: Accounts.db open (hand numbers booked as
// House rows), Arg 0: a plain counter.
std::unique_ptr<TOpenStore> g_shuffleStore;
std::atomic<int64_t> g_counter{0};

void BM_Shuffle8Threads(benchmark::State& state) {
  if (state.thread_index() == 0) {
    if (state.range(0) == 1) g_shuffleStore = std::make_unique<TOpenStore>();
    else SetHandNumberSource([] { return ++g_counter; });
  }
  TCardDeck deck{};
  for (auto _ : state) benchmark::DoNotOptimize(ShuffleDeck(deck));
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    g_shuffleStore.reset();
    SetHandNumberSource(nullptr);
  }
}
BENCHMARK(BM_Shuffle8Threads)->Arg(0)->Arg(1)->Threads(8)->UseRealTime();

}  // namespace
