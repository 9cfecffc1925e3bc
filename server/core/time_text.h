// Date-time values and their texts.
//
// A TDateTime is a local wall-clock time (no zone attached) to the
// millisecond; local means the process's time zone as the C library sees it
// (TZ). Its texts are "YYYY-MM-DD HH:MM:SS.mmm" cut to 10 (date), 16 (to the
// minute) or 19 (to the second) characters. Two texts are special and never
// name a real moment: "0000-00-00 00:00" (unset) and "9999-99-99 99:99"
// (forever), each optionally followed by ":00" / ":99".
// All functions are safe from any thread (they use the C library's re-entrant
// time calls); they read the process's time zone, which only tests change.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

using TDateTime = std::chrono::local_time<std::chrono::milliseconds>;

// The current local time.
TDateTime Now();

// A moment as local time, and a local time as the moment it names (the zone's
// offset valid at that time, daylight saving included; a time skipped or
// repeated by a clock change is resolved by the C library).
TDateTime ToLocalDateTime(std::chrono::system_clock::time_point Moment);
std::chrono::sys_time<std::chrono::milliseconds> LocalToSystemTime(TDateTime DateTime);

// "2024-05-01 13:45:09.123" cut to its first Len characters.
std::string DateTimeText(int Len, TDateTime DateTime);

// Reads year (characters 1-4), month (6-7), day (9-10), hour (12-13), minute
// (15-16) and second (18-19); a missing or non-numeric part counts as 0.
// TryTextToDateTime answers false when the parts make no valid date and time
// (years 1 to 9999); TextToDateTime then answers TDateTime{}.
bool TryTextToDateTime(std::string_view Text, TDateTime& DateTime);
TDateTime TextToDateTime(std::string_view Text);

// Text read as local time and written as UTC, cut to Len characters; a text
// that is not a valid time gives "0000-00-00 00:00:00" cut to Len. Every time
// sent to the browser clients goes through here.
std::string LocalToUTCText(std::string_view Text, int Len);

// Exactly "YYYY-MM-DD HH:MM" naming a real calendar date and a time of day,
// or one of the special texts "0000-00-00 00:00" and "9999-99-99 99:99".
bool ValidDateTimeText(std::string_view Text);

// "4:05": minutes without padding, seconds with two digits.
std::string MinSecText(int64_t Seconds);

// "0.005", "12.345": seconds with three decimals.
std::string MsToSecondsText(int64_t Milliseconds);
