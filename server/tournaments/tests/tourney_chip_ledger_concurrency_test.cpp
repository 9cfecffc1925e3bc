// A field on three real tournament tables, each dealing on its own thread,
// played to its winner by a bot thread's random commands for seated players:
// balancing moves players between threads and breaks tables, busted players
// rebuy, and the break sells add-ons. Afterwards the tables' history lines,
// in the order they were written, account for every stack: each seat line
// shows what the player's last hand (at any table) left him with plus what
// he bought since; the winner holds every chip issued and players plus house
// end where they began. Under ThreadSanitizer the moves, purchases and stacks
// race nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tests/support/chip_ledger.h"
#include "server/tournaments/tests/support/rebuy_field.h"

namespace {

using namespace tabletest;

class TourneyChipLedgerConcurrency : public AccountsFixture {};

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
    constexpr int kLevels = 8;
    RebuySettings(t, 7, kStart, kAddOn, -1, {10, 20, 50, 100, 200, 500, 1000, 2000},
                  {20, 40, 100, 200, 400, 1000, 2000, 4000}, {0, 0, 10, 25, 50, 100, 200, 500});
    t.SetRebuyPeriod(true);
    std::vector<std::shared_ptr<TTourneyTableImpl>> tables{env.Table(1), env.Table(2), env.Table(3)};
    for (int i = 0; i < kEntrants; ++i)
      SeatAt(*tables[static_cast<size_t>(i % 3)], i / 3 + 1, FundedEntrant(env, "P" + std::to_string(i + 1), kStart));
    StartField(t, kEntrants);
    const TMoney money0 = HouseTotal();

    // Every table's history lines in the order they are written, across
    // the threads.
    std::mutex linesMu;
    std::vector<std::pair<std::string, std::string>> lines;
    std::atomic<int> hands{0};
    for (auto& tb : tables) {
      tb->OnHandStep = [&] { ++hands; };
      tb->OnHistoryLine = [&, id = tb->GetTableID()](std::string_view Line) {
        std::lock_guard g(linesMu);
        lines.emplace_back(id, Line);
      };
      tb->StartThread();
    }
    // The bots: random actions for the seated players of a random table; the
    // blinds rise with the hands, the rebuys end at the break, which sells
    // add-ons.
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
        for (int i = 1; i <= kEntrants; ++i)
          for (auto& tb : tables) tb->QueueAdd("Command=AddOn|Player=P" + std::to_string(i));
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

    TChipLedger ledger(kStart, kAddOn);
    for (int i = 1; i <= kEntrants; ++i) ledger.Start("P" + std::to_string(i), kStart);
    for (const auto& [table, line] : lines) ledger.Line(table, line);
    for (const auto& f : ledger.Faults) ADD_FAILURE() << f;
    EXPECT_GT(ledger.Hands, 10);
    EXPECT_GT(ledger.Carried, 0) << "stacks carried to another table";
    EXPECT_GT(ledger.Rebuys, 0);
    {
      TReadGuard g(t.TrnyLock());
      const int64_t issued = IssuedChips(t, kEntrants);
      EXPECT_EQ(ledger.AddOns, t.AddOnCount());
      EXPECT_EQ(ledger.Rebuys, t.RebuyCount());
      for (const auto* list : {&t.PlayerList, &t.FinishedList})
        for (const auto& p : *list) {
          EXPECT_EQ(p->Chips, ledger.Of(p->Player).Stack) << p->Player;
          if (p->Place == 1) {
            EXPECT_EQ(p->Chips, issued) << p->Player << " won holding every chip";
          }
        }
      EXPECT_EQ(HeldChips(t), issued);
    }
    EXPECT_EQ(HouseTotal(), money0) << "players plus house";
    std::cout << ledger.Hands << " hands, " << ledger.Moves << " moves, " << ledger.Carried
              << " stacks carried to another table, " << ledger.Rebuys << " rebuys, " << ledger.AddOns << " add-ons\n";
    for (auto& tb : tables) {
      tb->OnHistoryLine = nullptr;
      for (int s = 1; s <= tb->SeatCount(); ++s) tb->ClearSeat(s);
    }
  }
  AccountList.Clear(true);
  SetHandNumberSource(nullptr);
}

}  // namespace
