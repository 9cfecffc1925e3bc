// Model: two threads call StartServer and StopServer(false) in a loop while
// a third samples the state. StartServer and StopServer are serialised, so
// there is never more than one timer thread, and the player sessions are
// never cleared while the game server is running (a second start must not
// reset logged-in players). And a stop waits for tables that close on
// their own threads and posts the callbacks they queue while closing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/http_client/tests/support/local_http_server.h"
#include "server/core/callbacks.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/timer_threads.h"
#include "support/fake_games.h"
#include "support/log_test_support.h"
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

// Sets callback settings for one test and puts the defaults back.
struct CallbackSettingsGuard {
  std::vector<TSysVar*> touched = {&Setting::CallbackEnable, &Setting::CallbackURL,
                                   &Setting::CallbackRingGameStop, &Setting::CallbackRingGameLeave,
                                   &Setting::CallbackTourneyFinish};
  explicit CallbackSettingsGuard(const std::string& URL) {
    for (TSysVar* s : touched) s->SetsValue("Yes");
    Setting::CallbackURL.SetsValue(URL);
  }
  ~CallbackSettingsGuard() {
    for (TSysVar* s : touched) s->SetsValue(s->Default());
  }
};

// A table closing in the middle of a hand queues its RingGameStop and the
// void's RingGameLeave callbacks from its own thread while the server stops,
// after the 250 ms pause; a tournament likewise its last events. The stop
// waits for the closes and posts those events before the sender ends.
TEST_F(GameServerConcurrencyTest, StopWaitsForClosingGamesAndPostsTheirLastCallbacks) {
  dvtest::TempDir dir;
  dvtest::LocalHttpServer srv(dir.Path() + "rec");
  CallbackSettingsGuard settings(srv.Url());
  auto* table = new FakeRingGame("Table 1", rsRunning, 3);
  table->closeOnStop = false;
  ASSERT_TRUE(RingGameList().AddKeyObject("Table 1", table));
  auto* trny = new FakeTournament("Sunday", tsPlaying);
  trny->remaining = 2;
  trny->closeOnStop = false;
  ASSERT_TRUE(TournamentList().AddKeyObject("Sunday", trny));
  ASSERT_EQ(StartServer(), "");
  std::thread closer([&] {
    auto told = [table] {
      std::lock_guard<std::mutex> l(table->mu);
      return !table->stopped.empty();
    };
    while (!told()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    QueueCallback(TCallbackEvent("RingGameStop").Add("Name", "Table 1"));
    for (const char* p : {"Ann", "Bob", "Cy"})
      QueueCallback(TCallbackEvent("RingGameLeave").Add("Name", "Table 1").Add("Player", p));
    table->status = rsClosed;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QueueCallback(TCallbackEvent("TourneyFinish").Add("Name", "Sunday"));
    trny->status = tsClosed;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(StopServer(true), "");
  const auto took = std::chrono::steady_clock::now() - start;
  closer.join();
  EXPECT_GE(took, std::chrono::milliseconds(800));
  EXPECT_LT(took, std::chrono::milliseconds(kStopCloseWaitMs));
  std::vector<std::string> posted;
  for (const auto& r : srv.Requests()) {
    ASSERT_GE(r.fields.size(), 2u);
    posted.push_back(r.fields[0].second + " " + r.fields[1].second + " " +
                     (r.fields[0].second == "RingGameLeave" ? r.fields[2].second : ""));
  }
  EXPECT_EQ(posted, (std::vector<std::string>{"RingGameStop Table 1 ", "RingGameLeave Table 1 Ann",
                                              "RingGameLeave Table 1 Bob", "RingGameLeave Table 1 Cy",
                                              "TourneyFinish Sunday "}));
  EXPECT_EQ(LogData.GetAllErrors().find("still closing"), std::string::npos) << LogData.GetAllErrors();
}

}  // namespace
