// How often a thread of this process went to sleep: the kernel's count of its
// voluntary context switches (every wait, sleep or blocking call that ends
// with the thread off the CPU). Tests count a table thread's wake-ups with it
// instead of timing them.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace testsupport {

// The voluntary context switches of the threads whose kernel name (its first
// 15 bytes) begins with Prefix, summed; -1 when no thread has such a name.
inline int64_t ThreadSleeps(std::string_view Prefix) {
  int64_t total = -1;
  DIR* d = opendir("/proc/self/task");
  if (!d) return total;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::string name;
    std::getline(std::ifstream(task + "/comm"), name);
    if (name.compare(0, Prefix.size(), Prefix) != 0) continue;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total = (total < 0 ? 0 : total) + std::stoll(line.substr(24));
  }
  closedir(d);
  return total;
}

// The sleeps of the threads named Prefix (as ThreadSleeps) while the caller
// sleeps for Window, counted per Window of the time that really passed: a
// loaded machine oversleeps, and a thread woken by timers of its own sleeps
// more often in proportion, so a test's bound holds per window, not per
// whatever the machine made of it. REQUIRES: such a thread runs.
inline int64_t SleepsPerWindow(std::string_view Prefix, std::chrono::milliseconds Window) {
  const int64_t before = ThreadSleeps(Prefix);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(Window);
  const int64_t count = ThreadSleeps(Prefix) - before;
  const std::chrono::duration<double> took = std::max<std::chrono::steady_clock::duration>(
      std::chrono::steady_clock::now() - t0, Window);
  return static_cast<int64_t>(static_cast<double>(count) * std::chrono::duration<double>(Window) / took);
}

}  // namespace testsupport
