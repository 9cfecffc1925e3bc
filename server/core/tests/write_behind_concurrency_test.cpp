// Model: four producer threads queue records to one write-behind store and,
// after each few, call FlushAndWait; a fifth thread calls FlushAndWait in a
// loop meanwhile. Property: whenever a FlushAndWait answers true, every
// record its caller queued before the call is in the file (read from another
// connection); no data race (this file also runs under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/sqlite_db.h"
#include "server/core/write_behind.h"
#include "support/store_test_support.h"

namespace {
const std::string kSchema[] = {"CREATE TABLE T (K TEXT PRIMARY KEY, V TEXT)"};
}  // namespace

TEST(WriteBehindConcurrency, FlushAndWaitSeesEveryEarlierRecordInTheFile) {
  TTempDataFolder dir;
  TStoreErrorCapture errors;
  ClearStoreFatalError();
  TWriteBehindStore store("Test.db", "DV_Test");
  ASSERT_EQ(store.OpenFile(dir.Path(), kSchema, false), "");
  store.StartWriter({{"Set", "REPLACE INTO T (K, V) VALUES(?, ?)", true}});
  std::atomic<bool> bad{false}, stop{false};
  auto producer = [&](int id) {
    // Its own connection, waiting out a pass in progress.
    TSQLite3Database reader;
    reader.Open(dir.File("Test.db"), false);
    reader.Execute("PRAGMA busy_timeout = 10000");
    TSQLite3Statement read(reader, "SELECT V FROM T WHERE K = ?");
    for (int i = 1; i <= 30; ++i) {
      store.QueueAdd({"Set", "k" + std::to_string(id), std::to_string(i)});
      if (i % 5 != 0) continue;
      if (!store.FlushAndWait(10000)) {
        bad = true;
        continue;
      }
      read.BindText(1, "k" + std::to_string(id));
      const std::string v = read.Next() ? read.ColumnText(0) : std::string();
      read.Reset();
      if (v != std::to_string(i)) bad = true;
    }
  };
  std::thread flusher([&] {
    while (!stop) store.FlushAndWait(50);
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(producer, i);
  for (auto& t : threads) t.join();
  stop = true;
  flusher.join();
  EXPECT_FALSE(bad.load());
  store.Close();
  ClearStoreFatalError();
}

// Model: four producers insert the same keys at once, each with a log record
// in the same add, and wait for the file. Property: for each key exactly one
// add lands; a producer is answered true exactly when its row and its log
// record are in the file, false when neither is; the writer goes on.
TEST(WriteBehindConcurrency, RacingInsertsOfOneKeyAnswerEachProducerTruly) {
  TTempDataFolder dir;
  TStoreErrorCapture errors;
  ClearStoreFatalError();
  const std::string schema[] = {"CREATE TABLE T (K TEXT PRIMARY KEY, V TEXT)",
                                "CREATE TABLE L (N INTEGER PRIMARY KEY AUTOINCREMENT, K TEXT, V TEXT)"};
  TWriteBehindStore store("Test.db", "DV_Test");
  ASSERT_EQ(store.OpenFile(dir.Path(), schema, false), "");
  store.StartWriter({{"Ins", "INSERT INTO T (K, V) VALUES(?, ?)", false, true},
                     {"Log", "INSERT INTO L (K, V) VALUES(?, ?)", false}});
  constexpr int kKeys = 20;
  std::atomic<bool> bad{false};
  std::atomic<int> answeredTrue{0};
  auto producer = [&](int id) {
    TSQLite3Database reader;
    reader.Open(dir.File("Test.db"), false);
    reader.Execute("PRAGMA busy_timeout = 10000");
    TSQLite3Statement row(reader, "SELECT V FROM T WHERE K = ?");
    TSQLite3Statement log(reader, "SELECT count(*) FROM L WHERE K = ? AND V = ?");
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "k" + std::to_string(k), me = std::to_string(id);
      const TWriteTicket ticket = store.QueueAddAll({{"Log", key, me}, {"Ins", key, me}});
      if (ticket == 0) {
        bad = true;
        continue;
      }
      const bool stored = store.WaitWritten(ticket, 10000, {});
      row.BindText(1, key);
      const std::string v = row.Next() ? row.ColumnText(0) : std::string();
      row.Reset();
      log.BindText(1, key);
      log.BindText(2, me);
      const std::string logged = log.Next() ? log.ColumnText(0) : std::string();
      log.Reset();
      if (stored != (v == me) || logged != (stored ? "1" : "0")) bad = true;
      if (stored) ++answeredTrue;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(producer, i);
  for (auto& t : threads) t.join();
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(answeredTrue.load(), kKeys);
  EXPECT_TRUE(store.WriterRunning());
  EXPECT_EQ(StoreFatalError(), "");
  store.Close();
  ClearStoreFatalError();
}

// Model: four producers wait for a file another connection holds while the
// stop begins with a short bound. Property: every waiter is answered false,
// none of their records lands, and the writer ends on its own.
TEST(WriteBehindConcurrency, TheStopsBoundAnswersEveryWaiterFalse) {
  TTempDataFolder dir;
  TStoreErrorCapture errors;
  ClearStoreFatalError();
  TWriteBehindStore store("Test.db", "DV_Test");
  ASSERT_EQ(store.OpenFile(dir.Path(), kSchema, false), "");
  store.StartWriter({{"Set", "REPLACE INTO T (K, V) VALUES(?, ?)", true}});
  TSQLite3Database other;
  other.Open(dir.File("Test.db"), false);
  other.Execute("BEGIN EXCLUSIVE");
  std::atomic<int> answeredFalse{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      const TWriteTicket ticket = store.QueueAdd({"Set", "k" + std::to_string(i), "1"});
      if (!store.WaitWritten(ticket, 60000, {})) ++answeredFalse;
    });
  BoundStoresStop(200);
  for (auto& t : threads) t.join();
  EXPECT_EQ(answeredFalse.load(), 4);
  store.StopWriter();
  EXPECT_FALSE(store.WriterRunning());
  other.Execute("COMMIT");
  other.Close();
  TSQLite3Database reader;
  reader.Open(dir.File("Test.db"), false);
  TSQLite3Statement count(reader, "SELECT count(*) FROM T");
  EXPECT_EQ(count.Next() ? count.ColumnText(0) : std::string(), "0");
  count.Reset();
  ClearStoresStop();
  store.Close();
  ClearStoreFatalError();
}
