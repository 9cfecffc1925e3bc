// The end of a ring hand saves the crash list, then books the rake from the
// house Ring account to Rake. A stop at any point of that pair, followed by
// crash recovery, must leave the players paid their post-hand stacks, the
// house Ring account back at its start and Rake up by exactly the rake, with
// players plus house constant. Each case stops the table at one seam (the
// in-memory books flushed to Accounts.db stand for what a kill leaves) and
// runs the recovery of the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/accounts/tests/support/held_writer.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"

namespace {

enum class TStop {
  NoRake,             // a hand without rake: the file is the older format
  AfterSave,          // the list saved with the pending rake, not booked
  AfterBooking,       // booked and committed, the list not saved again
  AfterNextSave,      // booked, and a seat's save right away
  AfterConfirmedSave  // booked, surely committed, then the next save
};

struct TRakeCase {
  const char* name;
  TStop stop;
  bool primary;
  const char* rake;
};

}  // namespace

class RingRakeCrash : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetbValue(true);
    SetRingSends(std::make_shared<TRingSends>());
  }
  void TearDown() override {
    WaitRingGamesClosed(5000);
    SetRingSends(nullptr);
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }
  TAccountData* NewAccount(const std::string& name) {
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = "1000";
    s.Balance2.Value = "1000";
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
    return a;
  }
  // Players' balances plus the house books, both currencies (the house
  // Player balances follow the players).
  TMoney Total() {
    TMoney m, r, k, t, f, p, m2, r2, k2, t2, f2, p2;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    HouseAccounts.GetAll2(m2, r2, k2, t2, f2, p2);
    return m + r + k + t + f + p + m2 + r2 + k2 + t2 + f2 + p2;
  }
  // A few committed passes of the accounts writer.
  void CommitPasses(int n) {
    for (int i = 0; i < n; ++i) {
      AccountsManager.QueueAdd({"CrashMarkDelete", "none.dat"});
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    }
  }
};

TEST_F(RingRakeCrash, AStopAnywhereBooksTheRakeExactlyOnce) {
  const TRakeCase cases[] = {
      {"a hand without rake", TStop::NoRake, true, "0"},
      {"stop between the save and the booking", TStop::AfterSave, true, "3"},
      {"stop between the save and the booking, secondary", TStop::AfterSave, false, "2.50"},
      {"stop after the booking", TStop::AfterBooking, true, "3"},
      {"stop after the booking and a seat's save", TStop::AfterNextSave, true, "3"},
      {"stop after the next save, booking confirmed", TStop::AfterConfirmedSave, false, "1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "R" + std::to_string(++n);
    const bool second = !c.primary;
    const TMoney rake = TextToCurr(c.rake, -1);
    TAccountData* ann = NewAccount("Ann" + id);
    TAccountData* bob = NewAccount("Bob" + id);
    const THouseBalance ringBal = second ? hbRing2 : hbRing;
    auto ring = [&] { return second ? HouseAccounts.RingBalance2() : HouseAccounts.RingBalance(); };
    auto rakeBal = [&] { return second ? HouseAccounts.RakeBalance2() : HouseAccounts.RakeBalance(); };
    auto bal = [&](TAccountData* a) { return second ? a->Balance2() : a->Balance(); };
    const TMoney total0 = Total(), ring0 = ring(), rake0 = rakeBal();

    // Both buy in 200; the hand moves 100 + the rake from Bob to Ann's
    // side of the table, the rake still in Ring when it ends.
    ASSERT_EQ(MoveToHouse(*ann, second, WholeMoney(200), negSkip, ringBal, "buy-in", id), WholeMoney(200));
    ASSERT_EQ(MoveToHouse(*bob, second, WholeMoney(200), negSkip, ringBal, "buy-in", id), WholeMoney(200));
    TRingGame g(id, "");
    g.SetPrimaryCurrency(c.primary);
    g.StartGame("test");
    g.StopGameNow("test");
    WaitRingGamesClosed(5000);
    ASSERT_FALSE(g.ThreadRunning());
    for (int s : {1, 2}) {
      auto& seat = g.Seat[static_cast<size_t>(s)];
      seat.Player = s == 1 ? ann->Player() : bob->Player();
      seat.Status = ssPlaying;
      seat.Chips = s == 1 ? WholeMoney(300) - rake : WholeMoney(100);
    }
    g.Hand.HandNumber = "4" + std::to_string(n) + "-7";
    const std::string file = g.CrashFileName();

    // The end of the hand, stopped at the case's seam.
    g.SaveHandCrashList(rake);
    const std::string saved = CrashFileText(file);
    if (c.stop == TStop::NoRake) {
      // Nothing new in a hand without rake: the lines of the older format.
      EXPECT_EQ(saved, "\xEF\xBB\xBF" + ann->Player() + "=300\r\n" + bob->Player() + "=100\r\n");
    } else {
      EXPECT_NE(saved.find("\r\n*Rake=" + CurrToText(rake) + "|" + g.Hand.HandNumber + "\r\n"), std::string::npos)
          << saved;
    }
    if (c.stop != TStop::NoRake && c.stop != TStop::AfterSave) g.BookRake(rake);
    if (c.stop == TStop::AfterNextSave) g.SaveCrashList(1);
    if (c.stop == TStop::AfterConfirmedSave) {
      CommitPasses(3);
      g.SaveCrashList(0);
      EXPECT_EQ(dvtest::ReadFile(file).find("*Rake"), std::string::npos);
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
      const std::string name = std::filesystem::path(file).filename().string();
      EXPECT_EQ(Sql("SELECT count(*) FROM CrashMarks WHERE Name='" + name + "'"), "0\n");
    }
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    ASSERT_TRUE(std::filesystem::exists(file));

    // The next start.
    EXPECT_EQ(RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); }), 2);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(bal(ann), WholeMoney(1100) - rake);
    EXPECT_EQ(bal(bob), WholeMoney(900));
    EXPECT_EQ(ring(), ring0);
    EXPECT_EQ(rakeBal(), rake0 + rake);
    EXPECT_EQ(Total(), total0);
  }
  // The file agrees with memory, and no mark is left behind.
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RakeAccount'"), "9\n");
}

// Everybody left during the hand (each was paid as he left): the list after
// the hand holds the rake alone. A stop before the booking books it at
// recovery; once the booking is committed, the table's next tidy step
// removes the file as a list without players does.
TEST_F(RingRakeCrash, NobodyLeftTheRakeAloneIsCarriedThenTheFileGoes) {
  for (bool booked : {false, true}) {
    SCOPED_TRACE(booked ? "booked" : "stopped before the booking");
    const std::string id = booked ? "B" : "A";
    TAccountData* ann = NewAccount("Ann" + id);
    const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance(), rake0 = HouseAccounts.RakeBalance();
    ASSERT_EQ(MoveToHouse(*ann, false, WholeMoney(50), negSkip, hbRing, "buy-in", id), WholeMoney(50));
    ASSERT_TRUE(MoveFromHouse(*ann, false, WholeMoney(48), hbRing, "leaves", id));  // 2 raked
    TRingGame g(id, "");
    g.SetPrimaryCurrency(true);
    g.StartGame("test");
    g.StopGameNow("test");
    WaitRingGamesClosed(5000);
    g.Hand.HandNumber = "9-1";
    g.SaveHandCrashList(WholeMoney(2));
    EXPECT_EQ(CrashFileText(g.CrashFileName()), "\xEF\xBB\xBF*Rake=2|9-1\r\n");
    if (booked) {
      g.BookRake(WholeMoney(2));
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
      g.TidyCrashFile();
      EXPECT_FALSE(std::filesystem::exists(g.CrashFileName()));
    } else {
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
      EXPECT_EQ(RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); }), 0);
      EXPECT_FALSE(std::filesystem::exists(g.CrashFileName()));
    }
    EXPECT_EQ(HouseAccounts.RingBalance(), ring0);
    EXPECT_EQ(HouseAccounts.RakeBalance(), rake0 + WholeMoney(2));
    EXPECT_EQ(ann->Balance(), WholeMoney(998));
    EXPECT_EQ(Total(), total0);
  }
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
}

// The table never waits for the accounts writer: with Accounts.db held by
// another writer (for good, as far as the table can tell), the booking of
// the last rake and the close's removal of the file return while it is
// held, the file keeping the booked rake's line. A kill
// while the booking waits in the queue loses it, and recovery books the
// line; a kill once it is committed finds its mark, and recovery skips it:
// the house Ring and Rake accounts end where one booking puts them, either
// way. Without a kill, the tidy step after the commit removes the file.
TEST_F(RingRakeCrash, AHeldWriterKeepsTheBookedRakeInTheFileWithoutWaiting) {
  enum class TEnd { KillBeforeCommit, KillAfterCommit, Tidy };
  const struct {
    const char* name;
    TEnd end;
  } cases[] = {{"kill before the commit", TEnd::KillBeforeCommit},
               {"kill after the commit", TEnd::KillAfterCommit},
               {"the tidy step after the commit", TEnd::Tidy}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "H" + std::to_string(++n);
    TAccountData* ann = NewAccount("Ann" + id);
    const TMoney total0 = Total(), ring0 = HouseAccounts.RingBalance(), rake0 = HouseAccounts.RakeBalance();
    ASSERT_EQ(MoveToHouse(*ann, false, WholeMoney(50), negSkip, hbRing, "buy-in", id), WholeMoney(50));
    ASSERT_TRUE(MoveFromHouse(*ann, false, WholeMoney(47), hbRing, "leaves", id));  // 3 raked
    ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
    TRingGame g(id, "");
    g.SetPrimaryCurrency(true);
    g.StartGame("test");
    g.StopGameNow("test");
    WaitRingGamesClosed(5000);
    g.Hand.HandNumber = "7-" + std::to_string(n);
    const std::string file = g.CrashFileName();
    const std::string carried = "\xEF\xBB\xBF*Rake=3|" + g.Hand.HandNumber + "\r\n";
    g.SaveHandCrashList(WholeMoney(3));

    THeldWriter held;
    g.BookRake(WholeMoney(3));
    g.DeleteCrashFile();
    g.TidyCrashFile();
    EXPECT_EQ(CrashFileText(file), carried);
    // What a kill before the commit leaves: the crash file, and Accounts.db
    // as the held writer left it, without the booking queued since.
    if (c.end == TEnd::KillBeforeCommit) CopyStore(DbPath(), DbPath() + ".kill");
    EXPECT_EQ(held.Release(), "");  // the table went on without the held writer
    if (c.end == TEnd::KillBeforeCommit) {
      AccountsManager.CloseAccounts();
      CopyStore(DbPath() + ".kill", DbPath());
      ASSERT_TRUE(Load());
    } else {
      ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
      if (c.end == TEnd::Tidy) {
        g.TidyCrashFile();
        EXPECT_FALSE(std::filesystem::exists(file));
      }
    }
    if (c.end != TEnd::Tidy) {
      EXPECT_EQ(RecoverCrashFiles(folder_ + "/CrashProtect/", [] { return AccountsManager.FlushAndWait(5000); }), 0);
      EXPECT_FALSE(std::filesystem::exists(file));
    }
    ann = AccountList.GetKeyObject<TAccountData>("Ann" + id).get();
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(HouseAccounts.RingBalance(), ring0);
    EXPECT_EQ(HouseAccounts.RakeBalance(), rake0 + WholeMoney(3));
    EXPECT_EQ(ann->Balance(), WholeMoney(997));
    EXPECT_EQ(Total(), total0);
  }
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals), "0\n");
}
