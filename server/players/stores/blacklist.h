// The blacklist: entries that bar players, client addresses and computers,
// kept in memory in the keyed list BlacklistEntries and on disk in
// Blacklist.db (a store opened for each operation).
//
// An entry names up to three criteria - a player name, an address pattern
// ("*" groups, or a host name resolved at every check) and a computer ID -
// and Match says whether all of them ("All") or any of them ("Any") must hit.
// The console and the API change the entries in memory and then save; the
// file is always rewritten whole from the list.
//
// Blacklist.db: Meta (Version 7.00) and
//   Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT)
// with no key: two entries with the same criteria are both kept. IDs are not
// stored; every load gives each entry a new one (GlobalVar.NextBlackListKey).
//
// Thread safety: entries are DVObjects; every property takes the entry's own
// lock (read for getters, write for setters). The file is touched only under
// the store's lock: load, save, vacuum and the console's download. A save
// reads the entries first and then writes, so it never holds the file's lock
// and an entry's lock together. IsBlacklisted takes each entry's read lock in
// turn and never holds two.
#pragma once

#include <string>

#include "server/core/dv_object.h"
#include "server/core/dv_object_list.h"

class TBlacklistData : public DVObject {
 public:
  TBlacklistData(std::string ID, std::string Date, std::string Player, std::string IP, std::string PC,
                 std::string Match, std::string Note);

  std::string Date() const;
  std::string ID() const;
  std::string IP() const;
  std::string Match() const;
  std::string Note() const;
  std::string PC() const;
  std::string Player() const;
  void SetDate(const std::string& Value);
  void SetIP(const std::string& Value);
  void SetMatch(const std::string& Value);
  void SetNote(const std::string& Value);
  void SetPC(const std::string& Value);
  void SetPlayer(const std::string& Value);

 private:
  std::string FDate, FID, FIP, FMatch, FNote, FPC, FPlayer;  // guarded by Lock
};

// Every entry, keyed by its ID.
extern DVObjectList BlacklistEntries;

// Opens or creates DataFolder + "Blacklist.db" and adds every row as an entry
// with a new ID, in file order. Error: "" when loaded, or "Unexpected
// Blacklist.db version found: " + version, "Unknown Blacklist.db format
// found", "Error creating database file: " + path. Throws ESQLite3Error on an
// SQLite failure with an existing file. REQUIRES: start-up.
void LoadBlacklist(const std::string& DataFolder, std::string& Error);
// Rewrites the table from BlacklistEntries in list order in one transaction.
// Error: "" or "Error updating Blacklist.db" (the file keeps its old rows).
void SaveBlacklist(std::string& Error);
// True takes the file's lock, false releases it (the console's download).
void LockBlacklistDB(bool DBLock);
// Error: "" or the vacuum error text.
void VacuumBlacklistDB(std::string& Error);
// Forgets the file and every entry (service end; tests).
void CloseBlacklist();

// True when an entry matches: per entry, every non-empty criterion is tested
// - Player equal to the player name without regard to case, IP by the address
// pattern rule, PC exactly equal - and the entry matches when Match is "All"
// and every criterion hit, or "Any" (in any case) and at least one hit;
// any other Match text means "All". Session start passes an empty player.
bool IsBlacklisted(const std::string& Player, const std::string& IP, const std::string& PC);

// Fills the start-up hook of the service. REQUIRES: before the service starts.
void RegisterBlacklistHooks();
