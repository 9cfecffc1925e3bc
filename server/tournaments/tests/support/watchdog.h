// Aborts the process when a concurrency test's scope is not left within the
// time-out: a deadlock fails the run instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds limit, const char* what)
      : t_([this, limit, what] {
          std::unique_lock l(m_);
          if (!cv_.wait_for(l, limit, [this] { return done_; })) {
            std::fprintf(stderr, "%s timed out: deadlock\n", what);
            std::abort();
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard l(m_);
      done_ = true;
    }
    cv_.notify_all();
    t_.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread t_;
};
