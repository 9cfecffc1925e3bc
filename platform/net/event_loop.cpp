// The epoll threads of TNetLoops.
#include "platform/net/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/net/connection.h"
#include "platform/net/event_loop_timers.h"
#include "platform/threads/blocking_check.h"
#include "platform/threads/threads.h"

namespace {

using Clock = TNetLoopClient::Clock;

thread_local bool t_onLoop = false;

// How late a wake-up may be served when its loop wakes by itself that soon.
constexpr auto kWakeSlack = std::chrono::milliseconds(1);

}  // namespace

struct TNetLoops::Loop {
  // One served connection.
  struct Entry final : TNetLoopBinding {
    Loop* loop = nullptr;
    TNetConnection* conn = nullptr;
    std::unique_ptr<TNetLoopClient> client;
    TNetLoops::Done done;
    Clock::time_point due = Clock::time_point::max();  // when it wants serving
    // Its place among the timers (event_loop_timers.h).
    Entry* timerPrev = nullptr;
    Entry* timerNext = nullptr;
    bool inWheel = false;
    Clock::time_point farKey = Clock::time_point::max();
    bool posted = false;                               // on `ready`; guarded by loop->mu
    bool dead = false;                                 // ended; freed at the end of the round
    // Before this (steady clock ticks) a wake-up finds nothing to do
    // (TNext::idleUntil); written by the loop thread, read by wakers.
    std::atomic<Clock::rep> idleUntil{0};
    void PostWake() override { loop->Post(this); }
  };

  int epfd = -1;
  int evfd = -1;
  std::atomic<pid_t> tid{0};
  std::atomic<size_t> count{0};

  std::mutex mu;
  std::vector<Entry*> ready;  // guarded by mu: woken entries
  std::vector<Entry*> added;  // guarded by mu: entries not yet on the epoll set
  // Guarded by mu: the loop thread is in (or about to enter) epoll_wait,
  // to wake by itself at sleepUntil at the earliest.
  bool sleeping = false;
  Clock::time_point sleepUntil = Clock::time_point::max();

  // Loop thread only.
  TLoopTimers<Entry> timers{Clock::now()};
  // Ended entries: an event of the same round may still name them.
  std::vector<Entry*> graveyard;

  // A woken entry joins the ready list, which the loop takes at every
  // wake-up. The eventfd is written only when the loop sleeps and would
  // not wake by itself soon enough: a busy loop wakes every millisecond or
  // two for its timers anyway, and a connection still inside its pacing
  // pause cannot be served before the pause ends. Each write is a context
  // switch, and most wakes come from a table's broadcast, which wakes a
  // connection on nearly every loop at once.
  void Post(Entry* e) {
    bool kick = false;
    {
      std::lock_guard lock(mu);
      if (e->posted) return;
      e->posted = true;
      ready.push_back(e);
      if (sleeping) {
        const Clock::time_point idle(Clock::duration(e->idleUntil.load(std::memory_order_relaxed)));
        // (A timer is served at its tick, up to one tick after its time.)
        if (sleepUntil > Clock::now() + kWakeSlack && sleepUntil - TLoopTimers<Entry>::kTick > idle) {
          kick = true;
          sleeping = false;  // one write wakes it
        }
      }
    }
    if (kick) Kick();
  }

  void Kick() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(evfd, &one, sizeof one);
  }

  void Schedule(Entry* e, Clock::time_point at) { timers.Schedule(e, at); }

  void Remove(Entry* e) {
    // Detached first: no Wake posts it once this returns (posts happen
    // under the connection's lock), so the ready list can be cleared of it.
    e->conn->DetachLoop();
    timers.Drop(e);
    {
      std::lock_guard lock(mu);
      if (e->posted) std::erase(ready, e);
      e->posted = false;
    }
    e->client.reset();
    const int fd = e->conn->Descriptor();
    if (fd >= 0) ::epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
    TNetConnection* conn = e->conn;
    e->conn = nullptr;
    e->dead = true;
    graveyard.push_back(e);
    count.fetch_sub(1, std::memory_order_relaxed);
    if (e->done) e->done(conn);
    else delete conn;
    e->done = nullptr;
  }

  void Serve(Entry* e) {
    if (e->dead) return;
    TNetLoopClient::TNext next;
    try {
      next = e->client->Serve(Clock::now());
    } catch (...) {
      next.ended = true;  // a client that fails ends its connection only
    }
    if (next.ended) {
      Remove(e);
      return;
    }
    e->idleUntil.store(next.idleUntil.time_since_epoch().count(), std::memory_order_relaxed);
    Schedule(e, next.at);
  }

  void Start(Entry* e) {
    e->conn->AttachLoop(e);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.ptr = e;
    const int fd = e->conn->Descriptor();
    if (fd >= 0) ::epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
    Serve(e);
  }

  void Run(int index) {
    t_onLoop = true;
    MarkThreadNeverWaits();
    tid = CurrentThreadId();
    NameThread("WebSocket Loop #" + std::to_string(index + 1));
    KeepThreadName();
    epoll_event events[256];
    std::vector<Entry*> woken, fresh;
    for (;;) {
      int timeout = -1;
      Clock::time_point until = timers.Next();
      if (until != Clock::time_point::max()) {
        auto left = until - Clock::now();
        // Rounded up: a timer is never served before its time.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        timeout = ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60000));
        if (ms > 60000) until = Clock::now() + std::chrono::milliseconds(60000);
      }
      {
        std::lock_guard lock(mu);
        if (!ready.empty() || !added.empty()) {
          timeout = 0;
        } else if (timeout != 0) {
          sleeping = true;
          sleepUntil = until;
        }
      }
      const int n = ::epoll_wait(epfd, events, 256, timeout);
      {
        std::lock_guard lock(mu);
        sleeping = false;
        woken.swap(ready);
        fresh.swap(added);
        for (Entry* w : woken) w->posted = false;
      }
      for (Entry* f : fresh) Start(f);
      fresh.clear();
      for (int i = 0; i < n; ++i) {
        auto* e = static_cast<Entry*>(events[i].data.ptr);
        if (e == nullptr) {
          uint64_t v;
          [[maybe_unused]] ssize_t r = ::read(evfd, &v, sizeof v);
          continue;
        }
        if (e->dead) continue;
        const uint32_t got = events[i].events;
        if (got & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) e->conn->NoteReadable();
        if ((got & EPOLLOUT) && e->conn->OutputPending() > 0) e->conn->FlushOutput();
        // Removal inside this batch cannot leave a later event of the same
        // batch pointing at a freed entry: epoll reports a descriptor once
        // per wait, and freed entries wait in the graveyard until the round
        // ends.
        Serve(e);
      }
      const Clock::time_point round = Clock::now();
      for (Entry* w : woken) {
        // A wake-up posted inside its connection's pause (while this loop
        // was awake anyway) waits for the pause's end like one that came
        // while it slept: served now it would be a round of its own.
        const Clock::time_point idle(Clock::duration(w->idleUntil.load(std::memory_order_relaxed)));
        if (!w->dead && idle > round) {
          Schedule(w, std::min(w->due, idle));
          continue;
        }
        Serve(w);
      }
      woken.clear();
      timers.Expire(Clock::now(), [this](Entry* e) { Serve(e); });
      for (Entry* e : graveyard) delete e;
      graveyard.clear();
    }
  }
};

TNetLoops::TNetLoops(int threads) {
  for (int i = 0; i < threads; ++i) {
    auto* loop = new Loop;
    loop->epfd = ::epoll_create1(EPOLL_CLOEXEC);
    loop->evfd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    ::epoll_ctl(loop->epfd, EPOLL_CTL_ADD, loop->evfd, &ev);
    loops_.push_back(loop);
    std::thread([loop, i] { loop->Run(i); }).detach();
  }
}

TNetLoops& TNetLoops::Shared() {
  // Never freed: connections may still be served while the process exits.
  static TNetLoops* loops = [] {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return new TNetLoops(static_cast<int>(std::min(8u, cores)));
  }();
  return *loops;
}

void TNetLoops::Add(TNetConnection* conn, std::unique_ptr<TNetLoopClient> client, Done done) {
  Loop* best = loops_.front();
  for (Loop* l : loops_)
    if (l->count.load(std::memory_order_relaxed) < best->count.load(std::memory_order_relaxed)) best = l;
  best->count.fetch_add(1, std::memory_order_relaxed);
  auto* e = new Loop::Entry;
  e->loop = best;
  e->conn = conn;
  e->client = std::move(client);
  e->done = std::move(done);
  bool kick;
  {
    std::lock_guard lock(best->mu);
    best->added.push_back(e);
    kick = best->sleeping;
    best->sleeping = false;
  }
  if (kick) best->Kick();
}

std::vector<pid_t> TNetLoops::ThreadIds() const {
  std::vector<pid_t> out;
  for (const Loop* l : loops_) out.push_back(l->tid.load());
  return out;
}

size_t TNetLoops::Count() const {
  size_t n = 0;
  for (const Loop* l : loops_) n += l->count.load(std::memory_order_relaxed);
  return n;
}

bool TNetLoops::OnLoopThread() { return t_onLoop; }
