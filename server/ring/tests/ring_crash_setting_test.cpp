// A ring table's crash protection at its two last edges: CrashRecovery
// switched off and on while its file and marks exist, and a removal of the
// file that a power cut could undo. Each case ends with a kill -9 (Accounts.db
// as committed, the crash folder as it is) or a power cut (Accounts.db as
// committed, the crash folder as its last flush left it), then the next
// start's real recovery: every player and house row as owed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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

namespace fs = std::filesystem;

TMoney M(const std::string& t) { return TextToCurr(t, 0); }

enum class TStop { Kill, PowerCut };

// Table R1 (buy-ins from 40 to 200), closed, whose test thread owns the
// seats; Ann and Bob with 1000 each. The crash folder's content is noted at
// every flush of it that succeeded: what a power cut leaves.
class RingCrashSetting : public AccountsFixture {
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
    crash_ = folder_ + "/CrashProtect";
    CrashFolderFlushedHook() = [this](const std::string& Folder) {
      if (fs::path(Folder) != fs::path(crash_)) return;
      std::map<std::string, std::string> now;
      for (const auto& f : fs::directory_iterator(crash_))
        now[f.path().filename().string()] = dvtest::ReadFile(f.path().string());
      std::lock_guard g(flushedMu_);
      flushed_ = std::move(now);
    };
    for (const char* p : {"Ann", "Bob"}) NewRingAccount(p);
    ASSERT_TRUE(WaitWritten());
    ring0_ = HouseAccounts.RingBalance();
    rake0_ = HouseAccounts.RakeBalance();
  }
  void TearDown() override {
    CrashFolderFlushedHook() = nullptr;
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
  // A command (or "step": the table's step between its waits), then the
  // writer caught up and the save between hands.
  void Step(const std::string& S) {
    if (S == "step") g_->ProcessQueue();
    else g_->DispatchCommand(S);
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    g_->TidyCrashFile();
  }
  void Sit(const std::string& P, int Seat, int Amount) {
    Step("Command=SeatRequest|Player=" + P + "|Seat=" + std::to_string(Seat) + "|IP=10.0.0." + std::to_string(Seat));
    Step("Command=SeatPlayer|Player=" + P + "|BuyIn=" + std::to_string(Amount) + "|AutoRebuy=No|Lang=0");
  }
  void Leave(const std::string& P) { Step("Command=UnseatPlayer|Player=" + P); }
  // A hand's end as the engine ends it: the stacks after the award, the
  // list saved with the rake, the rake booked.
  void HandEnds(const std::string& Number, const std::vector<TMoney>& Stacks, TMoney Rake) {
    g_->Hand.HandNumber = Number;
    for (size_t s = 0; s < Stacks.size(); ++s) g_->Seat[s + 1].Chips = Stacks[s];
    g_->SaveHandCrashList(Rake);
    if (Rake > 0) g_->BookRake(Rake);
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    g_->TidyCrashFile();
  }
  std::string FileOnDisk() { return CrashFileText(g_->CrashFileName()); }
  std::string Marks() { return Sql(std::string("SELECT Value FROM CrashMarks") + kNoSeals); }
  // The process stops (a kill, or the power), the disks are freed, and the
  // next start (CrashRecovery on) recovers.
  void Restart(TStop How) {
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    const fs::path at = folder_ + "/stopped";
    fs::create_directories(at / "CrashProtect");
    CopyStore(DbPath(), (at / "Accounts.db").string());
    if (How == TStop::PowerCut) {
      std::lock_guard g(flushedMu_);
      for (const auto& [name, bytes] : flushed_) std::ofstream((at / "CrashProtect" / name).string(), std::ios::binary) << bytes;
    } else {
      for (const auto& f : fs::directory_iterator(crash_))
        if (f.path().extension() == ".dat") fs::copy_file(f.path(), at / "CrashProtect" / f.path().filename());
    }
    CrashFolderFlushedHook() = nullptr;
    g_.reset();  // the stopped table leaves nothing more behind
    AccountsManager.CloseAccounts();
    ClearCrashFileFault();
    ClearSQLiteFault();
    ClearStoreFatalError();
    fs::remove_all(crash_);
    fs::rename(at / "CrashProtect", crash_);
    CopyStore((at / "Accounts.db").string(), DbPath());
    Setting::CrashRecovery.SetbValue(true);
    ASSERT_TRUE(Load());
    RecoverCrashFiles(crash_ + "/", [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  TMoney Balance(const std::string& Name) {
    auto a = AccountList.GetKeyObject<TAccountData>(Name);
    return a ? a->Balance() : -1;
  }
  // Every player and house row as owed, nothing of the table left.
  void ExpectExact(TMoney Ann, TMoney Bob, TMoney Rake) {
    EXPECT_EQ(Balance("Ann"), Ann);
    EXPECT_EQ(Balance("Bob"), Bob);
    EXPECT_EQ(HouseAccounts.RingBalance(), ring0_);
    EXPECT_EQ(HouseAccounts.RakeBalance(), rake0_ + Rake);
    EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
    EXPECT_EQ(Marks(), "");
    EXPECT_FALSE(fs::exists(crash_ + "/Ring-P-R1.dat"));
  }

  std::unique_ptr<dvtest::PushGuard> push_;
  std::unique_ptr<TRingGame> g_;
  std::string crash_;
  std::mutex flushedMu_;
  std::map<std::string, std::string> flushed_;  // the crash folder at its last flush
  TMoney ring0_ = 0, rake0_ = 0;
};

const std::string kBom = "\xEF\xBB\xBF";

// The file as written, its seal line left out.
std::string Unsealed(const std::string& Text) {
  if (Text.rfind(kBom, 0) != 0) return Text;
  std::string rest = Text.substr(kBom.size());
  if (rest.rfind(kCrashSealLine, 0) == 0) rest.erase(0, rest.find("\r\n") + 2);
  return rest;
}

}  // namespace

// ---- CrashRecovery switched off and on -------------------------------------------------

// Off, the table takes back at its next step what it wrote while on: the
// file, then the marks; nothing a later start with recovery on would pay.
TEST_F(RingCrashSetting, SwitchedOffTheNextStepRemovesTheFileAndItsMarks) {
  Sit("Ann", 1, 100);
  Sit("Bob", 2, 150);
  ASSERT_EQ(Unsealed(FileOnDisk()), "Ann=100\r\nBob=150\r\n");
  Step("Command=AddChips|Player=Bob|Amount=20|AutoRebuy=No");  // a mark pending at the switch
  Setting::CrashRecovery.SetbValue(false);
  Step("step");
  Step("step");
  EXPECT_FALSE(fs::exists(g_->CrashFileName()));
  EXPECT_EQ(Marks(), "");
  {
    std::lock_guard g(flushedMu_);
    EXPECT_EQ(flushed_.count("Ring-P-R1.dat"), 0u) << "the removal is flushed";
  }
  // A hand while off writes nothing again (its rake booked at once).
  HandEnds("7201", {M("79"), M("191")}, M("2"));
  EXPECT_FALSE(fs::exists(g_->CrashFileName()));
  EXPECT_EQ(Marks(), "");
}

namespace {

// The leave (a player's LeaveSeat, the console's RingGamesUnseat and the
// API's RingGamesEject all queue the table's UnseatPlayer) or a close while
// the setting is off, after a file was written; then the setting on again.
struct TSwitchCase {
  const char* Name;
  bool RakedHand;  // a hand with rake 2 ends while off: Ann 79, Bob 119
  bool AnnLeaves, BobLeaves, Close;
  TStop Stop;
  TMoney Ann, Bob, Rake;  // owed after the restart
};

void PrintTo(const TSwitchCase& c, std::ostream* os) { *os << c.Name; }

const TSwitchCase kSwitchCases[] = {
    {"LeaveKill", false, true, false, false, TStop::Kill, M("1000"), M("1000"), 0},
    {"LeaveBothKill", false, true, true, false, TStop::Kill, M("1000"), M("1000"), 0},
    {"LeavePowerCut", false, true, true, false, TStop::PowerCut, M("1000"), M("1000"), 0},
    {"RakedHandLeavesKill", true, true, true, false, TStop::Kill, M("979"), M("1019"), M("2")},
    {"RakedHandLeavePowerCut", true, true, false, false, TStop::PowerCut, M("979"), M("1019"), M("2")},
    {"CloseKill", false, false, false, true, TStop::Kill, M("1000"), M("1000"), 0},
    {"ClosePowerCut", true, false, false, true, TStop::PowerCut, M("979"), M("1019"), M("2")},
};

}  // namespace

class RingCrashSwitch : public RingCrashSetting, public ::testing::WithParamInterface<TSwitchCase> {};

TEST_P(RingCrashSwitch, OffAroundALeaveOrACloseThenOnEveryRowExact) {
  const TSwitchCase& c = GetParam();
  Sit("Ann", 1, 100);
  Sit("Bob", 2, 100);
  ASSERT_EQ(Unsealed(FileOnDisk()), "Ann=100\r\nBob=100\r\n");
  Setting::CrashRecovery.SetbValue(false);  // the API's SystemSet, the console's SystemEdit
  if (c.RakedHand) HandEnds("7202", {M("79"), M("119")}, M("2"));
  if (c.AnnLeaves) Leave("Ann");
  if (c.BobLeaves) Leave("Bob");
  if (c.Close) {
    g_->CloseTable();
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  }
  Setting::CrashRecovery.SetbValue(true);
  Step("step");  // the table's next step writes who is seated now
  Restart(c.Stop);
  ExpectExact(c.Ann, c.Bob, c.Rake);
}

INSTANTIATE_TEST_SUITE_P(Cases, RingCrashSwitch, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<TSwitchCase>& i) { return std::string(i.param.Name); });

// Off when the players sat (no file), on again: the table's next step
// writes their stacks as a new file would, and a kill pays them.
TEST_F(RingCrashSetting, SwitchedOnTheNextStepWritesTheSeatsAsTheyAre) {
  Setting::CrashRecovery.SetbValue(false);
  Sit("Ann", 1, 100);
  Sit("Bob", 2, 150);
  EXPECT_FALSE(fs::exists(g_->CrashFileName()));
  Setting::CrashRecovery.SetbValue(true);
  Step("step");
  EXPECT_EQ(Unsealed(FileOnDisk()), "Ann=100\r\nBob=150\r\n");
  Restart(TStop::Kill);
  ExpectExact(M("1000"), M("1000"), 0);
}

// ---- A removal and a power cut ---------------------------------------------------------

namespace {

struct TRemovalCase {
  const char* Name;
  bool Close;     // the table taken offline (else both players leave)
  bool NotFlushed;  // the removal's folder flush fails once
  bool Retried;     // then the table's next step
};

void PrintTo(const TRemovalCase& c, std::ostream* os) { *os << c.Name; }

const TRemovalCase kRemovalCases[] = {
    {"LastLeave", false, false, false},
    {"Close", true, false, false},
    {"LastLeaveNotFlushed", false, true, false},
    {"LastLeaveNotFlushedThenRetried", false, true, true},
    {"CloseNotFlushed", true, true, false},
};

}  // namespace

class RingCrashRemoval : public RingCrashSetting, public ::testing::WithParamInterface<TRemovalCase> {};

// The file's removal is flushed before the marks that settle its lines go:
// a power cut leaves the file gone, or the file with the marks that settle
// it (while the flush failed, the marks stay until a removal lands whole).
TEST_P(RingCrashRemoval, APowerCutAfterTheRemovalPaysNobodyTwice) {
  const TRemovalCase& c = GetParam();
  Sit("Ann", 1, 100);
  Sit("Bob", 2, 100);
  HandEnds("7203", {M("79"), M("119")}, M("2"));
  if (!c.Close) Leave("Ann");
  // The flush of the removal fails (the folder's next flush).
  if (c.NotFlushed) ArmCrashFileFault(0, false, EIO, TCrashFileOp::DirFsync);
  if (c.Close) {
    g_->CloseTable();
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  } else {
    Leave("Bob");
  }
  EXPECT_FALSE(fs::exists(g_->CrashFileName()));
  if (c.NotFlushed) {
    EXPECT_EQ(CrashFileFaultsFired(), 1) << "the removal's flush failed";
    EXPECT_NE(Marks(), "") << "the marks stay while the removal is not flushed";
  }
  if (c.Retried) {
    Step("step");
    EXPECT_EQ(Marks(), "");
  }
  Restart(TStop::PowerCut);
  ExpectExact(M("979"), M("1019"), M("2"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RingCrashRemoval, ::testing::ValuesIn(kRemovalCases),
                         [](const ::testing::TestParamInfo<TRemovalCase>& i) { return std::string(i.param.Name); });

// A player leaves while the file without him is in place but its folder
// not flushed, and sits again: a power cut may bring back the file that
// still shows his first stack, so his buy-in is marked only once a file
// lands whole (the save tried again first), else refused with nothing
// booked. Either way the power cut pays every player as owed.
class RingCrashRejoin : public RingCrashSetting, public ::testing::WithParamInterface<bool> {};

TEST_P(RingCrashRejoin, ABuyInAgainstAFileNotFlushedIsMarkedOnlyOnceItLands) {
  const bool persistent = GetParam();
  Sit("Ann", 1, 100);
  Sit("Bob", 2, 100);
  ArmCrashFileFault(0, persistent, EIO, TCrashFileOp::DirFsync);
  Leave("Ann");
  ASSERT_EQ(Unsealed(FileOnDisk()), "Bob=100\r\n");
  Sit("Ann", 1, 150);
  EXPECT_EQ(g_->SeatOfPlayer("Ann") != 0, !persistent);
  Restart(TStop::PowerCut);
  ExpectExact(M("1000"), M("1000"), 0);
}

INSTANTIATE_TEST_SUITE_P(Flush, RingCrashRejoin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "FailsForGood" : "FailsOnce"; });
