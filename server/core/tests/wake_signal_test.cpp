// The wake-up of a waiting thread: on a test clock a stepped wait takes the
// clock's steps a poll would have taken and ends after the step in which a
// signal came, so a command queued from a step is taken at the same moment
// on that clock as by the poll; unsignalled, it sleeps its whole time. A
// signal given before the wait is kept.
#include "server/core/wake_signal.h"

#include <gtest/gtest.h>

#include <functional>

#include "server/core/clock.h"

namespace {

struct TStepHookClock : TManualClock {
  std::function<void()> Step;
  void SleepMs(int64_t Ms) override {
    TManualClock::SleepMs(Ms);
    if (Step) Step();
  }
};

TEST(WakeSignal, SteppedWaitOnATestClockEndsAfterTheSignalledStep) {
  TStepHookClock clock;
  TScopedClock scoped(&clock);
  TWakeSignal w;
  struct TCase {
    const char* name;
    int64_t signalAt;  // clock ms from the wait's start; -1 never, 0 before it
    int64_t waited;    // clock ms the wait took
  };
  for (const TCase& c :
       {TCase{"unsignalled", -1, 1000}, TCase{"signalled at 30 ms", 30, 30}, TCase{"signalled before", 0, 10}}) {
    const int64_t start = clock.NowMs();
    if (c.signalAt == 0) w.Signal();
    clock.Step = [&] {
      if (c.signalAt > 0 && clock.NowMs() - start >= c.signalAt) w.Signal();
    };
    const uint64_t wakes = w.Wakes();
    w.WaitInSteps(1000, 10);
    EXPECT_EQ(clock.NowMs() - start, c.waited) << c.name;
    EXPECT_EQ(w.Wakes(), wakes + 1) << c.name;
    clock.Step = nullptr;
  }
}

}  // namespace
