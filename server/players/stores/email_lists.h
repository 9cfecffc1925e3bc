// The administrator's named e-mail lists for mailings from the console, kept
// in memory in the keyed list EMailLists (names compared without regard to
// case) and on disk in EMailLists.db (a store opened for each operation).
//
// EMailLists.db: Meta (Version 7.00) and
//   Emails (Name TEXT PRIMARY KEY, List TEXT)
// where List is the addresses as one JSON array of JSON strings in line
// order, "," between elements and no blanks ("[]" for an empty list). The
// console changes the lists in memory and then saves; the file is always
// rewritten whole from the list.
//
// Thread safety: lists are DVObjects; ID and EList take the list's own lock.
// The file is touched only under the store's lock (load, save, vacuum, the
// console's download); a save reads the lists first and then writes.
#pragma once

#include <string>

#include "server/core/dv_object.h"
#include "server/core/dv_object_list.h"
#include "shared/string_list.h"

class TEMailData : public DVObject {
 public:
  // A list named ID whose addresses are the lines of EList.
  TEMailData(std::string ID, std::string_view EList);

  std::string ID() const;
  void SetID(const std::string& Value);
  // The addresses, one per line (lines joined by CR LF).
  std::string EList() const;
  // Replaces every address by the lines of Value.
  void SetEList(std::string_view Value);
  // The addresses as a list (a copy).
  TStringList Addresses() const;

 private:
  std::string FID;      // guarded by Lock
  TStringList FEList;   // guarded by Lock
};

extern DVObjectList EMailLists;

// Opens or creates DataFolder + "EMailLists.db" and adds every row as a list;
// a name already listed (without regard to case) is skipped. Error: "" or
// "Unexpected EMailLists.db version found: " + version, "Unknown
// EMailLists.db format found", "Error creating database file: " + path.
// Throws ESQLite3Error on an SQLite failure with an existing file.
void LoadEMailLists(const std::string& DataFolder, std::string& Error);
// Rewrites the table from EMailLists in name order in one transaction.
// Error: "" or "Error updating EMailLists.db" (the file keeps its old rows).
void SaveEMailLists(std::string& Error);
void LockEMailListsDB(bool DBLock);
void VacuumEMailListsDB(std::string& Error);
// Forgets every list (service end; tests).
void CloseEMailLists();

// The stored form of a list: ["a@b","c@d"].
std::string EMailListToJSON(const TStringList& Addresses);

// Fills the start-up hook of the service. REQUIRES: before the service starts.
void RegisterEMailListsHooks();
