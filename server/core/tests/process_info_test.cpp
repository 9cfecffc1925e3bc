// Proves that the process figures agree with what the ps tool reports for the
// same process (resident size within a tolerance, the exact thread count),
// that the thread list holds one ID per line, and that the CPU share of a busy
// thread is a sane percentage.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/core/process_info.h"

namespace {
std::string RunPs(const std::string& field) {
  std::string cmd = "ps -o " + field + "= -p " + std::to_string(getpid());
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {};
  char buf[128] = {};
  std::string out = fgets(buf, sizeof buf, p) != nullptr ? buf : "";
  pclose(p);
  return out;
}
}  // namespace

TEST(ProcessInfo, AgreesWithPs) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> extra;
  for (int i = 0; i < 3; ++i)
    extra.emplace_back([&] {
      while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  std::string rssText = RunPs("rss"), threadsText = RunPs("nlwp");
  uint64_t mine = ProcessMemory();
  int threads = ProcessThreadCount();
  std::string list = ProcessThreadList();
  stop = true;
  for (auto& t : extra) t.join();
  ASSERT_FALSE(rssText.empty());
  ASSERT_FALSE(threadsText.empty());
  double psBytes = std::stod(rssText) * 1024.0;
  EXPECT_NEAR(static_cast<double>(mine), psBytes, psBytes * 0.2 + 4 * 1024 * 1024);
  EXPECT_EQ(threads, std::stoi(threadsText));
  EXPECT_GE(threads, 4);
  // One decimal ID per line, the process's own ID among them.
  EXPECT_NE(list.find(std::to_string(getpid()) + "\r\n"), std::string::npos);
  size_t lines = 0;
  for (size_t at = 0; (at = list.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(static_cast<int>(lines), threads);
}

TEST(ProcessInfo, CpuShareOfABusyThread) {
  GetCurrentCpuUsage();  // first sample: since the system started
  // Burn 100 ms of this process's own CPU time, however loaded the machine is.
  timespec t0{}, t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  volatile uint64_t x = 0;
  do {
    for (int i = 0; i < 100000; ++i) x = x + 1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  } while ((t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1000000 < 100);
  double share = GetCurrentCpuUsage();
  EXPECT_GT(share, 0.0);
  EXPECT_LE(share, 100.0);
  EXPECT_EQ(GetProcessCpuUsage(-5), 0.0);
}
