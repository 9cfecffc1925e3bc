/*
 * Keeps a running count of signals under a mutex, so a waiter compares the count it read before
 * its pass with the present one.
 */
#include "server/players/lobby/lobby_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/version.h"

namespace lobby_thread {

void TWork::Signal() {
  {
    std::lock_guard lock(mu_);
    ++signals_;
  }
  // Notified after mu_ is released, so a woken waiter need not block on it.
  cv_.notify_all();
}

uint64_t TWork::Seen() {
  std::lock_guard lock(mu_);
  return signals_;
}

void TWork::Wait(std::stop_token Stop, uint64_t Seen, int64_t Ms) {
  if (!Clock().IsReal()) {
    // Neither Stop nor the count is looked at here, so the caller's loop must recheck both.
    Clock().SleepMs(Ms < 0 ? 25 : std::min<int64_t>(Ms, 25));
    return;
  }
  std::unique_lock lock(mu_);
  // With Seen 4 and signals_ already 5, this holds at once and the wait returns without sleeping.
  auto signalled = [&] { return signals_ != Seen; };
  if (Ms < 0)
    cv_.wait(lock, Stop, signalled);
  else
    cv_.wait_for(lock, Stop, std::chrono::milliseconds(Ms), signalled);
}

void LogLoopError(const char* Prefix, const char* Name, const std::string& Message) {
  LogData.AddError(std::string(Prefix) + Message);
  LogData.AddError(std::string(Name) + " stack trace " + kDVVersion + ": " + CurrentCallStack());
}

}  // namespace lobby_thread
