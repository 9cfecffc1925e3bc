// Tournament threads under concurrent starts, stops, pauses and resumes.
//
// Model: eight tournaments on the real clock, each started by a fake start
// decision as soon as a start reason is set (two entrants on a fake table,
// a zero-second countdown), so they move through registration, the start,
// play and the reset. Eight worker threads hammer them with StartGame,
// StopGame, start requests and the console's pause and resume (each a
// compare-and-set from the status it expects, as the console's are). A
// watcher samples the number of tournament threads.
// Properties: a StartGame never adds a second running thread to an open
// tournament (at most one running and one leaving thread each); a stop is
// never undone
// (after StopGame returns the status stays closing or closed until the next
// StartGame of that tournament); at the end
// every tournament reaches tsClosed and every thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/core/settings_table.h"
#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_run.h"

namespace {

constexpr int kTourneys = 8;
constexpr int kWorkers = 8;

void FakeStart(TTournament& T) {
  {
    TWriteGuard g(T.TrnyLock());
    if (T.StartReason() == srNone || T.Tables < 1 || !T.Table[1]) return;
    for (const char* n : {"Ann", "Bob"}) {
      auto p = std::make_unique<TTourneyPlayer>(n, 0);
      p->TableNum = 1;
      T.PlayerList.push_back(std::move(p));
    }
    T.ActiveTables = {T.Table[1].get()};
    T.SetEntrants(2);
  }
  T.CompareSetGameStatus(tsRegistering, tsStarting);
}

TEST(TourneyRunConcurrency, StartsStopsPausesAndResumes) {
  Setting::TourneyStartSeconds.SetsValue("0");
  Setting::TourneySave.SetsValue("No");
  TourneyTableHooks().MakeTable = [](TTournament& T, int N) -> TTourneyTableHandle {
    return std::make_shared<TFakeTourneyTable>(T.GameID(), N);
  };
  TourneyTableHooks().CheckStart = FakeStart;
  std::vector<TTournament*> ts;
  for (int i = 0; i < kTourneys; ++i) {
    const std::string id = "C" + std::to_string(i);
    auto* t = new TTournament(id, "");
    ASSERT_TRUE(TournamentList().AddKeyObject(id, t));
    t->SetBuyIn(0);
    t->SetEntryFee(0);
    t->SetMaxEntrants(9);
    t->SetLevelDuration(1);
    t->SetResetSeconds(0);
    t->SetMaxRuns(0);
    ts.push_back(t);
  }

  std::vector<std::shared_mutex> starts(kTourneys);
  std::atomic<bool> done{false};
  std::atomic<int> maxThreads{0}, lostStops{0};
  std::thread watcher([&] {
    while (!done) {
      int n = RunningTourneyThreads();
      int m = maxThreads.load();
      while (n > m && !maxThreads.compare_exchange_weak(m, n)) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      std::mt19937 rng(1234 + w);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
      while (std::chrono::steady_clock::now() < until) {
        const int i = static_cast<int>(rng() % kTourneys);
        TTournament& t = *ts[static_cast<size_t>(i)];
        switch (rng() % 6) {
          case 0: {
            std::shared_lock g(starts[static_cast<size_t>(i)]);
            t.StartGame("*A*");
            break;
          }
          case 1: {
            // No StartGame runs meanwhile, so nothing but the close may
            // follow the stop: the tournament's own thread never undoes it.
            std::unique_lock g(starts[static_cast<size_t>(i)]);
            t.StopGame("*B*");
            for (int k = 0; k < 50; ++k) {
              const TTrnyStatus st = t.GameStatus();
              if (st != tsClosing && st != tsClosed) ++lostStops;
            }
            break;
          }
          case 2: t.SetStartReason(srAdmin); break;
          case 3: t.CompareSetGameStatus(tsPlaying, tsPaused); break;
          case 4: t.CompareSetGameStatus(tsPaused, tsPlaying); break;
          default: std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500)); break;
        }
      }
    });
  for (auto& w : workers) w.join();
  for (auto* t : ts) t->StopGame("*End*");
  EXPECT_TRUE(WaitTournamentsClosed(20000));
  done = true;
  watcher.join();
  // A thread that has given the tournament up (its last use) is counted
  // until it returns, while a new StartGame may already run the next one:
  // at most one running and one leaving thread a tournament.
  EXPECT_LE(maxThreads.load(), 2 * kTourneys);
  EXPECT_EQ(lostStops.load(), 0);
  for (auto* t : ts) {
    EXPECT_EQ(t->GameStatus(), tsClosed) << t->GameID();
    EXPECT_FALSE(t->ThreadAlive()) << t->GameID();
  }
  EXPECT_EQ(RunningTourneyThreads(), 0);
  TourneyTableHooks().MakeTable = nullptr;
  TourneyTableHooks().CheckStart = nullptr;
  CloseTournaments();
  for (TSysVar* v : {&Setting::TourneyStartSeconds, &Setting::TourneySave}) v->SetsValue(v->Default());
}

}  // namespace
