/*
 * Signals are counted in seq_ and a wait ends once that count differs from seen_, so several
 * signals given before a wait end only one.
 */
#include "server/core/wake_signal.h"

#include <algorithm>
#include <chrono>

#include "server/core/clock.h"

void TWakeSignal::Signal() {
  {
    std::lock_guard<std::mutex> g(mu_);
    seq_.fetch_add(1, std::memory_order_release);
  }
  cv_.notify_all();
}

void TWakeSignal::Wait(int64_t Ms) {
  if (Ms <= 0) return;
  wakes_.fetch_add(1, std::memory_order_relaxed);
  if (!Clock().IsReal()) {
    // Leaves seen_ alone, so a signal stays pending for a later WaitInSteps.
    Clock().SleepMs(Ms);
    return;
  }
  std::unique_lock<std::mutex> g(mu_);
  cv_.wait_for(g, std::chrono::milliseconds(Ms), [this] { return seq_.load(std::memory_order_relaxed) != seen_; });
  seen_ = seq_.load(std::memory_order_relaxed);
}

void TWakeSignal::WaitInSteps(int64_t Ms, int64_t StepMs) {
  TClock& clock = Clock();
  if (clock.IsReal() || Ms <= 0) {
    Wait(Ms);
    return;
  }
  wakes_.fetch_add(1, std::memory_order_relaxed);
  // At least 1, or Ms might never run down; unsignalled, Ms 250 with slice 100 sleeps 100, 100,
  // 50.
  const int64_t slice = std::max<int64_t>(1, clock.WaitSliceMs(StepMs));
  for (;;) {
    const int64_t step = std::min(slice, Ms);
    clock.SleepMs(step);
    Ms -= step;
    const uint64_t seq = seq_.load(std::memory_order_acquire);
    if (seq != seen_) {
      seen_ = seq;
      return;
    }
    if (Ms <= 0) return;
  }
}
