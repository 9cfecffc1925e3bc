// TRWLock: the reader/writer lock every shared object carries.
//
// Many readers or one writer. The writer may take the write lock again and may
// take the read lock inside its write lock (a tournament changing its status
// inside its own write lock calls its own locked getters and setters). A
// reader may take the read lock again even while a writer waits. Waiting
// writers go before newly arriving readers, so a busy table packet cannot
// starve a setter.
//
// Thread safety: every method is safe from any thread. All state is guarded
// by the internal mutex `m_`:
//   writer_      the thread holding the write lock (empty when none)
//   writeDepth_  how many write (and nested read) holds that thread has
//   readers_     read holds of all other threads
//   writersWaiting_
// Invariants: (1) writeDepth_ > 0 iff writer_ is set; (2) writer_ set implies
// readers_ == 0 (a reader may not take the write lock, see BeginWrite);
// (3) unbalanced End calls are ignored, never driving a count below 0.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class TRWLock {
 public:
  TRWLock() = default;
  TRWLock(const TRWLock&) = delete;
  TRWLock& operator=(const TRWLock&) = delete;

  // REQUIRES: every BeginRead is paired with one EndRead on the same thread.
  void BeginRead();
  void EndRead();
  // REQUIRES: the calling thread holds no read lock of this object unless it
  // also holds the write lock (a read-to-write upgrade would deadlock).
  void BeginWrite();
  void EndWrite();

  // Whether the calling thread holds the write lock (for code that must not
  // tell other objects anything while it does).
  bool WriteHeldByMe();

  // Names for std::unique_lock / std::shared_lock.
  void lock() { BeginWrite(); }
  void unlock() { EndWrite(); }
  void lock_shared() { BeginRead(); }
  void unlock_shared() { EndRead(); }

 private:
  std::mutex m_;
  std::condition_variable readCv_;
  std::condition_variable writeCv_;
  std::thread::id writer_;
  int writeDepth_ = 0;
  int readers_ = 0;
  int writersWaiting_ = 0;
};

// Scoped holds.
class TReadGuard {
 public:
  explicit TReadGuard(TRWLock& l) : l_(l) { l_.BeginRead(); }
  ~TReadGuard() { l_.EndRead(); }
  TReadGuard(const TReadGuard&) = delete;
  TReadGuard& operator=(const TReadGuard&) = delete;

 private:
  TRWLock& l_;
};

class TWriteGuard {
 public:
  explicit TWriteGuard(TRWLock& l) : l_(l) { l_.BeginWrite(); }
  ~TWriteGuard() { l_.EndWrite(); }
  TWriteGuard(const TWriteGuard&) = delete;
  TWriteGuard& operator=(const TWriteGuard&) = delete;

 private:
  TRWLock& l_;
};
