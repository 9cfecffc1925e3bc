// PlayerData.db under many threads. Model: producers queue notes, settings
// and transactions while readers ask for notes, settings and the ledger and
// an administrator takes the download lock now and then; the writer runs its
// passes meanwhile. Every record queued before the stop must be in the file
// exactly once, every read must answer well-formed arrays, and nothing may
// race (ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/sqlite/sqlite_db.h"
#include "server/core/settings_table.h"
#include "server/players/stores/player_data_db.h"

TEST(PlayerDataConcurrency, EveryQueuedRecordLandsOnce) {
  char tmpl[] = "/tmp/dv_pdconc_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  Setting::DBTransLog.SetbValue(true);
  ASSERT_TRUE(PlayerData.OpenDB(dir));
  constexpr int kProducers = 4, kEach = 150;
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  {
    std::vector<std::jthread> threads;
    for (int p = 0; p < kProducers; ++p)
      threads.emplace_back([p] {
        for (int i = 0; i < kEach; ++i) {
          std::string name = "P" + std::to_string(p) + "_" + std::to_string(i);
          PlayerData.SaveNote("Author" + std::to_string(p), name, "1", "Yes", "note\r\nline two", true);
          PlayerData.SaveSettings(name, "{\"i\":" + std::to_string(i) + "}");
          PlayerData.AddTransaction(name, "Primary", "+1.00", "1.00", "test");
        }
      });
    for (int r = 0; r < 2; ++r)
      threads.emplace_back([&done, &badReads, r] {
        while (!done.load()) {
          std::string s, c, ch, n, d, p, cur, chg, bal, src;
          PlayerData.GetNotes("Author" + std::to_string(r), s, c, ch, n);
          if (s.front() != '[' || s.back() != ']' || n.back() != ']') ++badReads;
          PlayerData.GetSettings("P0_1");
          PlayerData.GetTransactions("0000", "9999", "p1_2", false, d, p, cur, chg, bal, src);
          if (d.front() != '[' || d.back() != ']') ++badReads;
        }
      });
    threads.emplace_back([&done] {
      while (!done.load()) {
        PlayerData.LockDatabase(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PlayerData.LockDatabase(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    for (int p = 0; p < kProducers; ++p) threads[static_cast<size_t>(p)].join();
    done.store(true);
  }
  PlayerData.StopWriter();
  EXPECT_EQ(badReads.load(), 0);
  {
    TSQLite3Database db;
    db.Open(dir + "/PlayerData.db", false);
    auto count = [&](const char* sql) {
      TSQLite3Statement q(db, sql);
      return q.Next() ? q.ColumnText(0) : std::string();
    };
    const std::string want = std::to_string(kProducers * kEach);
    EXPECT_EQ(count("SELECT count(*) FROM Notes"), want);
    EXPECT_EQ(count("SELECT count(*) FROM Settings"), want);
    EXPECT_EQ(count("SELECT count(*) FROM Transactions"), want);
    EXPECT_EQ(count("SELECT count(DISTINCT Player) FROM Transactions"), want);
  }
  PlayerData.CloseDB();
  std::filesystem::remove_all(dir);
}
