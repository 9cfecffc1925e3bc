// The cost of money moves on the account record: a credit with its house,
// log, transaction and refresh steps (log and transactions going nowhere),
// a buy-in pair (debit plus the Ring booking), and building an account's
// PlayerUpdate record, which every save of a changed account does. The
// Accounts.db store is not open here, so nothing is queued or written.
#include <benchmark/benchmark.h>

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
  for (auto _ : state) HouseAccounts.IncRingBalance(a.DecBalance(100, "R1 buy-in", negSkip), "R1");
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
