// Proves the store pattern shared by every SQLite file of the server: a new
// file gets Meta with only Version 7.00 and its schema; a file of another
// version, or without a version, is refused with the exact texts and is never
// changed, not even by later writes or a vacuum; failed batches and commits
// roll back, are logged, and leave no transaction open; a busy file is waited
// on; a creation that fails leaves no half-made file behind.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/store.h"
#include "support/store_test_support.h"

namespace {

const std::vector<std::string> kSchema = {"CREATE TABLE Items (Key TEXT PRIMARY KEY, Value TEXT)",
                                          "CREATE INDEX ItemsByValue ON Items (Value)"};

// Opening the store runs LoadTables, so `loaded` shows what an open read back from the file.
class TTestStore : public TKeptOpenStore {
 public:
  TTestStore() : TKeptOpenStore("Test.db", kSchema) {}
  std::vector<std::string> loaded;

 protected:
  void LoadTables(TSQLite3Database& db) override {
    // The ORDER BY fixes the order of the keys, so a test can compare the whole vector with a
    // literal list.
    TSQLite3Statement s(db, "SELECT Key FROM Items ORDER BY Key");
    while (s.Next()) loaded.push_back(s.ColumnText(0));
  }
};

class StoreTest : public ::testing::Test {
 protected:
  // The fault and the busy timeout are set through free functions and outlive a single store, so
  // they are put back here, even after an ASSERT has ended a test early. A 50 ms timeout left
  // behind would make BusyFileIsWaitedOn give up before its lock is released at 200 ms.
  void TearDown() override {
    ClearSQLiteFault();
    SetSQLiteBusyTimeoutMs(5000);
  }
  // Makes a store file whose Meta holds `metaRows` (SQL VALUES lists).
  std::string MakeFile(const std::string& name, const std::string& metaInsert) {
    std::string path = dir_.File(name);
    // The file is built with the sqlite3 tool, not with a store, so Meta can hold contents that a
    // store refuses. metaInsert is a complete statement with its semicolon; an empty text leaves
    // Meta without rows. The row k=v gives later deletes something to destroy.
    SQLiteTool(path, "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);" + metaInsert +
                         "CREATE TABLE Items (Key TEXT PRIMARY KEY, Value TEXT);"
                         "INSERT INTO Items VALUES('k','v');");
    return path;
  }
  TTempDataFolder dir_;
  TStoreErrorCapture errors_;
};

TEST_F(StoreTest, MissingFileIsCreatedAndReadBack) {
  {
    // The inner scope destroys the store before the checks, so the tool and the second store see
    // what really reached the disk.
    TTestStore store;
    EXPECT_EQ(store.OpenStore(dir_.Path()), "");
    EXPECT_TRUE(store.Ready());
    EXPECT_EQ(store.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"a", "1"}), "");
  }
  std::string path = dir_.File("Test.db");
  EXPECT_EQ(SQLiteTool(path, "SELECT Name, Value FROM Meta;"), "Version|7.00\n");
  // Both autoindex entries come from SQLite itself, one for each TEXT PRIMARY KEY. The default
  // binary order puts capitals before the lowercase names.
  EXPECT_EQ(SQLiteTool(path, "SELECT name FROM sqlite_master ORDER BY name;"),
            "Items\nItemsByValue\nMeta\nsqlite_autoindex_Items_1\nsqlite_autoindex_Meta_1\n");
  TTestStore again;
  EXPECT_EQ(again.OpenStore(dir_.Path()), "");
  EXPECT_EQ(again.loaded, std::vector<std::string>{"a"});
  EXPECT_TRUE(errors_.Lines().empty());
}

TEST_F(StoreTest, VersionErrorsLeaveTheFileUntouched) {
  // The cases are a wrong version, a Meta with rows but no Version, and an empty Meta; the last
  // two must give the same text.
  struct Case {
    std::string meta, error;
  } cases[] = {
      {"INSERT INTO Meta VALUES('Version','6.00');", "Unexpected Test.db version found: 6.00"},
      {"INSERT INTO Meta VALUES('Other','x');", "Unknown Test.db format found"},
      {"", "Unknown Test.db format found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Every round uses the same file name, so the old file has to go first or CREATE TABLE would
    // meet the tables of the round before.
    std::filesystem::remove(dir_.File("Test.db"));
    std::string path = MakeFile("Test.db", c.meta);
    std::string before = FileChecksum(path);

    TTestStore kept;
    EXPECT_EQ(kept.OpenStore(dir_.Path()), c.error);
    EXPECT_FALSE(kept.Ready());
    EXPECT_EQ(kept.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"b", "2"}), "Test.db not open");
    EXPECT_EQ(kept.WriteBatch([](TStoreBatch& b) { b.Exec("DELETE FROM Items"); }), "Test.db not open");
    EXPECT_EQ(kept.Vacuum(), "Test.db not open");
    // The long-transaction calls must also do nothing on a refused store; the checksum below
    // covers them.
    kept.BeginUpdates();
    kept.EndUpdates();

    TPerOperationStore perOp("Test.db", kSchema);
    // The loader fails the test if it is called at all: a refused file must not be loaded.
    EXPECT_EQ(perOp.OpenStore(dir_.Path(), [](TSQLite3Database&) { ADD_FAILURE() << "loaded"; }), c.error);
    EXPECT_EQ(perOp.WriteRow("DELETE FROM Items", {}), "Test.db not open");
    EXPECT_EQ(perOp.Vacuum(), "Test.db not open");

    // One checksum after both stores covers all the refused operations above, and a missing
    // journal shows that no write transaction was left behind.
    EXPECT_EQ(FileChecksum(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
}

TEST_F(StoreTest, FileWithoutMetaThrows) {
  // Here the Meta table itself is missing, so reading it is an SQL error and surfaces as an
  // exception, unlike an empty Meta, which gives a returned text.
  SQLiteTool(dir_.File("Test.db"), "CREATE TABLE Other (A TEXT);");
  TTestStore kept;
  EXPECT_THROW(kept.OpenStore(dir_.Path()), ESQLite3Error);
  TPerOperationStore perOp("Test.db", kSchema);
  EXPECT_THROW(perOp.OpenStore(dir_.Path()), ESQLite3Error);
}

TEST_F(StoreTest, PerOperationStoreLoadsAndWritesThroughFreshConnections) {
  MakeFile("Test.db", "INSERT INTO Meta VALUES('Version','7.00');");
  TPerOperationStore store("Test.db", kSchema);
  std::vector<std::string> rows;
  EXPECT_EQ(store.OpenStore(dir_.Path(),
                            [&](TSQLite3Database& db) {
                              TSQLite3Statement s(db, "SELECT Key, Value FROM Items");
                              while (s.Next()) rows.push_back(s.ColumnText(0) + "=" + s.ColumnText(1));
                            }),
            "");
  EXPECT_EQ(rows, std::vector<std::string>{"k=v"});
  EXPECT_EQ(store.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"k", "w"}), "");
  EXPECT_EQ(store.WriteBatch([](TStoreBatch& b) {
    b.Exec("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"x", "1"});
    b.Exec("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"y", "2"});
  }),
            "");
  // k|w shows that REPLACE overwrote the seeded value v instead of adding a second row; x and y
  // come from the batch.
  EXPECT_EQ(SQLiteTool(dir_.File("Test.db"), "SELECT Key, Value FROM Items ORDER BY Key;"), "k|w\nx|1\ny|2\n");
  EXPECT_EQ(store.Vacuum(), "");
}

TEST_F(StoreTest, PerOperationCreationFailureIsReported) {
  // A folder that does not exist cannot take the file.
  TPerOperationStore store("Test.db", kSchema);
  // The trailing slash matters because the expected message joins the folder and the file name
  // directly.
  std::string folder = dir_.File("missing/sub/");
  EXPECT_EQ(store.OpenStore(folder), "Error creating database file: " + folder + "Test.db");
  EXPECT_FALSE(store.Ready());
}

TEST_F(StoreTest, FailedBatchRollsBackAndLogs) {
  TTestStore store;
  ASSERT_EQ(store.OpenStore(dir_.Path()), "");
  ASSERT_EQ(store.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"a", "1"}), "");
  // The second insert breaks the primary key: the whole batch is undone.
  std::string error = store.WriteBatch([](TStoreBatch& b) {
    // The delete succeeds before the failure, so finding row a afterwards proves that the rollback
    // reaches back to the start of the batch and not only over the failing insert.
    b.Exec("DELETE FROM Items");
    b.Exec("INSERT INTO Items (Key, Value) VALUES(?, ?)", {"b", "2"});
    b.Exec("INSERT INTO Items (Key, Value) VALUES(?, ?)", {"b", "3"});
  });
  // This is SQLite's extended code, 19 + 6 * 256 = 1555, and not the plain constraint code 19.
  EXPECT_EQ(error, "Test.db step error, code " + std::to_string(SQLITE_CONSTRAINT_PRIMARYKEY));
  EXPECT_EQ(errors_.Lines(), std::vector<std::string>{error});
  // A transaction left open here would keep the file locked and would break the next write, which
  // is tried below.
  EXPECT_FALSE(store.Read([](TSQLite3Database& db) { return db.InTransaction(); }));
  EXPECT_EQ(SQLiteTool(dir_.File("Test.db"), "SELECT Key FROM Items;"), "a\n");
  EXPECT_EQ(store.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"c", "3"}), "");
}

TEST_F(StoreTest, DiskAndIOFailuresRollBackAndLog) {
  // Without the faults the writes below would simply succeed, so the test stops here if they
  // cannot be installed.
  ASSERT_TRUE(InstallSQLiteFaults());
  TTestStore store;
  ASSERT_EQ(store.OpenStore(dir_.Path()), "");
  for (TSQLiteFault fault : {TSQLiteFault::DiskFull, TSQLiteFault::IOError}) {
    // The exact comparison below expects two lines per round, so those of the previous fault must
    // be dropped.
    errors_.Clear();
    {
      TSQLiteFaultScope scope(fault);
      std::string batchError = store.WriteBatch([](TStoreBatch& b) {
        b.Exec("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"x", "1"});
      });
      EXPECT_NE(batchError, "");
      std::string rowError = store.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"y", "1"});
      // rfind with position 0 is a prefix test; the code number after it is left open because the
      // loop tries two different faults.
      EXPECT_EQ(rowError.rfind("Test.db step error, code ", 0), 0u) << rowError;
      EXPECT_EQ(errors_.Lines(), (std::vector<std::string>{batchError, rowError}));
    }
    EXPECT_FALSE(store.Read([](TSQLite3Database& db) { return db.InTransaction(); }));
  }
  EXPECT_EQ(store.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"z", "1"}), "");
  // Only z remains: x and y were rolled back in both rounds, and integrity_check prints ok for an
  // undamaged file.
  EXPECT_EQ(SQLiteTool(dir_.File("Test.db"), "PRAGMA integrity_check; SELECT Key FROM Items;"), "ok\nz\n");
}

TEST_F(StoreTest, FailedLongTransactionCommitRollsBack) {
  // The reader below cannot let go while EndUpdates runs on this same thread, so a long timeout
  // would only delay the failure.
  SetSQLiteBusyTimeoutMs(50);
  TTestStore store;
  ASSERT_EQ(store.OpenStore(dir_.Path()), "");
  store.BeginUpdates();
  // Inside the long transaction the row write still succeeds; the conflict appears only at the
  // commit.
  EXPECT_EQ(store.WriteRow("REPLACE INTO Items (Key, Value) VALUES(?, ?)", {"a", "1"}), "");
  // An outside reader holds its shared lock through the commit.
  TSQLite3Database reader;
  reader.Open(dir_.File("Test.db"));
  TSQLite3Statement open(reader, "SELECT Name FROM Meta");
  // Stepping once without finishing the statement keeps its read transaction, and with it the
  // shared lock, alive.
  ASSERT_TRUE(open.Next());
  store.EndUpdates();
  ASSERT_EQ(errors_.Lines().size(), 1u);
  // Code 5 is SQLITE_BUSY. The failure is read from the captured lines, as EndUpdates is called
  // here without a result.
  EXPECT_EQ(errors_.Lines()[0].rfind("Test.db commit error, SQLite code 5 (", 0), 0u) << errors_.Lines()[0];
  EXPECT_FALSE(store.Read([](TSQLite3Database& db) { return db.InTransaction(); }));
  // Resetting the statement ends the read and frees the lock; the count of 0 then shows that row a
  // was undone.
  open.Reset();
  EXPECT_EQ(SQLiteTool(dir_.File("Test.db"), "SELECT COUNT(*) FROM Items;"), "0\n");
}

TEST_F(StoreTest, BusyFileIsWaitedOn) {
  TTestStore store;
  ASSERT_EQ(store.OpenStore(dir_.Path()), "");
  TSQLite3Database holder;
  holder.Open(dir_.File("Test.db"));
  // The exclusive lock shuts the store out until the other thread commits after 200 ms, far below
  // the 5000 ms that TearDown sets. The holder is not touched by this thread again until after the
  // join.
  holder.Execute("BEGIN EXCLUSIVE");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.Execute("COMMIT");
  });
  EXPECT_EQ(store.WriteBatch([](TStoreBatch& b) { b.Exec("INSERT INTO Items VALUES('a','1')"); }), "");
  release.join();
  EXPECT_TRUE(errors_.Lines().empty());
}

TEST_F(StoreTest, FailedCreationLeavesNoFile) {
  ASSERT_TRUE(InstallSQLiteFaults());
  {
    TSQLiteFaultScope scope(TSQLiteFault::DiskFull);
    TTestStore store;
    EXPECT_THROW(store.OpenStore(dir_.Path()), ESQLite3Error);
    EXPECT_FALSE(store.Ready());
  }
  // A leftover without Meta would make every later open throw, as FileWithoutMetaThrows shows; the
  // second open proves that the path is usable again.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Test.db")));
  TTestStore store;
  EXPECT_EQ(store.OpenStore(dir_.Path()), "");
}

TEST_F(StoreTest, VacuumCompacts) {
  // The short timeout lets the vacuum against the held lock fail quickly.
  SetSQLiteBusyTimeoutMs(50);
  TTestStore store;
  EXPECT_EQ(store.Vacuum(), "Test.db not open");
  ASSERT_EQ(store.OpenStore(dir_.Path()), "");
  EXPECT_EQ(store.Vacuum(), "");
  // A vacuum while an outside writer holds the file fails with SQLite's text.
  TSQLite3Database holder;
  holder.Open(dir_.File("Test.db"));
  holder.Execute("BEGIN EXCLUSIVE");
  EXPECT_EQ(store.Vacuum().rfind("Test.db vacuum error, SQLite code 5 (", 0), 0u);
  holder.Execute("COMMIT");
}

}  // namespace
