// Model: eight threads log events and distinct errors at full speed while
// "DV_Log" writes the buffers out, a reader copies the lists for a console,
// and the console push implementation is swapped in and out. Proves that no
// line is lost or torn (each file holds exactly the lines added, each whole)
// and that the log has no data race (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/core/event_log.h"
#include "server/core/tests/support/log_test_support.h"

TEST(EventLogConcurrency, ManyWritersOneFlusherNoLineLost) {
  dvtest::TempDir dir;
  dvtest::ManualClock clock("2024-06-01 12:00:00");
  TLogOptions o;
  o.folder = dir.Path() + "Logs/";
  o.now = [&] { return clock.Now(); };
  TLogData log(o);
  log.Start();
  constexpr int kThreads = 8, kLines = 400;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      (void)log.GetAllEvents();
      (void)log.ErrorCount();
      RegisterConsolePush(std::make_shared<dvtest::RecordingPush>());
      RegisterConsolePush(nullptr);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        log.AddEvent("Table", "t" + std::to_string(t) + " line " + std::to_string(i));
        log.AddError("error " + std::to_string(t) + "/" + std::to_string(i));
        if (i % 50 == 0) log.AddChat("Lobby", "p" + std::to_string(t), "hi");
      }
    });
  for (auto& w : writers) w.join();
  done = true;
  reader.join();
  log.Stop();
  std::string events = dvtest::ReadFile(dir.Path() + "Logs/EventLog2024-06-01.txt");
  std::string errors = dvtest::ReadFile(dir.Path() + "Logs/ErrorLog2024-06-01.txt");
  auto lines = [](const std::string& s, const std::string& must) {
    int n = 0;
    size_t start = 3;  // after the byte-order mark
    for (size_t at; (at = s.find("\r\n", start)) != std::string::npos; start = at + 2) {
      EXPECT_EQ(s.compare(start, 20, "2024-06-01 12:00:00|"), 0);
      EXPECT_NE(s.substr(start, at - start).find(must), std::string::npos);
      ++n;
    }
    EXPECT_EQ(start, s.size());
    return n;
  };
  EXPECT_EQ(lines(events, "|Table|t"), kThreads * kLines);
  EXPECT_EQ(lines(errors, "|error "), kThreads * kLines);
  EXPECT_EQ(log.EventCount(), kThreads * kLines);
}
