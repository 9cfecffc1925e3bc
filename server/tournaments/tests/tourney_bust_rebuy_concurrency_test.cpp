// Two tournament tables deal hands on their own threads, short stacks bust
// and buy back in (real bookings on Accounts.db, the TRun crash state in
// each commit), while other threads read both tables' packets and the
// entrants' published stacks and purchase counts under the tournament's
// lock. Under ThreadSanitizer the stacks, purchase counts and crash state
// written by one table race with nothing another thread reads; every
// booking keeps players plus house constant.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tests/support/table_test_env.h"
#include "server/tournaments/tourney_crash_files.h"

namespace {

using tabletest::TableEnv;
using tabletest::WaitFor;

class TourneyBustRebuyConcurrency : public AccountsFixture {};

// Adds up all six amounts GetAll fills in, so a booking that moves money from one of them to
// another leaves the sum unchanged.
TMoney Total() {
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  return m + r + k + t + f + p;
}

TEST_F(TourneyBustRebuyConcurrency, TwoTablesBustAndRebuyWhilePacketsAreRead) {
  ASSERT_TRUE(Load());
  // The count is atomic because both table threads draw hand numbers from it, and the lambda holds
  // its own shared_ptr so the count lives as long as the installed source does. The first number
  // drawn is 1.
  auto count = std::make_shared<std::atomic<int64_t>>(0);
  SetHandNumberSource([count] { return ++*count; });
  TManualClock clock;
  TScopedClock scoped{&clock};
  Setting::CrashRecovery.SetsValue("Yes");
  {
    TableEnv env;
    TTournament& t = env.T();
    t.SetTurnClock(2);
    t.SetLevel(1);
    // Sixty chips are three big blinds at the 10/20 set below, so a single all-in can bust a
    // player and lead to rebuys within a few hands.
    t.SetStartingChips(60);
    t.SetRebuyCost(WholeMoney(10));
    t.SetRebuyFee(WholeMoney(1));
    t.SetRebuyThreshold(60);
    t.SetMaxRebuys(-1);
    t.SetRebuyPeriod(true);
    t.SetPrimaryCurrency(true);
    {
      TWriteGuard g(t.TrnyLock());
      t.SmallBlinds = {10};
      t.BigBlinds = {20};
      t.Antes = {0};
      t.MaxLevel = 1;
      t.MinPrize = kMoneyUnit;
      t.CrashRunFile = TourneyCrashFileName("TRun", true, "T1");
    }
    std::vector<std::string> names;
    std::vector<std::shared_ptr<TTourneyTableImpl>> tables{env.Table(1), env.Table(2)};
    // Even i goes to table 1 and odd i to table 2, four players each: i = 5 is P6, at table 2,
    // seat 3. TableNum counts from 1 while the tables vector counts from 0.
    for (int i = 0; i < 8; ++i) {
      const std::string name = "P" + std::to_string(i + 1);
      names.push_back(name);
      auto* a = new TAccountData(name);
      ASSERT_TRUE(AccountList.AddKeyObject(name, a));
      SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
      TTourneyPlayer* p = env.Entrant(name, 60);
      p->LastChips = 60;
      p->TableNum = i % 2 + 1;
      p->SeatNum = i / 2 + 1;
      tables[static_cast<size_t>(i % 2)]->AssignSeat(p->SeatNum, p);
    }
    t.SetEntrants(8);
    t.SetPayout("1-100,100");
    t.CalcPrizePool(true);
    t.MarkEntrantsRunning();
    // Taken after the accounts are funded and before a table thread runs, so the later comparison
    // covers only what the tables book.
    const TMoney total0 = Total();

    std::atomic<int> hands{0};
    for (auto& tb : tables) {
      // The callback is set before its table's thread starts, so the thread never sees it half
      // written.
      tb->OnHandStep = [&] { ++hands; };
      tb->StartThread();
    }
    std::atomic<bool> stop{false};
    std::thread readers([&] {
      size_t n = 0;
      // The lock is taken afresh on each pass and released at its end, which lets the tables write
      // in between. Summing into n gives every read a use.
      while (!stop.load()) {
        for (auto& tb : tables) n += tb->GetTablePacket().size() + static_cast<size_t>(tb->Players(false));
        n += static_cast<size_t>(t.PlayersRemaining() + t.RebuyCount());
        TReadGuard g(t.TrnyLock());
        for (const auto& p : t.PlayerList) n += static_cast<size_t>(p->LastChips + p->RebuyCount);
      }
      EXPECT_GT(n, 0u);
    });
    // The fixed seed repeats the sequence of draws, but the thread interleaving still differs from
    // run to run.
    std::mt19937 rng(11);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hands.load() < 60 && t.PlayersRemaining() > 1 && std::chrono::steady_clock::now() < until) {
      const std::string& who = names[rng() % names.size()];
      // One draw picks the command for both tables: 0-44 calls, 45-69 raises to a whole starting
      // stack, 70-89 asks for a rebuy, 90-99 folds.
      const unsigned r = rng() % 100;
      for (auto& tb : tables) {
        if (r < 45)
          tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=Call|Amount=0");
        else if (r < 70)
          tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=Raise|Amount=" + CurrToText(WholeMoney(60)));
        else if (r < 90)
          tb->QueueAdd("Command=Rebuy|Player=" + who);
        else
          tb->QueueAdd("Command=ButtonClick|Player=" + who + "|Button=Fold|Amount=");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    t.SetRebuyPeriod(false);
    // Both tables are told to stop before either is waited for, so they wind down together while
    // the readers keep reading.
    for (auto& tb : tables) tb->StopThread();
    for (auto& tb : tables) ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }, 20000));
    stop.store(true);
    // The readers hold references to the tables and the tournament, so they must be joined before
    // this scope ends.
    readers.join();
    EXPECT_GE(hands.load(), 5) << "hands were dealt";
    EXPECT_GT(t.RebuyCount(), 0) << "somebody bought back in";
    EXPECT_EQ(Total(), total0);
    for (auto& tb : tables)
      for (int s = 1; s <= 9; ++s) tb->ClearSeat(s);
  }
  // The accounts go only after the inner scope has destroyed the table environment. The setting
  // and the number source outlive the test, so they are put back for whatever runs next in the
  // process.
  AccountList.Clear(true);
  Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
  SetHandNumberSource(nullptr);
}

}  // namespace
