/*
 * Reports memory, threads and CPU share of processes. The share comes from two readings: each call
 * compares fresh times with the sample kept for that process ID, then stores them as the next
 * call's base. Callers asking about the same ID share that base and so shorten each other's
 * interval.
 */
#include "server/core/process_info.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "platform/process/process.h"

namespace {

struct TProcessCpuUsage {
  TCpuTimes LastSystemTimes;
  TCpuTimes LastProcessTimes;
  double ProcessCPUusagePercentage = 0;
};

std::mutex& SamplesMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<pid_t, TProcessCpuUsage>& Samples() {
  static std::unordered_map<pid_t, TProcessCpuUsage> samples;
  return samples;
}

}  // namespace

uint64_t ProcessMemory() { return ProcessResidentBytes(); }

int ProcessThreadCount() { return static_cast<int>(ProcessThreadIds().size()); }

std::string ProcessThreadList() {
  std::string out;
  for (pid_t id : ProcessThreadIds()) out.append(std::to_string(id)).append("\r\n");
  return out;
}

double GetProcessCpuUsage(pid_t ProcessID) {
  TCpuTimes sys, proc;
  bool ok = ReadSystemTimes(sys) && ReadProcessTimes(ProcessID, proc);
  std::lock_guard<std::mutex> g(SamplesMutex());
  TProcessCpuUsage& s = Samples()[ProcessID];
  // After a failed read the old sample stays, so the next good call measures across the gap.
  if (!ok) return 0;
  // A process ID reused by a newer process shows smaller times than its sample: no share then.
  uint64_t sysNow = sys.kernel + sys.user, sysLast = s.LastSystemTimes.kernel + s.LastSystemTimes.user;
  uint64_t procNow = proc.kernel + proc.user;
  uint64_t procLast = s.LastProcessTimes.kernel + s.LastProcessTimes.user;
  uint64_t sysDelta = sysNow > sysLast ? sysNow - sysLast : 0;
  uint64_t procDelta = procNow > procLast ? procNow - procLast : 0;
  s.LastSystemTimes = sys;
  s.LastProcessTimes = proc;
  // With system time up from 1000 to 1400 and process time from 50 to 150, the share is 100 / 400
  // = 25 percent.
  s.ProcessCPUusagePercentage =
      sysDelta > 0 ? static_cast<double>(procDelta) / static_cast<double>(sysDelta) * 100.0 : 0.0;
  return s.ProcessCPUusagePercentage;
}

double GetCurrentCpuUsage() { return GetProcessCpuUsage(getpid()); }
