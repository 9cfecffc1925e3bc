// The timers of one event loop (event_loop.cpp): when each served connection
// wants serving next.
//
// Nearly every pass of a connection moves its timer (the pacing pause's end,
// the Ping after it), so a move must cost little: a wheel of short slots
// (ticks) with intrusive lists covers the next half second (a move is O(1)
// and allocates nothing); later times (the 20 s Ping) wait in an ordered
// set, where a move to a still later time leaves the node in place until it
// comes within the wheel's reach and is filed again by the entry's time then.
//
// A timer is served at the first tick at or after its time, never before
// it; one already past is served at the next tick. The ticks are much
// shorter than the loop's wait (whole milliseconds), so a timer is served
// hardly later than the loop would serve its exact time.
//
// `E` carries the fields the timers keep: due, timerPrev, timerNext,
// inWheel, farKey (see TNetLoops::Loop::Entry). Not thread-safe: the loop
// thread alone uses its timers.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <utility>

template <class E>
class TLoopTimers {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::time_point kNever = Clock::time_point::max();
  static constexpr std::chrono::microseconds kTick{125};
  static constexpr int64_t kSlots = 4096;  // ticks ahead: 512 ms

  explicit TLoopTimers(Clock::time_point now) : next_tick_(TickOf(now)) {}
  TLoopTimers(const TLoopTimers&) = delete;
  TLoopTimers& operator=(const TLoopTimers&) = delete;

  // `e` wants serving at `at` (kNever: only on an event).
  void Schedule(E* e, Clock::time_point at) {
    if (e->due == at && (e->inWheel || at == kNever)) return;
    Unlink(e);
    e->due = at;
    Place(e);
  }

  // Forgets `e` altogether (before it is freed).
  void Drop(E* e) {
    Unlink(e);
    e->due = kNever;
    if (e->farKey != kNever) far_.erase({e->farKey, e});
    e->farKey = kNever;
  }

  // The earliest time a timer may be served (kNever: none is set).
  Clock::time_point Next() const {
    Clock::time_point at = far_.empty() ? kNever : far_.begin()->first;
    if (in_wheel_ > 0) {
      for (int64_t t = next_tick_; t < next_tick_ + kSlots; ++t)
        if (slots_[t % kSlots] != nullptr) return std::min(at, TimeOf(t));
    }
    return at;
  }

  // Calls `serve(e)` for every timer whose tick has come by `now`, its
  // timer cleared first (serve may set it again).
  template <class F>
  void Expire(Clock::time_point now, F&& serve) {
    const int64_t last = now.time_since_epoch() / kTick;  // the clock is past the epoch
    Pull();
    for (;;) {
      if (in_wheel_ == 0) next_tick_ = std::max(next_tick_, last + 1);
      if (next_tick_ > last) break;
      const int64_t tick = next_tick_++;
      // Taken whole: what its serves set goes to later slots.
      E* e = std::exchange(slots_[tick % kSlots], nullptr);
      while (e != nullptr) {
        E* next = e->timerNext;
        e->timerPrev = e->timerNext = nullptr;
        e->inWheel = false;
        --in_wheel_;
        e->due = kNever;
        serve(e);
        e = next;
      }
    }
    Pull();
  }

 private:
  // What came within the wheel's reach joins it.
  void Pull() {
    while (!far_.empty() && TickOf(far_.begin()->first) < next_tick_ + kSlots) {
      E* e = far_.begin()->second;
      far_.erase(far_.begin());
      e->farKey = kNever;
      if (!e->inWheel) Place(e);
    }
  }

  // A time's tick: the first tick boundary at or after it.
  static int64_t TickOf(Clock::time_point at) {
    const auto t = at.time_since_epoch();
    return t / kTick + (t % kTick > Clock::duration::zero() ? 1 : 0);
  }
  static Clock::time_point TimeOf(int64_t tick) { return Clock::time_point(tick * kTick); }

  void Unlink(E* e) {
    if (!e->inWheel) return;
    if (e->timerPrev != nullptr) e->timerPrev->timerNext = e->timerNext;
    else slots_[TickOf(e->due) % kSlots] = e->timerNext;
    if (e->timerNext != nullptr) e->timerNext->timerPrev = e->timerPrev;
    e->timerPrev = e->timerNext = nullptr;
    e->inWheel = false;
    --in_wheel_;
  }

  // Files `e` by its due time. REQUIRES: not in the wheel.
  void Place(E* e) {
    if (e->due == kNever) return;
    if (TickOf(e->due) < next_tick_) e->due = TimeOf(next_tick_);  // past: the next tick (Unlink finds it by it)
    const int64_t tick = TickOf(e->due);
    if (tick < next_tick_ + kSlots) {
      E*& head = slots_[tick % kSlots];
      e->timerPrev = nullptr;
      e->timerNext = head;
      if (head != nullptr) head->timerPrev = e;
      head = e;
      e->inWheel = true;
      ++in_wheel_;
      return;
    }
    // A node of its own at an earlier time files it again when it comes.
    if (e->farKey <= e->due) return;
    if (e->farKey != kNever) far_.erase({e->farKey, e});
    far_.insert({e->due, e});
    e->farKey = e->due;
  }

  E* slots_[kSlots] = {};
  int64_t next_tick_;  // the first tick not yet served
  size_t in_wheel_ = 0;
  std::set<std::pair<Clock::time_point, E*>> far_;
};
