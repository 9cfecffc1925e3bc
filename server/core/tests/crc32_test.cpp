// Proves that the CRC-32 routines give the values of an outside tool: every
// expected value below was printed by python3's zlib.crc32 (for texts with
// characters above U+007F, over the low bytes of the text's UTF-16 units),
// and that chained raw updates, files and unreadable files behave as callers
// rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/core/crc32.h"

TEST(StringCrc32, MatchesZlib) {
  struct Case {
    const char* text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {"https://cards.example.org:8080/", 0x25C9A6A1},
      // ü ß -> FC DF; € (U+20AC) -> AC; 😀 (D83D DE00) -> 3D 00.
      {"Grüße € 😀", 0x7816F45B},
      // A byte that is not UTF-8 counts as the character of its value.
      {"a\xff" "b", 0x86CC8503},
  };
  for (const auto& c : cases) EXPECT_EQ(StringCrc32(c.text), c.crc) << c.text;
}

TEST(UpdateCrc32, ChainsWithoutInversion) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  uint32_t crc = 0xFFFFFFFF;
  UpdateCrc32(crc, text.data(), 10);
  UpdateCrc32(crc, text.data() + 10, 0);
  UpdateCrc32(crc, text.data() + 10, text.size() - 10);
  EXPECT_EQ(~crc, 0x414FA339u);
}

TEST(FileCrc32, WholeFileAndUnreadable) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("crc32_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string bytes;
  for (int r = 0; r < 40; ++r)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  {
    std::ofstream f(dir / "data.bin", std::ios::binary);
    f << bytes;  // 10240 bytes, every byte value
  }
  { std::ofstream f(dir / "empty.bin", std::ios::binary); }

  EXPECT_EQ(FileCrc32((dir / "data.bin").string()), 0xBBCE3B9Du);  // zlib.crc32(bytes(range(256))*40)
  EXPECT_EQ(FileCrc32((dir / "empty.bin").string()), 0u);
  EXPECT_EQ(FileCrc32((dir / "missing.bin").string()), 0u);
  EXPECT_EQ(FileCrc32(dir.string()), 0u);  // a folder cannot be read
  EXPECT_EQ(FileCrc32(""), 0u);
  fs::remove_all(dir);
}
