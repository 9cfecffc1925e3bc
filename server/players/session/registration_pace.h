// The pace of account creation from one client address: a few new accounts
// at once, then one every kPeriodMs, so a client registering in a loop makes
// accounts no faster than a person and cannot grow the site (and every
// look-up over it) at will. Refusals are the client's own: every other
// address keeps its full allowance.
//
// Stamped with the monotonic clock of server/core/clock.h (tests drive it).
// The table is bounded: at kMaxAddresses it drops the addresses whose
// allowance is full again, and is cleared when none is (an attacker spread
// over that many addresses could make accounts at that pace anyway).
//
// Thread safety: one lock guards the table; any thread may call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class TRegistrationPace {
 public:
  static constexpr int kBurst = 3;
  static constexpr int64_t kPeriodMs = 20'000;
  static constexpr size_t kMaxAddresses = 50'000;

  // Takes one account creation from Address's allowance; false (nothing
  // taken) when it is spent.
  bool TryTake(const std::string& Address);
  // Forgets every address (tests).
  void Clear();

 private:
  struct TAllowance {
    int64_t SpentUntilMs = 0;  // the allowance is full again at this tick
  };
  std::mutex mu_;
  std::unordered_map<std::string, TAllowance> table_;  // guarded by mu_
};

// The server's pace of NewAccount.
TRegistrationPace& RegistrationPace();
