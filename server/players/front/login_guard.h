// The failed-login guard: remembers, per client address, the wrong passwords
// of the last five minutes and blocks an address once it reaches the setting
// BadPasswordMax (0 switches the guard off). One guard serves the player
// login, the admin-console login and the HTTP API. An IPv6 address counts by
// its /64 network (AddressKey), as every per-address limit does.
//
// Failures are stamped with a monotonic clock, so a change of the wall clock
// (daylight saving, a manual correction) never lengthens or shortens a block.
//
// Thread safety: one lock serialises both methods; any thread may call them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

class TInvalidLogins {
 public:
  // `nowMs`: the monotonic clock in milliseconds; empty means the real one.
  explicit TInvalidLogins(std::function<int64_t()> nowMs = {});
  TInvalidLogins(const TInvalidLogins&) = delete;
  TInvalidLogins& operator=(const TInvalidLogins&) = delete;

  // Records one wrong password from IP (nothing while the guard is off).
  void AddIP(const std::string& IP);
  // Drops failures older than five minutes, then answers whether IP has
  // BadPasswordMax or more left. False while the guard is off.
  bool IsBlocked(const std::string& IP);

  // A client behind ProxyIPHeader is counted and judged by the address it
  // names alone: the proxy's own address (Proxy, "" without a proxy) is every
  // client's, so one client's guesses would lock them all out. A direct
  // client is judged by its own address. So the header must reach the server
  // only through the proxy: a client that reaches it directly names any
  // address it likes (the setting's help and docs/server.md say so).
  void AddIP(const std::string& IP, const std::string& /*Proxy*/) { AddIP(IP); }
  bool IsBlocked(const std::string& IP, const std::string& /*Proxy*/) { return IsBlocked(IP); }

  static constexpr int64_t kPeriodMs = 5 * 60 * 1000;

 private:
  int64_t NowMs() const;
  std::function<int64_t()> now_;
  std::mutex Lock;
  std::deque<std::pair<std::string, int64_t>> IPList;  // oldest first; guarded by Lock
};

extern TInvalidLogins InvalidLogins;
