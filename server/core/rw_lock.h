// TRWLock: the reader/writer lock every shared object carries.
//
// Many readers or one writer. The writer may take the write lock again and may
// take the read lock inside its write lock (a tournament changing its status
// inside its own write lock calls its own locked getters and setters). A
// reader may take the read lock again even while a writer waits. Waiting
// writers go before newly arriving readers, so a busy table packet cannot
// starve a setter.
//
// Thread safety: every method is safe from any thread. A reader that meets
// no writer takes and leaves the lock with one atomic operation on `state_`
// and never touches the internal mutex, so readers of a shared object (a
// session read by every broadcast, a table read by every packet) do not
// serialise on it. `state_` holds the read holds of all threads other than
// the writer (low bits) and kWriterBit, set while a writer holds the lock or
// waits for it; the bit is set and cleared only under `m_`. `m_` guards
// writersWaiting_ and writerHeld_ and is what blocked readers and writers
// wait on; writer_ and writeDepth_ are written by the writing thread only
// (writer_ is atomic so other threads may compare it with their own id).
// Invariants: (1) writeDepth_ > 0 iff writer_ is set; (2) writer_ set implies
// no read holds of other threads (a reader may not take the write lock, see
// BeginWrite); (3) kWriterBit is clear iff no writer holds or waits;
// (4) unbalanced End calls are ignored, never driving a count below 0.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The compiler's lock checking (clang's -Wthread-safety; other compilers
// ignore the attributes): a member marked DV_GUARDED_BY(Lock) is read or
// written only while Lock is held, a function marked DV_REQUIRES(Lock) is
// called only with it held. The analysis sees each function alone: holds
// taken again further down the call chain (the lock is re-entrant) are not
// its business.
#if defined(__clang__)
#define DV_THREAD_ATTR(x) __attribute__((x))
#else
#define DV_THREAD_ATTR(x)
#endif
#define DV_CAPABILITY(x) DV_THREAD_ATTR(capability(x))
#define DV_SCOPED_CAPABILITY DV_THREAD_ATTR(scoped_lockable)
#define DV_GUARDED_BY(x) DV_THREAD_ATTR(guarded_by(x))
#define DV_PT_GUARDED_BY(x) DV_THREAD_ATTR(pt_guarded_by(x))
#define DV_REQUIRES(...) DV_THREAD_ATTR(requires_capability(__VA_ARGS__))
#define DV_REQUIRES_SHARED(...) DV_THREAD_ATTR(requires_shared_capability(__VA_ARGS__))
#define DV_ACQUIRE(...) DV_THREAD_ATTR(acquire_capability(__VA_ARGS__))
#define DV_ACQUIRE_SHARED(...) DV_THREAD_ATTR(acquire_shared_capability(__VA_ARGS__))
#define DV_RELEASE(...) DV_THREAD_ATTR(release_capability(__VA_ARGS__))
#define DV_RELEASE_SHARED(...) DV_THREAD_ATTR(release_shared_capability(__VA_ARGS__))
#define DV_RELEASE_GENERIC(...) DV_THREAD_ATTR(release_generic_capability(__VA_ARGS__))
#define DV_RETURN_CAPABILITY(x) DV_THREAD_ATTR(lock_returned(x))
#define DV_NO_THREAD_SAFETY_ANALYSIS DV_THREAD_ATTR(no_thread_safety_analysis)

class DV_CAPABILITY("mutex") TRWLock {
 public:
  TRWLock() = default;
  TRWLock(const TRWLock&) = delete;
  TRWLock& operator=(const TRWLock&) = delete;

  // REQUIRES: every BeginRead is paired with one EndRead on the same thread.
  void BeginRead() DV_ACQUIRE_SHARED() DV_NO_THREAD_SAFETY_ANALYSIS;
  void EndRead() DV_RELEASE_SHARED() DV_NO_THREAD_SAFETY_ANALYSIS;
  // REQUIRES: the calling thread holds no read lock of this object unless it
  // also holds the write lock (a read-to-write upgrade would deadlock).
  void BeginWrite() DV_ACQUIRE() DV_NO_THREAD_SAFETY_ANALYSIS;
  void EndWrite() DV_RELEASE() DV_NO_THREAD_SAFETY_ANALYSIS;

  // Whether the calling thread holds the write lock (for code that must not
  // tell other objects anything while it does).
  bool WriteHeldByMe();

  // Names for std::unique_lock / std::shared_lock.
  void lock() DV_ACQUIRE() { BeginWrite(); }
  void unlock() DV_RELEASE() { EndWrite(); }
  void lock_shared() DV_ACQUIRE_SHARED() { BeginRead(); }
  void unlock_shared() DV_RELEASE_SHARED() { EndRead(); }

 private:
  static constexpr uint32_t kWriterBit = 1u << 31;
  static constexpr uint32_t kReadMask = kWriterBit - 1;

  std::atomic<uint32_t> state_{0};
  std::mutex m_;
  std::condition_variable readCv_;
  std::condition_variable writeCv_;
  std::atomic<uintptr_t> writer_{0};  // the writing thread's token, 0 when none
  int writeDepth_ = 0;                // the writing thread's own
  int writersWaiting_ = 0;            // guarded by m_
  bool writerHeld_ = false;           // guarded by m_
};

// Scoped holds.
class DV_SCOPED_CAPABILITY TReadGuard {
 public:
  explicit TReadGuard(TRWLock& l) DV_ACQUIRE_SHARED(l) : l_(l) { l_.BeginRead(); }
  ~TReadGuard() DV_RELEASE() { l_.EndRead(); }
  TReadGuard(const TReadGuard&) = delete;
  TReadGuard& operator=(const TReadGuard&) = delete;

 private:
  TRWLock& l_;
};

class DV_SCOPED_CAPABILITY TWriteGuard {
 public:
  explicit TWriteGuard(TRWLock& l) DV_ACQUIRE(l) : l_(l) { l_.BeginWrite(); }
  ~TWriteGuard() DV_RELEASE() { l_.EndWrite(); }
  TWriteGuard(const TWriteGuard&) = delete;
  TWriteGuard& operator=(const TWriteGuard&) = delete;

 private:
  TRWLock& l_;
};
