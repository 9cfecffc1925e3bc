// The hand cache of a tournament table while other threads write to its
// hand history: the table's thread plays hands on the manual clock while the
// test's thread writes chat lines (as a session's chat does, through
// HandHistory) and clicks buttons. Every finished hand's cached text must be
// one unbroken stretch of the history file - the chat lines written during
// the hand included, in the file's order. Under ThreadSanitizer this shows
// the hand's recorded lines are shared only under the table's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/ring/hand_cache.h"
#include "server/tournaments/tests/support/table_test_env.h"

namespace {

using tabletest::TableEnv;
using tabletest::WaitFor;

TEST(TourneyHandCacheConcurrency, CachedHandsAreTheFilesBlocksWhileChatIsWritten) {
  constexpr int64_t kBase = 8'200'000;  // numbers no other case of this program draws
  auto count = std::make_shared<std::atomic<int64_t>>(kBase);
  SetHandNumberSource([count] { return ++*count; });
  TManualClock clock;
  TScopedClock scoped{&clock};
  {
    TableEnv env;
    std::vector<TTourneyPlayer*> players;
    auto tb = env.FixedLevelTable(4, 1000, players);
    std::vector<std::string> names;
    for (TTourneyPlayer* p : players) names.push_back(p->Player);
    std::atomic<int> hands{0};
    tb->OnHandStep = [&] { ++hands; };
    tb->StartThread();
    std::mt19937 rng(11);
    int lines = 0;
    // Until 15 hands and one cached hand with a chat line in it: on a loaded
    // machine the first 15 hands can all fall between the chat lines. The
    // last bound is a generous deadline.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto chatCached = [&] {
      for (int64_t n = kBase + 1; n <= count->load(); ++n)
        if (HandCacheGet(std::to_string(n)).find(": \"chat ") != std::string::npos) return true;
      return false;
    };
    bool chatSeen = false;
    for (int i = 0; (hands.load() < 15 || !chatSeen) && std::chrono::steady_clock::now() < until; ++i) {
      if (i % 256 == 255) chatSeen = chatCached();
      const std::string& who = names[rng() % names.size()];
      if (rng() % 2)
        tb->HandHistory(who + ": \"chat " + std::to_string(++lines) + "\"");
      else
        tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=" + (rng() % 3 ? "Call" : "Check") +
                     "|Amount=0");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    tb->StopThread();
    ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }, 20000));
    ASSERT_GE(hands.load(), 3) << "hands were dealt";

    std::string file;
    for (const auto& f : std::filesystem::directory_iterator(env.Folder() + "HandHistory"))
      if (f.path().filename().string().find("T1 - Table 1") != std::string::npos)
        file = tabletest::ReadAll(f.path().string());
    int checked = 0, withChat = 0;
    for (int64_t n = kBase + 1; n <= count->load(); ++n) {
      const std::string cached = HandCacheGet(std::to_string(n));
      if (cached.empty()) continue;  // the hand the stop cut short
      ++checked;
      EXPECT_NE(cached.find("Hand #" + std::to_string(n) + "-"), std::string::npos) << cached;
      EXPECT_NE(cached.find("** Summary **"), std::string::npos) << cached;
      EXPECT_NE(file.find(cached), std::string::npos) << "hand " << n << " is not one stretch of the file:\n"
                                                       << cached;
      withChat += cached.find(": \"chat ") != std::string::npos;
    }
    EXPECT_GE(checked, 2);
    EXPECT_GE(withChat, 1) << "chat lines were written during hands";
    for (int s = 1; s <= 9; ++s) tb->ClearSeat(s);
  }
  SetHandNumberSource(nullptr);
}

}  // namespace
