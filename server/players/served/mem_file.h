// TMemFile: a file held in memory and served by the web port: a file built
// into the program (used in place) or a file read whole from disk.
//
// A TMemFile never changes after construction, so any number of threads read
// it at once without a lock. It is handed out as std::shared_ptr<const
// TMemFile>: a request holding one keeps the bytes alive even when the list
// that held it is freed by a game-server stop, so a download never reads
// freed memory.
#pragma once

#include "server/core/crc32.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

struct TEmbeddedFile;

class TMemFile {
 public:
  // RFile false: FPath names a built-in file (resource); its bytes are used in
  // place, Date is the program file's modification time, Mime is RMime or
  // "application/octet-stream". Throws std::runtime_error when no built-in
  // file has that name.
  // RFile true: FPath is a file path; the bytes are the whole file, Name its
  // file-name part, Date its modification time, Mime RMime or the type its
  // extension gives. Throws std::runtime_error when it cannot be read.
  TMemFile(const std::string& FPath, bool RFile, std::string_view RMime);
  // A built-in file of any embedded list (the admin console's, for one),
  // used in place: its name, its MIME type, the program file's date.
  explicit TMemFile(const TEmbeddedFile& File);
  TMemFile(const TMemFile&) = delete;
  TMemFile& operator=(const TMemFile&) = delete;

  const std::string& Name() const { return FName; }
  const std::string& Mime() const { return FMime; }
  // "Resource" or "File".
  const std::string& Source() const { return FSource; }
  // Modification time in seconds since the epoch (0 when unknown).
  time_t Date() const { return FDate; }
  uint32_t Crc() const { return FCrc; }
  uint32_t Size() const { return FSize; }
  // The first byte; valid as long as this object lives.
  const unsigned char* Mem() const { return FMem; }
  std::string_view Bytes() const { return {reinterpret_cast<const char*>(FMem), FSize}; }

 private:
  std::unique_ptr<unsigned char[]> FOwned;  // a file's bytes; empty for a resource
  const unsigned char* FMem = nullptr;
  uint32_t FSize = 0;
  uint32_t FCrc = 0;
  time_t FDate = 0;
  std::string FMime;
  std::string FName;
  std::string FSource;
};

// The bytes of one TMemFile lent to one response without a copy: it keeps the
// file alive (shared ownership) and exposes its bytes. Made per request, freed
// with the response; it never frees the file's bytes itself.
class TSendStream {
 public:
  explicit TSendStream(std::shared_ptr<const TMemFile> File) : FFile(std::move(File)) {}
  const unsigned char* Data() const { return FFile->Mem(); }
  size_t Size() const { return FFile->Size(); }
  std::string_view View() const { return FFile->Bytes(); }
  const TMemFile& File() const { return *FFile; }

 private:
  std::shared_ptr<const TMemFile> FFile;
};

// Modification time of the running program file (seconds since the epoch;
// 0 when unknown). Read once and remembered.
time_t ProgramFileDate();


// Width and height of a PNG, GIF or JPEG image read from its header; false
// when the bytes are none of those or are cut short.
bool ImageDimensions(std::string_view Bytes, int& Width, int& Height, std::string* Format = nullptr);
