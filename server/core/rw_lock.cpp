#include "server/core/rw_lock.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Read holds of the calling thread, by lock. A thread holds few locks at a
// time, so a short vector beats a map. Only its own thread touches it.
thread_local std::vector<std::pair<const TRWLock*, int>> tReadHolds;

int& HoldsOf(const TRWLock* l) {
  for (auto& [lock, n] : tReadHolds)
    if (lock == l) return n;
  tReadHolds.emplace_back(l, 0);
  return tReadHolds.back().second;
}

// False when the calling thread holds no read of `l`.
bool DropHold(const TRWLock* l) {
  auto it = std::find_if(tReadHolds.begin(), tReadHolds.end(),
                         [l](const auto& p) { return p.first == l; });
  if (it == tReadHolds.end()) return false;
  if (--it->second <= 0) {
    *it = tReadHolds.back();
    tReadHolds.pop_back();
  }
  return true;
}

// A token per live thread: the address of a thread-local object.
uintptr_t MyToken() {
  thread_local char token;
  return reinterpret_cast<uintptr_t>(&token);
}

}  // namespace

void TRWLock::BeginRead() {
  const uintptr_t me = MyToken();
  if (writer_.load(std::memory_order_relaxed) == me) {
    ++writeDepth_;  // a read inside our own write lock
    return;
  }
  int& mine = HoldsOf(this);
  if (mine > 0) {
    // A thread already reading must not wait behind a waiting writer, or the
    // writer (waiting for it) and it would wait for each other.
    state_.fetch_add(1, std::memory_order_acquire);
    ++mine;
    return;
  }
  uint32_t s = state_.load(std::memory_order_relaxed);
  while ((s & kWriterBit) == 0) {
    if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed)) {
      ++mine;
      return;
    }
  }
  // A writer holds the lock or waits for it: wait until none does. The bit
  // changes only under m_, so it stays clear while we add our hold.
  std::unique_lock lk(m_);
  readCv_.wait(lk, [&] { return (state_.load(std::memory_order_relaxed) & kWriterBit) == 0; });
  state_.fetch_add(1, std::memory_order_acquire);
  ++mine;
}

void TRWLock::EndRead() {
  if (writer_.load(std::memory_order_relaxed) == MyToken()) {
    EndWrite();
    return;
  }
  // An end from a thread that holds no read changes nothing: it must not
  // take away another thread's read and let a writer in beside it.
  if (!DropHold(this)) return;
  const uint32_t before = state_.fetch_sub(1, std::memory_order_release);
  if ((before & kWriterBit) != 0 && (before & kReadMask) == 1) {
    // The last reader a writer waits for: tell it under m_, so the wake-up
    // cannot fall between its test and its wait.
    std::lock_guard lk(m_);
    writeCv_.notify_all();
  }
}

void TRWLock::BeginWrite() {
  const uintptr_t me = MyToken();
  if (writer_.load(std::memory_order_relaxed) == me) {
    ++writeDepth_;
    return;
  }
  std::unique_lock lk(m_);
  ++writersWaiting_;
  state_.fetch_or(kWriterBit, std::memory_order_relaxed);
  writeCv_.wait(lk, [&] { return !writerHeld_ && (state_.load(std::memory_order_acquire) & kReadMask) == 0; });
  --writersWaiting_;
  writerHeld_ = true;
  writer_.store(me, std::memory_order_relaxed);
  writeDepth_ = 1;
}

void TRWLock::EndWrite() {
  if (writer_.load(std::memory_order_relaxed) != MyToken() || writeDepth_ <= 0) return;
  if (--writeDepth_ > 0) return;
  std::lock_guard lk(m_);
  writer_.store(0, std::memory_order_relaxed);
  writerHeld_ = false;
  if (writersWaiting_ > 0) {
    writeCv_.notify_all();
  } else {
    state_.fetch_and(~kWriterBit, std::memory_order_release);
    readCv_.notify_all();
  }
}

bool TRWLock::WriteHeldByMe() { return writer_.load(std::memory_order_relaxed) == MyToken(); }
