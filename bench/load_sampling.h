// What the load programs read of the server process they drive: its CPU
// seconds and its /proc/<pid>/status figures. Header-only, since the load
// programs link nothing but Threads.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace dvload {

// utime + stime of a process or thread (its /proc stat file), in seconds.
inline double StatCpuSeconds(const std::filesystem::path& stat) {
  std::ifstream in(stat);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    rest >> f;
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
inline double CpuSeconds(pid_t pid) { return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }

// A "<key> <n> kB" line of /proc/<pid>/status (key with its colon), or 0.
inline long StatusKiB(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

// Per thread family (a thread's name with its digits dropped, so the 1,000
// table threads make one line): voluntary and involuntary context switches
// and CPU seconds of the threads alive now.
struct TThreadFamily {
  int threads = 0;
  int64_t voluntary = 0, involuntary = 0;
  double cpu = 0;
};
using TThreadFamilies = std::map<std::string, TThreadFamily>;

inline TThreadFamilies ThreadFamilies(pid_t pid) {
  TThreadFamilies out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::ifstream in(it->path() / "status");
    std::string line, name;
    int64_t vol = 0, invol = 0;
    while (std::getline(in, line)) {
      if (line.rfind("Name:", 0) == 0) {
        for (char ch : line.substr(5))
          if ((ch < '0' || ch > '9') && !(name.empty() && (ch == ' ' || ch == '\t'))) name += ch;
      } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        vol = std::atoll(line.c_str() + line.find(':') + 1);
      } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        invol = std::atoll(line.c_str() + line.find(':') + 1);
      }
    }
    if (name.empty()) continue;  // ended while read
    TThreadFamily& f = out[name];
    ++f.threads;
    f.voluntary += vol;
    f.involuntary += invol;
    f.cpu += StatCpuSeconds(it->path() / "stat");
  }
  return out;
}

// Context switches (voluntary and not) of all a process's threads so far.
inline int64_t ContextSwitches(pid_t pid) {
  int64_t n = 0;
  for (auto& [name, f] : ThreadFamilies(pid)) n += f.voluntary + f.involuntary;
  return n;
}

// How many descriptors a process holds.
inline int OpenDescriptors(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

}  // namespace dvload
