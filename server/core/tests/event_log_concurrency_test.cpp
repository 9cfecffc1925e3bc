// Model: eight threads log events and distinct errors at full speed while
// "DV_Log" writes the buffers out, a reader copies the lists for a console,
// and the console push implementation is swapped in and out. Proves that no
// line is lost or torn (each file holds exactly the lines added, each whole)
// and that the log has no data race (run under ThreadSanitizer).
//
// Second model: the file write is a seam that holds "DV_Log"'s flush inside
// its write until the test lets it go. Meanwhile another thread logs lines of
// every kind; it finishes while the write is still held (so a logger never
// waits on the disk), and once the write is let go every line reaches its
// file after the held ones, in order, also those logged during the final
// pass at stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <latch>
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

TEST(EventLogConcurrency, ALoggerNeverWaitsForASlowWrite) {
  dvtest::TempDir dir;
  dvtest::ManualClock clock("2024-06-01 12:00:00");
  std::latch held(1), letGo(1);
  std::atomic<bool> first{true};
  std::atomic<std::thread::id> loggerId{};
  std::atomic<int> loggerWrites{0};
  TLogOptions o;
  o.folder = dir.Path() + "Logs/";
  o.now = [&] { return clock.Now(); };
  o.write = [&](int fd, const void* data, size_t size) -> long {
    if (std::this_thread::get_id() == loggerId.load()) ++loggerWrites;
    if (first.exchange(false)) {
      held.count_down();
      letGo.wait();
    }
    return ::write(fd, data, size);
  };
  TLogData log(o);
  log.Start();
  log.AddEvent("System", "before the slow write");
  held.wait();  // "DV_Log" is inside its write now, for as long as the test likes

  constexpr int kLines = 500;
  auto logger = std::async(std::launch::async, [&] {
    loggerId = std::this_thread::get_id();
    for (int i = 0; i < kLines; ++i) {
      log.AddEvent("Table", "line " + std::to_string(i));
      log.AddError("error " + std::to_string(i));
      log.AddChat("Lobby", "Ann", "chat " + std::to_string(i));
      EXPECT_EQ(log.AddCallback("2024-06-01", {{"Event", "Timer"}, {"N", std::to_string(i)}}), i);
    }
  });
  // A bound only so a regression fails instead of hanging: with the write held,
  // a logger that waited on it would never finish.
  const bool finished = logger.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
  letGo.count_down();
  logger.get();
  EXPECT_TRUE(finished) << "a logger waited for the held write";
  EXPECT_EQ(loggerWrites.load(), 0) << "a logger wrote a file itself";
  // Lines logged while the final pass runs are written by the close at stop.
  std::thread late([&] {
    for (int i = 0; i < 50; ++i) log.AddEvent("Table", "late " + std::to_string(i));
  });
  log.Stop();
  late.join();
  log.AddEvent("Table", "after stop");

  auto expectInOrder = [](const std::string& file, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const auto& p : parts) {
      size_t found = file.find(p, at);
      ASSERT_NE(found, std::string::npos) << p;
      at = found + p.size();
    }
  };
  std::vector<std::string> events{"|System|before the slow write\r\n"};
  std::vector<std::string> errors, chats, callbacks;
  for (int i = 0; i < kLines; ++i) {
    events.push_back("|Table|line " + std::to_string(i) + "\r\n");
    errors.push_back("|error " + std::to_string(i) + "\r\n");
    chats.push_back("Ann: chat " + std::to_string(i) + "\r\n");
    callbacks.push_back("\"N\":\"" + std::to_string(i) + "\"}\r\n");
  }
  std::string eventFile = dvtest::ReadFile(dir.Path() + "Logs/EventLog2024-06-01.txt");
  expectInOrder(eventFile, events);
  std::vector<std::string> late50;
  for (int i = 0; i < 50; ++i) late50.push_back("|Table|late " + std::to_string(i) + "\r\n");
  expectInOrder(eventFile, late50);
  EXPECT_NE(eventFile.find("|Table|after stop\r\n"), std::string::npos);
  expectInOrder(dvtest::ReadFile(dir.Path() + "Logs/ErrorLog2024-06-01.txt"), errors);
  expectInOrder(dvtest::ReadFile(dir.Path() + "Logs/LobbyChat2024-06-01.txt"), chats);
  expectInOrder(dvtest::ReadFile(dir.Path() + "Logs/Callback2024-06-01.txt"), callbacks);
  int lines = 0;
  for (char c : eventFile) lines += c == '\n';
  EXPECT_EQ(lines, 1 + kLines + 50 + 1);
}
