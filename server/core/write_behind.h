// The write-behind writer shared by the two stores that memory leads and the
// file follows: Accounts.db ("DV_Accounts") and PlayerData.db
// ("DV_PlayerData").
//
// A store keeps one connection open for the life of the service. Producers
// append records to one queue; the writer thread writes the whole queue every
// 100 ms in one transaction, with every statement prepared once. A record is
// a vector of texts: the kind first, then the statement's parameters, bound
// in order as text to parameters 1, 2, ... (a value may hold line breaks; the
// record is never re-split). A kind without a statement is dropped unwritten.
//
// Failures. A pass that meets a busy or locked file (an outside reader or
// writer) rolls back, keeps every record at the head of the queue and tries
// again on the next pass; records leave the queue only once their transaction
// committed. Any other step, commit or library failure rolls back and ends the
// writer with the error line "FATAL DATABASE ERROR - Restart Server: " + the
// reason ("<file> write error, code N", "<file> commit error, SQLite code N
// (message)" or "<file> write error: " + the message, the last also with a
// "<file> write stack trace <version>: " line); records then stay queued in
// memory until the process ends. While the store is not ready (never opened,
// or a file of another version) nothing is queued at all.
//
// Stop: the writer finishes with its last passes, so what was queued before
// the stop is written (a busy file is waited out for a few seconds).
//
// Thread safety: every public method is safe from any thread. Lock guards
// Queue and every use of DB; the writer holds it for a whole pass, so a
// producer or a reader waits while a pass runs or an administrator downloads
// the file. The writer takes nothing else while holding Lock but the error
// sink. Lock order: any lock of a producer (an account's, the rights', the
// house order lock), then Lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite_db.h"

// One write-behind record: the kind, then the statement's parameters.
using TWriteRecord = std::vector<std::string>;

// A record kind and the statement that writes it.
struct TWriteCommand {
  std::string Kind;
  std::string SQL;
};

class TWriteBehindStore {
 public:
  // `fileName` names the file in texts ("PlayerData.db"); `threadName` the
  // writer thread ("DV_PlayerData").
  TWriteBehindStore(std::string fileName, std::string threadName);
  // Stops the writer after its last passes and closes the file.
  ~TWriteBehindStore();
  TWriteBehindStore(const TWriteBehindStore&) = delete;
  TWriteBehindStore& operator=(const TWriteBehindStore&) = delete;

  // Opens (creating with `schema` when missing) folder + the file by the
  // common store pattern. Answers "" when open, else the version error text
  // (the store stays not ready, the file untouched). Throws ESQLite3Error.
  // `synchronousFull`: a committed pass survives a power cut (money).
  // REQUIRES: start-up, before other threads use the store.
  std::string OpenFile(const std::string& folder, std::span<const std::string> schema, bool synchronousFull,
                       bool* created = nullptr);
  // Marks the store ready and starts the writer with the statements of
  // `commands`. REQUIRES: OpenFile answered "".
  void StartWriter(std::vector<TWriteCommand> commands);

  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  const std::string& FileName() const { return fileName_; }

  // Appends one record (dropped while the store is not ready).
  void QueueAdd(TWriteRecord Rec);
  // True takes Lock, false releases it (the console's download of the file).
  // REQUIRES: the same thread takes and releases.
  void LockDatabase(bool DBLock);
  // Compacts the file: "" or "<file> not open", "<file> vacuum error, SQLite
  // code N (message)", "<file> vacuum error: " + message.
  std::string Vacuum();

  // Runs `fn(DB)` under Lock (reads; loading at start-up). Answers what `fn`
  // answers. The connection is open only while the store is ready or between
  // OpenFile and StartWriter.
  template <class F>
  auto Read(F&& fn) {
    std::lock_guard g(Lock);
    return fn(DB);
  }

  // Tells the writer to stop and waits for it (its last passes write what is
  // queued). Queueing goes on afterwards and is never written.
  void StopWriter();
  // StopWriter, drop the queue and close the file; not ready afterwards.
  void Close();

  size_t QueueCount() const;
  // A copy of the queued records, oldest first (tests and diagnostics).
  std::vector<TWriteRecord> QueueSnapshot() const;
  bool WriterRunning() const { return writerAlive_.load(std::memory_order_acquire); }
  // Transactions committed by the writer so far.
  uint64_t CommittedPasses() const { return committed_.load(std::memory_order_acquire); }

 private:
  enum class PassResult { Idle, Written, Retry, Fatal };
  struct Statements;
  void WriterBody(std::stop_token stop, std::vector<TWriteCommand> commands);
  PassResult Pass(Statements& st, std::string& error);

  const std::string fileName_;
  const std::string threadName_;

  mutable std::mutex Lock;
  // Guarded by Lock:
  std::deque<TWriteRecord> Queue;
  TSQLite3Database DB;

  std::atomic<bool> ready_{false};
  std::atomic<bool> writerAlive_{false};
  std::atomic<uint64_t> committed_{0};
  std::mutex wakeMutex_;  // only for the writer's timed waits
  std::condition_variable_any wakeCv_;
  std::jthread Writer;  // started by StartWriter; joined by StopWriter
};
