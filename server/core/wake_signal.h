// A wake-up for one waiting thread (a table's or a tournament's) that others
// signal when they give it work or change its status, so an idle thread sleeps
// the whole of its pause and still reacts at once.
//
// Thread safety: Signal from any thread; Wait from the one waiting thread.
// A signal given while the thread is not waiting is kept: the next Wait
// returns at once, so no signal is lost between a look at the work and the
// wait. On a test clock (Clock().IsReal() false) Wait sleeps Ms on that clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class TWakeSignal {
 public:
  void Signal();
  // Waits at most Ms (nothing for Ms <= 0), less when signalled.
  void Wait(int64_t Ms);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t seq_ = 0;   // guarded by mu_
  uint64_t seen_ = 0;  // guarded by mu_
};
