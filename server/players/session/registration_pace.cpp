#include "server/players/session/registration_pace.h"

#include <algorithm>

#include "server/core/clock.h"

// The allowance is kept as one tick (a "virtual scheduling" bucket): each
// creation moves it kPeriodMs on from max(now, itself); a creation is allowed
// while it stays within kBurst periods of now.
bool TRegistrationPace::TryTake(const std::string& Address) {
  const int64_t now = Clock().NowMs();
  std::lock_guard g(mu_);
  if (table_.size() >= kMaxAddresses) {
    std::erase_if(table_, [now](const auto& e) { return e.second.SpentUntilMs <= now; });
    if (table_.size() >= kMaxAddresses) table_.clear();
  }
  TAllowance& a = table_[Address];
  const int64_t next = std::max(a.SpentUntilMs, now) + kPeriodMs;
  if (next - now > kBurst * kPeriodMs) return false;
  a.SpentUntilMs = next;
  return true;
}

void TRegistrationPace::Clear() {
  std::lock_guard g(mu_);
  table_.clear();
}

TRegistrationPace& RegistrationPace() {
  static TRegistrationPace pace;
  return pace;
}
