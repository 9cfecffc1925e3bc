/*
 * Keeps the failed logins of all addresses in one time-ordered queue: AddIP appends to it, and
 * IsBlocked expires old entries from the front before counting those under the caller's key.
 */
#include "server/players/front/login_guard.h"

#include <chrono>

#include "server/core/settings_table.h"
#include "server/players/front/client_address.h"

TInvalidLogins InvalidLogins;

TInvalidLogins::TInvalidLogins(std::function<int64_t()> nowMs) : now_(std::move(nowMs)) {}

int64_t TInvalidLogins::NowMs() const {
  if (now_) return now_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TInvalidLogins::AddIP(const std::string& IP) {
  try {
    if (Setting::BadPasswordMax.iValue() == 0) return;
    std::lock_guard lock(Lock);
    // Stamped while Lock is held, so entries stay oldest first and IsBlocked can stop expiring at
    // the first recent one.
    IPList.emplace_back(AddressKey(IP), NowMs());
  } catch (...) {
  }
}

bool TInvalidLogins::IsBlocked(const std::string& IP) {
  try {
    int max = Setting::BadPasswordMax.iValue();
    if (max == 0) return false;
    std::lock_guard lock(Lock);
    // With the clock at 400000 the cut-off is 100000: a failure stamped 100000 still counts, one
    // at 99999 goes.
    int64_t cutoff = NowMs() - kPeriodMs;
    // Only failures strictly older than the cut-off leave.
    while (!IPList.empty() && IPList.front().second < cutoff) IPList.pop_front();
    const std::string key = AddressKey(IP);
    int count = 0;
    for (const auto& [ip, t] : IPList)
      if (ip == key) ++count;
    return count >= max;
  } catch (...) {
    return false;
  }
}
