/*
 * Wraps a SQLite connection and its prepared statements. A caller opens the database, gets a
 * statement, binds text, steps it and reads the columns of the current row. Failures are mostly
 * thrown as ESQLite3Error, but Step returns the raw code, and Reset and Rollback drop it.
 * Statements from Prepared belong to the connection's cache and end with Close.
 */
#include "platform/sqlite/sqlite_db.h"

#include <sqlite3.h>

#include <atomic>

namespace {
std::atomic<int> gBusyTimeoutMs{5000};

std::string ErrorText(sqlite3* db, int code) {
  // The connection's message describes its latest failure, so it is used just when that failure is
  // the code asked about; otherwise SQLite's general text for the code serves.
  if (db != nullptr && sqlite3_extended_errcode(db) == code) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}
}  // namespace

void SetSQLiteBusyTimeoutMs(int ms) { gBusyTimeoutMs.store(ms < 0 ? 0 : ms); }
int SQLiteBusyTimeoutMs() { return gBusyTimeoutMs.load(); }

// ---- TSQLite3Statement

TSQLite3Statement::TSQLite3Statement(TSQLite3Database& db, std::string_view sql) : db_(db) {
  if (!db.IsOpen()) throw ESQLite3Error(SQLITE_MISUSE, "database not open");
  int rc = sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    // A constructor that throws gets no destructor call, so the statement is released before Fail
    // throws.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    db.Fail(rc);
  }
  // Blank or comment-only text prepares without an error but yields no statement.
  if (stmt_ == nullptr) throw ESQLite3Error(SQLITE_MISUSE, "empty SQL statement");
}

TSQLite3Statement::~TSQLite3Statement() { sqlite3_finalize(stmt_); }

void TSQLite3Statement::BindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after the
  // call.
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) db_.Fail(rc);
}

void TSQLite3Statement::BindTexts(std::span<const std::string_view> values) {
  int i = 1;
  for (std::string_view v : values) BindText(i++, v);
}

int TSQLite3Statement::Step() { return sqlite3_step(stmt_); }

bool TSQLite3Statement::Next() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.Fail(rc);
}

int TSQLite3Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string TSQLite3Statement::ColumnText(int i) const {
  const unsigned char* p = sqlite3_column_text(stmt_, i);
  if (p == nullptr) return {};
  // The length is asked for after the text, since the conversion to text can change it; using it
  // keeps embedded zero bytes.
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
}

std::string TSQLite3Statement::ColumnName(int i) const {
  const char* p = sqlite3_column_name(stmt_, i);
  return p ? std::string(p) : std::string();
}

void TSQLite3Statement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps bound values; without this call a reused statement could run with text
  // from its previous use.
  sqlite3_clear_bindings(stmt_);
}

// ---- TSQLite3Database

TSQLite3Database::~TSQLite3Database() { Close(); }

void TSQLite3Database::Open(const std::string& path, bool create) {
  Close();
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed, so
    // the text is copied first.
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw ESQLite3Error(rc, msg);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, SQLiteBusyTimeoutMs());
  db_ = db;
  path_ = path;
}

void TSQLite3Database::Close() {
  // Statements go before the handle: sqlite3_close_v2 would keep the connection alive while one
  // remained.
  cache_.clear();
  if (db_ != nullptr) {
    Rollback();
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

void TSQLite3Database::Execute(std::string_view sql) {
  if (db_ == nullptr) throw ESQLite3Error(SQLITE_MISUSE, "database not open");
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw ESQLite3Error(sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc, msg);
  }
}

TSQLite3Statement& TSQLite3Database::Prepared(std::string_view sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    auto stmt = std::make_unique<TSQLite3Statement>(*this, sql);
    it = cache_.emplace(std::string(sql), std::move(stmt)).first;
  } else {
    // Asking again for the same text also ends a row walk still running on that statement.
    it->second->Reset();
  }
  return *it->second;
}

void TSQLite3Database::BeginTransaction() { Execute("BEGIN IMMEDIATE TRANSACTION;"); }

void TSQLite3Database::Commit() { Execute("COMMIT;"); }

void TSQLite3Database::Rollback() noexcept {
  // SQLite rolls back by itself on some errors; autocommit is then on again and there is nothing
  // left to undo.
  if (db_ == nullptr || sqlite3_get_autocommit(db_)) return;
  // Statements still stepping would keep the transaction's locks.
  for (auto& [sql, stmt] : cache_) stmt->Reset();
  sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

bool TSQLite3Database::InTransaction() const { return db_ != nullptr && !sqlite3_get_autocommit(db_); }

int TSQLite3Database::LastErrorCode() const { return db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE; }

std::string TSQLite3Database::LastErrorMessage() const {
  return db_ ? std::string(sqlite3_errmsg(db_)) : std::string("database not open");
}

void TSQLite3Database::Fail(int code) const { throw ESQLite3Error(code, ErrorText(db_, code)); }
