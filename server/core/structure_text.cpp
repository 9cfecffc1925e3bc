/*
 * Supplies the default tournament texts and checks blind structures by cutting: ValidBlindLevels
 * cuts the text into levels, ValidLevel cuts a level into parts and IsWholeNumber tests each part.
 * The first bad piece ends the check with false.
 */
#include "server/core/structure_text.h"

#include <cstdint>

#include "shared/text_case.h"

const std::string_view DefaultBlindLevels =
    "10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0, 100/200/0, 100/200/25, 200/400/25, 300/600/50, 400/800/50, "
    "600/1200/75, 800/1600/75, 1000/2000/100, 1500/3000/150, 2000/4000/200, 3000/6000/300, 4000/8000/400, "
    "6000/12000/600, 8000/16000/800, 10000/20000/1000, 15000/30000/1500, 20000/40000/2000, 25000/50000/2500, "
    "35000/70000/3500, 45000/90000/4500, 55000/110000/5500, 70000/140000/7000, 85000/170000/8500, "
    "100000/200000/10000, 125000/250000/12500";

const std::string_view DefaultPayouts =
    "2-4, 100.00|5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00|11-20, 45.00, 28.00, 17.00, 10.00|21-40, 36.00, "
    "23.00, 15.00, 11.00, 8.00, 7.00|41-70, 30.00, 20.00, 14.00, 10.00, 8.00, 7.00, 6.00, 5.00|71-100, 29.00, "
    "18.00, 12.50, 10.00, 8.00, 6.50, 5.50, 4.50, 3.50, 2.50|101-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, "
    "4.50, 3.50, 2.50, 1.50, 1.00x10|201-400, 27.00, 16.50, 10.50, 8.00, 6.25, 4.75, 3.75, 2.75, 1.75, 1.25, "
    "0.75x10, 0.50x20|401-700, 26.00, 15.50, 10.00, 7.50, 6.00, 4.50, 3.50, 2.50, 1.50, 1.00, 0.65x10, 0.40x20, "
    "0.25x30|701-1000, 25.00, 15.00, 10.00, 7.25, 5.50, 4.25, 3.25, 2.25, 1.25, 0.75, 0.55x10, 0.40x20, "
    "0.25x30, 0.15x30";

namespace {

bool IsWholeNumber(std::string_view s) {
  // Ten characters is the length of 2147483647, so the sum cannot overflow 64 bits; 9999999999 is
  // refused only by the last comparison, and leading zeros count towards the ten.
  if (s.empty() || s.size() > 10) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v <= INT32_MAX;
}

bool ValidLevel(std::string_view level) {
  level = TrimView(level);
  int parts = 0;
  for (size_t start = 0;;) {
    size_t slash = level.find('/', start);
    std::string_view part = level.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Counting comes first, so a fourth part fails at once; "10//0" fails on its empty middle
    // part, and "10/20" ends the loop with two parts.
    if (++parts > 3 || !IsWholeNumber(part)) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts == 3;
}

}  // namespace

bool ValidBlindLevels(std::string_view Text) {
  if (Text.empty()) return false;
  // A trailing ", " leaves an empty last level, which fails. "10/20/0,15/30/0" lacks the blank, so
  // it stays one level whose third part "0,15" is no number.
  for (size_t start = 0;;) {
    size_t sep = Text.find(", ", start);
    if (!ValidLevel(Text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start)))
      return false;
    if (sep == std::string_view::npos) return true;
    start = sep + 2;
  }
}

bool ValidPayouts(std::string_view) { return true; }
