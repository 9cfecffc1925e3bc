// AdminData.db: per console user, the layout of the console's three big
// grids (a flat JSON object of "AcctFields", "RingFields", "TrnyFields"), and
// TConnSettings, one row of the player-connections grid.
//
// File: the data folder + "AdminData.db", kept open (store.h's pattern):
//   Meta(Name TEXT PRIMARY KEY, Value TEXT)      Version = "7.00"
//   Settings(Admin TEXT PRIMARY KEY, Value TEXT) one row per console user
// A file of another version is never ready: reads answer "{}", saves false.
//
// Thread safety: every method is safe from any thread; the store's one lock
// serialises every statement and is held for the whole of a download of the
// file (LockDatabase). TConnSettings objects belong to the thread that made
// them.
#pragma once

#include <string>

#include "server/core/store.h"
#include "server/players/accounts/prop_table.h"
#include "shared/string_list.h"

class TPlayerSession;

class TAdminData : public TKeptOpenStore {
 public:
  TAdminData();

  // Opens the store in the data folder. True when ready; a version error is
  // logged and answers false. Throws ESQLite3Error on a database failure.
  bool OpenDB(const std::string& Folder);
  // The user's settings object, "{}" when none (or not ready, or an error,
  // logged as "AdminData.GetSettings error: " + message).
  std::string GetSettings(const std::string& Admin);
  // Replaces the user's row; false when not ready or on an error.
  bool SaveSettings(const std::string& Admin, const std::string& Value);
  // Deletes the user's row; errors are swallowed.
  void DeleteSettings(const std::string& Admin);
  // The console user's reconnect verifier (a Meta row of its own, so no grid
  // save ever drops it); "" when none or not ready.
  std::string GetReconnect(const std::string& Admin);
  // Replaces it; false when not ready or on an error.
  bool SaveReconnect(const std::string& Admin, const std::string& Verifier);
};

extern TAdminData AdminData;

// One connection's row: the value of each column of kConnColumnTable
// (prop_table.h).
struct TConnSettings {
  std::string Values[kConnColumns];

  // Fills every column from the player session's locked readers; the three
  // times as "YYYY-MM-DD HH:MM", or "0000-00-00 00:00" when unset.
  void LoadFrom(const TPlayerSession& Session);
  static bool isNum(int Column) { return kConnColumnTable[Column].PropType == ptInt; }
};
