/*
 * Loads the admin rights, house books and player accounts from a SQLite file into the global
 * objects, then writes later changes back from a background thread. Producers hand over records
 * with QueueAdd, and about every 100 ms the writer stores the whole queue in one transaction. One
 * lock guards both the queue and the database, while atomic flags tell whether the store is open
 * and the writer runs. LoadAccounts has to come first, since records are dropped before it
 * succeeds. The writer must be stopped, without the lock held, before the database is closed.
 */
#include "server/players/accounts_db.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>

#include "platform/threads/threads.h"
#include "server/core/global_var.h"
#include "server/core/random_source.h"
#include "server/core/server_hooks.h"
#include "server/core/store.h"
#include "server/core/version.h"
#include "server/players/account_data.h"
#include "server/players/account_hooks.h"
#include "server/players/account_props.h"
#include "server/players/admin_rights.h"
#include "server/players/house_accounts.h"
#include "server/players/stored_money.h"
#include "shared/text_case.h"

// The unit's globals. Defined in this order so that they are destroyed in the
// reverse one: the manager (and its writer) first, then the accounts, the
// house books and the rights.
TAdminRights AdminRights;
THouseAccounts HouseAccounts;
DVObjectList AccountList;
TAccountsManager AccountsManager;

namespace {

constexpr const char* kFileName = "Accounts.db";
constexpr const char* kFatal = "FATAL DATABASE ERROR - Restart Server: ";
constexpr auto kPassInterval = std::chrono::milliseconds(100);
// How long a statement waits on a busy file before the pass gives up and
// retries on the next one. Short, because producers wait while a pass runs.
constexpr int kBusyTimeoutMs = 250;
// Retries of the last passes at stop while the file stays busy (x 100 ms).
constexpr int kFinalTries = 50;

const char* const kHouseRows[] = {"MasterAccount",  "MasterAccount2",   "RingAccount",      "RingAccount2",
                                  "TourneyAccount", "TourneyAccount2",  "RakeAccount",      "RakeAccount2",
                                  "EntryFeeAccount", "EntryFeeAccount2", "LastHandNumber", "LastTournamentNumber"};

// The first account column becomes the primary key of Players, so its place in AccountColumns
// matters. House starts with its rows in place, at "0". SQLite reads the double-quoted words here
// as strings, because they name no column.
std::vector<std::string> Schema() {
  const auto& cols = AccountColumns();
  std::string players = "CREATE TABLE Players (" + cols[0] + " TEXT PRIMARY KEY";
  for (size_t i = 1; i < cols.size(); ++i) players += ", " + cols[i] + " TEXT";
  players += ")";
  std::vector<std::string> s = {"CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT)", players,
                                "CREATE TABLE House (Name TEXT PRIMARY KEY, Value TEXT)"};
  for (const char* row : kHouseRows)
    s.push_back(std::string("INSERT INTO House (Name, Value) VALUES(\"") + row + "\", \"0\")");
  return s;
}

// The marks follow the order of AccountColumns, so a PlayerUpdate record must list its values in
// that order after the kind. With columns A and B this gives "REPLACE INTO Players (A, B)
// VALUES(?, ?)". REPLACE drops the old row of the same key, so the record has to carry the full
// row.
std::string PlayerUpdateSQL() {
  const auto& cols = AccountColumns();
  std::string names, marks;
  for (size_t i = 0; i < cols.size(); ++i) {
    names += (i ? ", " : "") + cols[i];
    marks += i ? ", ?" : "?";
  }
  return "REPLACE INTO Players (" + names + ") VALUES(" + marks + ")";
}

// A lock held by another connection: worth trying again later.
bool Transient(int code) {
  // Extended codes keep the primary code in the low byte: 517 (busy snapshot) & 0xff is 5,
  // SQLITE_BUSY.
  int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Keeps a call stack on one log line. "\r\n" counts as one break, so "a\r\nb" becomes "a - b",
// while "a\n\nb" gets two separators.
std::string OneLine(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " - ";
    } else {
      out += text[i];
    }
  }
  return out;
}

// With whenNonZero a balance of either sign is reported; without it a negative balance passes and
// only one above zero is reported.
void StartupCheck(TMoney balance, bool whenNonZero, const char* name) {
  if (whenNonZero ? balance != 0 : balance > 0)
    AcctError("Unexpected balance (" + CurrToText(balance) + ") in House " + name + " account at startup");
}

}  // namespace

// Prepared once by the writer thread and reused in its passes. For picks the statement by a
// record's first field and answers null for an unknown kind, which Pass then skips.
struct TAccountsManager::Statements {
  std::unique_ptr<TSQLite3Statement> playerUpdate, playerDelete, adminUpdate, adminDelete, houseUpdate;
  TSQLite3Statement* For(const std::string& kind) const {
    if (kind == "PlayerUpdate") return playerUpdate.get();
    if (kind == "PlayerDelete") return playerDelete.get();
    if (kind == "AdminUpdate") return adminUpdate.get();
    if (kind == "AdminDelete") return adminDelete.get();
    if (kind == "HouseUpdate") return houseUpdate.get();
    return nullptr;
  }
};

TAccountsManager::~TAccountsManager() {
  // Stopped before the lock is taken: the writer's last passes need that lock, so joining it while
  // holding the lock would never end.
  StopWriter();
  std::lock_guard g(Lock);
  DB.Close();
}

// Answers true at once when the store is already open, so nothing is loaded twice. False means the
// file could not be opened and the reason was logged.
bool TAccountsManager::LoadAccounts(const std::string& DataFolder) {
  if (DBReady()) return true;
  // Hand numbers are handed out whatever becomes of the file.
  SetHandNumberSource([] { return HouseAccounts.NextHandNumber(); });
  std::string error = OpenStoreFile(DB, StoreFilePath(DataFolder, kFileName), kFileName, Schema());
  if (!error.empty()) {
    AcctError(error);
    return false;
  }
  // SQLite then syncs to disk at commit, so a committed pass outlasts a power loss.
  DB.Execute("PRAGMA synchronous=FULL");
  sqlite3_busy_timeout(DB.Handle(), kBusyTimeoutMs);

  AdminRights.LoadProfiles(DB);
  HouseAccounts.LoadAccounts(DB);
  StartupCheck(HouseAccounts.RingBalance(), true, "Ring");
  StartupCheck(HouseAccounts.RingBalance2(), true, "Ring2");
  StartupCheck(HouseAccounts.TourneyBalance(), false, "Tourney");
  StartupCheck(HouseAccounts.TourneyBalance2(), false, "Tourney2");

  TSQLite3Statement rows(DB, "SELECT * FROM Players");
  // Built from the first row and reused for the rest. Matching by name lets the file's columns
  // stand in another order than the list's, or include ones the list lacks.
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
      // Marks a column the file really has; the balance reads below fall back to 0 without it.
      p->canEdit = true;
    }
    std::string name = s.Player.Value;
    // A name that differs from a listed one only by letter case is a second
    // row for the same key: it is neither listed nor counted in the books.
    if (AccountList.IsObject(name)) continue;
    TMoney bal = s.Balance.canEdit ? StoredTextToMoney(s.Balance.Value, 0) : 0;
    TMoney bal2 = s.Balance2.canEdit ? StoredTextToMoney(s.Balance2.Value, 0) : 0;
    auto* acct = new TAccountData(name);
    acct->LoadBalance(bal);
    acct->LoadBalance2(bal2);
    // The balances are already in through LoadBalance, so their marks are taken back before SaveTo
    // handles the other settings.
    s.Balance.canEdit = s.Balance2.canEdit = false;
    s.SaveTo(*acct, false, "", "");
    // What was just read equals the file; left marked as modified, the account would be written
    // again by the next SaveAccounts(false).
    acct->SetModified(false);
    if (!AccountList.AddKeyObject(name, acct)) {
      delete acct;
      continue;
    }
    // Counted last, so that a row skipped or refused above leaves no trace in the house's player
    // totals.
    HouseAccounts.IncPlayerBalance(bal);
    HouseAccounts.IncPlayerBalance2(bal2);
  }

  Ready.store(true, std::memory_order_release);
  // Set before the thread starts, because a writer that fails early clears it, and a later store
  // here would hide that.
  writerAlive_.store(true, std::memory_order_release);
  Writer = std::jthread([this](std::stop_token st) { WriterBody(st); });
  return true;
}

// The first field is the kind, the rest are the statement's values in order, as in {"AdminDelete",
// name}. The call waits while a pass holds the lock.
void TAccountsManager::QueueAdd(TAccountsRecord Rec) {
  if (!DBReady()) return;
  std::lock_guard g(Lock);
  Queue.push_back(std::move(Rec));
}

size_t TAccountsManager::QueueCount() const {
  std::lock_guard g(Lock);
  return Queue.size();
}

std::vector<TAccountsRecord> TAccountsManager::QueueSnapshot() const {
  std::lock_guard g(Lock);
  return {Queue.begin(), Queue.end()};
}

void TAccountsManager::SaveAccounts(bool SaveAll) {
  for (int i = 0; i < AccountList.Count(); ++i) {
    auto a = AccountList.GetIndexObject<TAccountData>(i);
    if (a && (SaveAll || a->Modified())) a->SaveAccount();
  }
}

// The lock stays held after the call returns, so each true needs a matching false; until then
// passes and producers wait.
void TAccountsManager::LockDatabase(bool DBLock) {
  if (DBLock) Lock.lock();
  else Lock.unlock();
}

std::string TAccountsManager::Vacuum() {
  if (!DBReady()) return std::string(kFileName) + " not open";
  // VACUUM fails inside a transaction. A pass holds this lock from its begin to its commit or
  // rollback, so none is open here.
  std::lock_guard g(Lock);
  try {
    DB.Execute("VACUUM");
    return {};
  } catch (const ESQLite3Error& e) {
    return std::string(kFileName) + " vacuum error, SQLite code " + std::to_string(e.ErrorCode()) + " (" +
           e.what() + ")";
  } catch (const std::exception& e) {
    return std::string(kFileName) + " vacuum error: " + e.what();
  }
}

void TAccountsManager::StopWriter() {
  if (Writer.joinable()) {
    Writer.request_stop();
    wakeCv_.notify_all();
    Writer.join();
  }
}

void TAccountsManager::CloseAccounts() {
  StopWriter();
  {
    std::lock_guard g(Lock);
    Ready.store(false, std::memory_order_release);
    // Records the last passes could not store are dropped here, so they do not reach a store
    // opened later.
    Queue.clear();
    DB.Close();
  }
  SetHandNumberSource({});
  AccountList.Clear(true);
  HouseAccounts.Reset();
  AdminRights.ClearProfiles();
}

// Writes the queue all or nothing. The lock is held throughout, so the queue cannot change between
// the loop and the erase. If the second of three records meets a busy file, the first is rolled
// back too, all three stay queued, and Retry lets the next pass start over.
TAccountsManager::PassResult TAccountsManager::Pass(Statements& st, std::string& error) {
  std::lock_guard g(Lock);
  if (Queue.empty()) return PassResult::Idle;
  size_t done = 0;
  bool committing = false;
  try {
    DB.BeginTransaction();
    for (const TAccountsRecord& rec : Queue) {
      // An empty record or an unknown kind writes nothing but still counts as done, so it leaves
      // the queue instead of blocking it.
      TSQLite3Statement* stmt = rec.empty() ? nullptr : st.For(rec[0]);
      if (stmt) {
        // SQLite numbers parameters from 1 and field 0 is the kind, so field i goes to parameter
        // i.
        for (size_t i = 1; i < rec.size(); ++i) stmt->BindText(static_cast<int>(i), rec[i]);
        int rc = stmt->Step();
        // Reset comes before the result is judged, so the statement is no longer active when a
        // rollback or the commit follows.
        stmt->Reset();
        if (rc != kSQLiteOK && rc != kSQLiteDone) {
          DB.Rollback();
          if (Transient(rc)) return PassResult::Retry;
          error = std::string(kFileName) + " write error, code " + std::to_string(rc);
          return PassResult::Fatal;
        }
      }
      ++done;
    }
    // Lets the handler below tell a failed commit from a failed write, which is logged with a call
    // stack as well.
    committing = true;
    DB.Commit();
  } catch (const ESQLite3Error& e) {
    DB.Rollback();
    if (Transient(e.ErrorCode())) return PassResult::Retry;
    if (committing) {
      error = std::string(kFileName) + " commit error, SQLite code " + std::to_string(e.ErrorCode()) + " (" +
              e.what() + ")";
    } else {
      error = std::string(kFileName) + " write error: " + e.what();
      AcctError(std::string(kFileName) + " write stack trace " + kDVVersion + ": " + OneLine(CurrentCallStack()));
    }
    return PassResult::Fatal;
  } catch (const std::exception& e) {
    DB.Rollback();
    error = std::string(kFileName) + " write error: " + e.what();
    AcctError(std::string(kFileName) + " write stack trace " + kDVVersion + ": " + OneLine(CurrentCallStack()));
    return PassResult::Fatal;
  }
  Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(done));
  // Raised only after a successful commit, and still under the lock, so the count and the
  // shortened queue change together.
  committed_.fetch_add(1, std::memory_order_acq_rel);
  return PassResult::Written;
}

void TAccountsManager::WriterBody(std::stop_token stop) {
  NameThread("DV_Accounts");
  Statements st;
  try {
    std::lock_guard g(Lock);
    st.playerUpdate = std::make_unique<TSQLite3Statement>(DB, PlayerUpdateSQL());
    st.playerDelete = std::make_unique<TSQLite3Statement>(DB, "DELETE FROM Players WHERE Player = ?");
    st.adminUpdate = std::make_unique<TSQLite3Statement>(DB, "REPLACE INTO Admin (Name, Value) VALUES(?, ?)");
    st.adminDelete = std::make_unique<TSQLite3Statement>(DB, "DELETE FROM Admin WHERE Name = ?");
    st.houseUpdate = std::make_unique<TSQLite3Statement>(DB, "REPLACE INTO House (Name, Value) VALUES(?, ?)");
  } catch (const std::exception& e) {
    AcctError(std::string(kFatal) + kFileName + " write error: " + e.what());
    writerAlive_.store(false, std::memory_order_release);
    return;
  }
  std::string error;
  bool fatal = false;
  while (!stop.stop_requested() && !fatal) {
    {
      std::unique_lock w(wakeMutex_);
      // The predicate is constantly false, so a bare notify does not end the wait; the interval
      // running out or a stop request does.
      wakeCv_.wait_for(w, stop, kPassInterval, [] { return false; });
    }
    fatal = Pass(st, error) == PassResult::Fatal;
  }
  // The last passes: write what is queued, waiting out a busy file a while.
  for (int tries = 0; !fatal && tries < kFinalTries; ++tries) {
    PassResult r = Pass(st, error);
    // A written pass goes round again at once, and an empty queue ends the loop. Only a busy file
    // costs a pause, so 50 tries sleep 5 s at most, besides SQLite's own waits.
    if (r == PassResult::Idle) break;
    if (r == PassResult::Fatal) fatal = true;
    else if (r == PassResult::Retry) std::this_thread::sleep_for(kPassInterval);
  }
  if (fatal) AcctError(kFatal + error);
  {
    std::lock_guard g(Lock);
    // The statements must be gone before the database is closed, since SQLite does not fully close
    // a connection that still has prepared ones.
    st = Statements{};
  }
  writerAlive_.store(false, std::memory_order_release);
}

// The hooks look things up when they are called, so the data folder may still be set after this
// registration.
void RegisterAccountsHooks() {
  TServerHooks& h = ServerHooks();
  h.LoadAccounts = [] { AccountsManager.LoadAccounts(GlobalVar.DataFolder()); };
  h.InitAdminRights = [] { AdminRights.InitKeys(AdminRightsSources()); };
  h.SaveAccounts = [] { AccountsManager.SaveAccounts(false); };
  h.StopAccountsWriter = [] { AccountsManager.StopWriter(); };
}
