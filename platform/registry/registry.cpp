/*
 * Keeps registry values as plain files, turning each key into a folder path with KeyPath and
 * vetting value names with CheckName before touching the disk. Nothing is cached, so a change made
 * by another process shows at the next call. Writes and deletions take one process-wide mutex,
 * shared by every TRegistry object; reads take none and rely on the rename in WriteString to find
 * a whole value.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

// Reads errno, so call it before anything else can change that.
std::string ErrText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// write may take only part of the data: if 60 of 100 bytes go out, off becomes 60 and the next
// call offers the other 40.
void WriteAll(int fd, const std::string& data, const std::string& path) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ERegistryError(ErrText("Cannot write", path));
    }
    off += static_cast<size_t>(n);
  }
}

}  // namespace

TRegistry::TRegistry() : root_(RegistryRoot()) {}
TRegistry::TRegistry(std::string root) : root_(std::move(root)) {}

std::string TRegistry::RegistryRoot() {
  // A variable that is set but empty counts as unset, here and for XDG_CONFIG_HOME.
  if (const char* r = std::getenv("DV_REGISTRY_ROOT"); r != nullptr && *r != '\0') return r;
  if (::geteuid() == 0) return "/var/lib/dorvik7/registry";
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
    return std::string(x) + "/dorvik7/registry";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.config/dorvik7/registry";
}

// Names starting with ".tmp." are refused because WriteString uses that prefix for its temporary
// files and ValueNames hides them.
void TRegistry::CheckName(const std::string& name) {
  // A value name is one path element: never let it climb out of its key.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos || name.rfind(".tmp.", 0) == 0)
    throw ERegistryError("Invalid registry value name: " + name);
}

// Empty parts are dropped, so "a\b//c" becomes root_ + "/a/b/c", and an empty key is the root
// itself. Throws on "." and ".." parts.
std::string TRegistry::KeyPath(const std::string& key) const {
  std::string k = key;
  std::replace(k.begin(), k.end(), '\\', '/');
  std::string out = root_;
  std::stringstream ss(k);
  std::string part;
  while (std::getline(ss, part, '/')) {
    if (part.empty()) continue;
    if (part == "." || part == "..") throw ERegistryError("Invalid registry key: " + key);
    out += "/" + part;
  }
  return out;
}

bool TRegistry::KeyExists(const std::string& key) const {
  std::error_code ec;
  return fs::is_directory(KeyPath(key), ec);
}

// Succeeds when the key already exists. It takes no lock, since WriteString calls it while holding
// the mutex, which is not recursive.
void TRegistry::CreateKey(const std::string& key) const {
  std::string path = KeyPath(key);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec || !fs::is_directory(path)) throw ERegistryError("Cannot create registry key " + path + ": " + ec.message());
  ::chmod(path.c_str(), 0700);
}

bool TRegistry::DeleteKey(const std::string& key) const {
  std::lock_guard<std::mutex> g(WriteMutex());
  std::error_code ec;
  std::string path = KeyPath(key);
  if (!fs::is_directory(path, ec)) return false;
  // On error remove_all returns the largest uintmax_t, which also passes "> 0", so ec must be
  // tested too.
  return fs::remove_all(path, ec) > 0 && !ec;
}

bool TRegistry::ValueExists(const std::string& key, const std::string& name) const {
  CheckName(name);
  std::error_code ec;
  return fs::is_regular_file(KeyPath(key) + "/" + name, ec);
}

std::optional<std::string> TRegistry::ReadString(const std::string& key, const std::string& name) const {
  CheckName(name);
  std::ifstream in(KeyPath(key) + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // Tests in, not ss: inserting an empty file sets failbit on ss, yet an empty value is valid and
  // must read as "".
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

// The default stands in only for a missing or unreadable value; an empty one is returned as it is.
std::string TRegistry::ReadString(const std::string& key, const std::string& name, const std::string& def) const {
  auto v = ReadString(key, name);
  return v ? *v : def;
}

void TRegistry::WriteString(const std::string& key, const std::string& name, const std::string& value) const {
  CheckName(name);
  std::lock_guard<std::mutex> g(WriteMutex());
  CreateKey(key);
  std::string dir = KeyPath(key);
  std::string final_path = dir + "/" + name;
  // The temporary file sits in the key's own folder because rename cannot cross file systems.
  std::string tmpl = dir + "/.tmp." + name + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());  // mode 0600
  if (fd < 0) throw ERegistryError(ErrText("Cannot create", tmpl));
  std::string tmp(buf.data());
  try {
    WriteAll(fd, value, tmp);
    // Sync before the rename, or a crash could leave the final name on a file whose data never
    // reached the disk.
    if (::fsync(fd) != 0) throw ERegistryError(ErrText("Cannot sync", tmp));
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), final_path.c_str()) != 0) {
    // unlink may change errno, and ErrText must report why the rename failed.
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    throw ERegistryError(ErrText("Cannot replace", final_path));
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  // The new value is already in place here, so failing to open the folder is not reported as an
  // error.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

bool TRegistry::DeleteValue(const std::string& key, const std::string& name) const {
  CheckName(name);
  std::lock_guard<std::mutex> g(WriteMutex());
  return ::unlink((KeyPath(key) + "/" + name).c_str()) == 0;
}

// Lists the key's own files, not its sub-keys. A missing key gives an empty list, as ec ends the
// loop, and sorting is needed because directory order is unspecified.
std::vector<std::string> TRegistry::ValueNames(const std::string& key) const {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(KeyPath(key), ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (it->is_regular_file() && n.rfind(".tmp.", 0) != 0) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}
