#include "server/core/instance_settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/shell/special_folders.h"

const char* const kDataSubFolders[9] = {"Audio",       "CrashProtect", "Export",
                                        "Graphics",    "HandHistory",  "Logs",
                                        "SSL",         "TourneyResults", "WebRoot"};

std::vector<std::pair<std::string, std::string>> TManagerSettings::Pairs() const {
  return {{"AdminHash", AdminHash},     {"AdminPath", AdminPath},   {"AdminTimeout", AdminTimeout},
          {"AdminWhitelist", AdminWhitelist}, {"HTTPPort", HTTPPort}, {"WSPort", WSPort},
          {"SSL", SSL},                 {"SSLKey", SSLKey},         {"SSLPassword", SSLPassword},
          {"SSLCert", SSLCert},         {"SSLRoot", SSLRoot},       {"SSLRedirect", SSLRedirect},
          {"HTTPSPort", HTTPSPort},     {"WSSPort", WSSPort},       {"LocalIP", LocalIP}};
}

std::string ReadManagerSettings(const TRegistry& Registry, TManagerSettings& Settings,
                                const std::string& DefaultFolder) {
  const std::string key = kDVRegistryKey;
  Registry.CreateKey(key);
  Registry.WriteString(key, "ProgramPath", ProgramFilePath());

  std::string folder = Registry.ReadString(key, "DataFolder", "");
  if (folder.empty()) {
    folder = DefaultFolder.empty() ? DefaultDataFolder() : DefaultFolder;
    Registry.WriteString(key, "DataFolder", folder);
  } else if (folder.back() != '/') {
    folder += '/';  // in memory only: the operator's text stays as written
  }

  auto read = [&](const char* name, const char* def) { return Registry.ReadString(key, name, def); };
  Settings.AdminHash = read("AdminHash", "");
  Settings.AdminPath = read("AdminPath", "admin");
  Settings.AdminTimeout = read("AdminTimeout", "0");
  Settings.AdminWhitelist = read("AdminWhitelist", "");
  Settings.HTTPPort = read("HTTPPort", "80");
  Settings.WSPort = read("WSPort", "8080");
  Settings.SSL = read("SSL", "No");
  Settings.SSLKey = read("SSLKey", "");
  Settings.SSLPassword = read("SSLPassword", "");
  Settings.SSLCert = read("SSLCert", "");
  Settings.SSLRoot = read("SSLRoot", "");
  Settings.SSLRedirect = read("SSLRedirect", "No");
  Settings.HTTPSPort = read("HTTPSPort", "443");
  Settings.WSSPort = read("WSSPort", "8443");
  Settings.LocalIP = read("LocalIP", "All");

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
