// Random-bot tournaments over real tournament tables (the one hand engine,
// real rebuy and add-on bookings on Accounts.db), one thread playing every
// table's passes in a random order on the manual clock, so balancing moves
// players and breaks tables between any two hands. After every pass at every
// table: the field holds the chips issued (entrants x starting chips plus
// every rebuy and add-on taken), each player's stack is what the tables'
// history files say it is, and each seat line - at his old table or a new
// one - shows the stack his last hand left him with plus what he bought
// since. Each run ends with one player holding every chip and the players'
// and house's money where it began.
//
// DV_CHIP_LEDGER_RUNS=n plays n random fields (2 to 10 tables) after the
// fixed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>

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
using tabletest::TChipLedger;

TMoney HouseTotal() {
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  return m + r + k + t + f + p;
}

// The manual clock with the bots' step after every wait.
struct BotClock : TManualClock {
  std::function<void()> Step;
  void SleepMs(int64_t Ms) override {
    TManualClock::SleepMs(Ms);
    if (Step) Step();
  }
};

struct TField {
  unsigned Seed;
  int Entrants;
  int SeatsPerTable;
  int64_t StartingChips;
};

struct TFieldResult {
  int Hands = 0, Moves = 0, Carried = 0, Rebuys = 0, AddOns = 0, Tables = 0;
};

class TourneyChipLedger : public AccountsFixture {
 protected:
  void TearDown() override {
    AccountList.Clear(true);
    SetHandNumberSource(nullptr);
    AccountsFixture::TearDown();
  }
  TFieldResult Play(const TField& F);
};

TFieldResult TourneyChipLedger::Play(const TField& F) {
  SCOPED_TRACE("seed " + std::to_string(F.Seed) + ", " + std::to_string(F.Entrants) + " players, " +
               std::to_string(F.SeatsPerTable) + " a table");
  TFieldResult res;
  std::mt19937 rng(F.Seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  SetHandNumberSource([n = int64_t{0}]() mutable { return ++n; });
  BotClock clock;
  TScopedClock scoped{&clock};
  TableEnv env("L" + std::to_string(F.Seed));
  TTournament& t = env.T();
  const int64_t addOnChips = 2 * F.StartingChips;
  constexpr int kLevels = 11;
  t.SetTurnClock(1);
  t.SetLevel(1);
  t.SetSeatsPerTable(F.SeatsPerTable);
  t.SetStartingChips(static_cast<int32_t>(F.StartingChips));
  t.SetRebuyCost(WholeMoney(10));
  t.SetRebuyFee(WholeMoney(1));
  t.SetRebuyThreshold(static_cast<int32_t>(F.StartingChips));
  t.SetMaxRebuys(pick(2) ? -1 : 3);
  t.SetRebuyPeriod(true);
  t.SetAddOnChips(static_cast<int32_t>(addOnChips));
  t.SetPrimaryCurrency(true);
  {
    TWriteGuard g(t.TrnyLock());
    t.SmallBlinds = {5, 10, 15, 25, 50, 100, 200, 400, 800, 1500, 3000};
    t.BigBlinds = {10, 20, 30, 50, 100, 200, 400, 800, 1600, 3000, 6000};
    t.Antes = {0, 0, 0, 5, 10, 25, 50, 100, 200, 400, 800};
    t.MaxLevel = kLevels;
    t.MinPrize = kMoneyUnit;
  }
  const int tableCount = (F.Entrants + F.SeatsPerTable - 1) / F.SeatsPerTable;
  res.Tables = tableCount;
  std::vector<std::shared_ptr<TTourneyTableImpl>> tables;
  for (int n = 1; n <= tableCount; ++n) tables.push_back(env.Table(n));
  // Dealt round the tables as the start seats them.
  std::vector<std::string> names;
  for (int i = 0; i < F.Entrants; ++i) {
    const std::string name = "P" + std::to_string(i + 1);
    names.push_back(name);
    auto* a = new TAccountData(name);
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
    SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
    TTourneyPlayer* p = env.Entrant(name, F.StartingChips);
    p->LastChips = F.StartingChips;
    p->Status = ssPlaying;
    p->TableNum = i % tableCount + 1;
    p->SeatNum = i / tableCount + 1;
    tables[static_cast<size_t>(i % tableCount)]->AssignSeat(p->SeatNum, p);
  }
  t.SetEntrants(F.Entrants);
  t.SetPayout("1-1000,50,30,20");
  t.CalcPrizePool(true);
  t.MarkEntrantsRunning();
  const TMoney money0 = HouseTotal();

  TChipLedger ledger(F.StartingChips, addOnChips);
  const std::string hhFolder = env.Folder() + "HandHistory";
  TTourneyTableImpl* cur = nullptr;
  // A bot answers the seat to act at a random moment of its turn; now and
  // then a sitting-out player comes back, a short stack asks for a rebuy or
  // a player asks for the add-on (carried out at the break).
  clock.Step = [&] {
    if (!cur) return;
    for (int s = 1; s <= cur->SeatCount(); ++s) {
      TTourneyPlayer* q = cur->SeatPlayer(s);
      if (!q) continue;
      if (q->SitoutStart != TDateTime{} && pick(300) == 0)
        cur->QueueAdd("Command=ButtonClick|Player=" + q->Player + "|Button=Ready|Amount=");
      if (t.RebuyPeriod() && q->Chips <= F.StartingChips && pick(400) == 0)
        cur->QueueAdd("Command=Rebuy|Player=" + q->Player);
      if (t.AddOnPeriod() && pick(50) == 0) cur->QueueAdd("Command=AddOn|Player=" + q->Player);
    }
    if (t.GameStatus() == tsBreak && cur->OnBreak() && pick(10) == 0) t.SetGameStatus(tsPlaying);
    const int turn = cur->Hand().Turn;
    TTourneyPlayer* p = turn > 0 ? cur->SeatPlayer(turn) : nullptr;
    if (!p || p->SitoutStart != TDateTime{} || !p->Button.empty() || pick(15) != 0) return;
    const int r = pick(100);
    std::string cmd = "Command=ButtonClick|Player=" + p->Player + "|Button=";
    if (r < 50)
      cmd += "Call|Amount=0";
    else if (r < 70)
      cmd += "Raise|Amount=" + CurrToText(WholeMoney(cur->Stakes().BigBlind * (2 + pick(4))));
    else if (r < 82)
      cmd += "Raise|Amount=" + CurrToText(WholeMoney(p->Chips + p->Bet));
    else
      cmd += "Fold|Amount=";
    cur->QueueAdd(cmd);
  };
  // A busted player offered a rebuy takes one, two or leaves.
  for (auto& tb : tables)
    tb->OnRebuyOffer = [&, raw = tb.get()](TTourneyPlayer& p) {
      if (!p.Button.empty() || pick(5) != 0) return;
      const int r = pick(10);
      raw->QueueAdd("Command=ButtonClick|Player=" + p.Player + "|Button=" +
                    (r < 4 ? "Rebuy" : r < 7 ? "Double Rebuy" : "Leave") + "|Amount=");
    };

  auto check = [&](const std::string& where) {
    ledger.ReadNew(hhFolder);
    for (const auto& f : ledger.Faults) ADD_FAILURE() << f;
    ledger.Faults.clear();
    TReadGuard g(t.TrnyLock());
    int64_t held = 0;
    for (const auto* list : {&t.PlayerList, &t.FinishedList})
      for (const auto& p : *list) {
        held += p->Chips;
        // Before his first hand he holds his starting stack and what he bought.
        const int64_t expected = ledger.Knows(p->Player) ? ledger.Of(p->Player).Stack : F.StartingChips + p->Added;
        EXPECT_EQ(p->Chips, expected) << p->Player << " after " << where;
      }
    const int64_t issued =
        F.Entrants * F.StartingChips + int64_t{t.RebuyCount()} * F.StartingChips + int64_t{t.AddOnCount()} * addOnChips;
    EXPECT_EQ(held, issued) << "after " << where;
    for (const auto& p : t.FinishedList)
      EXPECT_TRUE(p->Place == 1 || p->Chips == 0) << p->Player << " finished with " << p->Chips << " chips";
  };

  int passes = 0, levelAt = 0;
  bool breakDone = false;
  for (; t.PlayersRemaining() > 0 && passes < 20000; ++passes) {
    if (::testing::Test::HasFailure()) break;
    // The blinds go up every few hands; the add-on break comes at level 4,
    // and the rebuys end with it.
    if (ledger.Hands >= levelAt + 8) {
      levelAt = ledger.Hands;
      t.SetLevel(std::min(kLevels, t.Level() + 1));
    }
    const bool breakRound = !breakDone && t.Level() >= 4;
    if (breakRound) t.SetAddOnPeriod(true);
    std::vector<TTourneyTableImpl*> order;
    for (auto& tb : tables) order.push_back(tb.get());
    std::shuffle(order.begin(), order.end(), rng);
    for (TTourneyTableImpl* tb : order) {
      if (tb->Players(false) == 0) continue;
      if (breakRound) t.SetGameStatus(tsBreak);
      cur = tb;
      tb->PlayHand();
      cur = nullptr;
      if (t.GameStatus() == tsBreak) t.SetGameStatus(tsPlaying);
      check(tb->GetTableID() + " hand " + std::to_string(tb->HandCount()));
      if (::testing::Test::HasFailure() || t.PlayersRemaining() == 0) break;
    }
    if (breakRound) {
      breakDone = true;
      t.SetAddOnPeriod(false);
      t.SetRebuyPeriod(false);
    }
  }
  clock.Step = nullptr;
  EXPECT_EQ(t.PlayersRemaining(), 0) << "the run ended after " << passes << " passes";
  {
    TReadGuard g(t.TrnyLock());
    int winners = 0;
    const int64_t issued =
        F.Entrants * F.StartingChips + int64_t{t.RebuyCount()} * F.StartingChips + int64_t{t.AddOnCount()} * addOnChips;
    for (const auto& p : t.FinishedList)
      if (p->Place == 1) {
        ++winners;
        EXPECT_EQ(p->Chips, issued) << p->Player << " won holding every chip";
      }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(static_cast<int>(t.FinishedList.size()), F.Entrants);
  }
  EXPECT_EQ(HouseTotal(), money0) << "players plus house";
  res.Hands = ledger.Hands;
  res.Moves = ledger.Moves;
  res.Carried = ledger.Carried;
  res.Rebuys = ledger.Rebuys;
  res.AddOns = ledger.AddOns;
  for (auto& tb : tables) {
    tb->OnRebuyOffer = nullptr;
    for (int s = 1; s <= tb->SeatCount(); ++s) tb->ClearSeat(s);
  }
  AccountList.Clear(true);
  return res;
}

// The fixed fields: the outside runs' shape (20 players on two tables), and
// fields over three to ten tables.
TEST_F(TourneyChipLedger, ChipsFollowEveryPlayerAcrossMovesAndBalancing) {
  ASSERT_TRUE(Load());
  std::vector<TField> fields = {{1, 20, 10, 300}, {2, 20, 10, 300}, {3, 27, 9, 500}, {4, 41, 9, 1000}};
  if (const char* e = std::getenv("DV_CHIP_LEDGER_RUNS")) {
    std::mt19937 rng(777);
    for (int i = 0, n = std::atoi(e); i < n; ++i) {
      const int seats = 6 + static_cast<int>(rng() % 5);  // 6..10
      const int tables = 2 + static_cast<int>(rng() % 9);  // 2..10
      const int entrants = (tables - 1) * seats + 1 + static_cast<int>(rng() % static_cast<unsigned>(seats));
      fields.push_back({100u + static_cast<unsigned>(i), entrants, seats, i % 3 == 0 ? 300 : 1000});
    }
  }
  TFieldResult all;
  for (const TField& f : fields) {
    const TFieldResult r = Play(f);
    all.Hands += r.Hands;
    all.Moves += r.Moves;
    all.Carried += r.Carried;
    all.Rebuys += r.Rebuys;
    all.AddOns += r.AddOns;
    all.Tables += r.Tables;
    if (HasFailure()) break;
  }
  std::cout << fields.size() << " fields, " << all.Tables << " tables, "
            << all.Hands << " hands, " << all.Moves << " moves, " << all.Carried
            << " stacks carried to a new table, " << all.Rebuys << " rebuys, " << all.AddOns << " add-ons\n";
  EXPECT_GT(all.Moves, 0);
  EXPECT_GT(all.Carried, 0);
  EXPECT_GT(all.Rebuys, 0);
  EXPECT_GT(all.AddOns, 0);
}

}  // namespace
