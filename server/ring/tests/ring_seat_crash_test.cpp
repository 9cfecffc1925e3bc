// A seat's money move at a ring table (buy-in, rebuy, leave) is queued to
// Accounts.db, then the crash file is rewritten to show it. A kill between
// the two, or after the rewrite before the move's crash mark is dropped,
// followed by the next start's crash recovery, must leave every player with
// his whole balance back, the house Ring account at its start, and players
// plus house constant. The seam (RingCrashWriteHook) copies Accounts.db, its
// write-behind queue flushed (the move committed), and the CrashProtect
// folder at the chosen rewrite: the disk the kill leaves.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
#include <thread>
#include <chrono>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/clock.h"
#include "server/core/write_behind.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/accounts/tests/support/held_writer.h"
#include "server/ring/ring_files.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/seat_sends_recorder.h"

namespace {

namespace fs = std::filesystem;

TMoney M(const std::string& t) { return TextToCurr(t, 0); }

struct TSeatKill {
  const char* Name;
  // Commands before the kill; "rebuys" runs the table's queue (rebuys
  // between hands). The kill comes at the crash file's rewrite number Kill
  // (counted from 1 over all the steps).
  std::vector<std::string> Steps;
  int Kill;
  // The kill comes after that rewrite, before the mark's drop commits: the
  // folder is copied when the steps are done, Accounts.db at the rewrite.
  bool AfterRewrite;
};

void PrintTo(const TSeatKill& c, std::ostream* os) { *os << c.Name; }

}  // namespace

class RingSeatCrash : public AccountsFixture, public ::testing::WithParamInterface<TSeatKill> {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetbValue(true);
    push_ = std::make_unique<dvtest::PushGuard>();
    SetRingSends(std::make_shared<TRingSends>());
    SetSeatSends(std::make_shared<SeatSendsRecorder>());
    Setting::InviteSeconds.SetiValue(30);
    g_ = std::make_unique<TRingGame>("R1", "");
    g_->SetPrimaryCurrency(true);
    g_->SetSeats(6);
    g_->SetSmallestChip(WholeMoney(1));
    g_->SetBuyInMin(M("40"));
    g_->SetBuyInDef(M("100"));
    g_->SetBuyInMax(M("200"));
    g_->Hand.MinChip = WholeMoney(1);
    // The crash file's name is set as the table opens; closed again, the
    // test thread owns its seats.
    g_->StartGame("test");
    g_->StopGameNow("test");
    WaitRingGamesClosed(5000);
    ASSERT_FALSE(g_->ThreadRunning());
  }
  void TearDown() override {
    RingCrashWriteHook() = nullptr;
    WaitRingGamesClosed(5000);
    g_.reset();
    SetSeatSends(nullptr);
    SetRingSends(nullptr);
    push_.reset();
    Setting::InviteSeconds.SetsValue(Setting::InviteSeconds.Default());
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }
  void NewAccount(const std::string& name) {
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = "1000";
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
  }
  TMoney Balance(const std::string& name) {
    auto a = AccountList.GetKeyObject<TAccountData>(name);
    return a ? a->Balance() : -1;
  }
  TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  // A command, then what the table's thread does between hands once the
  // writer has caught up: the file follows the committed booking.
  void Step(const std::string& s) {
    if (s == "rebuys") {
      g_->ProcessQueue();
    } else {
      g_->DispatchCommand(s);
    }
    if (AccountsManager.DBReady()) {
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    }
    g_->TidyCrashFile();
  }
  void CopyFolder(const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    if (fs::exists(folder_ + "/CrashProtect"))
      for (const auto& f : fs::directory_iterator(folder_ + "/CrashProtect")) fs::copy_file(f.path(), to / f.path().filename());
  }
  void Snapshot() {
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    SnapshotAsIs();
  }
  // The disk a kill leaves now, whatever the writer has not committed.
  void SnapshotAsIs() {
    const fs::path kill = folder_ + "/kill";
    fs::create_directories(kill);
    CopyStore(DbPath(), kill / "Accounts.db");
    CopyFolder(kill / "CrashProtect");
  }
  void RestartFromSnapshot() {
    AccountsManager.CloseAccounts();
    fs::remove_all(folder_ + "/CrashProtect");
    CopyStore(folder_ + "/kill/Accounts.db", DbPath());
    fs::copy(folder_ + "/kill/CrashProtect", folder_ + "/CrashProtect");
    ASSERT_TRUE(Load());
    RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  std::unique_ptr<dvtest::PushGuard> push_;
  std::unique_ptr<TRingGame> g_;
};

TEST_P(RingSeatCrash, RecoveryPaysEveryChipBackExactlyOnce) {
  const TSeatKill& c = GetParam();
  NewAccount("Ann");
  NewAccount("Bob");
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  int rewrites = 0;
  RingCrashWriteHook() = [&](const std::string&) {
    if (++rewrites == c.Kill) Snapshot();
  };
  for (const auto& s : c.Steps) Step(s);
  RingCrashWriteHook() = nullptr;
  ASSERT_GE(rewrites, c.Kill);
  if (c.AfterRewrite) {
    ASSERT_EQ(rewrites, c.Kill);
  }
  ASSERT_TRUE(fs::exists(folder_ + "/kill/Accounts.db"));
  if (c.AfterRewrite) CopyFolder(folder_ + "/kill/CrashProtect");
  g_.reset();  // the killed table leaves nothing more behind

  RestartFromSnapshot();
  EXPECT_EQ(Balance("Ann"), M("1000"));
  EXPECT_EQ(Balance("Bob"), M("1000"));
  EXPECT_EQ(HouseAccounts.RingBalance(), ring0);
  EXPECT_EQ(Total(), total0);
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  EXPECT_FALSE(fs::exists(folder_ + "/CrashProtect") && !fs::is_empty(folder_ + "/CrashProtect"));
}

namespace {

const std::string kAnnIn = "Command=SeatRequest|Player=Ann|Seat=1|IP=10.0.0.1";
const std::string kAnnBuy = "Command=SeatPlayer|Player=Ann|BuyIn=100|AutoRebuy=No|Lang=0";
const std::string kBobIn = "Command=SeatRequest|Player=Bob|Seat=2|IP=10.0.0.2";
const std::string kBobBuy = "Command=SeatPlayer|Player=Bob|BuyIn=150|AutoRebuy=No|Lang=0";
const std::string kBobAdd = "Command=AddChips|Player=Bob|Amount=50|AutoRebuy=No";
const std::string kBobOut = "Command=UnseatPlayer|Player=Bob";
const std::string kAnnOut = "Command=UnseatPlayer|Player=Ann";

const TSeatKill kSeatKills[] = {
    {"FirstBuyInBeforeTheFileExists", {kAnnIn, kAnnBuy}, 1, false},
    {"FirstBuyInAfterItsRewrite", {kAnnIn, kAnnBuy}, 1, true},
    {"SecondBuyIn", {kAnnIn, kAnnBuy, kBobIn, kBobBuy}, 2, false},
    {"SecondBuyInAfterItsRewrite", {kAnnIn, kAnnBuy, kBobIn, kBobBuy}, 2, true},
    {"Rebuy", {kAnnIn, kAnnBuy, kBobIn, kBobBuy, kBobAdd, "rebuys"}, 3, false},
    {"RebuyAfterItsRewrite", {kAnnIn, kAnnBuy, kBobIn, kBobBuy, kBobAdd, "rebuys"}, 3, true},
    {"Leave", {kAnnIn, kAnnBuy, kBobIn, kBobBuy, kBobOut}, 3, false},
    {"LeaveAfterItsRewrite", {kAnnIn, kAnnBuy, kBobIn, kBobBuy, kBobOut}, 3, true},
    {"LastLeaveDeletesTheFile", {kAnnIn, kAnnBuy, kAnnOut}, 2, false},
    {"LastLeaveAfterTheDelete", {kAnnIn, kAnnBuy, kAnnOut}, 2, true},
    {"RebuyThenLeave", {kAnnIn, kAnnBuy, kBobIn, kBobBuy, kBobAdd, "rebuys", kBobOut}, 4, false},
    {"BuyInLeaveBuyInAgain", {kAnnIn, kAnnBuy, kAnnOut, kAnnIn, kAnnBuy}, 3, false},
    {"BuyInLeaveBuyInAgainAfterItsRewrite", {kAnnIn, kAnnBuy, kAnnOut, kAnnIn, kAnnBuy}, 3, true},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Windows, RingSeatCrash, ::testing::ValuesIn(kSeatKills),
                         [](const ::testing::TestParamInfo<TSeatKill>& i) { return std::string(i.param.Name); });

// The writer is held (an outside lock on Accounts.db): the table queues its
// bookings and goes on, the file follows only what is committed. A kill
// before the commit and one after it, each through the real recovery, give
// every player back his whole balance (the hand voided) or what the books
// say he has, never more: the house Ring row returns to its start.
class RingHeldWriter : public RingSeatCrash {
 protected:
  void TearDown() override {
    Hold(false);  // a test that stopped while held
    RingSeatCrash::TearDown();
  }
  // The writer held (an outside lock on Accounts.db), then released; the
  // release answers what waited for it meanwhile ("" when nothing did).
  std::string Hold(bool On) {
    std::string waited;
    if (On) {
      held_ = std::make_unique<THeldWriter>();
    } else if (held_) {
      waited = held_->Release();
      held_.reset();
    }
    return waited;
  }
  std::unique_ptr<THeldWriter> held_;
  // The kill's copy kept as As, and put back for a restart.
  void Keep(const std::string& As) { fs::rename(folder_ + "/kill", folder_ + "/" + As); }
  void Restore(const std::string& As) {
    fs::remove_all(folder_ + "/kill");
    fs::rename(folder_ + "/" + As, folder_ + "/kill");
  }
  bool Shows(const std::string& Line) {
    return dvtest::ReadFile(g_->CrashFileName()).find(Line + "\r\n") != std::string::npos;
  }
  struct TExpect {
    const char* Kill;
    TMoney Ann, Bob;
  };
  void ExpectAfterRestart(const TExpect& E, TMoney Total0, TMoney Ring0) {
    SCOPED_TRACE(E.Kill);
    RestartFromSnapshot();
    EXPECT_EQ(Balance("Ann"), E.Ann);
    EXPECT_EQ(Balance("Bob"), E.Bob);
    EXPECT_EQ(HouseAccounts.RingBalance(), Ring0);
    EXPECT_EQ(Total(), Total0);
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  }
  // The table gone, each kill kept under its Kill name restarts as listed.
  void ExpectKills(std::initializer_list<TExpect> Kills, TMoney Total0, TMoney Ring0) {
    g_.reset();
    for (const auto& e : Kills) {
      Restore(e.Kill);
      ExpectAfterRestart(e, Total0, Ring0);
    }
  }
  // A hand moved Ann's 100 (seat 1) to Bob (seat 2, 150), less a rake of 2,
  // and the table saved and booked as at its end; answers Rake before it.
  TMoney AnnLosesHerStackToBob() {
    g_->Hand.HandNumber = "7001";
    g_->Seat[1].Chips = 0;
    g_->Seat[2].Chips = M("248");
    const TMoney rake0 = HouseAccounts.RakeBalance();
    g_->SaveHandCrashList(M("2"));
    g_->BookRake(M("2"));
    return rake0;
  }
  // After AnnLosesHerStackToBob with the writer held and "before-drop" kept:
  // the hold ends, the writer and the table catch up (Passes times), the
  // award's file and its rake land, and both kills restart exactly.
  void ExpectTheAwardOnceReleased(int Passes, TMoney Rake0, TMoney Total0, TMoney Ring0) {
    Hold(false);
    for (int i = 0; i < Passes; ++i) {
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
      g_->TidyCrashFile();
    }
    EXPECT_TRUE(Shows("Bob=248"));
    EXPECT_FALSE(Shows("Ann=100"));
    EXPECT_EQ(HouseAccounts.RakeBalance(), Rake0 + M("2"));
    Snapshot();
    Keep("after-file");
    ExpectKills({{"before-drop", M("1000"), M("1000")}, {"after-file", M("900"), M("1098")}}, Total0, Ring0);
  }
};

// A buy-in while the writer is held: the file shows it only once committed;
// a kill before the commit pays back the file, one after it the mark.
TEST_F(RingHeldWriter, ABuyInShowsInTheFileOnlyOnceCommitted) {
  NewAccount("Ann");
  NewAccount("Bob");
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  for (const auto& s : {kAnnIn, kAnnBuy, kBobIn}) Step(s);
  Hold(true);
  g_->DispatchCommand(kBobBuy);
  g_->TidyCrashFile();
  EXPECT_EQ(g_->SeatOfPlayer("Bob"), 2);
  EXPECT_EQ(CrashFileText(g_->CrashFileName()), "\xEF\xBB\xBF" "Ann=100\r\n");
  SnapshotAsIs();
  Keep("before-commit");
  Hold(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  SnapshotAsIs();  // committed, the file not yet rewritten
  Keep("after-commit");
  g_->TidyCrashFile();
  EXPECT_TRUE(Shows("Ann=100"));
  EXPECT_TRUE(Shows("Bob=150"));
  ExpectKills({{"before-commit", M("1000"), M("1000")}, {"after-commit", M("1000"), M("1000")}}, total0, ring0);
}

// After a buy-in's file is written, its mark's drop is only queued. A file
// that would show her Before again (she lost her stack: no line) must not
// reach the disk before that drop commits, or a stop then would pay her the
// buy-in a second time. The table does not wait: the older file stays.
TEST_F(RingHeldWriter, ALineBackAtItsBeforeKeepsTheOlderFileUntilTheDropCommits) {
  NewAccount("Ann");
  NewAccount("Bob");
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  for (const auto& s : {kAnnIn, kBobIn, kBobBuy}) Step(s);
  g_->DispatchCommand(kAnnBuy);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  Hold(true);
  g_->TidyCrashFile();  // the file shows her; her mark's drop waits in the queue
  ASSERT_TRUE(Shows("Ann=100"));
  ASSERT_TRUE(Shows("Bob=150"));
  const TMoney rake0 = AnnLosesHerStackToBob();
  // The rake waits in the house Ring account for a file that carries it.
  EXPECT_EQ(HouseAccounts.RakeBalance(), rake0);
  EXPECT_TRUE(Shows("Ann=100"));
  EXPECT_TRUE(Shows("Bob=150"));
  SnapshotAsIs();
  Keep("before-drop");
  EXPECT_EQ(Hold(false), "");  // the table went on without the held writer
  ExpectTheAwardOnceReleased(1, rake0, total0, ring0);
}

// Her buy-in commits only after the hand in which she lost it: no file on
// disk ever showed it, and the award's file shows her at nothing, her
// mark's Before, as the older one does. Written before the mark's drop
// commits, it would have a stop pay her the buy-in again from the mark. A
// file showing the buy-in goes first; the award's follows once the drop is
// committed.
TEST_F(RingHeldWriter, ABuyInLostBeforeAnyFileShowedItIsNotPaidAgain) {
  NewAccount("Ann");
  NewAccount("Bob");
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  for (const auto& s : {kAnnIn, kBobIn, kBobBuy}) Step(s);
  Hold(true);
  g_->DispatchCommand(kAnnBuy);
  g_->TidyCrashFile();
  ASSERT_EQ(CrashFileText(g_->CrashFileName()), "\xEF\xBB\xBF" "Bob=150\r\n");
  const TMoney rake0 = AnnLosesHerStackToBob();
  Hold(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));  // her buy-in and its mark
  Hold(true);
  g_->TidyCrashFile();
  EXPECT_TRUE(Shows("Ann=100"));
  EXPECT_TRUE(Shows("Bob=150"));
  SnapshotAsIs();
  Keep("before-drop");
  ExpectTheAwardOnceReleased(2, rake0, total0, ring0);  // the drop, then the award's file and its rake
}

// A close that keeps a line for a player it could not pay (his account gone)
// rewrites the file with that line and the rake lines on disk. A rake whose
// booking is committed may still be on disk (the save that dropped it was
// held back for a rebuy's commit): its line must go with the rewrite, or the
// marks written after it, which no longer name the rake, have the next
// start book it a second time.
TEST_F(RingHeldWriter, ACloseKeepingALineDropsTheRakesAlreadyBooked) {
  NewAccount("Ann");
  NewAccount("Bob");
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  for (const auto& s : {kAnnIn, kAnnBuy, kBobIn, kBobBuy}) Step(s);
  const TMoney rake0 = AnnLosesHerStackToBob();
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));  // the rake's booking
  ASSERT_EQ(HouseAccounts.RakeBalance(), rake0 + M("2"));
  Hold(true);
  g_->DispatchCommand("Command=AddChips|Player=Ann|Amount=50|AutoRebuy=No");
  g_->ProcessQueue();  // her rebuy, not committed: the file keeps the rake line
  ASSERT_TRUE(Shows("*Rake=2|7001"));
  ASSERT_FALSE(Shows("Ann=50"));
  Hold(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  ASSERT_TRUE(AccountList.RemoveKey("Bob"));
  g_->CloseTable();
  EXPECT_TRUE(Shows("Bob=248"));
  EXPECT_EQ(dvtest::ReadFile(g_->CrashFileName()).find("*Rake"), std::string::npos);
  Snapshot();
  Keep("closed");
  g_.reset();
  Restore("closed");
  RestartFromSnapshot();
  EXPECT_EQ(Balance("Ann"), M("900"));
  EXPECT_EQ(Balance("Bob"), M("1098"));
  EXPECT_EQ(HouseAccounts.RakeBalance(), rake0 + M("2"));
  EXPECT_EQ(HouseAccounts.RingBalance(), ring0);
  EXPECT_EQ(Total(), total0);
}

// Two buy-ins committed, the file not yet rewritten to show them, when the
// store is held and the table closes: no crash file was ever on disk. The
// close says so (it once said "kept"), and the disk it leaves pays each
// buy-in back once: from its mark when the close's refunds are lost, not
// at all once they are written.
TEST_F(RingHeldWriter, ACloseBeforeTheFirstFileSaysNoneIsOnDiskAndPaysOnce) {
  NewAccount("Ann");
  NewAccount("Bob");
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  for (const auto& s : {kAnnIn, kBobIn}) Step(s);
  g_->DispatchCommand(kAnnBuy);
  g_->DispatchCommand(kBobBuy);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  Hold(true);
  g_->CloseTable();
  EXPECT_FALSE(fs::exists(g_->CrashFileName()));
  const std::vector<std::string> errors = (*push_)->Errors();
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
    return e.find("Ring game R1: its close is not known written to Accounts.db (refunds Ann 100, Bob 150); no "
                  "crash file is on disk") != std::string::npos;
  })) << ::testing::PrintToString(errors);
  SnapshotAsIs();
  Keep("held");
  Hold(false);
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  SnapshotAsIs();
  Keep("released");
  ExpectKills({{"held", M("1000"), M("1000")}, {"released", M("1000"), M("1000")}}, total0, ring0);
}

// The disk under Accounts.db fills while players sit at the table; the
// forced stop then closes it. No refund reaches the file, so none is taken
// as done: the crash file stays (one error line says so) and memory keeps
// the books the file has. The next start, on a healthy disk, pays each
// player his stack: what he had plus what he won, the house Ring row back.
TEST_F(RingSeatCrash, DiskFullBeforeTheForcedStopKeepsEveryStackForTheNextStart) {
  ASSERT_TRUE(InstallSQLiteFaults());
  ASSERT_TRUE(Restart());  // Accounts.db reopened on the faulting file layer
  NewAccount("Ann");
  NewAccount("Bob");
  ASSERT_TRUE(WaitWritten());
  const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
  for (const auto& s : {kAnnIn, kAnnBuy, kBobIn, kBobBuy}) Step(s);
  // A hand moved 30 from Bob to Ann.
  g_->Seat[1].Chips = M("130");
  g_->Seat[2].Chips = M("120");
  g_->SaveCrashList(0);
  ASSERT_TRUE(WaitWritten());
  {
    TSQLiteFaultScope full(TSQLiteFault::DiskFull);
    NewAccount("Cy");  // the writer's next pass fails: the store stops
    for (int i = 0; i < 500 && AccountsManager.DBReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(AccountsManager.DBReady());
    // A seat taken now would charge a buy-in the file never gets.
    Step("Command=SeatRequest|Player=Cy|Seat=3|IP=10.0.0.3");
    Step("Command=SeatPlayer|Player=Cy|BuyIn=100|AutoRebuy=No|Lang=0");
    EXPECT_EQ(g_->SeatOfPlayer("Cy"), 0);
    EXPECT_EQ(Balance("Cy"), M("1000"));
    g_->CloseTable();
  }
  EXPECT_EQ(Balance("Ann"), M("900"));
  EXPECT_EQ(Balance("Bob"), M("850"));
  EXPECT_EQ(Total(), total0);
  const std::vector<std::string> errors = (*push_)->Errors();
  for (const char* line : {"Ring game R1: refund of 130 to Ann not booked", "Ring game R1: refund of 120 to Bob not booked"})
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(line) != std::string::npos; }))
        << line;
  ASSERT_TRUE(fs::exists(folder_ + "/CrashProtect/Ring-P-R1.dat"));
  ClearStoreFatalError();

  AccountsManager.CloseAccounts();
  ASSERT_TRUE(Load());
  RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Balance("Ann"), M("1030"));
  EXPECT_EQ(Balance("Bob"), M("970"));
  EXPECT_EQ(HouseAccounts.RingBalance(), ring0);
  EXPECT_EQ(Total(), total0);
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  EXPECT_FALSE(fs::exists(folder_ + "/CrashProtect/Ring-P-R1.dat"));
}

// The disk fills (or fails) while a seat's move is in the writer's pass:
// the pass fails, the store stops for good, and the forced stop closes the
// table; or another process holds Accounts.db past the service's stop's
// bound, and the writer gives up with the move unwritten. The close books
// nothing, so it must leave the file as it is on disk: its line is all
// that pays a player whose leave never reached the file (the refund lost
// with the pass), and a top-up that never did leaves his line at the stack
// before it. The next start, on a healthy disk, pays every player his 1000
// back and the house Ring row returns to its start.
class RingDyingWriter : public RingSeatCrash {
 protected:
  enum class TDeath { DiskFull, IOError, HeldPastTheBound };
  struct TLastPass {
    const char* Name;
    std::vector<std::string> Seated;  // each with a buy-in of 100
    std::vector<std::string> Move;    // in the pass that fails ("rebuys": the table's queue)
    TDeath Death = TDeath::DiskFull;
  };
  // Another connection's write lock, as an operator's shell holds it.
  static sqlite3* HoldFile(const std::string& Path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(Path.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return nullptr;
    }
    return db;
  }
  void DieInTheLastPass(const TLastPass& C) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(InstallSQLiteFaults());
    ASSERT_TRUE(Restart());  // Accounts.db reopened on the faulting file layer
    for (const char* p : {"Ann", "Bob", "Cy"}) NewAccount(p);
    ASSERT_TRUE(WaitWritten());
    const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance();
    int seat = 0;
    for (const auto& p : C.Seated) {
      ++seat;
      Step("Command=SeatRequest|Player=" + p + "|Seat=" + std::to_string(seat) + "|IP=10.0.0." + std::to_string(seat));
      Step("Command=SeatPlayer|Player=" + p + "|BuyIn=100|AutoRebuy=No|Lang=0");
    }
    ASSERT_TRUE(WaitWritten());
    const std::string file = g_->CrashFileName();
    for (const auto& p : C.Seated) ASSERT_TRUE(dvtest::ReadFile(file).find(p + "=100\r\n") != std::string::npos) << p;
    {
      std::optional<TSQLiteFaultScope> fault;
      sqlite3* holder = nullptr;
      if (C.Death == TDeath::HeldPastTheBound) {
        holder = HoldFile(DbPath());
        ASSERT_NE(holder, nullptr);
      } else {
        fault.emplace(C.Death == TDeath::DiskFull ? TSQLiteFault::DiskFull : TSQLiteFault::IOError);
      }
      for (const auto& s : C.Move) s == "rebuys" ? g_->ProcessQueue() : g_->DispatchCommand(s);
      if (holder) BoundStoresStop(300);  // the service's stop has begun
      for (int i = 0; i < 1000 && AccountsManager.DBReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const bool dead = !AccountsManager.DBReady();
      if (dead) g_->CloseTable();
      if (holder) {
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        ClearStoresStop();
      }
      ASSERT_TRUE(dead);
    }
    for (const auto& p : C.Seated)
      EXPECT_TRUE(dvtest::ReadFile(file).find(p + "=100\r\n") != std::string::npos) << p << "'s line is kept";
    const std::vector<std::string> errors = (*push_)->Errors();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
      return e.find("Ring game R1: its close is not known written to Accounts.db") != std::string::npos &&
             e.find("is kept as it is on disk") != std::string::npos;
    })) << ::testing::PrintToString(errors);
    ClearStoreFatalError();
    g_.reset();

    AccountsManager.CloseAccounts();
    ASSERT_TRUE(Load());
    RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
    for (const char* p : {"Ann", "Bob", "Cy"}) EXPECT_EQ(Balance(p), M("1000")) << p;
    EXPECT_EQ(HouseAccounts.RingBalance(), ring0);
    EXPECT_EQ(Total(), total0);
    EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
    EXPECT_FALSE(fs::exists(file));
  }
};

TEST_F(RingDyingWriter, ALeaveOfThreeSeated) {
  DieInTheLastPass({"a leave", {"Ann", "Bob", "Cy"}, {"Command=UnseatPlayer|Player=Cy"}});
}

TEST_F(RingDyingWriter, TheLastPlayersLeave) {
  // Nothing left to book at the close: it once took the file as settled.
  DieInTheLastPass({"the last player's leave", {"Ann"}, {"Command=UnseatPlayer|Player=Ann"}});
}

TEST_F(RingDyingWriter, ATopUpAndALeaveOnAFailingDisk) {
  DieInTheLastPass({"a top-up and a leave",
                    {"Ann", "Bob", "Cy"},
                    {"Command=AddChips|Player=Bob|Amount=50|AutoRebuy=No", "rebuys", "Command=UnseatPlayer|Player=Ann"},
                    TDeath::IOError});
}

TEST_F(RingDyingWriter, ALeaveWhileAnotherProcessHoldsTheFilePastTheStopsBound) {
  DieInTheLastPass({"a leave under a hold", {"Ann", "Bob", "Cy"}, {"Command=UnseatPlayer|Player=Bob"},
                    TDeath::HeldPastTheBound});
}
