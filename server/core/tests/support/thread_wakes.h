// How often a thread of this process went to sleep: the kernel's count of its
// voluntary context switches (every wait, sleep or blocking call that ends
// with the thread off the CPU). Tests count a table thread's wake-ups with it
// instead of timing them.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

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

}  // namespace testsupport
