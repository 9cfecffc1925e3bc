// Two runs of bytes of one length, compared without a call for the short
// ones a table compares on every turn (names, IPs, hand numbers, command
// words): up to 16 bytes as two overlapping words of each. And two names
// compared without regard to case, without the case folding's call while
// they are ASCII.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "shared/text_case.h"

// The first and the last sizeof(W) bytes of both, for sizeof(W) <= n <= 2 x sizeof(W).
template <typename W>
inline bool SameEnds(const char* a, const char* b, size_t n) {
  W a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(W));
  std::memcpy(&a1, a + n - sizeof(W), sizeof(W));
  std::memcpy(&b0, b, sizeof(W));
  std::memcpy(&b1, b + n - sizeof(W), sizeof(W));
  return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

inline bool SameBytes(const char* a, const char* b, size_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  if (n >= 8) return SameEnds<uint64_t>(a, b, n);
  if (n >= 4) return SameEnds<uint32_t>(a, b, n);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// SameText of two names (a command's pair names, players' names). While
// both are ASCII (every client's names are) they are compared byte by
// byte; from the first other byte on, the full case folding decides, where
// a non-ASCII letter may fold to an ASCII one.
inline bool SameName(std::string_view A, std::string_view B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    char a = A[i], b = B[i];
    if (static_cast<unsigned char>(a | b) >= 0x80) return SameText(A, B);
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  // Equal ASCII so far: the longer name has a code point more.
  return A.size() == B.size();
}
