// Money texts: integer arithmetic only, so no amount is ever nudged by a
// binary fraction on its way to or from the wire.
#include "server/core/money.h"

#include <cstdint>
#include <limits>

#include "shared/text_case.h"

namespace {

// Magnitude of a signed value without overflow at the minimum.
uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// n / d rounded to the nearest integer, ties to even. REQUIRES: d > 0.
int64_t RoundDivEven(int64_t n, int64_t d) {
  int64_t q = n / d;
  uint64_t r2 = Magnitude(n % d) * 2;
  uint64_t ud = static_cast<uint64_t>(d);
  if (r2 > ud || (r2 == ud && (q % 2 != 0))) q += n < 0 ? -1 : 1;
  return q;
}

// Writes a signed count of cents as "-12.34"; zero cents print unsigned.
void AppendCents(std::string& out, int64_t cents, bool grouped) {
  if (cents < 0) out += '-';
  uint64_t m = Magnitude(cents);
  std::string whole = std::to_string(m / 100);
  if (grouped) {
    for (size_t i = 0; i < whole.size(); ++i) {
      if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
      out += whole[i];
    }
  } else {
    out += whole;
  }
  out += '.';
  out += static_cast<char>('0' + (m % 100) / 10);
  out += static_cast<char>('0' + m % 10);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strict decimal reading into whole cents; false when Text is not a number
// or the rounded value lies outside the money range.
bool ParseCents(std::string_view text, int64_t& cents) {
  std::string_view t = TrimView(text);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  while (i < t.size() && t[i] == '0' && i + 1 < t.size() && IsDigit(t[i + 1])) ++i;  // leading zeros
  uint64_t whole = 0;
  size_t digits = 0, wholeDigits = 0;
  for (; i < t.size() && IsDigit(t[i]); ++i, ++digits) {
    if (++wholeDigits > 15) return false;  // beyond any money value
    whole = whole * 10 + static_cast<uint64_t>(t[i] - '0');
  }
  uint64_t frac = 0;  // first two fraction digits
  int fracDigits = 0;
  int next = 0;       // third fraction digit
  bool restNonZero = false;
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && IsDigit(t[i]); ++i, ++digits, ++fracDigits) {
      int d = t[i] - '0';
      if (fracDigits < 2) frac = frac * 10 + static_cast<uint64_t>(d);
      else if (fracDigits == 2) next = d;
      else if (d != 0) restNonZero = true;
    }
  }
  if (digits == 0 || i != t.size()) return false;
  if (fracDigits == 1) frac *= 10;
  uint64_t total = whole * 100 + frac;
  if (next > 5 || (next == 5 && (restNonZero || frac % 2 != 0))) ++total;
  if (total > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 100)) return false;
  cents = negative ? -static_cast<int64_t>(total) : static_cast<int64_t>(total);
  return true;
}

// Writes m's decimal digits backwards ending before p, two at a time (half
// the divisions), and answers where they start.
char* WriteDigitsBackwards(char* p, uint64_t m) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (m >= 100) {
    const size_t pair = static_cast<size_t>(m % 100) * 2;
    m /= 100;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  }
  if (m >= 10) {
    const size_t pair = static_cast<size_t>(m) * 2;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  } else {
    *--p = static_cast<char>('0' + m);
  }
  return p;
}

}  // namespace

// Written backwards into a small buffer and made into the string once: the
// hand engine puts an amount into nearly every line of a hand. The text is
// AppendCents' (whole units: the plain integer).
std::string CurrToText(TMoney Amount) {
  char buffer[32];
  char* const end = buffer + sizeof buffer;
  char* p = end;
  if (Amount % kMoneyUnit == 0) {
    const int64_t units = Amount / kMoneyUnit;
    p = WriteDigitsBackwards(p, Magnitude(units));
    if (units < 0) *--p = '-';
    return std::string(p, end);
  }
  const int64_t cents = RoundDivEven(Amount, 100);
  const uint64_t m = Magnitude(cents);
  *--p = static_cast<char>('0' + m % 10);
  *--p = static_cast<char>('0' + (m / 10) % 10);
  *--p = '.';
  p = WriteDigitsBackwards(p, m / 100);
  if (cents < 0) *--p = '-';
  return std::string(p, end);
}

std::string AmountUnitText(TMoney Amount, TAmountUnit Unit) {
  return Unit == TAmountUnit::Chips ? std::to_string(Amount) : CurrToText(Amount);
}

std::string CurrToNumberText(TMoney Amount) {
  std::string out;
  AppendCents(out, RoundDivEven(Amount, 100), true);
  return out;
}

std::string CurrToShortText(TMoney Amount) {
  // Thresholds on the raw value: 10^13 is 10^9 units, and so on.
  if (Amount >= 10'000'000'000'000) return CurrToText(RoundDivEven(Amount, 1'000'000'000)) + "B";
  if (Amount >= 10'000'000'000) return CurrToText(RoundDivEven(Amount, 1'000'000)) + "M";
  if (Amount >= 100'000'000) return CurrToText(RoundDivEven(Amount, 1'000)) + "K";
  return CurrToText(Amount);
}

TMoney TextToCurr(std::string_view Text, TMoney Default) {
  int64_t cents = 0;
  if (ParseCents(Text, cents)) return cents * 100;
  TMoney rounded = 0;
  if (__builtin_mul_overflow(RoundDivEven(Default, 100), 100, &rounded)) return Default;
  return rounded;
}
