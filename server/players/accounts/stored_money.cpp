/*
 * Turns balances into exact decimal text and back, so that an amount survives storage to the
 * ten-thousandth. Both directions lean on the display routines: writing for whole cents, reading
 * for texts the strict parse cannot take.
 */
#include "server/players/accounts/stored_money.h"

#include <cstdint>

#include "shared/text_case.h"

std::string StoredMoneyText(TMoney Amount) {
  // One unit is a ten-thousandth, so 100 units make a cent: 125000 is 12.50.
  if (Amount % 100 == 0) return CurrToText(Amount);
  // Four decimals, trailing zeros dropped but at least two kept.
  uint64_t mag = Amount < 0 ? 0 - static_cast<uint64_t>(Amount) : static_cast<uint64_t>(Amount);
  std::string frac = std::to_string(mag % 10000);
  // Restores leading zeros lost in the number: 10050 leaves "50", padded to "0050", giving
  // "1.005".
  frac.insert(0, 4 - frac.size(), '0');
  while (frac.size() > 2 && frac.back() == '0') frac.pop_back();
  std::string out(Amount < 0 ? "-" : "");
  out += std::to_string(mag / 10000);
  out += '.';
  out += frac;
  return out;
}

TMoney StoredTextToMoney(std::string_view Text, TMoney Default) {
  std::string_view t = TrimView(Text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  size_t digits = 0, decimals = 0;
  uint64_t whole = 0, frac = 0;
  bool ok = true;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
    // Keeps whole * 10 + 9 within 64 bits; the loop still consumes the remaining digits.
    if (whole > (UINT64_MAX - 9) / 10) ok = false;
    else whole = whole * 10 + static_cast<uint64_t>(t[i] - '0');
  }
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++decimals)
      if (decimals < 4) frac = frac * 10 + static_cast<uint64_t>(t[i] - '0');
  }
  if (!ok || digits == 0 || i != t.size() || decimals > 4) return TextToCurr(Text, Default);
  // Scales to four places: "12.5" has frac 5, which becomes 5000.
  for (size_t d = decimals; d < 4; ++d) frac *= 10;
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX);
  // Tested by division, since the product itself could overflow.
  if (whole > (limit - frac) / 10000) return TextToCurr(Text, Default);
  auto value = static_cast<int64_t>(whole * 10000 + frac);
  return negative ? -value : value;
}
