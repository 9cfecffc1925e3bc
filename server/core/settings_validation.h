// The rules a setting's value must obey, in one routine, ValidateSetting, that
// the game-server start (every setting), the admin console and the API (one
// edited setting) call. Every rule answers a message text (empty when the
// value is acceptable) and none raises or changes anything; a value that
// cannot be parsed gives the range message of its rule.
//
// Cross-setting rules read the other settings' current values; a Boolean, new
// or current, is on when it reads "yes" in any letter case, as every reader of
// a setting reads it.
//
// Safe from any thread (settings are read through their own locks).
#pragma once

#include <string>
#include <string_view>

#include "server/core/money.h"

class TSysVar;

// "" when NewValue is acceptable for Setting, else the message.
std::string ValidateSetting(const TSysVar& Setting, std::string_view NewValue);

// Value a whole number from Min to Max, else
// "Value for " + Caption + " must be from " + Min + " to " + Max.
std::string ValidateIntRange(std::string_view Caption, std::string_view Value, int64_t Min, int64_t Max);

// Value an amount from Min to Max (note the order of the bounds), else the
// range message with both bounds as money texts.
std::string ValidateMoneyRange(std::string_view Caption, std::string_view Value, TMoney Max, TMoney Min);

// A port (1 to 65535) that differs from the other listeners' ports; the
// secure ports pass unchecked while SSL is off.
std::string ValidateDistinctPorts(std::string_view Caption, std::string_view Value);

// An address the directory can reach: not empty (when Required), not
// localhost, not a local-area network address.
std::string ValidateInternetIP(std::string_view Address, bool Required);
