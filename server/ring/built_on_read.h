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
// A reader that must never wait (an event loop's) asks with WhenBuilt
// instead: it hands over what to do with the text, which runs where the
// text is current without a wait: at once (the text is current, or the
// caller may build it), else on the owner's thread right after its next
// build, or in place once the owner's thread has ended.
//
// Thread safety: Mark from any thread (after the change it marks), Clear and
// Serve on the owner's thread, Dirty, Await and WhenBuilt from any thread,
// OwnerStarted before the owner's thread becomes the owner, OwnerEnded as it
// ends. The mutex is held only around the build counters and the list of
// pending readers, never while a build or a reader's action runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/threads/blocking_check.h"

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

  // At each step of the owner's waits: a waiting reader's build, then the
  // actions of the readers that did not wait.
  template <class TWrite>
  void Serve(TWrite&& Write) {
    if (wanted_.load(std::memory_order_acquire) && wanted_.exchange(false, std::memory_order_acq_rel)) {
      Build(Write);
      RunPending(Write);
    }
  }

  // A read that never waits: `Then` runs once the text is current (see the
  // file's note), where that costs the caller no wait.
  template <class TWake, class TOnOwner, class TWrite>
  void WhenBuilt(TWake&& Wake, TOnOwner&& OnOwner, TWrite&& Write, std::function<void()> Then) {
    // A thread that may wait reads now: what its caller does next (a seat
    // request after the table's opening) then follows the text, in order.
    if (!ThreadNeverWaits()) {
      Refresh(Wake, OnOwner, Write);
      Then();
      return;
    }
    if (!Dirty() || OnOwner()) {
      if (Dirty()) Build(Write);
      Then();
      return;
    }
    bool queued = false;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (ownerLive_) {
        pending_.push_back(std::move(Then));
        wanted_.store(true, std::memory_order_release);
        queued = true;
      }
    }
    if (queued) {
      Wake();
      return;
    }
    Build(Write);  // the owner's thread has ended: nothing of it runs any more
    Then();
  }

  // The owner's thread is about to run (before it is the owner): readers
  // that do not wait leave their actions to it from now on.
  void OwnerStarted() {
    std::lock_guard<std::mutex> lk(mu_);
    ownerLive_ = true;
  }

  // Another thread's read of a marked text. Only a build started after the
  // request will do: one already under way may have read the state before
  // the change this reader follows. Should the owner's thread end meanwhile,
  // the reader builds in place.
  template <class TWake, class TOnOwner, class TWrite>
  void Await(TWake&& Wake, TOnOwner&& OnOwner, TWrite&& Write) {
    AssertMayWait("TBuiltOnRead::Await");  // a loop asks with WhenBuilt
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

  // The owner's thread ends (its last act on the text): the actions left to
  // it run now, a later one in place, and a reader still waiting looks
  // again (and builds in place).
  template <class TWrite>
  void OwnerEnded(TWrite&& Write) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      ownerLive_ = false;
    }
    RunPending(Write);
    cv_.notify_all();
  }

 private:
  template <class TWrite>
  void RunPending(TWrite&& Write) {
    std::vector<std::function<void()>> ready;
    {
      std::lock_guard<std::mutex> lk(mu_);
      ready.swap(pending_);
    }
    if (ready.empty()) return;
    if (Dirty()) Build(Write);
    for (auto& then : ready) then();
  }

  std::atomic<bool> dirty_{true};
  std::atomic<bool> wanted_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t started_ = 0, done_ = 0;  // builds begun, the latest finished (mu_)
  std::vector<std::function<void()>> pending_;  // readers' actions left to the owner (mu_)
  bool ownerLive_ = false;  // the owner's thread takes readers' actions (mu_)
};
