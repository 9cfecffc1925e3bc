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
    for (int i = 1; i <= 30; ++i) {
      store.QueueAdd({"Set", "k" + std::to_string(id), std::to_string(i)});
      if (i % 5 != 0) continue;
      if (!store.FlushAndWait(10000)) {
        bad = true;
        continue;
      }
      // Another connection, waiting out a pass in progress.
      std::string v = SQLiteTool(dir.File("Test.db"),
                                 ".timeout 10000\nSELECT V FROM T WHERE K='k" + std::to_string(id) + "';");
      if (v != std::to_string(i) + "\n") bad = true;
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
