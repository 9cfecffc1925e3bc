// The host's interface addresses include the loopback address.
#include "platform/host/local_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(LocalAddresses, IncludeLoopback) {
  auto list = LocalIPv4Addresses();
  EXPECT_NE(std::find(list.begin(), list.end(), "127.0.0.1"), list.end());
}
