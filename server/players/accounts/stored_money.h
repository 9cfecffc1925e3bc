// Money texts as Accounts.db stores them.
//
// Balances are kept to the ten-thousandth, but the display text rounds to
// cents; storing that text would create or lose the sub-cent part of a
// balance (a tenth of a fee, a share of rake) at every restart. Stored amounts
// therefore use the exact text: the display text whenever the amount is a
// whole number of cents (so ordinary files look exactly as before), and up to
// four decimals otherwise. Reading accepts both, and anything the display
// reader accepts. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "server/core/money.h"

// "12", "12.50", "12.3456".
std::string StoredMoneyText(TMoney Amount);
// The exact value of a text with at most four decimals; otherwise as
// TextToCurr (Default when not a number).
TMoney StoredTextToMoney(std::string_view Text, TMoney Default);
