// The per-currency money rules read from the settings (Primary true = the
// primary currency, false = the secondary). Safe from any thread.
#pragma once

// Whether balances of that currency may fall below zero.
bool NegativeBalanceAllowed(bool Primary);
// Whether players may send each other money of that currency.
bool TransfersAllowed(bool Primary);
