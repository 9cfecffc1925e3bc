// TAdminRights: the named rights profiles of console users other than the
// main administrator, and the catalogue of rights keys.
//
// A profile is a name and a rights text (a flat JSON object of catalogue keys
// with "ReadOnly" or "ReadWrite"); profiles live in the Admin table of
// Accounts.db and change only through SetRights, which queues the row's
// write-behind record. The catalogue has seven areas, each two parallel lists
// (key n, label n), built once at start-up by InitKeys from fixed entries,
// the console's ordered settings list and the property tables.
//
// Thread safety: every method is safe from any thread. Lock guards Profiles
// (read side to read, write side to change). The key lists are filled once by
// InitKeys before the listeners start and never change afterwards; their
// getters take the read lock only to fetch the list. Lock order: Lock, then
// the Accounts.db queue lock, then the log (SetRights).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/core/rw_lock.h"
#include "shared/string_list.h"

class TSQLite3Database;

// (key, label) pairs in order.
using TRightsKeys = std::vector<std::pair<std::string, std::string>>;

// Where InitKeys reads the areas that other subsystems own. An empty
// function leaves that part of the area out.
struct TAdminRightsSources {
  // A fresh ring-game / tournament property table: its PropertyList records'
  // (AdminKey, PropLabel) in order, then its Status record's.
  std::function<TRightsKeys()> RingProps;
  std::function<TRightsKeys()> TrnyProps;
};

class TAdminRights {
 public:
  TAdminRights() = default;
  TAdminRights(const TAdminRights&) = delete;
  TAdminRights& operator=(const TAdminRights&) = delete;

  // Fills the fourteen lists (start-up, once the databases are open).
  void InitKeys(const TAdminRightsSources& Sources = {});
  // Fills Profiles from the Admin table (the accounts loader).
  void LoadProfiles(TSQLite3Database& DB);
  // Forgets every profile (a store closed for a restart within the process).
  void ClearProfiles();

  bool ProfileExists(const std::string& Profile) const;
  // The names, sorted, joined by "|" ("" when none).
  std::string GetProfiles() const;
  // The profile's rights text; "" for an unknown profile.
  std::string GetRights(const std::string& Profile) const;
  // Creates, replaces or (empty Rights) deletes a profile and queues its
  // record; logs "Edit"/"Delete" ... in category "System".
  // REQUIRES: Profile holds no "=".
  void SetRights(const std::string& Profile, const std::string& Rights);

  // The lists themselves, valid for the life of the object.
  const TStringList& GetSysKey() const { return Get(SysKey); }
  const TStringList& GetSysProp() const { return Get(SysProp); }
  const TStringList& GetRingKey() const { return Get(RingKey); }
  const TStringList& GetRingProp() const { return Get(RingProp); }
  const TStringList& GetTrnyKey() const { return Get(TrnyKey); }
  const TStringList& GetTrnyProp() const { return Get(TrnyProp); }
  const TStringList& GetAcctKey() const { return Get(AcctKey); }
  const TStringList& GetAcctProp() const { return Get(AcctProp); }
  const TStringList& GetConnKey() const { return Get(ConnKey); }
  const TStringList& GetConnProp() const { return Get(ConnProp); }
  const TStringList& GetLogKey() const { return Get(LogKey); }
  const TStringList& GetLogProp() const { return Get(LogProp); }
  const TStringList& GetLangKey() const { return Get(LangKey); }
  const TStringList& GetLangProp() const { return Get(LangProp); }

 private:
  const TStringList& Get(const TStringList& l) const {
    TReadGuard g(Lock);
    return l;
  }
  int FindProfile(const std::string& Profile) const;  // REQUIRES: Lock held

  mutable TRWLock Lock;
  TStringList Profiles;  // guarded by Lock; "Name=Rights", sorted by name without case
  TStringList SysKey, SysProp, RingKey, RingProp, TrnyKey, TrnyProp, AcctKey, AcctProp, ConnKey, ConnProp,
      LogKey, LogProp, LangKey, LangProp;
};

extern TAdminRights AdminRights;

// The sources the start-up's InitKeys uses; the ring and tournament
// subsystems fill theirs when they register their hooks.
// REQUIRES: written only before the service starts.
TAdminRightsSources& AdminRightsSources();
