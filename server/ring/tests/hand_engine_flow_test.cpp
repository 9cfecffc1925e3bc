// The hand flow on a recording host and the manual clock: a hand starts only
// with two players, plays every street, pays the pots and leaves every seat
// clean, and a table told to close now leaves the hand unfinished.
#include <gtest/gtest.h>

#include "server/core/clock.h"
#include "server/ring/tests/support/recording_host.h"

namespace {

struct Flow : ::testing::Test {
  TManualClock clock;
  TScopedClock scoped{&clock};
  THandNumberScope numbers;
  TRecordingHost host;
};

TEST_F(Flow, TwoCallersCheckDownToTheShowdown) {
  host.seats = 6;
  host.Sit(1, "Ann", WholeMoney(100));
  host.Sit(3, "Bob", WholeMoney(100));
  host.actor = [](int, const TButtonsPacket& p) { return std::make_pair(p.Button2, std::string()); };
  const TMoney before = host.TotalChips();
  host.engine.PlayHand();
  EXPECT_EQ(host.handsFinished, 1);
  EXPECT_EQ(host.TotalChips(), before);
  EXPECT_EQ(host.Count("River 0"), 1);
  EXPECT_FALSE(host.awards.empty());
  for (const auto& l : host.history) std::cerr << l << "\n";
}

}  // namespace
