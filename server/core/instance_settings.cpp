#include "server/core/instance_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/shell/special_folders.h"
#include "shared/instance_keys.h"

const char* const kDataSubFolders[9] = {"Audio",       "CrashProtect", "Export",
                                        "Graphics",    "HandHistory",  "Logs",
                                        "SSL",         "TourneyResults", "WebRoot"};

namespace {

// The struct's fields in the shared table's order.
std::string TManagerSettings::* const kFields[kInstanceKeyCount] = {
    &TManagerSettings::AdminHash,   &TManagerSettings::AdminPath, &TManagerSettings::AdminTimeout,
    &TManagerSettings::AdminWhitelist, &TManagerSettings::HTTPPort, &TManagerSettings::WSPort,
    &TManagerSettings::SSL,         &TManagerSettings::SSLKey,    &TManagerSettings::SSLPassword,
    &TManagerSettings::SSLCert,     &TManagerSettings::SSLRoot,   &TManagerSettings::SSLRedirect,
    &TManagerSettings::HTTPSPort,   &TManagerSettings::WSSPort,   &TManagerSettings::LocalIP};

}  // namespace

std::vector<std::pair<std::string, std::string>> TManagerSettings::Pairs() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(kInstanceKeyCount);
  for (size_t i = 0; i < kInstanceKeyCount; ++i) pairs.emplace_back(kInstanceKeys[i].Name, this->*kFields[i]);
  return pairs;
}

std::string ReadManagerSettings(const TRegistry& Registry, TManagerSettings& Settings,
                                const std::string& DefaultFolder) {
  const std::string key = kDVRegistryKey;
  Registry.CreateKey(key);
  Registry.WriteString(key, "ProgramPath", ProgramFilePath());

  std::string folder = Registry.ReadString(key, kDataFolderValue, "");
  if (folder.empty()) {
    folder = DefaultFolder.empty() ? DefaultDataFolder() : DefaultFolder;
    Registry.WriteString(key, kDataFolderValue, folder);
  } else if (folder.back() != '/') {
    folder += '/';  // in memory only: the operator's text stays as written
  }

  for (size_t i = 0; i < kInstanceKeyCount; ++i)
    Settings.*kFields[i] = Registry.ReadString(key, kInstanceKeys[i].Name, kInstanceKeys[i].Default);

  std::filesystem::create_directories(folder);
  for (const char* sub : kDataSubFolders) std::filesystem::create_directories(folder + sub);
  return folder;
}

bool WriteRegistryAdminHash(const std::string& Hash) {
  try {
    TRegistry().WriteString(kDVRegistryKey, "AdminHash", Hash);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

namespace fs = std::filesystem;

// The stores the server keeps in the data folder, each with the side files
// SQLite writes beside it.
const char* const kStoreFiles[] = {"System.db",    "Language.db", "RingGames.db",  "Tournaments.db", "EMailLists.db",
                                   "Blacklist.db", "Accounts.db", "PlayerData.db", "AdminData.db"};
const char* const kStoreSideFiles[] = {"", "-journal", "-wal", "-shm"};

// One entry to 0700 (a folder) or 0600 (anything else) unless it already is;
// a symbolic link is neither followed nor changed (chmod would reach its
// target). Answers whether the entry is a folder that was not private yet.
bool Tighten(const fs::path& p, fs::file_status st) {
  const bool folder = st.type() == fs::file_type::directory;
  const fs::perms want = folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
  if (st.type() == fs::file_type::symlink || st.type() == fs::file_type::not_found || st.permissions() == want)
    return false;
  std::error_code ec;
  fs::permissions(p, want, fs::perm_options::replace, ec);
  return folder;
}

bool Tighten(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  return !ec && Tighten(p, st);
}

// Root (a real folder) and everything below it: folders 0700, the rest 0600.
void TightenTree(const fs::path& Root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(Root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);
    if (!sec) Tighten(it->path(), st);
  }
}

void MakePrivate(const fs::path& Root) {
  std::error_code ec;
  const fs::file_status root = fs::symlink_status(Root, ec);
  if (ec || root.type() != fs::file_type::directory) return;
  Tighten(Root, root);
  TightenTree(Root);
}

}  // namespace

void MakeDataFolderPrivate(const std::string& DataFolder, const std::string& RegistryRoot) {
  std::error_code ec;
  const fs::path data(DataFolder);
  // A snapshot left by a crash holds a whole store: gone before anything else.
  fs::remove_all(data / kSnapshotFolder, ec);
  const fs::file_status root = fs::symlink_status(data, ec);
  if (!ec && root.type() == fs::file_type::directory) {
    // Only what the server owns: the data folder may be a shared place whose
    // other entries are the operator's, left as they are.
    Tighten(data, root);
    for (const char* store : kStoreFiles)
      for (const char* side : kStoreSideFiles) Tighten(data / (std::string(store) + side));
    Tighten(data / "DVService.lock");
    // The server writes its sub-folders' content private (umask 077); a
    // sub-folder found open was left by an older release, and only then is
    // what it holds walked. Every later start costs the same however many
    // hand histories there are.
    for (const char* sub : kDataSubFolders)
      if (Tighten(data / sub)) TightenTree(data / sub);
  }
  if (!RegistryRoot.empty()) MakePrivate(RegistryRoot);
}

TDataFolderLock::~TDataFolderLock() { Release(); }

bool TDataFolderLock::Acquire(const std::string& DataFolder, std::string& Error) {
  // The folder itself is locked: no file in it, which a console export or
  // an operator could replace or remove, decides whether it is in use. The
  // lock file beside it keeps the holder's ID and the flock the manager reads.
  int dir = ::open(DataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    Error = "Cannot open the data folder " + DataFolder + ": " + std::strerror(errno);
    return false;
  }
  const std::string path = DataFolder + "DVService.lock";
  int err = ::flock(dir, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  int fd = -1;
  if (err == 0) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) err = errno;
  }
  if (err != 0) {
    char pid[32] = {};
    const int read = fd >= 0 ? fd : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (read >= 0) {
      [[maybe_unused]] ssize_t n = ::pread(read, pid, sizeof(pid) - 1, 0);
      ::close(read);
    }
    ::close(dir);
    if (err == EWOULDBLOCK) {
      std::string holder(pid);
      Error = "The data folder " + DataFolder + " is in use by another DVService" +
              (holder.empty() ? std::string() : " (process " + holder + ")");
    } else {
      Error = "Cannot lock the data folder " + DataFolder + ": " + std::strerror(err);
    }
    return false;
  }
  std::string me = std::to_string(::getpid());
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t n = ::pwrite(fd, me.data(), me.size(), 0);
  }
  fd_ = fd;
  dir_ = dir;
  return true;
}

void TDataFolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing drops the flocks
  ::close(dir_);
  fd_ = dir_ = -1;
}
