// Instance settings: the fifteen values that decide how the server can be
// reached (ports, TLS, bound addresses, the console's path, whitelist,
// time-out and password), kept in the registry store under kDVRegistryKey,
// where the desktop manager edits them. The server copies them into its
// settings at every start, so a wrong value set in the console can never lock
// the administrator out.
//
// The same key names the data folder (DataFolder, written with its default
// when missing or empty) and records where the running server lies
// (ProgramPath). Every value is text; a missing value reads as its default, an
// existing empty one as the empty text (DataFolder excepted).
//
// The data folder holds the nine stores and the folders Audio, CrashProtect,
// Export, Graphics, HandHistory, Logs, SSL, TourneyResults and WebRoot, made
// here when missing. One server at a time may use a data folder: the folder
// itself and the lock file "DVService.lock" in it are held (flock) for the
// life of the process.
//
// Thread safety: ReadManagerSettings runs once, on the service thread, before
// any other thread of ours exists. TDataFolderLock is owned by that thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TRegistry;

// The fifteen values as read from the registry; lives only during start-up.
struct TManagerSettings {
  std::string AdminHash, AdminPath, AdminTimeout, AdminWhitelist, HTTPPort, WSPort, SSL, SSLKey,
      SSLPassword, SSLCert, SSLRoot, SSLRedirect, HTTPSPort, WSSPort, LocalIP;

  // Key and value of each field, in the order the values are read and copied.
  std::vector<std::pair<std::string, std::string>> Pairs() const;
};

// Sub-folders of the data folder, in the order they are made.
extern const char* const kDataSubFolders[9];

// The data folder's private folder of download snapshots.
inline constexpr const char* kSnapshotFolder = "Snapshots";

// Makes an install private whatever the umask it ran under before, touching
// only what the server owns: DataFolder itself 0700; its stores with their
// side files (-journal, -wal, -shm) and the lock file 0600; its sub-folders
// 0700, and everything in a sub-folder that was not private yet (an older
// release's) to 0700/0600; below RegistryRoot (when not empty) every folder
// 0700 and every file 0600. Other entries of DataFolder are left as they
// are, symbolic links are never followed or changed. Removes the snapshot
// folder first. Runs once at start, with the data folder locked.
void MakeDataFolderPrivate(const std::string& DataFolder, const std::string& RegistryRoot);

// Writes ProgramPath, reads DataFolder (writing the default back when it is
// missing or empty; a trailing '/' is added in memory only), reads the fifteen
// values with their defaults into Settings and makes the data folder with its
// sub-folders. Answers the data folder, ending in '/'. DefaultFolder replaces
// the shell's default data folder when not empty (tests).
// Throws (ERegistryError, std::filesystem::filesystem_error) when the registry
// or the folders cannot be written: the start-up then ends.
std::string ReadManagerSettings(const TRegistry& Registry, TManagerSettings& Settings,
                                const std::string& DefaultFolder = "");

// Writes the new AdminHash into the registry after a console login, so the next
// start copies the current hash back. False when the store cannot be written.
bool WriteRegistryAdminHash(const std::string& Hash);

// An exclusive lock on DataFolder itself and on DataFolder + "DVService.lock",
// held until destruction. The file keeps the holder's process ID as text, for
// the operator; replacing or removing it never frees the folder.
class TDataFolderLock {
 public:
  TDataFolderLock() = default;
  ~TDataFolderLock();
  TDataFolderLock(const TDataFolderLock&) = delete;
  TDataFolderLock& operator=(const TDataFolderLock&) = delete;

  // False, with Error set, when another process holds the lock or the file
  // cannot be made. REQUIRES: not yet acquired.
  bool Acquire(const std::string& DataFolder, std::string& Error);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int dir_ = -1;
};
