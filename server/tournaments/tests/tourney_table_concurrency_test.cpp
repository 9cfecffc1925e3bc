// A tournament table waits out a break on its own thread while other threads
// queue commands, balance players in and out of it (queue, list, clear),
// write hand-history lines, and read its packet, counts and flags. Nobody is
// lost or seated twice, every command is served, and under ThreadSanitizer
// no access races.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "server/tournaments/tests/support/table_test_env.h"

using namespace tabletest;

namespace {

TEST(TourneyTableConcurrency, WaitingTableServesOtherThreads) {
  TableEnv env;
  auto tb = env.Table();
  std::vector<TTourneyPlayer*> pool;
  for (int i = 0; i < 30; ++i) pool.push_back(env.Entrant("P" + std::to_string(i)));
  for (int s = 1; s <= 4; ++s) tb->AssignSeat(s, pool[static_cast<size_t>(s - 1)]);
  std::vector<TTourneyPlayer*> spare(pool.begin() + 4, pool.end());
  env.T().SetGameStatus(tsBreak);
  tb->StartThread();
  ASSERT_TRUE(WaitFor([&] { return tb->OnBreak(); }));

  std::atomic<bool> stop{false};
  const int kRounds = 300;
  std::thread commands([&] {
    for (int i = 0; i < kRounds * 4; ++i)
      tb->QueueAdd("Command=SitOut|Player=P" + std::to_string(i % 4) + "|Box=SitHand|Checked=" +
                   (i % 2 ? "Yes" : "No"));
  });
  std::thread balancer([&] {
    // As balancing does: under the tournament's lock, queue a player on the
    // table, list its players (which seats the queued), move one away.
    for (int i = 0; i < kRounds; ++i) {
      TWriteGuard g(env.T().TrnyLock());
      if (!spare.empty() && tb->Players(false) < 9) {
        TTourneyPlayer* p = spare.back();
        spare.pop_back();
        p->TableNum = 1;
        p->TableLast = 2;
        p->SeatNum = 0;
        tb->AddNewPlayer(p);
      }
      std::vector<TTourneyPlayer*> list;
      tb->GetPlayerList(list);
      if (list.size() > 6) {
        TTourneyPlayer* p = list.front();
        tb->ClearSeat(p->SeatNum);
        p->TableNum = 2;
        spare.push_back(p);
      }
    }
  });
  std::thread history([&] {
    for (int i = 0; i < kRounds; ++i) tb->HandHistory("chat line " + std::to_string(i));
  });
  std::thread readers([&] {
    size_t bytes = 0;
    while (!stop.load()) {
      bytes += tb->GetTablePacket().size();
      bytes += static_cast<size_t>(tb->Players(false) + tb->IsSeated("p3") + tb->OnBreak() + tb->OnSync());
      bytes += tb->GetHandNumber().size() + tb->GetStakesBanner().size() + tb->GraphicID().size();
      bytes += tb->ShortType().size();
    }
    EXPECT_GT(bytes, 0u);
  });
  commands.join();
  balancer.join();
  history.join();
  ASSERT_TRUE(WaitFor([&] { return tb->QueueEmpty() && !tb->PlayersQueued(); }));
  stop.store(true);
  readers.join();

  // Everybody is either seated once or spare.
  std::multiset<TTourneyPlayer*> seen(spare.begin(), spare.end());
  for (int s = 1; s <= 9; ++s)
    if (TTourneyPlayer* p = tb->SeatPlayer(s)) {
      seen.insert(p);
      EXPECT_EQ(p->SeatNum, s);
    }
  EXPECT_EQ(seen.size(), pool.size());
  EXPECT_EQ(std::set<TTourneyPlayer*>(seen.begin(), seen.end()).size(), pool.size());
  EXPECT_TRUE(tb->OnBreak());

  env.T().SetGameStatus(tsPlaying);
  tb->StopThread();
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  EXPECT_GE(tb->HHCacheLines().size(), static_cast<size_t>(kRounds));
}

// Threads start, fail, stop and close while other threads read the tables
// and the tournament changes status.
TEST(TourneyTableConcurrency, ThreadLifeUnderReaders) {
  TableEnv env;
  auto failing = env.Table(1);
  auto stopping = env.Table(2);
  for (auto* tb : {failing.get(), stopping.get()}) {
    tb->SetDealsHands(false);  // the passes between hands only
    tb->AssignSeat(1, env.Entrant("A" + std::to_string(tb->TableNum())));
    tb->AssignSeat(2, env.Entrant("B" + std::to_string(tb->TableNum())));
  }
  std::atomic<int> steps{0};
  failing->OnHandStep = [&] {
    if (steps.fetch_add(1) >= 2) throw std::runtime_error("late failure");
  };
  std::atomic<bool> stop{false};
  std::thread readers([&] {
    size_t n = 0;
    while (!stop.load())
      for (auto* tb : {failing.get(), stopping.get()})
        n += tb->GetTablePacket().size() + static_cast<size_t>(tb->HasClosed() + tb->OnPause() + tb->Players(true));
    EXPECT_GT(n, 0u);
  });
  std::thread status([&] {
    for (int i = 0; i < 20 && !stop.load(); ++i) {
      env.T().SetGameStatus(i % 2 ? tsBreak : tsPlaying);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    env.T().SetGameStatus(tsPlaying);
  });
  failing->StartThread();
  stopping->StartThread();
  ASSERT_TRUE(WaitFor([&] { return failing->HasClosed(); }, 10000));
  stopping->StopThread();
  ASSERT_TRUE(WaitFor([&] { return stopping->HasClosed(); }, 10000));
  stop.store(true);
  readers.join();
  status.join();
  EXPECT_EQ(env.Push().ErrorsWith("Tournament table error for T1 - Table 1: late failure"), 1);
  EXPECT_EQ(env.T().GetAccessCount(), 0);
}

}  // namespace
