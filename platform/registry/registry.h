// The registry store shared by DVService and DVManager.
//
// A file-backed stand-in for the machine-wide registry: a key is a folder
// below the root, a value is a file in that folder named after the value and
// holding its text (UTF-8, no line end added). Operators and tests read and
// set values with `cat` and `printf`.
//
// Root: $DV_REGISTRY_ROOT, else /var/lib/dorvik7/registry for root, else
// ${XDG_CONFIG_HOME:-~/.config}/dorvik7/registry. Key paths use '/' (a '\'
// is accepted and turned into '/').
//
// Writes are atomic: a temporary file in the key's folder is written,
// fsync'ed and renamed over the value, so a reader (or a crash) never sees half
// a value. Value files are mode 0600 (AdminHash and SSLPassword are secrets),
// key folders 0700. Writers inside one process are serialised by one mutex;
// different processes rely on the atomic rename.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Well-known keys.
inline constexpr const char* kDVRegistryKey = "Software/Quennel/Dorvik 7";
inline constexpr const char* kDVServiceKey = "SYSTEM/CurrentControlSet/Services/Dorvik7";

class ERegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegistry {
 public:
  // Uses RegistryRoot() unless a root is given.
  TRegistry();
  explicit TRegistry(std::string root);

  static std::string RegistryRoot();
  const std::string& Root() const { return root_; }

  bool KeyExists(const std::string& key) const;
  // Creates the key (and its parents). Throws ERegistryError on failure.
  void CreateKey(const std::string& key) const;
  // Removes the key with its values and sub-keys; false when absent or on error.
  bool DeleteKey(const std::string& key) const;

  bool ValueExists(const std::string& key, const std::string& name) const;
  // The value's text, or nothing when the value (or key) is missing or unreadable.
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;
  // Value or `def` when missing.
  std::string ReadString(const std::string& key, const std::string& name, const std::string& def) const;
  // Creates the key when needed and replaces the value atomically.
  // Throws ERegistryError on failure.
  void WriteString(const std::string& key, const std::string& name, const std::string& value) const;
  bool DeleteValue(const std::string& key, const std::string& name) const;
  // Names of the values of a key, sorted.
  std::vector<std::string> ValueNames(const std::string& key) const;

 private:
  std::string KeyPath(const std::string& key) const;
  static void CheckName(const std::string& name);
  std::string root_;
};
