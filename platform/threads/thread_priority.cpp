#include "platform/threads/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// The kernel's sched_attr (its first version, which every kernel that has
// the call takes).
struct TSchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;
  uint64_t deadline;
  uint64_t period;
};

// A slice of 0.5 ms: short enough that a woken loop runs within a fraction
// of a millisecond of its wake-up beside busy threads (their default slice
// is several times longer), long enough for a loop's round of passes.
constexpr uint64_t kLatencySliceNs = 500'000;

int OwnNice() {
  errno = 0;
  const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  return errno == 0 ? n : 0;
}

}  // namespace

void LatencyCriticalThread() {
#ifdef SYS_sched_setattr
  TSchedAttr a{};
  a.size = sizeof a;
  a.policy = SCHED_OTHER;
  a.nice = OwnNice();
  a.runtime = kLatencySliceNs;  // the fair policy's custom slice
  (void)::syscall(SYS_sched_setattr, 0, &a, 0u);
#endif
}

void BackgroundThread(int Nice) {
  if (OwnNice() < Nice) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), Nice);
}
