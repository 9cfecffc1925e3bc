// The one routine that applies an edited setting, shared by the console's
// SystemEdit and the API's SystemSet. Each caller makes its own checks
// (rights, editability) and its own preparation of the value first; what
// follows a change is decided here only, so the two can never drift apart.
//
// Safe from any thread (settings are written through their own locks).
#pragma once

#include <cstddef>
#include <string>

class TSysVar;

// Validates Value when Validate is set (answering the validation text and
// storing nothing on a refusal), stores it, runs the setting's follow-ups
// (site URL, directory listing, site news stamp, callback reset, traffic
// counters, language status) and pushes SystemUpdate to every console that
// may read the setting. Answers "" when stored.
std::string ApplySettingEdit(TSysVar& Setting, const std::string& Value, bool Validate);

// The site description's length in characters (code points), console and API.
inline constexpr size_t kSiteDescriptionMax = 500;
// The first Max code points of a UTF-8 text (a broken sequence counts its
// bytes one by one, so nothing is ever cut inside a character).
std::string FirstCodePoints(const std::string& Text, size_t Max);
