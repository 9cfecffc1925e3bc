// The clock seam: the real clock is in force by default, a manual clock
// installed for a scope drives ticks, wall time and sleeps, and is removed
// with its scope.
#include "server/core/clock.h"

#include <gtest/gtest.h>

TEST(Clock, ManualClockDrivesTicksWallAndSleeps) {
  EXPECT_TRUE(Clock().IsReal());
  TManualClock manual(5000);
  {
    TScopedClock scope(&manual);
    EXPECT_FALSE(Clock().IsReal());
    TDateTime w0 = Clock().Wall();
    EXPECT_EQ(Clock().NowMs(), 5000);
    Clock().SleepMs(1500);
    EXPECT_EQ(Clock().NowMs(), 6500);
    EXPECT_EQ(TickCount32(), 6500u);
    EXPECT_EQ(Clock().Wall() - w0, std::chrono::milliseconds(1500));
    Clock().SleepMs(-3);
    EXPECT_EQ(Clock().NowMs(), 6500);
  }
  EXPECT_TRUE(Clock().IsReal());
}
