// The process's clock seam: the monotonic millisecond tick, the wall clock
// and sleeps, behind one interface so that tests and benchmarks can run
// sessions, throttles, turn clocks and whole hands on a clock they drive.
//
// Production uses the real clock (steady_clock, the C library's local time,
// this_thread::sleep_for). A test installs a TManualClock with SetClock();
// its SleepMs advances the manual time at once, so a hand with all its
// specified pauses plays in microseconds.
//
// Thread safety: Clock() may be called from any thread. SetClock is meant for
// test set-up, before the threads that read the clock start (or while they
// are quiescent); it swaps an atomic pointer, so a concurrent reader sees
// either clock, never a torn one. TManualClock is safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "server/core/time_text.h"

class TClock {
 public:
  virtual ~TClock() = default;
  // Monotonic milliseconds (a 64-bit tick that never wraps).
  virtual int64_t NowMs() = 0;
  // Local wall-clock time.
  virtual TDateTime Wall() = 0;
  // Waits Ms milliseconds (nothing for Ms <= 0).
  virtual void SleepMs(int64_t Ms) = 0;
  // True for the real clock: code that waits on a condition variable with a
  // time-out may do so only on the real clock, and calls SleepMs otherwise.
  virtual bool IsReal() const { return false; }
  // The slice a stepped wait (TWakeSignal::WaitInSteps) sleeps on this test
  // clock, asked once as the wait begins. A benchmark's clock that knows
  // nothing can signal the wait before it ends answers more, so the wait is
  // one step; test clocks keep StepMs.
  virtual int64_t WaitSliceMs(int64_t StepMs) { return StepMs; }
};

// The clock in force: the real one unless a test installed another.
TClock& Clock();
// Installs Clock (nullptr: back to the real clock). Answers the previous one.
// REQUIRES: Clock outlives its installation.
TClock* SetClock(TClock* Clock);

// The Windows-style 32-bit tick (wraps after about 49.7 days), for the
// places that keep unsigned 32-bit tick arithmetic.
inline uint32_t TickCount32() { return static_cast<uint32_t>(Clock().NowMs()); }

// A clock a test drives: time moves only through Advance and SleepMs.
class TManualClock : public TClock {
 public:
  explicit TManualClock(int64_t StartMs = 1'000'000, TDateTime StartWall = TDateTime{});
  int64_t NowMs() override { return now_.load(); }
  TDateTime Wall() override;
  void SleepMs(int64_t Ms) override { Advance(Ms); }
  void Advance(int64_t Ms);

 private:
  std::atomic<int64_t> now_;
  int64_t start_;
  TDateTime wall0_;
};

// Installs a clock for a scope (tests).
class TScopedClock {
 public:
  explicit TScopedClock(TClock* Clock) : prev_(SetClock(Clock)) {}
  ~TScopedClock() { SetClock(prev_); }
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

 private:
  TClock* prev_;
};
