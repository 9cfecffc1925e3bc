// Crash files that fail to land while Accounts.db goes on taking bookings
// (a full crash folder, or a full disk whose store still has room in its
// log): the test seam's own contract, then a table's money across a save
// that failed, a kill and the real recovery.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/core/write_behind.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/ring/crash_file_faults.h"
#include "server/ring/ring_files.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/ring/tests/support/seat_sends_recorder.h"

namespace {

struct TSeamCase {
  TCrashFileOp Op;
  bool OldFileStays;  // false: the new file is in place, not yet safe
};

std::string SeamOpName(const ::testing::TestParamInfo<TSeamCase>& I) {
  static const char* const kNames[] = {"Write", "Fsync", "Rename", "DirFsync"};
  return kNames[static_cast<int>(I.param.Op)];
}

class CrashFileSeam : public ::testing::TestWithParam<TSeamCase> {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "crash_file_seam_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    ClearCrashFileFault();
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

}  // namespace

// Each operation in turn: the one failed reports the system's error, the
// file on disk is the old one or (only the folder's flush failed) the new
// one, no ".tmp" is left, and a transient fault passes the next write.
TEST_P(CrashFileSeam, EachOperationFailsInTurn) {
  const std::string path = folder_ + "Ring-P-T.dat", oldBytes = CrashListBytes({"Ann=100"}),
                    newBytes = CrashListBytes({"Ann=121"});
  WriteFileAtomic(path, oldBytes);
  ClearCrashFileFault();
  WriteFileAtomic(path, oldBytes);
  ASSERT_EQ(CrashFileOpsSeen(), 4);  // write, fsync, rename, folder fsync

  const int at = static_cast<int>(GetParam().Op);
  ArmCrashFileFault(at, false, ENOSPC);
  try {
    WriteFileAtomic(path, newBytes);
    ADD_FAILURE() << "no failure at operation " << at;
  } catch (const TFileNotDurable& e) {
    EXPECT_FALSE(GetParam().OldFileStays) << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(GetParam().OldFileStays) << e.what();
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(dvtest::ReadFile(path), GetParam().OldFileStays ? oldBytes : newBytes);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  WriteFileAtomic(path, newBytes);  // transient: the next one passes
  EXPECT_EQ(dvtest::ReadFile(path), newBytes);
  EXPECT_EQ(CrashFileOpsSeen(), at + 1 + 4);
}

INSTANTIATE_TEST_SUITE_P(Ops, CrashFileSeam,
                         ::testing::Values(TSeamCase{TCrashFileOp::Write, true}, TSeamCase{TCrashFileOp::Fsync, true},
                                           TSeamCase{TCrashFileOp::Rename, true},
                                           TSeamCase{TCrashFileOp::DirFsync, false}),
                         SeamOpName);

// A persistent fault on one kind of operation fails every later one of that
// kind and counts only that kind (a full disk seen by the renames alone).
TEST_F(CrashFileSeam, PersistentFaultOfOneKind) {
  const std::string path = folder_ + "Ring-P-T.dat";
  ArmCrashFileFault(1, true, EIO, TCrashFileOp::Rename);
  WriteFileAtomic(path, CrashListBytes({"Ann=1"}));
  for (int i = 0; i < 3; ++i)
    EXPECT_THROW(WriteFileAtomic(path, CrashListBytes({"Ann=2"})), std::runtime_error);
  EXPECT_EQ(CrashFileOpsSeen(), 4);
  EXPECT_EQ(dvtest::ReadFile(path), CrashListBytes({"Ann=1"}));
  ClearCrashFileFault();
  WriteFileAtomic(path, CrashListBytes({"Ann=3"}));
  EXPECT_EQ(dvtest::ReadFile(path), CrashListBytes({"Ann=3"}));
  EXPECT_EQ(CrashFileOpsSeen(), 4);
}

// ---- A table whose crash file does not land -----------------------------------------

namespace {

namespace fs = std::filesystem;

TMoney M(const std::string& t) { return TextToCurr(t, 0); }

std::string In(const std::string& P, int Seat) {
  return "Command=SeatRequest|Player=" + P + "|Seat=" + std::to_string(Seat) + "|IP=10.0.0." + std::to_string(Seat);
}
std::string BuyIn(const std::string& P, int Amount) {
  return "Command=SeatPlayer|Player=" + P + "|BuyIn=" + std::to_string(Amount) + "|AutoRebuy=No|Lang=0";
}

}  // namespace

// Table R1 (buy-ins from 40 to 200), closed, whose test thread owns the seats,
// Ann, Bob and Cy with 1000 each; a kill is Accounts.db as committed and
// the crash folder as it is, and the restart runs the real recovery.
class RingFileFail : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(InstallSQLiteFaults());
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetbValue(true);
    push_ = std::make_unique<dvtest::PushGuard>();
    SetRingSends(std::make_shared<TRingSends>());
    SetSeatSends(std::make_shared<SeatSendsRecorder>());
    g_ = NewBuyInTable();
    g_->StartGame("test");
    g_->StopGameNow("test");
    WaitRingGamesClosed(5000);
    ASSERT_FALSE(g_->ThreadRunning());
    for (const char* p : {"Ann", "Bob", "Cy"}) NewRingAccount(p);
    ASSERT_TRUE(WaitWritten());
    ring0_ = HouseAccounts.RingBalance();
    rake0_ = HouseAccounts.RakeBalance();
  }
  void TearDown() override {
    ClearCrashFileFault();
    ClearSQLiteFault();
    ClearStoreFatalError();
    WaitRingGamesClosed(5000);
    g_.reset();
    SetSeatSends(nullptr);
    SetRingSends(nullptr);
    push_.reset();
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }
  // A command (or "rebuys": the table's queue and its step between hands),
  // then the writer caught up and the save between hands.
  void Step(const std::string& S) {
    S == "rebuys" ? g_->ProcessQueue() : g_->DispatchCommand(S);
    if (AccountsManager.DBReady()) {
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    }
    g_->TidyCrashFile();
  }
  void Seat(const std::vector<std::pair<std::string, int>>& BuyIns, int From = 1) {
    int seat = From - 1;
    for (const auto& [p, amount] : BuyIns) {
      Step(In(p, ++seat));
      Step(BuyIn(p, amount));
    }
  }
  // A hand's end as the engine ends it: the stacks after the award, the
  // list saved with the rake, the rake booked.
  void HandEnds(const std::string& Number, const std::vector<TMoney>& Stacks, TMoney Rake) {
    g_->Hand.HandNumber = Number;
    for (size_t s = 0; s < Stacks.size(); ++s) g_->Seat[s + 1].Chips = Stacks[s];
    g_->SaveHandCrashList(Rake);
    if (Rake > 0) g_->BookRake(Rake);
  }
  // The writer dies on a full disk (its next pass fails).
  void KillTheWriter() {
    ArmSQLiteFault(TSQLiteFault::DiskFull);
    AccountsManager.NextHandNumber();
    for (int i = 0; i < 1000 && AccountsManager.DBReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(AccountsManager.DBReady());
  }
  // kill -9 (Accounts.db as committed, the crash folder as it is), the
  // disks freed, and the next start's recovery.
  void KillAndRestart() {
    if (AccountsManager.DBReady()) {
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    }
    const fs::path kill = folder_ + "/kill";
    fs::create_directories(kill / "CrashProtect");
    CopyStore(DbPath(), (kill / "Accounts.db").string());
    for (const auto& f : fs::directory_iterator(folder_ + "/CrashProtect"))
      if (f.path().extension() == ".dat") fs::copy_file(f.path(), kill / "CrashProtect" / f.path().filename());
    g_.reset();  // the killed table leaves nothing more behind
    AccountsManager.CloseAccounts();
    ClearCrashFileFault();
    ClearSQLiteFault();
    ClearStoreFatalError();
    fs::remove_all(folder_ + "/CrashProtect");
    fs::rename(kill / "CrashProtect", folder_ + "/CrashProtect");
    CopyStore((kill / "Accounts.db").string(), DbPath());
    ASSERT_TRUE(Load());
    RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  TMoney Balance(const std::string& Name) {
    auto a = AccountList.GetKeyObject<TAccountData>(Name);
    return a ? a->Balance() : -1;
  }
  // Every player and house row as owed, nothing of the table left.
  void ExpectExact(TMoney Ann, TMoney Bob, TMoney Cy, TMoney Rake) {
    EXPECT_EQ(Balance("Ann"), Ann);
    EXPECT_EQ(Balance("Bob"), Bob);
    EXPECT_EQ(Balance("Cy"), Cy);
    EXPECT_EQ(HouseAccounts.RingBalance(), ring0_);
    EXPECT_EQ(HouseAccounts.RakeBalance(), rake0_ + Rake);
    EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
    EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
    EXPECT_FALSE(fs::exists(folder_ + "/CrashProtect/Ring-P-R1.dat"));
  }
  bool Logged(const std::string& Part) {
    const std::vector<std::string> errors = (*push_)->Errors();
    return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(Part) != std::string::npos; });
  }
  std::unique_ptr<dvtest::PushGuard> push_;
  std::unique_ptr<TRingGame> g_;
  TMoney ring0_ = 0, rake0_ = 0;
};

namespace {

struct TFailCase {
  const char* Name;
  TCrashFileOp Op;      // the crash file's operation that fails from the hand's end on
  TMoney Rake;          // of the hand: Ann loses 19 + Rake to Bob
  const char* After;    // "" or a move after the hand: "bob adds 20", "ann leaves"
  bool Freed;           // the disk freed and the table's next step taken before the kill
  TMoney Ann, Bob, Rk;  // owed after the restart (Cy is owed his 1000 throughout)
  const char* BobAtKill;  // his row in Accounts.db at the kill: a top-up committed, or waiting
};

void PrintTo(const TFailCase& c, std::ostream* os) { *os << c.Name; }

const TFailCase kFailCases[] = {
    // The hand's file never landed: the next start voids it back to the file
    // on disk, whatever was booked since against that file.
    // (A top-up is charged and committed before the kill: the restart pays
    // it back whole from the file, not from a top-up that never happened.)
    {"TopUp", TCrashFileOp::Write, 0, "bob adds 20", false, M("1000"), M("1000"), 0, "880"},
    {"RakedHand", TCrashFileOp::Rename, M("2"), "", false, M("1000"), M("1000"), 0, "900"},
    {"RakedHandATopUpAndALeave", TCrashFileOp::Fsync, M("2"), "bob adds 20, ann leaves", false, M("1000"), M("1000"), 0,
     "880"},
    // Freed, the table's next step writes the file and books its rake.
    {"RakedHandATopUpFreed", TCrashFileOp::Write, M("2"), "bob adds 20", true, M("979"), M("1019"), M("2"), "880"},
    // In place, its folder not flushed: what a kill finds is the hand's
    // file, its rake line booked once by the next start; the top-up waits
    // for a file that shows the hand, uncharged.
    {"RakedHandInPlace", TCrashFileOp::DirFsync, M("2"), "bob adds 20", false, M("979"), M("1019"), M("2"), "900"},
};

}  // namespace

class RingFileFailCases : public RingFileFail, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(RingFileFailCases, EveryPlayerAndHouseRowExactAfterTheRestart) {
  const TFailCase& c = GetParam();
  Seat({{"Ann", 100}, {"Bob", 100}, {"Cy", 100}});
  ArmCrashFileFault(0, true, ENOSPC, c.Op);  // the crash folder is full
  HandEnds("7001", {M("81") - c.Rake, M("119"), M("100")}, c.Rake);
  EXPECT_TRUE(Logged("Error (")) << "the failed save is logged";
  const std::string after = c.After;
  if (after.find("bob adds 20") != std::string::npos) {
    Step("Command=AddChips|Player=Bob|Amount=20|AutoRebuy=No");
    Step("rebuys");
  }
  if (after.find("ann leaves") != std::string::npos) Step("Command=UnseatPlayer|Player=Ann");
  if (c.Freed) {
    ClearCrashFileFault();
    Step("rebuys");
    Step("rebuys");
  }
  if (AccountsManager.DBReady()) {
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  }
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='Bob'"), std::string(c.BobAtKill) + "\n");
  KillAndRestart();
  ExpectExact(c.Ann, c.Bob, M("1000"), c.Rk);
}

INSTANTIATE_TEST_SUITE_P(Saves, RingFileFailCases, ::testing::ValuesIn(kFailCases),
                         [](const ::testing::TestParamInfo<TFailCase>& i) { return std::string(i.param.Name); });

// Everybody left during the last hand: the file holds only its rake line
// (the pot the house kept), and the writer dies before that rake is booked.
// The close has no seat to pay but the rake to book, which the dead writer
// refuses: the line stays on disk, and the next start books it.
TEST_F(RingFileFail, ACloseWithOnlyACarriedRakeLineKeepsItForADeadWriter) {
  Seat({{"Ann", 100}, {"Bob", 100}});
  g_->Seat[1].Chips = M("99");  // one chip each in the pot
  g_->Seat[2].Chips = M("99");
  g_->SaveCrashList(0);
  Step("Command=UnseatPlayer|Player=Ann");
  Step("Command=UnseatPlayer|Player=Bob");
  ASSERT_FALSE(fs::exists(g_->CrashFileName()));
  KillTheWriter();
  HandEnds("7002", {}, M("2"));
  ASSERT_EQ(CrashFileText(g_->CrashFileName()), "\xEF\xBB\xBF*Rake=2|7002\r\n");
  g_->CloseTable();
  EXPECT_EQ(CrashFileText(g_->CrashFileName()), "\xEF\xBB\xBF*Rake=2|7002\r\n");
  EXPECT_TRUE(Logged("Ring game R1: its close is not known written to Accounts.db (Accounts.db takes no booking)"));
  KillAndRestart();
  ExpectExact(M("999"), M("999"), M("1000"), M("2"));
}

// A buy-in's file fails to land, then the close finds Accounts.db dead: its
// error line describes the file on disk (Ann's line alone), and the next
// start pays Bob's buy-in from its mark.
TEST_F(RingFileFail, ACloseAfterAFailedSaveDescribesTheFileOnDisk) {
  Seat({{"Ann", 100}});
  ArmCrashFileFault(0, true);
  Seat({{"Bob", 150}}, 2);
  ASSERT_EQ(g_->SeatOfPlayer("Bob"), 2);
  ASSERT_EQ(CrashFileText(g_->CrashFileName()), "\xEF\xBB\xBF" "Ann=100\r\n");
  KillTheWriter();
  g_->CloseTable();
  EXPECT_TRUE(Logged("is kept as it is on disk (Ann=100): ")) << ::testing::PrintToString((*push_)->Errors());
  KillAndRestart();
  ExpectExact(M("1000"), M("1000"), M("1000"), 0);
}
