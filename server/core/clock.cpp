/*
 * Keeps the clock in force in one atomic pointer, which starts at the real clock; SetClock
 * exchanges it and Clock() reads it. The manual clock derives its wall time from its tick, so the
 * two move together.
 */
#include "server/core/clock.h"

#include <chrono>
#include <thread>

#include "platform/threads/blocking_check.h"

namespace {

thread_local uint64_t t_sleeps = 0;

class TRealClock final : public TClock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  TDateTime Wall() override { return Now(); }
  void SleepMs(int64_t Ms) override {
    // Counted before the wait check and even for Ms <= 0, so a call that never pauses still shows.
    ++t_sleeps;
    AssertMayWait("Clock().SleepMs");
    if (Ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
  }
  bool IsReal() const override { return true; }
};

TRealClock g_real;
std::atomic<TClock*> g_clock{&g_real};

}  // namespace

TClock& Clock() { return *g_clock.load(std::memory_order_acquire); }

TClock* SetClock(TClock* NewClock) {
  TClock* prev = g_clock.exchange(NewClock ? NewClock : &g_real, std::memory_order_acq_rel);
  // The real clock is answered as nullptr, which SetClock accepts, so a saved result can be passed
  // back to restore it.
  return prev == &g_real ? nullptr : prev;
}

// The real clock's sleeps begun on the calling thread (tests read it through
// their own declaration, to show that a path never slept).
uint64_t ClockSleepsOnThisThread();
uint64_t ClockSleepsOnThisThread() { return t_sleeps; }

TManualClock::TManualClock(int64_t StartMs, TDateTime StartWall)
    : now_(StartMs), start_(StartMs), wall0_(StartWall == TDateTime{} ? Now() : StartWall) {}

TDateTime TManualClock::Wall() {
  // Started at 1,000,000 and advanced by 1,500 ms, this gives wall0_ plus 1.5 s.
  return wall0_ + std::chrono::milliseconds(now_.load() - start_);
}

void TManualClock::Advance(int64_t Ms) {
  if (Ms > 0) now_.fetch_add(Ms);
}
