#include "server/players/accounts/accounts_db.h"

#include <memory>
#include <stdexcept>

#include "server/core/global_var.h"
#include "server/core/random_source.h"
#include "server/core/server_hooks.h"
#include "server/core/store.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/stored_money.h"
#include "shared/text_case.h"

// The unit's globals. Defined in this order so that they are destroyed in the
// reverse one: the manager (and its writer) first, then the accounts, the
// house books and the rights.
TAdminRights AdminRights;
THouseAccounts HouseAccounts;
TAccountList AccountList;
TAccountsManager AccountsManager;

namespace {

constexpr const char* kFileName = "Accounts.db";

const char* const kHouseRows[] = {"MasterAccount",  "MasterAccount2",   "RingAccount",      "RingAccount2",
                                  "TourneyAccount", "TourneyAccount2",  "RakeAccount",      "RakeAccount2",
                                  "EntryFeeAccount", "EntryFeeAccount2", "LastHandNumber", "LastTournamentNumber"};

// Crash marks (see CrashMarks in the header). A file made before the table
// existed gets it at its next open.
constexpr const char* kCrashMarksTable = "CREATE TABLE IF NOT EXISTS CrashMarks (Name TEXT PRIMARY KEY, Value TEXT)";

std::vector<std::string> Schema() {
  const auto& cols = AccountColumns();
  std::string players = "CREATE TABLE Players (" + cols[0] + " TEXT PRIMARY KEY";
  for (size_t i = 1; i < cols.size(); ++i) players += ", " + cols[i] + " TEXT";
  players += ")";
  std::vector<std::string> s = {"CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)", players,
                                "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)", kCrashMarksTable};
  for (const char* row : kHouseRows)
    s.push_back(std::string("INSERT INTO House (Name, Value) VALUES('") + row + "', '0')");
  return s;
}

// A new account's row. INSERT, never REPLACE: a row of the same name is
// gone by then when its account was deleted (the PlayerDelete is queued
// before, in the same pass or an earlier one), and a live row is never
// overwritten: a name the file still holds is listed or reserved, so a
// clash should not happen; should it, the file refuses that add alone (its
// booking is undone and answered an error) rather than replace an account
// and its balance, and the rest is written.
std::string PlayerInsertSQL() {
  const auto& cols = AccountColumns();
  std::string names, marks;
  for (size_t i = 0; i < cols.size(); ++i) {
    names += (i ? ", " : "") + cols[i];
    marks += i ? ", ?" : "?";
  }
  return "INSERT INTO Players (" + names + ") VALUES(" + marks + ")";
}

// A change of an existing row: never creates one, so a record queued for an
// account that is deleted meanwhile writes nothing.
std::string PlayerUpdateSQL() {
  const auto& cols = AccountColumns();
  std::string sets;
  for (size_t i = 1; i < cols.size(); ++i) sets += (i > 1 ? ", " : "") + cols[i] + " = ?" + std::to_string(i + 1);
  return "UPDATE Players SET " + sets + " WHERE " + cols[0] + " = ?1";
}

void StartupCheck(TMoney balance, bool whenNonZero, const char* name) {
  if (whenNonZero ? balance != 0 : balance > 0)
    AcctError("Unexpected balance (" + CurrToText(balance) + ") in House " + name + " account at startup");
}

}  // namespace

TAccountsManager::TAccountsManager() : Store(kFileName, "DV_Accounts") {}

bool TAccountsManager::LoadAccounts(const std::string& DataFolder) {
  if (DBReady()) return true;
  // Hand numbers are handed out whatever becomes of the file.
  handNumbers_.store(true);
  std::string error = Store.OpenFile(DataFolder, Schema(), /*synchronousFull=*/true);
  if (!error.empty()) {
    AcctError(error);
    return false;
  }
  Store.Read([](TSQLite3Database& DB) {
    DB.Execute(kCrashMarksTable);
    AdminRights.LoadProfiles(DB);
    HouseAccounts.LoadAccounts(DB);
    StartupCheck(HouseAccounts.RingBalance(), true, "Ring");
    StartupCheck(HouseAccounts.RingBalance2(), true, "Ring2");
    StartupCheck(HouseAccounts.TourneyBalance(), false, "Tourney");
    StartupCheck(HouseAccounts.TourneyBalance2(), false, "Tourney2");

    TSQLite3Statement rows(DB, "SELECT * FROM Players");
    std::vector<int> map;  // result column -> DB-list index, -1 when not ours
    bool mapped = false;
    while (rows.Next()) {
      TAcctSettings s;
      if (!mapped) {
        for (int c = 0; c < rows.ColumnCount(); ++c) map.push_back(s.DBList.IndexOf(rows.ColumnName(c)));
        mapped = true;
      }
      for (int c = 0; c < rows.ColumnCount(); ++c) {
        if (map[static_cast<size_t>(c)] < 0) continue;
        TAcctProp* p = s.DBList.Objects(static_cast<size_t>(map[static_cast<size_t>(c)]));
        p->Value = rows.ColumnText(c);
        p->canEdit = true;
      }
      std::string name = s.Player.Value;
      // A name that differs from a listed one only by letter case is a second
      // row for the same key: it is neither listed nor counted in the books.
      // Its name stays taken, so no new row ever clashes with it in the file.
      if (AccountList.Listed(name)) {
        std::string listed = name;
        if (auto held = AccountList.GetKeyObject<TAccountData>(name)) listed = held->Player();
        AccountList.Reserve(name);
        AcctError("Accounts.db holds two accounts of one name, \"" + listed + "\" and \"" + name + "\": \"" +
                  name + "\" is not listed, and the name stays taken while the file holds it");
        continue;
      }
      TMoney bal = s.Balance.canEdit ? StoredTextToMoney(s.Balance.Value, 0) : 0;
      TMoney bal2 = s.Balance2.canEdit ? StoredTextToMoney(s.Balance2.Value, 0) : 0;
      auto* acct = new TAccountData(name);
      acct->LoadBalance(bal);
      acct->LoadBalance2(bal2);
      s.Balance.canEdit = s.Balance2.canEdit = false;
      s.SaveTo(*acct, false, "", "");
      acct->SetModified(false);
      acct->MarkStored();
      if (!AccountList.AddKeyObject(name, acct)) {
        delete acct;
        continue;
      }
      HouseAccounts.IncPlayerBalance(bal);
      HouseAccounts.IncPlayerBalance2(bal2);
    }
  });

  // The last hand number goes with each pass, not with each shuffle.
  Store.SetPassRecords([](std::vector<TWriteRecord>& Out) { HouseAccounts.TakeHandNumberRecord(Out); });
  HouseAccounts.SetHandNumberWake([] { AccountsManager.Store.WakeForPassRecords(); });
  // A whole-row write by player or by house row: the last value wins.
  // A new account's row is the one a file can refuse (a key it holds that
  // memory does not list): its creator waits for the file and undoes the
  // account and its starting balance when refused.
  Store.StartWriter({{"PlayerInsert", PlayerInsertSQL(), /*Coalesce=*/false, /*RefusedAlone=*/true},
                     {"PlayerUpdate", PlayerUpdateSQL(), /*Coalesce=*/true},
                     {"PlayerDelete", "DELETE FROM Players WHERE Player = ?"},
                     {"AdminUpdate", "REPLACE INTO Admin (Name, Value) VALUES(?, ?)"},
                     {"AdminDelete", "DELETE FROM Admin WHERE Name = ?"},
                     {"HouseUpdate", "REPLACE INTO House (Name, Value) VALUES(?, ?)", /*Coalesce=*/true},
                     {"CrashMarkUpdate", "REPLACE INTO CrashMarks (Name, Value) VALUES(?, ?)", /*Coalesce=*/true},
                     {"CrashMarkDelete", "DELETE FROM CrashMarks WHERE Name = ?"}});
  return true;
}

namespace {

void ReportSlowStore(int waitedMs) {
  AcctError("Accounts.db has not taken a change in " + std::to_string(waitedMs / 1000) +
            " s (another process holds the file, or the disk stalls); its answer waits for the file");
}

}  // namespace

bool TAccountsManager::WaitAllStored(int ReportMs) { return Store.WaitWritten(ReportMs, ReportSlowStore); }

bool TAccountsManager::WaitStored(TWriteTicket Ticket, int ReportMs) {
  return Store.WaitWritten(Ticket, ReportMs, ReportSlowStore);
}

bool TAccountsManager::StoreAccount(TAccountData& A) { return WaitStored(A.SaveAccount()); }

std::vector<std::pair<std::string, std::vector<std::string>>> TAccountsManager::CrashMarks() {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  if (!Store.Ready()) return out;
  Store.Read([&](TSQLite3Database& DB) {
    TSQLite3Statement q(DB, "SELECT Name, Value FROM CrashMarks ORDER BY Name");
    while (q.Next()) {
      std::vector<std::string> lines;
      const std::string v = q.ColumnText(1);
      for (size_t b = 0; b < v.size();) {
        size_t e = v.find('\n', b);
        if (e == std::string::npos) e = v.size();
        if (e > b) lines.push_back(v.substr(b, e - b));
        b = e + 1;
      }
      out.emplace_back(q.ColumnText(0), std::move(lines));
    }
  });
  return out;
}

void TAccountsManager::SaveAccounts(bool SaveAll) {
  for (int i = 0; i < AccountList.Count(); ++i) {
    auto a = AccountList.GetIndexObject<TAccountData>(i);
    if (a && (SaveAll || a->Modified())) a->SaveAccount();
  }
}

void TAccountsManager::CloseAccounts() {
  Store.Close();
  handNumbers_.store(false);
  AccountList.Clear(true);
  AccountList.ClearReserved();
  HouseAccounts.Reset();
  AdminRights.ClearProfiles();
}

int64_t TAccountsManager::NextHandNumber() {
  if (!handNumbers_.load()) throw std::logic_error("no hand-number source registered");
  return HouseAccounts.NextHandNumber();
}

void RegisterAccountsHandNumbers() {
  ServerHooks().NextHandNumber = [] { return AccountsManager.NextHandNumber(); };
}

void RegisterAccountsHooks() {
  RegisterAccountsHandNumbers();
  TServerHooks& h = ServerHooks();
  h.LoadAccounts = [] { AccountsManager.LoadAccounts(GlobalVar.DataFolder()); };
  h.InitAdminRights = [] { AdminRights.InitKeys(AdminRightsSources()); };
  h.SaveAccounts = [] { AccountsManager.SaveAccounts(false); };
  h.StopAccountsWriter = [] { AccountsManager.StopWriter(); };
}
