// The console's ring-game and tournament grids and actions, and the API's
// tournament list, in process:
// - RingGamesInit over 1,000 tables for the administrator;
// - TournamentsInit over 500 tournaments for a profile whose creator test
//   and column rights run per row;
// - RingGamesAction PauseNow on 1,000 selected running tables (no player is
//   seated, so the chats and banners reach nobody: the figure is the
//   command's own work);
// - the API's RingGamesList of 1,000 tables with all 50 fields and
//   TournamentsList of 200 tournaments with all 75 fields (JSON).
#include <benchmark/benchmark.h>

#include <string>

#include "server/admin/admin_session.h"
#include "server/admin/api_commands.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/tournament_services.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

constexpr int kTables = 1000;
constexpr int kTournaments = 500;
constexpr int kListed = 200;

void Populate() {
  static bool done = false;
  if (done) return;
  done = true;
  GlobalVar.SetRunning(true);
  Setting::LogAPI.SetbValue(false);
  RegisterAPICommands();
  for (int i = 0; i < kTables; ++i) {
    const std::string id = "Table " + std::to_string(i);
    auto* g = new TRingGame(id, "");
    g->SetCreator("Administrator");
    if (!RingGameList().AddKeyObject(id, g)) delete g;
  }
  for (int i = 0; i < kTournaments; ++i) {
    const std::string id = "Tournament " + std::to_string(i);
    auto* t = new TTournament(id, "");
    t->SetCreator(i % 2 ? "Clerk" : "Boss");
    if (!TournamentList().AddKeyObject(id, t)) delete t;
  }
}

TStringList Packet(const std::string& JSON) { return JSONToList(JSON, false); }

void Drain(TAdminSession& S, size_t& Bytes) {
  while (auto t = S.ReleasePacket()) Bytes = t->size();
}

// One grid snapshot after its layout command (the default columns).
template <void (TAdminSession::*Grid)(const TStringList&), void (TAdminSession::*Init)(const TStringList&)>
void Snapshot(benchmark::State& state, TAdminSession& S) {
  (S.*Grid)(Packet(R"({"Fields":[]})"));
  size_t bytes = 0;
  Drain(S, bytes);
  for (auto _ : state) {
    (S.*Init)({});
    Drain(S, bytes);
  }
  state.counters["frame_KiB"] = static_cast<double>(bytes) / 1024;
}

void BM_RingGamesInitAdministrator(benchmark::State& state) {
  Populate();
  TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
  s.SetUserName("Administrator");
  Snapshot<&TAdminSession::RingGamesGrid, &TAdminSession::RingGamesInit>(state, s);
}
BENCHMARK(BM_RingGamesInitAdministrator)->Unit(benchmark::kMillisecond);

void BM_TournamentsInitProfile(benchmark::State& state) {
  Populate();
  TAdminSession s(nullptr, "A-00000002", "127.0.0.1", "");
  s.SetUserName("Clerk");
  TStringList rights;
  for (const char* r : {"trnyGameID=ReadOnly", "trnyBuyIn=ReadOnly", "trnyCreator=ReadOnly"}) rights.Add(r);
  s.SetRights(rights);
  Snapshot<&TAdminSession::TournamentsGrid, &TAdminSession::TournamentsInit>(state, s);
}
BENCHMARK(BM_TournamentsInitProfile)->Unit(benchmark::kMillisecond);

void BM_RingGamesActionPauseNow(benchmark::State& state) {
  Populate();
  TAdminSession s(nullptr, "A-00000003", "127.0.0.1", "");
  s.SetUserName("Administrator");
  TStringList tables;
  for (int i = 0; i < kTables; ++i) tables.Add("Table " + std::to_string(i));
  TStringList p;
  p.Add("Command=RingGamesAction");
  p.Add("Action=PauseNow");
  p.Add("Tables=" + ListToJSONArray(tables, true));
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kTables; ++i) RingGameList().GetKeyObject<TRingGame>(tables[i])->SetGameStatus(rsRunning);
    state.ResumeTiming();
    s.RingGamesAction(p);
    Drain(s, bytes);
  }
  int paused = 0;
  for (int i = 0; i < kTables; ++i)
    paused += RingGameList().GetKeyObject<TRingGame>(tables[i])->GameStatus() == rsPaused;
  state.counters["paused"] = paused;
}
BENCHMARK(BM_RingGamesActionPauseNow)->Unit(benchmark::kMillisecond);

// The API's list with every name of its APIList, in JSON.
template <class Settings>
void ListAllFields(benchmark::State& state, const char* Command) {
  Settings names;
  std::string fields;
  for (size_t i = 0; i < names.APIList.Count(); ++i) fields += (i ? "," : "") + names.APIList.Names(i);
  TStringList p;
  p.Add(std::string("Command=") + Command);
  p.Add("Fields=" + fields);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string reply;
    FindAPICommand(Command)(p, "127.0.0.1", true, reply);
    bytes = reply.size();
  }
  state.counters["reply_KiB"] = static_cast<double>(bytes) / 1024;
}

void BM_APIRingGamesListAllFields(benchmark::State& state) {
  Populate();
  ListAllFields<TRingSettings>(state, "RingGamesList");
}
BENCHMARK(BM_APIRingGamesListAllFields)->Unit(benchmark::kMillisecond);

void BM_APITournamentsListAllFields(benchmark::State& state) {
  Populate();
  // The first kListed tournaments stay listed for this figure.
  static bool trimmed = false;
  if (!trimmed) {
    trimmed = true;
    for (int i = kListed; i < kTournaments; ++i) {
      auto t = TournamentList().GetKeyObject<TTournament>("Tournament " + std::to_string(i));
      TournamentList().RemoveObject(t.get());
    }
  }
  ListAllFields<TTrnySettings>(state, "TournamentsList");
}
BENCHMARK(BM_APITournamentsListAllFields)->Unit(benchmark::kMillisecond);

}  // namespace
