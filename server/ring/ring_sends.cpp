#include "server/ring/ring_sends.h"

#include <mutex>

namespace {
std::mutex& SendsMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<TRingSends>& Current() {
  static std::shared_ptr<TRingSends> sends = std::make_shared<TRingSends>();
  return sends;
}
}  // namespace

std::shared_ptr<TRingSends> SetRingSends(std::shared_ptr<TRingSends> Sends) {
  if (!Sends) Sends = std::make_shared<TRingSends>();
  std::lock_guard<std::mutex> g(SendsMutex());
  std::swap(Current(), Sends);
  return Sends;
}

std::shared_ptr<TRingSends> RingSends() {
  std::lock_guard<std::mutex> g(SendsMutex());
  return Current();
}
