/*
 * Decodes UTF-8 one code point at a time for case mapping, comparison and counting, and works on
 * plain bytes for trimming, ASCII lowering and line-break replacement. NextCodePoint drives the
 * first group: it moves the caller's index forward, and a byte it can't decode comes back
 * negative, so Fold passes it on and Append copies it from the source. Nothing here keeps state
 * between calls.
 */
#include "shared/text_case.h"

#include <algorithm>
#include <utf8proc.h>

namespace {

// Decodes one code point at s[i]; advances i. An invalid byte is returned as
// itself (negated so it never equals a real code point) and consumes one byte.
inline int32_t NextCodePoint(std::string_view s, size_t& i) {
  // The index must be below s.size(), since this byte is read unchecked.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0) {
    ++i;
    // Byte 0xFF gives -256 and 0x80 gives -129, so different stray bytes stay different when
    // compared.
    return -static_cast<int32_t>(c) - 1;
  }
  i += static_cast<size_t>(n);
  return cp;
}

inline int32_t Fold(int32_t cp) {
  if (cp < 0) return cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return utf8proc_tolower(cp);
}

inline void Append(std::string& out, int32_t cp, std::string_view src, size_t from, size_t to) {
  if (cp < 0) {
    out.append(src.substr(from, to - from));
    return;
  }
  // Four bytes hold the longest UTF-8 form of a code point.
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

template <typename F>
std::string MapCase(std::string_view s, F f) {
  std::string out;
  // Only a first guess: a mapped code point may take more or fewer bytes than its source.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t from = i;
    int32_t cp = NextCodePoint(s, i);
    Append(out, cp < 0 ? cp : f(cp), s, from, i);
  }
  return out;
}

}  // namespace

std::string UpperCase(std::string_view s) {
  return MapCase(s, [](int32_t cp) -> int32_t {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
    return utf8proc_toupper(cp);
  });
}

std::string LowerCase(std::string_view s) { return MapCase(s, Fold); }

std::string FoldCase(std::string_view s) { return MapCase(s, Fold); }

// Orders by folded code point value, not by any language's alphabet. Stray bytes are negative and
// so sort before all valid text; when one text is a prefix of the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    int32_t x = Fold(NextCodePoint(a, i));
    int32_t y = Fold(NextCodePoint(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool SameText(std::string_view a, std::string_view b) {
  // Equal lengths are not required: folding may change the byte length.
  return CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  // Separate indexes, because matching code points may differ in byte length.
  size_t i = 0, j = 0;
  while (i < prefix.size()) {
    if (j >= s.size()) return false;
    if (Fold(NextCodePoint(prefix, i)) != Fold(NextCodePoint(s, j))) return false;
  }
  return true;
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0, i = 0;
  while (i < s.size()) {
    NextCodePoint(s, i);
    ++n;
  }
  return n;
}

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  // The result points into the caller's text and is valid only as long as that text is.
  return s.substr(b, e - b);
}

bool IsLetterOrDigit(int32_t cp) {
  if (cp < 0) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

std::string AsciiLower(std::string_view s) {
  // Working bytewise is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or above,
  // outside A to Z.
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

namespace {

// The length of the line break at s[i] (CR LF, CR, LF, VT, FF, and the UTF-8
// forms of NEL, U+2028 and U+2029, which some viewers also break on), or 0.
size_t LineBreakAt(std::string_view s, size_t i) {
  switch (static_cast<unsigned char>(s[i])) {
    case '\r':
      return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
      return 1;
    case 0xC2:
      return i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
      return i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                     (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)
                 ? 3
                 : 0;
    default:
      return 0;
  }
}

// Must accept every first byte LineBreakAt handles, or OneLine would return early with a break
// left in. A false hit, such as the 0xC2 of a no-break space, only costs the slower loop.
bool MayBreak(char c) {
  switch (static_cast<unsigned char>(c)) {
    case '\r':
    case '\n':
    case '\v':
    case '\f':
    case 0xC2:
    case 0xE2:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string OneLine(std::string_view s) {
  // One pass over the bytes (find_first_of would search its set once per byte).
  if (std::none_of(s.begin(), s.end(), MayBreak)) return std::string(s);
  std::string out;
  // A one-byte break grows by two bytes, so the spare 8 cover four of them before the string must
  // grow.
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    if (size_t n = LineBreakAt(s, i); n > 0) {
      out += " - ";
      i += n;
    } else {
      out += s[i++];
    }
  }
  return out;
}
