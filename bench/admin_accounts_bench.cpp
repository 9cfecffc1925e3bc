// The console's accounts snapshot (AccountsInit) over 100,000 accounts and
// the full 42-column layout: for the administrator, and for a profile whose
// rights and creator tests run per row and per column. The figure to read is
// the time per snapshot; the peak RSS growth is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "server/admin/admin_session.h"
#include "server/players/accounts/account_data.h"
#include "shared/string_list.h"

namespace {

constexpr int kAccounts = 100000;

void Populate() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int i = 0; i < kAccounts; ++i) {
    const std::string name = "Player" + std::to_string(i);
    auto* a = new TAccountData(name);
    a->SetCreator(i % 2 ? "Clerk" : "Boss");
    if (!AccountList.AddKeyObject(name, a)) delete a;
  }
}

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void Snapshot(benchmark::State& state, const std::string& User) {
  Populate();
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName(User);
  if (User != "Administrator") {
    TStringList rights;
    for (const char* r : {"acctPlayer=ReadOnly", "acctBalance=ReadOnly", "acctNonCreator=ReadOnly"}) rights.Add(r);
    s.SetRights(rights);
  }
  AccountsConfig(s, "[]");
  const long before = PeakKiB();
  size_t bytes = 0;
  for (auto _ : state) {
    s.AccountsInit({});
    auto text = s.ReleasePacket();
    bytes = text ? text->size() : 0;
    while (s.QueueCount() > 0) s.ReleasePacket();
  }
  state.counters["frame_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_growth_MiB"] = static_cast<double>(PeakKiB() - before) / 1024;
}

void BM_AccountsInitAdministrator(benchmark::State& state) { Snapshot(state, "Administrator"); }
void BM_AccountsInitProfile(benchmark::State& state) { Snapshot(state, "Clerk"); }

BENCHMARK(BM_AccountsInitAdministrator)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AccountsInitProfile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
