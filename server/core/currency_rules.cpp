#include "server/core/currency_rules.h"

#include "server/core/settings_table.h"

bool NegativeBalanceAllowed(bool Primary) {
  return Primary ? Setting::BalanceNegative.bValue() : Setting::BalanceNegative2.bValue();
}

bool TransfersAllowed(bool Primary) {
  return Primary ? Setting::AllowTransfers.bValue() : Setting::AllowTransfers2.bValue();
}
