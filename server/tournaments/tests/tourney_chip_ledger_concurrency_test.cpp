// A field on three real tournament tables, each dealing on its own thread,
// played to its winner by a bot thread's random commands for seated players:
// balancing moves players between threads and breaks tables, busted players
// rebuy, and the break sells add-ons. Afterwards the tables' history files,
// merged by hand number, account for every stack: each seat line shows what
// the player's last hand (at any table) left him with plus what he bought
// since; the winner holds every chip issued and players plus house end where
// they began. Under ThreadSanitizer the moves, purchases and stacks race
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tests/support/chip_ledger.h"
#include "server/tournaments/tests/support/table_test_env.h"

namespace {

using tabletest::TableEnv;
using tabletest::WaitFor;

class TourneyChipLedgerConcurrency : public AccountsFixture {};

TMoney HouseTotal() {
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  return m + r + k + t + f + p;
}

TEST_F(TourneyChipLedgerConcurrency, StacksFollowPlayersBetweenTableThreads) {
  ASSERT_TRUE(Load());
  auto count = std::make_shared<std::atomic<int64_t>>(0);
  SetHandNumberSource([count] { return ++*count; });
  TManualClock clock;
  TScopedClock scoped{&clock};
  constexpr int kEntrants = 20, kStart = 300, kAddOn = 600;
  {
    TableEnv env;
    TTournament& t = env.T();
    t.SetTurnClock(1);
    t.SetLevel(1);
    t.SetSeatsPerTable(7);
    t.SetStartingChips(kStart);
    t.SetRebuyCost(WholeMoney(10));
    t.SetRebuyFee(WholeMoney(1));
    t.SetRebuyThreshold(kStart);
    t.SetMaxRebuys(-1);
    t.SetRebuyPeriod(true);
    t.SetAddOnChips(kAddOn);
    t.SetPrimaryCurrency(true);
    constexpr int kLevels = 8;
    {
      TWriteGuard g(t.TrnyLock());
      t.SmallBlinds = {10, 20, 50, 100, 200, 500, 1000, 2000};
      t.BigBlinds = {20, 40, 100, 200, 400, 1000, 2000, 4000};
      t.Antes = {0, 0, 10, 25, 50, 100, 200, 500};
      t.MaxLevel = kLevels;
      t.MinPrize = kMoneyUnit;
    }
    std::vector<std::shared_ptr<TTourneyTableImpl>> tables{env.Table(1), env.Table(2), env.Table(3)};
    std::vector<std::string> names;
    for (int i = 0; i < kEntrants; ++i) {
      const std::string name = "P" + std::to_string(i + 1);
      names.push_back(name);
      auto* a = new TAccountData(name);
      ASSERT_TRUE(AccountList.AddKeyObject(name, a));
      SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
      TTourneyPlayer* p = env.Entrant(name, kStart);
      p->LastChips = kStart;
      p->Status = ssPlaying;
      p->TableNum = i % 3 + 1;
      p->SeatNum = i / 3 + 1;
      tables[static_cast<size_t>(i % 3)]->AssignSeat(p->SeatNum, p);
    }
    t.SetEntrants(kEntrants);
    t.SetPayout("1-1000,50,30,20");
    t.CalcPrizePool(true);
    t.MarkEntrantsRunning();
    const TMoney money0 = HouseTotal();

    std::atomic<int> hands{0};
    for (auto& tb : tables) {
      tb->OnHandStep = [&] { ++hands; };
      tb->StartThread();
    }
    // The bots: random actions for random players at every table (a table
    // ignores a player it does not seat); the blinds rise with the hands, the
    // rebuys end at the break, which sells add-ons.
    std::mt19937 rng(5);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool breakDone = false;
    while (t.PlayersRemaining() > 0 && std::chrono::steady_clock::now() < until) {
      const int h = hands.load();
      t.SetLevel(std::min(kLevels, 1 + h / 10));
      if (!breakDone && h >= 40) {
        breakDone = true;
        t.SetAddOnPeriod(true);
        t.SetGameStatus(tsBreak);
        t.WakeTables();
        for (const auto& who : names)
          for (auto& tb : tables) tb->QueueAdd("Command=AddOn|Player=" + who);
        // Every table still playing reaches the break before it ends.
        WaitFor([&] {
          for (auto& tb : tables)
            if (tb->Players(false) > 0 && !tb->OnBreak()) return false;
          return true;
        }, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t.SetAddOnPeriod(false);
        t.SetRebuyPeriod(false);
        t.SetGameStatus(tsPlaying);
        t.WakeTables();
      }
      // A seated player of a random table (a seat is published with its
      // player's name set, and the name never changes).
      auto& tb = tables[rng() % tables.size()];
      std::vector<std::string> seated;
      for (int s = 1; s <= tb->SeatCount(); ++s)
        if (TTourneyPlayer* p = tb->SeatPlayer(s)) seated.push_back(p->Player);
      if (seated.empty()) continue;
      const std::string& who = seated[rng() % seated.size()];
      const unsigned r = rng() % 100;
      std::string cmd = "Command=ButtonClick|Player=" + who + "|Button=";
      if (r < 40)
        cmd += "Call|Amount=0";
      else if (r < 60)
        cmd += "Raise|Amount=" + CurrToText(WholeMoney(100 * (1 + h / 10)));
      else if (r < 70)
        cmd += "Rebuy|Amount=";
      else if (r < 78)
        cmd += "Double Rebuy|Amount=";
      else if (r < 85)
        cmd = "Command=Rebuy|Player=" + who;
      else if (r < 92)
        cmd += "Ready|Amount=";
      else
        cmd += "Fold|Amount=";
      tb->QueueAdd(cmd);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(t.PlayersRemaining(), 0) << "the field was played out (" << hands.load() << " hands)";
    for (auto& tb : tables) tb->StopThread();
    for (auto& tb : tables) ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }, 20000));

    tabletest::TChipLedger ledger(kStart, kAddOn);
    ledger.ReadByHandNumber(env.Folder() + "HandHistory");
    for (const auto& f : ledger.Faults) ADD_FAILURE() << f;
    EXPECT_GT(ledger.Hands, 10);
    EXPECT_GT(ledger.Carried, 0) << "stacks carried to another table";
    EXPECT_GT(ledger.Rebuys, 0);
    {
      TReadGuard g(t.TrnyLock());
      const int64_t issued = int64_t{kEntrants + t.RebuyCount()} * kStart + int64_t{t.AddOnCount()} * kAddOn;
      EXPECT_EQ(ledger.AddOns, t.AddOnCount());
      EXPECT_EQ(ledger.Rebuys, t.RebuyCount());
      int64_t held = 0;
      for (const auto* list : {&t.PlayerList, &t.FinishedList})
        for (const auto& p : *list) {
          held += p->Chips;
          if (ledger.Knows(p->Player)) {
            EXPECT_EQ(p->Chips, ledger.Of(p->Player).Stack) << p->Player;
          }
          if (p->Place == 1) {
            EXPECT_EQ(p->Chips, issued) << p->Player << " won holding every chip";
          }
        }
      EXPECT_EQ(held, issued);
    }
    EXPECT_EQ(HouseTotal(), money0) << "players plus house";
    std::cout << ledger.Hands << " hands, " << ledger.Moves << " moves, " << ledger.Carried
              << " stacks carried to another table, " << ledger.Rebuys << " rebuys, " << ledger.AddOns << " add-ons\n";
    for (auto& tb : tables)
      for (int s = 1; s <= tb->SeatCount(); ++s) tb->ClearSeat(s);
  }
  AccountList.Clear(true);
  SetHandNumberSource(nullptr);
}

}  // namespace
