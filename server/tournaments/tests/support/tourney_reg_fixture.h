// Fixture of the registration and balancing tests: a real Accounts.db in a
// temporary folder, tournament "T1" in the list, recording fake tables, the
// player notices recorded instead of sent, and the money totals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/callbacks.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/time_text.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_sends.h"

// Every notice to a player, as a line: "Msg Bob|text", "Table Bob|T1 - Table
// 1|text", "WaitAdd Bob", "WaitRemove Bob", "SitAdd Bob", "SitRemove Bob".
class TRecordingSends : public TTourneySends {
 public:
  void PlayerMessage(const std::string& P, const std::string&, const std::string& Text) override {
    Add("Msg " + P + "|" + Text);
  }
  void TableMessage(const std::string& P, const std::string& Table, const std::string& Text) override {
    Add("Table " + P + "|" + Table + "|" + Text);
  }
  void WaitingAdd(const std::string& P, const std::string&) override { Add("WaitAdd " + P); }
  void WaitingRemove(const std::string& P, const std::string&) override { Add("WaitRemove " + P); }
  void SittingAdd(const std::string& P, const std::string&) override { Add("SitAdd " + P); }
  void SittingRemove(const std::string& P, const std::string&) override { Add("SitRemove " + P); }
  std::vector<std::string> Lines() {
    std::lock_guard g(mu_);
    return lines_;
  }
  void Clear() {
    std::lock_guard g(mu_);
    lines_.clear();
  }
  // Tournaments whose lock must not be held by a thread sending a notice.
  void Watch(TTournament* T) {
    std::lock_guard g(mu_);
    watched_.push_back(T);
  }
  int SentUnderLock() {
    std::lock_guard g(mu_);
    return underLock_;
  }
  int Count(const std::string& Line) {
    std::lock_guard g(mu_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), Line));
  }

 private:
  void Add(std::string s) {
    std::lock_guard g(mu_);
    for (TTournament* t : watched_)
      if (t->TrnyLock().WriteHeldByMe()) ++underLock_;
    lines_.push_back(std::move(s));
  }
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<TTournament*> watched_;
  int underLock_ = 0;
};

class TourneyRegFixture : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetsValue("Yes");
    sends_ = std::make_shared<TRecordingSends>();
    SetTourneySends(sends_);
    t_ = MakeTourney("T1");
    TourneyTableHooks().MakeTable = [this](TTournament& T, int N) -> TTourneyTableHandle {
      auto t = std::make_shared<TFakeTourneyTable>(T.GameID(), N);
      std::lock_guard g(madeMu_);
      made_.push_back(t);
      return t;
    };
  }
  void TearDown() override {
    // Sessions lock themselves before a game: nothing reached them while a
    // tournament's lock was held.
    EXPECT_EQ(sends_->SentUnderLock(), 0);
    callbacks_.reset();
    for (TSysVar* v : kCallbackSwitches) v->SetsValue(v->Default());
    TourneyTableHooks().MakeTable = nullptr;
    CloseTournaments();
    AccountList.Clear(true);
    SetTourneySends(nullptr);
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }

  // Tournament events from here on go to a callback file of the test's own
  // log (no URL, so nothing is posted).
  void StartCallbacks() {
    for (TSysVar* v : kCallbackSwitches) v->SetsValue("Yes");
    TLogOptions o;
    o.folder = folder_ + "/CbLogs/";
    cbLog_ = std::make_unique<TLogData>(o);
    callbacks_ = std::make_unique<TCallbackThread>(DefaultHttpClientOptions(), *cbLog_);
  }
  // The events written so far, one JSON object a line.
  std::string CallbackText() {
    cbLog_->CloseLogFiles();
    std::ifstream f(folder_ + "/CbLogs/Callback" + DateTimeText(10, Now()) + ".txt", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  TTournament* MakeTourney(const std::string& ID) {
    auto* t = new TTournament(ID, "");
    EXPECT_TRUE(TournamentList().AddKeyObject(ID, t));
    sends_->Watch(t);
    t->SetPrimaryCurrency(true);
    t->SetBuyIn(WholeMoney(10));
    t->SetEntryFee(WholeMoney(1));
    t->SetSeatsPerTable(9);
    t->SetMaxEntrants(100);
    t->SetStartingChips(1500);
    t->SetGameStatus(tsRegistering);
    TWriteGuard g(t->TrnyLock());
    t->MinPrize = kMoneyUnit;
    t->CrashRegFile = TourneyCrashFileName("TReg", true, ID);
    t->CrashRunFile = TourneyCrashFileName("TRun", true, ID);
    return t;
  }

  // An account with a balance booked against the house master balance.
  TAccountData* Account(const std::string& Name, int64_t Balance, const std::string& Tickets = "") {
    auto* a = new TAccountData(Name);
    EXPECT_TRUE(AccountList.AddKeyObject(Name, a));
    SetBalanceAgainst(*a, false, WholeMoney(Balance), hbMaster, "start", "start");
    if (!Tickets.empty()) a->AddTicket(Tickets, "start");
    a->SaveAccount();
    return a;
  }
  static TAccountData* Acct(const std::string& Name) {
    return AccountList.GetKeyObject<TAccountData>(Name).get();
  }

  // Table N of T (made, placed in its slot, active). REQUIRES: no lock held.
  std::shared_ptr<TFakeTourneyTable> AddTable(TTournament* T, int N) {
    auto t = std::make_shared<TFakeTourneyTable>(T->GameID(), N);
    TWriteGuard g(T->TrnyLock());
    T->Table[static_cast<size_t>(N)] = t;
    T->Tables = std::max(T->Tables, N);
    T->ActiveTables.push_back(t.get());
    return t;
  }
  // An entrant in T seated at Table's next empty seat.
  TTourneyPlayer* Seat(TTournament* T, TFakeTourneyTable& Table, const std::string& Name, int64_t Chips = 1500) {
    auto p = std::make_unique<TTourneyPlayer>(Name, 0);
    p->Chips = p->LastChips = Chips;
    p->TableNum = Table.TableNum();
    for (int s = 1; s <= 10; ++s)
      if (Table.SeatEmpty(s)) {
        p->SeatNum = s;
        break;
      }
    Table.AssignSeat(p->SeatNum, p.get());
    TTourneyPlayer* raw = p.get();
    TWriteGuard g(T->TrnyLock());
    T->PlayerList.push_back(std::move(p));
    T->SetEntrants(T->Entrants() + 1);
    return raw;
  }
  // Players plus house in memory (the house Player row mirrors the players).
  static TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  static TMoney HouseTourney() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return t;
  }
  std::string FileTotal() {
    return Sql("SELECT (SELECT total(CAST(Balance AS REAL)) FROM Players) + "
               "(SELECT total(CAST(Value AS REAL)) FROM House WHERE Name IN ('MasterAccount','RingAccount',"
               "'TourneyAccount','RakeAccount','EntryFeeAccount'))");
  }
  bool Logged(const std::string& Text) {
    for (const auto& l : Captured().Events())
      if (l.find(Text) != std::string::npos) return true;
    for (const auto& l : Captured().Transactions())
      if (l.find(Text) != std::string::npos) return true;
    return false;
  }
  static std::string Joined(const std::vector<std::string>& L) {
    std::string s;
    for (const auto& l : L) s += l + "\n";
    return s;
  }

  static inline TSysVar* const kCallbackSwitches[] = {
      &Setting::CallbackEnable, &Setting::CallbackFileSave, &Setting::CallbackTourneyRegister,
      &Setting::CallbackTourneyUnregister, &Setting::CallbackTourneyTimer};
  std::unique_ptr<TLogData> cbLog_;
  std::unique_ptr<TCallbackThread> callbacks_;
  TTournament* t_ = nullptr;
  std::shared_ptr<TRecordingSends> sends_;
  std::mutex madeMu_;
  std::vector<std::shared_ptr<TFakeTourneyTable>> made_;
};
