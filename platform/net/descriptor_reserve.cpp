#include "platform/net/descriptor_reserve.h"

#include <sys/resource.h>

#include <algorithm>

namespace {

// 256 covers what the service opens on its own at any moment (its stores
// with their journals, the day's log files, crash lists, a burst of served
// files and outgoing callback or mail sockets). On a large table a twentieth
// is kept instead: with thousands of clients the files opened on their
// behalf (downloads, hand histories, sessions' saves) grow with their number.
constexpr int64_t kFixedReserve = 256;
constexpr int64_t kReserveShare = 20;

}  // namespace

int64_t DescriptorReserve(int64_t limit) {
  if (limit <= 0) return 0;
  int64_t reserve = std::max(kFixedReserve, limit / kReserveShare);
  // A host whose limit is very low still serves clients: half the table is
  // far more than the service itself ever holds open.
  return std::min(reserve, limit / 2);
}

int64_t CurrentDescriptorLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<int64_t>(lim.rlim_cur);
}

bool DescriptorInReserve(int fd) {
  int64_t limit = CurrentDescriptorLimit();
  if (limit < 0) return false;
  return fd >= limit - DescriptorReserve(limit);
}
