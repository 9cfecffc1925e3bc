// Figures about the server process and the machine, read from /proc.
//
// These stand in for the system's process snapshot, working-set and CPU-time
// queries. Each routine reads the kernel's current view and keeps no state,
// so all of them are safe from any thread. None throws: a figure that cannot
// be read comes back as 0 (or an empty list / false).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Milliseconds of a monotonic clock, cut to 32 bits: the tick counter that
// periods and repeat windows are measured with. It wraps after ~49.7 days;
// compare two ticks by unsigned subtraction (TickDiff).
uint32_t TickCount();
inline uint32_t TickDiff(uint32_t later, uint32_t earlier) { return later - earlier; }

// Resident set size of this process in bytes (VmRSS); 0 when unreadable.
uint64_t ProcessResidentBytes();

// Thread IDs of this process, ascending, from one listing of /proc/self/task.
std::vector<pid_t> ProcessThreadIds();

// CPU time a process has used, split as the kernel counts it, in clock ticks.
struct TCpuTimes {
  uint64_t kernel = 0;
  uint64_t user = 0;
};

// The whole machine's kernel and user time in clock ticks, summed over every
// processor. Idle, I/O wait and interrupt time count as kernel time, so
// kernel + user is all the time that passed on every processor.
bool ReadSystemTimes(TCpuTimes& times);

// A process's own kernel (stime) and user (utime) time in clock ticks.
bool ReadProcessTimes(pid_t pid, TCpuTimes& times);
