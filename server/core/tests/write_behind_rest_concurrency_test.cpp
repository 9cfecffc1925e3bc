// Model: a write-behind store at rest, then producers on several threads,
// then a stop right behind a burst. Properties: with nothing queued the
// writer sleeps (a few wake-ups over a second where a pass timer would wake
// it ten times); every record queued is committed without a flush being
// asked; the pass records of a resting store still reach the file; the stop
// writes what was queued just before it. No data race (this file also runs
// under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/core/tests/support/thread_wakes.h"
#include "server/core/write_behind.h"
#include "support/store_test_support.h"

namespace {

using namespace std::chrono_literals;

const std::string kSchema[] = {"CREATE TABLE T (K TEXT PRIMARY KEY, V TEXT)"};

// Waits until Ready() or the generous deadline.
template <class F>
bool Eventually(F Ready, std::chrono::milliseconds Deadline = 10s) {
  const auto until = std::chrono::steady_clock::now() + Deadline;
  while (!Ready())
    if (std::chrono::steady_clock::now() > until) return false;
    else std::this_thread::sleep_for(5ms);
  return true;
}

// Reads with the sqlite3 tool, waiting out a pass that is writing.
std::string Read(const TTempDataFolder& Dir, const std::string& Query) {
  return SQLiteTool(Dir.File("Test.db"), ".timeout 10000\n" + Query);
}

// A store of one table whose writer thread is named Thread, started with
// the pass records Hook (none when empty).
class WriteBehindRestConcurrency : public ::testing::Test {
 protected:
  void SetUp() override { ClearStoreFatalError(); }
  void TearDown() override {
    if (store_) store_->Close();
    EXPECT_TRUE(errors_.Lines().empty());
    ClearStoreFatalError();
  }
  TWriteBehindStore& Start(const std::string& Thread, std::function<void(std::vector<TWriteRecord>&)> Hook = {}) {
    store_ = std::make_unique<TWriteBehindStore>("Test.db", Thread);
    EXPECT_EQ(store_->OpenFile(dir_.Path(), kSchema, false), "");
    if (Hook) store_->SetPassRecords(std::move(Hook));
    store_->StartWriter({{"Set", "REPLACE INTO T (K, V) VALUES(?, ?)", true}});
    EXPECT_TRUE(Eventually([&] { return testsupport::ThreadSleeps(Thread) >= 0; }));
    return *store_;
  }
  std::string Read(const std::string& Query) { return ::Read(dir_, Query); }

  TTempDataFolder dir_;
  TStoreErrorCapture errors_;
  std::unique_ptr<TWriteBehindStore> store_;
};

}  // namespace

TEST_F(WriteBehindRestConcurrency, AnIdleWriterSleepsAndAQueuedRecordStillGoesOutPromptly) {
  TWriteBehindStore& store = Start("DV_RestTest");

  // At rest: a pass timer would have woken it ten times a second.
  EXPECT_LE(testsupport::SleepsPerWindow("DV_RestTest", 1500ms), 3);

  // Producers on four threads, none asking for a flush: each sees its own
  // records committed.
  std::atomic<int> unconfirmed{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&, t] {
      for (int i = 1; i <= 20; ++i) {
        store.QueueAdd({"Set", "k" + std::to_string(t), std::to_string(i)});
        const uint64_t seq = store.QueuedSeq();
        if (!Eventually([&] { return store.Committed(seq); })) ++unconfirmed;
        if (i % 7 == 0) std::this_thread::sleep_for(150ms);  // the writer falls asleep in between
      }
    });
  for (auto& p : producers) p.join();
  EXPECT_EQ(unconfirmed.load(), 0);
  EXPECT_EQ(Read("SELECT group_concat(K || '=' || V, ',') FROM (SELECT * FROM T ORDER BY K)"),
            "k0=20,k1=20,k2=20,k3=20\n");

  // A burst right before the stop: the last passes write all of it.
  for (int i = 0; i < 500; ++i) store.QueueAdd({"Set", "b" + std::to_string(i % 50), std::to_string(i)});
  store.StopWriter();
  EXPECT_EQ(store.QueueCount(), 0u);
  EXPECT_EQ(Read("SELECT count(*), max(CAST(V AS INTEGER)) FROM T WHERE K LIKE 'b%'"),
            "50|499\n");
}

// The pass records (the last hand number) change on another thread with
// nothing queued: the writer still asks for them and writes them, and a
// resting store with pass records wakes about once a second, not ten times.
TEST_F(WriteBehindRestConcurrency, PassRecordsOfAQuietStoreReachTheFile) {
  std::atomic<int64_t> value{0};
  std::atomic<bool> dirty{false};
  Start("DV_RestHook", [&](std::vector<TWriteRecord>& Out) {
    if (dirty.exchange(false)) Out.push_back({"Set", "hand", std::to_string(value.load())});
  });
  EXPECT_LE(testsupport::SleepsPerWindow("DV_RestHook", 2500ms), 8);  // ~2-3 asks, not 25

  std::thread hands([&] {
    for (int i = 1; i <= 5; ++i) {
      value = i;
      dirty = true;
      std::this_thread::sleep_for(20ms);
    }
  });
  hands.join();
  EXPECT_TRUE(Eventually([&] { return Read("SELECT V FROM T WHERE K='hand'") == "5\n"; }));
  store_->Close();  // before the hook's values go
}
