// The console's file layer (see console_files.h).
#include "server/admin/console_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/registry/registry.h"
#include "server/admin/admin_session.h"
#include "server/core/global_var.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_writerMu;
std::function<bool(int, std::string_view)> g_writer;  // guarded by g_writerMu

// write may take fewer bytes than it is given, so the rest is offered again: if 4 of 10 bytes are
// taken, the next call gets the remaining 6. A result of 0 or less ends the attempt with false.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The writer is copied under the lock but called outside it, so a slow write does not block
// SetConsoleFileWriter. With no writer set, WriteAll does the work.
bool Write(int fd, std::string_view bytes) {
  std::function<bool(int, std::string_view)> w;
  {
    std::lock_guard g(g_writerMu);
    w = g_writer;
  }
  return w ? w(fd, bytes) : WriteAll(fd, bytes);
}

// Compares whole path components, so "/data2/x" is not inside "/data", as a plain prefix test
// would claim. The folder counts as inside itself. Links and ".." are not resolved here; both
// paths must already be canonical.
bool Inside(const fs::path& File, const fs::path& Folder) {
  auto f = File.begin();
  for (auto d = Folder.begin(); d != Folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // the trailing separator
    if (f == File.end() || *f != *d) return false;
  }
  return true;
}

// Picks the length by the size of the code point. U+20AC takes three bytes: 0xE0 | 2, 0x80 | 0x02
// and 0x80 | 0x2C, giving E2 82 AC.
void AppendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Expects the bytes after the byte order mark. An odd last byte is dropped, and a surrogate
// without its partner becomes U+FFFD.
std::string FromUTF16(std::string_view b, bool LittleEndian) {
  std::string out;
  auto unit = [&](size_t i) -> uint32_t {
    auto lo = static_cast<unsigned char>(b[i]), hi = static_cast<unsigned char>(b[i + 1]);
    return LittleEndian ? (hi << 8 | lo) : (lo << 8 | hi);
  };
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
      uint32_t v = unit(i + 2);
      if (v >= 0xDC00 && v < 0xE000) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2
        // then skips the second half, which would otherwise be read again as a lone surrogate.
        AppendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUTF8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
  }
  return out;
}

// n is the number of continuation bytes the lead byte asks for. "caf" followed by E9 fails, since
// E9 needs two more bytes and the text ends; DecodeConsoleText then reads it as Windows-1252.
bool ValidUTF8(std::string_view b) {
  for (size_t i = 0; i < b.size();) {
    const auto c = static_cast<unsigned char>(b[i]);
    size_t n = 0;
    if (c >= 0x80) {
      if (c >= 0xC2 && c < 0xE0) n = 1;
      else if (c >= 0xE0 && c < 0xF0) n = 2;
      else if (c >= 0xF0 && c < 0xF5) n = 3;
      else return false;
      if (i + n >= b.size()) return false;
      for (size_t k = 1; k <= n; ++k)
        if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

// Windows-1252's 0x80..0x9F; the rest of the high half is Latin-1.
constexpr uint16_t kCP1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Every byte has a result, so this decoding cannot fail, which makes it fit as the last resort.
// Byte 0x80 takes table entry 0, U+20AC.
std::string FromCP1252(std::string_view b) {
  std::string out;
  for (char ch : b) {
    auto c = static_cast<unsigned char>(ch);
    AppendUTF8(out, c >= 0x80 && c < 0xA0 ? kCP1252[c - 0x80] : c);
  }
  return out;
}

}  // namespace

// The values fill TFileRights by position, so their order must follow its fields.
TFileRights FileRightsOf(const TAdminSession& Session) {
  return {Session.AdminRead("sysDataFolder"), Session.AdminRead("sysAllFolders"),
          Session.UserName() == "Administrator"};
}

// Tests the end of the name without case, so "Accounts.DB-WAL" counts too. The last three endings
// are the side files SQLite keeps next to a database.
bool IsStoreFileName(std::string_view Name) {
  const std::string lower = AsciiLower(Name);
  for (std::string_view end : {".db", ".db-journal", ".db-wal", ".db-shm"})
    if (lower.size() >= end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0) return true;
  return false;
}

bool InsideRegistryStore(const std::string& Canonical) {
  const std::string root = TRegistry::RegistryRoot();
  return !root.empty() && CanonicalPathInside(Canonical, root);
}

namespace {

// Whether Canonical is the data folder or lies below it; First is then the
// first component below it ("" for the folder itself) and Leaf whether that
// component is the last one (a file directly in the data folder).
bool DataFolderPart(const std::string& Canonical, std::string& First, bool& Leaf) {
  First.clear();
  Leaf = false;
  std::error_code ec;
  if (GlobalVar.DataFolder().empty()) return false;
  // weakly_canonical resolves links in the part of the path that exists and accepts a remainder
  // that does not, so a file yet to be created can be tested.
  const fs::path data = fs::weakly_canonical(fs::path(GlobalVar.DataFolder()), ec);
  const fs::path file(Canonical);
  if (ec || !Inside(file, data)) return false;
  auto f = file.begin();
  // Steps past the data folder's own components. With "/srv/data", the file "/srv/data/Logs/a.txt"
  // gives First "Logs" and Leaf false, while "/srv/data/a.txt" gives First "a.txt" and Leaf true.
  for (auto d = data.begin(); d != data.end() && f != file.end(); ++d)
    if (!d->empty()) ++f;
  if (f != file.end()) {
    First = f->string();
    Leaf = std::next(f) == file.end();
  }
  return true;
}

}  // namespace

bool IsServerOwnedPath(const std::string& Canonical) {
  if (IsStoreFileName(fs::path(Canonical).filename().string()) || InsideRegistryStore(Canonical)) return true;
  // Inside the data folder only the export folder takes console files: the
  // root holds the lock file and the stores, the other folders what the
  // server writes, reads back or serves to players (Graphics, Audio).
  std::string first;
  bool leaf = false;
  // The leaf test also refuses a plain file that bears the export folder's own name. For the data
  // folder itself First is empty, so it is refused as well.
  return DataFolderPart(Canonical, first, leaf) && (first != kConsoleFileFolder || leaf);
}

// Narrower than IsServerOwnedPath: below the data folder, only stores and the contents of the
// listed folders count. A picture under Graphics is server owned but not private.
bool IsPrivateServerPath(const std::string& Canonical) {
  if (IsStoreFileName(fs::path(Canonical).filename().string()) || InsideRegistryStore(Canonical)) return true;
  std::string first;
  bool leaf = false;
  if (!DataFolderPart(Canonical, first, leaf) || leaf) return false;
  // Compared without case: a case-folding file system would take "logs/"
  // for the real one.
  first = AsciiLower(first);
  for (const char* owned : {"crashprotect", "ssl", "logs", "handhistory", "tourneyresults", "snapshots"})
    if (first == owned) return true;
  return false;
}

// Resolves both paths itself, so callers may pass them raw; a path that cannot be resolved counts
// as outside.
bool CanonicalPathInside(const std::string& Path, const std::string& Folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(Path, ec);
  if (ec) return false;
  const fs::path f = fs::weakly_canonical(Folder, ec);
  return !ec && Inside(p, f);
}

// Answers "" when the path is allowed, otherwise the refusal to show. Callers must go on with
// Canonical, not File, so that they open the very path that was checked. AllFolders skips the data
// folder test, but not the resolving.
std::string ConfineConsolePath(const std::string& File, const TFileRights& Rights, std::string& Canonical) {
  static const std::string kNoRights = "You do not have folder browse rights on the server";
  if (!Rights.DataFolder && !Rights.AllFolders) return kNoRights;
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(fs::path(File), ec);
  if (ec || File.empty()) return "Error saving " + File;
  Canonical = canonical.string();
  if (Rights.AllFolders) return "";
  fs::path data = fs::weakly_canonical(fs::path(GlobalVar.DataFolder()), ec);
  if (ec || GlobalVar.DataFolder().empty() || !Inside(canonical, data)) return kNoRights;
  return "";
}

std::string WriteConsoleFile(const std::string& File, const TFileRights& Rights, std::string_view Overwrite,
                             const TStringList& Lines, bool Bom) {
  std::string text = Bom ? "\xEF\xBB\xBF" : "";
  // Each line gets its own "\r\n", the last one included.
  for (const std::string& line : Lines) text += line + "\r\n";
  return WriteConsoleText(File, Rights, Overwrite, text);
}

std::string WriteConsoleText(const std::string& File, const TFileRights& Rights, std::string_view Overwrite,
                             std::string_view text) {
  std::string path;
  if (std::string refused = ConfineConsolePath(File, Rights, path); !refused.empty()) return refused;
  const std::string failed = "Error saving " + File;
  const bool store = IsStoreFileName(fs::path(path).filename().string());
  struct stat st{};
  // An existing target needs the exact text "Yes" and must be a regular file. A new name skips
  // this block, so a new ".db" file is refused by the IsServerOwnedPath test below.
  if (::stat(path.c_str(), &st) == 0) {
    if (Overwrite != "Yes") return "You did not give permission to overwrite existing file";
    if (store) return "Cannot overwrite database (.db) files";
    if (!S_ISREG(st.st_mode)) return failed;
  }
  if (IsServerOwnedPath(path)) return "Access denied";
  // A name of its own (mkstemp: mode 0600, never an existing file), so two
  // exports to one target never write into each other's temporary file.
  std::string temp = path + ".tmpXXXXXX";
  // mkostemp writes the chosen name back into temp. The file sits beside its target, so the rename
  // stays within one file system and replaces the target in one step.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failed;
  // The data is flushed before the rename, so the target's name is not moved to a file whose bytes
  // are still unwritten.
  bool ok = Write(fd, text) && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even when the write
  // failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return failed;
  }
  return "";
}

// A byte order mark decides the encoding; without one, valid UTF-8 is taken as it is and anything
// else as Windows-1252.
TStringList DecodeConsoleText(std::string_view b) {
  std::string text;
  if (b.substr(0, 3) == "\xEF\xBB\xBF")
    text = std::string(b.substr(3));
  else if (b.substr(0, 2) == "\xFF\xFE")
    text = FromUTF16(b.substr(2), true);
  else if (b.substr(0, 2) == "\xFE\xFF")
    text = FromUTF16(b.substr(2), false);
  else
    text = ValidUTF8(b) ? std::string(b) : FromCP1252(b);
  TStringList lines;
  size_t start = 0;
  // "\r\n", a lone "\r" and a lone "\n" each end a line. "a\r\n\r\nb" gives "a", "" and "b"; a
  // break at the very end adds no empty line.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.Add(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.Add(text.substr(start));
  return lines;
}

TStringList ConsoleRecord(std::string_view Line) { return JSONToList(Line, false, true); }

std::string ConfineConsoleReadPath(const std::string& File, const TFileRights& Rights, std::string& Canonical) {
  // The shared check words its failure for saving, so that one message is reworded for loading;
  // other refusals pass unchanged.
  if (std::string refused = ConfineConsolePath(File, Rights, Canonical); !refused.empty())
    return refused.rfind("Error saving ", 0) == 0 ? "Error loading " + File : refused;
  // An import reads what an export could have written, and nothing else:
  // not the stores, keys, logs or histories, whoever asks.
  return IsServerOwnedPath(Canonical) ? "Access denied" : "";
}

// Lines is replaced only on success; after an error the caller's list is as it was.
std::string ReadConsoleFile(const std::string& File, const TFileRights& Rights, TStringList& Lines) {
  std::string path;
  if (std::string refused = ConfineConsoleReadPath(File, Rights, path); !refused.empty()) return refused;
  struct stat st{};
  std::ifstream in(path, std::ios::binary);
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !in) return "Error loading " + File;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  // Every import file is text: a NUL byte outside UTF-16 marks a binary file.
  const bool utf16 = text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
  // UTF-16 is exempt because its plain ASCII characters each carry a zero byte.
  if (!utf16 && text.find('\0') != std::string::npos) return "Error loading " + File;
  Lines = DecodeConsoleText(text);
  return "";
}

// An empty Writer brings back WriteAll. A write already under way keeps the copy it took.
void SetConsoleFileWriter(std::function<bool(int Fd, std::string_view Bytes)> Writer) {
  std::lock_guard g(g_writerMu);
  g_writer = std::move(Writer);
}
