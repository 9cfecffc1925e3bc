// Case-insensitive text handling on Unicode code points.
//
// Every text inside the programs is UTF-8. Where names, keys and commands are
// matched "without regard to case" the comparison folds each code point
// (utf8proc's simple case folding), so "ÄRGER" and "ärger" are one name, as are
// "ADMIN" and "admin". Invalid UTF-8 bytes are compared as they stand.
// All functions are pure and safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Upper and lower case of every code point (one code point maps to one).
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Case-folded form used for keys and look-ups.
std::string FoldCase(std::string_view s);

// Equality and three-way order without regard to case.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0

// Whether `s` begins with `prefix`, without regard to case.
bool StartsText(std::string_view prefix, std::string_view s);

// Whether a code point is a letter (any script) or a decimal digit.
bool IsLetterOrDigit(int32_t cp);

// Number of code points (a stray byte counts as one).
size_t CodePointCount(std::string_view s);

// Removes leading and trailing characters <= ' ' (as the platform's Trim).
std::string_view TrimView(std::string_view s);
inline std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// Lower case of the ASCII letters only (protocol texts: header names,
// request lines); every other byte as it stands.
std::string AsciiLower(std::string_view s);
// The text on one line: every CR LF pair, every lone CR or LF, and every
// other line break a viewer may honour (VT, FF, NEL, U+2028, U+2029) becomes
// " - " (log lines, hand-history chat lines, stack traces).
std::string OneLine(std::string_view s);
