// The scheduling hints: a latency-critical thread gets the short slice (where
// the kernel has per-thread slices and shows them) at its own nice value; a
// background thread's nice value goes up, never down; both touch only the
// calling thread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/threads/thread_priority.h"

namespace {

int OwnNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// The calling thread's slice in ns as the scheduler shows it (-1: not shown).
long long OwnSlice() {
  std::ifstream in("/proc/thread-self/sched");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
  return -1;
}

// Per-thread slices of the fair policy came with Linux 6.12.
bool KernelHasCustomSlices() {
  utsname u{};
  int major = 0, minor = 0;
  return ::uname(&u) == 0 && std::sscanf(u.release, "%d.%d", &major, &minor) == 2 &&
         (major > 6 || (major == 6 && minor >= 12));
}

template <class F>
void OnOwnThread(F f) {
  std::thread(f).join();
}

}  // namespace

TEST(ThreadPriority, ALatencyCriticalThreadGetsAShortSliceAtItsOwnNice) {
  const long long before = OwnSlice();
  OnOwnThread([] {
    const int nice = OwnNice();
    LatencyCriticalThread();
    EXPECT_EQ(OwnNice(), nice);
    if (OwnSlice() >= 0 && KernelHasCustomSlices()) {
      EXPECT_EQ(OwnSlice(), 500000);
    }
  });
  EXPECT_EQ(OwnSlice(), before);  // the caller's own thread is untouched
}

TEST(ThreadPriority, ABackgroundThreadsNiceGoesUpOnly) {
  const int mine = OwnNice();
  OnOwnThread([mine] {
    BackgroundThread(mine + 3 > 19 ? 19 : mine + 3);
    EXPECT_EQ(OwnNice(), mine + 3 > 19 ? 19 : mine + 3);
    BackgroundThread(mine);  // never lowered (that needs a privilege elsewhere)
    EXPECT_EQ(OwnNice(), mine + 3 > 19 ? 19 : mine + 3);
  });
  EXPECT_EQ(OwnNice(), mine);
}
