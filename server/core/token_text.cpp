/*
 * Validates short tokens by decoded UTF-8 character rather than by byte, and cuts text at its
 * first colon.
 */
#include "server/core/token_text.h"

#include <utf8proc.h>

#include "shared/text_case.h"

namespace {

}  // namespace

bool ValidToken(std::string_view Text, bool AllowMinus) {
  if (Text.empty()) return true;
  if (AllowMinus && Text[0] == '-') {
    Text.remove_prefix(1);
    if (Text.empty()) return false;
  }
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(Text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(Text.size());
  int count = 0;
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // The decode error is tested first because cp then holds no character; a sixteenth character
    // makes count 16 and fails.
    if (n < 0 || !IsLetterOrDigit(cp) || ++count > 15) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::string TextBeforeColon(std::string_view Text) {
  size_t colon = Text.find(':');
  // ":80" also gives an empty text, just as a missing colon does.
  return colon == std::string_view::npos ? std::string() : std::string(Text.substr(0, colon));
}
