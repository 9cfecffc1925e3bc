// Tournament structure texts: the blind levels ("10/20/0, 15/30/0, ...":
// small blind/big blind/ante, levels joined by ", ") and the payout table
// ("2-4, 100.00|5-7, 65.00, 35.00|...": ranges of entrants separated by "|",
// each followed by the percentages of the places paid, "x10" repeating a
// percentage for ten places), with their checks and defaults. Pure.
#pragma once

#include <string_view>

// The default 30-level blind structure and payout table.
extern const std::string_view DefaultBlindLevels;
extern const std::string_view DefaultPayouts;

// At least one level; every ", "-separated level, trimmed, has exactly three
// "/"-separated parts, each a whole number from 0 to 2147483647.
bool ValidBlindLevels(std::string_view Text);

// Every payout text is accepted.
bool ValidPayouts(std::string_view Text);
