// Helpers for the store tests: a temporary data folder, a capture of the
// stores' error lines, and file checksums.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed on destruction.
class TTempDataFolder {
 public:
  TTempDataFolder();
  ~TTempDataFolder();
  TTempDataFolder(const TTempDataFolder&) = delete;
  TTempDataFolder& operator=(const TTempDataFolder&) = delete;
  // The folder, ending in '/'.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Registers a sink that collects the store error lines while it lives.
class TStoreErrorCapture {
 public:
  TStoreErrorCapture();
  ~TStoreErrorCapture();
  TStoreErrorCapture(const TStoreErrorCapture&) = delete;
  TStoreErrorCapture& operator=(const TStoreErrorCapture&) = delete;
  std::vector<std::string> Lines() const;
  void Clear();
};

// SHA-256 of a file's bytes, as hexadecimal ("" when unreadable).
std::string FileChecksum(const std::string& path);

// Runs the sqlite3 command-line tool on `path` with `sql`; answers its output.
std::string SQLiteTool(const std::string& path, const std::string& sql);
