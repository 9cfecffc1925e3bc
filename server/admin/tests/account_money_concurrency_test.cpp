// An administrator's deletion against every other booking on the same
// account, started at the same instant: a credit and a debit (the API's and
// the console's routine), a transfer either way, a registration's charge and
// a refund. Whatever the order, the chips of every player and every house
// row add up exactly (nothing created, nothing lost), and after a restart no
// deleted account is back in Accounts.db.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/admin/account_money.h"
#include "server/core/dv_object_list.h"
#include "server/core/money.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "shared/string_list.h"

namespace {

class DeleteRace : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
  }
  static void Account(const std::string& Name, int Bal) {
    auto* a = new TAccountData(Name);
    ASSERT_TRUE(AccountList.AddKeyObject(Name, a));
    ASSERT_EQ(SetBalanceAgainst(*a, false, WholeMoney(Bal), hbMaster, "start", "start"), WholeMoney(Bal));
  }
  // Every house row plus the players' sum: 0 throughout, since every chip
  // came from Master.
  static TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  // The players' sum counted account by account (the house Player row must
  // agree with it).
  static TMoney Players() {
    TMoney sum = 0;
    const TStringList keys(AccountList.GetKeyList());
    for (const std::string& k : keys)
      if (auto a = AccountList.GetKeyObject<TAccountData>(k)) sum += a->Balance();
    return sum;
  }
};

enum class TOther { Credit, Debit, TransferOut, TransferIn, Register, Refund, Count };

TEST_F(DeleteRace, DeletionAgainstEveryBookingKeepsTheTotalsAndNeverComesBack) {
  constexpr int kRounds = 60;
  Account("Keeper", 1000);
  int deleted = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto kind = static_cast<TOther>(round % static_cast<int>(TOther::Count));
    const std::string victim = "v" + std::to_string(round);
    Account(victim, 100);
    auto v = AccountList.GetKeyObject<TAccountData>(victim);
    auto keeper = AccountList.GetKeyObject<TAccountData>("Keeper");
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    auto start = [&] {
      ++ready;
      while (!go.load()) std::this_thread::yield();
    };
    TAdminDelete answer = TAdminDelete::NotStored;
    std::thread deleter([&] {
      start();
      answer = AdminDeleteAccount(victim, "Admin: A", "Admin: A, Player: ");
    });
    std::thread other([&] {
      start();
      switch (kind) {
        case TOther::Credit:
          AdminBalanceMove(*v, false, TAdminBalanceAction::Inc, WholeMoney(5), "API", "API " + victim);
          break;
        case TOther::Debit:
          AdminBalanceMove(*v, false, TAdminBalanceAction::DecAllow, WholeMoney(5), "API", "API " + victim);
          break;
        case TOther::TransferOut:
          TransferBalance(*v, *keeper, false, WholeMoney(5), negSkip, "to Keeper", "from " + victim);
          break;
        case TOther::TransferIn:
          TransferBalance(*keeper, *v, false, WholeMoney(5), negSkip, "to " + victim, "from Keeper");
          break;
        case TOther::Register:
          MoveToHouse(*v, false, WholeMoney(5), negSkip, hbTourney, "T1 reg", victim + " reg T1");
          break;
        case TOther::Refund:
          MoveFromHouse(*v, false, WholeMoney(5), hbTourney, "T1 unreg", victim + " unreg T1");
          break;
        case TOther::Count:
          break;
      }
    });
    while (ready.load() < 2) std::this_thread::yield();
    go = true;
    deleter.join();
    other.join();
    EXPECT_EQ(answer, TAdminDelete::Deleted) << round;
    deleted += answer == TAdminDelete::Deleted;
    EXPECT_TRUE(v->Deleted());
    EXPECT_EQ(v->Balance(), 0) << round;
    EXPECT_FALSE(AccountList.GetKeyObject<TAccountData>(victim));
    ASSERT_EQ(Total(), 0) << "round " << round;
    ASSERT_EQ(Players(), HouseAccounts.PlayerBalance()) << "round " << round;
  }
  EXPECT_EQ(deleted, kRounds);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Players WHERE Player LIKE 'v%'"), "0\n");
  const TMoney keeper = AccountList.GetKeyObject<TAccountData>("Keeper")->Balance();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(AccountList.Count(), 1);
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("Keeper")->Balance(), keeper);
  EXPECT_EQ(Total(), 0);
}

}  // namespace
