// A memory file holds exactly the bytes it names: a built-in file is used in
// place with the program file's date, a disk file is read whole with its own
// date and a type from its extension, each with the standard CRC-32; missing
// or unreadable sources raise. Image headers give the right dimensions.
#include "server/players/served/mem_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "server/web/client/client_embedded.h"

namespace {

// zlib computes the reference value, so the class's CRC is checked against a separate
// implementation. A starting value of 0 is what zlib expects for a new checksum.
uint32_t ZCrc(std::string_view b) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size())));
}

// The process id keeps test processes that run side by side from sharing a file.
std::string TempPath(const char* name) { return ::testing::TempDir() + std::to_string(::getpid()) + "_" + name; }

}  // namespace

TEST(MemFile, ResourceIsUsedInPlace) {
  TMemFile f("CARDS1", false, "image/png");
  const TEmbeddedFile* e = FindEmbeddedFile(ClientEmbeddedFiles(), "CARDS1");
  ASSERT_NE(e, nullptr);
  // Equal addresses, not just equal bytes, prove that the resource wasn't copied.
  EXPECT_EQ(f.Mem(), e->Begin);
  EXPECT_EQ(f.Size(), e->Size());
  EXPECT_EQ(f.Crc(), ZCrc(f.Bytes()));
  EXPECT_EQ(f.Source(), "Resource");
  EXPECT_EQ(f.Name(), "CARDS1");
  EXPECT_EQ(f.Mime(), "image/png");
  EXPECT_EQ(f.Date(), ProgramFileDate());
  EXPECT_GT(f.Date(), 0);
}

TEST(MemFile, ResourceWithoutTypeIsOctetStream) {
  TMemFile f("BeepOgg", false, "");
  EXPECT_EQ(f.Mime(), "application/octet-stream");
  EXPECT_EQ(f.Bytes().substr(0, 4), "OggS");
}

TEST(MemFile, MissingResourceRaises) { EXPECT_THROW(TMemFile("NOSUCH", false, "image/png"), std::runtime_error); }

TEST(MemFile, FileIsReadWhole) {
  const std::string path = TempPath("memfile_test.GIF");
  // The explicit length of 18 is needed because the text holds zero bytes; without it the string
  // would end at the first one, after 7 bytes. A reader that stops at a zero byte or alters line
  // ends would fail the comparison.
  const std::string bytes("GIF89a\x02\x00\x03\x00rest\0of\xFF", 18);
  { std::ofstream(path, std::ios::binary) << bytes; }
  TMemFile f(path, true, "");
  EXPECT_EQ(f.Bytes(), bytes);
  EXPECT_EQ(f.Name(), path.substr(path.rfind('/') + 1));
  EXPECT_TRUE(f.Name().ends_with("memfile_test.GIF"));
  EXPECT_EQ(f.Source(), "File");
  // The extension is written in capitals, so this also checks that its case is ignored.
  EXPECT_EQ(f.Mime(), "image/gif");
  EXPECT_EQ(f.Crc(), ZCrc(bytes));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(f.Date(), st.st_mtime);
  // A type passed by the caller wins over the one from the extension.
  TMemFile typed(path, true, "image/x-custom");
  EXPECT_EQ(typed.Mime(), "image/x-custom");
  std::remove(path.c_str());
}

TEST(MemFile, EmptyFileHasTheEmptyCrc) {
  const std::string path = TempPath("memfile_empty.bin");
  { std::ofstream(path, std::ios::binary); }
  TMemFile f(path, true, "");
  EXPECT_EQ(f.Size(), 0u);
  // CRC-32 over no bytes is 0, so an empty file is a valid file and not an error.
  EXPECT_EQ(f.Crc(), 0u);
  EXPECT_EQ(f.Mime(), "application/octet-stream");
  std::remove(path.c_str());
}

TEST(MemFile, UnreadableFileRaises) {
  EXPECT_THROW(TMemFile(TempPath("no_such_file.png"), true, ""), std::runtime_error);
  // A folder exists, so a check for existence alone would not be enough to raise here.
  EXPECT_THROW(TMemFile(::testing::TempDir(), true, ""), std::runtime_error);  // a folder
}

TEST(MemFile, SendStreamKeepsTheFileAlive) {
  auto f = std::make_shared<const TMemFile>("CHIPS", false, "image/png");
  const unsigned char* mem = f->Mem();
  TSendStream s(f);
  // The test gives up its own reference, which leaves the stream's as the only one; reading the
  // name below needs the object itself to be alive.
  f.reset();
  EXPECT_EQ(s.Data(), mem);
  EXPECT_EQ(s.File().Name(), "CHIPS");
}

TEST(MemFile, ImageDimensionsFromHeaders) {
  struct {
    const char* res;
    int w, h;
    const char* format;
  } cases[] = {{"CARDS2", 4876, 128, "PNG"}, {"LOADER", 128, 15, "GIF"}, {"DVTABLE", 1400, 1020, "JPEG"}};
  for (const auto& c : cases) {
    TMemFile f(c.res, false, "");
    int w = 0, h = 0;
    std::string format;
    ASSERT_TRUE(ImageDimensions(f.Bytes(), w, h, &format)) << c.res;
    EXPECT_EQ(w, c.w) << c.res;
    EXPECT_EQ(h, c.h) << c.res;
    EXPECT_EQ(format, c.format);
  }
  int w, h;
  EXPECT_FALSE(ImageDimensions("not an image", w, h));
  // The start of a JPEG without the frame header that carries the size. The length is passed
  // because the last byte is zero.
  EXPECT_FALSE(ImageDimensions(std::string_view("\xFF\xD8\xFF\xE0\x00", 5), w, h));
  // Only the 8-byte PNG signature; the header chunk with width and height would follow it.
  EXPECT_FALSE(ImageDimensions(std::string_view("\x89PNG\r\n\x1a\n", 8), w, h));
}

