// Model: six producer threads hand events in without pause (as connection,
// table and timer threads do) while the game server's callback sender is
// started and stopped over and over, and another thread flips the reset
// flag and asks the lobby-chat filter. Proves that a producer only ever
// reaches a live manager (no use after free under AddressSanitizer), that
// nothing races (ThreadSanitizer), and that a stop never waits on a pause.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/core/callbacks.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"

TEST(CallbacksConcurrency, ProducersNeverTouchAFreedManager) {
  dvtest::TempDir dir;
  TLogOptions o;
  o.folder = dir.Path() + "Logs/";
  TLogData log(o);
  log.Start();
  Setting::CallbackEnable.SetsValue("Yes");
  Setting::CallbackHand.SetsValue("Yes");
  Setting::CallbackFileSave.SetsValue("Yes");
  Setting::CallbackURL.SetsValue("http://127.0.0.1:1/");  // refused at once
  Setting::CallbackLobbyChatRegEx.SetsValue("^!");
  std::atomic<bool> done{false};
  std::atomic<long> handed{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < 6; ++t)
    producers.emplace_back([&, t] {
      while (!done) {
        QueueCallback(TCallbackEvent("Hand").Add("Hand", t).Add("Table", "Table 1"));
        ++handed;
      }
    });
  std::thread other([&] {
    while (!done) {
      SetCallbackReset();
      (void)CallbackLobbyChatMatch("!go");
      (void)CallbackWanted("Hand");
    }
  });
  for (int round = 0; round < 15; ++round) {
    TCallbackThread sender(DefaultHttpClientOptions(), log);
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 250 : 20));
  }
  done = true;
  for (auto& p : producers) p.join();
  other.join();
  EXPECT_EQ(CurrentCallbackManager(), nullptr);
  EXPECT_GT(handed.load(), 0);
  log.Stop();
  for (TSysVar* s : {&Setting::CallbackEnable, &Setting::CallbackHand, &Setting::CallbackFileSave,
                     &Setting::CallbackURL, &Setting::CallbackLobbyChatRegEx})
    s->SetsValue(s->Default());
}
