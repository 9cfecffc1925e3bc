/*
 * Counts disk operations as callers announce them and, when armed, answers with the errno for the
 * one that is to fail. CrashFileFault returns at once while the mode is idle; otherwise Counted
 * filters by kind, numbers the operation and compares that number with the skip count. The state
 * is process-wide atomics, and the mode doubles as the gate: settings change under kCounting and
 * are published by storing kArmed.
 */
#include "server/ring/crash_file_faults.h"

#include <atomic>

namespace {

// Idle until a test first arms or clears: production pays the one load.
enum : int { kIdle, kCounting, kArmed };
std::atomic<int> g_mode{kIdle};
std::atomic<int> g_seen{0};
std::atomic<int> g_skip{0};
std::atomic<bool> g_persistent{false};
std::atomic<int> g_err{ENOSPC};
std::atomic<int> g_only{-1};  // -1: every kind
std::atomic<int> g_fired{0};  // operations failed since the last Arm/Clear
std::atomic<int> g_kind[5] = {};  // operations counted, by kind

int Counted(TCrashFileOp Op) {
  const int mode = g_mode.load(std::memory_order_acquire);
  const int only = g_only.load(std::memory_order_relaxed);
  if (only >= 0 && only != static_cast<int>(Op)) return 0;
  g_kind[static_cast<int>(Op)].fetch_add(1, std::memory_order_relaxed);
  const int n = g_seen.fetch_add(1, std::memory_order_relaxed);
  if (mode != kArmed) return 0;
  const int skip = g_skip.load(std::memory_order_relaxed);
  // With skipOps 2, operations numbered 0 and 1 pass and number 2 fails; number 3 and later fail
  // only when the fault is persistent.
  if (n < skip) return 0;
  if (n > skip && !g_persistent.load(std::memory_order_relaxed)) return 0;
  g_fired.fetch_add(1, std::memory_order_relaxed);
  return g_err.load(std::memory_order_relaxed);
}

}  // namespace

void ArmCrashFileFault(int skipOps, bool persistent, int err, std::optional<TCrashFileOp> only) {
  g_mode.store(kCounting, std::memory_order_release);
  g_skip.store(skipOps, std::memory_order_relaxed);
  g_persistent.store(persistent, std::memory_order_relaxed);
  g_err.store(err, std::memory_order_relaxed);
  g_only.store(only ? static_cast<int>(*only) : -1, std::memory_order_relaxed);
  g_seen.store(0, std::memory_order_relaxed);
  g_fired.store(0, std::memory_order_relaxed);
  for (auto& k : g_kind) k.store(0, std::memory_order_relaxed);
  // This release store must stay last: it pairs with the acquire load in Counted, so an operation
  // that sees kArmed also sees the settings stored above.
  g_mode.store(kArmed, std::memory_order_release);
}

void ClearCrashFileFault() {
  g_mode.store(kCounting, std::memory_order_release);
  g_only.store(-1, std::memory_order_relaxed);
  g_seen.store(0, std::memory_order_relaxed);
  g_fired.store(0, std::memory_order_relaxed);
  for (auto& k : g_kind) k.store(0, std::memory_order_relaxed);
}

int CrashFileOpsSeen() { return g_seen.load(std::memory_order_relaxed); }

int CrashFileOpsSeen(TCrashFileOp Op) { return g_kind[static_cast<int>(Op)].load(std::memory_order_relaxed); }

int CrashFileFaultsFired() { return g_fired.load(std::memory_order_relaxed); }

int CrashFileFault(TCrashFileOp Op) {
  if (g_mode.load(std::memory_order_relaxed) == kIdle) return 0;
  return Counted(Op);
}
