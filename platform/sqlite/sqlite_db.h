// A thin RAII layer over SQLite's C API, shaped the way every store uses it.
//
// Values cross the layer as text only: parameters are bound as text and columns
// are read as text (numbers, money, dates and Booleans live in the stores in
// their text forms). Errors arrive as ESQLite3Error carrying SQLite's result
// code and message. Every connection waits on a busy database (another
// connection or process holding a lock) for SQLiteBusyTimeoutMs() before a
// statement counts as failed.
//
// Thread-safety: a TSQLite3Database and its statements belong to one thread at
// a time; the store that owns a connection serialises its use with its own
// lock. The process-wide busy time-out may be read and set from any thread.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class ESQLite3Error : public std::runtime_error {
 public:
  ESQLite3Error(int code, const std::string& message)
      : std::runtime_error(message), code_(code) {}
  // SQLite's (extended) result code.
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

// Busy time-out of every connection opened from now on, in milliseconds.
// A few seconds by default; tests lower it to force BUSY quickly.
void SetSQLiteBusyTimeoutMs(int ms);
int SQLiteBusyTimeoutMs();

inline constexpr int kSQLiteOK = 0;     // SQLITE_OK
inline constexpr int kSQLiteRow = 100;  // SQLITE_ROW
inline constexpr int kSQLiteDone = 101; // SQLITE_DONE

class TSQLite3Database;

// One prepared statement. REQUIRES: the database outlives it.
class TSQLite3Statement {
 public:
  // Prepares `sql` (one statement); throws ESQLite3Error.
  TSQLite3Statement(TSQLite3Database& db, std::string_view sql);
  ~TSQLite3Statement();
  TSQLite3Statement(const TSQLite3Statement&) = delete;
  TSQLite3Statement& operator=(const TSQLite3Statement&) = delete;

  // Binds parameter `index` (from 1) as text; throws ESQLite3Error.
  void BindText(int index, std::string_view value);
  // Binds the values to parameters 1..n in order.
  void BindTexts(std::span<const std::string_view> values);

  // Runs one step and answers SQLite's result: kSQLiteRow, kSQLiteDone or an
  // error code (the statement is then to be reset). Never throws.
  int Step();
  // Steps and answers true for a row, false when done; throws on an error.
  bool Next();

  int ColumnCount() const;
  // Column `i` (from 0) of the current row as text; "" for NULL.
  std::string ColumnText(int i) const;
  std::string ColumnName(int i) const;

  // Resets the statement and clears its bindings, ready for reuse.
  void Reset();

 private:
  TSQLite3Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// One connection. Copy is deleted; the destructor closes it.
class TSQLite3Database {
 public:
  TSQLite3Database() = default;
  ~TSQLite3Database();
  TSQLite3Database(const TSQLite3Database&) = delete;
  TSQLite3Database& operator=(const TSQLite3Database&) = delete;

  // Opens `path`, creating it when `create` is true; throws ESQLite3Error
  // (also when the file is missing and `create` is false). Sets the busy
  // time-out.
  void Open(const std::string& path, bool create = true);
  bool IsOpen() const { return db_ != nullptr; }
  // Finalizes the cached statements and closes; a no-op when closed.
  void Close();

  // Runs SQL text (one or more statements); throws ESQLite3Error.
  void Execute(std::string_view sql);

  // The statement for `sql`, prepared on first use and reused afterwards,
  // reset and with cleared bindings. Valid until Close().
  TSQLite3Statement& Prepared(std::string_view sql);

  // Transactions. BeginTransaction takes the write lock at once (waiting out
  // a busy database), so a batch never fails half-way for a lock. Commit
  // throws ESQLite3Error when COMMIT fails (the transaction may then still be
  // open: call Rollback). Rollback is a no-op outside a transaction and never
  // throws.
  void BeginTransaction();
  void Commit();
  void Rollback() noexcept;
  bool InTransaction() const;

  // The connection's last error code and message.
  int LastErrorCode() const;
  std::string LastErrorMessage() const;

  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }

  // Throws ESQLite3Error for `code` with this connection's message.
  [[noreturn]] void Fail(int code) const;

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
  std::map<std::string, std::unique_ptr<TSQLite3Statement>, std::less<>> cache_;
};
