#include "server/players/lobby/lobby_thread.h"

#include <condition_variable>
#include <mutex>

#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/version.h"

namespace lobby_thread {

void Wait(std::stop_token Stop, int Ms) {
  if (!Clock().IsReal()) {
    Clock().SleepMs(Ms);
    return;
  }
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock<std::mutex> lock(m);
  cv.wait_for(lock, Stop, std::chrono::milliseconds(Ms), [] { return false; });
}

void LogLoopError(const char* Prefix, const char* Name, const std::string& Message) {
  LogData.AddError(std::string(Prefix) + Message);
  LogData.AddError(std::string(Name) + " stack trace " + kDVVersion + ": " + CurrentCallStack());
}

}  // namespace lobby_thread
