// The console's server-side file browser and its downloads.
//
// Every decision on where a profile may look is taken on canonical paths
// (symlinks and ".." resolved) by whole path components, through
// CanonicalPathInside, so a name such as "../..", a symlink inside the data
// folder or a neighbour folder sharing its prefix never leads out of it.
// Paths use "/" and a listed Path ends with "/"; the root "/" is the one
// entry of the drive list (an empty Path).
#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "server/admin/admin_session.h"
#include "server/admin/admin_system.h"
#include "server/admin/console_files.h"
#include "server/core/global_var.h"
#include "server/core/random_source.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace fs = std::filesystem;

namespace {

const TAdminCommandRow kBrowseRows[] = {
    {"SystemBrowseDownload", &TAdminSession::SystemBrowseDownload},
    {"SystemBrowseStart", &TAdminSession::SystemBrowseStart},
    {"SystemEditBrowse", &TAdminSession::SystemEditBrowse},
};

// The canonical form of an existing folder with a trailing "/", or "".
std::string CanonicalFolder(const std::string& Path) {
  std::error_code ec;
  if (Path.empty() || !fs::is_directory(Path, ec)) return "";
  fs::path c = fs::canonical(Path, ec);
  if (ec) return "";
  std::string s = c.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string DataFolderCanonical() {
  std::string c = CanonicalFolder(GlobalVar.DataFolder());
  return c.empty() ? GlobalVar.DataFolder() : c;
}

// Folder part (up to and including the last "/") and name part of a path.
void SplitPath(const std::string& Path, std::string& Folder, std::string& Name) {
  const size_t at = Path.rfind('/');
  Folder = at == std::string::npos ? std::string() : Path.substr(0, at + 1);
  Name = at == std::string::npos ? Path : Path.substr(at + 1);
}

// "YYYY-MM-DD HH:MM" of a modification time in local time.
std::string FileTimeText(time_t When) {
  struct tm local {};
  char text[32];
  if (localtime_r(&When, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) != 16)
    return "";
  return text;
}


// Whether a browser of Type chooses a console file (an export or an
// import); the others browse, pick a folder, or fill a setting.
bool ChoosesConsoleFile(const std::string& Type) {
  static const char* const kOthers[] = {"DataFolder", "Property", "Folder", "File", "Graphic", "Lookup"};
  if (Type.empty()) return false;
  for (const char* other : kOthers)
    if (Type == other) return false;
  return true;
}

}  // namespace

std::span<const TAdminCommandRow> AdminSystemBrowseCommands() { return kBrowseRows; }

void TAdminSession::SystemBrowse(const std::string& Title, const std::string& Type, std::string Path,
                                 const std::string& Select) {
  Path = CanonicalFolder(Path);
  const bool all = AdminRead("sysAllFolders");
  const std::string data = DataFolderCanonical();
  // The registry store holds the instance's secrets: no profile lists it.
  if (!Path.empty() && InsideRegistryStore(Path)) Path = data;
  if (!all) {
    if (!AdminRead("sysDataFolder")) return;
    if (Path.empty() || !CanonicalPathInside(Path, data)) Path = data;
  }
  TStringList names, sizes, dates;
  auto add = [&](const std::string& n, const std::string& s, const std::string& d) {
    names.Add(n);
    sizes.Add(s);
    dates.Add(d);
  };
  if (Path.empty()) {
    add("/", "<drive>", "");
  } else {
    if (all || Path != data) {
      if (Path != "/") add("\\", "<root>", "");
      add("..", "<parent>", "");
    }
    TStringList fileNames, fileSizes, fileDates;
    // One pass of the folder, each entry looked up relative to it (no path
    // walk per file): a folder of thousands is listed in one frame.
    if (DIR* dir = ::opendir(Path.c_str())) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        const bool known = e->d_type == DT_DIR || ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0;
        if (e->d_type == DT_DIR || (known && S_ISDIR(st.st_mode))) {
          add(name, "<folder>", "");
        } else if (Type != "Folder") {
          fileNames.Add(name);
          fileSizes.Add(std::to_string(known && S_ISREG(st.st_mode) ? st.st_size : 0));
          fileDates.Add(known ? FileTimeText(st.st_mtime) : std::string());
        }
      }
      ::closedir(dir);
    }
    for (size_t i = 0; i < fileNames.Count(); ++i) add(fileNames[i], fileSizes[i], fileDates[i]);
  }
  TStringList p;
  p.Add(R"(Command="SystemBrowse")");
  PacketAddText(p, "Title", Title);
  PacketAddText(p, "Path", Path);
  PacketAddText(p, "Select", Select);
  PacketAddText(p, "Type", Type);
  p.Add("Count=" + std::to_string(names.Count()));
  p.Add("Name=" + ListToJSONArray(names, true));
  p.Add("Size=" + ListToJSONArray(sizes, true));
  p.Add("Date=" + ListToJSONArray(dates, true));
  SendPacket(p);
}

void TAdminSession::SystemBrowseStart(const TStringList& Packet) {
  std::string path = Packet.Values("Path");
  if (AdminRead("sysAllFolders")) {
    if (path.empty()) path = DataFolderCanonical();
  } else if (AdminRead("sysDataFolder")) {
    path = DataFolderCanonical();
  } else {
    return AdminMessage("You do not have folder browse rights on the server");
  }
  // Console files live in the data folder's Export folder alone: an export
  // or import that would start at the root, where none may be written, starts
  // there instead.
  const std::string type = Packet.Values("Type");
  if (ChoosesConsoleFile(type) && path == DataFolderCanonical()) {
    const std::string files = CanonicalFolder(path + kConsoleFileFolder);
    if (!files.empty()) path = files;
  }
  std::string folder, name;
  SplitPath(path, folder, name);
  SystemBrowse(Packet.Values("Title"), type, folder, name);
}

void TAdminSession::SystemEditBrowse(const TStringList& Packet) {
  const std::string title = Packet.Values("Title"), type = Packet.Values("Type");
  std::string path = Packet.Values("Path");
  const std::string name = Packet.Values("Name");
  if (name == "..") {
    if (path == "/") return SystemBrowse(title, type, "", "/");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string folder, last;
    SplitPath(path, folder, last);
    return SystemBrowse(title, type, folder, last);
  }
  if (name == "\\") return SystemBrowse(title, type, "/", "..");
  SystemBrowse(title, type, path + name, "..");
}

void TAdminSession::SystemBrowseDownload(const TStringList& Packet) {
  if (!AdminRead("sysDownload")) return AdminMessage("You do not have download rights on the server");
  const bool all = AdminRead("sysAllFolders");
  if (!all && !AdminRead("sysDataFolder")) return;
  std::string path = Trim(Packet.Values("Path"));
  const std::string name = Trim(Packet.Values("Name"));
  if (path.empty() || name.empty()) return;
  if (path.find("..") != std::string::npos || name.find("..") != std::string::npos) return;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return;
  if (path.back() != '/') path += '/';
  const std::string file = path + name;
  std::error_code ec;
  const std::string canonical = fs::weakly_canonical(file, ec).string();
  if (ec) return;
  if (!all && !CanonicalPathInside(canonical, DataFolderCanonical())) return;
  // The stores (and their journals) hold every stored verifier, SSL the
  // private key, the logs and histories every player's traces: they leave
  // only with the Administrator; the registry store with nobody.
  if (InsideRegistryStore(canonical) || (!FileRightsOf(*this).Administrator && IsPrivateServerPath(canonical)))
    return AdminMessage("Access denied");
  if (!fs::is_regular_file(canonical, ec)) return AdminMessage("File not found: " + file);
  const std::string key = RandomHex(10);
  SetDownload(key + "=" + canonical);
  TStringList p;
  p.Add(R"(Command="SystemBrowseDownload")");
  PacketAddText(p, "HRef", "AdminDownload?Key=" + key);
  PacketAddText(p, "Name", name);
  SendPacket(p);
}
