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

// Folders 0700, everything else 0600, below Root and Root itself; symbolic
// links are neither followed nor changed (chmod would reach their targets).
void MakePrivate(const std::filesystem::path& Root) {
  namespace fs = std::filesystem;
  auto tighten = [](const fs::path& p, fs::file_status st) {
    const fs::perms want = st.type() == fs::file_type::directory ? fs::perms::owner_all
                                                                   : fs::perms::owner_read | fs::perms::owner_write;
    if (st.type() == fs::file_type::symlink || st.permissions() == want) return;
    std::error_code ec;
    fs::permissions(p, want, fs::perm_options::replace, ec);
  };
  std::error_code ec;
  const fs::file_status root = fs::symlink_status(Root, ec);
  if (ec || root.type() != fs::file_type::directory) return;
  tighten(Root, root);
  for (fs::recursive_directory_iterator it(Root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const fs::file_status st = it->symlink_status(sec);
    if (!sec) tighten(it->path(), st);
  }
}

}  // namespace

void MakeDataFolderPrivate(const std::string& DataFolder, const std::string& RegistryRoot) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A snapshot left by a crash holds a whole store: gone before anything else.
  fs::remove_all(fs::path(DataFolder) / kSnapshotFolder, ec);
  MakePrivate(DataFolder);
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
