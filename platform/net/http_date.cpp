/*
 * Turns HTTP date text into seconds since the epoch through curl's date parser, and writes seconds
 * back as GMT text from fixed English name tables, so the output doesn't depend on the locale.
 */
#include "platform/net/http_date.h"

#include <curl/curl.h>

#include <cstdio>

std::optional<std::time_t> ParseHTTPDate(const std::string& text) {
  if (text.empty()) return std::nullopt;
  time_t t = curl_getdate(text.c_str(), nullptr);
  // curl reports failure as -1, so the real time one second before the epoch (1969-12-31 23:59:59)
  // counts as no date too.
  if (t == static_cast<time_t>(-1)) return std::nullopt;
  // Only dates a four-digit year can write (0001-01-01 .. 9999-12-31 GMT):
  // later conversions to a calendar date would overflow beyond them.
  constexpr time_t kFirst = -62135596800;  // 0001-01-01 00:00:00
  constexpr time_t kLast = 253402300799;   // 9999-12-31 23:59:59
  if (t < kFirst || t > kLast) return std::nullopt;
  return t;
}

std::string FormatHTTPDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday % 7], tm.tm_mday,
                months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}
