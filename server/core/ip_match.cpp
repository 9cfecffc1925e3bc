#include "server/core/ip_match.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/threads/blocking_check.h"
#include "server/core/clock.h"

#include "shared/text_case.h"

namespace {

bool IsDigitsAndDots(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c != '.' && (c < '0' || c > '9')) return false;
  return true;
}

// Splits into at most N groups; the last group keeps whatever follows, so a
// pattern with too many groups can never match by accident. Missing groups stay empty.
template <size_t N>
std::array<std::string_view, N> Groups(std::string_view s, char sep) {
  std::array<std::string_view, N> out{};
  for (size_t g = 0; g < N; ++g) {
    size_t at = g + 1 < N ? s.find(sep) : std::string_view::npos;
    if (at == std::string_view::npos) {
      out[g] = s;
      break;
    }
    out[g] = s.substr(0, at);
    s.remove_prefix(at + 1);
  }
  return out;
}

template <size_t N>
bool GroupsMatch(std::string_view ip, std::string_view pattern, char sep) {
  auto a = Groups<N>(ip, sep);
  auto p = Groups<N>(pattern, sep);
  for (size_t g = 0; g < N; ++g)
    if (p[g] != "*" && p[g] != a[g]) return false;
  return true;
}

// First address of `host` in the given family as text; "" when it does not resolve.
std::string ResolveNow(std::string_view host, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string name(host);
  AssertMayWait("getaddrinfo");
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const void* addr = family == AF_INET6
                         ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr)
                         : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr);
  std::string out = inet_ntop(family, addr, text, sizeof text) != nullptr ? text : "";
  freeaddrinfo(res);
  return out;
}

// Every address list (blacklist, admin and API allow lists, connection
// limits, the duplicate-address whitelist) matches through MatchIP, and a
// host-name entry used to cost one DNS look-up per check: per login, per
// accepted connection. The answers (failures included) are kept for one
// minute, here, so all of those lists share one cache. The look-up itself
// runs with no lock held.
constexpr int64_t kResolveCacheMs = 60 * 1000;
constexpr size_t kResolveCacheMax = 4096;

struct TResolved {
  std::string Address;
  int64_t At;
};
std::mutex g_resolveMu;
std::map<std::pair<std::string, int>, TResolved> g_resolved;  // guarded by g_resolveMu

TResolver g_resolver;  // guarded by g_resolveMu; empty: DNS

std::string Resolve(std::string_view host, int family) {
  const int64_t now = Clock().NowMs();
  auto key = std::make_pair(std::string(host), family);
  {
    std::lock_guard lock(g_resolveMu);
    auto it = g_resolved.find(key);
    if (it != g_resolved.end() && now - it->second.At < kResolveCacheMs) return it->second.Address;
  }
  TResolver resolver;
  {
    std::lock_guard lock(g_resolveMu);
    resolver = g_resolver;
  }
  std::string address = resolver ? resolver(host, family) : ResolveNow(host, family);
  std::lock_guard lock(g_resolveMu);
  if (g_resolved.size() >= kResolveCacheMax) g_resolved.clear();
  g_resolved[key] = TResolved{address, now};
  return address;
}

}  // namespace

void ClearResolveCache() {
  std::lock_guard lock(g_resolveMu);
  g_resolved.clear();
}

void SetResolverForTest(TResolver Resolver) {
  std::lock_guard lock(g_resolveMu);
  g_resolver = std::move(Resolver);
  g_resolved.clear();
}

std::string_view UnmappedIP(std::string_view IP) {
  constexpr std::string_view kMapped = "::ffff:";
  if (IP.size() > kMapped.size() && StartsText(kMapped, IP) &&
      IsDigitsAndDots(IP.substr(kMapped.size())))
    return IP.substr(kMapped.size());
  return IP;
}

bool PatternNeedsLookup(std::string_view Pattern) {
  return !Pattern.empty() && Pattern.find(':') == std::string_view::npos &&
         Pattern.find('*') == std::string_view::npos && !IsDigitsAndDots(Pattern);
}

bool MatchIP(std::string_view IP, std::string_view Pattern) {
  IP = UnmappedIP(IP);
  bool ipV6 = IP.find(':') != std::string_view::npos;
  bool patternV6;
  std::string resolved;
  if (Pattern.find(':') != std::string_view::npos) {
    patternV6 = true;
  } else if (!PatternNeedsLookup(Pattern)) {
    patternV6 = false;
  } else {
    patternV6 = ipV6;
    resolved = Resolve(Pattern, ipV6 ? AF_INET6 : AF_INET);
    Pattern = resolved;
  }
  if (ipV6 != patternV6 || Pattern.empty()) return false;
  if (ipV6 && Pattern.find('*') == std::string_view::npos) {
    // A whole address: compare the bytes, so "2001:db8:0:0:0:0:0:1" matches
    // the "2001:db8::1" the listener reports (and letter case or leading
    // zeros make no difference).
    in6_addr a{}, p{};
    const std::string ipText(IP), patternText(Pattern);
    if (inet_pton(AF_INET6, ipText.c_str(), &a) == 1 && inet_pton(AF_INET6, patternText.c_str(), &p) == 1)
      return std::memcmp(&a, &p, sizeof a) == 0;
  }
  return ipV6 ? GroupsMatch<8>(IP, Pattern, ':') : GroupsMatch<4>(IP, Pattern, '.');
}
