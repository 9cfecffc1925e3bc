// Tournaments.db and the results cache: a fresh file gets Meta and Games with
// version 7.00; rows seeded with the sqlite3 tool load into the list, missing
// settings keeping their defaults, unknown names ignored, one tournament per
// name without regard to case, a row that cannot be applied skipped with its
// GameID logged, the row's name winning over the Settings' own, a stored
// seat count kept inside the arrays; a file of another version loads nothing
// and stays as it was; SaveToDB writes 74 string pairs that load back; the
// delete and vacuum answers; the cache's ring of 100.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sqlite/sqlite_db.h"
#include "server/core/event_log.h"
#include "server/core/dv_object_list.h"
#include "server/core/tournament_services.h"
#include "server/players/stores/tests/support/store_file_test.h"
#include "server/tournaments/results_cache.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"

namespace {

constexpr const char* kFile = "Tournaments.db";

// The logs are global and the tests search their whole text, so each test starts with both
// emptied; a line left by an earlier test could satisfy a search or break a check that something
// is absent. TearDown undoes SetUp in reverse, closing the store before the base folder goes.
class TournamentsDb : public dvtest::StoreFolderTest {
 protected:
  void SetUp() override {
    StoreFolderTest::SetUp();
    LogData.ClearEventLog();
    LogData.ClearErrorLog();
  }
  void TearDown() override {
    CloseTournaments();
    StoreFolderTest::TearDown();
  }
  // This overload hides the base's two-argument Sql, so the call has to be qualified to compile.
  std::string Sql(const std::string& sql) const { return StoreFolderTest::Sql(kFile, sql); }
  std::string Load() {
    std::string error;
    LoadTournaments(folder_, error);
    return error;
  }
  // Through the library (the shell would eat the JSON's quotes).
  void Seed(const std::string& id, const std::string& settings) {
    // Seed writes on its own connection, past the store's checks, so a test can plant rows such as
    // a seat count of x. The Games table must already exist, which is why Load runs first.
    TSQLite3Database db;
    db.Open(Path(kFile), false);
    TSQLite3Statement q(db, "INSERT INTO Games (GameID, Settings) VALUES (?, ?)");
    q.BindText(1, id);
    q.BindText(2, settings);
    EXPECT_EQ(q.Step(), kSQLiteDone);
  }
  std::string FileBytes() const {
    std::ifstream f(Path(kFile), std::ios::binary);
    // The empty braces make the end-of-stream iterator, so the whole file is read; binary mode
    // keeps the bytes exact for comparison.
    return {std::istreambuf_iterator<char>(f), {}};
  }
};

TEST_F(TournamentsDb, AFreshFileHasMetaAndGames) {
  ASSERT_EQ(Load(), "");
  EXPECT_EQ(Sql("SELECT Name, Value FROM Meta"), "Version|7.00\n");
  // SQLite keeps the text of the CREATE statement, so even a change of spacing in the column list
  // fails here.
  EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name = 'Games'"),
            "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)\n");
  EXPECT_EQ(TournamentList().Count(), 0);
}

TEST_F(TournamentsDb, SeededRowsLoad) {
  ASSERT_EQ(Load(), "");
  CloseTournaments();
  Seed("Abc", R"({"GameID":"Abc","Seats":"6","MaxEntrants":"12","Unknown":"x","turnclock":"45"})");
  // The key column compares by bytes, so SQLite accepts ABC beside Abc. The list keeps Abc, the
  // row inserted first, although ABC sorts ahead of it in byte order.
  Seed("ABC", R"({"GameID":"ABC"})");
  Seed("Bad", R"({"GameID":"Bad","Seats":"x"})");
  Seed("Row", R"({"GameID":"Json","BuyIn":"20"})");
  // A number out of range is pulled to the nearest limit, 12 seats to 10 and 2000 entrants to
  // 1000, while text that is no number, as in Bad, drops the whole row.
  Seed("Wide", R"({"GameID":"Wide","Seats":"12","MaxEntrants":"2000"})");
  ASSERT_EQ(Load(), "");
  // The exact match also proves that ABC and Bad are absent.
  EXPECT_EQ(TournamentList().GetKeyList(), "Abc\r\nRow\r\nWide\r\n");
  auto abc = TournamentList().GetKeyObject<TTournament>("abc");
  ASSERT_TRUE(abc);
  EXPECT_EQ(abc->GameID(), "Abc");
  EXPECT_EQ(abc->SeatsPerTable(), 6);
  EXPECT_EQ(abc->MaxEntrants(), 12);
  EXPECT_EQ(abc->TurnClock(), 45) << "names compared without case";
  EXPECT_EQ(abc->BuyIn(), WholeMoney(1500)) << "a missing setting keeps its default";
  auto row = TournamentList().GetKeyObject<TTournament>("Row");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->GameID(), "Row");
  EXPECT_EQ(row->BuyIn(), WholeMoney(20));
  auto wide = TournamentList().GetKeyObject<TTournament>("Wide");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->SeatsPerTable(), 10);
  EXPECT_EQ(wide->MaxEntrants(), 1000);
  std::string errors = LogData.GetAllErrors();
  EXPECT_NE(errors.find("Error loading tournament Bad from Tournaments.db: 'x' is not a valid integer value"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Tournaments.db row Row holds the name Json; loaded as Row"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Tournament Wide: Seats 12 is out of range 2 to 10, set to 10"), std::string::npos) << errors;
  EXPECT_EQ(LogData.GetAllEvents().find("created"), std::string::npos) << "loading logs no creation";
}

TEST_F(TournamentsDb, ALoadedTournamentHasItsPacketsButNoTableInfo) {
  ASSERT_EQ(Load(), "");
  CloseTournaments();
  Seed("Pk", R"({"GameID":"Pk","MaxEntrants":"18"})");
  ASSERT_EQ(Load(), "");
  auto t = TournamentList().GetKeyObject<TTournament>("Pk");
  ASSERT_TRUE(t);
  TStringList lobby(t->GetLobbyPacket(0));
  // Text values keep their quotes in the packet while numbers such as Max stand bare, so the
  // expected strings differ in form.
  EXPECT_EQ(lobby.Values("ID"), "\"Pk\"");
  EXPECT_EQ(lobby.Values("Max"), "18");
  EXPECT_EQ(lobby.Values("Starts"), "\"Offline\"");
  EXPECT_NE(t->GetPlayerPacket().find("Command=\"PlayerInfo\""), std::string::npos);
  EXPECT_NE(t->GetWaitPacket().find("Command=\"Waiting\""), std::string::npos);
  EXPECT_EQ(t->GetInfoPacket("Pk - Table 1", 0), "");
}

TEST_F(TournamentsDb, AnotherVersionLoadsNothingAndLeavesTheFile) {
  ASSERT_EQ(Load(), "");
  Seed("T1", R"({"GameID":"T1"})");
  EXPECT_EQ(Sql("UPDATE Meta SET Value = '6.00' WHERE Name = 'Version'"), "");
  CloseTournaments();
  // The bytes are taken after the version edit and the close, so a later difference can only come
  // from the load, the save or the delete.
  std::string before = FileBytes();
  EXPECT_EQ(Load(), "Unexpected Tournaments.db version found: 6.00");
  EXPECT_EQ(TournamentList().Count(), 0);
  TTrnySettings s;
  s.GameID.Value = "New";
  // After a refused load the store takes no writes, and both calls report it by returning false.
  EXPECT_FALSE(s.SaveToDB());
  EXPECT_FALSE(DeleteTournamentRow("T1", "Admin: x"));
  EXPECT_EQ(FileBytes(), before);
  // With no Version row at all the load gives a different message from the one for a wrong
  // version.
  EXPECT_EQ(Sql("DELETE FROM Meta"), "");
  EXPECT_EQ(Load(), "Unknown Tournaments.db format found");
}

TEST_F(TournamentsDb, AnUnreadableFileStopsTheLoad) {
  {
    // The inner block ends the stream's life, so the bytes are on disk before the load opens the
    // file.
    std::ofstream f(Path(kFile), std::ios::binary);
    f << std::string(4096, 'x');
  }
  std::string error;
  // A version mismatch comes back as error text, but a file SQLite cannot read throws, so callers
  // must handle both.
  EXPECT_THROW(LoadTournaments(folder_, error), ESQLite3Error);
  EXPECT_EQ(TournamentList().Count(), 0);
  // A file of our version without its Games table is as unreadable.
  std::filesystem::remove(Path(kFile));
  EXPECT_EQ(Sql("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '7.00');"),
            "");
  EXPECT_THROW(LoadTournaments(folder_, error), ESQLite3Error);
}

TEST_F(TournamentsDb, SaveToDBWritesStringPairsThatLoadBack) {
  ASSERT_EQ(Load(), "");
  TTrnySettings s;
  s.GameID.Value = "Sunday";
  // The apostrophe, quotes and line break test both the SQL binding and the JSON escaping.
  s.Description.Value = "It's \"big\"\nreally";
  s.BuyIn.Value = "12.50";
  s.Seats.Value = "6";
  s.MaxEntrants.Value = "60";
  ASSERT_TRUE(s.SaveToDB());
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "Sunday\n");
  std::string json = Sql("SELECT Settings FROM Games WHERE GameID = 'Sunday'");
  TStringList pairs = JSONToList(json, true);
  ASSERT_EQ(pairs.Count(), 74u);
  EXPECT_EQ(pairs.Names(0), "GameID");
  // Index 73 is the last of the 74 pairs, so adding a setting or moving the first or last one
  // means updating these checks.
  EXPECT_EQ(pairs.Names(73), "Note");
  EXPECT_EQ(JSONToList(json, false).Values("GameID"), "Sunday");
  // Written again after a change: REPLACE keeps one row.
  s.Note.Value = "n";
  ASSERT_TRUE(s.SaveToDB());
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Games"), "1\n");
  // A rename in letter case alone replaces the row, as the ring file does.
  s.GameID.Value = "SUNDAY";
  ASSERT_TRUE(s.SaveToDB());
  EXPECT_EQ(Sql("SELECT GameID FROM Games"), "SUNDAY\n");
  s.GameID.Value = "Sunday";
  ASSERT_TRUE(s.SaveToDB());

  ASSERT_EQ(Load(), "");
  auto t = TournamentList().GetKeyObject<TTournament>("Sunday");
  ASSERT_TRUE(t);
  TTrnySettings back;
  back.LoadFrom(*t);
  // Values are compared as text, so 12.50 must return in that very form, and settings never
  // assigned above must return unchanged too.
  for (size_t i = 0; i < s.PropertyList.Count(); ++i)
    EXPECT_EQ(back.PropertyList.Objects(i)->Value, s.PropertyList.Objects(i)->Value) << s.PropertyList.Names(i);
}

TEST_F(TournamentsDb, NextStartTimeIsStored) {
  ASSERT_EQ(Load(), "");
  TTrnySettings s;
  s.GameID.Value = "Daily";
  s.StartTime.Value = "2030-01-31 23:30";
  s.RecurMinutes.Value = "1440";
  ASSERT_TRUE(s.SaveToDB());
  ASSERT_EQ(Load(), "");
  auto t = TournamentList().GetKeyObject<TTournament>("Daily");
  ASSERT_TRUE(t);
  // 1440 minutes is one day, so 23:30 on 31 January moves to 1 February, across the month's end.
  // No save follows: the call itself must write the row, which is then read straight from the
  // file.
  t->SetNextStartTime();
  EXPECT_EQ(t->StartTime(), "2030-02-01 23:30");
  std::string json = Sql("SELECT Settings FROM Games");
  EXPECT_EQ(JSONToList(json, false).Values("StartTime"), "2030-02-01 23:30");
}

TEST_F(TournamentsDb, DeleteAndVacuum) {
  ASSERT_EQ(Load(), "");
  TTrnySettings s;
  s.GameID.Value = "Gone";
  ASSERT_TRUE(s.SaveToDB());
  EXPECT_TRUE(DeleteTournamentRow("Gone", "Admin: x"));
  EXPECT_EQ(Sql("SELECT COUNT(*) FROM Games"), "0\n");
  // Deleting a name with no row still counts as success and is logged.
  EXPECT_TRUE(DeleteTournamentRow("nope", "Admin: x"));
  EXPECT_NE(LogData.GetAllEvents().find("|Table|nope deleted (Admin: x)"), std::string::npos)
      << LogData.GetAllEvents();
  // The text is set beforehand to show that a successful vacuum clears it.
  std::string error = "x";
  VacuumTournamentsDB(error);
  EXPECT_EQ(error, "");
  // The lock was left: a download can take it, and the store works after.
  LockTournamentsDB(true);
  LockTournamentsDB(false);
  // The settings still hold Gone, so this save puts the deleted row back.
  EXPECT_TRUE(s.SaveToDB());
}

TEST(ResultsCache, KeepsTheLastHundredRuns) {
  ResultsCacheClear();
  // Starting from x shows that a miss empties the caller's string instead of leaving it alone.
  std::string r = "x";
  ResultsCacheGet("1", r);
  EXPECT_EQ(r, "");
  // The 101st run overwrites the first, leaving runs 2 to 101; adding 102 below then drops run 2
  // and keeps run 3.
  for (int i = 1; i <= 101; ++i) ResultsCacheAdd(std::to_string(i), "run " + std::to_string(i) + "\r\nline=2\r\n");
  ResultsCacheGet("1", r);
  EXPECT_EQ(r, "");
  ResultsCacheGet("2", r);
  EXPECT_EQ(r, "run 2\r\nline=2\r\n");
  ResultsCacheGet("101", r);
  EXPECT_EQ(r, "run 101\r\nline=2\r\n");
  ResultsCacheAdd("102", "next");
  ResultsCacheGet("2", r);
  EXPECT_EQ(r, "");
  ResultsCacheGet("3", r);
  EXPECT_EQ(r, "run 3\r\nline=2\r\n");
  // The cache outlives the test, so it is emptied at the end as well as at the start.
  ResultsCacheClear();
}

}  // namespace
