// Refusals for want of descriptors reach the error log at the first one and
// then at most once a minute, each line telling how many were refused since
// the one before; none is lost from the count.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "server/players/front/descriptor_shortage.h"

TEST(DescriptorShortage, ALineAtTheFirstRefusalThenAtMostOnceAMinute) {
  using namespace std::chrono_literals;
  TDescriptorShortage s;
  const auto t0 = TDescriptorShortage::Clock::time_point{} + 1h;
  const struct {
    std::chrono::seconds at;
    bool line;
    std::string count;
  } steps[] = {{0s, true, "(1 refused"}, {1s, false, ""},  {30s, false, ""},
               {59s, false, ""},         {60s, true, "(4 refused"}, {61s, false, ""},
               {200s, true, "(2 refused"}};
  for (const auto& step : steps) {
    std::string line = s.Refused(t0 + step.at, 300, 150);
    EXPECT_EQ(!line.empty(), step.line) << step.at.count() << ": " << line;
    if (step.line) {
      EXPECT_NE(line.find(step.count), std::string::npos) << line;
      EXPECT_NE(line.find("reserve of 150"), std::string::npos) << line;
      EXPECT_NE(line.find("limit of 300"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(s.Total(), 7);
}
