// A small, bounded pool of threads for the work an event loop must never do
// itself: reads of a store under its lock, mail, name look-ups. A loop hands
// the work over and carries on; the work posts its answer back (the loop's
// connection is woken).
//
// Bounded twice: a few threads, and a queue of at most `queueCap` jobs
// waiting for one. Past that TryPost refuses at once, so the caller refuses
// its client as a busy server would instead of piling up work.
//
// Thread safety: every method may be called from any thread. An idle
// thread sleeps on a condition variable; the destructor lets the threads
// finish what is queued and joins them (the front's own pool is never
// destroyed: its threads live as long as the process).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TWorkerPool {
 public:
  // `threads` workers named `name` + " #n", started at the first post.
  TWorkerPool(std::string name, int threads, size_t queueCap);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Queues `job`; false (the job dropped) when the queue is full.
  bool TryPost(std::function<void()> job);
  // Jobs waiting or running now.
  size_t Load() const;

 private:
  void Run(int index);

  const std::string name_;
  const int threads_;
  const size_t cap_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;  // guarded by mu_
  size_t running_ = 0;                        // guarded by mu_
  bool started_ = false;                      // guarded by mu_
  bool stopping_ = false;                     // guarded by mu_
  std::vector<std::thread> threads_list_;     // started under mu_, joined by the destructor
};
