// Fuzzes the readers of client JSON: every message of a browser or console
// goes through JSONToList, nested values through JSONArrayToList. They must
// never fail, read outside the text or loop, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view text(reinterpret_cast<const char*>(Data), Size);
  TStringList a = JSONToList(text, false);
  TStringList b = JSONToList(text, true);
  TStringList c = JSONArrayToList(text);
  // What was read is written again: the writer must take any line.
  (void)PacketToJSON(a);
  (void)ListToJSONArray(c, true);
  return static_cast<int>(b.Count() * 0);
}
