// Proves the time texts: writing and cutting, reading back with missing and
// malformed parts, the strict check of entered times (real calendar dates plus
// the unset and forever texts), and the local-to-UTC conversion across a
// daylight-saving change with the time zone fixed to Europe/Berlin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "server/core/time_text.h"

namespace {

using namespace std::chrono;

class TimeText : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadTZ_ = old != nullptr;
    if (hadTZ_) oldTZ_ = old;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTZ_) setenv("TZ", oldTZ_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool hadTZ_ = false;
  std::string oldTZ_;
};

TEST_F(TimeText, WritesAndCuts) {
  TDateTime t = local_days{2024y / 5 / 1} + 13h + 45min + 9s + 123ms;
  EXPECT_EQ(DateTimeText(23, t), "2024-05-01 13:45:09.123");
  EXPECT_EQ(DateTimeText(19, t), "2024-05-01 13:45:09");
  EXPECT_EQ(DateTimeText(16, t), "2024-05-01 13:45");
  EXPECT_EQ(DateTimeText(10, t), "2024-05-01");
  EXPECT_EQ(DateTimeText(99, t), "2024-05-01 13:45:09.123");
  EXPECT_EQ(DateTimeText(0, t), "");
  // Padding at the edges of every field, and a year past four digits.
  EXPECT_EQ(DateTimeText(23, local_days{1y / 1 / 1}), "0001-01-01 00:00:00.000");
  EXPECT_EQ(DateTimeText(23, local_days{9999y / 12 / 31} + 23h + 59min + 59s + 999ms), "9999-12-31 23:59:59.999");
  EXPECT_EQ(DateTimeText(23, local_days{2024y / 10 / 9} + 7h + 5min + 3s + 40ms), "2024-10-09 07:05:03.040");
  EXPECT_EQ(DateTimeText(10, local_days{10000y / 2 / 3}), "10000-02-0");
}

TEST_F(TimeText, ReadsBack) {
  const struct {
    const char* text;
    const char* expected;  // DateTimeText(19) of the result, or nullptr for invalid
  } cases[] = {
      {"2024-02-29 23:59:58", "2024-02-29 23:59:58"},
      {"2024-02-29 23:59", "2024-02-29 23:59:00"},
      {"2024-02-29", "2024-02-29 00:00:00"},
      {"2024-02-29 xx:10", "2024-02-29 00:10:00"},
      {"2023-02-29 10:00", nullptr},
      {"2024-13-01 10:00", nullptr},
      {"2024-01-01 24:00", nullptr},
      {"0000-00-00 00:00", nullptr},
      {"9999-99-99 99:99", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime t{};
    bool ok = TryTextToDateTime(c.text, t);
    EXPECT_EQ(ok, c.expected != nullptr);
    if (ok) EXPECT_EQ(DateTimeText(19, t), c.expected);
    else EXPECT_EQ(TextToDateTime(c.text), TDateTime{});
  }
}

TEST_F(TimeText, ValidatesEnteredTimes) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"2024-02-29 23:59", true},  {"0000-00-00 00:00", true},  {"9999-99-99 99:99", true},
      {"2023-02-29 10:00", false}, {"2024-04-31 10:00", false}, {"2024-00-10 10:00", false},
      {"2024-01-00 10:00", false}, {"2024-01-01 24:00", false}, {"2024-01-01 23:60", false},
      {"2024-01-01 1:00 ", false}, {"2024/01/01 10:00", false}, {"2024-01-01 10:00:00", false},
      {"0000-01-01 00:00", false}, {"+024-01-01 10:00", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValidDateTimeText(c.text), c.valid);
  }
}

TEST_F(TimeText, LocalToUTCAcrossDaylightSaving) {
  const struct {
    const char* local;
    int len;
    const char* utc;
  } cases[] = {
      {"2024-03-30 12:00", 16, "2024-03-30 11:00"},        // CET, UTC+1
      {"2024-03-31 12:00:30", 19, "2024-03-31 10:00:30"},  // CEST after the change, UTC+2
      {"2024-10-27 12:00", 16, "2024-10-27 11:00"},        // back to CET
      {"2024-01-01 00:30", 19, "2023-12-31 23:30:00"},     // crosses the year
      {"0000-00-00 00:00", 16, "0000-00-00 00:00"},
      {"0000-00-00 00:00", 19, "0000-00-00 00:00:00"},
      {"not a time", 10, "0000-00-00"},
      {"9999-99-99 99:99", 16, "9999-99-99 99:99"},  // forever stays forever
      {"9999-99-99 99:99", 19, "9999-99-99 99:99:99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    EXPECT_EQ(LocalToUTCText(c.local, c.len), c.utc);
  }
}

TEST_F(TimeText, LocalClockMatchesZone) {
  // 2024-07-01 10:00:00 UTC is noon in Berlin (summer time).
  auto moment = sys_days{2024y / 7 / 1} + 10h + 250ms;
  TDateTime local = ToLocalDateTime(moment);
  EXPECT_EQ(DateTimeText(23, local), "2024-07-01 12:00:00.250");
  EXPECT_EQ(LocalToSystemTime(local), moment);
}

TEST(DurationText, MinutesSecondsAndMilliseconds) {
  EXPECT_EQ(MinSecText(245), "4:05");
  EXPECT_EQ(MinSecText(59), "0:59");
  EXPECT_EQ(MinSecText(3600), "60:00");
  EXPECT_EQ(MinSecText(-65), "-1:05");
  EXPECT_EQ(MsToSecondsText(5), "0.005");
  EXPECT_EQ(MsToSecondsText(12345), "12.345");
  EXPECT_EQ(MsToSecondsText(-1500), "-1.500");
}

}  // namespace
