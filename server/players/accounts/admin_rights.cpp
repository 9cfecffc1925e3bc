/*
 * Builds the parallel key and label lists that name each console right, and keeps the rights
 * profiles in memory as sorted "Name=Rights" lines. InitKeys fills the lists from fixed entries,
 * the settings list, the two source functions, a temporary account table and the connection
 * columns. LoadProfiles replaces the whole profile list from the database; later edits go through
 * SetRights, which changes memory and queues the matching record under one hold of the lock.
 * Lookups share FindProfile and run under the read lock.
 */
#include "server/players/accounts/admin_rights.h"

#include "platform/sqlite/sqlite_db.h"
#include "server/core/sys_var.h"
#include "server/core/system_db.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/prop_table.h"
#include "server/players/accounts/accounts_db.h"
#include "shared/text_case.h"

namespace {

// Adds one label for each key, so entry n of one list keeps describing entry n of the other.
void AddAll(TStringList& keys, TStringList& labels, const TRightsKeys& entries) {
  for (const auto& [k, l] : entries) {
    keys.Add(k);
    labels.Add(l);
  }
}

// Only the keys carry the prefix: "ring" gives "ringAddButton" and "trny" gives "trnyAddButton",
// both labelled "Toolbar: Add".
TRightsKeys ToolbarKeys(const std::string& prefix) {
  return {{prefix + "NonCreator", "NonCreator Access"}, {prefix + "ViewButton", "Toolbar: View"},
          {prefix + "AddButton", "Toolbar: Add"},       {prefix + "CloneButton", "Toolbar: Clone"},
          {prefix + "EditButton", "Toolbar: Edit"},     {prefix + "DeleteButton", "Toolbar: Delete"},
          {prefix + "ImportButton", "Toolbar: Import"}, {prefix + "ExportButton", "Toolbar: Export"},
          {prefix + "MessageButton", "Toolbar: Message"}, {prefix + "ActionButton", "Toolbar: Action"}};
}

}  // namespace

void TAdminRights::InitKeys(const TAdminRightsSources& Sources) {
  TWriteGuard g(Lock);
  // Emptying the lists first lets a repeated call rebuild the catalogue instead of appending every
  // entry twice.
  for (TStringList* l : {&SysKey, &SysProp, &RingKey, &RingProp, &TrnyKey, &TrnyProp, &AcctKey, &AcctProp, &ConnKey,
                         &ConnProp, &LogKey, &LogProp, &LangKey, &LangProp})
    l->Clear();

  AddAll(SysKey, SysProp,
         {{"sysDataFolder", "Browse: Data folder"}, {"sysAllFolders", "Browse: All folders"},
          {"sysDownload", "Browse: Download"}, {"sysStartButton", "Toolbar: Start"},
          {"sysStopButton", "Toolbar: Stop"}, {"sysAdminButton", "Toolbar: Admin"},
          {"sysMessageButton", "Toolbar: Message"}, {"sysThreads", "Show Threads"},
          {"VacuumDB", "Vacuum Databases"}});
  {
    // A header (no key) names the category of the settings after it.
    std::string category;
    // The list's order matters, since a setting takes the category of the nearest header before
    // it. For example, a header described as "Network" followed by key "Port" described as "Port
    // number" gives "sysPort" and "Network: Port number".
    for (const TSysVar* v : SettingsList) {
      if (v->Key().empty()) {
        category = v->Desc();
        continue;
      }
      SysKey.Add("sys" + v->Key());
      SysProp.Add(category + ": " + v->Desc());
    }
  }

  AddAll(RingKey, RingProp, ToolbarKeys("ring"));
  // Calling an empty std::function would throw, hence the test; without a source the area keeps
  // just its ten toolbar keys.
  if (Sources.RingProps) AddAll(RingKey, RingProp, Sources.RingProps());
  AddAll(TrnyKey, TrnyProp, ToolbarKeys("trny"));
  if (Sources.TrnyProps) AddAll(TrnyKey, TrnyProp, Sources.TrnyProps());

  AddAll(AcctKey, AcctProp,
         {{"acctNonCreator", "NonCreator Access"}, {"acctAddButton", "Toolbar: Add"},
          {"acctCloneButton", "Toolbar: Clone"}, {"acctEditButton", "Toolbar: Edit"},
          {"acctDeleteButton", "Toolbar: Delete"}, {"acctImportButton", "Toolbar: Import"},
          {"acctExportButton", "Toolbar: Export"}, {"acctHouseButton", "Toolbar: House"},
          {"acctChipsRegister", "Toolbar: Chips|Register"}, {"acctEmailList", "Toolbar: Lists|Email"},
          {"acctBlacklist", "Toolbar: Lists|Blacklist"}, {"acctTransactionsButton", "Toolbar: Transactions"}});
  {
    // Built only to read each record's AdminKey and PropLabel; no account is loaded into it.
    TAcctSettings acct;
    for (size_t i = 0; i < acct.EditList.Count(); ++i) {
      AcctKey.Add(acct.EditList.Objects(i)->AdminKey);
      AcctProp.Add(acct.EditList.Objects(i)->PropLabel);
    }
    AcctKey.Add(acct.LoggedIn.AdminKey);
    AcctProp.Add(acct.LoggedIn.PropLabel);
  }

  // The connection grid's columns are fixed; their keys and captions are
  // the connection table's.
  AddAll(ConnKey, ConnProp,
         {{"connSearchButton", "Toolbar: Search"}, {"connMessageButton", "Toolbar: Message"},
          {"connTerminateButton", "Toolbar: Terminate"}, {"connDebugButton", "Toolbar: Debug"}});
  for (const TConnColumn& c : kConnColumnTable) {
    ConnKey.Add(c.AdminKey);
    ConnProp.Add(c.Caption);
  }
  AddAll(ConnKey, ConnProp,
         {{"aconnMessageButton", "Toolbar: Admin Message"}, {"aconnTerminateButton", "Toolbar: Admin Terminate"},
          {"aconnID", "Admin SessionID"}, {"aconnAdmin", "Admin Name"}, {"aconnIP", "Admin IP"},
          {"aconnProxy", "Admin Proxy"}, {"aconnCreated", "Admin Connect"}, {"aconnLoggedIn", "Admin Login"},
          {"aconnLastAction", "Admin LastAct"}});

  AddAll(LogKey, LogProp, {{"logError", "Error Log"}, {"logEvent", "Event Log"}});
  AddAll(LangKey, LangProp,
         {{"langImportButton", "Toolbar: Import"}, {"langExportButton", "Toolbar: Export"},
          {"lang1", "Language 1"}, {"lang2", "Language 2"}, {"lang3", "Language 3"}, {"lang4", "Language 4"},
          {"lang5", "Language 5"}});
}

int TAdminRights::FindProfile(const std::string& Profile) const { return Profiles.IndexOfName(Profile); }

void TAdminRights::LoadProfiles(TSQLite3Database& DB) {
  TSQLite3Statement q(DB, "SELECT Name, Value FROM Admin");
  TStringList rows;
  while (q.Next()) rows.AddPair(q.ColumnText(0), q.ColumnText(1));
  // The query sets no order, and SetRights finds its insertion point by assuming a sorted list.
  // Reading and sorting into a local list also keeps the write lock down to the final move.
  rows.Sort();
  TWriteGuard g(Lock);
  Profiles = std::move(rows);
}

void TAdminRights::ClearProfiles() {
  TWriteGuard g(Lock);
  Profiles.Clear();
}

bool TAdminRights::ProfileExists(const std::string& Profile) const {
  TReadGuard g(Lock);
  return FindProfile(Profile) >= 0;
}

std::string TAdminRights::GetProfiles() const {
  TReadGuard g(Lock);
  std::string out;
  for (size_t i = 0; i < Profiles.Count(); ++i) {
    if (i) out += '|';
    out += Profiles.NameView(i);
  }
  return out;
}

std::string TAdminRights::GetRights(const std::string& Profile) const {
  TReadGuard g(Lock);
  int i = FindProfile(Profile);
  // The negative "not found" index must be caught before the cast, which would turn it into a huge
  // position.
  return i < 0 ? std::string() : Profiles.ValueFromIndex(static_cast<size_t>(i));
}

void TAdminRights::SetRights(const std::string& Profile, const std::string& Rights) {
  TWriteGuard g(Lock);
  // Removing the old line first lets creating and replacing share the insertion below, and leaves
  // nothing more to do in memory for a deletion.
  if (int i = FindProfile(Profile); i >= 0) Profiles.Delete(static_cast<size_t>(i));
  if (!Rights.empty()) {
    // Stops at the first name not below the new one, ignoring case: with "Alpha" and "Gamma"
    // listed, "beta" passes "Alpha", stops at "Gamma" and goes in at 1. In an empty list it goes
    // in at 0.
    size_t at = 0;
    while (at < Profiles.Count() && CompareText(Profiles.NameView(at), Profile) < 0) ++at;
    Profiles.Insert(at, Profile + "=" + Rights);
    // Queued while Lock is still held, so records enter the queue in the order memory changed;
    // otherwise two simultaneous edits of one profile could leave the older rights in the file.
    AccountsManager.QueueAdd({"AdminUpdate", Profile, Rights});
  } else {
    // Also queued when the profile was not listed; the DELETE then simply matches no row.
    AccountsManager.QueueAdd({"AdminDelete", Profile});
  }
  AcctEvent("System", std::string(Rights.empty() ? "Delete" : "Edit") + " admin rights profile \"" + Profile + "\"");
}

// The local static is constructed on the first call, so a caller never meets an unconstructed
// object, and each call returns the same one.
TAdminRightsSources& AdminRightsSources() {
  static TAdminRightsSources sources;
  return sources;
}
