/*
 * Keeps a mark for each thread and, in builds without NDEBUG, aborts the process when a marked
 * thread reaches a call that may wait.
 */
#include "platform/threads/blocking_check.h"

#include <cstdio>
#include <cstdlib>

namespace {
thread_local bool t_neverWaits = false;
}  // namespace

void MarkThreadNeverWaits() { t_neverWaits = true; }

bool ThreadNeverWaits() { return t_neverWaits; }

void AssertMayWait(const char* Call) {
#ifndef NDEBUG
  if (t_neverWaits) {
    std::fprintf(stderr, "%s on an event loop thread: a loop must never wait\n", Call);
    std::fflush(stderr);
    std::abort();
  }
#else
  (void)Call;
#endif
}
