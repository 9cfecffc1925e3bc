// Concurrency model of one tournament: a writer thread that re-enters the
// tournament's lock (a write inside its write, reads inside its write), eight
// reader threads on the locked properties, LoadFrom and the table counts, a
// thread applying a property table with SaveTo, four threads queueing
// commands and one draining them. Proven: no deadlock (a watchdog aborts the
// run after 60 s), every queued command is drained exactly once, and every
// read sees one of the values some writer stored. Also run under TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/tournaments/tests/support/watchdog.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_settings.h"

namespace {

TEST(TournamentConcurrency, WritersReadersSaveToAndQueues) {
  TWatchdog dog(std::chrono::seconds(60), "tournament concurrency test");
  TTournament t("Conc", "");
  constexpr int kRounds = 1000;
  constexpr int kQueuers = 4;
  constexpr int kPerQueuer = 1000;
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};

  std::vector<std::thread> threads;
  // The writer: a step under its own write lock, re-entering for writes and reads.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      TWriteGuard g(t.TrnyLock());
      t.SetTurnClock(20 + i % 2);
      t.SetGameStatus(i % 2 ? tsPlaying : tsPaused);
      if (t.TurnClock() != 20 + i % 2) badReads++;
      TTrnySettings s;
      s.LoadFrom(t);
      if (s.TurnClock.Value != std::to_string(20 + i % 2)) badReads++;
    }
  });
  // SaveTo from another thread: TurnClock 40 or 41, names fixed.
  threads.emplace_back([&] {
    TTrnySettings s;
    s.GameID.Value = "Conc";
    for (int i = 0; i < kRounds / 4; ++i) {
      s.TurnClock.Value = std::to_string(40 + i % 2);
      s.SaveTo(t);
    }
  });
  // Eight readers.
  for (int r = 0; r < 8; ++r)
    threads.emplace_back([&, r] {
      const std::set<int> ok = {0, 20, 21, 30, 40, 41};
      while (!stop.load()) {
        int tc = t.TurnClock();
        if (!ok.count(tc)) badReads++;
        if (t.GameID() != "Conc") badReads++;
        if (r % 2) {
          TTrnySettings s;
          s.LoadFrom(t);
          if (s.GameID.Value != "Conc") badReads++;
        } else {
          (void)t.PlayersRemaining();
          (void)t.PlayerCounts();
          (void)t.WaitCount();
          (void)t.IsSeated("Nobody", 0);
        }
      }
    });
  // Four queueing threads and one drainer.
  std::atomic<int> drained{0};
  std::atomic<int> queuersLeft{kQueuers};
  for (int q = 0; q < kQueuers; ++q)
    threads.emplace_back([&, q] {
      for (int i = 0; i < kPerQueuer; ++i) t.QueueAdd("Command=StartNow|Player=p" + std::to_string(q * kPerQueuer + i));
      queuersLeft--;
    });
  std::set<std::string> seen;
  std::thread drainer([&] {
    for (;;) {
      std::string c = t.QueueNext();
      if (!c.empty()) {
        seen.insert(c);
        drained++;
        continue;
      }
      if (queuersLeft.load() == 0 && t.QueueEmpty()) break;
      std::this_thread::yield();
    }
  });

  threads[0].join();
  threads[1].join();
  for (size_t i = 10; i < threads.size(); ++i) threads[i].join();
  drainer.join();
  stop = true;
  for (size_t i = 2; i < 10; ++i) threads[i].join();

  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(drained.load(), kQueuers * kPerQueuer);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kQueuers * kPerQueuer));
  EXPECT_TRUE(t.QueueEmpty());
}

}  // namespace
