// The service takes the hard limit of open descriptors at start: started
// with a low soft limit, it answers and keeps the hard one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "server/core/service_startup.h"

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = before.rlim_max == RLIM_INFINITY || before.rlim_max > 256 ? 256 : before.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const int64_t got = RaiseOpenFileLimit();
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  if (before.rlim_max != RLIM_INFINITY) {
    EXPECT_EQ(got, static_cast<int64_t>(before.rlim_max));
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
}
