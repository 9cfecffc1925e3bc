#include "server/core/number_text.h"

#include <algorithm>
#include <charconv>

std::string FloatToFixedText(int Decimals, double Value) {
  Decimals = std::clamp(Decimals, 0, 100);
  // The widest double in fixed notation has 309 digits before the point.
  std::string buf(static_cast<size_t>(330 + Decimals), '\0');
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), Value, std::chars_format::fixed, Decimals);
  buf.resize(static_cast<size_t>(res.ptr - buf.data()));
  return buf;
}
