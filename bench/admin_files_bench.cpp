// The console's files at size: the AccountSettings export of 100,000
// accounts (time, and the peak RSS growth against the file's size), and the
// RingGameSettings export and import of 1,000 tables (the import writes each
// table's row into RingGames.db, as the console's does).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "server/admin/admin_session.h"
#include "server/core/global_var.h"
#include "server/players/accounts/account_data.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

constexpr int kAccounts = 100000;
constexpr int kTables = 1000;

// Built once, on the first call, and wiped first so that nothing left by an earlier run is read
// back. The data folder is set and the ring games are loaded before a caller gets the path, so
// each benchmark asks for the folder before it opens a session.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / "dv_admin_files_bench/").string();
    std::filesystem::remove_all(f);
    std::filesystem::create_directories(f + "Export");
    GlobalVar.SetDataFolder(f);
    std::string error;
    LoadRingGames(f, error);
    return f;
  }();
  return folder;
}

// On Linux ru_maxrss is a high-water mark in KiB that never falls. The difference of two readings
// is therefore only the growth past the highest point so far, and it is 0 when the work fits under
// an earlier peak.
long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TStringList Packet(std::initializer_list<std::string> Lines) {
  TStringList p;
  for (const auto& l : Lines) p.Add(l);
  return p;
}

void Drain(TAdminSession& S) {
  while (S.QueueCount() > 0) S.ReleasePacket();
}

void BM_AccountsExport(benchmark::State& state) {
  const std::string file = Folder() + "Export/accounts.txt";
  TStringList names;
  for (int i = 0; i < kAccounts; ++i) {
    const std::string name = "Player" + std::to_string(i);
    auto* a = new TAccountData(name);
    a->SetCreator("Administrator");
    a->SetEmail(name + "@example.com");
    // A refused name leaves the new account with the caller, so it is deleted here.
    if (!AccountList.AddKeyObject(name, a)) delete a;
    names.Add(name);
  }
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  const TStringList p = Packet({"File=" + file, "Overwrite=Yes", "Accounts=" + ListToJSONArray(names, true)});
  // Read after the accounts and the packet are built, so that their memory does not count as
  // growth of the export.
  const long before = PeakKiB();
  for (auto _ : state) {
    s.AccountsExport(p);
    Drain(s);
  }
  const double fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
  state.counters["file_MiB"] = fileMiB;
  state.counters["peak_growth_MiB"] = static_cast<double>(PeakKiB() - before) / 1024;
  // The list is global and outlives this run, so it is emptied for whatever benchmark comes next.
  AccountList.Clear(true);
}

void BM_RingGames(benchmark::State& state, bool Import) {
  const std::string file = Folder() + "Export/ring.txt";
  TStringList names;
  for (int i = 0; i < kTables; ++i) names.Add("Table " + std::to_string(i));
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  // One settings record serves every table and only GameID changes, so the rows differ by name
  // alone.
  auto fill = [&] {
    TRingSettings r;
    for (size_t i = 0; i < names.Count(); ++i) {
      r.GameID.Value = names[i];
      auto* g = new TRingGame(names[i], "");
      r.SaveTo(*g);
      if (!RingGameList().AddKeyObject(names[i], g)) delete g;
    }
  };
  fill();
  const TStringList exportPacket =
      Packet({"File=" + file, "Overwrite=Yes", "Tables=" + ListToJSONArray(names, true)});
  // This untimed export writes the file that the import passes read. For the export passes it
  // means that each timed one overwrites an existing file.
  s.RingGamesExport(exportPacket);
  Drain(s);
  for (auto _ : state) {
    if (Import) {
      state.PauseTiming();
      // Each import must start from an empty list, or the names would already be taken. Emptying
      // it is kept out of the figure.
      RingGameList().Clear(true);
      state.ResumeTiming();
      s.RingGamesImport(Packet({"File=" + file}));
    } else {
      s.RingGamesExport(exportPacket);
    }
    Drain(s);
  }
  // After an import this counts the tables the last pass brought back, so 1000 shows that the
  // whole file was taken in.
  state.counters["tables"] = static_cast<double>(RingGameList().Count());
  RingGameList().Clear(true);
}

void BM_RingGamesExport(benchmark::State& state) { BM_RingGames(state, false); }
void BM_RingGamesImport(benchmark::State& state) { BM_RingGames(state, true); }

BENCHMARK(BM_AccountsExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RingGamesExport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RingGamesImport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
