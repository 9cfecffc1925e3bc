// A kill at any moment of a running tournament's money, then the next
// start's real crash recovery: each player ends with what he owned at that
// moment, and the house Tourney and Fee balances hold only what the run
// had earned (the fees of players out; nothing of the pool). Players plus
// house staying constant is not enough: it holds when the house pays twice.
//
// The probe (MoneyMoveCommitHook) copies Accounts.db, its queue flushed, and
// the CrashProtect folder after every booking of the step: the disk a
// SIGKILL right after that commit leaves, the TRun file as it then stood.
// A last copy is taken once the step is done.
//
// TourneyDyingWriter (below): the accounts writer dies on a full disk with a
// move of the tournament in its last pass, or just before it, and the game
// server stops the tournament; the next start pays what the disk shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sqlite/sqlite_faults.h"
#include "server/ring/crash_file_faults.h"
#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/core/write_behind.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/accounts/tests/support/held_writer.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tests/support/crash_files_caught_up.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_sends.h"
#include "server/tournaments/tourney_start.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {

namespace fs = std::filesystem;

class TQuietSends : public TTourneySends {
 public:
  void PlayerMessage(const std::string&, const std::string&, const std::string&) override {}
};

// Balances after recovery (whole units) of Ann, Bob and Cy, and the house
// Tourney and Fee balances' change from before the entries.
struct TAfter {
  int64_t Ann, Bob, Cy, Tourney, Fee;
};

struct TKillCase {
  const char* Name;
  int64_t BuyIn, Fee, Bounty;
  bool PKO;
  const char* Payout;
  int Players;  // Ann, Bob (and Cy) enter
  const char* Step;
  // The disk after each commit of the step, then after the step.
  std::vector<TAfter> After;
};

void PrintTo(const TKillCase& c, std::ostream* os) { *os << c.Name; }

}  // namespace

// One running tournament T1 (one table of nine seats) and Ann, Bob and Cy
// with 1000 each; the steps and the disk a kill leaves.
class TourneyMoneyFixture : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetsValue("Yes");
    Setting::HistorySave.SetbValue(false);
    SetTourneySends(std::make_shared<TQuietSends>());
    for (const char* n : {"Ann", "Bob", "Cy"}) {
      auto* a = new TAccountData(n);
      ASSERT_TRUE(AccountList.AddKeyObject(n, a));
      SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
    }
    tourney0_ = HouseAccounts.TourneyBalance();
    fee0_ = HouseAccounts.FeeBalance();
    t_ = new TTournament("T1", "");
    ASSERT_TRUE(TournamentList().AddKeyObject("T1", t_));
    t_->SetGameID("T1");
    t_->SetGameType("No Limit Hold'em");
    t_->SetSeatsPerTable(9);
    t_->SetGameStatus(tsPlaying);
    t_->SetPrimaryCurrency(true);
    t_->SetStartingChips(1000);
    table_ = std::make_shared<TTourneyTableImpl>(*t_, 1);
    TWriteGuard g(t_->TrnyLock());
    t_->Tables = 1;
    t_->Table[1] = table_;
    t_->ActiveTables.push_back(table_.get());
    t_->MinPrize = kMoneyUnit;
    t_->CrashRunFile = TourneyCrashFileName("TRun", true, "T1");
    t_->CrashRegFile = TourneyCrashFileName("TReg", true, "T1");
  }
  void TearDown() override {
    MoneyMoveCommitHook() = nullptr;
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
    for (TSysVar* v : {&Setting::CrashRecovery, &Setting::HistorySave}) v->SetsValue(v->Default());
    AccountsFixture::TearDown();
  }

  // Each entrant pays buy-in and fee, is seated with his bounty, and the
  // run's crash state and file are written, as the start does.
  void Enter(const TKillCase& c) {
    t_->SetBuyIn(WholeMoney(c.BuyIn));
    t_->SetEntryFee(WholeMoney(c.Fee));
    t_->SetBounty(WholeMoney(c.Bounty));
    t_->SetPKOBounty(c.PKO);
    t_->SetPayout(c.Payout);
    const char* names[] = {"Ann", "Bob", "Cy"};
    for (int i = 0; i < c.Players; ++i) {
      auto a = AccountList.GetKeyObject<TAccountData>(names[i]);
      TMoneyMove m({a.get()});
      ASSERT_EQ(m.Debit(*a, false, WholeMoney(c.BuyIn + c.Fee), "T1 reg", negSkip), WholeMoney(c.BuyIn + c.Fee));
      m.House(hbTourney, WholeMoney(c.BuyIn), "reg");
      m.House(hbFee, WholeMoney(c.Fee), "reg");
      ASSERT_TRUE(m.Commit());
      auto p = std::make_unique<TTourneyPlayer>(names[i], 0);
      p->Chips = p->LastChips = 1000;
      p->TableNum = 1;
      p->SeatNum = i + 1;
      p->OwnBounty = WholeMoney(c.Bounty);
      players_.push_back(p.get());
      table_->AssignSeat(i + 1, p.get());
      TWriteGuard g(t_->TrnyLock());
      t_->PlayerList.push_back(std::move(p));
      t_->SetEntrants(t_->Entrants() + 1);
    }
    t_->CalcPrizePool(true);
    t_->MarkEntrantsRunning();
    t_->SaveCrashRunList();
    ASSERT_TRUE(WaitWritten());
  }

  void Run(const std::string& Step) {
    TTourneyPlayer* ann = players_[0];
    TTourneyPlayer* bob = players_[1];
    if (Step == "bob busted by ann, ann wins") {
      bob->Chips = 0;
      bob->KO = "Ann";
      table_->ClearSeat(2);
      std::vector<TTourneyPlayer*> busted{bob};
      table_->FinishHand(busted);
    } else if (Step == "cy busted by ann") {
      TTourneyPlayer* cy = players_[2];
      cy->Chips = 0;
      cy->KO = "Ann";
      table_->ClearSeat(3);
      std::vector<TTourneyPlayer*> busted{cy};
      table_->FinishHand(busted);
    } else if (Step == "ann rebuys" || Step == "ann rebuys too late") {
      SetPurchaseTerms();
      t_->SetRebuyPeriod(Step == "ann rebuys");
      ann->Rebuy = "Rebuy";
      table_->ExecuteRebuys();
    } else if (Step == "ann adds on") {
      SetPurchaseTerms();
      t_->SetAddOnPeriod(true);
      t_->SetAddOnChips(1000);
      ann->AddOn = true;
      table_->ExecuteAddOns();
    } else if (Step == "cy removed as a no-show") {
      players_[2]->NoShow = true;
      t_->SetEjectNoShows(true);
      std::vector<TTourneyPlayer*> list;
      ProcessNoShows(*t_, *table_, list);
    } else if (Step == "abort") {
      t_->AbortRun();
    } else {
      FAIL() << Step;
    }
  }
  void SetPurchaseTerms() {
    t_->SetRebuyCost(WholeMoney(10));
    t_->SetRebuyFee(WholeMoney(1));
    t_->SetRebuyThreshold(1000);
    t_->SetMaxRebuys(2);
  }

  // The disk a kill now leaves, as kill/<n>.
  void Snapshot() {
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    SnapshotAsIs();
  }
  // The same, whatever the writer has not committed yet.
  void SnapshotAsIs() {
    const fs::path to = folder_ + "/kill/" + std::to_string(++snapshots_);
    fs::create_directories(to / "CrashProtect");
    CopyStore(DbPath(), to / "Accounts.db");
    if (fs::exists(folder_ + "/CrashProtect"))
      for (const auto& f : fs::directory_iterator(folder_ + "/CrashProtect"))
        fs::copy_file(f.path(), to / "CrashProtect" / f.path().filename());
  }
  // Starts from kill/<n> and runs the real recovery.
  void RestartFrom(int N) {
    const fs::path from = folder_ + "/kill/" + std::to_string(N);
    AccountsManager.CloseAccounts();
    fs::remove_all(folder_ + "/CrashProtect");
    CopyStore(from / "Accounts.db", DbPath());
    fs::copy(from / "CrashProtect", folder_ + "/CrashProtect");
    ASSERT_TRUE(Load());
    RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  static TMoney Bal(const char* Name) { return AccountList.GetKeyObject<TAccountData>(Name)->Balance(); }

  TTournament* t_ = nullptr;
  std::shared_ptr<TTourneyTableImpl> table_;
  std::vector<TTourneyPlayer*> players_;
  TMoney tourney0_ = 0, fee0_ = 0;
  int snapshots_ = 0;
};

class TourneyKillWindow : public TourneyMoneyFixture, public ::testing::WithParamInterface<TKillCase> {};

TEST_P(TourneyKillWindow, RecoveryPaysWhatEachOwnedAndTheHouseKeepsOnlyItsEarnings) {
  const TKillCase& c = GetParam();
  Enter(c);
  MoneyMoveCommitHook() = [this] { Snapshot(); };
  Run(c.Step);
  MoneyMoveCommitHook() = nullptr;
  Snapshot();
  ASSERT_EQ(snapshots_, static_cast<int>(c.After.size()));
  for (int n = 1; n <= snapshots_; ++n) {
    SCOPED_TRACE("kill after commit " + std::to_string(n));
    RestartFrom(n);
    const TAfter& a = c.After[static_cast<size_t>(n - 1)];
    EXPECT_EQ(Bal("Ann"), WholeMoney(a.Ann));
    EXPECT_EQ(Bal("Bob"), WholeMoney(a.Bob));
    EXPECT_EQ(Bal("Cy"), WholeMoney(a.Cy));
    EXPECT_EQ(HouseAccounts.TourneyBalance() - tourney0_, WholeMoney(a.Tourney));
    EXPECT_EQ(HouseAccounts.FeeBalance() - fee0_, WholeMoney(a.Fee));
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
    EXPECT_FALSE(fs::exists(t_->CrashRunFile));
  }
}

namespace {

const TKillCase kCases[] = {
    // Pool 40; Bob out second with nothing, Ann credited his bounty 10,
    // then paid it, then her own 10, then first prize 40. Until the prize
    // the run is unfinished: Ann gets her fee back. Before the mends a kill
    // between her own bounty and her prize paid the bounty twice.
    {"OwnBountyThenPrize", 30, 3, 10, false, "1-100,100", 2, "bob busted by ann, ann wins",
     {{1030, 967, 1000, 0, 3}, {1030, 967, 1000, 0, 3}, {1030, 967, 1000, 0, 3}, {1027, 967, 1000, 0, 6},
      {1027, 967, 1000, 0, 6}}},
    // Pool 60 (42 + 18); Cy out by Ann: 10 paid to her, 10 onto her head.
    // Left owed: prizes 60 + bounties 30 + 20 shared, 55 each, and Ann's
    // unpaid 10 until paid. Before the mends the half on her head was
    // in memory only and stayed with the house.
    {"ProgressiveKnockout", 40, 3, 20, true, "1-100,70,30", 3, "cy busted by ann",
     {{1025, 1015, 957, 0, 3}, {1025, 1015, 957, 0, 3}, {1025, 1015, 957, 0, 3}}},
    // Pool 20 + the rebuy's 10, shared; Ann's two fees back. Before the
    // mends the charge was committed before the file showed it.
    {"Rebuy", 10, 1, 0, false, "1-100,100", 2, "ann rebuys", {{995, 1005, 1000, 0, 0}, {995, 1005, 1000, 0, 0}}},
    {"AddOn", 10, 1, 0, false, "1-100,100", 2, "ann adds on", {{995, 1005, 1000, 0, 0}, {995, 1005, 1000, 0, 0}}},
    // The period ended: nothing is charged, nothing to undo.
    {"RefusedRebuy", 10, 1, 0, false, "1-100,100", 2, "ann rebuys too late", {{1000, 1000, 1000, 0, 0}}},
    // Cy refunded; the pool without him, 10 each.
    {"NoShowRefund", 10, 1, 0, false, "1-100,100", 3, "cy removed as a no-show",
     {{1000, 1000, 1000, 0, 0}, {1000, 1000, 1000, 0, 0}}},
    // Each refund (share 10 + fee 1) in turn; the rest from the marks.
    {"Abort", 10, 1, 0, false, "1-100,100", 3, "abort",
     {{1000, 1000, 1000, 0, 0}, {1000, 1000, 1000, 0, 0}, {1000, 1000, 1000, 0, 0}, {1000, 1000, 1000, 0, 0}}},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Windows, TourneyKillWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TKillCase>& i) { return std::string(i.param.Name); });

// The accounts writer is held (an outside write lock on Accounts.db) while
// Ann rebuys: the table books the rebuy and goes on at once, and the TRun
// file shows it only once it is committed. A kill before the commit, one
// after it (the file not yet rewritten) and one after the rewrite, each
// through the real recovery: every player gets what he owned then.
TEST_F(TourneyKillWindow, AHeldWriterNeitherHoldsTheTableNorLetsTheFileRunAhead) {
  const TKillCase c{"", 10, 1, 0, false, "1-100,100", 2, "", {}};
  Enter(c);
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  const std::string before = dvtest::ReadFile(t_->CrashRunFile);
  ASSERT_FALSE(before.empty());
  THeldWriter held;
  Run("ann rebuys");
  t_->TidyCrashFiles();
  EXPECT_EQ(players_[0]->RebuyCount, 1);
  EXPECT_EQ(dvtest::ReadFile(t_->CrashRunFile), before);
  SnapshotAsIs();
  EXPECT_EQ(held.Release(), "");  // the table went on without the held writer
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  SnapshotAsIs();
  t_->TidyCrashFiles();
  EXPECT_NE(dvtest::ReadFile(t_->CrashRunFile), before);
  Snapshot();
  const TAfter after[] = {{1000, 1000, 1000, 0, 0}, {995, 1005, 1000, 0, 0}, {995, 1005, 1000, 0, 0}};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n == 1 ? "kill before the commit" : n == 2 ? "kill before the rewrite" : "kill after the rewrite");
    RestartFrom(n);
    const TAfter& a = after[n - 1];
    EXPECT_EQ(Bal("Ann"), WholeMoney(a.Ann));
    EXPECT_EQ(Bal("Bob"), WholeMoney(a.Bob));
    EXPECT_EQ(HouseAccounts.TourneyBalance() - tourney0_, WholeMoney(a.Tourney));
    EXPECT_EQ(HouseAccounts.FeeBalance() - fee0_, WholeMoney(a.Fee));
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  }
}

// The disk under Accounts.db fills during a run with rebuys: a rebuy then
// is refused uncharged ("Server error"), and the next start, on a healthy
// disk, pays the run's committed state.
TEST_F(TourneyKillWindow, DiskFullRefusesRebuysAndTheNextStartPaysTheCommittedRun) {
  ASSERT_TRUE(InstallSQLiteFaults());
  ASSERT_TRUE(Restart());  // Accounts.db reopened on the faulting file layer
  const TKillCase c{"", 10, 1, 0, false, "1-100,100", 2, "", {}};
  Enter(c);
  Run("ann rebuys");
  ASSERT_TRUE(WaitWritten());
  {
    TSQLiteFaultScope full(TSQLiteFault::DiskFull);
    AccountList.GetKeyObject<TAccountData>("Cy")->IncBalance(WholeMoney(1), "x");
    AccountList.GetKeyObject<TAccountData>("Cy")->SaveAccount();  // the writer's next pass fails
    for (int i = 0; i < 500 && AccountsManager.DBReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(AccountsManager.DBReady());
    players_[1]->Rebuy = "Rebuy";
    table_->ExecuteRebuys();
    EXPECT_EQ(players_[1]->RebuyCount, 0);
    EXPECT_EQ(players_[1]->Chips, 1000);
    EXPECT_EQ(Bal("Bob"), WholeMoney(989));
    EXPECT_EQ(t_->RebuyCount(), 1);
  }
  ClearStoreFatalError();
  AccountsManager.CloseAccounts();
  ASSERT_TRUE(Load());
  RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Bal("Ann"), WholeMoney(995));
  EXPECT_EQ(Bal("Bob"), WholeMoney(1005));
  EXPECT_EQ(HouseAccounts.TourneyBalance(), tourney0_);
  EXPECT_EQ(HouseAccounts.FeeBalance(), fee0_);
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
}

// The disk under Accounts.db fills while a money move of the tournament is
// in the writer's pass: the pass fails, the writer ends for good, and the
// game server stops the tournament as it does on a store fault (StopGame,
// then its thread's end: the abort of a run with players in, the close).
// Or the writer dies just before the move, on a pass that held no booking
// at all (the last hand number a shuffle took), so that every booking ever
// queued counts as settled and the move is refused. Either way the stop
// books nothing, so the crash files on disk and the marks committed with
// them must still settle every player; the next start, on a healthy disk,
// leaves each player and the house rows exactly where the last committed
// state puts them (the move void), never a mix, and nothing of the
// tournament left behind.
namespace {

enum class TDeath { InTheMovesPass, OnAHandNumberBefore };

struct TDyingCase {
  const char* Name;
  int64_t BuyIn, Fee, Bounty;
  bool PKO;
  const char* Payout;
  int Players;       // Ann, Bob (and Cy) entered in a running run, or registered
  bool Registering;  // a tournament taking registrations instead of a run
  const char* Step;  // the move: in the pass that fails, or refused after it
  TAfter After;
};

void PrintTo(const TDyingCase& c, std::ostream* os) { *os << c.Name; }

}  // namespace

// A case's tournament, its move and the game server's stop.
class TourneyStopFixture : public TourneyMoneyFixture {
 protected:
  void Register(const char* Name) { ProcessRegister(*t_, Name, false, 0, false, false); }
  // The tournament before the move: the entrants of a running run, or the
  // registrations of one taking them.
  void Begin(const TDyingCase& c) {
    if (c.Registering) {
      t_->SetGameStatus(tsRegistering);
      t_->SetMaxEntrants(9);
      t_->SetBuyIn(WholeMoney(c.BuyIn));
      t_->SetEntryFee(WholeMoney(c.Fee));
      const char* names[] = {"Ann", "Bob", "Cy"};
      for (int i = 0; i < c.Players; ++i) Register(names[i]);
      ASSERT_TRUE(WaitWritten());
    } else {
      Enter(TKillCase{c.Name, c.BuyIn, c.Fee, c.Bounty, c.PKO, c.Payout, c.Players, c.Step, {}});
    }
  }
  void Move(const std::string& Step) {
    if (Step == "the stop") {  // with the refunds of the run it ends
      t_->StopGame(kSystemSource);
      if (t_->PlayersRemaining() > 0) t_->AbortRun();
    } else if (Step == "the start") {  // the entrants from the TReg file to the TRun file
      t_->SetStartReason(srAdmin);
      CheckStartWith(*t_, [](int) { return 0; });
    } else if (Step == "cy registers") {
      Register("Cy");
    } else if (Step == "ann unregisters") {
      ProcessUnregister(*t_, "Ann", 0);
    } else if (Step == "cy registers late") {
      t_->SetLateRegPeriod(true);
      t_->SetMaxEntrants(9);
      ProcessLateRegister(*t_, "Cy", true, 0, false, false, false);
    } else {
      Run(Step);
    }
  }
  // StopServerOnStoreFault: every tournament's StopGame; its thread then
  // settles a run with players in and closes.
  void Stop(const TDyingCase& c) {
    if (std::string(c.Step) != "the stop") t_->StopGame(kSystemSource);
    if (t_->PlayersRemaining() > 0) t_->AbortRun();
    t_->CloseTourney();
  }
  // The next start: Accounts.db reopened and the real crash recovery.
  void Recover() {
    ClearStoreFatalError();
    AccountsManager.CloseAccounts();
    ASSERT_TRUE(Load());
    RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  static TMoney Total() {
    TMoney sum = HouseAccounts.TourneyBalance() + HouseAccounts.FeeBalance() + HouseAccounts.MasterBalance();
    for (const char* n : {"Ann", "Bob", "Cy"}) sum += Bal(n);
    return sum;
  }
};

class TourneyDyingWriter : public TourneyStopFixture,
                           public ::testing::WithParamInterface<std::tuple<TDyingCase, TDeath>> {};

TEST_P(TourneyDyingWriter, TheStopKeepsWhatTheNextStartPays) {
  const TDyingCase& c = std::get<0>(GetParam());
  const TDeath death = std::get<1>(GetParam());
  ASSERT_TRUE(InstallSQLiteFaults());
  ASSERT_TRUE(Restart());  // Accounts.db reopened on the faulting file layer
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), master0 = HouseAccounts.MasterBalance();
  Begin(c);
  ASSERT_TRUE(CrashFilesCaughtUp(*t_));
  ASSERT_TRUE(WaitWritten());  // the marks the rewrites made needless
  {
    auto dead = [] {
      for (int i = 0; i < 500 && AccountsManager.DBReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return !AccountsManager.DBReady();
    };
    TSQLiteFaultScope full(TSQLiteFault::DiskFull);
    const uint64_t seq = AccountsManager.QueuedSeq();
    if (death == TDeath::InTheMovesPass) {
      Move(c.Step);
      ASSERT_GT(AccountsManager.QueuedSeq(), seq) << "the move's booking is queued";
      ASSERT_TRUE(dead());
    } else {
      AccountsManager.NextHandNumber();
      ASSERT_TRUE(dead());
      ASSERT_TRUE(AccountsManager.Committed(AccountsManager.QueuedSeq()));
      Move(c.Step);
      ASSERT_EQ(AccountsManager.QueuedSeq(), seq) << "the move is refused";
    }
    Stop(c);
  }
  Recover();
  EXPECT_EQ(Bal("Ann"), WholeMoney(c.After.Ann));
  EXPECT_EQ(Bal("Bob"), WholeMoney(c.After.Bob));
  EXPECT_EQ(Bal("Cy"), WholeMoney(c.After.Cy));
  EXPECT_EQ(HouseAccounts.TourneyBalance() - tourney0_, WholeMoney(c.After.Tourney));
  EXPECT_EQ(HouseAccounts.FeeBalance() - fee0_, WholeMoney(c.After.Fee));
  EXPECT_EQ(HouseAccounts.MasterBalance(), master0);
  EXPECT_EQ(Total(), total0);
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  std::vector<std::string> left;
  if (fs::exists(folder_ + "/CrashProtect"))
    for (const auto& f : fs::directory_iterator(folder_ + "/CrashProtect")) left.push_back(f.path().filename());
  EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

namespace {

// Each move voided: the state before it is what the disk shows, and the
// next start pays every entrant back his entry (10+1, or 40+3 with the
// bounty, 30+3 at the run's end), the house rows back where they started.
const TDyingCase kDyingCases[] = {
    {"Rebuy", 10, 1, 0, false, "1-100,100", 2, false, "ann rebuys", {1000, 1000, 1000, 0, 0}},
    {"AddOn", 10, 1, 0, false, "1-100,100", 2, false, "ann adds on", {1000, 1000, 1000, 0, 0}},
    {"BustWithABounty", 40, 3, 20, true, "1-100,70,30", 3, false, "cy busted by ann", {1000, 1000, 1000, 0, 0}},
    {"TheRunsEnd", 30, 3, 10, false, "1-100,100", 2, false, "bob busted by ann, ann wins", {1000, 1000, 1000, 0, 0}},
    {"NoShowRefund", 10, 1, 0, false, "1-100,100", 3, false, "cy removed as a no-show", {1000, 1000, 1000, 0, 0}},
    {"LateEntry", 10, 1, 0, false, "1-100,100", 2, false, "cy registers late", {1000, 1000, 1000, 0, 0}},
    {"CancelOfARun", 10, 1, 0, false, "1-100,100", 3, false, "the stop", {1000, 1000, 1000, 0, 0}},
    {"CancelOfRegistrations", 10, 1, 0, false, "", 2, true, "the stop", {1000, 1000, 1000, 0, 0}},
    {"Start", 10, 1, 0, false, "1-100,100", 2, true, "the start", {1000, 1000, 1000, 0, 0}},
    {"Registration", 10, 1, 0, false, "", 2, true, "cy registers", {1000, 1000, 1000, 0, 0}},
    {"Unregistration", 10, 1, 0, false, "", 2, true, "ann unregisters", {1000, 1000, 1000, 0, 0}},
};

std::string DyingName(const ::testing::TestParamInfo<std::tuple<TDyingCase, TDeath>>& i) {
  return std::string(std::get<0>(i.param).Name) +
         (std::get<1>(i.param) == TDeath::InTheMovesPass ? "_InItsPass" : "_Refused");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Stops, TourneyDyingWriter,
                         ::testing::Combine(::testing::ValuesIn(kDyingCases),
                                            ::testing::Values(TDeath::InTheMovesPass, TDeath::OnAHandNumberBefore)),
                         DyingName);

// The crash folder's disk fails under each case of the table above, the
// accounts writer alive: the case runs once without a fault, counting the
// crash-file disk operations of its entries (or registrations), its move,
// the thread's next pass and the game server's stop; then once per
// operation (each file's write, fsync, rename and folder fsync, each
// removal's unlink and folder fsync, in turn),
// failing that one once and, in another run, that one and every later one
// (a full crash folder). Each run ends
// with the stop, the disk freed and the next start's real recovery: every
// player and the Tourney, Fee and Master rows end as in the clean run,
// nothing of the tournament left behind. A copy of the disk taken after the
// move and the next pass (a kill -9 there), recovered, must pay one of the
// states the clean run's books passed through (before the move, after any
// of its commits, after it).
class TourneyDiskSweep : public TourneyStopFixture, public ::testing::WithParamInterface<TDyingCase> {
 protected:
  struct TFault {
    TCrashFileOp Op;
    int Index;  // the operation of that kind, from the entries on
    bool Persistent;
    std::string Text() const {
      const char* ops[] = {"write", "fsync", "rename", "folder fsync", "unlink"};
      return std::string(Persistent ? "every " : "one ") + ops[static_cast<int>(Op)] + " from #" +
             std::to_string(Index);
    }
  };
  // Each player's balance and the house rows' change, in units.
  std::string Books() const {
    std::string s;
    for (const char* n : {"Ann", "Bob", "Cy"}) s += std::string(n) + " " + std::to_string(Bal(n) / kMoneyUnit) + ", ";
    return s + "Tourney " + std::to_string((HouseAccounts.TourneyBalance() - tourney0_) / kMoneyUnit) + ", Fee " +
           std::to_string((HouseAccounts.FeeBalance() - fee0_) / kMoneyUnit) + ", Master " +
           std::to_string((HouseAccounts.MasterBalance() - master0_) / kMoneyUnit);
  }
  std::string Left() const {
    std::string s;
    if (fs::exists(folder_ + "/CrashProtect"))
      for (const auto& f : fs::directory_iterator(folder_ + "/CrashProtect")) s += " " + f.path().filename().string();
    const std::string marks = Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals);
    if (marks != "0\n") s += " marks " + marks;
    return s.empty() ? "" : "; left:" + s;
  }
  // One run of the case (a fresh fixture): the books after the stop and the
  // next start, and those a kill after the move leaves (kill/<last>). With
  // Commits (a clean run: its waits on the writer change how many rewrites
  // wait for it, so it does not count), also the disk before the move and
  // after each of its commits, each recovered, into Kills.
  struct TRun {
    std::string Stop, Kill;
    std::vector<std::string> Kills;
    int Ops = 0;
  };
  TRun RunOnce(const TDyingCase& c, const TFault* F, bool Commits = false) {
    TRun r;
    TearDown();
    players_.clear();
    snapshots_ = 0;
    SetUp();
    if (HasFatalFailure()) return r;
    master0_ = HouseAccounts.MasterBalance();
    const TMoney total0 = Total();
    if (F == nullptr)
      ClearCrashFileFault();  // counts from here
    else
      ArmCrashFileFault(F->Index, F->Persistent, ENOSPC, F->Op);
    Begin(c);
    if (!CrashFilesCaughtUp(*t_) || !WaitWritten()) ADD_FAILURE() << "the entries not written";
    if (Commits) {
      Snapshot();
      MoneyMoveCommitHook() = [this] { Snapshot(); };
    }
    Move(c.Step);
    MoneyMoveCommitHook() = nullptr;
    CrashFilesCaughtUp(*t_);  // the thread's next pass
    Snapshot();
    const int kill = snapshots_;
    Stop(c);
    r.Ops = CrashFileOpsSeen();
    ClearCrashFileFault();  // the disk freed
    Recover();
    r.Stop = Books() + Left();
    if (Total() != total0) r.Stop += " (money made or lost)";
    for (int n = Commits ? 1 : kill; n <= kill; ++n) {
      RestartFrom(n);
      r.Kills.push_back(Books() + (fs::exists(t_->CrashRunFile) ? "; TRun left" : "") +
                        (Total() != total0 ? " (money made or lost)" : ""));
    }
    r.Kill = r.Kills.back();
    return r;
  }
  TMoney master0_ = 0;
};

TEST_P(TourneyDiskSweep, FailingEachCrashFileOperationInTurnPaysWhatTheCleanRunOwes) {
  const TDyingCase& c = GetParam();
  const TRun clean = RunOnce(c, nullptr);
  const TRun states = RunOnce(c, nullptr, true);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(states.Stop, clean.Stop);
  const int files = (clean.Ops + 4) / 5;
  std::printf("%s: %d crash-file operations, books %s\n", c.Name, clean.Ops, clean.Stop.c_str());
  std::vector<std::string> failures;
  int runs = 0, struck = 0;
  for (const bool persistent : {false, true})
    for (const TCrashFileOp op :
         {TCrashFileOp::Write, TCrashFileOp::Fsync, TCrashFileOp::Rename, TCrashFileOp::DirFsync, TCrashFileOp::Unlink})
      for (int k = 0; k < files; ++k) {
        const TFault f{op, k, persistent};
        ++runs;
        const TRun r = RunOnce(c, &f);
        // Whether the run reached its operation (the writer's timing may
        // leave a run fewer rewrites than the counting one).
        struck += r.Ops > k;
        if (r.Stop != clean.Stop)
          failures.push_back(f.Text() + ", stop and restart: " + r.Stop + " (owed " + clean.Stop + ")");
        if (std::find(states.Kills.begin(), states.Kills.end(), r.Kill) == states.Kills.end())
          failures.push_back(f.Text() + ", kill after the move: " + r.Kill + " (owed one of " +
                             ::testing::PrintToString(states.Kills) + ")");
      }
  ClearCrashFileFault();
  std::printf("%s: %d runs, %d reached their operation\n", c.Name, runs, struck);
  EXPECT_GT(struck, runs / 2);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed; " << ::testing::PrintToString(failures);
}

INSTANTIATE_TEST_SUITE_P(Sweep, TourneyDiskSweep, ::testing::ValuesIn(kDyingCases),
                         [](const ::testing::TestParamInfo<TDyingCase>& i) { return std::string(i.param.Name); });
