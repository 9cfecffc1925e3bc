#include "server/core/wake_signal.h"

#include <chrono>

#include "server/core/clock.h"

void TWakeSignal::Signal() {
  {
    std::lock_guard<std::mutex> g(mu_);
    ++seq_;
  }
  cv_.notify_all();
}

void TWakeSignal::Wait(int64_t Ms) {
  if (Ms <= 0) return;
  if (!Clock().IsReal()) {
    Clock().SleepMs(Ms);
    return;
  }
  std::unique_lock<std::mutex> g(mu_);
  cv_.wait_for(g, std::chrono::milliseconds(Ms), [this] { return seq_ != seen_; });
  seen_ = seq_;
}
