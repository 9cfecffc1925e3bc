// The rake table of a ring game: one money value (a rake or a rake cap) for
// each number of players dealt in, 2 to 10, and its one-line text form
// "0.50,1,1.50" where a missing tail repeats the last item. Pure; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "server/core/money.h"

struct TRakeArray {
  std::array<TMoney, 9> Values{};  // Values[0] is for two players

  // REQUIRES: 2 <= Players <= 10.
  TMoney& operator[](int Players) { return Values[static_cast<size_t>(Players - 2)]; }
  TMoney operator[](int Players) const { return Values[static_cast<size_t>(Players - 2)]; }
  bool operator==(const TRakeArray&) const = default;
};

// Entries for 2, 3, ... players by CurrToText joined with ","; trailing
// entries equal to the one before them are left out.
std::string RakeArrayToText(const TRakeArray& Rake);

// Splits Text at "," (blanks stay in the items until each item is trimmed),
// repeats the last item up to nine ("0" for an empty text), ignores items
// past the ninth, and reads each by TextToCurr with default -1.
void TextToRakeArray(std::string_view Text, TRakeArray& Rake);

// Every entry is 0.
bool RakeArrayIsZero(const TRakeArray& Rake);
