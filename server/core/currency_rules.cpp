/*
 * Reads the setting of the chosen currency on each call and fills display templates; nothing is
 * kept between calls.
 */
#include "server/core/currency_rules.h"

#include "server/core/settings_table.h"

namespace {

// Template with its first "%1%" replaced by Text; Filled tells whether it had one.
std::string FillMoneyTemplate(const std::string& Template, std::string_view Text, bool& Filled) {
  size_t at = Template.find("%1%");
  Filled = at != std::string::npos;
  if (!Filled) return Template;
  std::string out;
  out.reserve(Template.size() + Text.size());
  // Joined in one pass, so a "%1%" inside Text or later in Template stays as it is; 3 is the
  // marker's length. "$%1%" with "1/2" gives "$1/2".
  out.append(Template, 0, at).append(Text).append(Template, at + 3, std::string::npos);
  return out;
}

const TSysVar& MoneyTemplate(bool Primary) {
  return Primary ? Setting::FormatPrimary : Setting::FormatSecondary;
}

}  // namespace

bool NegativeBalanceAllowed(bool Primary) {
  return Primary ? Setting::BalanceNegative.bValue() : Setting::BalanceNegative2.bValue();
}

bool TransfersAllowed(bool Primary) {
  return Primary ? Setting::AllowTransfers.bValue() : Setting::AllowTransfers2.bValue();
}

std::string FormatMoney(bool Primary, TMoney Amount) {
  bool filled = false;
  return FillMoneyTemplate(MoneyTemplate(Primary).sValue(), CurrToText(Amount), filled);
}

std::string FormatMoneyText(std::string_view Text, bool Primary) {
  bool filled = false;
  std::string out = FillMoneyTemplate(MoneyTemplate(Primary).sValue(), Text, filled);
  // The flag decides, not the result: with the template "chips", Text "1/2" comes back as "1/2",
  // where FormatMoney would answer "chips".
  return filled ? out : std::string(Text);
}
