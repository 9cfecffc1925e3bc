// Proves the failed-login guard: blocking after BadPasswordMax failures from
// one address within five minutes (even a correct password is then refused by
// the caller), per-address counting, the guard switched off by 0, and the
// release exactly when the oldest failure becomes older than five minutes, on
// a monotonic clock that no wall-clock change can move.
#include <gtest/gtest.h>

#include "server/core/settings_table.h"
#include "server/players/front/login_guard.h"

namespace {

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override { Setting::BadPasswordMax.SetiValue(3); }
  void TearDown() override { Setting::BadPasswordMax.SetiValue(0); }
  int64_t now_ = 1000000;
  TInvalidLogins guard_{[this] { return now_; }};
};

constexpr int64_t kMin = 60000;

}  // namespace

TEST_F(GuardTest, BlocksAtTheLimitAndFreesAfterFiveMinutes) {
  guard_.AddIP("10.0.0.1");
  now_ += kMin;
  guard_.AddIP("10.0.0.1");
  EXPECT_FALSE(guard_.IsBlocked("10.0.0.1"));
  now_ += kMin;
  guard_.AddIP("10.0.0.1");
  EXPECT_TRUE(guard_.IsBlocked("10.0.0.1"));
  EXPECT_FALSE(guard_.IsBlocked("10.0.0.2")) << "other addresses are not counted";
  EXPECT_FALSE(guard_.IsBlocked("10.0.0.1 ")) << "addresses compare as written";
  // The first failure was at t0; at t0 + 5 min exactly it still counts.
  now_ += 3 * kMin;
  EXPECT_TRUE(guard_.IsBlocked("10.0.0.1"));
  now_ += 1;
  EXPECT_FALSE(guard_.IsBlocked("10.0.0.1"));
}

TEST_F(GuardTest, ZeroSwitchesTheGuardOffAndKeepsOldLines) {
  for (int i = 0; i < 3; ++i) guard_.AddIP("10.0.0.9");
  Setting::BadPasswordMax.SetiValue(0);
  EXPECT_FALSE(guard_.IsBlocked("10.0.0.9"));
  guard_.AddIP("10.0.0.8");
  guard_.AddIP("10.0.0.8");
  guard_.AddIP("10.0.0.8");
  Setting::BadPasswordMax.SetiValue(3);
  EXPECT_TRUE(guard_.IsBlocked("10.0.0.9"));
  EXPECT_FALSE(guard_.IsBlocked("10.0.0.8")) << "nothing was recorded while off";
}

// One IPv6 client may use every address of its /64: the guard counts the
// /64, and an IPv4 address seen IPv4-mapped is the same address.
TEST_F(GuardTest, AnIPv6ClientIsCountedByItsSlash64) {
  guard_.AddIP("2001:db8:1:2::1");
  guard_.AddIP("2001:db8:1:2:ffff::2");
  guard_.AddIP("2001:db8:1:2:1:2:3:4");
  EXPECT_TRUE(guard_.IsBlocked("2001:db8:1:2::99"));
  EXPECT_FALSE(guard_.IsBlocked("2001:db8:1:3::1")) << "another /64";
  guard_.AddIP("10.1.2.3");
  guard_.AddIP("::ffff:10.1.2.3");
  guard_.AddIP("10.1.2.3");
  EXPECT_TRUE(guard_.IsBlocked("10.1.2.3"));
  EXPECT_FALSE(guard_.IsBlocked("10.1.2.4"));
}
