// The per-currency money rules read from the settings (Primary true = the
// primary currency, false = the secondary). Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "server/core/money.h"

// Whether balances of that currency may fall below zero.
bool NegativeBalanceAllowed(bool Primary);
// Whether players may send each other money of that currency.
bool TransfersAllowed(bool Primary);

// The amount as CurrToText writes it, put in place of the first "%1%" of the
// currency's display template (FormatPrimary or FormatSecondary); a template
// without "%1%" is answered unchanged.
std::string FormatMoney(bool Primary, TMoney Amount);
// The same with a text already formatted (an amount or a stakes text such as
// "1/2"); here a template without "%1%" counts as "%1%", so Text comes back.
std::string FormatMoneyText(std::string_view Text, bool Primary);
