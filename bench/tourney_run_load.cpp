// Load program of the tournament threads. Two figures:
//   1. CPU of 100 open tournaments idle in registration on the real clock,
//      over DV_IDLE_SECONDS (default 5) seconds, as a share of one core.
//   2. The CPU time of one pass of the play loop of a tournament with 100
//      fake tables and 1000 entrants, on the test clock (the thread's own
//      CPU clock over DV_PASSES passes, default 20000).
//   3. A freeroll of 1000 entrants on 100 scripted fake tables run to its
//      end on the test clock: a bust every 2 s of play at the tables in
//      turn, each followed by that table's balancing, twenty no-shows
//      removed after the no-show minutes, the places and (zero) prizes of
//      the players out; the process CPU from the start to the thread's end.
// Usage: tourney_run_load
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_run.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int EnvInt(const char* Name, int Default) {
  const char* v = std::getenv(Name);
  return v ? std::atoi(v) : Default;
}

TTournament* NewTourney(const std::string& ID) {
  auto* t = new TTournament(ID, "");
  TournamentList().AddKeyObject(ID, t);
  t->SetBuyIn(0);
  t->SetEntryFee(0);
  t->SetMaxEntrants(1000);
  t->SetSeatsPerTable(10);
  t->SetLevelDuration(100000);  // no level change during the measure
  t->SetMaxRuns(1);
  return t;
}

void IdleRegistration() {
  const int seconds = EnvInt("DV_IDLE_SECONDS", 5);
  std::vector<TTournament*> ts;
  for (int i = 0; i < 100; ++i) ts.push_back(NewTourney("Idle" + std::to_string(i)));
  for (auto* t : ts) t->StartGame("*Load*");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first passes settle
  const double c0 = ProcessCpuSeconds();
  const auto w0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = ProcessCpuSeconds() - c0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  std::printf("100 tournaments idle in registration: %.3f%% of one core (%.3f s CPU over %.1f s, %d threads)\n",
              100.0 * cpu / wall, cpu, wall, RunningTourneyThreads());
  for (auto* t : ts) t->StopGame("*Load*");
  if (!WaitTournamentsClosed(30000)) std::printf("tournament threads did not end\n");
  CloseTournaments();
}

// The fake start: 1000 entrants dealt round the 100 tables.
void SeatThousand(TTournament& T, int NoShowEvery) {
  {
    TWriteGuard g(T.TrnyLock());
    T.ActiveTables.clear();
    T.Tables = 100;
    for (int n = 1; n <= 100; ++n) {
      auto& slot = T.Table[static_cast<size_t>(n)];
      if (!slot) slot = std::make_shared<TFakeTourneyTable>(T.GameID(), n);
      T.ActiveTables.push_back(slot.get());
    }
    for (int i = 0; i < 1000; ++i) {
      auto p = std::make_unique<TTourneyPlayer>("P" + std::to_string(i), 0);
      p->TableNum = i / 10 + 1;
      p->SeatNum = i % 10 + 1;
      p->Chips = p->LastChips = 1500;
      p->NoShow = NoShowEvery > 0 && i % NoShowEvery == 0;
      T.Table[static_cast<size_t>(p->TableNum)]->AssignSeat(p->SeatNum, p.get());
      T.PlayerList.push_back(std::move(p));
    }
    T.SetEntrants(1000);
  }
  T.CompareSetGameStatus(tsRegistering, tsStarting);
}

void FullRun() {
  TManualClock clock;
  TScopedClock scoped(&clock);
  Setting::TourneyStartSeconds.SetsValue("0");
  Setting::TourneySave.SetsValue("No");
  TourneyTableHooks().MakeTable = [](TTournament& T, int N) -> TTourneyTableHandle {
    return std::make_shared<TFakeTourneyTable>(T.GameID(), N);
  };
  TourneyTableHooks().CheckStart = [](TTournament& T) { SeatThousand(T, 50); };
  int64_t nextBust = 0;
  size_t turn = 0;
  bool noShowsDone = false;
  int busts = 0;
  TourneyStepHook() = [&](TTournament& T) {
    if (T.GameStatus() != tsPlaying) return;
    const int64_t now = clock.NowMs();
    std::vector<TTourneyPlayer*> seats;
    if (T.EjectNoShows() && !noShowsDone) {
      noShowsDone = true;
      std::vector<TTourneyTableHandle> tables;
      for (int n = 1; n <= T.GetTableCount(); ++n)
        if (auto t = T.GetTourneyTable(n)) tables.push_back(t);
      for (auto& t : tables) ProcessNoShows(T, *t, seats);
    }
    if (now < nextBust) return;
    nextBust = now + 2000;
    TTourneyTable* table = nullptr;
    {
      TReadGuard g(T.TrnyLock());
      if (T.ActiveTables.empty()) return;
      table = T.ActiveTables[turn++ % T.ActiveTables.size()];
    }
    table->GetPlayerList(seats);
    if (seats.empty()) return;
    // The seat's player busts (the last one listed); a table that keeps one
    // player is the final's winner once nobody else is left.
    TTourneyPlayer* p = seats.back();
    p->Chips = 0;
    table->ClearSeat(p->SeatNum);
    UnseatPlayers(T, {p});
    ++busts;
    if (T.PlayersRemaining() > 1) {
      BalanceTables(T, *table, seats);
    } else if (T.PlayersRemaining() == 1) {
      TTourneyPlayer* last;
      {
        TReadGuard g(T.TrnyLock());
        last = T.PlayerList.front().get();
      }
      for (int n = 1; n <= T.GetTableCount(); ++n)
        if (auto t = T.GetTourneyTable(n); t && t->TableNum() == last->TableNum) t->ClearSeat(last->SeatNum);
      UnseatPlayers(T, {last});
    }
  };
  TTournament* t = NewTourney("Full");
  t->SetNoShowMinutes(1);
  const double c0 = ProcessCpuSeconds();
  const int64_t m0 = clock.NowMs();
  t->StartGame("*Load*");
  while (t->ThreadAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double cpu = ProcessCpuSeconds() - c0;
  std::printf("1000 entrants on 100 fake tables to the end: %.3f s CPU (%d busts, %d removed as no-shows, "
              "%.1f h on the test clock, %d entrants)\n",
              cpu, busts, t->NoShowCount(), static_cast<double>(clock.NowMs() - m0) / 3.6e6,
              static_cast<int>(t->Entrants()));
  TourneyStepHook() = nullptr;
  TourneyTableHooks() = {};
  CloseTournaments();
}

void PlayPass() {
  const int passes = EnvInt("DV_PASSES", 20000);
  TManualClock clock;
  TScopedClock scoped(&clock);
  Setting::TourneyStartSeconds.SetsValue("0");
  Setting::TourneySave.SetsValue("No");
  TourneyTableHooks().MakeTable = [](TTournament& T, int N) -> TTourneyTableHandle {
    return std::make_shared<TFakeTourneyTable>(T.GameID(), N);
  };
  TourneyTableHooks().CheckStart = [](TTournament& T) { SeatThousand(T, 0); };
  std::atomic<int> count{0};
  std::atomic<bool> done{false};
  double c0 = 0, c1 = 0;
  TourneyStepHook() = [&](TTournament& T) {
    if (T.GameStatus() != tsPlaying) return;
    const int n = ++count;
    if (n == 1) c0 = ThreadCpuSeconds();
    if (n == passes + 1) {
      c1 = ThreadCpuSeconds();
      // Unseat everybody before the stop: the entrants are freed with the run.
      TWriteGuard g(T.TrnyLock());
      for (int k = 1; k <= T.Tables; ++k)
        for (int s = 1; s <= 10; ++s)
          if (T.Table[static_cast<size_t>(k)]) T.Table[static_cast<size_t>(k)]->ClearSeat(s);
      T.PlayerList.clear();
      done = true;
    }
  };
  TTournament* t = NewTourney("Play");
  t->StartGame("*Load*");
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t->StopGame("*Load*");
  WaitTournamentsClosed(30000);
  TourneyStepHook() = nullptr;
  TourneyTableHooks() = {};
  // Each pass includes the wait step's hook call and the test clock's sleep.
  std::printf("one play-loop pass with 100 tables and 1000 entrants: %.2f us CPU (%d passes)\n",
              (c1 - c0) * 1e6 / passes, passes);
  CloseTournaments();
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/dv_trny_load_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  GlobalVar.SetDataFolder(std::string(tmpl) + "/");
  Setting::LogErrorDupes.SetiValue(0);
  IdleRegistration();
  PlayPass();
  FullRun();
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return 0;
}
