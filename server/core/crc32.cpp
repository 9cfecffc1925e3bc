// CRC-32 through zlib's crc32, which starts from and ends with an inversion of
// the running value; UpdateCrc32 undoes both so callers can chain raw updates.
#include "server/core/crc32.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>

namespace {

uLong ZCrc(uLong crc, const void* data, size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {  // zlib takes the length as uInt
    const uInt n = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
    crc = crc32(crc, p, n);
    p += n;
    size -= n;
  }
  return crc;
}

// Next code point of UTF-8 text at `i`; a byte that does not start a valid
// sequence is taken as the code point of its own value.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  int len = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  if (b0 < 0x80) { ++i; return b0; }
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else { ++i; return b0; }
  if (i + static_cast<size_t>(len) > s.size()) { ++i; return b0; }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) { ++i; return b0; }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return b0; }
  i += static_cast<size_t>(len);
  return cp;
}

}  // namespace

uint32_t StringCrc32(std::string_view Text) {
  bool ascii = true;
  for (char c : Text) {
    if (static_cast<uint8_t>(c) >= 0x80) { ascii = false; break; }
  }
  if (ascii) return static_cast<uint32_t>(ZCrc(0, Text.data(), Text.size()));

  // Low bytes of the UTF-16 units, fed in small batches.
  uLong crc = 0;
  unsigned char buf[256];
  size_t n = 0;
  auto put = [&](uint32_t unit) {
    buf[n++] = static_cast<unsigned char>(unit & 0xFF);
    if (n == sizeof buf) { crc = ZCrc(crc, buf, n); n = 0; }
  };
  for (size_t i = 0; i < Text.size();) {
    const uint32_t cp = NextCodePoint(Text, i);
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  crc = ZCrc(crc, buf, n);
  return static_cast<uint32_t>(crc);
}

void UpdateCrc32(uint32_t& Crc, const void* Buffer, size_t Size) {
  Crc = ~static_cast<uint32_t>(ZCrc(static_cast<uint32_t>(~Crc), Buffer, Size));
}

uint32_t FileCrc32(const std::string& FileName) {
  if (FileName.empty()) return 0;
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uLong crc = 0;
  unsigned char buf[16 * 1024];  // small: connection threads have small stacks
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return 0;
    }
    crc = ZCrc(crc, buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return static_cast<uint32_t>(crc);
}

uint32_t BufferCrc32(const void* Data, size_t Size) {
  uint32_t crc = 0xFFFFFFFFu;
  UpdateCrc32(crc, Data, Size);
  return ~crc;
}
