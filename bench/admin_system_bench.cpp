// The console's system family on the connection thread: SystemInit over every
// setting, SystemBrowse of a folder of 10,000 files (one frame), SystemThreads
// with 2,000 named threads, and the vacuum of a 100,000-account Accounts.db
// while 200 tables keep changing their players' balances.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/threads.h"
#include "server/admin/admin_session.h"
#include "server/core/global_var.h"
#include "server/core/system_db.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/accounts_db.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace fs = std::filesystem;

namespace {

TAdminSession& Console() {
  static TAdminSession* s = [] {
    auto* a = new TAdminSession(nullptr, "A-BE000001", "127.0.0.1", "");
    a->SetUserName("Administrator");
    return a;
  }();
  return *s;
}

void Drain(TAdminSession& s) {
  while (s.ReleasePacket()) {
  }
}

void BM_SystemInit(benchmark::State& state) {
  if (SettingsList.Count() == 0) OrderSystemSettings();
  TAdminSession& s = Console();
  for (auto _ : state) {
    s.SystemInit(TStringList());
    Drain(s);
  }
  state.counters["settings"] = static_cast<double>(SettingsList.Count());
}
BENCHMARK(BM_SystemInit)->Unit(benchmark::kMillisecond);

void BM_SystemBrowse10000Files(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("dv_browse_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (int i = 0; i < 10000; ++i) std::ofstream(dir / ("file" + std::to_string(i) + ".txt")) << i;
  GlobalVar.SetDataFolder(dir.string() + "/");
  TAdminSession& s = Console();
  for (auto _ : state) {
    s.SystemBrowse("T", "Property", dir.string() + "/", "");
    Drain(s);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SystemBrowse10000Files)->Unit(benchmark::kMillisecond);

void BM_SystemThreads2000(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 2000; ++i)
    threads.emplace_back([&, i] {
      NameThread("Bench worker " + std::to_string(i));
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return done; });
      ForgetThreadName();
    });
  TAdminSession& s = Console();
  for (auto _ : state) {
    s.SystemThreads(TStringList());
    Drain(s);
  }
  {
    std::lock_guard lock(mu);
    done = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
}
BENCHMARK(BM_SystemThreads2000)->Unit(benchmark::kMillisecond);

// 200 table threads, each with its six seated players, change a balance
// every 10 ms (a credit or a debit, then the save that queues the record),
// as buy-ins, rebuys and cash-outs do. After a second the console's vacuum
// of Accounts.db runs; every change is timed, and the figures are split by
// whether the vacuum was running when the change began. Producers only
// queue, so the vacuum's hold on the file must not reach them.
void BM_VacuumAccountsWhile200TablesPlay(benchmark::State& state) {
  constexpr int kAccounts = 100000, kTables = 200, kSeats = 6;
  AccountHooks().AddEvent = [](const std::string&, const std::string&) {};
  char tmpl[] = "/tmp/dv_vacuum_bench_XXXXXX";
  const std::string folder = mkdtemp(tmpl);
  AccountsManager.LoadAccounts(folder);
  AccountsManager.CloseAccounts();
  // The accounts, with a little text each, and a deleted tenth so the
  // vacuum has pages to give back.
  const std::string fill =
      "sqlite3 '" + folder + "/Accounts.db' \"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < " + std::to_string(kAccounts / 10 * 11) + ") INSERT INTO Players (Player, Balance, RealName, "
      "Email) SELECT CASE WHEN i % 11 = 0 THEN 'X' || i ELSE 'P' || (i - i / 11) END, '1000', "
      "hex(randomblob(40)), 'p' || i || '@example.org' FROM n; DELETE FROM Players WHERE Player LIKE 'X%';\"";
  if (std::system(fill.c_str()) != 0) return state.SkipWithError("sqlite3 could not fill Accounts.db");
  AccountsManager.LoadAccounts(folder);
  std::vector<decltype(AccountList.GetKeyObject<TAccountData>(""))> seated;
  for (int i = 1; i <= kTables * kSeats; ++i)
    seated.push_back(AccountList.GetKeyObject<TAccountData>("P" + std::to_string(i)));
  if (!seated.back()) return state.SkipWithError("accounts not loaded");

  using Clock = std::chrono::steady_clock;
  std::atomic<bool> stop{false}, vacuuming{false};
  std::vector<std::vector<double>> quiet(kTables), during(kTables);
  std::vector<std::thread> tables;
  for (int t = 0; t < kTables; ++t)
    tables.emplace_back([&, t] {
      for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
        auto& a = seated[static_cast<size_t>(t * kSeats + n % kSeats)];
        const bool inVacuum = vacuuming.load(std::memory_order_relaxed);
        auto t0 = Clock::now();
        a->IncBalance(n % 2 ? -100 : 100, "R" + std::to_string(t) + " cash-out");
        a->SaveAccount();
        auto us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        (inVacuum ? during : quiet)[static_cast<size_t>(t)].push_back(us);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  double vacuumMs = 0;
  std::string error;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    vacuuming = true;
    auto v0 = Clock::now();
    error = AccountsManager.Vacuum();
    vacuumMs = std::chrono::duration<double, std::milli>(Clock::now() - v0).count();
    vacuuming = false;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  stop = true;
  for (auto& t : tables) t.join();
  AccountsManager.FlushAndWait(60000);
  AccountsManager.CloseAccounts();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!error.empty()) return state.SkipWithError(error.c_str());
  auto merge = [](std::vector<std::vector<double>>& parts) {
    std::vector<double> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<double> in = merge(during), out = merge(quiet);
  if (in.empty()) return state.SkipWithError("no change began during the vacuum");
  state.counters["vacuum_ms"] = vacuumMs;
  state.counters["changes_during"] = static_cast<double>(in.size());
  state.counters["during_p50_us"] = in[in.size() / 2];
  state.counters["during_p99_us"] = in[in.size() * 99 / 100];
  state.counters["during_max_us"] = in.back();
  state.counters["outside_p99_us"] = out.empty() ? 0 : out[out.size() * 99 / 100];
}
BENCHMARK(BM_VacuumAccountsWhile200TablesPlay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
