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

TDataFolderLock::~TDataFolderLock() { Release(); }

bool TDataFolderLock::Acquire(const std::string& DataFolder, std::string& Error) {
  const std::string path = DataFolder + "DVService.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    Error = "Cannot open the data folder's lock file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    char pid[32] = {};
    [[maybe_unused]] ssize_t n = ::pread(fd, pid, sizeof(pid) - 1, 0);
    ::close(fd);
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
  return true;
}

void TDataFolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing drops the flock
  fd_ = -1;
}
