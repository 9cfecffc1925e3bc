#include "platform/process/process.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Reads a small /proc file whole; "" when it cannot be read.
std::string ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ParseU64(std::string_view s, uint64_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits on blanks.
std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

uint32_t TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

uint64_t ProcessResidentBytes() {
  std::string status = ReadSmallFile("/proc/self/status");
  size_t at = status.find("\nVmRSS:");
  if (at == std::string::npos) return 0;
  size_t end = status.find('\n', at + 1);
  auto f = Fields(std::string_view(status).substr(at + 7, end - at - 7));
  uint64_t kb = 0;
  if (f.empty() || !ParseU64(f[0], kb)) return 0;
  return kb * 1024;
}

std::vector<pid_t> ProcessThreadIds() {
  std::vector<pid_t> ids;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return ids;
  while (dirent* e = readdir(d)) {
    uint64_t id = 0;
    if (ParseU64(e->d_name, id)) ids.push_back(static_cast<pid_t>(id));
  }
  closedir(d);
  std::sort(ids.begin(), ids.end());
  return ids;
}

bool ReadSystemTimes(TCpuTimes& times) {
  // First line: "cpu  user nice system idle iowait irq softirq steal guest guest_nice".
  std::string stat = ReadSmallFile("/proc/stat");
  size_t end = stat.find('\n');
  if (stat.compare(0, 4, "cpu ") != 0 || end == std::string::npos) return false;
  auto f = Fields(std::string_view(stat).substr(0, end));
  if (f.size() < 5) return false;
  uint64_t v[8] = {};
  for (size_t i = 1; i < f.size() && i <= 8; ++i)
    if (!ParseU64(f[i], v[i - 1])) return false;
  // guest time is already inside user time, so it is not added again.
  times.user = v[0] + v[1];
  times.kernel = v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
  return true;
}

bool ReadProcessTimes(pid_t pid, TCpuTimes& times) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::string stat = ReadSmallFile(path);
  // The command name may hold blanks and parentheses: fields resume after the last ')'.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  auto f = Fields(std::string_view(stat).substr(close + 1));
  // After ')': state(3) ... utime is field 14, stime field 15 of the whole line.
  if (f.size() < 13) return false;
  uint64_t utime = 0, stime = 0;
  if (!ParseU64(f[11], utime) || !ParseU64(f[12], stime)) return false;
  times.user = utime;
  times.kernel = stime;
  return true;
}
