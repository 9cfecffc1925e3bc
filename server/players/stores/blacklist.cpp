/*
 * Keeps the blacklist in memory, copies it to and from its database file, and decides whether a
 * client is barred. Loading turns each row into an entry under a fresh ID; saving goes the other
 * way and replaces all rows with the current entries. Checks read only the list in memory, so a
 * changed entry counts at once, saved or not. The file operations share one store object, whose
 * folder is given when it is opened, so loading has to come before saving.
 */
#include "server/players/stores/blacklist.h"

#include <array>
#include <vector>

#include "server/core/global_var.h"
#include "server/core/ip_match.h"
#include "server/core/server_hooks.h"
#include "server/core/store.h"
#include "shared/text_case.h"

DVObjectList BlacklistEntries;

namespace {

constexpr const char* kFileName = "Blacklist.db";

// Built on the first call and then shared by all the functions below. The statement defines the
// table for a new file; its column names must agree with the SELECT and INSERT below.
TPerOperationStore& Store() {
  static TPerOperationStore store(kFileName,
                                  {"CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, "
                                   "Note TEXT)"});
  return store;
}

}  // namespace

// ---- TBlacklistData ---------------------------------------------------------------

TBlacklistData::TBlacklistData(std::string ID, std::string Date, std::string Player, std::string IP, std::string PC,
                               std::string Match, std::string Note)
    : FDate(std::move(Date)),
      FID(std::move(ID)),
      FIP(std::move(IP)),
      FMatch(std::move(Match)),
      FNote(std::move(Note)),
      FPC(std::move(PC)),
      FPlayer(std::move(Player)) {}

// Each getter returns a copy made under the read lock. Two getter calls take the lock twice, so
// another thread may change the entry between them.
#define DV_BLACKLIST_PROP(Name)                             \
  std::string TBlacklistData::Name() const {                \
    TReadGuard g(Lock);                                     \
    return F##Name;                                         \
  }
// ID is given a getter here but no setter further down, so an entry keeps the ID under which it
// was listed.
DV_BLACKLIST_PROP(Date)
DV_BLACKLIST_PROP(ID)
DV_BLACKLIST_PROP(IP)
DV_BLACKLIST_PROP(Match)
DV_BLACKLIST_PROP(Note)
DV_BLACKLIST_PROP(PC)
DV_BLACKLIST_PROP(Player)
#undef DV_BLACKLIST_PROP

#define DV_BLACKLIST_SET(Name)                                  \
  void TBlacklistData::Set##Name(const std::string& Value) {    \
    TWriteGuard g(Lock);                                        \
    F##Name = Value;                                            \
  }
DV_BLACKLIST_SET(Date)
DV_BLACKLIST_SET(IP)
DV_BLACKLIST_SET(Match)
DV_BLACKLIST_SET(Note)
DV_BLACKLIST_SET(PC)
DV_BLACKLIST_SET(Player)
#undef DV_BLACKLIST_SET

// ---- Store ------------------------------------------------------------------------

void LoadBlacklist(const std::string& DataFolder, std::string& Error) {
  Error = Store().OpenStore(DataFolder, [](TSQLite3Database& db) {
    TSQLite3Statement q(db, "SELECT Date, Player, IP, PC, Match, Note FROM Blacklist");
    while (q.Next()) {
      std::string id = GlobalVar.NextBlackListKey();
      // Column numbers follow the SELECT, and its order is also the constructor's order after the
      // ID.
      auto* e = new TBlacklistData(id, q.ColumnText(0), q.ColumnText(1), q.ColumnText(2), q.ColumnText(3),
                                   q.ColumnText(4), q.ColumnText(5));
      // When the list refuses the entry it has not taken it over, so it must be freed here.
      if (!BlacklistEntries.AddKeyObject(id, e)) delete e;
    }
  });
}

void SaveBlacklist(std::string& Error) {
  Error.clear();
  // Read the entries first: the file's lock is never held with an entry's.
  std::vector<std::array<std::string, 6>> rows;
  for (int i = 0, n = BlacklistEntries.Count(); i < n; ++i) {
    auto e = BlacklistEntries.GetIndexObject<TBlacklistData>(i);
    // An index may yield no entry, so each result is tested before use. The order of the six
    // values must match the INSERT below.
    if (e) rows.push_back({e->Date(), e->Player(), e->IP(), e->PC(), e->Match(), e->Note()});
  }
  std::string error = Store().WriteBatch([&](TStoreBatch& b) {
    // Emptying the table first means that entries deleted in memory also disappear from the file.
    b.Exec("DELETE FROM Blacklist");
    for (const auto& r : rows)
      b.Exec("INSERT INTO Blacklist (Date, Player, IP, PC, Match, Note) VALUES (?, ?, ?, ?, ?, ?)",
             {r[0], r[1], r[2], r[3], r[4], r[5]});
  });
  if (!error.empty()) Error = "Error updating Blacklist.db";
}

void LockBlacklistDB(bool DBLock) { Store().LockDatabase(DBLock); }

void VacuumBlacklistDB(std::string& Error) { Error = Store().Vacuum(); }

void CloseBlacklist() { BlacklistEntries.Clear(true); }

// ---- Matching ---------------------------------------------------------------------

bool IsBlacklisted(const std::string& Player, const std::string& IP, const std::string& PC) {
  // Goes through the entries in list order and stops at the first match.
  for (int i = 0, n = BlacklistEntries.Count(); i < n; ++i) {
    std::string player, ip, pc, match;
    {
      // The entry is held only inside this block. The comparisons below work on copies, so a slow
      // address check does not keep hold of it.
      auto e = BlacklistEntries.GetIndexObject<TBlacklistData>(i);
      if (!e) continue;
      player = e->Player();
      ip = e->IP();
      pc = e->PC();
      match = e->Match();
    }
    // criteria counts the fields the entry fills in, hits those that agree. With a player and an
    // address set and only the address agreeing, they are 2 and 1: "Any" matches, "All" does not.
    int criteria = 0, hits = 0;
    if (!player.empty()) {
      // Counted even when the caller passes an empty player, which cannot hit; an "All" entry
      // naming a player therefore does not match then.
      ++criteria;
      if (SameText(player, Player)) ++hits;
    }
    if (!ip.empty()) {
      ++criteria;
      if (MatchIP(IP, ip)) ++hits;
    }
    if (!pc.empty()) {
      ++criteria;
      if (pc == PC) ++hits;
    }
    // "Any" in any case (the API stores Match as given); anything else is "All".
    if (SameText(match, "Any") ? hits > 0 : hits == criteria) return true;
  }
  return false;
}

void RegisterBlacklistHooks() {
  // The data folder is read when the hook runs, not when it is registered. An empty result means
  // the list was loaded.
  ServerHooks().LoadBlacklist = [] {
    std::string error;
    LoadBlacklist(GlobalVar.DataFolder(), error);
    return error;
  };
}
