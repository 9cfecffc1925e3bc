// Random-bot tournaments over real tournament tables (the one hand engine,
// real rebuy and add-on bookings on Accounts.db), one thread playing every
// table's passes in a random order on the manual clock, so balancing moves
// players and breaks tables between any two hands - and now and then in the
// middle of the receiving table's hand. After every pass at every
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

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <utility>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tests/support/chip_ledger.h"
#include "server/tournaments/tests/support/rebuy_field.h"
#include "server/tournaments/tourney_balancing.h"

namespace {

using namespace tabletest;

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
  TLedgerCounts Counts;
  int Tables = 0;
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
  // Numbered from 1 for each field (the slot is copied at each draw: the
  // count lives apart).
  auto count = std::make_shared<int64_t>(0);
  SetHandNumberSource([count] { return ++*count; });
  BotClock clock;
  TScopedClock scoped{&clock};
  TableEnv env("L" + std::to_string(F.Seed));
  TTournament& t = env.T();
  const int64_t addOnChips = 2 * F.StartingChips;
  constexpr int kLevels = 11;
  RebuySettings(t, F.SeatsPerTable, F.StartingChips, addOnChips, pick(2) ? -1 : 3,
                {5, 10, 15, 25, 50, 100, 200, 400, 800, 1500, 3000},
                {10, 20, 30, 50, 100, 200, 400, 800, 1600, 3000, 6000}, {0, 0, 0, 5, 10, 25, 50, 100, 200, 400, 800});
  t.SetRebuyPeriod(true);
  const int tableCount = (F.Entrants + F.SeatsPerTable - 1) / F.SeatsPerTable;
  res.Tables = tableCount;
  std::vector<std::shared_ptr<TTourneyTableImpl>> tables;
  for (int n = 1; n <= tableCount; ++n) tables.push_back(env.Table(n));
  // Dealt round the tables as the start seats them.
  for (int i = 0; i < F.Entrants; ++i)
    SeatAt(*tables[static_cast<size_t>(i % tableCount)], i / tableCount + 1,
           FundedEntrant(env, "P" + std::to_string(i + 1), F.StartingChips));
  StartField(t, F.Entrants);
  const TMoney money0 = HouseTotal();

  TChipLedger ledger(F.StartingChips, addOnChips);
  for (int i = 1; i <= F.Entrants; ++i) ledger.Start("P" + std::to_string(i), F.StartingChips);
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
    // Another table, between its hands, balances as its own thread would:
    // a player it gives this one sits down in the middle of the hand.
    if (pick(200) == 0) {
      TTourneyTableImpl* other = tables[static_cast<size_t>(pick(static_cast<int>(tables.size())))].get();
      if (other != cur && other->Players(false) > 0) {
        std::vector<TTourneyPlayer*> list;
        BalanceTables(t, *other, list);
        std::vector<std::pair<std::string, int>> moved;
        {
          TReadGuard g(t.TrnyLock());
          for (TTourneyPlayer* q : list)
            if (q->TableNum != other->TableNum()) moved.emplace_back(q->Player, q->TableNum);
        }
        for (const auto& [name, dest] : moved) other->AnnounceMove(name, dest);
      }
    }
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
    for (const auto* list : {&t.PlayerList, &t.FinishedList})
      for (const auto& p : *list) EXPECT_EQ(p->Chips, ledger.Of(p->Player).Stack) << p->Player << " after " << where;
    EXPECT_EQ(HeldChips(t), IssuedChips(t, F.Entrants)) << "after " << where;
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
    const int64_t issued = IssuedChips(t, F.Entrants);
    for (const auto& p : t.FinishedList)
      if (p->Place == 1) {
        ++winners;
        EXPECT_EQ(p->Chips, issued) << p->Player << " won holding every chip";
      }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(static_cast<int>(t.FinishedList.size()), F.Entrants);
  }
  EXPECT_EQ(HouseTotal(), money0) << "players plus house";
  res.Counts = ledger;
  for (auto& tb : tables) {
    tb->OnRebuyOffer = nullptr;
    for (int s = 1; s <= tb->SeatCount(); ++s) tb->ClearSeat(s);
  }
  AccountList.Clear(true);
  return res;
}

// The fixed fields: the outside runs' shape (20 players on two tables), and
// fields over three, five and ten tables.
TEST_F(TourneyChipLedger, ChipsFollowEveryPlayerAcrossMovesAndBalancing) {
  ASSERT_TRUE(Load());
  std::vector<TField> fields = {{1, 20, 10, 300}, {2, 20, 10, 300}, {3, 27, 9, 500},
                               {4, 41, 9, 1000}, {5, 57, 6, 300}};
  if (const char* e = std::getenv("DV_CHIP_LEDGER_RUNS")) {
    std::mt19937 rng(777);
    for (int i = 0, n = std::atoi(e); i < n; ++i) {
      const int seats = 6 + static_cast<int>(rng() % 5);  // 6..10
      const int tables = 2 + static_cast<int>(rng() % 9);  // 2..10
      const int entrants = (tables - 1) * seats + 1 + static_cast<int>(rng() % static_cast<unsigned>(seats));
      fields.push_back({100u + static_cast<unsigned>(i), entrants, seats, i % 3 == 0 ? 300 : 1000});
    }
  }
  TLedgerCounts all;
  int tables = 0;
  for (const TField& f : fields) {
    const TFieldResult r = Play(f);
    all.Add(r.Counts);
    tables += r.Tables;
    if (HasFailure()) break;
  }
  std::cout << fields.size() << " fields, " << tables << " tables, "
            << all.Hands << " hands, " << all.Moves << " moves, " << all.Carried
            << " stacks carried to a new table, " << all.Rebuys << " rebuys, " << all.AddOns << " add-ons; "
            << all.Bought << " stacks grown between hands by a purchase (" << all.BoughtAcrossMove
            << " across a move)\n";
  for (const auto& g : all.Grown) std::cout << "  " << g << "\n";
  EXPECT_GT(all.Moves, 0);
  EXPECT_GT(all.Carried, 0);
  EXPECT_GT(all.Rebuys, 0);
  EXPECT_GT(all.AddOns, 0);
}

}  // namespace

// The outside runs' sighting, in its own shape: a 20-player field on two
// tables, a player with 300 chips who rebuys between hands and is moved by
// the balancing that follows, and hand 5-3 at his new table. His seat line
// there shows 600: the rebuy line sits in his old table's file, written
// between two hands, so no hand's own text holds it (a hand's text starts
// with its header). The ledger over the files finds every chip accounted for.
TEST_F(TourneyChipLedger, RebuyBetweenHandsTravelsWithTheMovedPlayer) {
  ASSERT_TRUE(Load());
  auto count = std::make_shared<int64_t>(4);  // four hands dealt before
  SetHandNumberSource([count] { return ++*count; });
  BotClock clock;
  TScopedClock scoped{&clock};
  TableEnv env;
  TTournament& t = env.T();
  RebuySettings(t, 10, 300, 0, -1, {10}, {20}, {0});
  t.SetRebuyPeriod(true);
  auto t1 = env.Table(1), t2 = env.Table(2);
  t1->Hand().TableHandNumber = 2;
  t2->Hand().TableHandNumber = 2;
  // Ten at table 1, eight at table 2: two of its players are out already.
  for (int i = 1; i <= 20; ++i) {
    TTourneyPlayer* p = FundedEntrant(env, "P" + std::to_string(i), i <= 18 ? 300 : 0);
    if (i <= 18) {
      SeatAt(i <= 10 ? *t1 : *t2, i <= 10 ? i : i - 10, p);
      continue;
    }
    TWriteGuard g(t.TrnyLock());
    p->Place = 39 - i;
    auto it = std::find_if(t.PlayerList.begin(), t.PlayerList.end(), [p](const auto& u) { return u.get() == p; });
    t.FinishedList.push_back(std::move(*it));
    t.PlayerList.erase(it);
  }
  StartField(t, 20);
  const TMoney money0 = HouseTotal();

  // The ledger reads the files after each pass, in the order they were
  // written; it knows what P1's last hand at table 1 left him with.
  const std::string oldFile = "HH" + t1->HHDate() + " T1 - Table 1.txt";
  TChipLedger ledger(300, 0);
  for (const char* l : {"Hand #3-2 - earlier", "Seat 1: P1 (300)", "** Summary **", "Seat 1: P1 (+0) folded", ""})
    ledger.Line(oldFile, l);
  // P1 asks for a rebuy before table 1's next pass: it is carried out in the
  // wait before balancing, which then gives table 2 its first seated player.
  t1->QueueAdd("Command=Rebuy|Player=P1");
  t1->SetDealsHands(false);
  t1->PlayHand();
  ledger.ReadNew(env.Folder() + "HandHistory");
  TTourneyPlayer* p1 = nullptr;
  {
    TReadGuard g(t.TrnyLock());
    for (const auto& p : t.PlayerList)
      if (p->Player == "P1") p1 = p.get();
  }
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->Chips, 600);
  EXPECT_EQ(p1->TableNum, 2) << "balancing moved him";
  t2->PlayHand();
  ledger.ReadNew(env.Folder() + "HandHistory");
  EXPECT_EQ(t2->Hand().HandNumber, "5-3");

  // The hand's own text: its block in table 2's file, as the hand cache keeps it.
  const std::string newFile = tabletest::ReadAll(env.Folder() + "HandHistory/HH" + t2->HHDate() + " T1 - Table 2.txt");
  const size_t from = newFile.find("Hand #5-3 - ");
  ASSERT_NE(from, std::string::npos) << newFile;
  const std::string hand = newFile.substr(from, newFile.find("\r\n\r\n", newFile.find("** Summary **", from)) - from);
  EXPECT_NE(hand.find(": P1 (600)"), std::string::npos) << hand;
  EXPECT_EQ(hand.find("P1 rebuys"), std::string::npos) << hand;
  const std::string old = tabletest::ReadAll(env.Folder() + "HandHistory/" + oldFile);
  const size_t rebuy = old.find("P1 rebuys"), moved = old.find("P1 moved to Table 2");
  ASSERT_NE(rebuy, std::string::npos) << old;
  EXPECT_LT(rebuy, moved) << old;

  EXPECT_TRUE(ledger.Faults.empty()) << ledger.Faults.front();
  ASSERT_EQ(ledger.Grown.size(), 1u);
  const std::string told =
      "P1 ended hand 3-2 (" + oldFile + ") with 300, bought 300 at " + oldFile + " between hands, started hand 5-3";
  EXPECT_NE(ledger.Grown[0].find(told), std::string::npos) << ledger.Grown[0];
  {
    TReadGuard g(t.TrnyLock());
    EXPECT_EQ(HeldChips(t), 18 * 300 + 300);
  }
  EXPECT_EQ(HouseTotal(), money0);
  for (auto& tb : {t1, t2})
    for (int s = 1; s <= 10; ++s) tb->ClearSeat(s);
}

// A player moved in while the table shows down its hand is seated at once;
// his record still holds what his last pot at his old table paid him. The
// table pays the pot being shown to its own winners only: he arrives with
// his stack and nothing more (once, his last winnings were paid to him again
// and the field held chips nobody was issued).
TEST(TourneyChipLedgerSeating, PlayerSeatedDuringAShowdownIsNotPaidHisLastPotAgain) {
  auto count = std::make_shared<int64_t>(0);
  SetHandNumberSource([count] { return ++*count; });
  BotClock clock;
  TScopedClock scoped{&clock};
  TableEnv env;
  TTournament& t = env.T();
  RebuySettings(t, 9, 1000, 0, 0, {10}, {20}, {0});
  auto tb = env.Table(1);
  std::vector<TTourneyPlayer*> seated;
  for (int s = 1; s <= 2; ++s) {
    seated.push_back(env.Entrant("P" + std::to_string(s), 1000));
    seated.back()->Status = ssPlaying;
    SeatAt(*tb, s, seated.back());
  }
  // What his last pot at table 2 left in his record.
  TTourneyPlayer* moved = env.Entrant("M", 500);
  moved->Share = 700;
  moved->LoShare = 40;
  moved->WonChips = true;
  // Both go all in; when the first hand is shown, balancing moves him here.
  clock.Step = [&] {
    const int turn = tb->Hand().Turn;
    TTourneyPlayer* p = turn > 0 ? tb->SeatPlayer(turn) : nullptr;
    if (!p || !p->Button.empty() || p == moved) return;
    const bool facingAllIn = seated[0]->Chips == 0 || seated[1]->Chips == 0;
    tb->QueueAdd("Command=ButtonClick|Player=" + p->Player +
                 (facingAllIn ? "|Button=Call|Amount=0"
                              : "|Button=Raise|Amount=" + CurrToText(WholeMoney(p->Chips + p->Bet))));
  };
  struct Tap : TTourneyHandTap {
    std::function<void(const std::string&)> OnChat;
    void Chat(bool, const TLangTexts& Text, bool, bool) override { OnChat(Text[0]); }
  } tap;
  bool queued = false;
  tap.OnChat = [&](const std::string& Text) {
    if (queued || Text.find(" shows [") == std::string::npos) return;
    queued = true;
    TWriteGuard g(t.TrnyLock());
    moved->TableNum = 1;
    tb->AddNewPlayer(moved);
  };
  tb->SetHandTap(&tap);
  tb->PlayHand();
  clock.Step = nullptr;
  tb->SetHandTap(nullptr);
  ASSERT_TRUE(queued) << "the hand went to a showdown";
  EXPECT_TRUE(tb->SeatPlayer(moved->SeatNum) == moved) << "seated during the showdown";
  EXPECT_EQ(moved->Chips, 500);
  EXPECT_EQ(seated[0]->Chips + seated[1]->Chips, 2000);
  EXPECT_EQ(moved->Wins, 0) << "no win counted for a hand he was not in";
  for (int s = 1; s <= tb->SeatCount(); ++s) tb->ClearSeat(s);
  SetHandNumberSource(nullptr);
}

// A hand tap that reads the Buttons packets alone (a benchmark's bots) is
// handed every Buttons packet and nothing else; a tap that reads everything
// sees the hand's other packets too. The hand plays alike either way.
TEST(TourneyChipLedgerSeating, ButtonsOnlyTapGetsTheButtonsPacketsAlone) {
  auto count = std::make_shared<int64_t>(0);
  SetHandNumberSource([count] { return ++*count; });
  BotClock clock;
  TScopedClock scoped{&clock};
  TableEnv env;
  TTournament& t = env.T();
  RebuySettings(t, 9, 1000, 0, 0, {10}, {20}, {0});
  auto tb = env.Table(1);
  for (int s = 1; s <= 3; ++s) {
    TTourneyPlayer* p = env.Entrant("P" + std::to_string(s), 1000);
    p->Status = ssPlaying;
    SeatAt(*tb, s, p);
  }
  struct Tap : TTourneyHandTap {
    bool only = false;
    int buttons = 0, others = 0;
    bool ButtonsOnly() const override { return only; }
    void Buttons(int, const TButtonsPacket&) override { ++buttons; }
    void NextMove(int, TMoney) override { ++others; }
    void Clear(int) override { ++others; }
    void TablePacket() override { ++others; }
  };
  for (const bool only : {true, false}) {
    Tap tap;
    tap.only = only;
    clock.Step = [&] {
      const int turn = tb->Hand().Turn;
      TTourneyPlayer* p = turn > 0 ? tb->SeatPlayer(turn) : nullptr;
      if (p && p->Button.empty()) tb->QueueAdd("Command=ButtonClick|Player=" + p->Player + "|Button=Call|Amount=0");
    };
    tb->SetHandTap(&tap);
    const int64_t before = tb->Hand().TableHandNumber;
    tb->PlayHand();
    clock.Step = nullptr;
    tb->SetHandTap(nullptr);
    EXPECT_EQ(tb->Hand().TableHandNumber, before + 1) << "a hand was dealt";
    EXPECT_GT(tap.buttons, 0) << only;
    if (only)
      EXPECT_EQ(tap.others, 0) << "no other packet passes a Buttons-only tap";
    else
      EXPECT_GT(tap.others, 0);
  }
  TMoney chips = 0;
  for (int s = 1; s <= 3; ++s) chips += tb->SeatPlayer(s)->Chips;
  EXPECT_EQ(chips, 3000);
  for (int s = 1; s <= tb->SeatCount(); ++s) tb->ClearSeat(s);
  SetHandNumberSource(nullptr);
}
