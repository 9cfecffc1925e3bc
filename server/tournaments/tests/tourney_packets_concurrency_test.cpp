// Concurrency model of the tournament's packets and what it tells consoles.
// Four builder threads rebuild the player packet while changing the chips;
// a console implementation records every player list pushed to it while
// holding its own "session" lock; two console threads, like an area's init
// command, hold that session lock and read the tournament inside it
// (console before tournament); readers copy the packets all along.
// Proven: no deadlock (the tournament never holds its lock while it pushes;
// a watchdog aborts after 60 s), the pushes arrive in the order the lists
// were built, and the last list pushed is the tournament's final one.
// Also run under TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/console_push.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/tournaments/tests/support/watchdog.h"
#include "server/tournaments/tournament.h"
#include "shared/string_list.h"

namespace {

// Records the player lists; SessionLock stands for a console session's lock.
class TRecordingPush : public dvtest::RecordingPush {
 public:
  std::mutex SessionLock;
  std::vector<std::string> Pushed;  // guarded by SessionLock

  void SendTournamentsPlaying(const std::string&, const TStringList& Lines) override {
    std::lock_guard g(SessionLock);
    Pushed.push_back(Lines.Text());
  }
};

TEST(TourneyPacketsConcurrency, PushesAfterTheLockInBuildOrder) {
  TWatchdog dog(std::chrono::seconds(60), "tournament packets concurrency test");
  auto push = std::make_shared<TRecordingPush>();
  RegisterConsolePush(push);
  TTournament t("Conc", "");
  t.SetGameStatus(tsPlaying);
  {
    TWriteGuard g(t.TrnyLock());
    for (int i = 0; i < 20; ++i) t.PlayerList.push_back(std::make_unique<TTourneyPlayer>("P" + std::to_string(i), 0));
  }
  constexpr int kBuilders = 4, kRounds = 200;
  std::atomic<int64_t> stamp{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int b = 0; b < kBuilders; ++b)
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        {
          TWriteGuard g(t.TrnyLock());
          // A rising stamp in every list, so build order is visible.
          t.PlayerList.front()->LastChips = ++stamp;
        }
        t.SetPlayerPacket();
      }
    });
  for (int c = 0; c < 2; ++c)
    threads.emplace_back([&] {
      while (!stop) {
        {
          std::lock_guard g(push->SessionLock);
          volatile size_t n = t.GetPlayerInfo().size();
          (void)n;
        }
        // A console does other work between commands (and an unfair mutex
        // would otherwise let two tight loops starve the pushes).
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  threads.emplace_back([&] {
    while (!stop) {
      volatile size_t n = t.GetPlayerPacket().size() + t.GetStatusInfo().size();
      (void)n;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  for (int b = 0; b < kBuilders; ++b) threads[static_cast<size_t>(b)].join();
  stop = true;
  for (size_t i = kBuilders; i < threads.size(); ++i) threads[i].join();
  RegisterConsolePush(nullptr);

  std::lock_guard g(push->SessionLock);
  ASSERT_FALSE(push->Pushed.empty());
  int64_t last = -1;
  for (const auto& text : push->Pushed) {
    TStringList l(text);
    int64_t v = std::stoll(l.Values("Chips1"));
    EXPECT_GE(v, last) << "a later list lost to an earlier one";
    last = v;
  }
  EXPECT_EQ(push->Pushed.back(), t.GetPlayerInfo());
}

}  // namespace
