// Two consoles pausing and resuming one table at once: every status change
// that answered success happened, and none overwrote another.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/admin/game_rules.h"
#include "server/core/dv_object_list.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/tournaments/tournament.h"

namespace {

class RingActionRace : public RingFixture {};

TEST_F(RingActionRace, PausesAndResumesFromTwoConsolesAreNeverLost) {
  ASSERT_TRUE(RingGameList().AddKeyObject("T", new TRingGame("T", "Administrator")));
  auto g = RingGameList().GetKeyObject<TRingGame>("T");
  g->SetGameStatus(rsRunning);
  std::atomic<int> pauses{0}, resumes{0};
  std::vector<std::thread> consoles;
  for (int c = 0; c < 3; ++c)
    consoles.emplace_back([&, c] {
      for (int i = 0; i < 200; ++i) {
        const TRingAction a = (i + c) % 2 ? TRingAction::PauseNow : TRingAction::Resume;
        if (RingGameAction(*g, a, "Administrator").empty()) ++(a == TRingAction::PauseNow ? pauses : resumes);
      }
    });
  for (auto& t : consoles) t.join();
  // From running, each pause that succeeded is matched by a resume, except
  // the one the table still shows.
  EXPECT_EQ(pauses.load() - resumes.load(), g->GameStatus() == rsPaused ? 1 : 0);
  EXPECT_GT(pauses.load(), 0);
}

TEST_F(RingActionRace, TournamentPausesRaceTheTournamentsOwnBreaks) {
  ASSERT_TRUE(TournamentList().AddKeyObject("T", new TTournament("T", "Administrator")));
  auto t = TournamentList().GetKeyObject<TTournament>("T");
  t->SetGameStatus(tsPlaying);
  std::atomic<int> pauses{0}, resumes{0}, breaks{0}, ends{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < 2; ++c)
    threads.emplace_back([&, c] {
      for (int i = 0; i < 200; ++i) {
        const TTrnyAction a = (i + c) % 2 ? TTrnyAction::PauseNow : TTrnyAction::Resume;
        // An empty answer is a status change that happened (a status read
        // before the call may be stale: the break can end meanwhile).
        if (TournamentAction(*t, a, "Administrator").empty()) ++(a == TTrnyAction::PauseNow ? pauses : resumes);
      }
    });
  // The tournament's own thread: breaks begin and end under the consoles.
  threads.emplace_back([&] {
    for (int i = 0; i < 400; ++i) {
      if (t->CompareSetGameStatus(tsPlaying, tsBreak)) ++breaks;
      if (t->CompareSetGameStatus(tsBreak, tsPlaying)) ++ends;
    }
  });
  for (auto& th : threads) th.join();
  EXPECT_EQ(breaks.load() - ends.load(), t->GameStatus() == tsBreak ? 1 : 0);
  EXPECT_EQ(pauses.load() - resumes.load(), t->GameStatus() == tsPaused ? 1 : 0);
  t->SetGameStatus(tsClosed);
  t.Release();
  TournamentList().Clear(true);
}

}  // namespace
