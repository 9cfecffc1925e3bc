// Tournament definitions: a number-property read (taken on every connection
// and table thread; target under 100 ns and no allocation), a full Validate
// of the property table (target under 50 us), and loading Tournaments.db of
// 1,000 seeded rows into the list (target under 1 s).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/sqlite/sqlite_db.h"
#include "server/core/dv_object_list.h"
#include "server/core/tournament_services.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_settings.h"

namespace {

// Times three separate costs: a getter on one tournament in memory, the check of one filled
// settings record, and a load from disk. Only the last needs files: it seeds a temporary folder
// once, then loads and closes the list in turn, with just the load on the clock.
void BM_TournamentNumberRead(benchmark::State& state) {
  TTournament t("Bench", "");
  t.SetTurnClock(30);
  for (auto _ : state) benchmark::DoNotOptimize(t.TurnClock());
}
BENCHMARK(BM_TournamentNumberRead);

void BM_TrnyValidate(benchmark::State& state) {
  TTrnySettings s;
  // The lists give Validate text to parse: three games, eight blind levels and three tickets.
  s.GameID.Value = "Sunday Major";
  s.GameType.Value = "Mixed";
  s.MixedList.Value = "Limit Hold'em, Pot Limit Omaha, Limit Stud";
  s.Seats.Value = "8";
  s.MaxEntrants.Value = "800";
  s.Blinds.Value = "10/20/5, 15/30/5, 25/50/10, 50/100/10, 75/150/15, 100/200/25, 200/400/25, 300/600/50";
  s.PayoutTickets.Value = "SAT1, SAT2, SAT3";
  for (auto _ : state) benchmark::DoNotOptimize(s.Validate(true));
}
BENCHMARK(BM_TrnyValidate);

void BM_LoadTournaments1000(benchmark::State& state) {
  char tmpl[] = "/tmp/dv_trny_bench_XXXXXX";
  std::string folder = mkdtemp(tmpl);
  std::string error;
  // The folder is new and no table is created in this function, so this first load must run before
  // the INSERT into Games.
  LoadTournaments(folder, error);
  {
    TTrnySettings s;
    TSQLite3Database db;
    db.Open(folder + "/Tournaments.db", false);
    // One transaction spans all 1,000 rows; otherwise SQLite would commit each INSERT separately,
    // making the seeding much slower.
    db.BeginTransaction();
    for (int i = 0; i < 1000; ++i) {
      s.GameID.Value = "Tournament " + std::to_string(i);
      s.Description.Value = "Seeded row " + std::to_string(i);
      TSQLite3Statement q(db, "INSERT INTO Games (GameID, Settings) VALUES (?, ?)");
      q.BindText(1, s.GameID.Value);
      std::string json = s.SettingsJSON();
      q.BindText(2, json);
      q.Step();
    }
    db.Commit();
  }
  // Ends the setup load, so the first timed pass starts from a closed list like the later ones.
  CloseTournaments();
  for (auto _ : state) {
    LoadTournaments(folder, error);
    // The check and the close stay off the clock, and closing here keeps one pass's tournaments
    // out of the next pass's count of 1,000.
    state.PauseTiming();
    if (!error.empty() || TournamentList().Count() != 1000) state.SkipWithError("load failed");
    CloseTournaments();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadTournaments1000)->Unit(benchmark::kMillisecond);

}  // namespace
