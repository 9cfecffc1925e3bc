// A tournament's money on a real Accounts.db, read back with the sqlite3
// tool: the first prize paid against the house tournament balance (with its
// ticket, the end of rebuys and of late registration), a run aborted with
// three players in (each refunded his entry fee and an equal part of what
// was still to pay, all in first place, the TRun file deleted), and a prize
// for an account that is gone (nothing paid, no house move). Players plus
// house never change in sum, in memory and in the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tests/support/crash_files_caught_up.h"
#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_notices.h"
#include "server/tournaments/tourney_prizes.h"

namespace {

class TourneyMoney : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetsValue("Yes");
    for (const char* n : {"Ann", "Bob", "Cy"}) {
      auto* a = new TAccountData(n);
      ASSERT_TRUE(AccountList.AddKeyObject(n, a));
      SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
    }
    t_ = new TTournament("T1", "");
    ASSERT_TRUE(TournamentList().AddKeyObject("T1", t_));
    t_->SetPrimaryCurrency(true);
    t_->SetBuyIn(WholeMoney(400));
    t_->SetEntryFee(WholeMoney(10));
    table_ = std::make_shared<TFakeTourneyTable>("T1", 1);
    {
      TWriteGuard g(t_->TrnyLock());
      t_->Tables = 1;
      t_->Table[1] = table_;
      t_->ActiveTables.push_back(table_.get());
      t_->MinPrize = kMoneyUnit;
      t_->CrashRunFile = TourneyCrashFileName("TRun", true, "T1");
    }
    // The three registrations: buy-in to the house tournament balance, the
    // fee to the entry-fee balance, each one paired booking.
    for (const char* n : {"Bob", "Ann", "Cy"}) {
      auto a = AccountList.GetKeyObject<TAccountData>(n);
      TMoneyMove m({a.get()});
      TMoney taken = m.Debit(*a, false, WholeMoney(410), "T1 register", negSkip);
      ASSERT_EQ(taken, WholeMoney(410));
      m.House(hbTourney, WholeMoney(400), "T1 " + std::string(n));
      m.House(hbFee, WholeMoney(10), "T1 " + std::string(n));
      m.Commit();
      auto p = std::make_unique<TTourneyPlayer>(n, 0);
      p->TableNum = 1;
      p->SeatNum = static_cast<int>(t_->PlayersRemaining()) + 1;
      table_->AssignSeat(p->SeatNum, p.get());
      TWriteGuard g(t_->TrnyLock());
      t_->PlayerList.push_back(std::move(p));
    }
  }
  void TearDown() override {
    {
      TWriteGuard g(t_->TrnyLock());
      for (int s = 1; s <= 10; ++s) table_->ClearSeat(s);
      t_->ActiveTables.clear();
    }
    CloseTournaments();
    AccountList.Clear(true);
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }
  static TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  // Players plus house as the file holds them, in whole units.
  std::string FileTotal() {
    return Sql("SELECT (SELECT total(CAST(Balance AS REAL)) FROM Players) + "
               "(SELECT total(CAST(Value AS REAL)) FROM House WHERE Name IN ('MasterAccount','RingAccount',"
               "'TourneyAccount','RakeAccount','EntryFeeAccount'))");
  }
  std::string Balance(const std::string& name) {
    return Sql("SELECT Balance FROM Players WHERE Player = '" + name + "'");
  }
  std::string House(const std::string& row) { return Sql("SELECT Value FROM House WHERE Name = '" + row + "'"); }
  bool Captured(const std::string& text) {
    for (const auto& l : ::Captured().Events())
      if (l.find(text) != std::string::npos) return true;
    for (const auto& l : ::Captured().Transactions())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  TTournament* t_ = nullptr;
  std::shared_ptr<TFakeTourneyTable> table_;
};

TEST_F(TourneyMoney, FirstPrizeEndsRebuysAndLateRegistration) {
  ASSERT_EQ(Total(), 0);
  t_->SetRebuyPeriod(true);
  t_->SetLateRegPeriod(true);
  t_->PayPrize("Bob", "SAT1", WholeMoney(700));
  EXPECT_EQ(Total(), 0);
  EXPECT_TRUE(t_->MoneyPaid());
  EXPECT_FALSE(t_->RebuyPeriod());
  EXPECT_FALSE(t_->LateRegPeriod());
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Balance("Bob"), "1290\n");
  EXPECT_EQ(House("TourneyAccount"), "500\n");
  EXPECT_EQ(Sql("SELECT Tickets FROM Players WHERE Player = 'Bob'"), "SAT1\n");
  EXPECT_EQ(FileTotal(), "0.0\n");
  EXPECT_TRUE(Captured("T1 prize")) << ::testing::PrintToString(::Captured().Transactions());
  EXPECT_TRUE(Captured("Bob prize from T1")) << ::testing::PrintToString(::Captured().Events());
  // Both texts went to the table and into its hand history.
  std::string calls;
  for (const auto& c : table_->Calls()) calls += c + "\n";
  EXPECT_NE(calls.find("Rebuy period is terminated"), std::string::npos) << calls;
  EXPECT_NE(calls.find("Late registration terminated (payouts started)"), std::string::npos) << calls;
  // Later prizes say nothing more.
  t_->PayPrize("Ann", "", WholeMoney(200));
  calls.clear();
  for (const auto& c : table_->Calls()) calls += c + "\n";
  EXPECT_EQ(calls.find("terminated", calls.find("payouts started") + 1), std::string::npos) << calls;
  EXPECT_EQ(Total(), 0);
}

TEST_F(TourneyMoney, FirstPrizeDuringLateRegistrationSwitchesTheFinalTableImage) {
  t_->SetGraphicID("felt");
  t_->SetGraphicFinalID("final");
  t_->SetFinalAfterLate(true);
  t_->SetLateRegPeriod(true);
  t_->PayPrize("Cy", "", WholeMoney(10));
  EXPECT_FALSE(t_->FinalAfterLate());
  EXPECT_EQ(table_->GraphicID(), "final");
  // Only once.
  t_->SetGraphicFinalID("other");
  t_->PayPrize("Ann", "", WholeMoney(10));
  EXPECT_EQ(table_->GraphicID(), "final");
  EXPECT_EQ(Total(), 0);
}

TEST_F(TourneyMoney, RebuysAndAddOnsCountOnlyInTheirPeriods) {
  t_->SetRebuyCost(WholeMoney(100));
  t_->SetPayout("2-4, 100.00");
  t_->SetEntrants(3);
  EXPECT_FALSE(t_->AddRebuy());
  EXPECT_FALSE(t_->AddAddOn());
  t_->SetRebuyPeriod(true);
  EXPECT_TRUE(t_->AddRebuy());
  EXPECT_TRUE(t_->AddRebuy());
  EXPECT_FALSE(t_->AddAddOn());
  t_->SetAddOnPeriod(true);
  EXPECT_TRUE(t_->AddAddOn());
  EXPECT_EQ(t_->RebuyCount(), 2);
  EXPECT_EQ(t_->AddOnCount(), 1);
  TReadGuard g(t_->TrnyLock());
  EXPECT_EQ(t_->PrizePool, WholeMoney(3 * 400 + 3 * 100));
  EXPECT_FALSE(t_->InfoPacket[0].Empty());
}

TEST_F(TourneyMoney, PrizeForAGoneAccountMovesNothing) {
  t_->PayPrize("Nobody", "", WholeMoney(50));
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(HouseAccounts.TourneyBalance(), WholeMoney(1200));
  EXPECT_TRUE(t_->MoneyPaid());
}

TEST_F(TourneyMoney, AbortRefundsFeesAndEqualSharesInFirstPlace) {
  {
    TWriteGuard g(t_->TrnyLock());
    t_->Prizes[1] = WholeMoney(600);
    t_->Prizes[2] = WholeMoney(400);
    t_->Prizes[3] = WholeMoney(200);
    t_->PrizePlaces = 3;
  }
  t_->SaveCrashRunList();
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  const std::string run = TourneyCrashFileName("TRun", true, "T1");
  ASSERT_TRUE(std::filesystem::exists(run));
  t_->AbortRun();
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  EXPECT_FALSE(std::filesystem::exists(run));
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(t_->PlayersRemaining(), 0);
  {
    TReadGuard g(t_->TrnyLock());
    ASSERT_EQ(t_->FinishedList.size(), 3u);
    for (const auto& p : t_->FinishedList) {
      EXPECT_EQ(p->Place, 1) << p->Player;
      EXPECT_EQ(p->Winnings, WholeMoney(410)) << p->Player;
    }
  }
  ASSERT_TRUE(WaitWritten());
  for (const char* n : {"Ann", "Bob", "Cy"}) EXPECT_EQ(Balance(n), "1000\n") << n;
  EXPECT_EQ(House("TourneyAccount"), "0\n");
  EXPECT_EQ(House("EntryFeeAccount"), "0\n");
  EXPECT_EQ(FileTotal(), "0.0\n");
  EXPECT_TRUE(Captured("Abort T1"));
  EXPECT_EQ(RefundNoticeTexts("Bob", WholeMoney(410), true)[0], "Bob refunded 410 chips");
  Setting::FormatPrimary.SetsValue("$%1%");
  EXPECT_EQ(RefundNoticeTexts("Bob", WholeMoney(410), true)[0], "Bob refunded $410");
  Setting::FormatPrimary.SetsValue(Setting::FormatPrimary.Default());
}

TEST_F(TourneyMoney, AbortKeepsTheRemainderRebuyFeesAndAGoneAccountsShareWithTheHouse) {
  // Bob bought a rebuy (2 to the fee balance); a fourth entrant's account is
  // gone. 1000 still to pay among 4: 250 each; nobody gets the rebuy fee
  // back and nothing moves for the gone account.
  t_->SetRebuyFee(WholeMoney(2));
  {
    auto bob = AccountList.GetKeyObject<TAccountData>("Bob");
    TMoneyMove m({bob.get()});
    m.Debit(*bob, false, WholeMoney(2), "T1 rebuy fee", negSkip);
    m.House(hbFee, WholeMoney(2), "T1 Bob");
    ASSERT_TRUE(m.Commit());
  }
  {
    TWriteGuard g(t_->TrnyLock());
    t_->PlayerList.front()->RebuyCount = 1;
    t_->PlayerList.push_back(std::make_unique<TTourneyPlayer>("Ghost", 0));
    t_->Prizes[1] = WholeMoney(999);
    t_->Prizes[2] = WholeMoney(1);
    t_->PrizePlaces = 2;
  }
  ASSERT_EQ(Total(), 0);
  t_->AbortRun();
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(HouseAccounts.TourneyBalance(), WholeMoney(1200 - 3 * 250));
  EXPECT_EQ(HouseAccounts.FeeBalance(), WholeMoney(2));
  {
    TReadGuard g(t_->TrnyLock());
    ASSERT_EQ(t_->FinishedList.size(), 4u);
    EXPECT_EQ(t_->FinishedList.back()->Player, "Ghost");
    EXPECT_EQ(t_->FinishedList.back()->Place, 1);
  }
  // 1000 among 3 in whole units: 333 each, the unit left stays.
  EXPECT_EQ(EqualShare(WholeMoney(1000), 3, kMoneyUnit), WholeMoney(333));
}

}  // namespace
