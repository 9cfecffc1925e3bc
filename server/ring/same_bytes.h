// Two runs of bytes of one length, compared without a call for the short
// ones a table compares on every turn (names, IPs, hand numbers, command
// words): up to 16 bytes as two overlapping words of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
