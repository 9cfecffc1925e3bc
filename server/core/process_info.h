// Figures about the server process for the console's status line and
// thread list: working set, threads, and CPU share between two samples.
//
// Thread safety: every function is safe from any thread. The CPU sample table
// (one entry per process ID asked about) is guarded by its own mutex, held
// only while an entry is read and replaced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Resident size of this process in bytes; 0 when it cannot be read.
uint64_t ProcessMemory();

// Number of threads of this process; 0 on failure.
int ProcessThreadCount();

// The thread IDs of this process, one decimal ID per line (lines end in CR LF).
std::string ProcessThreadList();

// CPU share (percent of all processors' time) of process `ProcessID` since the
// previous call for the same process; the first call measures from the
// system's start. 0 when a time cannot be read or no time has passed.
double GetProcessCpuUsage(pid_t ProcessID);

// GetProcessCpuUsage of this process.
double GetCurrentCpuUsage();
