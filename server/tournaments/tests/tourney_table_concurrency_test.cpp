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

#include "server/core/random_source.h"
#include "server/core/tests/support/thread_wakes.h"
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

// A table waiting on a player's turn has nothing due but the clock's next
// second: its thread sleeps through the 10 ms passes (polling them, it would
// sleep a hundred times a second). A wait with nothing due ends at once when
// a command comes or the thread is asked to stop. The bounds are far apart
// (a signal against a 30 s step, 10 sleeps a second against 100), so a loaded
// machine does not decide the result.
TEST(TourneyTableConcurrency, ATableWithNothingDueSleepsUntilWoken) {
  using namespace std::chrono;
  struct TNumbers {  // the hands' numbers without the system database
    TNumbers() { SetHandNumberSource([n = int64_t{0}]() mutable { return ++n; }); }
    ~TNumbers() { SetHandNumberSource(nullptr); }
  } numbers;
  TableEnv env;
  std::vector<TTourneyPlayer*> players;
  auto tb = env.FixedLevelTable(2, 1000, players);
  env.T().SetTurnClock(60);
  // The waits themselves, on the test's thread: the table's is not running.
  tb->WaitStep(1);  // takes any signal left from setting the table up
  std::thread queuer([&tb] {
    std::this_thread::sleep_for(milliseconds(50));
    tb->QueueAdd("Command=SitOut|Player=P1|Box=SitHand|Checked=No");
  });
  auto t0 = steady_clock::now();
  tb->WaitStep(30000);
  queuer.join();
  EXPECT_LT(steady_clock::now() - t0, seconds(15));
  tb->ProcessQueue();  // executes the command
  EXPECT_TRUE(tb->QueueEmpty());
  tb->WaitStep(1);  // the plain step after a command

  // The thread in a hand: the first turn waits for a player who never acts.
  tb->StartThread();
  const auto turn = [&tb] {
    const std::string p = tb->GetTablePacket();
    const size_t at = p.find("\nTurn=");
    return at != std::string::npos && p.compare(at + 6, 1, "0") != 0;
  };
  ASSERT_TRUE(WaitFor(turn, 30000)) << tb->GetTablePacket();
  ASSERT_GE(testsupport::ThreadSleeps("DV_TrnyTable"), 0);
  EXPECT_LT(testsupport::SleepsPerWindow("DV_TrnyTable", seconds(2)), 20);
  EXPECT_TRUE(turn());  // still the same turn: a minute on its clock

  t0 = steady_clock::now();
  tb->StopThread();
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }, 30000));
  EXPECT_LT(steady_clock::now() - t0, seconds(15));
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
