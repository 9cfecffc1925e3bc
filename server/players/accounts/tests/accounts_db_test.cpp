// Accounts.db as outside tools see it and as the server reads it back: a
// fresh file has the schema in column order, twelve House rows and the
// version; changes reach the file within a few passes and survive a restart
// (the SIGKILL tests are in accounts_kill_test.cpp); a row that differs only by letter case is not loaded twice;
// a real database error (a RAISE(ABORT) trigger) stops the writer with the
// fatal line and loses nothing from memory, while an outside write lock held
// for two seconds only delays the writer, which then lands the change.
#include <gtest/gtest.h>


#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server/core/write_behind.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

using namespace std::chrono_literals;

class AccountsDb : public AccountsFixture {
 protected:
  // A new account as the console makes one: defaults, then every field,
  // the starting balance booked against Master.
  void NewAccount(const std::string& name, const std::string& balance, const std::string& balance2 = "0") {
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = balance;
    s.Balance2.Value = balance2;
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    ASSERT_TRUE(AccountList.AddKeyObject(name, a));
  }
  // Polls the file (bounded) until the query answers `want`.
  bool FileShows(const std::string& sql, const std::string& want, int timeoutMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      if (Sql(sql) == want) return true;
      std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
};

TEST_F(AccountsDb, FreshFileAsTheToolSeesIt) {
  ASSERT_TRUE(Load());
  EXPECT_EQ(Sql("SELECT * FROM Meta"), "Version|7.00\n");
  std::string cols = Sql("SELECT group_concat(name, ',') FROM pragma_table_info('Players')");
  std::string want;
  for (const auto& c : AccountColumns()) want += (want.empty() ? "" : ",") + c;
  EXPECT_EQ(cols, want + "\n");
  EXPECT_EQ(Sql("SELECT pk FROM pragma_table_info('Players') WHERE name='Player'"), "1\n");
  EXPECT_EQ(Sql("SELECT group_concat(Name || '=' || Value, ' ') FROM House"),
            "MasterAccount=0 MasterAccount2=0 RingAccount=0 RingAccount2=0 TourneyAccount=0 TourneyAccount2=0 "
            "RakeAccount=0 RakeAccount2=0 EntryFeeAccount=0 EntryFeeAccount2=0 LastHandNumber=0 "
            "LastTournamentNumber=0\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM Admin"), "0\n");
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");
}

// The file is kept in write-ahead-log form (one sync per commit); a file of
// the rollback form is converted at the open; what is committed is there for
// another reader meanwhile; a clean close leaves the one file.
TEST_F(AccountsDb, WriteAheadLogFormConvertedAtOpenAndFoldedAtClose) {
  ASSERT_TRUE(Load());
  EXPECT_EQ(Sql("PRAGMA journal_mode"), "wal\n");
  AccountsManager.CloseAccounts();
  EXPECT_FALSE(std::filesystem::exists(DbPath() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(DbPath() + "-shm"));
  EXPECT_EQ(Sql("PRAGMA journal_mode=DELETE"), "delete\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(Sql("PRAGMA journal_mode"), "wal\n");
  NewAccount("Cy", "12");
  ASSERT_TRUE(AccountsManager.FlushAndWait(5000));
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='Cy'"), "12\n");
  AccountsManager.CloseAccounts();
  EXPECT_FALSE(std::filesystem::exists(DbPath() + "-wal"));
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='Cy'"), "12\n");
}

TEST_F(AccountsDb, ABalanceChangeReachesTheFile) {
  ASSERT_TRUE(Load());
  NewAccount("Ann", "25");
  EXPECT_TRUE(FileShows("SELECT Balance FROM Players WHERE Player='Ann'", "25\n"));
  EXPECT_TRUE(FileShows("SELECT Value FROM House WHERE Name='MasterAccount'", "-25\n"));
  auto a = AccountList.GetKeyObject<TAccountData>("ann");
  a->DecBalance(WholeMoney(5), "R1 buy-in", negSkip);
  HouseAccounts.IncRingBalance(WholeMoney(5), "R1");
  a->SaveAccount();
  EXPECT_TRUE(FileShows("SELECT Balance FROM Players WHERE Player='Ann'", "20\n"));
  EXPECT_TRUE(FileShows("SELECT Value FROM House WHERE Name='RingAccount'", "5\n"));
}

TEST_F(AccountsDb, EverythingComesBackAfterARestart) {
  ASSERT_TRUE(Load());
  NewAccount("Bea", "100.25", "7");
  {
    auto a = AccountList.GetKeyObject<TAccountData>("Bea");
    a->SetPermissions("VIP");
    a->AddTicket("SAT1", "T1");
    a->SetEmail("bea@example.org");
    a->SaveAccount();
  }
  HouseAccounts.NextHandNumber();
  HouseAccounts.NextTourneyNumber();
  AdminRights.SetRights("Ops", "{}");
  TMoney before = Total();
  AccountsManager.StopWriter();  // the last pass writes what is queued
  ASSERT_TRUE(Restart());
  auto a = AccountList.GetKeyObject<TAccountData>("BEA");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Balance(), WholeMoney(100) + 2500);
  EXPECT_EQ(a->Balance2(), WholeMoney(7));
  EXPECT_EQ(a->Permissions(), "VIP");
  EXPECT_EQ(a->HasTicket("SAT1"), 1);
  EXPECT_EQ(a->Email(), "bea@example.org");
  EXPECT_FALSE(a->Modified());
  EXPECT_EQ(HouseAccounts.MasterBalance(), -(WholeMoney(100) + 2500));
  EXPECT_EQ(HouseAccounts.MasterBalance2(), -WholeMoney(7));
  EXPECT_EQ(HouseAccounts.PlayerBalance(), WholeMoney(100) + 2500);
  EXPECT_EQ(Total(), before);
  EXPECT_EQ(HouseAccounts.NextHandNumber(), 2);
  EXPECT_EQ(HouseAccounts.NextTourneyNumber(), 2);
  EXPECT_EQ(AdminRights.GetProfiles(), "Ops");
}

TEST_F(AccountsDb, LoaderRules) {
  ASSERT_TRUE(Load());
  AccountsManager.CloseAccounts();
  Sql("ALTER TABLE Players ADD COLUMN Extra TEXT;"
      "INSERT INTO Players (Player, Balance, Balance2, Email, Extra) VALUES ('Cat', '10', '1', 'c@x.org', 'kept');"
      "INSERT INTO Players (Player, Balance, Balance2) VALUES ('CAT', '99', '99');"
      "INSERT INTO Players (Player, Balance) VALUES ('Émile', 'junk');"
      "INSERT INTO Players (Player, Balance) VALUES ('ÉMILE', '5');"
      "UPDATE House SET Value = '12.5' WHERE Name = 'RingAccount';"
      "UPDATE House SET Value = '-3' WHERE Name = 'TourneyAccount';"
      "UPDATE House SET Value = '4' WHERE Name = 'TourneyAccount2';"
      "UPDATE House SET Value = '4000000000' WHERE Name = 'LastHandNumber';"
      "DELETE FROM House WHERE Name = 'LastTournamentNumber';");
  ASSERT_TRUE(Load());
  EXPECT_EQ(AccountList.Count(), 2);
  auto c = AccountList.GetKeyObject<TAccountData>("cat");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Player(), "Cat");
  EXPECT_EQ(c->Balance(), WholeMoney(10));
  EXPECT_EQ(HouseAccounts.PlayerBalance(), WholeMoney(10));  // not 109, not the bad text
  EXPECT_EQ(HouseAccounts.PlayerBalance2(), WholeMoney(1));
  EXPECT_EQ(HouseAccounts.NextHandNumber(), 4000000001);
  EXPECT_EQ(HouseAccounts.NextTourneyNumber(), 1);
  auto errors = Captured().Errors();
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Unexpected balance (12.50) in House Ring account at startup",
                        "Unexpected balance (4) in House Tourney2 account at startup",
                        "Accounts.db holds two accounts of one name, \"Cat\" and \"CAT\": \"CAT\" is not listed, "
                        "and the name stays taken while the file holds it",
                        "Accounts.db holds two accounts of one name, \"Émile\" and \"ÉMILE\": \"ÉMILE\" is not "
                        "listed, and the name stays taken while the file holds it"}));
  // The second spelling's name stays taken, also once the listed one is
  // gone, so no new row ever clashes with it in the file.
  EXPECT_TRUE(AccountList.IsObject("émile"));
  ASSERT_TRUE(AccountList.RemoveKey("Émile"));
  EXPECT_TRUE(AccountList.IsObject("ÉMILE"));
  EXPECT_FALSE(AccountList.Listed("ÉMILE"));
  auto* again = new TAccountData("émile");
  EXPECT_FALSE(AccountList.AddKeyObject("émile", again));
  delete again;
  EXPECT_FALSE(AccountList.IsObject("Dan"));
  c->SaveAccount();
  ASSERT_TRUE(WaitWritten());
  // A change is an UPDATE of our columns: a column we do not know stays.
  EXPECT_EQ(Sql("SELECT Extra FROM Players WHERE Player = 'Cat'"), "kept\n");
  EXPECT_EQ(Sql("SELECT Email FROM Players WHERE Player = 'Cat'"), "c@x.org\n");
}

// A new account's row that the file refuses (a row of that very key put
// there behind the server's back) is refused alone: the creation answers
// false with its starting balance and Master's side undone in memory and
// never in the file, the writer goes on, and the next creation lands. Players
// plus house stay exact in memory and in the file.
TEST_F(AccountsDb, ARefusedNewRowUndoesItsBookingAndTheWriterGoesOn) {
  ASSERT_TRUE(Load());
  Sql("INSERT INTO Players (Player, Balance) VALUES ('eve', '0')");
  auto* a = new TAccountData("eve");
  ASSERT_TRUE(AccountList.AddKeyObject("eve", a));
  TAcctSettings s;
  s.Player.Value = "eve";
  s.Balance.Value = "20";
  s.Balance2.Value = "3";
  EXPECT_FALSE(s.SaveTo(*a, true, "New", "", /*Durable=*/true));
  EXPECT_EQ(a->Balance(), 0);
  EXPECT_EQ(a->Balance2(), 0);
  EXPECT_EQ(HouseAccounts.MasterBalance(), 0);
  EXPECT_EQ(HouseAccounts.MasterBalance2(), 0);
  EXPECT_EQ(Total(), 0);
  EXPECT_TRUE(Captured().HasErrorStartingWith("Accounts.db refused a change (code 1555): PlayerInsert eve"));
  EXPECT_TRUE(AccountsManager.WriterRunning());
  EXPECT_TRUE(AccountsManager.DBReady());
  EXPECT_EQ(StoreFatalError(), "");
  AccountList.RemoveObject(a);

  auto* f = new TAccountData("Fay");
  ASSERT_TRUE(AccountList.AddKeyObject("Fay", f));
  TAcctSettings t;
  t.Player.Value = "Fay";
  t.Balance.Value = "5";
  EXPECT_TRUE(t.SaveTo(*f, true, "New", "", /*Durable=*/true));
  EXPECT_EQ(Sql("SELECT Player, Balance, Balance2 FROM Players ORDER BY Player"), "Fay|5|0\neve|0|\n");
  EXPECT_EQ(Sql("SELECT group_concat(Value, ' ') FROM House WHERE Name IN ('MasterAccount', 'MasterAccount2')"),
            "-5 0\n");
  EXPECT_EQ(Total(), 0);
}

// Requests run one after another on one thread of a pool: the first queues
// a new account's row (which the file refuses: a row memory does not list)
// and has not waited yet when the next ones, the console's edits of another
// account, wait for theirs. Each is answered for its own change: the edits
// are stored and answered so, the refusal reaches the first request alone,
// and the players' and the house's total stays as it was.
TEST_F(AccountsDb, ARefusedRowIsAnsweredToTheRequestThatMadeItOnly) {
  ASSERT_TRUE(Load());
  NewAccount("Bob", "10");
  ASSERT_TRUE(WaitWritten());
  Sql("INSERT INTO Players (Player, Balance) VALUES ('eve', '0')");
  auto* eve = new TAccountData("eve");
  ASSERT_TRUE(AccountList.AddKeyObject("eve", eve));
  const TWriteTicket eveRow = eve->SaveAccount();
  ASSERT_NE(eveRow, 0u);

  auto bob = AccountList.GetKeyObject<TAccountData>("Bob");
  ASSERT_TRUE(bob);
  TAcctSettings edit;
  edit.LoadFrom(*bob, false);
  edit.RealName.Value = "Robert";
  edit.RealName.canEdit = true;
  EXPECT_TRUE(edit.SaveTo(*bob, false, "Admin: X", "", /*Durable=*/true));  // no balance moved
  EXPECT_TRUE(AccountsManager.StoreAccount(*bob));
  TAcctSettings topUp;
  topUp.LoadFrom(*bob, false);
  topUp.Balance.Value = "15";
  topUp.Balance.canEdit = true;
  EXPECT_TRUE(topUp.SaveTo(*bob, false, "Admin: X", "", /*Durable=*/true));

  EXPECT_FALSE(AccountsManager.WaitStored(eveRow));
  EXPECT_EQ(bob->Balance(), WholeMoney(15));
  EXPECT_EQ(bob->RealName(), "Robert");
  EXPECT_EQ(Sql("SELECT Player, RealName, Balance FROM Players ORDER BY Player"), "Bob|Robert|15\neve||0\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name = 'MasterAccount'"), "-15\n");
  EXPECT_EQ(Total(), 0);
  EXPECT_TRUE(AccountsManager.WriterRunning());
  AccountList.RemoveObject(eve);
}

TEST_F(AccountsDb, UnknownKindsAreDroppedAndOrderHolds) {
  ASSERT_TRUE(Load());
  AccountsManager.QueueAdd({"Nonsense", "x"});
  AccountsManager.QueueAdd({"HouseUpdate", "RakeAccount", "1"});
  AccountsManager.QueueAdd({"HouseUpdate", "RakeAccount", "2"});
  AccountsManager.QueueAdd({"AdminUpdate", "P", "{}"});
  AccountsManager.QueueAdd({"AdminDelete", "P"});
  ASSERT_TRUE(WaitWritten());
  ASSERT_TRUE(Restart());
  EXPECT_EQ(HouseAccounts.RakeBalance(), WholeMoney(2));
  EXPECT_EQ(AdminRights.GetProfiles(), "");
  EXPECT_TRUE(Captured().Errors().empty());
}

TEST_F(AccountsDb, AFileOfAnotherVersionIsLeftAloneAndNothingIsQueued) {
  ASSERT_TRUE(Load());
  AccountsManager.CloseAccounts();
  Sql("UPDATE Meta SET Value = '6.00'");
  EXPECT_FALSE(Load());
  EXPECT_EQ(Captured().Errors(), std::vector<std::string>{"Unexpected Accounts.db version found: 6.00"});
  HouseAccounts.IncMasterBalance(WholeMoney(1), "x");
  AdminRights.SetRights("P", "{}");
  EXPECT_EQ(AccountsManager.QueueCount(), 0u);
  EXPECT_FALSE(AccountsManager.WriterRunning());
  EXPECT_EQ(AccountsManager.Vacuum(), "Accounts.db not open");
  Sql("DELETE FROM Meta");
  Captured().Clear();
  EXPECT_FALSE(Load());
  EXPECT_EQ(Captured().Errors(), std::vector<std::string>{"Unknown Accounts.db format found"});
}

TEST_F(AccountsDb, ATriggerAbortIsFatalAndRollsBack) {
  ASSERT_TRUE(Load());
  Sql("CREATE TRIGGER refuse BEFORE INSERT ON House BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  AdminRights.SetRights("Before", "{}");  // same pass or earlier: rolled back with it, or written
  HouseAccounts.IncMasterBalance(WholeMoney(3), "x");
  auto until = std::chrono::steady_clock::now() + 5s;
  while (AccountsManager.WriterRunning() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(AccountsManager.WriterRunning());
  EXPECT_TRUE(Captured().HasErrorStartingWith("FATAL DATABASE ERROR - Restart Server: Accounts.db write error, code "));
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name = 'MasterAccount'"), "0\n");
  auto q = AccountsManager.QueueSnapshot();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.back(), (TAccountsRecord{"HouseUpdate", "MasterAccount", "3"}));
  EXPECT_EQ(HouseAccounts.MasterBalance(), WholeMoney(3));  // memory stays right
  EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok\n");
  // The store is dead: nothing more is queued, and a save no longer counts
  // as done (the account stays modified).
  EXPECT_FALSE(AccountsManager.DBReady());
  const size_t queued = AccountsManager.QueueCount();
  auto* a = new TAccountData("Late");
  ASSERT_TRUE(AccountList.AddKeyObject("Late", a));
  a->IncBalance(WholeMoney(1), "x");
  a->SaveAccount();
  EXPECT_TRUE(a->Modified());
  HouseAccounts.IncRakeBalance(WholeMoney(1), "x");
  EXPECT_EQ(AccountsManager.QueueCount(), queued);
  EXPECT_NE(StoreFatalError().find("Accounts.db write error, code "), std::string::npos);
  ClearStoreFatalError();
}

TEST_F(AccountsDb, AnOutsideWriteLockOnlyDelaysTheWriter) {
  ASSERT_TRUE(Load());
  std::string marker = folder_ + "/locked";
  std::string cmd = "sqlite3 '" + DbPath() + "' 'BEGIN EXCLUSIVE;' \".shell touch '" + marker +
                    "'\" '.shell sleep 2' 'COMMIT;' >/dev/null 2>&1";
  std::thread outside([cmd] { ASSERT_EQ(std::system(cmd.c_str()), 0); });
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(std::filesystem::exists(marker));
  HouseAccounts.IncRakeBalance(WholeMoney(9), "R1");
  outside.join();
  EXPECT_TRUE(FileShows("SELECT Value FROM House WHERE Name = 'RakeAccount'", "9\n"));
  EXPECT_TRUE(AccountsManager.WriterRunning());
  EXPECT_TRUE(Captured().Errors().empty());
}

TEST_F(AccountsDb, AWriterThatCannotPrepareSaysSo) {
  ASSERT_TRUE(Load());
  AccountsManager.CloseAccounts();
  Sql("CREATE TABLE P2 AS SELECT Player, Balance FROM Players; DROP TABLE Players; ALTER TABLE P2 RENAME TO Players;");
  ASSERT_TRUE(Load());
  auto until = std::chrono::steady_clock::now() + 5s;
  while (AccountsManager.WriterRunning() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(Captured().HasErrorStartingWith("FATAL DATABASE ERROR - Restart Server: Accounts.db write error: "));
}

TEST_F(AccountsDb, VacuumAndTheDownloadLock) {
  ASSERT_TRUE(Load());
  EXPECT_EQ(AccountsManager.Vacuum(), "");
  AccountsManager.LockDatabase(true);
  std::thread producer([] { HouseAccounts.IncFeeBalance(WholeMoney(1), "T1"); });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(HouseAccounts.FeeBalance(), WholeMoney(1));  // memory changed; the queueing waits
  AccountsManager.LockDatabase(false);
  producer.join();
  EXPECT_TRUE(FileShows("SELECT Value FROM House WHERE Name = 'EntryFeeAccount'", "1\n"));
}

}  // namespace
