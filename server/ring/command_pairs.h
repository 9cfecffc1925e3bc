// A table command's pairs read in place: one text of Name=Value pairs
// joined by "|" ("Command=ButtonClick|Player=Bob|Button=Call"), walked once
// to its bars and equals signs, each pair name looked up among the few names
// a table reads. Both kinds of table read their commands with it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "server/ring/same_bytes.h"

namespace table_command {

// Every byte below 0x80, eight at a time.
inline bool AllAscii(std::string_view Text) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= Text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, Text.data() + i, 8);
    any |= w;
  }
  for (; i < Text.size(); ++i) any |= static_cast<unsigned char>(Text[i]);
  return (any & kHigh) == 0;
}

inline char AsciiLower(char c) { return static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0)); }

// SameName of two ASCII names: no folding can change a length, so names of
// two lengths differ, and those of one length are compared as they are (a
// client writes the names as the table does), then byte by byte.
inline bool SameAsciiName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  if (SameBytes(A.data(), B.data(), A.size())) return true;
  for (size_t i = 0; i < A.size(); ++i)
    if (A[i] != B[i] && AsciiLower(A[i]) != AsciiLower(B[i])) return false;
  return true;
}

// The pair names a table command reads.
enum TPairName { pnCommand, pnPlayer, pnIP, pnLang, pnSeat, pnAutoRebuy, pnBuyIn, pnAmount, pnButton, pnBox,
                 pnChecked, pnChoice, pnSelect, pnNames };
inline constexpr std::array<std::string_view, pnNames> kPairNames = {
    "Command", "Player", "IP", "Lang", "Seat", "AutoRebuy", "BuyIn", "Amount", "Button", "Box", "Checked", "Choice",
    "Select"};

// The pair names by length (the longest is 9) and first letter: at most
// two share both (Command, Checked), so a name is compared with one or two.
inline constexpr auto kPairNamesByStart = [] {
  std::array<std::array<std::array<int8_t, 2>, 26>, 10> out{};
  for (auto& bySize : out)
    for (auto& l : bySize) l.fill(-1);
  for (size_t k = 0; k < kPairNames.size(); ++k) {
    auto& l = out[kPairNames[k].size()][static_cast<size_t>((kPairNames[k][0] | 0x20) - 'a')];
    l[l[0] < 0 ? 0 : 1] = static_cast<int8_t>(k);
  }
  return out;
}();

// Each pair name in lower case as a word of its first eight bytes (the
// first byte lowest, zeros past its end). The names are letters alone, and
// a byte b is a letter's upper or lower case exactly when (b | 0x20) is the
// lower case: eight bytes of a name are compared at once that way.
inline constexpr auto kLowPairNames = [] {
  std::array<uint64_t, pnNames> out{};
  for (size_t k = 0; k < kPairNames.size(); ++k)
    for (size_t i = 0; i < kPairNames[k].size() && i < 8; ++i)
      out[k] |= static_cast<uint64_t>(static_cast<unsigned char>(kPairNames[k][i] | 0x20)) << (8 * i);
  return out;
}();

// SameAsciiName of Name and pair name k; End is the end of the text Name
// lies in (the eight bytes from Name's start are read when inside it).
inline bool IsPairName(std::string_view Name, int k, const char* End) {
  const std::string_view pair = kPairNames[static_cast<size_t>(k)];
  if (Name.size() != pair.size()) return false;
  if (End - Name.data() < 8) return SameAsciiName(Name, pair);
  uint64_t w;
  std::memcpy(&w, Name.data(), 8);
  const uint64_t mask = Name.size() >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * Name.size())) - 1;
  if (((w | 0x2020202020202020ull) & mask) != kLowPairNames[static_cast<size_t>(k)]) return false;
  return Name.size() <= 8 || (Name[8] | 0x20) == (pair[8] | 0x20);
}

// The pair name an ASCII name is (without regard to case), -1 none: only
// the names of its length and first letter are compared.
inline int AsciiPairName(std::string_view Name, const char* End) {
  if (Name.empty() || Name.size() >= kPairNamesByStart.size()) return -1;
  const unsigned letter = static_cast<unsigned>((Name[0] | 0x20) - 'a');
  if (letter >= 26) return -1;
  for (const int8_t k : kPairNamesByStart[Name.size()][letter]) {
    if (k < 0) break;
    if (IsPairName(Name, k, End)) return k;
  }
  return -1;
}

// The bars and equals signs of eight bytes of text as a mask with the high
// bit of each such byte set: a byte equal to a wanted one is a zero byte of
// the word xor'ed with it, found without a carry into the next byte (so
// exactly the wanted bytes are marked).
static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
inline uint64_t BarsAndEquals(const char* At) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  auto zeros = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
  uint64_t w;
  std::memcpy(&w, At, 8);
  return zeros(w ^ (kOnes * '|')) | zeros(w ^ (kOnes * '='));
}

// The same for a name of a command with more than ASCII in it, where a
// name of another length may fold to one of them.
inline int FoldedPairName(std::string_view Name) {
  for (size_t k = 0; k < kPairNames.size(); ++k)
    if (SameName(Name, kPairNames[k])) return static_cast<int>(k);
  return -1;
}

// The pairs of one command a table reads, each the first occurrence of its
// name, as views of the command's text (which outlives them). The text is
// walked once to its bars and equals signs (a short one, every turn's, in
// four steps of sixteen bytes; a longer one eight bytes at a time), and
// each pair's name looked up among the few names read, so a command of
// every turn is not searched again for every value. The names read are ASCII
// words: a name is compared without the case folding unless it has more
// than ASCII in it (no such name can fold to one of them otherwise).
class TCommandPairs {
 public:
  explicit TCommandPairs(std::string_view Text) {
    // Pair by pair (the text between two bars): its name up to its first
    // "=", its value the rest; a pair without "=" is none.
    const char* const t = Text.data();
    const size_t n = Text.size();
#if defined(__SSE2__)
    if (n <= 64) {
      Short(t, n);
      return;
    }
#endif
    size_t start = 0, eq = std::string_view::npos;
    auto mark = [&](size_t at) {
      if (t[at] == '=') {
        if (eq == std::string_view::npos) eq = at;
        return;
      }
      Pair(t, start, eq, at);
      start = at + 1;
      eq = std::string_view::npos;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
      for (uint64_t hits = BarsAndEquals(t + i); hits != 0; hits &= hits - 1)
        mark(i + static_cast<size_t>(std::countr_zero(hits)) / 8);
    if (i < n && n >= 8) {
      // The last one to seven bytes: the text's last word, its bytes
      // before i masked off.
      for (uint64_t hits = BarsAndEquals(t + n - 8) & (~uint64_t{0} << (8 * (i + 8 - n))); hits != 0;
           hits &= hits - 1)
        mark(n - 8 + static_cast<size_t>(std::countr_zero(hits)) / 8);
    } else {
      for (; i < n; ++i)
        if (t[i] == '|' || t[i] == '=') mark(i);
    }
    Pair(t, start, eq, n);
  }
  std::string_view View(TPairName Name) const { return values_[Name]; }
  std::string Value(TPairName Name) const { return std::string(values_[Name]); }
  // A whole number; Default when missing or not a number.
  int Int(TPairName Name, int Default) const {
    const std::string_view v = View(Name);
    if (v.empty() || v.size() > 10) return Default;
    size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
    if (i == v.size()) return Default;
    long long n = 0;
    for (; i < v.size(); ++i) {
      if (v[i] < '0' || v[i] > '9') return Default;
      n = n * 10 + (v[i] - '0');
    }
    if (v[0] == '-') n = -n;
    if (n < INT32_MIN || n > INT32_MAX) return Default;
    return static_cast<int>(n);
  }
  // SameName of a name of this command and an ASCII word.
  static bool Same(std::string_view Name, std::string_view Word) {
    return SameAsciiName(Name, Word) || (!AllAscii(Name) && SameName(Name, Word));
  }

 private:
#if defined(__SSE2__)
  // A text of up to 64 bytes (every turn's command): its bars and equals
  // signs as two masks of a bit a byte, the pairs then read off the masks.
  void Short(const char* t, size_t n) {
    alignas(16) char buf[64] = {};  // zeros past the text: neither sign
    std::memcpy(buf, t, n);
    uint64_t bars = 0, eqs = 0;
    for (int b = 0; b < 4; ++b) {
      const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(buf + 16 * b));
      bars |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_set1_epi8('|'))))} << (16 * b);
      eqs |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, _mm_set1_epi8('='))))} << (16 * b);
    }
    auto below = [](size_t k) { return k >= 64 ? ~uint64_t{0} : (uint64_t{1} << k) - 1; };
    size_t start = 0;
    for (;;) {
      const size_t end = bars != 0 ? static_cast<size_t>(std::countr_zero(bars)) : n;
      if (const uint64_t eq = eqs & below(end) & ~below(start); eq != 0)
        Pair(t, start, static_cast<size_t>(std::countr_zero(eq)), end);
      if (bars == 0) break;
      bars &= bars - 1;
      start = end + 1;
    }
  }
#endif
  // The pair t[Start..End) whose first "=" is at Eq (npos: none).
  void Pair(const char* t, size_t Start, size_t Eq, size_t End) {
    if (Eq == std::string_view::npos) return;
    const std::string_view name(t + Start, Eq - Start);
    int k = AsciiPairName(name, t + End);
    if (k < 0 && !AllAscii(name)) k = FoldedPairName(name);
    if (k >= 0 && !found_[static_cast<size_t>(k)]) {
      found_[static_cast<size_t>(k)] = true;
      values_[static_cast<size_t>(k)] = std::string_view(t + Eq + 1, End - Eq - 1);
    }
  }
  std::array<bool, pnNames> found_{};
  std::array<std::string_view, pnNames> values_{};
};

}  // namespace table_command
