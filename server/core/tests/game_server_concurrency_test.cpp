// Model: two threads call StartServer and StopServer(false) in a loop while
// a third samples the state. StartServer and StopServer are serialised, so
// there is never more than one timer thread, and the player sessions are
// never cleared while the game server is running (a second start must not
// reset logged-in players).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/core/game_server.h"
#include "server/core/timer_threads.h"
#include "server/core/global_var.h"
#include "support/server_hooks_fixture.h"

namespace {

using GameServerConcurrencyTest = GameServerFixture;

TEST_F(GameServerConcurrencyTest, StartAndStopFromTwoThreads) {
  std::atomic<bool> done{false};
  std::atomic<int> starts{0};
  auto worker = [&] {
    for (int i = 0; i < 12; ++i) {
      if (StartServer().empty()) ++starts;
      StopServer(false);
      StartServer();
    }
  };
  std::thread sampler([&] {
    while (!done) EXPECT_LE(LiveTimerThreads(), 1);
  });
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  done = true;
  sampler.join();
  StopServer(true);
  EXPECT_GT(starts.load(), 0);
  EXPECT_EQ(clearsWhileLive_.load(), 0);
  EXPECT_EQ(LiveTimerThreads(), 0);
  EXPECT_FALSE(GlobalVar.Running());
}

}  // namespace
