#include "server/core/write_behind.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/core/store.h"
#include "server/core/store_error_sink.h"
#include "server/core/version.h"

namespace {

// Pages copied per hold of the database lock by a snapshot (4 MB of 4 KiB pages).
constexpr int kSnapshotPages = 1024;

constexpr const char* kFatal = "FATAL DATABASE ERROR - Restart Server: ";
// Passes run on marks this far apart, and only on a mark with something to
// write: records queued between two marks share one transaction.
constexpr auto kPassInterval = std::chrono::milliseconds(100);
// With nothing queued, how often the pass records are asked for: on every
// mark while they answered within kRecordsBusy (hands are being dealt), else
// once a second (an idle store rests).
constexpr auto kRecordsBusy = std::chrono::seconds(60);
constexpr auto kRecordsIdleInterval = std::chrono::seconds(1);
// How long a statement waits on a busy file before the pass gives up and
// retries on the next one. Only the writer waits: producers never take the
// database mutex.
constexpr int kBusyTimeoutMs = 250;
// Retries of the last passes at stop while the file stays busy (x 100 ms).
constexpr int kFinalTries = 50;
// At most one backlog line per this many milliseconds.
constexpr int64_t kBacklogReportMs = 60'000;

std::mutex g_fatalMutex;
std::string g_fatal;  // guarded by g_fatalMutex: the first fatal line of any store

// Once the service's stop has begun: the steady-clock tick (ms) after which a
// writer stops waiting for a busy file; 0 while no stop is under way.
std::atomic<int64_t> g_stopDeadlineMs{0};
// Records named in a line, before "and N more".
constexpr size_t kNamedRecords = 40;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool StopDue() {
  const int64_t due = g_stopDeadlineMs.load(std::memory_order_acquire);
  return due != 0 && SteadyMs() >= due;
}

// A row the file will not take as it is (a key already there, a CHECK): the
// add it belongs to is refused, the rest of the pass is written.
bool RowRefused(int code) { return (code & 0xff) == SQLITE_CONSTRAINT; }

// "PlayerUpdate Dan, HouseUpdate MasterAccount, ... and N more".
template <class Records>
std::string NameRecords(const Records& recs) {
  std::string out;
  size_t named = 0;
  for (const TWriteRecord& r : recs) {
    if (named == kNamedRecords) break;
    if (named++) out += ", ";
    out += r.empty() ? std::string("(empty)") : r[0];
    if (r.size() > 1) out += " " + r[1];
  }
  if (recs.size() > named) out += " and " + std::to_string(recs.size() - named) + " more";
  return out;
}

// WaitWritten's step: tell Slow the time waited, and wait on, for as long
// as it takes.
std::function<bool(int)> ReportEvery(const std::function<void(int)>& Slow) {
  return [&Slow](int waited) {
    if (Slow) Slow(waited);
    return true;
  };
}

// A lock held by another connection: worth trying again later.
bool Transient(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

std::string StoreFatalError() {
  std::lock_guard g(g_fatalMutex);
  return g_fatal;
}

void ClearStoreFatalError() {
  std::lock_guard g(g_fatalMutex);
  g_fatal.clear();
}

void BoundStoresStop(int BoundMs) {
  const int64_t due = SteadyMs() + (BoundMs < 0 ? 0 : BoundMs);
  g_stopDeadlineMs.store(due == 0 ? 1 : due, std::memory_order_release);
}

void ClearStoresStop() { g_stopDeadlineMs.store(0, std::memory_order_release); }

struct TWriteBehindStore::Statements {
  std::vector<std::pair<std::string, std::unique_ptr<TSQLite3Statement>>> byKind;
  std::vector<std::string> coalescing;
  std::vector<std::string> refusedAlone;
  bool RefusesAlone(const std::string& kind) const {
    for (const auto& k : refusedAlone)
      if (k == kind) return true;
    return false;
  }
  TSQLite3Statement* For(const std::string& kind) const {
    for (const auto& [k, s] : byKind)
      if (k == kind) return s.get();
    return nullptr;
  }
  bool Coalesces(const std::string& kind) const {
    for (const auto& k : coalescing)
      if (k == kind) return true;
    return false;
  }
  // The records of `batch` to write, in order: every record of a coalescing
  // kind that a later record of the same kind and first parameter overwrites
  // in the same transaction is left out. The batch itself stays whole, so a
  // refused add takes out its own records only and the pass is worked out again.
  std::vector<size_t> Coalesced(const std::deque<TWriteRecord>& batch) const {
    std::vector<bool> keep(batch.size(), true);
    if (!coalescing.empty() && batch.size() >= 2) {
      std::unordered_set<std::string> seen;
      for (size_t i = batch.size(); i-- > 0;) {
        const TWriteRecord& r = batch[i];
        if (r.size() < 2 || !Coalesces(r[0])) continue;
        std::string key = r[0];
        key += '\0';
        key += r[1];
        if (!seen.insert(std::move(key)).second) keep[i] = false;
      }
    }
    std::vector<size_t> out;
    out.reserve(batch.size());
    for (size_t i = 0; i < batch.size(); ++i)
      if (keep[i]) out.push_back(i);
    return out;
  }
};

TWriteBehindStore::TWriteBehindStore(std::string fileName, std::string threadName)
    : fileName_(std::move(fileName)), threadName_(std::move(threadName)) {}

TWriteBehindStore::~TWriteBehindStore() {
  StopWriter();
  std::lock_guard g(DBLock);
  DB.Close();
}

std::string TWriteBehindStore::OpenFile(const std::string& folder, std::span<const std::string> schema,
                                        bool synchronousFull, bool* created) {
  std::lock_guard g(DBLock);
  std::string error = OpenStoreFile(DB, StoreFilePath(folder, fileName_), fileName_, schema, created);
  if (!error.empty()) return error;
  // Before the mode change too: a reader of the file at that moment only delays it.
  sqlite3_busy_timeout(DB.Handle(), kBusyTimeoutMs);
  if (synchronousFull) {
    // The write-ahead log, synced at each commit: a commit is durable when
    // it returns, at one sync of the log instead of the rollback journal's
    // several. A file still in the old form is converted here; a clean
    // close folds the log back in, leaving the one file.
    DB.Execute("PRAGMA journal_mode=WAL");
    DB.Execute("PRAGMA synchronous=FULL");
  }
  return {};
}

void TWriteBehindStore::StartWriter(std::vector<TWriteCommand> commands) {
  if (Ready()) return;
  {
    std::lock_guard q(QueueLock);
    fatal_.clear();
  }
  ready_.store(true, std::memory_order_release);
  writerAlive_.store(true, std::memory_order_release);
  Writer = std::jthread(
      [this, cmds = std::move(commands)](std::stop_token st) mutable { WriterBody(st, std::move(cmds)); });
}

TWriteTicket TWriteBehindStore::QueueAdd(TWriteRecord Rec) {
  if (!Ready()) return 0;
  TWriteTicket ticket;
  {
    std::lock_guard g(QueueLock);
    if (!Ready()) return 0;  // the writer died meanwhile
    ticket = ++queuedSeq_;
    Queue.push_back(std::move(Rec));
    queueSeqs_.push_back(ticket);
  }
  WakeForRecords();
  return ticket;
}

TWriteTicket TWriteBehindStore::QueueAddAll(std::vector<TWriteRecord> Recs) {
  if (!Ready()) return 0;
  TWriteTicket ticket;
  {
    std::lock_guard g(QueueLock);
    if (!Ready()) return 0;
    ticket = ++queuedSeq_;
    for (auto& r : Recs) {
      Queue.push_back(std::move(r));
      queueSeqs_.push_back(ticket);
    }
  }
  WakeForRecords();
  return ticket;
}

void TWriteBehindStore::WakeForRecords() {
  // Only the first record since the writer last looked wakes it; the rest
  // find the flag set and cost nothing more.
  if (pending_.exchange(true, std::memory_order_acq_rel)) return;
  { std::lock_guard w(wakeMutex_); }  // a writer between its check and its wait gets the notify
  wakeCv_.notify_all();
}

size_t TWriteBehindStore::QueueCount() const {
  std::lock_guard g(QueueLock);
  return Queue.size() + inFlight_;
}

std::vector<TWriteRecord> TWriteBehindStore::QueueSnapshot() const {
  std::lock_guard db(DBLock);  // waits for a running pass
  std::lock_guard g(QueueLock);
  std::vector<TWriteRecord> out(batch_.begin(), batch_.end());
  out.insert(out.end(), Queue.begin(), Queue.end());
  return out;
}

std::string TWriteBehindStore::FatalError() const {
  std::lock_guard g(QueueLock);
  return fatal_;
}

uint64_t TWriteBehindStore::QueuedSeq() const {
  std::lock_guard q(QueueLock);
  return queuedSeq_;
}

namespace {
thread_local uint64_t t_notYetAnswers = 0;
}  // namespace

bool TWriteBehindStore::Committed(uint64_t Seq) const {
  std::lock_guard q(QueueLock);
  if (committedSeq_ >= Seq) return true;
  ++t_notYetAnswers;
  return false;
}

uint64_t TWriteBehindStore::NotYetAnswersOnThisThread() { return t_notYetAnswers; }

bool TWriteBehindStore::FlushAndWait(int TimeoutMs) {
  AssertMayWait("TWriteBehindStore::FlushAndWait");
  return WaitFor(false, 0, [](int) { return false; }, TimeoutMs < 0 ? 0 : TimeoutMs);
}

bool TWriteBehindStore::FlushAndWait(TWriteTicket Ticket, int TimeoutMs) {
  AssertMayWait("TWriteBehindStore::FlushAndWait");
  return WaitFor(true, Ticket, [](int) { return false; }, TimeoutMs < 0 ? 0 : TimeoutMs);
}

bool TWriteBehindStore::WaitWritten(int SlowMs, const std::function<void(int)>& Slow) {
  AssertMayWait("TWriteBehindStore::WaitWritten");  // a busy file may hold it for as long as it lasts
  return WaitFor(false, 0, ReportEvery(Slow), SlowMs < 1 ? 1 : SlowMs);
}

bool TWriteBehindStore::WaitWritten(TWriteTicket Ticket, int SlowMs, const std::function<void(int)>& Slow) {
  AssertMayWait("TWriteBehindStore::WaitWritten");
  return WaitFor(true, Ticket, ReportEvery(Slow), SlowMs < 1 ? 1 : SlowMs);
}

bool TWriteBehindStore::WaitFor(bool Own, TWriteTicket Ticket, const std::function<bool(int)>& Again,
                                int StepMs) {
  if (Own && Ticket == 0) return false;  // dropped: nothing of it will be written
  uint64_t target;
  {
    std::lock_guard q(QueueLock);
    if (Own) {
      // Settled already (or forgotten): its own outcome, whatever became of
      // the store since.
      if (Lost(Ticket)) return false;
      if (committedSeq_ >= Ticket) return true;
      if (!fatal_.empty() || !Ready()) return false;
      target = Ticket;
    } else {
      if (!fatal_.empty() || !Ready()) return false;
      if (Queue.empty() && inFlight_ == 0) return true;
      target = queuedSeq_;
    }
  }
  waitsBegun_.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard w(wakeMutex_);
    flushWanted_ = true;
  }
  wakeCv_.notify_all();
  std::unique_lock q(QueueLock);
  for (int waited = StepMs;; waited += StepMs) {
    if (flushedCv_.wait_for(q, std::chrono::milliseconds(StepMs), [&] {
          return committedSeq_ >= target || (Own && Lost(Ticket)) || !fatal_.empty() ||
                 !writerAlive_.load(std::memory_order_acquire);
        }))
      break;
    q.unlock();
    const bool again = Again(waited);
    q.lock();
    if (!again) break;
  }
  if (Own && Lost(Ticket)) return false;
  return committedSeq_ >= target;
}

bool TWriteBehindStore::Lost(uint64_t Seq) const {
  if (Seq == 0) return true;
  auto after = unwritten_.upper_bound(Seq);
  if (after != unwritten_.begin() && std::prev(after)->second >= Seq) return true;
  return forgottenLast_ != 0 && Seq >= forgottenFirst_ && Seq <= forgottenLast_;
}

void TWriteBehindStore::RememberUnwritten(uint64_t First, uint64_t Last) {
  // Runs stay disjoint: one this run meets is taken into it.
  auto at = unwritten_.lower_bound(First);
  if (at != unwritten_.begin() && std::prev(at)->second >= First) {
    at = std::prev(at);
    First = at->first;
  }
  while (at != unwritten_.end() && at->first <= Last) {
    Last = std::max(Last, at->second);
    at = unwritten_.erase(at);
  }
  unwritten_.emplace(First, Last);
  while (unwritten_.size() > kUnwrittenKept) {
    // The oldest run goes; every add from the first forgotten to the last
    // may be any of them now, so none of those is answered true.
    const auto oldest = unwritten_.begin();
    if (forgottenLast_ == 0 || oldest->first < forgottenFirst_) forgottenFirst_ = oldest->first;
    forgottenLast_ = std::max(forgottenLast_, oldest->second);
    unwritten_.erase(oldest);
  }
}

void TWriteBehindStore::LockDatabase(bool Lock) {
  if (Lock) {
    DBLock.lock();
    QueueLock.lock();
  } else {
    QueueLock.unlock();
    DBLock.unlock();
  }
}

void TWriteBehindStore::LockFile(bool Lock) {
  if (Lock)
    DBLock.lock();
  else
    DBLock.unlock();
}

std::string TWriteBehindStore::SnapshotTo(const std::string& Path) {
  AssertMayWait("TWriteBehindStore::SnapshotTo");
  if (!Ready()) return fileName_ + " not open";
  sqlite3* to = nullptr;
  auto fail = [&](const std::string& why) {
    if (to != nullptr) sqlite3_close(to);
    return fileName_ + " snapshot error: " + why;
  };
  if (sqlite3_open_v2(Path.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return fail(to ? sqlite3_errmsg(to) : "cannot open " + Path);
  sqlite3_backup* b = nullptr;
  {
    std::lock_guard g(DBLock);
    b = sqlite3_backup_init(to, "main", DB.Handle(), "main");
  }
  if (b == nullptr) return fail(sqlite3_errmsg(to));
  // A few MB under the lock at a time: the writer's passes and the readers
  // go on in between, and what the writer commits meanwhile (through this
  // same connection) reaches the copy too, so it ends as one state of the file.
  int rc;
  do {
    std::lock_guard g(DBLock);
    rc = sqlite3_backup_step(b, kSnapshotPages);
  } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
  int end;
  {
    std::lock_guard g(DBLock);
    end = sqlite3_backup_finish(b);
  }
  if (rc != SQLITE_DONE || end != SQLITE_OK) return fail(sqlite3_errstr(rc != SQLITE_DONE ? rc : end));
  // The copy carries the store's write-ahead-log form; it leaves as one plain
  // file, which opens where no log can be written beside it (a read-only folder).
  if (sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail(sqlite3_errmsg(to));
  if (sqlite3_close(to) != SQLITE_OK) return fileName_ + " snapshot error: close";
  return {};
}

std::string TWriteBehindStore::Vacuum() {
  if (!Ready()) return fileName_ + " not open";
  std::lock_guard g(DBLock);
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
  std::lock_guard g(DBLock);
  {
    std::lock_guard q(QueueLock);
    ready_.store(false, std::memory_order_release);
    // What was not committed by now never will be: a wait for one of those
    // adds, even after the store is opened again and commits later ones,
    // answers false.
    if (queuedSeq_ > committedSeq_) RememberUnwritten(committedSeq_ + 1, queuedSeq_);
    Queue.clear();
    queueSeqs_.clear();
    inFlight_ = 0;
  }
  batch_.clear();
  batchSeqs_.clear();
  DB.Close();
}

void TWriteBehindStore::ReportBacklog(size_t Waiting) {
  // The first line a minute after the lock was first met, then one a minute
  // while the queue keeps growing.
  const int64_t now = Clock().NowMs();
  if (!backlogSeen_) {
    backlogSeen_ = true;
    lastBacklogReportMs_ = now;
    lastBacklog_ = Waiting;
    return;
  }
  if (now - lastBacklogReportMs_ < kBacklogReportMs) return;
  lastBacklogReportMs_ = now;
  const bool growing = Waiting > lastBacklog_;
  lastBacklog_ = Waiting;
  if (growing)
    StoreError(fileName_ + " is locked by another process, " + std::to_string(Waiting) + " records waiting");
}

void TWriteBehindStore::RefuseAdd(size_t Index, int Code) {
  const uint64_t seq = batchSeqs_[Index];
  std::vector<TWriteRecord> gone;
  std::deque<TWriteRecord> keptRecs;
  std::deque<uint64_t> keptSeqs;
  for (size_t i = 0; i < batch_.size(); ++i) {
    // A pass record (numbered 0) has no add of its own: it goes alone.
    const bool mine = seq == 0 ? i == Index : batchSeqs_[i] == seq;
    if (mine) {
      gone.push_back(std::move(batch_[i]));
    } else {
      keptRecs.push_back(std::move(batch_[i]));
      keptSeqs.push_back(batchSeqs_[i]);
    }
  }
  batch_.swap(keptRecs);
  batchSeqs_.swap(keptSeqs);
  {
    std::lock_guard q(QueueLock);
    inFlight_ = batch_.size();
    if (seq != 0) RememberUnwritten(seq, seq);
  }
  StoreError(fileName_ + " refused a change (code " + std::to_string(Code) + "): " + NameRecords(gone) +
             "; it is not written, the rest is");
  // Its ticket's wait is answered now, after the line that says why.
  if (seq != 0) flushedCv_.notify_all();
}

TWriteBehindStore::PassResult TWriteBehindStore::Pass(Statements& st, std::string& error) {
  std::lock_guard db(DBLock);
  std::deque<TWriteRecord> fresh;
  std::deque<uint64_t> freshSeqs;
  uint64_t batchSeq = 0;  // every add up to this one is in batch_ after the swap
  {
    std::lock_guard q(QueueLock);
    fresh.swap(Queue);
    freshSeqs.swap(queueSeqs_);
    inFlight_ += fresh.size();
    batchSeq = queuedSeq_;
  }
  // A batch that met a locked file stays at the head; what came meanwhile
  // follows it. Moving records happens outside the queue lock.
  if (batch_.empty()) {
    batch_.swap(fresh);
    batchSeqs_.swap(freshSeqs);
  } else {
    for (auto& r : fresh) batch_.push_back(std::move(r));
    for (uint64_t n : freshSeqs) batchSeqs_.push_back(n);
  }
  if (passRecords_) {
    std::vector<TWriteRecord> extra;
    passRecords_(extra);
    passRecordsAnswered_ = !extra.empty();
    if (!extra.empty()) {
      for (auto& r : extra) {
        batch_.push_back(std::move(r));
        batchSeqs_.push_back(0);
      }
      std::lock_guard q(QueueLock);
      inFlight_ = batch_.size();
    }
  }
  auto keep = [&] {
    std::lock_guard q(QueueLock);
    inFlight_ = batch_.size();
    return Queue.size() + batch_.size();
  };
  auto stackLine = [&] {
    StoreError(fileName_ + " write stack trace " + std::string(kDVVersion) + ": " + CallStackLine());
  };
  // Each refused add leaves the batch smaller, so this ends.
  for (;;) {
    if (batch_.empty()) {
      // Nothing queued and nothing kept (or all of it refused): every add
      // is settled.
      std::lock_guard q(QueueLock);
      inFlight_ = 0;
      if (batchSeq > committedSeq_) {
        committedSeq_ = batchSeq;
        flushedCv_.notify_all();
      }
      return PassResult::Idle;
    }
    const std::vector<size_t> order = st.Coalesced(batch_);
    bool committing = false;
    size_t refusedAt = batch_.size();
    int refusedCode = 0;
    try {
      DB.BeginTransaction();
      for (size_t idx : order) {
        const TWriteRecord& rec = batch_[idx];
        TSQLite3Statement* stmt = rec.empty() ? nullptr : st.For(rec[0]);
        if (!stmt) continue;
        for (size_t i = 1; i < rec.size(); ++i) stmt->BindText(static_cast<int>(i), rec[i]);
        int rc = stmt->Step();
        stmt->Reset();
        if (rc != kSQLiteOK && rc != kSQLiteDone) {
          DB.Rollback();
          if (Transient(rc)) {
            ReportBacklog(keep());
            return PassResult::Retry;
          }
          if (RowRefused(rc) && st.RefusesAlone(rec[0])) {
            refusedAt = idx;
            refusedCode = rc;
            break;
          }
          keep();
          error = fileName_ + " write error, code " + std::to_string(rc);
          return PassResult::Fatal;
        }
      }
      if (refusedAt == batch_.size()) {
        committing = true;
        DB.Commit();
      }
    } catch (const ESQLite3Error& e) {
      DB.Rollback();
      if (Transient(e.ErrorCode())) {
        ReportBacklog(keep());
        return PassResult::Retry;
      }
      keep();
      if (committing) {
        error = fileName_ + " commit error, SQLite code " + std::to_string(e.ErrorCode()) + " (" + e.what() + ")";
      } else {
        error = fileName_ + " write error: " + e.what();
        stackLine();
      }
      return PassResult::Fatal;
    } catch (const std::exception& e) {
      DB.Rollback();
      keep();
      error = fileName_ + " write error: " + e.what();
      stackLine();
      return PassResult::Fatal;
    }
    if (refusedAt == batch_.size()) break;
    // Rolled back: the refused add goes, the rest is written again at once.
    RefuseAdd(refusedAt, refusedCode);
  }
  batch_.clear();
  batchSeqs_.clear();
  committed_.fetch_add(1, std::memory_order_acq_rel);
  {
    std::lock_guard q(QueueLock);
    inFlight_ = 0;
    if (batchSeq > committedSeq_) committedSeq_ = batchSeq;
    flushedCv_.notify_all();
  }
  backlogSeen_ = false;
  return PassResult::Written;
}

void TWriteBehindStore::GiveUpAtStop() {
  size_t count = 0;
  std::string named;
  {
    std::lock_guard db(DBLock);
    std::lock_guard q(QueueLock);
    // Not ready from here on: nothing more is queued, and every waiter is
    // answered false; what is left is never written.
    ready_.store(false, std::memory_order_release);
    std::vector<TWriteRecord> left(batch_.begin(), batch_.end());
    left.insert(left.end(), Queue.begin(), Queue.end());
    count = left.size();
    named = NameRecords(left);
    flushedCv_.notify_all();
  }
  if (count > 0)
    StoreError(fileName_ + " is locked by another process: the service stops with " + std::to_string(count) +
               " changes unwritten (" + named + ")");
}

void TWriteBehindStore::WriterBody(std::stop_token stop, std::vector<TWriteCommand> commands) {
  NameThread(threadName_);
  Statements st;
  std::string error;
  bool fatal = false;
  try {
    std::lock_guard g(DBLock);
    for (auto& c : commands) {
      st.byKind.emplace_back(c.Kind, std::make_unique<TSQLite3Statement>(DB, c.SQL));
      if (c.Coalesce) st.coalescing.push_back(c.Kind);
      if (c.RefusedAlone) st.refusedAlone.push_back(c.Kind);
    }
  } catch (const std::exception& e) {
    error = fileName_ + " write error: " + e.what();
    fatal = true;
  }
  // The writer sleeps until it has something to do: a record queued (then
  // it waits for the next mark, so what else is queued meanwhile joins the
  // same transaction), a flush asked for (at once), a batch kept from a busy
  // file (the next mark), the pass records' turn, or the stop.
  using SteadyClock = std::chrono::steady_clock;
  const auto origin = SteadyClock::now();
  auto nextMark = [&origin](SteadyClock::time_point t) {
    const auto ticks = (t - origin + kPassInterval - SteadyClock::duration(1)) / kPassInterval;
    return origin + ticks * kPassInterval;
  };
  bool retry = false;
  bool givenUp = false;  // the stop's bound passed with the file still busy
  auto recordsAnswered = origin - kRecordsBusy;  // the last pass the pass records answered
  while (!fatal && !stop.stop_requested()) {
    {
      std::unique_lock w(wakeMutex_);
      auto wanted = [this] { return flushWanted_ || pending_.load(std::memory_order_acquire); };
      if (retry) {
        wakeCv_.wait_until(w, stop, nextMark(SteadyClock::now() + SteadyClock::duration(1)),
                           [this] { return flushWanted_; });
      } else if (passRecords_) {
        const auto now = SteadyClock::now();
        const auto every = now - recordsAnswered < kRecordsBusy ? kPassInterval : kRecordsIdleInterval;
        const auto due = nextMark(now + every);
        if (wakeCv_.wait_until(w, stop, due, wanted) && !flushWanted_)
          wakeCv_.wait_until(w, stop, nextMark(SteadyClock::now()), [this] { return flushWanted_; });
      } else {
        wakeCv_.wait(w, stop, wanted);
        if (!flushWanted_) wakeCv_.wait_until(w, stop, nextMark(SteadyClock::now()), [this] { return flushWanted_; });
      }
      flushWanted_ = false;
    }
    pending_.store(false, std::memory_order_release);  // the pass takes everything queued so far
    const PassResult r = Pass(st, error);
    fatal = r == PassResult::Fatal;
    retry = r == PassResult::Retry;
    if (passRecordsAnswered_) recordsAnswered = SteadyClock::now();
    if (retry && StopDue()) {
      givenUp = true;
      break;
    }
  }
  // The last passes: write what is queued, waiting out a busy file a while
  // (until the stop's bound when the service stops).
  for (int tries = 0; !fatal && !givenUp; ++tries) {
    PassResult r = Pass(st, error);
    if (r == PassResult::Idle) break;
    if (r == PassResult::Fatal) {
      fatal = true;
    } else {
      const bool bounded = g_stopDeadlineMs.load(std::memory_order_acquire) != 0;
      if (bounded ? StopDue() : tries + 1 >= kFinalTries) {
        if (r == PassResult::Retry) givenUp = true;
        break;
      }
      if (r == PassResult::Retry) std::this_thread::sleep_for(kPassInterval);
    }
  }
  if (givenUp) GiveUpAtStop();
  if (fatal) {
    const std::string line = kFatal + error;
    {
      // Not ready from here on: nothing more is queued, and a save no longer
      // counts as done.
      std::lock_guard q(QueueLock);
      ready_.store(false, std::memory_order_release);
      fatal_ = line;
      flushedCv_.notify_all();
    }
    {
      std::lock_guard g(g_fatalMutex);
      if (g_fatal.empty()) g_fatal = line;
    }
    StoreError(line);
  }
  {
    std::lock_guard g(DBLock);
    st = Statements{};
  }
  std::lock_guard q(QueueLock);
  writerAlive_.store(false, std::memory_order_release);
  flushedCv_.notify_all();
}
