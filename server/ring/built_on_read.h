// TBuiltOnRead: the bookkeeping of a text a table caches for other threads
// (its table packet) but builds only when somebody reads it. The text is made
// from state only the table's own thread writes, so only that thread builds
// it: a change there just marks it (Mark); a read on that thread, or at a
// table whose thread is not running, builds it in place; a read on another
// thread asks the table's thread (Await) and waits for a build begun after
// the request, which the thread runs at its next step or wake-up (Serve).
// A change with nobody reading costs a flag, not a rebuild, and what a reader
// gets is the table as it stands at that step.
//
// The owner supplies the build (Write: clears the mark with Clear under the
// owner's lock, before it reads its state, then writes the text under that
// lock), the wake-up of its thread (Wake) and whether the caller may build
// in place (OnOwner: the owner's thread, or none running).
//
// Thread safety: Mark from any thread (after the change it marks), Clear and
// Serve on the owner's thread, Dirty and Await from any thread, OwnerEnded
// as the owner's thread ends. The mutex is
// held only around the build counters, never while a build runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TBuiltOnRead {
 public:
  // A reader on another thread waits at most this long for the owner's
  // thread (held up by a close booking its refunds, say), then takes the
  // text last built rather than stalling.
  static constexpr std::chrono::milliseconds kAwaitBound{250};

  void Mark() { dirty_.store(true, std::memory_order_release); }
  bool Dirty() const { return dirty_.load(std::memory_order_acquire); }
  // The build's first act, under the owner's lock: a reader that sees the
  // mark cleared then waits on that lock for the new text, and a change
  // marked later marks it again.
  // The exchange also acquires every change marked before it (a seat
  // assigned from another thread marks the text there).
  void Clear() { dirty_.exchange(false, std::memory_order_acq_rel); }
  // Whether a reader waits for the owner's thread.
  bool Wanted() const { return wanted_.load(std::memory_order_acquire); }

  // Builds now (the owner's thread, or no thread running).
  template <class TWrite>
  void Build(TWrite&& Write) {
    uint64_t n = 0;
    {
      std::lock_guard<std::mutex> lk(mu_);
      n = ++started_;
    }
    Write();
    {
      std::lock_guard<std::mutex> lk(mu_);
      done_ = std::max(done_, n);
    }
    cv_.notify_all();
  }

  // At each step of the owner's waits: a waiting reader's build.
  template <class TWrite>
  void Serve(TWrite&& Write) {
    if (wanted_.load(std::memory_order_acquire) && wanted_.exchange(false, std::memory_order_acq_rel)) Build(Write);
  }

  // Another thread's read of a marked text. Only a build started after the
  // request will do: one already under way may have read the state before
  // the change this reader follows. Should the owner's thread end meanwhile,
  // the reader builds in place.
  template <class TWake, class TOnOwner, class TWrite>
  void Await(TWake&& Wake, TOnOwner&& OnOwner, TWrite&& Write) {
    std::unique_lock<std::mutex> lk(mu_);
    const uint64_t target = started_ + 1;
    wanted_.store(true, std::memory_order_release);
    lk.unlock();
    Wake();
    lk.lock();
    cv_.wait_for(lk, kAwaitBound, [&] { return done_ >= target || OnOwner(); });
    const bool inPlace = done_ < target && OnOwner();
    lk.unlock();
    if (inPlace) Build(Write);
  }

  // A read of the text from any thread: a marked text is built first, in
  // place where the caller may (OnOwner), else by the owner's thread (Await).
  template <class TWake, class TOnOwner, class TWrite>
  void Refresh(TWake&& Wake, TOnOwner&& OnOwner, TWrite&& Write) {
    if (!Dirty()) return;
    if (OnOwner())
      Build(Write);
    else
      Await(Wake, OnOwner, Write);
  }

  // The owner's thread has ended: a reader still waiting looks again (and
  // builds in place).
  void OwnerEnded() {
    { std::lock_guard<std::mutex> lk(mu_); }
    cv_.notify_all();
  }

 private:
  std::atomic<bool> dirty_{true};
  std::atomic<bool> wanted_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t started_ = 0, done_ = 0;  // builds begun, the latest finished (mu_)
};
