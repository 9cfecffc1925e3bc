// What the two lobby threads share: their wait for work and their
// loop-error lines.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>

namespace lobby_thread {

// Work for a lobby thread: producers signal it, and the thread sleeps until
// a signal, a stop, or the moment its next batch is due; a thread with
// nothing queued does not wake at all.
class TWork {
 public:
  void Signal();
  // The signals so far: read before a pass, handed to Wait after it, so a
  // signal given during the pass ends the wait at once.
  uint64_t Seen();
  // Until a signal after Seen, a stop, or Ms milliseconds (Ms < 0: no time
  // limit). On a test clock: one step of at most 25 ms.
  void Wait(std::stop_token Stop, uint64_t Seen, int64_t Ms);

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  uint64_t signals_ = 0;  // guarded by mu_
};

// "<Prefix><message>" and "<Name> stack trace <version>: <stack>".
void LogLoopError(const char* Prefix, const char* Name, const std::string& Message);

}  // namespace lobby_thread
