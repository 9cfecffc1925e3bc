/*
 * Converts a rake table to and from its comma-separated line. Writing drops a repeated tail and
 * reading repeats the last item, so amounts in whole cents survive the round trip.
 */
#include "server/core/rake_text.h"

#include <vector>

#include "shared/text_case.h"

std::string RakeArrayToText(const TRakeArray& Rake) {
  // Stops at index 0 at the latest, so a table of nine equal values still writes one item.
  size_t last = Rake.Values.size() - 1;
  while (last > 0 && Rake.Values[last] == Rake.Values[last - 1]) --last;
  std::string out;
  for (size_t i = 0; i <= last; ++i) {
    if (i > 0) out += ',';
    out += CurrToText(Rake.Values[i]);
  }
  return out;
}

void TextToRakeArray(std::string_view Text, TRakeArray& Rake) {
  std::vector<std::string_view> items;
  if (Text.empty()) {
    items.push_back("0");
  } else {
    size_t start = 0;
    for (;;) {
      size_t comma = Text.find(',', start);
      items.push_back(Text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  for (size_t i = 0; i < Rake.Values.size(); ++i) {
    std::string_view item = items[i < items.size() ? i : items.size() - 1];
    // An unreadable item becomes -1.00: "0.50,x" gives 0.50, then -1.00 eight times.
    Rake.Values[i] = TextToCurr(TrimView(item), WholeMoney(-1));
  }
}

bool RakeArrayIsZero(const TRakeArray& Rake) {
  for (TMoney v : Rake.Values)
    if (v != 0) return false;
  return true;
}
