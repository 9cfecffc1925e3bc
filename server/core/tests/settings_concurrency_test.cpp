// Proves that settings and the run-time counters are safe to share. Model:
// reader threads read a setting's Boolean, number and text while a writer
// flips it (each reading must be one of the two values, never a torn one);
// several threads add to the byte counters and hand out session IDs while
// another thread reads-and-resets, and no byte or ID is lost or repeated.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"

namespace {

TEST(SettingsConcurrency, ReadersSeeWholeValues) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        int32_t n = Setting::MaxSessions.iValue();
        EXPECT_TRUE(n == 500 || n == 7) << n;
        std::string s = Setting::MaxSessions.sValue();
        EXPECT_TRUE(s == "500" || s == "7") << s;
        (void)Setting::AutoStart.bValue();
      }
    });
  for (int i = 0; i < 2000; ++i) {
    Setting::MaxSessions.SetsValue(i % 2 ? "7" : "500");
    Setting::AutoStart.SetbValue(i % 2);
  }
  stop = true;
  for (auto& r : readers) r.join();
  CreateSystemSettings();
}

TEST(SettingsConcurrency, CountersLoseNothing) {
  TGlobalVar g;
  constexpr int kThreads = 4, kAdds = 5000;
  std::atomic<int64_t> drained{0};
  std::atomic<bool> stop{false};
  std::thread drainer([&] {
    while (!stop.load()) drained += g.ResetBytesIn();
  });
  std::vector<std::vector<std::string>> ids(kThreads);
  std::vector<std::thread> adders;
  for (int t = 0; t < kThreads; ++t)
    adders.emplace_back([&, t] {
      for (int i = 0; i < kAdds; ++i) {
        g.SumBytesIn(3);
        if (i % 10 == 0) ids[t].push_back(g.NextSessionID());
      }
    });
  for (auto& a : adders) a.join();
  stop = true;
  drainer.join();
  drained += g.ResetBytesIn();
  EXPECT_EQ(drained.load(), int64_t{3} * kThreads * kAdds);
  std::set<std::string> unique;
  for (auto& v : ids) unique.insert(v.begin(), v.end());
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kAdds / 10));
}

}  // namespace
