// HTTP dates: parsing any of the forms browsers send (If-Modified-Since) and
// writing the RFC 1123 form ("Sun, 06 Nov 1994 08:49:37 GMT").
// Pure functions, safe from any thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>

// Seconds since the epoch, or nothing when the text is not a date or names
// one outside the years 1 to 9999 (which counts as no date).
std::optional<std::time_t> ParseHTTPDate(const std::string& text);
std::string FormatHTTPDate(std::time_t t);
