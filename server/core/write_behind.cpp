#include "server/core/write_behind.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>

#include "platform/threads/threads.h"
#include "server/core/store.h"
#include "server/core/store_error_sink.h"
#include "server/core/version.h"

namespace {

constexpr const char* kFatal = "FATAL DATABASE ERROR - Restart Server: ";
constexpr auto kPassInterval = std::chrono::milliseconds(100);
// How long a statement waits on a busy file before the pass gives up and
// retries on the next one. Short, because producers wait while a pass runs.
constexpr int kBusyTimeoutMs = 250;
// Retries of the last passes at stop while the file stays busy (x 100 ms).
constexpr int kFinalTries = 50;

// A lock held by another connection: worth trying again later.
bool Transient(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string OneLine(const std::string& text) {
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

}  // namespace

struct TWriteBehindStore::Statements {
  std::vector<std::pair<std::string, std::unique_ptr<TSQLite3Statement>>> byKind;
  TSQLite3Statement* For(const std::string& kind) const {
    for (const auto& [k, s] : byKind)
      if (k == kind) return s.get();
    return nullptr;
  }
};

TWriteBehindStore::TWriteBehindStore(std::string fileName, std::string threadName)
    : fileName_(std::move(fileName)), threadName_(std::move(threadName)) {}

TWriteBehindStore::~TWriteBehindStore() {
  StopWriter();
  std::lock_guard g(Lock);
  DB.Close();
}

std::string TWriteBehindStore::OpenFile(const std::string& folder, std::span<const std::string> schema,
                                        bool synchronousFull, bool* created) {
  std::lock_guard g(Lock);
  std::string error = OpenStoreFile(DB, StoreFilePath(folder, fileName_), fileName_, schema, created);
  if (!error.empty()) return error;
  if (synchronousFull) DB.Execute("PRAGMA synchronous=FULL");
  sqlite3_busy_timeout(DB.Handle(), kBusyTimeoutMs);
  return {};
}

void TWriteBehindStore::StartWriter(std::vector<TWriteCommand> commands) {
  if (Ready()) return;
  ready_.store(true, std::memory_order_release);
  writerAlive_.store(true, std::memory_order_release);
  Writer = std::jthread(
      [this, cmds = std::move(commands)](std::stop_token st) mutable { WriterBody(st, std::move(cmds)); });
}

void TWriteBehindStore::QueueAdd(TWriteRecord Rec) {
  if (!Ready()) return;
  std::lock_guard g(Lock);
  Queue.push_back(std::move(Rec));
}

size_t TWriteBehindStore::QueueCount() const {
  std::lock_guard g(Lock);
  return Queue.size();
}

std::vector<TWriteRecord> TWriteBehindStore::QueueSnapshot() const {
  std::lock_guard g(Lock);
  return {Queue.begin(), Queue.end()};
}

void TWriteBehindStore::LockDatabase(bool DBLock) {
  if (DBLock) Lock.lock();
  else Lock.unlock();
}

std::string TWriteBehindStore::Vacuum() {
  if (!Ready()) return fileName_ + " not open";
  std::lock_guard g(Lock);
  try {
    DB.Execute("VACUUM");
    return {};
  } catch (const ESQLite3Error& e) {
    return fileName_ + " vacuum error, SQLite code " + std::to_string(e.ErrorCode()) + " (" + e.what() + ")";
  } catch (const std::exception& e) {
    return fileName_ + " vacuum error: " + e.what();
  }
}

void TWriteBehindStore::StopWriter() {
  if (Writer.joinable()) {
    Writer.request_stop();
    wakeCv_.notify_all();
    Writer.join();
  }
}

void TWriteBehindStore::Close() {
  StopWriter();
  std::lock_guard g(Lock);
  ready_.store(false, std::memory_order_release);
  Queue.clear();
  DB.Close();
}

TWriteBehindStore::PassResult TWriteBehindStore::Pass(Statements& st, std::string& error) {
  std::lock_guard g(Lock);
  if (Queue.empty()) return PassResult::Idle;
  size_t done = 0;
  bool committing = false;
  try {
    DB.BeginTransaction();
    for (const TWriteRecord& rec : Queue) {
      TSQLite3Statement* stmt = rec.empty() ? nullptr : st.For(rec[0]);
      if (stmt) {
        for (size_t i = 1; i < rec.size(); ++i) stmt->BindText(static_cast<int>(i), rec[i]);
        int rc = stmt->Step();
        stmt->Reset();
        if (rc != kSQLiteOK && rc != kSQLiteDone) {
          DB.Rollback();
          if (Transient(rc)) return PassResult::Retry;
          error = fileName_ + " write error, code " + std::to_string(rc);
          return PassResult::Fatal;
        }
      }
      ++done;
    }
    committing = true;
    DB.Commit();
  } catch (const ESQLite3Error& e) {
    DB.Rollback();
    if (Transient(e.ErrorCode())) return PassResult::Retry;
    if (committing) {
      error = fileName_ + " commit error, SQLite code " + std::to_string(e.ErrorCode()) + " (" + e.what() + ")";
    } else {
      error = fileName_ + " write error: " + e.what();
      StoreError(fileName_ + " write stack trace " + std::string(kDVVersion) + ": " + OneLine(CurrentCallStack()));
    }
    return PassResult::Fatal;
  } catch (const std::exception& e) {
    DB.Rollback();
    error = fileName_ + " write error: " + e.what();
    StoreError(fileName_ + " write stack trace " + std::string(kDVVersion) + ": " + OneLine(CurrentCallStack()));
    return PassResult::Fatal;
  }
  Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(done));
  committed_.fetch_add(1, std::memory_order_acq_rel);
  return PassResult::Written;
}

void TWriteBehindStore::WriterBody(std::stop_token stop, std::vector<TWriteCommand> commands) {
  NameThread(threadName_);
  Statements st;
  try {
    std::lock_guard g(Lock);
    for (auto& c : commands) st.byKind.emplace_back(c.Kind, std::make_unique<TSQLite3Statement>(DB, c.SQL));
  } catch (const std::exception& e) {
    StoreError(kFatal + fileName_ + " write error: " + e.what());
    writerAlive_.store(false, std::memory_order_release);
    return;
  }
  std::string error;
  bool fatal = false;
  while (!stop.stop_requested() && !fatal) {
    {
      std::unique_lock w(wakeMutex_);
      wakeCv_.wait_for(w, stop, kPassInterval, [] { return false; });
    }
    fatal = Pass(st, error) == PassResult::Fatal;
  }
  // The last passes: write what is queued, waiting out a busy file a while.
  for (int tries = 0; !fatal && tries < kFinalTries; ++tries) {
    PassResult r = Pass(st, error);
    if (r == PassResult::Idle) break;
    if (r == PassResult::Fatal) fatal = true;
    else if (r == PassResult::Retry) std::this_thread::sleep_for(kPassInterval);
  }
  if (fatal) StoreError(kFatal + error);
  {
    std::lock_guard g(Lock);
    st = Statements{};
  }
  writerAlive_.store(false, std::memory_order_release);
}
