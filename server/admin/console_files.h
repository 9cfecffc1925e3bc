// The console's file layer: the one writer and the one reader behind every
// console command that exports or imports a file on the server.
//
// Confinement comes first. A File key is taken on its canonical path (".."
// and symlinks resolved, also for a file that does not exist yet): a session
// with neither "sysDataFolder" nor "sysAllFolders" may name no file at all,
// and one without "sysAllFolders" only files inside the data folder.
//
// The server's own files are never a console file. Inside the data folder a
// console file lives in its Export folder and nowhere else: the root holds
// the lock file and the stores, the other folders what the server writes and
// reads back (CrashProtect, SSL, Logs, HandHistory, TourneyResults, the
// download snapshots) or serves to players (Graphics, Audio, WebRoot). Any
// other place there, the registry store and a file named as a store or a
// store's journal (".db", ".db-journal", ".db-wal", ".db-shm", any case:
// SQLite would take a planted journal for its own) is refused with "Access
// denied", to reads and writes alike and to every user: the stores, keys and
// logs leave only through the Administrator's download.
//
// Writing: an existing target is refused without Overwrite "Yes", then when
// it is a store (any case), then when it is not a regular file (a folder, a
// FIFO, a device). The whole text goes to a temporary file in the same folder,
// is flushed and renamed over the target, so a failed write never leaves a
// truncated file. Lines end with CR LF; the UTF-8 BOM leads where the kind
// asks for it.
//
// Reading: only text; a NUL byte outside UTF-16 refuses the file. A BOM chooses UTF-8, UTF-16LE or UTF-16BE; without one the bytes
// are UTF-8, or Windows-1252 when they are not valid UTF-8. Lines end at
// CR LF, LF or CR. The text comes back as UTF-8 lines.
//
// Every function is safe from any thread; the rights are read once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "shared/string_list.h"

class TAdminSession;

struct TFileRights {
  bool DataFolder = false;  // "sysDataFolder"
  bool AllFolders = false;  // "sysAllFolders"
  bool Administrator = false;  // the built-in administrator
};
TFileRights FileRightsOf(const TAdminSession& Session);

// Whether Path lies inside Folder, both taken on their canonical paths and
// compared by whole path components (so "/srv/data2" is not inside
// "/srv/data"). Shared by the file commands and the file browser.
bool CanonicalPathInside(const std::string& Path, const std::string& Folder);

// Whether the file name is a store's or a store journal's (any case).
bool IsStoreFileName(std::string_view Name);
// Whether Canonical lies in the registry store.
bool InsideRegistryStore(const std::string& Canonical);
// The data folder's folder for console files.
inline constexpr const char* kConsoleFileFolder = "Export";
// Whether Canonical is no place for a console file: in the data folder
// outside its Export folder, in the registry store, or a store file.
bool IsServerOwnedPath(const std::string& Canonical);
// Whether Canonical is a file only the Administrator may download: a store,
// or a file under the data folder's CrashProtect, SSL, Logs, HandHistory,
// TourneyResults or Snapshots (any case). The registry store counts too,
// though nobody downloads from it.
bool IsPrivateServerPath(const std::string& Canonical);

// The refusal for File ("" when it may be used) and its canonical path.
std::string ConfineConsolePath(const std::string& File, const TFileRights& Rights, std::string& Canonical);

// Writes Lines to File. "" on success, else the message for the console:
// the confinement refusal, "You did not give permission to overwrite existing
// file", "Cannot overwrite database (.db) files", "Access denied" (a place
// the server keeps its own files), or "Error saving " + File.
std::string WriteConsoleFile(const std::string& File, const TFileRights& Rights, std::string_view Overwrite,
                             const TStringList& Lines, bool Bom);

// The same for a text already joined: every line ended by CR LF, the BOM
// leading where wanted (a large export builds it once, in one buffer).
std::string WriteConsoleText(const std::string& File, const TFileRights& Rights, std::string_view Overwrite,
                             std::string_view Text);

// The refusal for reading File ("" when it may be read) and its canonical
// path: the confinement refusal, "Access denied" (IsServerOwnedPath) or
// "Error loading " + File.
std::string ConfineConsoleReadPath(const std::string& File, const TFileRights& Rights, std::string& Canonical);

// Reads File into Lines (UTF-8). "" on success, else ConfineConsoleReadPath's
// refusal or "Error loading " + File (missing, not a regular file, not text).
std::string ReadConsoleFile(const std::string& File, const TFileRights& Rights, TStringList& Lines);

// The text of a file's bytes as UTF-8 lines (the reader's decoding).
TStringList DecodeConsoleText(std::string_view Bytes);

// One record line of an import file (a flat JSON object) as Name=Value lines,
// its \uXXXX escapes decoded too, so every text an export escaped reads
// back byte for byte. A nested array stays raw JSON text (read it with
// JSONArrayToList's decoding).
TStringList ConsoleRecord(std::string_view Line);

// Tests: replaces the write of the temporary file's bytes (answers whether
// all were written); empty restores the real one.
void SetConsoleFileWriter(std::function<bool(int Fd, std::string_view Bytes)> Writer);
