// The crash-protection file's and the hand-history file's writers, shared by
// every kind of table.
//
// File format (UTF-8): the byte-order mark EF BB BF, then one line per player,
// name "=" amount (CurrToText), each line ended by CR LF.
//
// The file is replaced atomically: the new bytes go to Path + ".tmp" in the
// same folder, which is flushed to disk (fsync), renamed over Path, and the
// folder flushed; a process killed at any point leaves either the old file or
// the new one, whole. Pure file work; safe from any thread for distinct paths.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The file's bytes for these lines.
std::string CrashListBytes(const std::vector<std::string>& Lines);
// Replaces Path with Bytes as described. Throws std::runtime_error with the
// system's message on failure: the old file then stays as it was, except
// for TFileNotDurable, thrown when only the folder's flush failed: the new
// file is in place (what a killed process leaves), but a power cut may
// still bring back the old one.
struct TFileNotDurable : std::runtime_error {
  using std::runtime_error::runtime_error;
};
void WriteFileAtomic(const std::string& Path, const std::string& Bytes);
// Removes Path (one already absent is removed) and flushes its folder: until
// that flush a power cut may bring the file back, so nothing that depends on
// its absence may commit before this returns. Throws std::runtime_error when
// the file could not be removed (it stays as it was), TFileNotDurable when
// only the folder's flush failed (the file is gone for a killed process, not
// yet for a power cut).
void RemoveFileDurable(const std::string& Path);

// A table's hand-history file, for every kind of table: data folder +
// "HandHistory/HH" + Date + " " + the file-name-escaped table ID + ".txt".
// Each line is Text (a line break inside it written as " - ") + CR LF; the
// file stays open between lines. A file that does not exist yet is created,
// its folder too, with the UTF-8 byte-order mark. A file that could not be
// opened stays closed, so the next line tries again.
// Not locked: its owner serialises the calls (the table's write lock).
class THandHistoryFile {
 public:
  THandHistoryFile() = default;
  THandHistoryFile(const THandHistoryFile&) = delete;
  THandHistoryFile& operator=(const THandHistoryFile&) = delete;
  ~THandHistoryFile() { Close(); }

  // Appends Text to the file of day Date of table TableID; answers the
  // error text ("" when written), which the caller logs through LogError
  // once it holds no lock.
  std::string Append(std::string_view Date, std::string_view TableID, std::string_view Text);
  static void LogError(std::string_view TableID, std::string_view Error);
  void Close();
  bool IsOpen() const { return handle_ >= 0; }

 private:
  int handle_ = -1;
};

// Test seam: called with the path at each rewrite of a ring table's crash
// file, before the file changes (a kill there tests the gap between a money
// move queued to Accounts.db and the file that shows it). Set it only while
// no table thread runs; empty in production.
std::function<void(const std::string& Path)>& RingCrashWriteHook();
// Test seam: called with the folder after each flush of it that succeeded
// (WriteFileAtomic, RemoveFileDurable), on the flushing thread: the folder
// as it is then is what a power cut leaves until the next flush. Set it
// only while no table thread runs; empty in production.
std::function<void(const std::string& Folder)>& CrashFolderFlushedHook();
