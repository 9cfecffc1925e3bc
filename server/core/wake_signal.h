// A wake-up for one waiting thread (a table's or a tournament's) that others
// signal when they give it work or change its status, so an idle thread sleeps
// the whole of its pause and still reacts at once.
//
// Thread safety: Signal from any thread; Wait and WaitInSteps from the one
// waiting thread. A signal given while the thread is not waiting is kept: the
// next wait returns at once, so no signal is lost between a look at the work
// and the wait. On a test clock (Clock().IsReal() false) Wait sleeps Ms on
// that clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TWakeSignal {
 public:
  void Signal();
  // Waits at most Ms (nothing for Ms <= 0), less when signalled.
  void Wait(int64_t Ms);
  // The same wait for a thread that used to poll every StepMs. On a test
  // clock it sleeps in steps of at most StepMs and ends after the step in
  // which a signal came (a command queued from the clock's own step, as a
  // test's bots do, is taken at the same moment on that clock as by a poll).
  void WaitInSteps(int64_t Ms, int64_t StepMs);
  // Waits that have ended so far: a test counts a thread's wake-ups with it.
  uint64_t Wakes() const { return wakes_.load(std::memory_order_relaxed); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Written under mu_ (so a waiter between its look and its sleep misses no
  // signal); read without it by a test clock's steps.
  std::atomic<uint64_t> seq_{0};
  uint64_t seen_ = 0;  // the waiting thread's own
  std::atomic<uint64_t> wakes_{0};
};
