// Proves the SQLite layer's contract: values go in and come out as text,
// prepared statements are reused, errors arrive as ESQLite3Error with SQLite's
// code, a busy file is waited on before it fails, a failed COMMIT can always be
// rolled back, and the fault seam makes writes fail as a full or broken disk
// would.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/sqlite/sqlite_db.h"
#include "platform/sqlite/sqlite_faults.h"

namespace {

class SQLiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("dv-sqlite-" + std::to_string(getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "t.db").string();
  }
  void TearDown() override {
    ClearSQLiteFault();
    SetSQLiteBusyTimeoutMs(5000);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string path_;
};

int Count(TSQLite3Database& db, const std::string& table) {
  TSQLite3Statement s(db, "SELECT COUNT(*) FROM " + table);
  EXPECT_TRUE(s.Next());
  return std::stoi(s.ColumnText(0));
}

TEST_F(SQLiteTest, TextInTextOut) {
  TSQLite3Database db;
  db.Open(path_);
  db.Execute("CREATE TABLE T (A TEXT, B TEXT)");
  TSQLite3Statement& ins = db.Prepared("INSERT INTO T (A, B) VALUES(?, ?)");
  std::string_view values[] = {"12.50", "Ünïcode ☺"};
  ins.BindTexts(values);
  EXPECT_EQ(ins.Step(), kSQLiteDone);
  // Reuse: the same object comes back, reset and unbound (NULL).
  TSQLite3Statement& again = db.Prepared("INSERT INTO T (A, B) VALUES(?, ?)");
  EXPECT_EQ(&again, &ins);
  EXPECT_EQ(again.Step(), kSQLiteDone);

  TSQLite3Statement sel(db, "SELECT A, B FROM T ORDER BY rowid");
  ASSERT_TRUE(sel.Next());
  EXPECT_EQ(sel.ColumnCount(), 2);
  EXPECT_EQ(sel.ColumnName(1), "B");
  EXPECT_EQ(sel.ColumnText(0), "12.50");
  EXPECT_EQ(sel.ColumnText(1), "Ünïcode ☺");
  ASSERT_TRUE(sel.Next());
  EXPECT_EQ(sel.ColumnText(0), "");
  EXPECT_FALSE(sel.Next());
}

TEST_F(SQLiteTest, ErrorsCarrySQLiteCodes) {
  TSQLite3Database db;
  EXPECT_THROW(db.Open((dir_ / "missing.db").string(), /*create=*/false), ESQLite3Error);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
  db.Open(path_);
  try {
    db.Execute("SELECT * FROM NoSuchTable");
    FAIL();
  } catch (const ESQLite3Error& e) {
    EXPECT_EQ(e.ErrorCode(), SQLITE_ERROR);
    EXPECT_NE(std::string(e.what()).find("NoSuchTable"), std::string::npos);
  }
  EXPECT_THROW(TSQLite3Statement(db, "NOT SQL"), ESQLite3Error);
  db.Execute("CREATE TABLE K (K TEXT PRIMARY KEY)");
  db.Execute("INSERT INTO K VALUES('a')");
  TSQLite3Statement dup(db, "INSERT INTO K VALUES('a')");
  EXPECT_EQ(dup.Step() & 0xFF, SQLITE_CONSTRAINT);
}

TEST_F(SQLiteTest, BusyFileIsWaitedOnThenFails) {
  TSQLite3Database writer, holder;
  writer.Open(path_);
  writer.Execute("CREATE TABLE T (A TEXT)");
  holder.Open(path_);

  // A holder that lets go within the time-out: the write waits and succeeds.
  holder.Execute("BEGIN EXCLUSIVE");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.Execute("COMMIT");
  });
  EXPECT_NO_THROW(writer.Execute("INSERT INTO T VALUES('x')"));
  release.join();

  // A holder that keeps its lock: the write fails with BUSY once the time-out ends.
  SetSQLiteBusyTimeoutMs(50);
  TSQLite3Database impatient;
  impatient.Open(path_);
  holder.Execute("BEGIN EXCLUSIVE");
  try {
    impatient.BeginTransaction();
    FAIL();
  } catch (const ESQLite3Error& e) {
    EXPECT_EQ(e.ErrorCode() & 0xFF, SQLITE_BUSY);
  }
  EXPECT_FALSE(impatient.InTransaction());
  holder.Execute("COMMIT");
  EXPECT_EQ(Count(impatient, "T"), 1);
}

TEST_F(SQLiteTest, FailedCommitUnderReaderRollsBack) {
  SetSQLiteBusyTimeoutMs(50);
  TSQLite3Database writer, reader;
  writer.Open(path_);
  writer.Execute("CREATE TABLE T (A TEXT)");
  writer.Execute("INSERT INTO T VALUES('a'), ('b')");
  reader.Open(path_);
  TSQLite3Statement open(reader, "SELECT A FROM T");
  ASSERT_TRUE(open.Next());  // the reader now holds a shared lock

  writer.BeginTransaction();
  writer.Execute("INSERT INTO T VALUES('c')");
  EXPECT_THROW(writer.Commit(), ESQLite3Error);
  EXPECT_TRUE(writer.InTransaction());
  writer.Rollback();
  EXPECT_FALSE(writer.InTransaction());
  open.Reset();
  EXPECT_EQ(Count(reader, "T"), 2);
}

TEST_F(SQLiteTest, FaultSeamFailsWrites) {
  ASSERT_TRUE(InstallSQLiteFaults());
  TSQLite3Database db;
  db.Open(path_);
  db.Execute("CREATE TABLE T (A TEXT)");
  struct Case {
    TSQLiteFault fault;
    int code;
  } cases[] = {{TSQLiteFault::DiskFull, SQLITE_FULL}, {TSQLiteFault::IOError, SQLITE_IOERR}};
  for (const Case& c : cases) {
    {
      TSQLiteFaultScope scope(c.fault);
      try {
        // The journal write of the insert, or the commit, fails.
        db.BeginTransaction();
        db.Execute("INSERT INTO T VALUES('x')");
        db.Commit();
        ADD_FAILURE() << "commit succeeded";
      } catch (const ESQLite3Error& e) {
        EXPECT_EQ(e.ErrorCode() & 0xFF, c.code);
      }
      db.Rollback();
      EXPECT_FALSE(db.InTransaction());
    }
    EXPECT_EQ(Count(db, "T"), 0);
  }
  TSQLite3Statement check(db, "PRAGMA integrity_check");
  ASSERT_TRUE(check.Next());
  EXPECT_EQ(check.ColumnText(0), "ok");
}

}  // namespace
