// Time texts. Local time goes through the C library (localtime_r, mktime)
// so that the process's time zone and its daylight-saving rules apply; the
// calendar arithmetic itself is <chrono>'s civil calendar.
#include "server/core/time_text.h"

#include <cstdio>
#include <ctime>

using namespace std::chrono;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits at 1-based Pos, at most Len of them and as many as Text has;
// 0 when missing or not all digits.
int PartAt(std::string_view text, size_t pos, size_t len) {
  if (text.size() < pos) return 0;
  std::string_view part = text.substr(pos - 1, len);
  if (part.empty()) return 0;
  int v = 0;
  for (char c : part) {
    if (!IsDigit(c)) return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// The exact digits of a fixed-width part; false when any is not a digit.
bool Digits(std::string_view text, size_t pos, size_t len, int& v) {
  v = 0;
  for (size_t i = pos - 1; i < pos - 1 + len; ++i) {
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
  }
  return true;
}

std::string Cut(std::string s, int len) {
  if (len <= 0) return std::string();
  if (static_cast<size_t>(len) < s.size()) s.resize(static_cast<size_t>(len));
  return s;
}

}  // namespace

TDateTime ToLocalDateTime(system_clock::time_point Moment) {
  auto ms = floor<milliseconds>(Moment);
  auto secs = floor<seconds>(ms);
  std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
  std::tm tm{};
  localtime_r(&t, &tm);
  local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  return day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} + (ms - secs);
}

TDateTime Now() { return ToLocalDateTime(system_clock::now()); }

sys_time<milliseconds> LocalToSystemTime(TDateTime DateTime) {
  auto day = floor<days>(DateTime);
  year_month_day ymd{day};
  hh_mm_ss<milliseconds> hms{DateTime - day};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = static_cast<int>(hms.hours().count());
  tm.tm_min = static_cast<int>(hms.minutes().count());
  tm.tm_sec = static_cast<int>(hms.seconds().count());
  tm.tm_isdst = -1;  // let the zone's rules decide
  std::time_t t = std::mktime(&tm);
  return sys_seconds{seconds{t}} + hms.subseconds();
}

std::string DateTimeText(int Len, TDateTime DateTime) {
  auto day = floor<days>(DateTime);
  year_month_day ymd{day};
  hh_mm_ss<milliseconds> hms{DateTime - day};
  char buf[64];
  const int y = static_cast<int>(ymd.year());
  if (y >= 0 && y <= 9999 && ymd.ok()) {
    // The common case by hand: the log stamps every line, and the general
    // formatter was most of an error line's cost.
    auto put = [&buf](int at, int value, int width) {
      for (int i = width - 1; i >= 0; --i, value /= 10) buf[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, y, 4);
    buf[4] = '-';
    put(5, static_cast<int>(static_cast<unsigned>(ymd.month())), 2);
    buf[7] = '-';
    put(8, static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
    buf[10] = ' ';
    put(11, static_cast<int>(hms.hours().count()), 2);
    buf[13] = ':';
    put(14, static_cast<int>(hms.minutes().count()), 2);
    buf[16] = ':';
    put(17, static_cast<int>(hms.seconds().count()), 2);
    buf[19] = '.';
    put(20, static_cast<int>(hms.subseconds().count()), 3);
    buf[23] = '\0';
    return Cut(buf, Len);
  }
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
  return Cut(buf, Len);
}

bool TryTextToDateTime(std::string_view Text, TDateTime& DateTime) {
  int y = PartAt(Text, 1, 4), mo = PartAt(Text, 6, 2), d = PartAt(Text, 9, 2);
  int h = PartAt(Text, 12, 2), mi = PartAt(Text, 15, 2), s = PartAt(Text, 18, 2);
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (y < 1 || !ymd.ok() || h > 23 || mi > 59 || s > 59) return false;
  DateTime = local_days{ymd} + hours{h} + minutes{mi} + seconds{s};
  return true;
}

TDateTime TextToDateTime(std::string_view Text) {
  TDateTime dt{};
  return TryTextToDateTime(Text, dt) ? dt : TDateTime{};
}

std::string LocalToUTCText(std::string_view Text, int Len) {
  // "Forever" has no moment to convert; sent as unset it would tell a client
  // that a permanent suspension or expiry is not set at all.
  if (Text.substr(0, 16) == "9999-99-99 99:99") return Cut("9999-99-99 99:99:99", Len);
  TDateTime dt{};
  if (!TryTextToDateTime(Text, dt)) return Cut("0000-00-00 00:00:00", Len);
  auto utc = LocalToSystemTime(dt);
  return DateTimeText(Len, TDateTime{utc.time_since_epoch()});
}

bool ValidDateTimeText(std::string_view Text) {
  if (Text == "0000-00-00 00:00" || Text == "9999-99-99 99:99") return true;
  if (Text.size() != 16 || Text[4] != '-' || Text[7] != '-' || Text[10] != ' ' || Text[13] != ':') return false;
  int y, mo, d, h, mi;
  if (!Digits(Text, 1, 4, y) || !Digits(Text, 6, 2, mo) || !Digits(Text, 9, 2, d) || !Digits(Text, 12, 2, h) ||
      !Digits(Text, 15, 2, mi))
    return false;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  return y >= 1 && ymd.ok() && h <= 23 && mi <= 59;
}

std::string MinSecText(int64_t Seconds) {
  uint64_t m = Seconds < 0 ? 0 - static_cast<uint64_t>(Seconds) : static_cast<uint64_t>(Seconds);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu:%02llu", Seconds < 0 ? "-" : "", static_cast<unsigned long long>(m / 60),
                static_cast<unsigned long long>(m % 60));
  return buf;
}

std::string MsToSecondsText(int64_t Milliseconds) {
  uint64_t m =
      Milliseconds < 0 ? 0 - static_cast<uint64_t>(Milliseconds) : static_cast<uint64_t>(Milliseconds);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%03llu", Milliseconds < 0 ? "-" : "",
                static_cast<unsigned long long>(m / 1000), static_cast<unsigned long long>(m % 1000));
  return buf;
}
