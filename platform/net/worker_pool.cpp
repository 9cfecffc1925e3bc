#include "platform/net/worker_pool.h"

#include <thread>
#include <utility>

#include "platform/threads/threads.h"

TWorkerPool::TWorkerPool(std::string name, int threads, size_t queueCap)
    : name_(std::move(name)), threads_(threads < 1 ? 1 : threads), cap_(queueCap) {}

bool TWorkerPool::TryPost(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    if (queue_.size() >= cap_) return false;
    queue_.push_back(std::move(job));
    if (!started_) {
      started_ = true;
      // Detached: the pool outlives every connection (see the header).
      for (int i = 0; i < threads_; ++i) std::thread([this, i] { Run(i); }).detach();
    }
  }
  cv_.notify_one();
  return true;
}

size_t TWorkerPool::Load() const {
  std::lock_guard lock(mu_);
  return queue_.size() + running_;
}

void TWorkerPool::Run(int index) {
  NameThread(name_ + " #" + std::to_string(index + 1));
  KeepThreadName();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return !queue_.empty(); });
      job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    try {
      job();
    } catch (...) {
      // The job reports its own failures; a worker never dies of one.
    }
    std::lock_guard lock(mu_);
    --running_;
  }
}
