// Proves the run-time state's counters and font look-up: IDs are 8 upper-case
// hexadecimal digits counted from 1 (admin IDs with "A-"), a reset restarts
// the session numbers, a read-and-reset answers the bytes once, and a blank
// font family of a language slot falls back to the default one.
#include <gtest/gtest.h>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"

namespace {

TEST(GlobalVar, IdentifiersAndCounters) {
  TGlobalVar g;
  EXPECT_EQ(g.NextSessionID(), "00000001");
  EXPECT_EQ(g.NextSessionID(), "00000002");
  g.ResetSessionID();
  EXPECT_EQ(g.NextSessionID(), "00000001");
  EXPECT_EQ(g.NextAdminID(), "A-00000001");
  for (int i = 0; i < 9; ++i) g.NextBlackListKey();
  EXPECT_EQ(g.NextBlackListKey(), "0000000A");
  g.SumBytesIn(100);
  g.SumBytesIn(23);
  EXPECT_EQ(g.ResetBytesIn(), 123);
  EXPECT_EQ(g.ResetBytesIn(), 0);
  g.SumBytesOut(int64_t{1} << 40);
  EXPECT_EQ(g.ResetBytesOut(), int64_t{1} << 40);
  g.SetDataFolder("/data/");
  g.SetRunning(true);
  g.SetUpTime("1 day");
  EXPECT_EQ(g.DataFolder(), "/data/");
  EXPECT_TRUE(g.Running());
  EXPECT_EQ(g.UpTime(), "1 day");
}

TEST(GlobalVar, FontFamilyFallsBackToTheDefault) {
  TGlobalVar g;
  Setting::FontFamily3.SetsValue("   ");
  Setting::FontFamily1.SetsValue("Serif");
  EXPECT_EQ(g.FontFamily(3), "Arial, sans-serif");
  EXPECT_EQ(g.FontFamily(1), "Serif");
  EXPECT_EQ(g.FontFamily(0), "Arial, sans-serif");
  EXPECT_EQ(g.FontFamily(6), "Arial, sans-serif");
  EXPECT_EQ(g.FontFamily(-1), "Arial, sans-serif");
  CreateSystemSettings();
}

}  // namespace
