// A tournament table's money and endings on a real Accounts.db (read back
// with the sqlite3 tool; the sources from the transaction log): rebuys and add-ons as tables of cases (limits, the
// threshold, a short balance, the period ended with its refund, a seat still
// in a hand), the rebuy offer, the end-break vote, finishing texts, bounties
// (progressive split, own bounty, an unmatched knocker), the last player and
// the chops. Players plus house never change in sum, in memory and in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "server/core/clock.h"
#include "server/core/currency_rules.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tests/support/crash_files_caught_up.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_sends.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {

class TRecordSends : public TTourneySends {
 public:
  void PlayerMessage(const std::string& Player, const std::string&, const std::string& Text) override {
    std::lock_guard g(mu_);
    lines_.push_back(Player + ": " + Text);
  }
  std::vector<std::string> Lines() {
    std::lock_guard g(mu_);
    return lines_;
  }
  void Clear() {
    std::lock_guard g(mu_);
    lines_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Second-slot (language 1) texts of the finishing, bounty and re-entry lines,
// with accented letters; restored to empty (the default's fallback) after.
class TSlotOneTexts {
 public:
  TSlotOneTexts() {
    for (const auto& [k, v] : kTexts) LangVar(k).SetValue(1, v);
  }
  ~TSlotOneTexts() {
    for (const auto& [k, v] : kTexts) LangVar(k).SetValue(1, "");
  }
  TSlotOneTexts(const TSlotOneTexts&) = delete;
  TSlotOneTexts& operator=(const TSlotOneTexts&) = delete;

 private:
  static inline const std::pair<TLangKey, const char*> kTexts[] = {
      {lkDealerFinishes, "%1% termine le tournoi à la place n°%2%"},
      {lkDealerWinsTicketChips, "%1% termine à la place n°%2% et gagne le ticket %3% et %4% jetons"},
      {lkDealerWinsTicketCurrency, "%1% termine à la place n°%2% et gagne le ticket %3% et %4%"},
      {lkDealerWinsTicket, "%1% termine à la place n°%2% et gagne le ticket %3%"},
      {lkDealerWinsChips, "%1% termine à la place n°%2% et gagne %3% jetons"},
      {lkDealerWinsCurrency, "%1% termine à la place n°%2% et gagne %3%"},
      {lkDealerWinsBountyChips, "%1% gagne %2% jetons, prime : %3%"},
      {lkDealerWinsBountyCurrency, "%1% gagne %2%, prime : %3%"},
      {lkDealerOwn, "la sienne"},
      {lkMessageCanReenter, "Inscription tardive encore ouverte pour ce tournoi à réentrée :<br><br>%1%"},
  };
};

class TableMoney : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetsValue("Yes");
    Setting::HistorySave.SetbValue(false);
    sends_ = std::make_shared<TRecordSends>();
    SetTourneySends(sends_);
    for (const char* n : {"Ann", "Bob", "Cy", "Dee"}) {
      auto* a = new TAccountData(n);
      ASSERT_TRUE(AccountList.AddKeyObject(n, a));
      SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
    }
    t_ = new TTournament("T1", "");
    ASSERT_TRUE(TournamentList().AddKeyObject("T1", t_));
    t_->SetGameID("T1");
    t_->SetGameType("No Limit Hold'em");
    t_->SetSeatsPerTable(9);
    t_->SetGameStatus(tsPlaying);
    t_->SetPrimaryCurrency(true);
    t_->SetStartingChips(1000);
    t_->SetRebuyCost(WholeMoney(20));
    t_->SetRebuyFee(WholeMoney(2));
    t_->SetRebuyThreshold(1000);
    t_->SetMaxRebuys(2);
    t_->SetRebuyPeriod(true);
    table_ = std::make_shared<TTourneyTableImpl>(*t_, 1);
    {
      TWriteGuard g(t_->TrnyLock());
      t_->Tables = 1;
      t_->Table[1] = table_;
      t_->ActiveTables.push_back(table_.get());
      t_->MinPrize = kMoneyUnit;
      t_->CrashRunFile = TourneyCrashFileName("TRun", true, "T1");
    }
  }
  void TearDown() override {
    {
      TWriteGuard g(t_->TrnyLock());
      for (int s = 1; s <= 9; ++s) table_->ClearSeat(s);
      t_->ActiveTables.clear();
      t_->Table[1].reset();
    }
    table_.reset();
    CloseTournaments();
    AccountList.Clear(true);
    SetTourneySends(nullptr);
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    for (TSysVar* v : {&Setting::HistorySave, &Setting::BalanceNegative, &Setting::FormatPrimary})
      v->SetsValue(v->Default());
    AccountsFixture::TearDown();
  }
  TTourneyPlayer* Seat(const std::string& Name, int SeatNum, int64_t Chips) {
    auto p = std::make_unique<TTourneyPlayer>(Name, 0);
    p->Chips = Chips;
    p->TableNum = 1;
    p->SeatNum = SeatNum;
    TTourneyPlayer* raw = p.get();
    table_->AssignSeat(SeatNum, raw);
    TWriteGuard g(t_->TrnyLock());
    t_->PlayerList.push_back(std::move(p));
    return raw;
  }
  static TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;  // p: the players' balances
  }
  std::string FileTotal() {
    return Sql("SELECT (SELECT total(CAST(Balance AS REAL)) FROM Players) + "
               "(SELECT total(CAST(Value AS REAL)) FROM House WHERE Name IN ('MasterAccount','RingAccount',"
               "'TourneyAccount','RakeAccount','EntryFeeAccount'))");
  }
  TMoney Bal(const std::string& n) { return AccountList.GetKeyObject<TAccountData>(n)->Balance(); }
  TMoney House(THouseBalance b) {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return b == hbTourney ? t : f;
  }
  bool Said(const std::string& Text) {
    for (const auto& l : sends_->Lines())
      if (l.find(Text) != std::string::npos) return true;
    return false;
  }

  TTournament* t_ = nullptr;
  std::shared_ptr<TTourneyTableImpl> table_;
  std::shared_ptr<TRecordSends> sends_;
};

TEST_F(TableMoney, RebuyCases) {
  struct {
    const char* Name;
    int RebuysBefore;
    int64_t Chips;
    bool InHand, Negative, PeriodOpen;
    TMoney Start;  // the player's balance before
    bool Made;
    const char* Message;
  } cases[] = {
      {"made", 0, 0, false, false, true, WholeMoney(1000), true, nullptr},
      {"third of MaxRebuys 2", 2, 0, false, false, true, WholeMoney(1000), false,
       "You have already reached the maximum number of rebuys allowed: 2"},
      {"above the threshold", 0, 1001, false, false, true, WholeMoney(1000), false,
       "You may only request a rebuy when your chip stack is at or below the threshold amount (1000)"},
      {"at the threshold", 0, 1000, false, false, true, WholeMoney(1000), true, nullptr},
      {"short balance", 0, 0, false, false, true, WholeMoney(10), false,
       "Your current balance is 10. You do not have enough chips"},
      {"short balance, negative allowed", 0, 0, false, true, true, WholeMoney(10), true, nullptr},
      {"period ended", 0, 0, false, false, false, WholeMoney(1000), false, "Rebuy period has ended."},
  };
  Setting::FormatPrimary.SetsValue("%1%");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    sends_->Clear();
    auto acct = AccountList.GetKeyObject<TAccountData>("Bob");
    SetBalanceAgainst(*acct, false, c.Start, hbMaster, "reset", "reset");
    Setting::BalanceNegative.SetbValue(c.Negative);
    t_->SetRebuyPeriod(c.PeriodOpen);
    TTourneyPlayer* p = Seat("Bob", 1, c.Chips);
    p->RebuyCount = c.RebuysBefore;
    if (c.InHand) p->Cards[0] = 5;
    const TMoney total = Total(), tourney = House(hbTourney), fee = House(hbFee);
    const int before = t_->RebuyCount();
    table_->QueueAdd("Command=Rebuy|Player=Bob");
    table_->ServeQueues();
    EXPECT_EQ(Total(), total);
    EXPECT_TRUE(p->Rebuy.empty());
    if (c.Made) {
      EXPECT_EQ(p->Chips, c.Chips + 1000);
      EXPECT_EQ(p->RebuyCount, c.RebuysBefore + 1);
      EXPECT_EQ(p->PaidChips, WholeMoney(22));
      EXPECT_EQ(Bal("Bob"), c.Start - WholeMoney(22));
      EXPECT_EQ(House(hbTourney), tourney + WholeMoney(20));
      EXPECT_EQ(House(hbFee), fee + WholeMoney(2));
      EXPECT_EQ(t_->RebuyCount(), before + 1);
      EXPECT_TRUE(sends_->Lines().empty());
    } else {
      EXPECT_EQ(p->Chips, c.Chips);
      EXPECT_EQ(Bal("Bob"), c.Start);
      EXPECT_EQ(House(hbTourney), tourney);
      EXPECT_EQ(House(hbFee), fee);
      EXPECT_EQ(t_->RebuyCount(), before);
      EXPECT_TRUE(Said(c.Message)) << (sends_->Lines().empty() ? "" : sends_->Lines()[0]);
    }
    table_->ClearSeat(1);
  }
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
  // Each source, in Accounts.db's transactions.
  std::string tx;
  for (const auto& l : ::Captured().Transactions()) tx += l + "|";
  for (const auto& l : ::Captured().Events()) tx += l + "|";
  EXPECT_NE(tx.find("T1 rebuy"), std::string::npos) << tx;
  EXPECT_NE(tx.find("Bob rebuy T1"), std::string::npos) << tx;
  // A purchase refused by its ended period charges nothing, so nothing is refunded.
  EXPECT_EQ(tx.find("Rebuy refund at T1"), std::string::npos) << tx;
}

TEST_F(TableMoney, RebuyFromASeatInAHandWaits) {
  TTourneyPlayer* p = Seat("Bob", 2, 0);
  p->Cards[0] = 7;
  table_->QueueAdd("Command=Rebuy|Player=Bob");
  table_->ServeQueues();
  EXPECT_EQ(p->Chips, 0);
  EXPECT_FALSE(p->Rebuy.empty());
  p->Cards.fill(0);
  table_->ServeQueues();
  EXPECT_EQ(p->Chips, 1000);
  EXPECT_EQ(Bal("Bob"), WholeMoney(978));
  // The running crash list carries the rebuy's fee (xxd of the TRun file).
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  std::string hex;
  if (FILE* f = popen(("xxd -p '" + TourneyCrashFileName("TRun", true, "T1") + "' | tr -d '\\n'").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) hex.append(buf, n);
    pclose(f);
  }
  // "Bob=20+2": the rebuy is in the pool he would share, its fee is his to get back.
  EXPECT_NE(hex.find("426f623d32302b32"), std::string::npos) << hex;
}

TEST_F(TableMoney, AddOnCases) {
  TTourneyPlayer* p = Seat("Ann", 3, 400);
  t_->SetAddOnPeriod(true);
  // AddOnChips 0: nothing at all, not even a message.
  t_->SetAddOnChips(0);
  table_->QueueAdd("Command=AddOn|Player=Ann");
  table_->ServeQueues();
  table_->ExecuteAddOns();
  EXPECT_TRUE(p->AddOn);
  EXPECT_TRUE(sends_->Lines().empty());
  EXPECT_EQ(Bal("Ann"), WholeMoney(1000));
  // The add-on, then a second one refused.
  const TMoney total = Total();
  t_->SetAddOnChips(1500);
  table_->ExecuteAddOns();
  EXPECT_EQ(p->Chips, 1900);
  EXPECT_EQ(p->AddOnCount, 1);
  EXPECT_EQ(Bal("Ann"), WholeMoney(978));
  EXPECT_EQ(t_->AddOnCount(), 1);
  table_->QueueAdd("Command=AddOn|Player=Ann");
  table_->ServeQueues();
  table_->ExecuteAddOns();
  EXPECT_TRUE(Said("You have already purchased your one allowed add-on"));
  EXPECT_EQ(p->Chips, 1900);
  EXPECT_EQ(Bal("Ann"), WholeMoney(978));
  // After the period: charged and refunded.
  p->AddOnCount = 0;
  t_->SetAddOnPeriod(false);
  p->AddOn = true;
  table_->ExecuteAddOns();
  EXPECT_TRUE(Said("Add-on period has ended."));
  EXPECT_EQ(Bal("Ann"), WholeMoney(978));
  EXPECT_EQ(Total(), total);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
  std::string tx;
  for (const auto& l : ::Captured().Transactions()) tx += l + "|";
  for (const auto& l : ::Captured().Events()) tx += l + "|";
  EXPECT_NE(tx.find("T1 add-on"), std::string::npos) << tx;
  // A purchase refused by its ended period charges nothing, so nothing is refunded.
  EXPECT_EQ(tx.find("Add-on refund at T1"), std::string::npos) << tx;
}

TEST_F(TableMoney, RebuyOffer) {
  Setting::FormatPrimary.SetsValue("%1%");
  t_->SetTurnClock(1);
  TTourneyPlayer* bob = Seat("Bob", 1, 0);
  TTourneyPlayer* ann = Seat("Ann", 2, 0);
  Seat("Cy", 3, 500);
  // Bob answers Double Rebuy, Ann does not answer (the offer times out).
  table_->OnRebuyOffer = [&](TTourneyPlayer& p) {
    if (&p == bob && p.Button.empty()) table_->QueueAdd("Command=ButtonClick|Player=Bob|Button=Double Rebuy|Amount=0");
  };
  table_->OfferRebuys();
  EXPECT_EQ(bob->Chips, 2000);
  EXPECT_EQ(bob->RebuyCount, 2);
  EXPECT_EQ(Bal("Bob"), WholeMoney(1000 - 44));
  EXPECT_EQ(ann->Chips, 0);
  EXPECT_EQ(Bal("Ann"), WholeMoney(1000));
  EXPECT_TRUE(bob->Button.empty());
  // Double Rebuy whose first rebuy fails: no second attempt.
  SetBalanceAgainst(*AccountList.GetKeyObject<TAccountData>("Ann"), false, WholeMoney(5), hbMaster, "r", "r");
  table_->OnRebuyOffer = [&](TTourneyPlayer& p) {
    if (&p == ann && p.Button.empty()) p.Button = "Double Rebuy";
  };
  sends_->Clear();
  table_->OfferRebuys();
  EXPECT_EQ(ann->Chips, 0);
  EXPECT_EQ(sends_->Lines().size(), 1u);
}

TEST_F(TableMoney, RebuyOfferButtonsAndPausedTime) {
  struct {
    int MaxRebuys;
    int64_t Threshold;
    bool Double;
  } cases[] = {{1, 1000, false}, {2, 999, false}, {2, 1000, true}, {-1, 5000, true}};
  for (const auto& c : cases) {
    t_->SetMaxRebuys(c.MaxRebuys);
    t_->SetRebuyThreshold(c.Threshold);
    EXPECT_EQ(table_->DoubleRebuyOffered(), c.Double) << c.MaxRebuys << " " << c.Threshold;
  }
  // A pause of five seconds inside a one-second offer: the offer's second
  // only runs while the tournament plays.
  TManualClock clock;
  TScopedClock scoped(&clock);
  t_->SetTurnClock(1);
  Seat("Bob", 1, 0);
  const int64_t start = clock.NowMs();
  bool paused = false;
  table_->OnRebuyOffer = [&](TTourneyPlayer&) {
    if (!paused && clock.NowMs() - start >= 300) {
      paused = true;
      t_->SetGameStatus(tsPaused);
    }
    if (t_->GameStatus() == tsPaused && clock.NowMs() - start >= 5300) t_->SetGameStatus(tsPlaying);
  };
  table_->OfferRebuys();
  EXPECT_TRUE(paused);
  EXPECT_GE(clock.NowMs() - start, 6000);
  EXPECT_LT(clock.NowMs() - start, 6200);
  EXPECT_EQ(table_->SeatPlayer(1)->Chips, 0);  // no answer: still busted
}

TEST_F(TableMoney, EndBreakVoteOnlyAtTheFinalTable) {
  Seat("Ann", 1, 100);
  Seat("Bob", 2, 100);
  table_->SetOnBreak(true);
  // Another table holds more players: the votes are cleared.
  {
    auto extra = std::make_unique<TTourneyPlayer>("Far", 0);
    TWriteGuard g(t_->TrnyLock());
    t_->PlayerList.push_back(std::move(extra));
  }
  t_->SetSeatsPerTable(2);
  table_->ProcessEndBreak("Ann", "yes");
  EXPECT_FALSE(table_->SeatPlayer(1)->EndBreak);
  // The final table: every remaining player must vote.
  t_->SetSeatsPerTable(9);
  table_->ProcessEndBreak("Ann", "YES");
  EXPECT_TRUE(table_->SeatPlayer(1)->EndBreak);
  table_->ProcessEndBreak("Bob", "Yes");
  EXPECT_FALSE(t_->EndBreakEarly());  // "Far" has not voted
  {
    TWriteGuard g(t_->TrnyLock());
    t_->PlayerList.pop_back();
  }
  table_->ProcessEndBreak("Bob", "maybe");  // anything else counts as no
  EXPECT_FALSE(t_->EndBreakEarly());
  table_->ProcessEndBreak("Bob", "yes");
  EXPECT_TRUE(t_->EndBreakEarly());
}

// ---- Finishing and bounties ----------------------------------------------------------------

// Each wording case in two language slots: the line of slot 0 (the default
// texts) and of slot 1 (its own texts), as the hand's history lists of the
// two slots hold them.
TEST_F(TableMoney, FinishingTexts) {
  TSlotOneTexts slotOne;
  struct {
    const char* Format;
    TMoney Winnings;
    const char* Ticket;
    const char* Line;
    const char* Line1;
  } cases[] = {
      {"%1%", 0, "", "Bob finishes tournament in place #2", "Bob termine le tournoi à la place n°2"},
      {"%1%", WholeMoney(30), "SAT", "Bob finishes tournament in place #2 and wins ticket SAT and 30 chips",
       "Bob termine à la place n°2 et gagne le ticket SAT et 30 jetons"},
      {"$%1%", WholeMoney(30), "SAT", "Bob finishes tournament in place #2 and wins ticket SAT and $30",
       "Bob termine à la place n°2 et gagne le ticket SAT et $30"},
      {"%1%", 0, "SAT", "Bob finishes tournament in place #2 and wins ticket SAT",
       "Bob termine à la place n°2 et gagne le ticket SAT"},
      {"%1%", WholeMoney(30), "", "Bob finishes tournament in place #2 and wins 30 chips",
       "Bob termine à la place n°2 et gagne 30 jetons"},
      {"$%1%", WholeMoney(30), "", "Bob finishes tournament in place #2 and wins $30",
       "Bob termine à la place n°2 et gagne $30"},
      // The wording trims the format; the amount keeps it as it stands.
      {" %1% ", WholeMoney(30), "", "Bob finishes tournament in place #2 and wins  30  chips",
       "Bob termine à la place n°2 et gagne  30  jetons"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    Setting::FormatPrimary.SetsValue(c.Format);
    {
      TWriteGuard g(t_->TrnyLock());
      t_->PlayerList.clear();
      t_->FinishedList.clear();
      t_->PrizePlaces = 2;
      t_->Prizes[1] = WholeMoney(70);
      t_->Prizes[2] = c.Winnings;
      t_->TicketPrizes.Clear();
      t_->TicketPrizes.Add("");
      t_->TicketPrizes.Add(c.Ticket);
    }
    Seat("Ann", 1, 100);
    TTourneyPlayer* bob = Seat("Bob", 2, 0);
    table_->ClearSeat(2);
    for (auto& l : table_->Hand().HHList) l.clear();
    std::vector<TTourneyPlayer*> list{bob};
    table_->FinishPlayers(list);
    EXPECT_EQ(bob->Place, 2);
    ASSERT_EQ(table_->Hand().HHList[0].size(), 1u);
    ASSERT_EQ(table_->Hand().HHList[1].size(), 1u);
    EXPECT_EQ(table_->Hand().HHList[0].back(), c.Line);
    EXPECT_EQ(table_->Hand().HHList[1].back(), c.Line1);
    // A slot with no texts of its own shows the default's.
    EXPECT_EQ(table_->Hand().HHList[2].back(), c.Line);
    table_->ClearSeat(1);
  }
}

// The bounty lines in two slots, and the money: the progressive split of
// 5.00 (2.00 paid, 3.00 onto the knocker's head; 2.50 and 2.50 with
// fractions), chips and currency wording, an own bounty, knockers that
// match nobody, and Bounty 0. The house tournament balance pays out exactly
// what the knockers receive.
TEST_F(TableMoney, BountySplitsAndPayments) {
  TSlotOneTexts slotOne;
  struct {
    const char* Format;
    bool Fractions;
    TMoney Own;
    TMoney Paid, Rest;
    const char* Line;
    const char* Line1;
  } cases[] = {
      {"%1%", false, WholeMoney(5), WholeMoney(2), WholeMoney(3), "Ann wins 2 chips for Bob bounty",
       "Ann gagne 2 jetons, prime : Bob"},
      {"%1%", true, WholeMoney(5), WholeMoney(5) / 2, WholeMoney(5) / 2, "Ann wins 2.50 chips for Bob bounty",
       "Ann gagne 2.50 jetons, prime : Bob"},
      {"$%1%", true, WholeMoney(5), WholeMoney(5) / 2, WholeMoney(5) / 2, "Ann wins $2.50 for Bob bounty",
       "Ann gagne $2.50, prime : Bob"},
  };
  t_->SetBounty(WholeMoney(5));
  t_->SetPKOBounty(true);
  ASSERT_TRUE(MoveHouse(hbMaster, hbTourney, WholeMoney(100), "seed"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    Setting::FormatPrimary.SetsValue(c.Format);
    t_->SetPayoutFractions(c.Fractions);
    TTourneyPlayer* ann = Seat("Ann", 1, 2000);
    TTourneyPlayer* bob = Seat("Bob", 2, 0);
    ann->OwnBounty = WholeMoney(5);
    ann->Bounties = 0;
    ann->KOCount = 0;
    bob->OwnBounty = c.Own;
    bob->KO = "Ann";
    table_->ClearSeat(2);
    const TMoney total = Total(), house = House(hbTourney), annBal = Bal("Ann");
    for (auto& l : table_->Hand().HHList) l.clear();
    table_->PayBounties(table_->CreditBounties({bob}));
    EXPECT_EQ(ann->Bounties, c.Paid);
    EXPECT_EQ(ann->OwnBounty, WholeMoney(5) + c.Rest);
    EXPECT_EQ(ann->KOCount, 1);
    EXPECT_EQ(Bal("Ann"), annBal + c.Paid);
    EXPECT_EQ(House(hbTourney), house - c.Paid);
    EXPECT_EQ(Total(), total);
    ASSERT_EQ(table_->Hand().HHList[0].size(), 1u);
    EXPECT_EQ(table_->Hand().HHList[0][0], c.Line);
    EXPECT_EQ(table_->Hand().HHList[1][0], c.Line1);
    table_->ClearSeat(1);
  }
  // Own bounty: paid in full, announced as "own" in each slot's word.
  Setting::FormatPrimary.SetsValue("%1%");
  t_->SetPayoutFractions(false);
  TTourneyPlayer* cy = Seat("Cy", 4, 0);
  cy->OwnBounty = WholeMoney(7);
  cy->KO = "Cy";
  table_->ClearSeat(4);
  for (auto& l : table_->Hand().HHList) l.clear();
  const TMoney cyBal = Bal("Cy"), cyHouse = House(hbTourney);
  table_->PayBounties(table_->CreditBounties({cy}));
  EXPECT_EQ(Bal("Cy"), cyBal + WholeMoney(7));
  EXPECT_EQ(House(hbTourney), cyHouse - WholeMoney(7));
  EXPECT_EQ(table_->Hand().HHList[0].back(), "Cy wins 7 chips for own bounty");
  EXPECT_EQ(table_->Hand().HHList[1].back(), "Cy gagne 7 jetons, prime : la sienne");
  // An unmatched knocker (removed in the same hand) and a resignation: no
  // credit, no payment, no line in any slot.
  for (const char* ko : {"Gone", "[resigned]", ""}) {
    TTourneyPlayer* dee = Seat("Dee", 5, 0);
    dee->OwnBounty = WholeMoney(5);
    dee->KO = ko;
    table_->ClearSeat(5);
    for (auto& l : table_->Hand().HHList) l.clear();
    const TMoney house = House(hbTourney);
    table_->PayBounties(table_->CreditBounties({dee}));
    EXPECT_EQ(House(hbTourney), house);
    for (const auto& l : table_->Hand().HHList) EXPECT_TRUE(l.empty()) << ko;
  }
  // Bounty 0: no line, no money; KOCount still counts.
  t_->SetBounty(0);
  TTourneyPlayer* ann = Seat("Ann", 1, 100);
  ann->KOCount = 0;
  TTourneyPlayer* bob = Seat("Bob", 2, 0);
  bob->KO = "Ann";
  bob->OwnBounty = 0;
  table_->ClearSeat(2);
  for (auto& l : table_->Hand().HHList) l.clear();
  const TMoney annBal = Bal("Ann");
  table_->PayBounties(table_->CreditBounties({bob}));
  EXPECT_EQ(ann->KOCount, 1);
  EXPECT_EQ(Bal("Ann"), annBal);
  for (const auto& l : table_->Hand().HHList) EXPECT_TRUE(l.empty());
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
}

// The re-entry invitation in the player's own slot, the ID escaped for
// markup; none once his entries are used up.
TEST_F(TableMoney, ReentryMessageEscapesTheID) {
  TSlotOneTexts slotOne;
  EXPECT_EQ(EscapeMarkup("A<&>\"B\r\nC\nD"), "A&lt;&amp;&gt;&quot;B<br>C<br>D");
  t_->SetGameID("T<&1");
  t_->SetLateRegPeriod(true);
  t_->SetMaxReentries(1);
  Seat("Ann", 1, 100);
  Seat("Cy", 3, 100);
  TTourneyPlayer* bob = Seat("Bob", 2, 0);
  TTourneyPlayer* dee = Seat("Dee", 4, 0);
  dee->Lang = 1;
  table_->ClearSeat(2);
  table_->ClearSeat(4);
  std::vector<TTourneyPlayer*> list{bob, dee};
  table_->FinishPlayers(list);
  EXPECT_TRUE(Said("Bob: Late registration is still available for this re-entry tournament:<br><br>T&lt;&amp;1"))
      << ::testing::PrintToString(sends_->Lines());
  EXPECT_TRUE(Said("Dee: Inscription tardive encore ouverte pour ce tournoi à réentrée :<br><br>T&lt;&amp;1"))
      << ::testing::PrintToString(sends_->Lines());
  // His second entry busts: no more invitation.
  sends_->Clear();
  TTourneyPlayer* bob2 = Seat("Bob", 2, 0);
  table_->ClearSeat(2);
  std::vector<TTourneyPlayer*> list2{bob2};
  table_->FinishPlayers(list2);
  EXPECT_FALSE(Said("Late registration"));
}

// ---- The ICM chop vote and the endings -------------------------------------------------------

class TableEndings : public TableMoney {
 protected:
  void SetUp() override {
    TableMoney::SetUp();
    Setting::FormatPrimary.SetsValue("%1%");
    Setting::TourneySave.SetbValue(true);
    t_->SetBounty(WholeMoney(5));
    {
      TWriteGuard g(t_->TrnyLock());
      t_->PrizePlaces = 3;
      t_->Prizes[1] = WholeMoney(50);
      t_->Prizes[2] = WholeMoney(30);
      t_->Prizes[3] = WholeMoney(20);
      t_->PrizePool = WholeMoney(100);
    }
    // The prizes and bounties the players paid are in the house tournament balance.
    EXPECT_TRUE(MoveHouse(hbMaster, hbTourney, WholeMoney(115), "entries"));
  }
  void TearDown() override {
    Setting::TourneySave.SetsValue(Setting::TourneySave.Default());
    Setting::ChopSeconds.SetsValue(Setting::ChopSeconds.Default());
    TableMoney::TearDown();
  }
  std::vector<TTourneyPlayer*> Three() {
    std::vector<TTourneyPlayer*> v{Seat("Ann", 1, 5000), Seat("Bob", 2, 3000), Seat("Cy", 4, 2000)};
    for (auto* p : v) {
      p->OwnBounty = WholeMoney(5);
      p->ICMChop = true;
    }
    return v;
  }
  std::string Results() {
    t_->SaveResults("s", "e");
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(folder_ + "/TourneyResults")) {
      std::ifstream f(e.path());
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return all;
  }
};

TEST_F(TableEndings, ChopAcceptedFinishesEveryoneWithHisShareAndOwnBounty) {
  auto v = Three();
  t_->SetICMChopOK(true);
  const TMoney total = Total();
  const TMoney ann = Bal("Ann"), bob = Bal("Bob"), cy = Bal("Cy");
  table_->OnChopVoteStep = [&] {
    EXPECT_EQ(t_->GameStatus(), tsPaused);
    for (const char* n : {"Ann", "Bob", "Cy"})
      table_->QueueAdd(std::string("Command=ICMChopSelect|Player=") + n + "|Select=Accept");
    table_->OnChopVoteStep = nullptr;
  };
  EXPECT_TRUE(table_->ChopBeforeHand());
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
  EXPECT_EQ(t_->PlayersRemaining(), 0);
  EXPECT_FALSE(t_->ICMChopOK());
  EXPECT_EQ(table_->GetPlayerCount(), 0);
  EXPECT_EQ(v[0]->Winnings, WholeMoney(38));
  EXPECT_EQ(v[1]->Winnings, WholeMoney(33));
  EXPECT_EQ(v[2]->Winnings, WholeMoney(29));
  EXPECT_EQ(Bal("Ann"), ann + WholeMoney(38 + 5));
  EXPECT_EQ(Bal("Bob"), bob + WholeMoney(33 + 5));
  EXPECT_EQ(Bal("Cy"), cy + WholeMoney(29 + 5));
  EXPECT_EQ(House(hbTourney), 0);
  EXPECT_EQ(Total(), total);
  const std::string results = Results();
  EXPECT_NE(results.find("PlayerChop=Yes"), std::string::npos);
  // Nobody knocked out a player of the chop: each line names the player
  // himself as his KO (his own bounty came back to him).
  for (const char* n : {"Ann", "Bob", "Cy"}) {
    const size_t at = results.find(std::string("=") + n + " (");
    ASSERT_NE(at, std::string::npos) << results;
    EXPECT_TRUE(results.substr(at, results.find("\r\n", at) - at).ends_with(std::string(" KO:") + n)) << results;
  }
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(FileTotal(), "0.0\n");
}

TEST_F(TableEndings, DeclinedTimedOutOrStoppedLeavesPlayGoingOn) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  Setting::ChopSeconds.SetsValue("10");
  auto v = Three();
  t_->SetICMChopOK(true);
  // One declines: withdrawn, play resumes, the boxes stay ticked.
  table_->OnChopVoteStep = [&] {
    table_->QueueAdd("Command=ICMChopSelect|Player=Ann|Select=Accept");
    table_->QueueAdd("Command=ICMChopSelect|Player=Bob|Select=Decline");
    table_->QueueAdd("Command=ICMChopSelect|Player=Cy|Select=Accept");
    table_->OnChopVoteStep = nullptr;
  };
  EXPECT_FALSE(table_->ChopBeforeHand());
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
  EXPECT_EQ(table_->GetPlayerCount(), 3);
  EXPECT_TRUE(table_->AllWantChop());
  // Nobody answers (an answer that is neither counts as none): declined after ChopSeconds.
  table_->QueueAdd("Command=ICMChopSelect|Player=Ann|Select=accept");
  const int64_t start = clock.NowMs();
  EXPECT_FALSE(table_->ChopBeforeHand());
  EXPECT_GE(clock.NowMs() - start, 10000);
  EXPECT_LT(clock.NowMs() - start, 10500);
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
  // A stop during the vote keeps tsClosing.
  table_->OnChopVoteStep = [&] { t_->SetGameStatus(tsClosing); };
  EXPECT_FALSE(table_->ChopBeforeHand());
  EXPECT_EQ(t_->GameStatus(), tsClosing);
  EXPECT_EQ(table_->GetPlayerCount(), 3);
}

TEST_F(TableEndings, NoVoteWhileTheFieldSpansTwoTables) {
  Three();
  {
    auto far = std::make_unique<TTourneyPlayer>("Dee", 0);
    far->Chips = 100;
    TWriteGuard g(t_->TrnyLock());
    t_->PlayerList.push_back(std::move(far));
  }
  t_->SetICMChopOK(true);
  bool asked = false;
  table_->OnChopVoteStep = [&] { asked = true; };
  EXPECT_FALSE(table_->ChopBeforeHand());
  EXPECT_FALSE(asked);
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
}

TEST_F(TableEndings, AutomaticChopFinishesAllThree) {
  t_->SetAutoChop("Equal");
  {
    TWriteGuard g(t_->TrnyLock());
    t_->ChopCount = 3;
    for (int i = 1; i <= 3; ++i) t_->Prizes[static_cast<size_t>(i)] = WholeMoney(100) / 3;
  }
  Three();
  const TMoney total = Total();
  std::vector<TTourneyPlayer*> none;
  table_->FinishHand(none);
  EXPECT_EQ(t_->PlayersRemaining(), 0);
  EXPECT_EQ(table_->GetPlayerCount(), 0);
  ASSERT_EQ(t_->FinishedList.size(), 3u);
  for (const auto& p : t_->FinishedList) EXPECT_EQ(p->Winnings, WholeMoney(100) / 3) << p->Player;
  bool chopLine = false;
  for (const auto& l : table_->Hand().HHList[0]) chopLine |= l == LangText(lkDealerChopAuto, 0);
  EXPECT_TRUE(chopLine);
  EXPECT_EQ(Total(), total);
}

// The automatic chop has the vote's guard: with part of the field at
// another table, the places it would pay are still played for there.
TEST_F(TableEndings, NoAutomaticChopWhileTheFieldSpansTwoTables) {
  t_->SetAutoChop("Equal");
  {
    TWriteGuard g(t_->TrnyLock());
    t_->ChopCount = 4;
    for (int i = 1; i <= 4; ++i) t_->Prizes[static_cast<size_t>(i)] = WholeMoney(25);
  }
  Three();
  {
    auto far = std::make_unique<TTourneyPlayer>("Dee", 0);
    far->Chips = far->LastChips = 100;
    far->TableNum = 2;
    TWriteGuard g(t_->TrnyLock());
    t_->PlayerList.push_back(std::move(far));
  }
  const TMoney total = Total();
  std::vector<TTourneyPlayer*> none;
  table_->FinishHand(none);
  EXPECT_EQ(t_->PlayersRemaining(), 4);
  EXPECT_EQ(table_->GetPlayerCount(), 3);
  EXPECT_TRUE(t_->FinishedList.empty());
  for (const auto& l : table_->Hand().HHList[0]) EXPECT_NE(l, LangText(lkDealerChopAuto, 0));
  EXPECT_EQ(Total(), total);
}

TEST_F(TableEndings, LastPlayerAcrossTwoTablesIsPaidPlaceOneWithoutAbort) {
  {
    TWriteGuard g(t_->TrnyLock());
    t_->TicketPrizes.Clear();
    t_->TicketPrizes.Add("SAT");
  }
  TTourneyPlayer* ann = Seat("Ann", 1, 9000);
  ann->OwnBounty = WholeMoney(5);
  // The other table's last opponents were removed as no-shows: only Ann is in.
  auto other = std::make_shared<TTourneyTableImpl>(*t_, 2);
  {
    TWriteGuard g(t_->TrnyLock());
    t_->Table[2] = other;
    t_->Tables = 2;
  }
  std::vector<TTourneyPlayer*> none;
  const TMoney total = Total(), before = Bal("Ann");
  other->FinishHand(none);  // the other table: nobody seated there, nothing happens
  EXPECT_EQ(t_->PlayersRemaining(), 1);
  // Her own table's next pass finishes her.
  EXPECT_TRUE(table_->FinishWinner());
  EXPECT_EQ(t_->PlayersRemaining(), 0);
  EXPECT_EQ(ann->Place, 1);
  EXPECT_EQ(ann->Winnings, WholeMoney(50));
  EXPECT_EQ(ann->TicketWon, "SAT");
  EXPECT_EQ(Bal("Ann"), before + WholeMoney(55));
  EXPECT_NE(AccountList.GetKeyObject<TAccountData>("Ann")->Tickets().find("SAT"), std::string::npos);
  EXPECT_EQ(t_->GameStatus(), tsResetting);
  EXPECT_EQ(Total(), total);
  EXPECT_EQ(table_->Hand().HHList[0].back(), "Ann finishes tournament in place #1 and wins ticket SAT and 50 chips");
  {
    TWriteGuard g(t_->TrnyLock());
    t_->Table[2].reset();
  }
}

}  // namespace
