/*
 * Runs posted jobs in queue order on a fixed set of threads that share one mutex and one condition
 * variable. Threads start with the first accepted post; on destruction they empty the queue before
 * they end.
 */
#include "platform/net/worker_pool.h"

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
      for (int i = 0; i < threads_; ++i) threads_list_.emplace_back([this, i] { Run(i); });
    }
  }
  cv_.notify_one();
  return true;
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_list_) t.join();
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
      cv_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;  // stopping, and nothing left to do
      job = std::move(queue_.front());
      queue_.pop_front();
      // Counted under the same lock as the removal, so Load never misses a job between queue and
      // run.
      ++running_;
    }
    try {
      // Runs without the lock, so other workers proceed and a job may itself post.
      job();
    } catch (...) {
      // The job reports its own failures; a worker never dies of one.
    }
    std::lock_guard lock(mu_);
    --running_;
  }
}
