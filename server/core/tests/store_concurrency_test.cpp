// Proves that an administrator's download, holding a store's lock, keeps every
// write out of the file until it ends. Model: the downloading thread takes the
// lock, a writer thread starts a save, the download checks that the file did
// not change, then releases; the save then lands.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/core/store.h"
#include "support/store_test_support.h"

namespace {

TEST(StoreLock, DownloadHoldsOffWrites) {
  TTempDataFolder dir;
  const std::vector<std::string> schema = {"CREATE TABLE Items (Key TEXT PRIMARY KEY, Value TEXT)"};
  TKeptOpenStore kept("Kept.db", schema);
  TPerOperationStore perOp("PerOp.db", schema);
  ASSERT_EQ(kept.OpenStore(dir.Path()), "");
  ASSERT_EQ(perOp.OpenStore(dir.Path()), "");

  auto run = [&](auto& store, const std::string& file) {
    std::string before = FileChecksum(dir.File(file));
    store.LockDatabase(true);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      EXPECT_EQ(store.WriteRow("INSERT INTO Items VALUES(?, ?)", {"a", "1"}), "");
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(FileChecksum(dir.File(file)), before);
    store.LockDatabase(false);
    writer.join();
    EXPECT_TRUE(done.load());
    EXPECT_NE(FileChecksum(dir.File(file)), before);
  };
  run(kept, "Kept.db");
  run(perOp, "PerOp.db");
}

}  // namespace
