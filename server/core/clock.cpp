#include "server/core/clock.h"

#include <chrono>
#include <thread>

#include "platform/threads/blocking_check.h"

namespace {

class TRealClock final : public TClock {
 public:
  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  TDateTime Wall() override { return Now(); }
  void SleepMs(int64_t Ms) override {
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
  return prev == &g_real ? nullptr : prev;
}

TManualClock::TManualClock(int64_t StartMs, TDateTime StartWall)
    : now_(StartMs), start_(StartMs), wall0_(StartWall == TDateTime{} ? Now() : StartWall) {}

TDateTime TManualClock::Wall() {
  return wall0_ + std::chrono::milliseconds(now_.load() - start_);
}

void TManualClock::Advance(int64_t Ms) {
  if (Ms > 0) now_.fetch_add(Ms);
}
