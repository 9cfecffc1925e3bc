// A money move books both sides and hands them to Accounts.db together: for
// every kind of move the sum of the players' balances and the house balances
// stays the same, the account's and the house's records are queued next to
// each other (so one transaction carries both), a refused leg undoes the
// other, and the file after the writer's pass shows both sides.
#include "server/players/accounts/money_move.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

class MoneyMove : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    for (const char* n : {"Ann", "Bob"}) {
      auto* a = new TAccountData(n);
      ASSERT_TRUE(AccountList.AddKeyObject(n, a));
      SetBalanceAgainst(*a, false, WholeMoney(100), hbMaster, "start", "start");
      SetBalanceAgainst(*a, true, WholeMoney(10), hbMaster2, "start", "start");
    }
    ann_ = AccountList.GetKeyObject<TAccountData>("Ann");
    bob_ = AccountList.GetKeyObject<TAccountData>("Bob");
  }
  void TearDown() override {
    ann_ = {};
    bob_ = {};
    AccountsFixture::TearDown();
  }
  // Players plus house, per currency; always 0 here (funded from Master).
  static std::pair<TMoney, TMoney> Totals() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    TMoney one = m + r + k + t + f + p;
    HouseAccounts.GetAll2(m, r, k, t, f, p);
    return {one, m + r + k + t + f + p};
  }

  DVHandle<TAccountData> ann_, bob_;
};

TEST_F(MoneyMove, EveryKindKeepsTheTotalsAndQueuesBothSidesTogether) {
  struct Case {
    const char* name;
    std::function<void(TAccountData&, TAccountData&)> move;
    std::vector<const char*> kinds;  // the records it queues, in order
  } cases[] = {
      {"buy-in", [](TAccountData& a, TAccountData&) { MoveToHouse(a, false, WholeMoney(20), negSkip, hbRing, "R1", "R1"); },
       {"PlayerUpdate", "HouseUpdate"}},
      {"cash-out", [](TAccountData& a, TAccountData&) { MoveFromHouse(a, false, WholeMoney(5), hbRing, "R1", "R1"); },
       {"PlayerUpdate", "HouseUpdate"}},
      {"transfer", [](TAccountData& a, TAccountData& b) { TransferBalance(a, b, true, WholeMoney(3), negSkip, "to", "from"); },
       {"PlayerUpdate", "PlayerUpdate"}},
      {"rake", [](TAccountData&, TAccountData&) { MoveHouse(hbRing, hbRake, WholeMoney(1), "R1"); },
       {"HouseUpdate", "HouseUpdate"}},
      {"admin", [](TAccountData& a, TAccountData&) { SetBalanceAgainst(a, false, WholeMoney(77), hbMaster, "edit", "edit"); },
       {"PlayerUpdate", "HouseUpdate"}},
      {"register", [](TAccountData& a, TAccountData&) {
         TMoneyMove m({&a});
         TMoney taken = m.Debit(a, true, WholeMoney(4), "T1", negSkip);
         m.House(hbTourney2, taken - WholeMoney(1), "T1");
         m.House(hbFee2, WholeMoney(1), "T1");
         m.Commit();
       },
       {"PlayerUpdate", "HouseUpdate", "HouseUpdate"}},
  };
  for (const Case& c : cases) {
    // From an idle writer, so its next pass is a whole interval away.
    ASSERT_TRUE(WaitWritten());
    const size_t before = AccountsManager.QueueSnapshot().size();
    c.move(*ann_, *bob_);
    auto q = AccountsManager.QueueSnapshot();
    ASSERT_EQ(q.size(), before + c.kinds.size()) << c.name;
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(q[before + i][0], c.kinds[i]) << c.name;
    EXPECT_EQ(Totals(), (std::pair<TMoney, TMoney>{0, 0})) << c.name;
    EXPECT_FALSE(ann_->Modified()) << c.name;  // the move saved the account
  }
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player = 'Ann'"), "77\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name = 'MasterAccount'"), "-192\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name = 'RingAccount'"), "14\n");
}

TEST_F(MoneyMove, ARefusedSideMovesNothing) {
  // Short under negSkip: nothing taken, nothing queued.
  const size_t before = AccountsManager.QueueSnapshot().size();
  EXPECT_EQ(MoveToHouse(*ann_, false, WholeMoney(500), negSkip, hbRing, "R1", "R1"), 0);
  EXPECT_EQ(AccountsManager.QueueSnapshot().size(), before);
  // The house side out of the money range: the player's credit is undone.
  HouseAccounts.SetRingBalance(std::numeric_limits<TMoney>::min(), "test");
  EXPECT_FALSE(MoveFromHouse(*ann_, false, WholeMoney(1), hbRing, "R1", "R1"));
  EXPECT_EQ(ann_->Balance(), WholeMoney(100));
  EXPECT_TRUE(Captured().HasErrorStartingWith("House Ring -1 refused, out of the money range"));
  HouseAccounts.SetRingBalance(0, "test");
  // A transfer to oneself moves nothing.
  EXPECT_EQ(TransferBalance(*ann_, *ann_, false, WholeMoney(1), negSkip, "x", "y"), 0);
  EXPECT_EQ(ann_->Balance(), WholeMoney(100));
}

TEST_F(MoneyMove, ALegOnAnAccountNotNamedIsRefused) {
  TMoneyMove m({ann_.get()});
  EXPECT_THROW(m.Credit(*bob_, false, 1, "x"), std::logic_error);
}

// A move left without its commit is a defect: nothing is booked, its legs
// are undone in memory, and an error line says so. A store that takes no
// booking (not ready) refuses the move the same way, silently to the books.
TEST_F(MoneyMove, AMoveLeftWithoutItsCommitOrRefusedByTheStoreBooksNothing) {
  dvtest::PushGuard push;
  const TMoney ann = ann_->Balance();
  const size_t queued = AccountsManager.QueueSnapshot().size();
  {
    TMoneyMove m({ann_.get()});
    EXPECT_EQ(m.Debit(*ann_, false, WholeMoney(5), "R1", negSkip), WholeMoney(5));
    EXPECT_TRUE(m.House(hbRing, WholeMoney(5), "R1"));
  }
  EXPECT_EQ(ann_->Balance(), ann);
  EXPECT_EQ(HouseAccounts.RingBalance(), 0);
  EXPECT_EQ(AccountsManager.QueueSnapshot().size(), queued);
  ASSERT_EQ(push->Errors().size(), 1u);
  EXPECT_NE(push->Errors()[0].find("A money move was left without its commit; its 2 legs were undone"), std::string::npos)
      << push->Errors()[0];
  AccountsManager.CloseAccounts();
  EXPECT_EQ(MoveToHouse(*ann_, false, WholeMoney(5), negSkip, hbRing, "R1", "R1"), 0);
  EXPECT_FALSE(MoveFromHouse(*ann_, false, WholeMoney(5), hbRing, "R1", "R1"));
  EXPECT_EQ(ann_->Balance(), ann);
  EXPECT_EQ(HouseAccounts.RingBalance(), 0);
  EXPECT_EQ(Totals(), (std::pair<TMoney, TMoney>{0, 0}));
}

}  // namespace
