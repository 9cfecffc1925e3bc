#include "server/core/rw_lock.h"

#include <algorithm>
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

}  // namespace

void TRWLock::BeginRead() {
  const auto me = std::this_thread::get_id();
  std::unique_lock lk(m_);
  if (writer_ == me) {
    ++writeDepth_;  // a read inside our own write lock
    return;
  }
  int& mine = HoldsOf(this);
  // A thread already reading must not wait behind a waiting writer, or the
  // writer (waiting for it) and it would wait for each other.
  if (mine == 0)
    readCv_.wait(lk, [&] { return writer_ == std::thread::id() && writersWaiting_ == 0; });
  ++mine;
  ++readers_;
}

void TRWLock::EndRead() {
  const auto me = std::this_thread::get_id();
  std::unique_lock lk(m_);
  if (writer_ == me) {
    lk.unlock();
    EndWrite();
    return;
  }
  // An end from a thread that holds no read changes nothing: it must not
  // take away another thread's read and let a writer in beside it.
  if (readers_ <= 0 || !DropHold(this)) return;
  if (--readers_ == 0 && writersWaiting_ > 0) writeCv_.notify_one();
}

void TRWLock::BeginWrite() {
  const auto me = std::this_thread::get_id();
  std::unique_lock lk(m_);
  if (writer_ == me) {
    ++writeDepth_;
    return;
  }
  ++writersWaiting_;
  writeCv_.wait(lk, [&] { return writer_ == std::thread::id() && readers_ == 0; });
  --writersWaiting_;
  writer_ = me;
  writeDepth_ = 1;
}

void TRWLock::EndWrite() {
  std::unique_lock lk(m_);
  if (writer_ != std::this_thread::get_id() || writeDepth_ <= 0) return;
  if (--writeDepth_ > 0) return;
  writer_ = std::thread::id();
  if (writersWaiting_ > 0)
    writeCv_.notify_one();
  else
    readCv_.notify_all();
}

bool TRWLock::WriteHeldByMe() {
  std::lock_guard lk(m_);
  return writeDepth_ > 0 && writer_ == std::this_thread::get_id();
}
