// Hands on a tournament table's own thread while player sessions and the
// tournament act from other threads.
//
// Model: the table's thread plays hands on the manual clock (every wait
// returns at once, so hands follow each other at full speed). The test's
// thread stands for the sessions and the tournament: it queues button
// clicks, sit-out boxes and "Ready" for every player, and pauses and resumes
// the tournament, at random. Between two hands (on the table's thread, where
// the seats may be read) the chips of all entrants must equal those issued;
// the table then stops in the middle of whatever it was doing. Under
// ThreadSanitizer this shows the command queue, the tournament's status and
// the paused turn clock share nothing unguarded with the hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/tournaments/tests/support/table_test_env.h"

namespace {

using tabletest::TableEnv;
using tabletest::WaitFor;

TEST(TourneyHandConcurrency, HandsWhileCommandsAndPausesArrive) {
  auto count = std::make_shared<std::atomic<int64_t>>(0);
  SetHandNumberSource([count] { return ++*count; });
  TManualClock clock;
  TScopedClock scoped{&clock};
  {
    TableEnv env;
    std::vector<TTourneyPlayer*> players;
    auto tb = env.FixedLevelTable(4, 1000, players);
    std::vector<std::string> names;
    for (TTourneyPlayer* p : players) names.push_back(p->Player);
    std::atomic<int> hands{0}, wrong{0};
    // Between hands, on the table's thread.
    tb->OnHandStep = [&] {
      TMoney n = tb->ChipsResigned();
      for (TTourneyPlayer* p : players) n += p->Chips;
      if (n != 4000) ++wrong;
      ++hands;
    };
    tb->StartThread();
    std::mt19937 rng(7);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hands.load() < 40 && std::chrono::steady_clock::now() < until) {
      const std::string& who = names[rng() % names.size()];
      const unsigned r = rng() % 100;
      if (r < 60)
        tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=" + (r < 40 ? "Call" : "Check") + "|Amount=0");
      else if (r < 75)
        tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=Raise|Amount=" +
                     CurrToText(WholeMoney(40 + rng() % 100)));
      else if (r < 80)
        tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=Fold|Amount=");
      else if (r < 85)
        tb->QueueAdd("Command=SitOut|Player=" + who + "|Box=SitHand|Checked=" + (r < 83 ? "Yes" : "No"));
      else if (r < 90)
        tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=Ready|Amount=");
      else if (r < 93)
        tb->QueueAdd("Command=Reconnect|Player=" + who);
      else if (r < 96)
        env.T().SetGameStatus(tsPaused);
      else
        env.T().SetGameStatus(tsPlaying);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    env.T().SetGameStatus(tsPlaying);
    tb->StopThread();
    ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }, 20000));
    EXPECT_GE(hands.load(), 5) << "hands were dealt";
    EXPECT_EQ(wrong.load(), 0) << "chips between hands";
    for (int s = 1; s <= 9; ++s) tb->ClearSeat(s);
  }
  SetHandNumberSource(nullptr);
}

}  // namespace
