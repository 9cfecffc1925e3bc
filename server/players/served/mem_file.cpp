/*
 * Builds in-memory files from two sources and reads image sizes from raw header bytes. An embedded
 * file is pointed to in place and dated by the program file, while a disk file is read whole into
 * a buffer the object owns. Both constructors settle the byte pointer and size first and compute
 * the CRC over them last. ImageDimensions needs no TMemFile and works on bytes from anywhere.
 */
#include "server/players/served/mem_file.h"

#include "platform/net/mime_types.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <stdexcept>

#include "server/core/crc32.h"
#include "server/web/client/client_embedded.h"
#include "shared/text_case.h"

namespace {

time_t FileDate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mtime;
}

std::string BaseName(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

time_t ProgramFileDate() {
  // A function-local static is initialised once even when several threads arrive together, so
  // later calls make no system call.
  static const time_t date = [] {
    char buf[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length; an error
    // gives -1 and ends as date 0.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return time_t{0};
    return FileDate(std::string(buf, static_cast<size_t>(n)));
  }();
  return date;
}

TMemFile::TMemFile(const std::string& FPath, bool RFile, std::string_view RMime) {
  if (!RFile) {
    const TEmbeddedFile* f = FindEmbeddedFile(ClientEmbeddedFiles(), FPath);
    if (f == nullptr) throw std::runtime_error("Resource not found: " + FPath);
    FSource = "Resource";
    FName = FPath;
    FMem = f->Begin;
    FSize = static_cast<uint32_t>(f->Size());
    FDate = ProgramFileDate();
    FMime = RMime.empty() ? std::string("application/octet-stream") : std::string(RMime);
  } else {
    FSource = "File";
    FName = BaseName(FPath);
    FILE* fp = std::fopen(FPath.c_str(), "rb");
    if (fp == nullptr) throw std::runtime_error("Cannot open file " + FPath);
    struct stat st {};
    // Checking the open handle ties type, size and date to the file actually read. The size limit
    // also keeps the cast to uint32_t lossless.
    if (::fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > std::numeric_limits<int32_t>::max()) {
      std::fclose(fp);
      throw std::runtime_error("Cannot read file " + FPath);
    }
    size_t size = static_cast<size_t>(st.st_size);
    // An empty file still gets one byte, so FMem is never null after construction.
    FOwned = std::make_unique<unsigned char[]>(size > 0 ? size : 1);
    size_t got = size > 0 ? std::fread(FOwned.get(), 1, size, fp) : 0;
    std::fclose(fp);
    if (got != size) throw std::runtime_error("Cannot read file " + FPath);
    FMem = FOwned.get();
    FSize = static_cast<uint32_t>(size);
    FDate = st.st_mtime;
    FMime = RMime.empty() ? MimeTypeForFile(FName) : std::string(RMime);
  }
  FCrc = BufferCrc32(FMem, FSize);
}

TMemFile::TMemFile(const TEmbeddedFile& File)
    : FMem(File.Begin),
      FSize(static_cast<uint32_t>(File.Size())),
      FDate(ProgramFileDate()),
      FMime(File.Mime),
      FName(File.Name),
      FSource("Resource") {
  FCrc = BufferCrc32(FMem, FSize);
}

bool ImageDimensions(std::string_view b, int& Width, int& Height, std::string* Format) {
  auto u8 = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  auto be16 = [&](size_t i) { return (u8(i) << 8) | u8(i + 1); };
  auto be32 = [&](size_t i) { return (be16(i) << 16) | be16(i + 2); };
  if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) && b.substr(12, 4) == "IHDR") {
    Width = static_cast<int>(be32(16));
    Height = static_cast<int>(be32(20));
    if (Format) *Format = "PNG";
    return true;
  }
  if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) {
    // GIF stores its sizes low byte first, unlike PNG and JPEG: bytes 40 01 give 0x0140 = 320.
    Width = static_cast<int>(u8(6) | (u8(7) << 8));
    Height = static_cast<int>(u8(8) | (u8(9) << 8));
    if (Format) *Format = "GIF";
    return true;
  }
  if (b.size() >= 4 && u8(0) == 0xFF && u8(1) == 0xD8) {
    size_t i = 2;
    while (i + 4 <= b.size()) {
      if (u8(i) != 0xFF) return false;
      unsigned marker = u8(i + 1);
      if (marker == 0xFF) {  // fill byte
        ++i;
        continue;
      }
      // These markers stand alone with no length field, so only their two bytes are skipped.
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
        continue;
      }
      // The length counts its own two bytes, so anything under 2 is malformed.
      size_t len = be16(i + 2);
      if (len < 2) return false;
      // C4, C8 and CC lie inside the frame-header range but carry no dimensions.
      bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        if (i + 9 > b.size()) return false;
        Height = static_cast<int>(be16(i + 5));
        Width = static_cast<int>(be16(i + 7));
        if (Format) *Format = "JPEG";
        return true;
      }
      i += 2 + len;
    }
  }
  return false;
}
