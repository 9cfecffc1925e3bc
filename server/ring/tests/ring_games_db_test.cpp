// RingGames.db: a fresh file's schema, the start-up load (defaults for
// missing keys, unknown keys ignored, a clamped Seats, a row that cannot load
// skipped while the rest load, the key column naming the table), the save
// that replaces a row of the same name in any letter case, delete and vacuum.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "server/core/dv_object_list.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"

// Drives RingGames.db from both ends: the server's own load, save and delete calls on one side,
// the sqlite3 command line on the other, so a test can plant rows and read back what was really
// stored. The list from RingGameList() is shared by the whole process, so Load empties it before
// it reads the file. A test calls Load first because that creates the file and its tables; rows
// planted through Sql come after it, and a second Load turns them into tables.
class RingGamesDb : public RingFixture {
 protected:
  std::string Path() const { return folder_ + "RingGames.db"; }
  // The statement sits inside double quotes on a shell line, so a double quote within it must
  // reach the shell as \", written \\\" in the C++ literals below. Output comes back as the tool
  // prints it, columns split by | and each row ended by a newline.
  std::string Sql(const std::string& sql) const {
    return dvtest::Shell("sqlite3 '" + Path() + "' \"" + sql + "\"");
  }
  void Load(std::string& error) {
    // Leaves only what this load brings in, so Count() can be compared with the rows in the file.
    RingGameList().Clear(true);
    LoadRingGames(folder_, error);
  }
};

TEST_F(RingGamesDb, FreshFileHasMetaAndAnEmptyGamesTable) {
  std::string error;
  Load(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Sql("SELECT Name, Value FROM Meta"), "Version|7.00\n");
  EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name='Games'"),
            "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM Games"), "0\n");
  EXPECT_EQ(RingGameList().Count(), 0);
}

TEST_F(RingGamesDb, RowsLoadAsClosedTablesWithDefaultsAndClamps) {
  std::string error;
  Load(error);
  ASSERT_EQ(error, "");
  Sql("INSERT INTO Games VALUES ('Old', '{\\\"GameID\\\":\\\"Old\\\",\\\"Seats\\\":\\\"6\\\",\\\"Bogus\\\":\\\"1\\\"}');"
      "INSERT INTO Games VALUES ('Big', '{\\\"Seats\\\":\\\"12\\\",\\\"SmallestChip\\\":\\\"0\\\"}');"
      "INSERT INTO Games VALUES ('Bad', '{\\\"MixedHands\\\":\\\"1.5\\\"}');"
      "INSERT INTO Games VALUES ('Key', '{\\\"GameID\\\":\\\"Other\\\"}');");
  Load(error);
  EXPECT_EQ(error, "");
  // Four rows planted, Bad skipped: three tables. A row's failure goes to the error log and leaves
  // error empty, unlike a wrong version, which fails the whole load.
  EXPECT_EQ(RingGameList().Count(), 3);
  // Stored as Old and found as old: the list ignores letter case.
  auto old = RingGameList().GetKeyObject<TRingGame>("old");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->Seats(), 6);
  EXPECT_EQ(old->GameType(), "No Limit Hold'em");
  EXPECT_EQ(old->BuyInDef(), WholeMoney(1200));
  EXPECT_EQ(old->SmallestChip(), 100);  // the property table's 0.01
  EXPECT_EQ(old->GameStatus(), rsClosed);
  EXPECT_NE(old->GetLobbyPacket(0).find("ID=\"Old\""), std::string::npos);
  auto big = RingGameList().GetKeyObject<TRingGame>("Big");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->Seats(), 10);
  // A stored 0 becomes one whole chip (10000 units), while Old, which lacks the key, gets the
  // default of 100 units.
  EXPECT_EQ(big->SmallestChip(), WholeMoney(1));
  EXPECT_EQ(ErrorsWith("Ring game Big: Seats 12 out of range, set to 10"), 1);
  EXPECT_FALSE(RingGameList().IsObject("Bad"));
  EXPECT_EQ(ErrorsWith("Error loading ring game Bad from RingGames.db: "), 1);
  auto key = RingGameList().GetKeyObject<TRingGame>("Key");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->GameID(), "Key");
  EXPECT_FALSE(RingGameList().IsObject("Other"));
}

TEST_F(RingGamesDb, VersionErrorsLoadNothing) {
  std::string error;
  Load(error);
  // Row A is loadable by itself, so the empty list below shows that the version alone stops the
  // load.
  Sql("INSERT INTO Games VALUES ('A', '{}'); UPDATE Meta SET Value='6.00'");
  Load(error);
  EXPECT_EQ(error, "Unexpected RingGames.db version found: 6.00");
  EXPECT_EQ(RingGameList().Count(), 0);
  // With no version row at all the message differs from that for a wrong version.
  Sql("DELETE FROM Meta");
  Load(error);
  EXPECT_EQ(error, "Unknown RingGames.db format found");
}

TEST_F(RingGamesDb, SaveReplacesTheRowOfTheSameNameInAnyCase) {
  std::string error;
  Load(error);
  Sql("INSERT INTO Games VALUES ('main', '{}')");
  TRingSettings s;
  s.GameID.Value = "Main";
  s.Seats.Value = "6";
  ASSERT_TRUE(s.SaveToDB());
  // A TEXT primary key compares by exact case in SQLite, so main and Main could stand side by
  // side; one row left means the save removed the other spelling.
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "Main\n");
  std::string json = Sql("SELECT Settings FROM Games");
  EXPECT_EQ(json.rfind("{\"GameID\":\"Main\",\"Creator\":\"\",", 0), 0u) << json;
  EXPECT_NE(json.find("\"Seats\":\"6\""), std::string::npos);
  // The table's status is not stored; a loaded table starts closed.
  EXPECT_EQ(json.find("Status"), std::string::npos);
  Load(error);
  auto g = RingGameList().GetKeyObject<TRingGame>("Main");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Seats(), 6);
}

TEST_F(RingGamesDb, DeleteAnswersTrueAndLogsEvenWithoutARow) {
  std::string error;
  Load(error);
  Sql("INSERT INTO Games VALUES ('A', '{}')");
  EXPECT_TRUE(DeleteRingGameRow("A", "admin"));
  EXPECT_TRUE(DeleteRingGameRow("Nope", "API"));
  EXPECT_EQ(Sql("SELECT count(*) FROM Games"), "0\n");
  EXPECT_EQ(EventsWith("A deleted (admin)"), 1);
  EXPECT_EQ(EventsWith("Nope deleted (API)"), 1);
  VacuumRingGamesDB(error);
  EXPECT_EQ(error, "");
}

TEST_F(RingGamesDb, StaleCrashTempFilesGoAtLoad) {
  std::filesystem::create_directories(folder_ + "CrashProtect");
  // A .tmp is a crash file whose rename never happened, so the load may drop it. The .dat beside
  // it may still list money owed and must stay, and files with the TRun prefix are not this load's
  // to touch.
  dvtest::Shell("touch '" + folder_ + "CrashProtect/Ring-P-A.dat.tmp' '" + folder_ +
                "CrashProtect/Ring-P-A.dat' '" + folder_ + "CrashProtect/TRun-P-B.dat.tmp'");
  std::string error;
  Load(error);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "CrashProtect/Ring-P-A.dat.tmp"));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "CrashProtect/Ring-P-A.dat"));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "CrashProtect/TRun-P-B.dat.tmp"));
}

TEST_F(RingGamesDb, ASaveWaitsWhileTheDownloadHoldsTheLock) {
  std::string error;
  Load(error);
  LockRingGamesDB(true);
  std::atomic<bool> saved{false};
  // The save needs its own thread, since this one must stay free to release the lock.
  std::thread t([&] {
    TRingSettings s;
    s.GameID.Value = "Late";
    saved = s.SaveToDB();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // EXPECT rather than ASSERT: returning here would destroy a joinable thread, which ends the
  // process, and leave the lock held.
  EXPECT_FALSE(saved.load());
  // Release before join; the other order would wait forever on a save that waits for this lock.
  LockRingGamesDB(false);
  t.join();
  EXPECT_TRUE(saved.load());
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "Late\n");
}
