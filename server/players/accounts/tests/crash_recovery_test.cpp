// Crash recovery pays each crash-protection file once: every valid line is
// credited to its player with the house leg of the same booking, bad and
// unknown lines are logged and skipped, other ".dat" files are left alone,
// and a file is renamed to its work name before anything is paid and deleted
// only after the accounts writer confirms the refunds. A file that cannot be
// renamed is not paid; a work file found at start is never paid again. The
// money model: players' balances plus the house books stay constant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {
TMoney M(const std::string& t) { return TextToCurr(t, 0); }
}  // namespace

class CrashRecoveryTest : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    push_ = std::make_unique<dvtest::PushGuard>();
    dir_ = folder_ + "/CrashProtect/";
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    push_.reset();
    AccountsFixture::TearDown();
  }
  void NewAccount(const std::string& name) {
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = "0";
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
  }
  // A file as a table writes it: its seal line first (after a BOM), the
  // seal recorded in Accounts.db.
  void Write(const std::string& name, const std::string& bytes) {
    const std::string bom = "\xEF\xBB\xBF";
    const bool hasBom = bytes.rfind(bom, 0) == 0;
    const std::string seal = std::string(kCrashSealLine) + "=" + CrashSeal(name) + "\r\n";
    WriteRaw(name, hasBom ? bom + seal + bytes.substr(bom.size()) : seal + bytes);
  }
  void WriteRaw(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ + name); }
  TMoney Total() {
    TMoney m, r, k, t, f, p, m2, r2, k2, t2, f2, p2;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    HouseAccounts.GetAll2(m2, r2, k2, t2, f2, p2);
    return m + r + k + t + f + p + m2 + r2 + k2 + t2 + f2 + p2;
  }
  int Recover() {
    EXPECT_TRUE(AccountsManager.FlushAndWait(5000));  // the seals' records
    return RecoverCrashFiles(dir_, [] { return AccountsManager.FlushAndWait(5000); });
  }
  int Errors(const std::string& part) {
    int n = 0;
    for (const auto& l : (*push_)->Errors()) n += l.find(part) != std::string::npos;
    return n;
  }
  int Events(const std::string& part) {
    int n = 0;
    for (const auto& l : (*push_)->Events()) n += l.find(part) != std::string::npos;
    return n;
  }
  // In the event log, or in the account's own events (tickets).
  bool AnyEvent(const std::string& part) {
    if (Events(part) > 0) return true;
    for (const auto& e : Captured().Events())
      if (e.find(part) != std::string::npos) return true;
    return false;
  }
  std::unique_ptr<dvtest::PushGuard> push_;
  std::string dir_;
};

struct RecoveryCase {
  const char* name;
  const char* file;
  const char* content;
  int refunds;
  // Expected balances after: Balance, Balance2 of alice, bob, carol
  const char* balances[3][2];
  const char* house[6];  // Ring, Ring2, Tourney, Tourney2, Fee, Fee2 (change)
  const char* error;     // part of an error line, "" none
  const char* event;     // part of an event line, "" none
};

TEST_F(CrashRecoveryTest, FileTable) {
  const RecoveryCase cases[] = {
      {"ring file with an escaped ID", "Ring-P-Table%2F1.dat", "alice=25.50\r\nbob=10\r\n", 2,
       {{"25.50", "0"}, {"10", "0"}, {"0", "0"}}, {"-35.50", "0", "0", "0", "0", "0"}, "",
       "alice crash recovery from Table/1 (Ring) "},
      {"registration, secondary, fee and ticket", "TReg-S-Cup.dat", "carol=100+10|VIP\r\n", 1,
       {{"0", "0"}, {"0", "0"}, {"0", "110"}}, {"0", "0", "0", "-100", "0", "-10"}, "",
       "carol crash recovery from Cup (TReg) "},
      {"running, lower-case s, no fee", "TRun-s-Cup.dat", "bob=7\n", 1,
       {{"0", "0"}, {"0", "7"}, {"0", "0"}}, {"0", "0", "0", "-7", "0", "0"}, "", "bob crash recovery from Cup (TRun)"},
      {"byte-order mark and secondary ring", "Ring-S-R2.dat", "\xEF\xBB\xBF" "alice=3\r\n", 1,
       {{"0", "3"}, {"0", "0"}, {"0", "0"}}, {"0", "-3", "0", "0", "0", "0"}, "", ""},
      {"a plus in a ring line is not a number", "Ring-P-R3.dat", "dave=5+1\r\nalice=1\r\n", 1,
       {{"1", "0"}, {"0", "0"}, {"0", "0"}}, {"-1", "0", "0", "0", "0", "0"},
       "Invalid crash recovery file entry found for player dave in R3", ""},
      {"unknown player", "Ring-P-R4.dat", "ghost=5\r\nbob=2\r\n", 1,
       {{"0", "0"}, {"2", "0"}, {"0", "0"}}, {"-2", "0", "0", "0", "0", "0"},
       "Unknown player ghost found in crash recovery file for R4", ""},
      {"negative, missing equals, text", "Ring-P-R5.dat", "alice=-5\r\nbob\r\ncarol=abc\r\n", 0,
       {{"0", "0"}, {"0", "0"}, {"0", "0"}}, {"0", "0", "0", "0", "0", "0"},
       "Invalid crash recovery file entry found for player", ""},
      {"ticket only", "TReg-P-T9.dat", "alice=0+0|SEAT1\r\n", 1,
       {{"0", "0"}, {"0", "0"}, {"0", "0"}}, {"0", "0", "0", "0", "0", "0"}, "", "alice +ticket SEAT1"},
  };
  for (const char* n : {"alice", "bob", "carol"}) NewAccount(n);
  const TMoney total0 = Total();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMoney before[6] = {HouseAccounts.RingBalance(),    HouseAccounts.RingBalance2(), HouseAccounts.TourneyBalance(),
                        HouseAccounts.TourneyBalance2(), HouseAccounts.FeeBalance(),   HouseAccounts.FeeBalance2()};
    TMoney bal0[3][2];
    const char* names[3] = {"alice", "bob", "carol"};
    for (int i = 0; i < 3; ++i) {
      auto a = AccountList.GetKeyObject<TAccountData>(names[i]);
      bal0[i][0] = a->Balance();
      bal0[i][1] = a->Balance2();
    }
    Write(c.file, c.content);
    EXPECT_EQ(Recover(), c.refunds);
    EXPECT_FALSE(Exists(c.file));
    EXPECT_FALSE(Exists(std::string(c.file) + ".recovering"));
    for (int i = 0; i < 3; ++i) {
      auto a = AccountList.GetKeyObject<TAccountData>(names[i]);
      EXPECT_EQ(a->Balance() - bal0[i][0], M(c.balances[i][0])) << names[i];
      EXPECT_EQ(a->Balance2() - bal0[i][1], M(c.balances[i][1])) << names[i];
    }
    TMoney after[6] = {HouseAccounts.RingBalance(),    HouseAccounts.RingBalance2(), HouseAccounts.TourneyBalance(),
                       HouseAccounts.TourneyBalance2(), HouseAccounts.FeeBalance(),   HouseAccounts.FeeBalance2()};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i] - before[i], M(c.house[i])) << "house " << i;
    EXPECT_EQ(Total(), total0);
    if (*c.error) {
      EXPECT_GE(Errors(c.error), 1);
    }
    if (*c.event) {
      EXPECT_TRUE(AnyEvent(c.event)) << c.event;
    }
  }
  auto carol = AccountList.GetKeyObject<TAccountData>("carol");
  EXPECT_EQ(carol->HasTicket("VIP"), 1);
  // The refunds and their house legs are in the file.
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='alice'"), "26.50\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "-38.50\n");
}

TEST_F(CrashRecoveryTest, OtherFilesAreLeftAlone) {
  NewAccount("alice");
  for (const char* f : {"backup.dat", "Ring-P-.dat", "Rung-P-R1.dat", "Ring_P-R1.dat", "Ring-1-R1.dat",
                        "Ring-P-R1.txt", "Ring-P-R1.DAT"})
    Write(f, "alice=5\r\n");
  EXPECT_EQ(Recover(), 0);
  for (const char* f : {"backup.dat", "Ring-P-.dat", "Rung-P-R1.dat", "Ring_P-R1.dat", "Ring-1-R1.dat",
                        "Ring-P-R1.txt", "Ring-P-R1.DAT"})
    EXPECT_TRUE(Exists(f)) << f;
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("alice")->Balance(), 0);
  EXPECT_GE(Errors("Crash recovery ignored backup.dat"), 1);
}

// The probe: a console export wrote "Victim=5000" into CrashProtect and the
// restart paid it out of the house. A file without its seal's record (none,
// another file's, a made-up one) is logged, left in place and never paid;
// the rename failure's file keeps its record for the next start.
TEST_F(CrashRecoveryTest, AFileTheServerDidNotWriteIsNeverPaid) {
  NewAccount("alice");
  const TMoney total0 = Total();
  const std::string other = std::string(kCrashSealLine) + "=" + CrashSeal("Ring-P-Other.dat") + "\r\n";
  WriteRaw("Ring-P-Forged.dat", "alice=5000\r\n");
  WriteRaw("Ring-P-Copied.dat", other + "alice=5000\r\n");
  WriteRaw("TReg-P-Made.dat", "\xEF\xBB\xBF" + std::string(kCrashSealLine) + "=00112233445566778899AABBCCDDEEFF\r\nalice=50+5\r\n");
  Write("Ring-P-Real.dat", "alice=5\r\n");
  EXPECT_EQ(Recover(), 1);
  for (const char* f : {"Ring-P-Forged.dat", "Ring-P-Copied.dat", "TReg-P-Made.dat"}) {
    EXPECT_TRUE(Exists(f)) << f;
    EXPECT_GE(Errors(std::string("Crash recovery file ") + f + " has no matching record"), 1) << f;
  }
  EXPECT_FALSE(Exists("Ring-P-Real.dat"));
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("alice")->Balance(), M("5"));
  EXPECT_EQ(Total(), total0);
  // Nothing of them is paid at the next start either.
  EXPECT_EQ(Recover(), 0);
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("alice")->Balance(), M("5"));
}

TEST_F(CrashRecoveryTest, AFileThatCannotBeRenamedIsNotPaid) {
  NewAccount("alice");
  Write("Ring-P-R1.dat", "alice=5\r\n");
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  int n = RecoverCrashFiles(
      dir_, [] { return AccountsManager.FlushAndWait(5000); },
      [](const char*, const char*) {
        errno = EROFS;
        return -1;
      });
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(Exists("Ring-P-R1.dat"));
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("alice")->Balance(), 0);
  EXPECT_GE(Errors("could not be renamed"), 1);
}

TEST_F(CrashRecoveryTest, UnconfirmedRefundsKeepTheWorkFileAndItIsNeverPaidAgain) {
  NewAccount("alice");
  Write("Ring-P-R1.dat", "alice=5\r\n");
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  EXPECT_EQ(RecoverCrashFiles(dir_, [] { return false; }), 1);
  EXPECT_FALSE(Exists("Ring-P-R1.dat"));
  EXPECT_TRUE(Exists("Ring-P-R1.dat.recovering"));
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("alice")->Balance(), M("5"));
  // The next start finds the work file: logged and kept, not paid.
  EXPECT_EQ(Recover(), 0);
  EXPECT_TRUE(Exists("Ring-P-R1.dat.recovering"));
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("alice")->Balance(), M("5"));
  EXPECT_GE(Errors("Ring-P-R1.dat.recovering was being recovered"), 1);
}

// The crash marks of Accounts.db (money moves the files do not show yet): a
// refunded player's line is skipped, a charged player without a line is paid
// his mark's line (also with no file, and with no folder), each payment
// drops its marks in its own commit, and a second recovery pays nothing.
TEST_F(CrashRecoveryTest, CrashMarksSkipRefundsAndPayCharges) {
  for (const char* n : {"alice", "bob", "carol"}) NewAccount(n);
  {
    TMoneyMove m;
    m.SetCrashMarks("TReg-P-T9.dat", {"-bob", "+alice=10+1", "+bob=10+1"});
    m.Commit();
  }
  {
    TMoneyMove m;
    m.SetCrashMarks("TReg-S-T8.dat", {"+carol=2+0|VIP", "-alice"});
    m.Commit();
  }
  ASSERT_TRUE(WaitWritten());
  // T9's file lists bob (refunded since) and carol; T8 has no file at all.
  Write("TReg-P-T9.dat", "\xEF\xBB\xBF" "bob=10+1\r\ncarol=1+0\r\n");
  const TMoney total = Total();
  EXPECT_EQ(Recover(), 3);  // carol's line, alice's and carol's marks
  auto bal = [](const char* n, bool second) {
    auto a = AccountList.GetKeyObject<TAccountData>(n);
    return second ? a->Balance2() : a->Balance();
  };
  EXPECT_EQ(bal("alice", false), M("11"));
  EXPECT_EQ(bal("bob", false), 0);
  EXPECT_EQ(bal("carol", false), M("1"));
  EXPECT_EQ(bal("carol", true), M("2"));
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("carol")->HasTicket("VIP"), 1);
  EXPECT_EQ(Total(), total);
  EXPECT_EQ(Events("bob crash recovery from T9 (TReg) skipped: refunded before the stop"), 1);
  EXPECT_EQ(Events("alice crash recovery from T9 (TReg) paid from its charge mark"), 1);
  EXPECT_EQ(Events("carol crash recovery from T8 (TReg) paid from its charge mark"), 1);
  EXPECT_FALSE(Exists("TReg-P-T9.dat"));
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT count(*) FROM CrashMarks"), "0\n");
  // Nothing is left to pay.
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(Recover(), 0);
  EXPECT_EQ(bal("alice", false), M("11"));
}

TEST_F(CrashRecoveryTest, NoFolderNoWork) {
  std::filesystem::remove_all(dir_);
  EXPECT_EQ(Recover(), 0);
}

TEST_F(CrashRecoveryTest, FlushAndWaitConfirmsTheFile) {
  NewAccount("alice");
  {
    auto a = AccountList.GetKeyObject<TAccountData>("alice");
    ASSERT_TRUE(MoveFromHouse(*a, false, M("12"), hbRing, "x", "y"));
  }
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='alice'"), "12\n");
  EXPECT_TRUE(AccountsManager.FlushAndWait(0));  // nothing waiting
  AccountsManager.CloseAccounts();
  EXPECT_FALSE(AccountsManager.FlushAndWait(100));  // not ready
}

// A ring file may carry the rake of its last hand, saved with the stacks
// before it was booked from the house Ring account to Rake. Recovery books
// it unless the booking's mark ("*Rake " + hand) shows it committed before
// the stop; it is nobody's refund. A file without the line (an older file)
// recovers as it always did. Every case keeps players plus house constant.
TEST_F(CrashRecoveryTest, CarriedRakeIsBookedExactlyOnce) {
  struct Case {
    const char* name;
    const char* file;
    const char* content;
    std::vector<std::string> marks;
    int refunds;
    const char* alice;  // alice's balance change (in the file's currency)
    const char* ring;   // house Ring change (in the file's currency)
    const char* rake;   // house Rake change
    const char* event;  // part of an event line, "" none
  };
  const Case cases[] = {
      {"stop between the save and the booking", "Ring-P-A.dat", "alice=95\r\n*Rake=5|12-3\r\n", {}, 1, "95",
       "-100", "5", "Rake 5 of hand 12-3 from A booked at crash recovery"},
      {"stop after the booking", "Ring-P-B.dat", "alice=95\r\n*Rake=5|12-3\r\n", {"*Rake 12-3"}, 1, "95", "-95",
       "0", "Rake 5 of hand 12-3 from B was booked before the stop"},
      {"the mark of an older hand", "Ring-P-C.dat", "\xEF\xBB\xBF" "*Rake=2.50|13-4\r\nalice=7\r\n",
       {"*Rake 12-3"}, 1, "7", "-9.50", "2.50", "Rake 2.50 of hand 13-4 from C booked"},
      {"two carried, one booked", "Ring-S-D.dat", "alice=1\r\n*Rake=1|1-1\r\n*Rake=3|1-2\r\n", {"*Rake 1-1"}, 1,
       "1", "-4", "3", ""},
      {"an older file without the line", "Ring-P-E.dat", "alice=20\r\n", {}, 1, "20", "-20", "0",
       "alice crash recovery from E (Ring)"},
      {"an older file with the marks of none", "Ring-P-F.dat", "alice=20\r\n", {"*Rake 9-9"}, 1, "20", "-20", "0",
       ""},
      {"a rake line that is no number", "Ring-P-G.dat", "alice=1\r\n*Rake=x|1-1\r\n*Rake=4\r\n", {}, 1, "1", "-1",
       "0", ""},
  };
  NewAccount("alice");
  const TMoney total0 = Total();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool second = c.file[5] == 'S';
    if (!c.marks.empty()) {
      TMoneyMove m;
      m.SetCrashMarks(c.file, c.marks);
      m.Commit();
      ASSERT_TRUE(WaitWritten());
    }
    auto alice = AccountList.GetKeyObject<TAccountData>("alice");
    const TMoney bal0 = second ? alice->Balance2() : alice->Balance();
    const TMoney ring0 = (second ? HouseAccounts.RingBalance2() : HouseAccounts.RingBalance());
    const TMoney rake0 = (second ? HouseAccounts.RakeBalance2() : HouseAccounts.RakeBalance());
    Write(c.file, c.content);
    EXPECT_EQ(Recover(), c.refunds);
    EXPECT_FALSE(Exists(c.file));
    EXPECT_EQ((second ? alice->Balance2() : alice->Balance()) - bal0, M(c.alice));
    EXPECT_EQ((second ? HouseAccounts.RingBalance2() : HouseAccounts.RingBalance()) - ring0, M(c.ring));
    EXPECT_EQ((second ? HouseAccounts.RakeBalance2() : HouseAccounts.RakeBalance()) - rake0, M(c.rake));
    EXPECT_EQ(Total(), total0);  // the house Player balance follows alice
    if (*c.event) {
      EXPECT_TRUE(AnyEvent(c.event)) << c.event;
    }
    EXPECT_EQ(Errors("Unknown player *Rake"), 0);
  }
  EXPECT_GE(Errors("Invalid crash recovery rake entry"), 2);
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT count(*) FROM CrashMarks"), "0\n");
}

// A ring seat's money move (buy-in, rebuy, refund) committed before the file
// showed it carries the mark "~" + player "=" Before "|" After. A line still
// showing Before (no line = 0) predates the move: its After is paid instead;
// any other line is the newer file and is paid as it stands. Every case keeps
// players plus house constant and leaves no mark behind.
TEST_F(CrashRecoveryTest, SeatMarksPayTheDueAfterTheCommittedMove) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    std::vector<std::string> marks;
    const char* alice;  // alice's balance change = the house Ring's fall
    const char* event;  // part of an event line, "" none
  };
  const Case cases[] = {
      {"buy-in committed, the file not yet written", nullptr, {"~alice=0|100"}, "100",
       "alice crash recovery from A (Ring) paid from its charge mark"},
      {"buy-in committed, another player's file", "*Rake=1|1-1\r\n", {"*Rake 1-1", "~alice=0|100"}, "100", ""},
      {"buy-in written, its mark not yet dropped", "alice=100\r\n", {"~alice=0|100"}, "100", ""},
      {"rebuy committed, the file short", "alice=100\r\n", {"~alice=100|150"}, "150",
       "alice crash recovery from A (Ring) paid 150 from its crash mark"},
      {"rebuy written", "alice=150\r\n", {"~alice=100|150"}, "150", ""},
      {"refund committed, the file still lists him", "alice=100\r\n", {"~alice=100|0"}, "0",
       "alice crash recovery from A (Ring) skipped: refunded before the stop"},
      {"refund committed, the file gone", nullptr, {"~alice=100|0"}, "0", ""},
      {"left mid-hand: his pot chips stay due", "alice=150\r\n", {"~alice=150|50"}, "50", ""},
      {"a mark that is no number", "alice=20\r\n", {"~alice=x|5"}, "20", ""},
      // A table's close settles each seat in one booking with its refunds
      // and the rakes the file never carried: none of his lines is paid.
      {"closed, the file from before the hand", "alice=100\r\n*Rake=1|1-1\r\n", {"*Rake 1-1", "-alice"}, "0",
       "alice crash recovery from A (Ring) skipped: refunded before the stop"},
      {"closed, the file shows the award", "alice=98\r\n", {"-alice", "*Rake 1-2"}, "0", ""},
      {"closed, no file", nullptr, {"-alice", "*Rake 1-2"}, "0", ""},
  };
  NewAccount("alice");
  const TMoney total0 = Total();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "Ring-P-A.dat";
    TMoneyMove m;
    m.SetCrashMarks(file, c.marks);
    m.Commit();
    ASSERT_TRUE(WaitWritten());
    auto alice = AccountList.GetKeyObject<TAccountData>("alice");
    const TMoney bal0 = alice->Balance(), ring0 = HouseAccounts.RingBalance(), rake0 = HouseAccounts.RakeBalance();
    if (c.content) Write(file, c.content);
    Recover();
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(alice->Balance() - bal0, M(c.alice));
    const TMoney raked = HouseAccounts.RakeBalance() - rake0;
    EXPECT_EQ(HouseAccounts.RingBalance() - ring0, -M(c.alice) - raked);
    EXPECT_EQ(Total(), total0);
    if (*c.event) {
      EXPECT_TRUE(AnyEvent(c.event)) << c.event;
    }
    ASSERT_TRUE(WaitWritten());
    EXPECT_EQ(Sql("SELECT count(*) FROM CrashMarks"), "0\n");
  }
}
