// Money and its texts.
//
// Every amount the server keeps (balances, ring chips, blinds, rake, fees,
// prizes) is a TMoney: a signed 64-bit count of ten-thousandths, so arithmetic
// is exact integer arithmetic and never touches floating point. Tournament
// chips are whole numbers of their own type (TChips); where the hand engine
// carries them in a TMoney they are whole units and print as plain integers.
//
// The texts here are fixed whatever the machine's locale: "." is the decimal
// point and "," the thousands separator. All functions are pure and safe from
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

using TMoney = int64_t;  // amount times kMoneyUnit
using TChips = int32_t;  // tournament chips, whole numbers

inline constexpr TMoney kMoneyUnit = 10000;

// A whole number of currency units as money (WholeMoney(3) is 3.00).
// REQUIRES: units * kMoneyUnit fits in 64 bits.
constexpr TMoney WholeMoney(int64_t units) { return units * kMoneyUnit; }

// Money arithmetic that refuses a result outside the money range: answers
// false and leaves Out alone when A + B or A - B does not fit.
inline bool MoneyAdd(TMoney A, TMoney B, TMoney& Out) {
  TMoney r;
  if (__builtin_add_overflow(A, B, &r)) return false;
  Out = r;
  return true;
}
inline bool MoneySub(TMoney A, TMoney B, TMoney& Out) {
  TMoney r;
  if (__builtin_sub_overflow(A, B, &r)) return false;
  Out = r;
  return true;
}

// "12", "12.50", "-3": two decimals when the exact value has a fraction (so
// 0.0001 is "0.00"), none otherwise; no thousands separator.
std::string CurrToText(TMoney Amount);

// What the amounts of a table count: money in ten-thousandths (ring), or
// whole tournament chips carried in a TMoney.
enum class TAmountUnit : uint8_t { Money, Chips };

// An amount in its unit: money as CurrToText, chips as the plain integer.
std::string AmountUnitText(TMoney Amount, TAmountUnit Unit);

// Always two decimals, "," between thousands: "1,234.50", "-0.50".
std::string CurrToNumberText(TMoney Amount);

// Amounts of at least 10000, 1000000 or 1000000000 in thousands ("K"),
// millions ("M") or billions ("B"): 15K, 15.50K, 1.23M. Smaller and negative
// amounts as CurrToText.
std::string CurrToShortText(TMoney Amount);

// Text as a decimal number with "." (optional sign, no separators, no
// currency signs; surrounding blanks allowed), rounded to whole cents with
// ties to even on the exact decimal value. When Text is not a number - which
// includes a number outside the money range - Default rounded to cents (ties
// to even) is answered.
TMoney TextToCurr(std::string_view Text, TMoney Default);
