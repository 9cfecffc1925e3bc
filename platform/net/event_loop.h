// A few epoll threads that serve many connections, instead of a thread each.
//
// A connection handed to the loops (TNetLoops::Add) belongs to one loop thread
// from then on: that thread alone reads it, serves it and frees it. Its
// client (TNetLoopClient, the protocol's side) is called on that thread
// whenever something may be due: input arrived, its connection was woken
// (TNetConnection::Wake, from any thread), its output drained, or the time
// it asked for came. The client answers when it wants to be called again at
// the latest, or that the connection ended.
//
// Nothing blocks a loop thread: a loop-served connection never waits in a
// read (Fill answers what is there), and its writes go to an output buffer
// that the loop flushes when the socket takes more (see connection.h).
//
// Wake-ups cost no descriptor and no signal: a woken connection joins its
// loop's ready list, which the loop takes at each of its rounds; the
// loop's eventfd is written only when the loop sleeps and would not wake by
// itself soon enough for that connection (within a millisecond, or before
// the connection's client could do anything with the wake: TNext::idleUntil).
// A wake-up inside such a pause is served at the pause's end, also when the
// loop happens to be awake: none costs a round of its own, none is lost.
//
// Thread safety: Add may be called from any thread. A loop's ready list is
// guarded by its mutex, which is never held while a client is called or a
// connection's lock is taken (lock order: the connection's fd lock, then a
// loop's ready-list lock).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class TNetConnection;

class TNetLoopClient {
 public:
  using Clock = std::chrono::steady_clock;
  // What Serve answers: the connection ended (the loop frees the client and
  // then hands the connection to its done action), or the latest time to
  // be called again (Clock::time_point::max(): only on an event).
  struct TNext {
    bool ended = false;
    Clock::time_point at = Clock::time_point::max();
    // Until then a wake-up (TNetConnection::Wake) changes nothing: the
    // loop serves it then (or at `at`, if sooner) instead of now.
    Clock::time_point idleUntil{};
  };
  virtual ~TNetLoopClient() = default;
  // On the connection's loop thread.
  virtual TNext Serve(Clock::time_point now) = 0;
};

class TNetLoops {
 public:
  // The process's loops: one thread per core, at most 8, started at the
  // first use, alive until the process ends (an idle loop sleeps in
  // epoll_wait). Fewer loops cost fewer context switches, but on a busy
  // machine each loop thread is one more claim on the CPU for every
  // connection it serves (four loops doubled the observers' p99; on a
  // machine already at load 40, under --busy 8 they fell behind: Button ->
  // Bet p50 433 ms, against 79 ms with eight).
  static TNetLoops& Shared();

  // Serves `conn` through `client` from now on, on the least used loop.
  // When the client answers ended, the loop frees it, takes the connection
  // off its epoll set and calls `done` with the connection (on the loop
  // thread), which then owns (and frees) it.
  using Done = std::function<void(TNetConnection*)>;
  void Add(TNetConnection* conn, std::unique_ptr<TNetLoopClient> client, Done done);

  // Kernel thread IDs of the loop threads (named "WebSocket Loop #n").
  std::vector<pid_t> ThreadIds() const;
  // Connections served now, over all loops.
  size_t Count() const;

  // Whether the calling thread is a loop thread.
  static bool OnLoopThread();

  struct Loop;

 private:
  explicit TNetLoops(int threads);
  std::vector<Loop*> loops_;  // never freed (see Shared)
};
