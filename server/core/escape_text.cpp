/*
 * The encoders work byte by byte, so a multi-byte character becomes several escapes in URLEncode
 * but passes unchanged through FileNameEscape. Both decoders step over escapes with TakeEscape yet
 * read them differently: URLDecode takes each as a raw byte, PercentDecode as a whole character.
 */
#include "server/core/escape_text.h"

#include <utf8proc.h>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The unsigned type keeps the table index within 0 to 15 for bytes above 127 too. "/" is 0x2F, so
// it gives "%2F".
void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte of "%HH" at text[i] (i at the "%"), or -1 when the next two
// characters are missing or not hexadecimal; i is left after what was used.
int TakeEscape(std::string_view text, size_t& i) {
  // This cannot wrap, as i is inside the text. For "a%4", i is 1 and avail is 1, so the lone digit
  // is dropped with the "%".
  size_t avail = text.size() - i - 1;
  if (avail < 2) {
    i = text.size();
    return -1;
  }
  int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
  i += 3;
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

void AppendCodePoint(std::string& out, int32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Bytes read as UTF-8, each malformed sequence replaced by U+FFFD.
std::string ValidUTF8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n < 0) {
      AppendCodePoint(out, 0xFFFD);
      // Stepping one byte keeps the loop moving and retries at the next byte, so a cut-off E2 82
      // yields two U+FFFD.
      n = 1;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    p += n;
    left -= n;
  }
  return out;
}

}  // namespace

std::string FileNameEscape(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char c : Text) {
    switch (c) {
      // "%" is escaped as well; otherwise a name containing "%41" would read back as "A".
      case '/': case '\\': case '?': case '*': case ':': case '|': case '"': case '<': case '>': case '%':
        AppendEscaped(out, static_cast<unsigned char>(c));
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string URLEncode(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (char ch : Text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
                 c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) out += ch;
    else AppendEscaped(out, c);
  }
  return out;
}

std::string URLDecode(std::string_view Text) {
  std::string bytes;
  bytes.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    char c = Text[i];
    if (c == '+') {
      bytes += ' ';
      ++i;
    } else if (c == '%') {
      int b = TakeEscape(Text, i);
      bytes += b < 0 ? '?' : static_cast<char>(b);
    } else {
      bytes += c;
      ++i;
    }
  }
  // The check waits for all the bytes, because "%C3%A9" forms one character only once both are
  // joined.
  return ValidUTF8(bytes);
}

std::string PercentDecode(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    if (Text[i] == '%') {
      // A valid result is 0 to 255 and is a code point here: "%E9" becomes U+00E9, written as two
      // bytes, where URLDecode would find a malformed lone byte.
      int b = TakeEscape(Text, i);
      if (b < 0) out += '%';
      else AppendCodePoint(out, b);
    } else {
      out += Text[i++];
    }
  }
  return out;
}
