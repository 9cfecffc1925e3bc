// The write-behind writer shared by the two stores that memory leads and the
// file follows: Accounts.db ("DV_Accounts") and PlayerData.db
// ("DV_PlayerData").
//
// A store keeps one connection open for the life of the service. Producers
// append records to one queue; the writer thread writes what is queued on
// the next 100 ms mark in one transaction, with every statement prepared
// once. A mark with nothing queued passes without the writer waking, so an
// idle store costs nothing; the first record queued wakes it. A record is
// a vector of texts: the kind first, then the statement's parameters, bound
// in order as text to parameters 1, 2, ... (a value may hold line breaks; the
// record is never re-split). A kind without a statement is dropped unwritten.
//
// Producers never wait on the disk. The writer takes the database mutex,
// swaps the whole queue out under the short queue lock, and writes the batch
// holding only the database mutex. Records queued together by QueueAddAll
// (a money move and its house move) are always in the same batch, so they
// land in the same transaction. At the swap, rows whose last value wins are
// coalesced: of several records of a coalescing kind with the same first
// parameter only the last is written (the later REPLACE sets the whole row
// in the same transaction, so the file ends the same).
//
// Failures. A pass that meets a busy or locked file (an outside reader or
// writer) rolls back, keeps the batch as the head of the queue (what is queued
// meanwhile follows it) and tries again on the next pass; while that goes on and the queue grows, one error
// line a minute gives its length ("<file> is locked by another process, N
// records waiting"). Any other step, commit or library failure rolls back and
// ends the writer with the error line "FATAL DATABASE ERROR - Restart Server: "
// + the reason ("<file> write error, code N", "<file> commit error, SQLite
// code N (message)" or "<file> write error: " + the message, the last also
// with a "<file> write stack trace <version>: " line). The store is then not
// ready: nothing more is queued, the records already queued stay in memory
// until the process ends, and StoreFatalError() answers the line so the game
// server refuses to start (and is stopped when it runs). While the store is
// not ready (never opened, a file of another version, or dead) nothing is
// queued at all.
//
// A refused row. A statement of a RefusedAlone kind that the file refuses for
// a constraint (a row of that key already there) refuses that record's add alone: the
// pass rolls back, drops every record queued by the same QueueAdd or
// QueueAddAll (a money move and its house move go together), logs "<file>
// refused a change (code N): " + the records' kinds and keys, and writes the
// rest at once. The wait for that add's ticket (WaitWritten or FlushAndWait
// with the ticket) answers false, so its producer undoes its change in
// memory; the writer and the store go on.
//
// Tickets. QueueAdd and QueueAddAll answer the add's ticket: its number, one
// per add and rising, or 0 when the add was dropped (the store not ready), so
// a caller that only asks whether it was queued tests it as a Boolean. A wait
// for a ticket answers for that add alone: true once it is committed, false
// once it was refused or never will be written, whatever other adds the
// waiting thread or anyone else made before or since. The store remembers
// the adds it will never write (the refused ones, and those a close dropped
// unwritten, so a ticket of an earlier open of the store keeps its answer)
// up to a bound: a wait for an add whose outcome it has forgotten answers
// false, as for one not written, never true. A producer that
// answers a request for its change (a player's form, a console or API
// command) waits for the ticket of the add it made. The plain waits (no
// ticket) wait until every add queued before the call is settled, committed
// or refused: a refusal is answered to its own ticket only.
//
// Stop: the writer finishes with its last passes, so what was queued before
// the stop is written (a busy file is waited out for a few seconds; what is
// still queued then is never written). Once the service's stop has begun
// (BoundStoresStop), a file that stays busy is waited out until the bound
// and no longer: the writer then gives up, logs "<file> is locked by another
// process: the service stops with N changes unwritten (...)" naming them,
// and ends as a dead writer does (not ready, every waiter answered false);
// what it leaves is never written.
//
// Thread safety: every public method is safe from any thread. QueueLock
// guards Queue and inFlight_ and is held only to append, count or swap.
// DBLock guards DB and every use of it; the writer holds it for a whole pass,
// readers, SnapshotTo's steps (the console's download) and Vacuum take it;
// LockDatabase takes DBLock then QueueLock (tests that hold a store still).
// Lock order: any lock of a producer (an account's, the rights', the house
// order lock), then QueueLock; DBLock before QueueLock. The writer takes
// nothing else while holding DBLock but QueueLock and the error sink.
// wakeMutex_ is a leaf, held only to set or test the writer's wake flags.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite_db.h"
#include "platform/threads/blocking_check.h"
#include "server/core/write_ticket.h"

// One write-behind record: the kind, then the statement's parameters.
using TWriteRecord = std::vector<std::string>;

// A record kind and the statement that writes it.
struct TWriteCommand {
  std::string Kind;
  std::string SQL;
  // Last value wins: only the last queued record of this kind with the same
  // first parameter is written.
  bool Coalesce = false;
  // A constraint that refuses this statement refuses its add alone (see "A
  // refused row"); for any other kind it is a fault that ends the writer.
  // Only for a kind whose every producer waits for the file and undoes its
  // change when refused.
  bool RefusedAlone = false;
};

// "" while every write-behind store of the process is well, else the first
// fatal line ("FATAL DATABASE ERROR - Restart Server: " + reason). Any thread.
std::string StoreFatalError();
// Forgets the fatal line (tests, and a store reopened within one process).
void ClearStoreFatalError();
// The service's stop has begun: every writer whose file stays busy gives up
// BoundMs from now (see Stop above). A later call moves the bound.
void BoundStoresStop(int BoundMs);
// No stop under way any more (tests, and a store reopened within one process).
void ClearStoresStop();

class TWriteBehindStore {
 public:
  // Runs of adds never to be written that the store remembers for their
  // tickets' waits (a wait follows its add at once; refusals are rare).
  static constexpr size_t kUnwrittenKept = 4096;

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
  // Records the writer asks for at each pass, after what was queued: for a
  // value that changes far more often than it needs a record each (the last
  // hand number), the owner keeps it in memory and hands its current value
  // here when it changed. With nothing queued the writer still asks on the
  // 100 ms marks while they answered something within the last minute, else
  // once a second. Called on the writer thread under the database lock; must not
  // queue. REQUIRES: set before StartWriter.
  void SetPassRecords(std::function<void(std::vector<TWriteRecord>&)> Fn) { passRecords_ = std::move(Fn); }
  // Wakes the writer for the next mark as a queued record does: the pass
  // records' owner, when its value changed. Safe from any thread.
  void WakeForPassRecords() { WakeForRecords(); }

  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  const std::string& FileName() const { return fileName_; }

  // Appends one record and answers its ticket; 0 (dropped) while the store
  // is not ready.
  TWriteTicket QueueAdd(TWriteRecord Rec);
  // Appends the records under one hold of the queue lock, so the writer
  // writes them in one transaction, as one add: one ticket for them all; 0
  // (all dropped) while not ready.
  TWriteTicket QueueAddAll(std::vector<TWriteRecord> Recs);
  // True takes DBLock and QueueLock, false releases them: neither a pass nor
  // a producer moves meanwhile (tests). REQUIRES: the same thread takes and
  // releases.
  void LockDatabase(bool Lock);
  // True takes DBLock alone, false releases it: the file stays whole (no
  // pass writes) while producers go on queueing. For a download of the file,
  // which may last as long as its reader is slow, when SnapshotTo failed.
  // REQUIRES: the same thread takes and releases.
  void LockFile(bool Lock);
  // Copies the file as it is now to `Path` (a new SQLite file), holding
  // DBLock only for a few MB at a time: for a download that may last as long
  // as its reader is slow, which must not hold the store up meanwhile.
  // Answers "" or "<file> not open" / "<file> snapshot error: " + reason.
  std::string SnapshotTo(const std::string& Path);
  // Compacts the file: "" or "<file> not open", "<file> vacuum error, SQLite
  // code N (message)", "<file> vacuum error: " + message.
  std::string Vacuum();

  // Runs `fn(DB)` under DBLock (reads; loading at start-up). Answers what `fn`
  // answers. The connection is open only while the store is ready or between
  // OpenFile and StartWriter.
  template <class F>
  auto Read(F&& fn) {
    AssertMayWait("TWriteBehindStore::Read");  // the lock may be held for a whole download
    std::lock_guard g(DBLock);
    return fn(DB);
  }

  // Tells the writer to stop and waits for it (its last passes write what is
  // queued). Queueing goes on afterwards and is never written.
  void StopWriter();
  // StopWriter, drop the queue and close the file; not ready afterwards.
  void Close();

  // Records not yet committed: queued, plus the batch a pass is writing.
  size_t QueueCount() const;
  // A copy of the records not yet committed, oldest first (tests and
  // diagnostics; waits for a running pass).
  std::vector<TWriteRecord> QueueSnapshot() const;
  bool WriterRunning() const { return writerAlive_.load(std::memory_order_acquire); }
  // The fatal line when this store's writer died, else "".
  std::string FatalError() const;
  // Transactions committed by the writer so far.
  uint64_t CommittedPasses() const { return committed_.load(std::memory_order_acquire); }
  // The number of the latest QueueAdd or QueueAddAll (0 before any), and
  // whether every add up to the one numbered Seq is settled (committed, or
  // refused: see "A refused row"): a producer notes the number after
  // queueing and asks later, never waiting. Its own ticket's outcome is
  // what a wait for the ticket answers.
  uint64_t QueuedSeq() const;
  bool Committed(uint64_t Seq) const;
  // How many Committed asks of the calling thread, of any store, answered
  // "not yet": a path that must not wait for a held writer asks a few times
  // per step, where a poll of the answer asks for as long as it waits.
  static uint64_t NotYetAnswersOnThisThread();
  // Asks the writer for a pass now and waits, at most TimeoutMs, until every
  // add queued before the call is settled. True when it is (also when
  // nothing was waiting; an add refused meanwhile is answered to its own
  // ticket only); false on the time-out, a dead writer or a store that is not
  // ready. What a false after a time-out leaves queued is still written
  // later: a caller that answers what the file holds uses WaitWritten.
  // REQUIRES: the caller holds no lock that a producer or the writer takes.
  bool FlushAndWait(int TimeoutMs);
  // The same for the one add of Ticket: true once it is committed; false
  // when it was refused, was dropped (Ticket 0), will never be written, is
  // no longer known (see "Tickets"), or is not committed within TimeoutMs.
  // REQUIRES: as FlushAndWait; Ticket from this store.
  bool FlushAndWait(TWriteTicket Ticket, int TimeoutMs);
  // FlushAndWait until the outcome is known, however long a busy file holds
  // the writer (it retries on every pass): true when every add queued
  // before the call is settled; false when it never will be (the writer died
  // or stopped, the store is not ready). Calls Slow with the time waited
  // every SlowMs meanwhile (an error line). REQUIRES: as FlushAndWait.
  bool WaitWritten(int SlowMs, const std::function<void(int)>& Slow);
  // The same for the one add of Ticket: true once it is committed; false
  // when the file refused it (see "A refused row"), it was dropped (Ticket
  // 0), it never will be written, or it is no longer known (see "Tickets").
  // What is answered after this is what the file holds. REQUIRES: as
  // FlushAndWait; Ticket from this store.
  bool WaitWritten(TWriteTicket Ticket, int SlowMs, const std::function<void(int)>& Slow);
  // How many of those waits (FlushAndWait, WaitWritten) found their answer
  // not yet known and waited for the writer, on any thread: a path that must
  // not wait for a held writer is seen not to, on a machine of any speed.
  uint64_t WaitsBegun() const { return waitsBegun_.load(std::memory_order_relaxed); }

 private:
  enum class PassResult { Idle, Written, Retry, Fatal };
  struct Statements;
  void WriterBody(std::stop_token stop, std::vector<TWriteCommand> commands);
  PassResult Pass(Statements& st, std::string& error);
  // Takes the add numbered Seq out of batch_ (every record of it) after the
  // file refused one of its records with code Code. REQUIRES: DBLock.
  void RefuseAdd(size_t Index, int Code);
  // The writer gives up at the stop: logs what stays unwritten and ends the
  // store as a dead writer does.
  void GiveUpAtStop();
  // Whether a wait for the add numbered Seq answers false however it ends:
  // the add will never be written (refused, or dropped by a close), or the
  // store no longer knows whether it was. REQUIRES: QueueLock.
  bool Lost(uint64_t Seq) const;
  // Remembers the adds First..Last as never to be written, forgetting the
  // oldest runs beyond kUnwrittenKept. REQUIRES: QueueLock.
  void RememberUnwritten(uint64_t First, uint64_t Last);
  void ReportBacklog(size_t Waiting);
  void WakeForRecords();
  // The waits' body: for the add of Ticket (Own), else for every add queued
  // before the call; waits StepMs at a time, asking Again(waited) after each
  // step whether to go on.
  bool WaitFor(bool Own, TWriteTicket Ticket, const std::function<bool(int)>& Again, int StepMs);

  const std::string fileName_;
  const std::string threadName_;

  mutable std::mutex QueueLock;
  // Guarded by QueueLock:
  std::deque<TWriteRecord> Queue;
  std::deque<uint64_t> queueSeqs_;  // per record of Queue: the number of its add
  // Runs of adds that will never be written, first -> last, disjoint: one
  // add the file refused, or what a close dropped. The latest kUnwrittenKept.
  std::map<uint64_t, uint64_t> unwritten_;
  // The span of the runs forgotten so far (0: none): an add in it and in no
  // run of unwritten_ may have been written or not.
  uint64_t forgottenFirst_ = 0, forgottenLast_ = 0;
  size_t inFlight_ = 0;  // batch_.size() as producers may see it
  std::string fatal_;    // the fatal line, once the writer died
  uint64_t queuedSeq_ = 0;     // one per QueueAdd / QueueAddAll
  uint64_t committedSeq_ = 0;  // every add up to this one is committed
  std::condition_variable flushedCv_;  // committedSeq_ moved, or the writer died

  mutable std::mutex DBLock;
  // Guarded by DBLock:
  TSQLite3Database DB;
  std::deque<TWriteRecord> batch_;  // swapped out, not yet committed (head of the queue)
  std::deque<uint64_t> batchSeqs_;  // per record of batch_: its add's number (0: a pass record)

  std::function<void(std::vector<TWriteRecord>&)> passRecords_;  // fixed before the writer starts

  // Writer thread only: whether the last pass's records asked of
  // passRecords_ were any, and the backlog report while the file stays locked.
  bool passRecordsAnswered_ = false;
  bool backlogSeen_ = false;
  int64_t lastBacklogReportMs_ = 0;
  size_t lastBacklog_ = 0;

  std::atomic<bool> ready_{false};
  std::atomic<bool> writerAlive_{false};
  std::atomic<uint64_t> waitsBegun_{0};
  std::atomic<uint64_t> committed_{0};
  std::mutex wakeMutex_;  // only for the writer's waits
  bool flushWanted_ = false;  // guarded by wakeMutex_: a FlushAndWait waits
  std::atomic<bool> pending_{false};  // a record was queued since the writer last took the queue
  std::condition_variable_any wakeCv_;
  std::jthread Writer;  // started by StartWriter; joined by StopWriter
};
