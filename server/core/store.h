// The common pattern of the server's nine SQLite stores.
//
// Every store file holds a table Meta(Name TEXT PRIMARY KEY, Value TEXT) whose
// one row Version = "7.00" marks the layout this server reads and writes:
//   - a missing file is created, in one transaction, with Meta and the store's
//     own CREATE TABLE / CREATE INDEX statements and seed rows; a creation that
//     fails removes the half-made file again, so the next start retries it;
//   - a file whose Meta holds another version gives
//     "Unexpected <file> version found: <version>", one without a Version row
//     "Unknown <file> format found"; such a store is never ready, refuses every
//     write with a text and leaves its file byte for byte as it was;
//   - a file without Meta, or any other SQLite failure while opening, throws.
//
// Two kinds of store share it. A kept-open store (System.db, Language.db,
// Accounts.db, PlayerData.db, AdminData.db) opens its connection once at
// start-up and writes through it. A per-operation store (RingGames.db,
// Tournaments.db, Blacklist.db, EMailLists.db) loads its rows at start-up and
// opens a fresh connection for every later write.
//
// Writes: a single-row save is one prepared statement; a batch is one
// transaction. A failed batch or COMMIT is rolled back and logged, and no
// connection is ever left inside an open transaction. A busy file (an outside
// reader or writer holding a lock) is waited on for the connection's busy
// time-out before it counts as a failure. Failures are logged through
// StoreError as "<file> step error, code N" or
// "<file> commit error, SQLite code N (message)" and answered as that text.
//
// Thread-safety: each store has one lock (`LockDatabase`) that every write, the
// vacuum and an administrator's download of the file take; the connection is
// used only under it. Ready() may be read from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite_db.h"

inline constexpr std::string_view kStoreVersion = "7.00";

// The data folder joined with a file name (a '/' is put between when needed).
std::string StoreFilePath(std::string_view folder, std::string_view fileName);

// Opens `path` into `db` following the pattern. Answers "" when ready, else the
// version error text (with `db` closed and the file untouched). `created` tells
// whether the file was new. Throws ESQLite3Error on SQLite failures.
std::string OpenStoreFile(TSQLite3Database& db, const std::string& path, std::string_view fileName,
                          std::span<const std::string> schema, bool* created = nullptr);

// Runs statements on a connection inside a store's transaction.
class TStoreBatch {
 public:
  explicit TStoreBatch(TSQLite3Database& db) : db_(db) {}
  // Prepares `sql` (once per connection), binds `params` as text and steps it
  // to the end. Throws ESQLite3Error when a step fails (the batch is then
  // rolled back and the step error logged).
  void Exec(std::string_view sql, std::initializer_list<std::string_view> params = {});
  void Exec(std::string_view sql, std::span<const std::string_view> params);
  TSQLite3Database& Database() { return db_; }

 private:
  TSQLite3Database& db_;
};

// A store whose connection stays open for the life of the service.
class TKeptOpenStore {
 public:
  // `schema`: the store's own statements run after Meta when the file is new.
  TKeptOpenStore(std::string fileName, std::vector<std::string> schema);
  virtual ~TKeptOpenStore();
  TKeptOpenStore(const TKeptOpenStore&) = delete;
  TKeptOpenStore& operator=(const TKeptOpenStore&) = delete;

  // Opens the store's file in `folder`. Answers "" when ready (a store already
  // ready does nothing), else the version error text. Throws ESQLite3Error.
  // REQUIRES: called on the start-up thread before other threads use it.
  std::string OpenStore(const std::string& folder);
  // Closes the connection; the store is no longer ready (shutdown, tests).
  void CloseStore();

  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  const std::string& FileName() const { return fileName_; }
  std::string FilePath() const;

  // True takes the store's lock, False releases it (the console's download).
  void LockDatabase(bool dbLock);
  // Compacts the file. "" on success, else "<file> not open" or the error.
  std::string Vacuum();

  // One statement with text parameters, under the lock. "" on success, else
  // the error text ("<file> not open" when not ready; step errors logged).
  std::string WriteRow(std::string_view sql, std::initializer_list<std::string_view> params);
  std::string WriteRow(std::string_view sql, std::span<const std::string_view> params);
  // `fn` runs inside one transaction under the lock; a throw or a failed
  // COMMIT rolls back. "" on success, else the (logged) error text.
  std::string WriteBatch(const std::function<void(TStoreBatch&)>& fn);

  // A long transaction that the writes in between join (many rows written by
  // single-row saves land in one commit). EndUpdates commits; a failed commit
  // rolls back and is logged. Both do nothing when the store is not ready.
  void BeginUpdates();
  void EndUpdates();

  // Runs `fn(db)` under the lock; for reads of a ready store.
  template <class F>
  auto Read(F&& fn) {
    std::lock_guard<std::mutex> guard(lock_);
    return fn(db_);
  }

 protected:
  // Reads the store's own tables of a file of the right version.
  // Runs on the start-up thread with the lock held.
  virtual void LoadTables(TSQLite3Database& db);

 private:
  const std::string fileName_;
  const std::vector<std::string> schema_;
  std::atomic<bool> ready_{false};

  // lock_ guards everything below.
  mutable std::mutex lock_;
  std::string folder_;
  TSQLite3Database db_;
  bool updating_ = false;  // inside BeginUpdates/EndUpdates
};

// A store whose file is opened for each operation.
class TPerOperationStore {
 public:
  TPerOperationStore(std::string fileName, std::vector<std::string> schema);
  TPerOperationStore(const TPerOperationStore&) = delete;
  TPerOperationStore& operator=(const TPerOperationStore&) = delete;

  // Opens (creating when missing) the file in `folder`, hands the connection
  // to `load` to read the rows into memory, and closes it. Answers "" when
  // ready, the version error text, or "Error creating database file: " + the
  // full path. Other SQLite failures throw ESQLite3Error.
  std::string OpenStore(const std::string& folder, const std::function<void(TSQLite3Database&)>& load = {});

  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  const std::string& FileName() const { return fileName_; }
  std::string FilePath() const;

  void LockDatabase(bool dbLock);
  std::string Vacuum();
  std::string WriteRow(std::string_view sql, std::initializer_list<std::string_view> params);
  std::string WriteRow(std::string_view sql, std::span<const std::string_view> params);
  std::string WriteBatch(const std::function<void(TStoreBatch&)>& fn);

 private:
  const std::string fileName_;
  const std::vector<std::string> schema_;
  std::atomic<bool> ready_{false};

  // lock_ guards folder_ and every connection to the file.
  mutable std::mutex lock_;
  std::string folder_;
};

// The games files' one rule for a row (RingGames.db, Tournaments.db, each a
// Games(GameID, Settings) table): Settings stored under GameID in one
// transaction that first deletes every row whose GameID equals this one in
// another letter case, which would load as a second object after a restart.
// Answers "" or the store's error text.
std::string WriteGameRow(TPerOperationStore& Store, const std::string& GameID, const std::string& Settings);
// The same rule for many rows in one transaction (an import): all or none.
using TGameRows = std::vector<std::pair<std::string, std::string>>;  // GameID, Settings
std::string WriteGameRows(TPerOperationStore& Store, const TGameRows& Rows);
// Deletes the row of GameID (exactly); "" also when there was none, else the
// store's error text.
std::string RemoveGameRow(TPerOperationStore& Store, const std::string& GameID);

