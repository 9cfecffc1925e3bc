// A tournament table waits out a break on its own thread while other threads
// ask it for the chop offer's refresh (as the tournament does when it opens
// the offer), queue chop, end-break and rebuy commands, and flip the offer.
// The refresh is run by the table's own thread, the votes land on the seats,
// and under ThreadSanitizer no seat field races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/tournaments/tests/support/table_test_env.h"

using namespace tabletest;

namespace {

TEST(TourneyTableMoneyConcurrency, ChopRefreshFromOtherThreadsRunsOnTheTable) {
  TableEnv env;
  auto tb = env.Table();
  std::vector<TTourneyPlayer*> seated;
  for (int s = 1; s <= 4; ++s) {
    seated.push_back(env.Entrant("P" + std::to_string(s)));
    tb->AssignSeat(s, seated.back());
  }
  env.T().SetRebuyCost(0);
  env.T().SetMaxRebuys(0);  // every rebuy request is refused by the limit, on the table's thread
  env.T().SetGameStatus(tsBreak);
  tb->StartThread();
  ASSERT_TRUE(WaitFor([&] { return tb->OnBreak(); }));

  const int kRounds = 400;
  std::thread tourney([&] {
    for (int i = 0; i < kRounds; ++i) {
      TWriteGuard g(env.T().TrnyLock());
      env.T().SetICMChopOK(i % 3 != 0);
      tb->ICMChopUpdate();
    }
    TWriteGuard g(env.T().TrnyLock());
    env.T().SetICMChopOK(true);
    tb->ICMChopUpdate();
  });
  std::thread players([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string who = "P" + std::to_string(i % 4 + 1);
      tb->QueueAdd("Command=ICMChop|Player=" + who + "|Checked=Yes");
      tb->QueueAdd("Command=EndBreak|Player=" + who + "|Checked=" + (i % 2 ? "Yes" : "No"));
      tb->QueueAdd("Command=Rebuy|Player=" + who);
    }
  });
  std::thread readers([&] {
    for (int i = 0; i < kRounds; ++i) {
      (void)tb->GetTablePacket();
      (void)tb->Players(true);
    }
  });
  tourney.join();
  players.join();
  readers.join();
  for (int s = 1; s <= 4; ++s) tb->QueueAdd("Command=ICMChop|Player=P" + std::to_string(s) + "|Checked=Yes");
  // The table's thread drains everything; then the seats hold the last votes.
  ASSERT_TRUE(WaitFor([&] { return tb->QueueEmpty(); }));
  env.T().SetGameStatus(tsClosing);
  tb->StopThread();
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  for (TTourneyPlayer* p : seated) {
    EXPECT_TRUE(p->ICMChop) << p->Player;
    EXPECT_EQ(p->Chips, 1000);  // no rebuy was made
    EXPECT_TRUE(p->Rebuy.empty());
  }
}

}  // namespace
