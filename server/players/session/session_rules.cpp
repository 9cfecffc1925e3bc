/*
 * Turns protocol values and stored account texts into checked or displayable forms. The functions
 * keep no state, and those that depend on the time take it as an argument, so the same input gives
 * the same answer. Bad input yields a fallback such as an empty text, a default or a clamped
 * number instead of an error.
 */
#include "server/players/session/session_rules.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "shared/text_case.h"

bool IsResetCode(std::string_view Code) { return Code.find('P') != std::string_view::npos; }

bool StoredHashForm(std::string_view Hash) {
  // 73 is 8 + 1 + 64; testing the size first keeps the read of index 8 in range.
  if (Hash.size() != 73 || Hash[8] != '-') return false;
  for (size_t i = 0; i < Hash.size(); ++i) {
    if (i == 8) continue;
    char c = Hash[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

TSuspension ReadSuspension(std::string_view Stored, TDateTime Now) {
  TSuspension s;
  // Matched as text before any parsing. Active stays false here, so callers have to test Forever
  // as well.
  if (Stored == "9999-99-99 99:99") {
    s.Forever = true;
    return s;
  }
  TDateTime end;
  // A text that does not parse counts as no suspension.
  if (Stored.empty() || Stored == "0000-00-00 00:00" || !TryTextToDateTime(Stored, end)) return s;
  if (end <= Now) return s;
  s.Active = true;
  s.EndUTC = LocalToUTCText(Stored, 16);
  // 1501 minutes left gives 1 day, 1 hour and 1 minute.
  int64_t mins = std::chrono::duration_cast<std::chrono::minutes>(end - Now).count();
  s.Days = static_cast<int>(mins / 1440);
  s.Hours = static_cast<int>((mins / 60) % 24);
  s.Minutes = static_cast<int>(mins % 60);
  // Less than a minute left would otherwise show as nothing while still active.
  if (s.Days == 0 && s.Hours == 0 && s.Minutes == 0) s.Minutes = 1;
  return s;
}

std::string FirstCodePoints(std::string_view Text, size_t Count) {
  size_t i = 0, n = 0;
  while (i < Text.size() && n < Count) {
    unsigned char c = static_cast<unsigned char>(Text[i]);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > Text.size()) len = 1;
    // A byte that is no continuation cuts the length to 1, which also ends this loop.
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80) len = 1;
    i += len;
    ++n;
  }
  return std::string(Text.substr(0, i));
}

std::string TicketsText(std::string_view Tickets) {
  std::vector<std::string> names;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop.
  while (start <= Tickets.size()) {
    size_t comma = Tickets.find(',', start);
    if (comma == std::string_view::npos) comma = Tickets.size();
    std::string name = Trim(Tickets.substr(start, comma - start));
    if (!name.empty()) names.push_back(name);
    start = comma + 1;
  }
  std::sort(names.begin(), names.end());
  std::string out;
  // Sorting put equal names side by side, so each run is one ticket: "B, A, B" becomes "A, B(2)".
  for (size_t i = 0; i < names.size();) {
    size_t j = i;
    while (j < names.size() && names[j] == names[i]) ++j;
    if (!out.empty()) out += ", ";
    out += names[i];
    if (j - i > 1) out += "(" + std::to_string(j - i) + ")";
    i = j;
  }
  return out;
}

std::string SuspendUntilText(int Minutes, TDateTime Now) {
  if (Minutes < 0 || Minutes > 1000000) return "";
  if (Minutes == 0) return "0000-00-00 00:00";
  // The text drops the seconds, so the extra minute keeps the suspension from ending early: 30
  // minutes from 12:00:40 is stored as 12:31.
  return DateTimeText(16, Now + std::chrono::minutes(Minutes + 1));
}

void IntervalParts(int Minutes, int& Days, int& Hours, int& Mins) {
  // 2945 minutes gives 2 days, 1 hour and 5 minutes.
  Days = Minutes / 1440;
  Hours = (Minutes / 60) % 24;
  Mins = Minutes % 60;
}

int ClampDays(int Days) { return std::clamp(Days, 1, 10000); }

std::string NoteColor(int Color) { return std::to_string(Color >= 0 && Color <= 10 ? Color : 0); }

// Only the exact "No" turns chat off; "no" or an empty text gives "Yes".
std::string NoteChat(std::string_view Chat) { return Chat == "No" ? "No" : "Yes"; }

bool HasLineBreak(std::string_view Text) { return Text.find_first_of("\r\n") != std::string_view::npos; }
