/*
 * Keeps data in SQLite files behind two kinds of store: TKeptOpenStore holds one connection from
 * OpenStore to CloseStore, while TPerOperationStore opens a new one for each write or vacuum.
 * OpenStore has to succeed first, since the writes of both test Ready(). Writes run under lock_
 * through the shared RunRow and RunBatch, which turn SQLite failures into texts; these are logged
 * after the lock is released and also returned. The game-row functions at the end build on the
 * per-operation kind.
 */
#include "server/core/store.h"

#include <filesystem>
#include <unordered_map>
#include <system_error>

#include "server/core/store_error_sink.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

std::string NotOpen(const std::string& fileName) { return fileName + " not open"; }

std::string StepErrorText(const std::string& fileName, int code) {
  return fileName + " step error, code " + std::to_string(code);
}

std::string CommitErrorText(const std::string& fileName, int code, const std::string& message) {
  return fileName + " commit error, SQLite code " + std::to_string(code) + " (" + message + ")";
}

// Marks a failed step inside a batch, so that the batch logs it as a step
// error rather than a commit error.
struct StepFailure : ESQLite3Error {
  using ESQLite3Error::ESQLite3Error;
};

// Rows that the statement yields are stepped over and dropped. Reset comes before the throw, so
// that a failed step does not leave the connection's prepared statement half-run for its next use.
void StepToEnd(TSQLite3Database& db, std::string_view sql, std::span<const std::string_view> params) {
  TSQLite3Statement& stmt = db.Prepared(sql);
  stmt.BindTexts(params);
  int rc;
  while ((rc = stmt.Step()) == kSQLiteRow) {
  }
  stmt.Reset();
  if (rc != kSQLiteDone && rc != kSQLiteOK) throw StepFailure(rc, db.LastErrorMessage());
}

// One statement; "" or the step error text (for the caller to log once its
// lock is released).
std::string RunRow(TSQLite3Database& db, const std::string& fileName, std::string_view sql,
                   std::span<const std::string_view> params) {
  try {
    StepToEnd(db, sql, params);
    return {};
  } catch (const ESQLite3Error& e) {
    // A failed step; or preparing or binding failed (a fault in the statement).
    return StepErrorText(fileName, e.ErrorCode());
  }
}

// One transaction around `fn`; rolled back on any failure. "" or the error
// text (for the caller to log once its lock is released).
std::string RunBatch(TSQLite3Database& db, const std::string& fileName,
                     const std::function<void(TStoreBatch&)>& fn) {
  // Tells a failed Commit from a failure before it, as both arrive as ESQLite3Error. StepFailure
  // derives from that type, so its handler has to stand first or step errors would be reported as
  // batch errors.
  bool committing = false;
  std::string text;
  try {
    db.BeginTransaction();
    TStoreBatch batch(db);
    fn(batch);
    committing = true;
    db.Commit();
    return {};
  } catch (const StepFailure& e) {
    text = StepErrorText(fileName, e.ErrorCode());
  } catch (const ESQLite3Error& e) {
    text = committing ? CommitErrorText(fileName, e.ErrorCode(), e.what())
                      : fileName + " batch error, SQLite code " + std::to_string(e.ErrorCode()) + " (" +
                            e.what() + ")";
  } catch (const std::exception& e) {
    text = fileName + " batch error: " + e.what();
  }
  // Reached only after a failure, since success returns inside the try. The text is complete by
  // now, so the rollback cannot alter the code or message it reports.
  db.Rollback();
  return text;
}

// Logs a non-empty error text; answers it.
std::string Logged(std::string text) {
  if (!text.empty()) StoreError(text);
  return text;
}

// SQLite refuses VACUUM inside a transaction, so on a kept-open store this gives an error text
// between BeginUpdates and EndUpdates.
std::string RunVacuum(TSQLite3Database& db, const std::string& fileName) {
  try {
    db.Execute("VACUUM");
    return {};
  } catch (const ESQLite3Error& e) {
    return fileName + " vacuum error, SQLite code " + std::to_string(e.ErrorCode()) + " (" + e.what() + ")";
  } catch (const std::exception& e) {
    return fileName + " vacuum error: " + e.what();
  }
}

// The journal has to go with the file: SQLite could otherwise take a leftover one for the journal
// of a new file of the same name and roll it back into that file. With error_code, a file that is
// already gone is no failure.
void RemoveFileAndJournal(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(path + "-journal", ec);
}

}  // namespace

std::string StoreFilePath(std::string_view folder, std::string_view fileName) {
  std::string path(folder);
  // "data" and "data/" both give "data/" plus the name. An empty folder gives the bare name, not a
  // path from the root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += fileName;
  return path;
}

// There are three outcomes: an empty text with db open and ready for use, a message with db closed
// when an existing file has another version or none, and an exception when SQLite itself fails.
// created becomes true only after the new file's commit.
std::string OpenStoreFile(TSQLite3Database& db, const std::string& path, std::string_view fileName,
                          std::span<const std::string> schema, bool* created) {
  if (created) *created = false;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    // Only reads until the version is known to be ours, so a file of another
    // version stays exactly as it was.
    db.Open(path, /*create=*/false);
    TStringList meta;
    TSQLite3Statement select(db, "SELECT Name, Value FROM Meta");
    while (select.Next()) meta.AddPair(select.ColumnText(0), select.ColumnText(1));
    std::string version = meta.Values("Version");
    if (version == kStoreVersion) return {};
    db.Close();
    if (!version.empty()) return "Unexpected " + std::string(fileName) + " version found: " + version;
    return "Unknown " + std::string(fileName) + " format found";
  }
  try {
    db.Open(path, /*create=*/true);
    // Meta and the schema are committed together, so the version row cannot be stored without the
    // tables it vouches for.
    db.BeginTransaction();
    db.Execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    // This text has to equal kStoreVersion; otherwise a file created here would be refused the
    // next time it is opened.
    db.Execute("INSERT INTO Meta (Name, Value) VALUES('Version', '7.00')");
    for (const std::string& sql : schema) db.Execute(sql);
    db.Commit();
  } catch (...) {
    // A half-made file would stop every later start; remove it so the next
    // start creates it afresh.
    db.Close();
    RemoveFileAndJournal(path);
    throw;
  }
  if (created) *created = true;
  return {};
}

// ---- TStoreBatch

void TStoreBatch::Exec(std::string_view sql, std::initializer_list<std::string_view> params) {
  // The span refers to the caller's braced list, which lives until the call returns. A failure
  // throws out of the batch function, which is how RunBatch learns that it must roll back.
  StepToEnd(db_, sql, std::span<const std::string_view>(params.begin(), params.size()));
}

void TStoreBatch::Exec(std::string_view sql, std::span<const std::string_view> params) {
  StepToEnd(db_, sql, params);
}

// ---- TKeptOpenStore

TKeptOpenStore::TKeptOpenStore(std::string fileName, std::vector<std::string> schema)
    : fileName_(std::move(fileName)), schema_(std::move(schema)) {}

TKeptOpenStore::~TKeptOpenStore() = default;

// By default nothing is read. OpenStore calls this for a file that already existed, with lock_
// held and ready_ not yet set, so loading code has to use the connection it is given and must not
// call LockDatabase.
void TKeptOpenStore::LoadTables(TSQLite3Database&) {}

std::string TKeptOpenStore::OpenStore(const std::string& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  // Opening a store that is already open does nothing, even when another folder is given;
  // CloseStore has to come first.
  if (ready_.load()) return {};
  folder_ = folder;
  bool created = false;
  std::string error = OpenStoreFile(db_, StoreFilePath(folder, fileName_), fileName_, schema_, &created);
  if (!error.empty()) return error;
  if (!created) {
    try {
      LoadTables(db_);
    } catch (...) {
      db_.Close();
      throw;
    }
  }
  ready_.store(true, std::memory_order_release);
  return {};
}

// Waiting for lock_ lets a running write finish. A transaction begun by BeginUpdates is not
// committed here, so call EndUpdates first to keep its writes.
void TKeptOpenStore::CloseStore() {
  std::lock_guard<std::mutex> guard(lock_);
  ready_.store(false);
  updating_ = false;
  db_.Close();
}

std::string TKeptOpenStore::FilePath() const { return StoreFilePath(folder_, fileName_); }

// lock_ is a plain mutex, not a recursive one. A thread that holds it through this call must not
// call the store's write, vacuum, update, open or close methods before releasing it, or it would
// block on itself.
void TKeptOpenStore::LockDatabase(bool dbLock) {
  if (dbLock)
    lock_.lock();
  else
    lock_.unlock();
}

std::string TKeptOpenStore::Vacuum() {
  if (!Ready()) return NotOpen(fileName_);
  std::lock_guard<std::mutex> guard(lock_);
  // Ready() was tested without the lock, so CloseStore may have run in between; the connection is
  // tested again now that nothing can close it. The write methods do the same.
  if (!db_.IsOpen()) return NotOpen(fileName_);
  return RunVacuum(db_, fileName_);
}

std::string TKeptOpenStore::WriteRow(std::string_view sql, std::initializer_list<std::string_view> params) {
  return WriteRow(sql, std::span<const std::string_view>(params.begin(), params.size()));
}

std::string TKeptOpenStore::WriteRow(std::string_view sql, std::span<const std::string_view> params) {
  if (!Ready()) return NotOpen(fileName_);
  std::string error;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!db_.IsOpen()) return NotOpen(fileName_);
    error = RunRow(db_, fileName_, sql, params);
  }
  return Logged(std::move(error));
}

std::string TKeptOpenStore::WriteBatch(const std::function<void(TStoreBatch&)>& fn) {
  if (!Ready()) return NotOpen(fileName_);
  std::string error;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!db_.IsOpen()) return NotOpen(fileName_);
    if (updating_) {
      // Already inside the long transaction: the batch joins it.
      try {
        // No transaction of its own means no rollback of its own: statements that ran before a
        // failure stay in the long transaction, and EndUpdates decides their fate. fn runs with
        // lock_ held, so it has to write through the batch, not through the store.
        TStoreBatch batch(db_);
        fn(batch);
      } catch (const ESQLite3Error& e) {
        error = StepErrorText(fileName_, e.ErrorCode());
      }
    } else {
      error = RunBatch(db_, fileName_, fn);
    }
  }
  return Logged(std::move(error));
}

void TKeptOpenStore::BeginUpdates() {
  if (!Ready()) return;
  std::string error;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Calls do not nest: a second BeginUpdates is ignored, and the first EndUpdates ends the
    // transaction.
    if (updating_ || !db_.IsOpen()) return;
    try {
      db_.BeginTransaction();
      updating_ = true;
    } catch (const ESQLite3Error& e) {
      // The writes then go one by one; each still reports its own failure.
      error = fileName_ + " begin error, SQLite code " + std::to_string(e.ErrorCode()) + " (" + e.what() + ")";
    }
  }
  Logged(std::move(error));
}

void TKeptOpenStore::EndUpdates() {
  if (!Ready()) return;
  std::string error;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!updating_) return;
    // Cleared before the outcome is known, so that after a failed commit later batches open their
    // own transactions again.
    updating_ = false;
    if (!db_.InTransaction()) {
      // A failed write already rolled the transaction back.
      error = CommitErrorText(fileName_, db_.LastErrorCode(), db_.LastErrorMessage());
    } else {
      try {
        db_.Commit();
      } catch (const ESQLite3Error& e) {
        // A failed commit can leave the transaction open in SQLite; without the rollback the next
        // BeginTransaction would fail. The exception already carries the message.
        db_.Rollback();
        error = CommitErrorText(fileName_, e.ErrorCode(), e.what());
      }
    }
  }
  Logged(std::move(error));
}

// ---- TPerOperationStore

TPerOperationStore::TPerOperationStore(std::string fileName, std::vector<std::string> schema)
    : fileName_(std::move(fileName)), schema_(std::move(schema)) {}

std::string TPerOperationStore::FilePath() const { return StoreFilePath(folder_, fileName_); }

std::string TPerOperationStore::OpenStore(const std::string& folder,
                                          const std::function<void(TSQLite3Database&)>& load) {
  std::lock_guard<std::mutex> guard(lock_);
  // A store opened again (a restart in one process) is ready only if this
  // file is: a file of another version must never be written.
  ready_.store(false, std::memory_order_release);
  folder_ = folder;
  std::string path = StoreFilePath(folder, fileName_);
  TSQLite3Database db;
  bool created = false;
  std::string error;
  std::error_code ec;
  // The two branches differ in how SQLite failures surface: for an existing file the exception
  // goes to the caller, while failing to create a new one becomes a message. In both cases ready_
  // stays false.
  if (std::filesystem::exists(path, ec)) {
    error = OpenStoreFile(db, path, fileName_, schema_, &created);
  } else {
    try {
      error = OpenStoreFile(db, path, fileName_, schema_, &created);
    } catch (const ESQLite3Error&) {
      return "Error creating database file: " + path;
    }
  }
  if (!error.empty()) return error;
  // load runs with lock_ held and is skipped for a new file. If it throws, ready_ stays false and
  // writes are refused.
  if (!created && load) load(db);
  db.Close();
  ready_.store(true, std::memory_order_release);
  return {};
}

void TPerOperationStore::LockDatabase(bool dbLock) {
  if (dbLock)
    lock_.lock();
  else
    lock_.unlock();
}

namespace {
// Opens a fresh connection to an existing store file; "" or the logged text.
std::string OpenForOperation(TSQLite3Database& db, const std::string& path, const std::string& fileName) {
  try {
    db.Open(path, /*create=*/false);
    return {};
  } catch (const ESQLite3Error& e) {
    return "Error opening " + fileName + ": " + e.what();
  }
}
}  // namespace

std::string TPerOperationStore::Vacuum() {
  if (!Ready()) return NotOpen(fileName_);
  std::lock_guard<std::mutex> guard(lock_);
  TSQLite3Database db;
  try {
    db.Open(FilePath(), /*create=*/false);
  } catch (const std::exception& e) {
    return fileName_ + " vacuum error: " + e.what();
  }
  return RunVacuum(db, fileName_);
}

std::string TPerOperationStore::WriteRow(std::string_view sql, std::initializer_list<std::string_view> params) {
  return WriteRow(sql, std::span<const std::string_view>(params.begin(), params.size()));
}

std::string TPerOperationStore::WriteRow(std::string_view sql, std::span<const std::string_view> params) {
  if (!Ready()) return NotOpen(fileName_);
  std::string error;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Declared after the guard, so the connection is destroyed before the lock is released and the
    // next operation does not overlap with it.
    TSQLite3Database db;
    error = OpenForOperation(db, FilePath(), fileName_);
    if (error.empty()) error = RunRow(db, fileName_, sql, params);
  }
  return Logged(std::move(error));
}

std::string TPerOperationStore::WriteBatch(const std::function<void(TStoreBatch&)>& fn) {
  if (!Ready()) return NotOpen(fileName_);
  std::string error;
  {
    std::lock_guard<std::mutex> guard(lock_);
    TSQLite3Database db;
    error = OpenForOperation(db, FilePath(), fileName_);
    if (error.empty()) error = RunBatch(db, fileName_, fn);
  }
  return Logged(std::move(error));
}

// Deleting a name that is not stored is no error and answers an empty text. Exceptions are turned
// into texts, so the caller has a single way to learn of a failure.
std::string RemoveGameRow(TPerOperationStore& Store, const std::string& GameID) {
  try {
    return Store.WriteRow("DELETE FROM Games WHERE GameID = ?", {GameID});
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown store error";
  }
}

std::string WriteGameRow(TPerOperationStore& Store, const std::string& GameID, const std::string& Settings) {
  return WriteGameRows(Store, {{GameID, Settings}});
}

// Keeps one row per folded name. With "Table A" stored and "TABLE A" written, the old row is
// deleted and the new spelling takes its place; if the same batch then brings "table a", that one
// replaces "TABLE A", so the last spelling wins. It is all one transaction, so a failing row
// leaves the stored games as they were.
std::string WriteGameRows(TPerOperationStore& Store, const TGameRows& Rows) {
  try {
    return Store.WriteBatch([&](TStoreBatch& b) {
      // Every stored name by its folded form, read once for the whole batch.
      std::unordered_map<std::string, std::vector<std::string>> stored;
      {
        // The inner block ends this query before the first DELETE, so Games is not changed under
        // an open read.
        TSQLite3Statement q(b.Database(), "SELECT GameID FROM Games");
        while (q.Next()) {
          std::string id = q.ColumnText(0);
          // FoldCase(id) is evaluated before id is moved from, as C++17 orders the object of a
          // call before its arguments.
          stored[FoldCase(id)].push_back(std::move(id));
        }
      }
      for (const auto& [gameID, settings] : Rows) {
        std::vector<std::string>& same = stored[FoldCase(gameID)];
        for (const auto& id : same)
          if (id != gameID) b.Exec("DELETE FROM Games WHERE GameID = ?", {id});
        b.Exec("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)", {gameID, settings});
        // Records what the table now holds under this folded name, so that a later row of the
        // batch deletes the right spelling.
        same.assign(1, gameID);
      }
    });
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown store error";
  }
}
