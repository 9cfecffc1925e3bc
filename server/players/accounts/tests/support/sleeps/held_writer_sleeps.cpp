// The C library's sleeps, replaced in the test programs that hold the writer
// (THeldWriter, ../held_writer.h) by versions that count each sleep begun on
// the calling thread and then make the same system call. A path that must go
// on without the writer sleeps 0 times while it is held; a poll of the store
// that sleeps between its looks shows here however long or few its steps.
//
// Apart from the support directory (whose sources every test program of the
// accounts' users gets) because it takes the sleeps over for the whole
// program: only the programs that use THeldWriter link it.
//
// The program's own definitions come first in the dynamic linker's search,
// so the standard library's sleep_for (which calls ::nanosleep), the C
// library's users and the program's own code all reach these. They go to the
// kernel directly: the C library's own versions call each other internally,
// past any replacement.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace dvtest {
uint64_t SystemSleepsOnThisThread();
}

namespace {
thread_local uint64_t t_sleeps = 0;

// -1 and errno set on failure, as nanosleep answers.
int SleepFor(const timespec* Req, timespec* Rem) {
  return static_cast<int>(syscall(SYS_clock_nanosleep, CLOCK_REALTIME, 0, Req, Rem));
}
}  // namespace

uint64_t dvtest::SystemSleepsOnThisThread() { return t_sleeps; }

extern "C" {

__attribute__((visibility("default"))) int nanosleep(const timespec* Req, timespec* Rem) {
  ++t_sleeps;
  return SleepFor(Req, Rem);
}

// Answers the error number itself (0 when the sleep ran its course), and
// leaves errno as it was.
__attribute__((visibility("default"))) int clock_nanosleep(clockid_t Clock, int Flags, const timespec* Req,
                                                           timespec* Rem) {
  ++t_sleeps;
  const int saved = errno;
  const long r = syscall(SYS_clock_nanosleep, Clock, Flags, Req, Rem);
  const int err = r == -1 ? errno : 0;
  errno = saved;
  return err;
}

__attribute__((visibility("default"))) int usleep(useconds_t Us) {
  ++t_sleeps;
  const timespec req{static_cast<time_t>(Us / 1000000), static_cast<long>(Us % 1000000) * 1000};
  return SleepFor(&req, nullptr) == -1 ? -1 : 0;
}

// Answers the whole seconds left when a signal cut the sleep short.
__attribute__((visibility("default"))) unsigned sleep(unsigned Seconds) {
  ++t_sleeps;
  const timespec req{static_cast<time_t>(Seconds), 0};
  timespec rem{};
  if (SleepFor(&req, &rem) == -1) return static_cast<unsigned>(rem.tv_sec) + (rem.tv_nsec > 0 ? 1 : 0);
  return 0;
}

}  // extern "C"
