#include "server/core/ip_match.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/threads/blocking_check.h"
#include "platform/threads/threads.h"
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
// accepted connection. The answers (failures included) are kept here, in one
// cache shared by all of those lists, and a check never waits for DNS: it is
// judged by the last known answer, and an answer older than a minute is
// looked up again in the background ("DV_Lookup" threads, at most
// kLookupThreads, each working the queue of names due until it is empty).
// A look-up that hangs (a name server that never answers) holds one of those
// threads and its own name's refresh, nothing else.
//
// A name never answered yet is worth a short wait for its first answer
// (kFirstAnswerMs from the moment it was first asked, so a hanging look-up
// costs it once), but only where the caller may wait: a thread that must
// never wait (an event loop) takes "no answer" at once.
constexpr int64_t kResolveCacheMs = 60 * 1000;
constexpr size_t kResolveCacheMax = 4096;
constexpr int kLookupThreads = 4;
constexpr auto kFirstAnswerMs = std::chrono::milliseconds(500);

using TKey = std::pair<std::string, int>;

struct TResolved {
  std::string Address;
  int64_t At = 0;      // when the answer was asked for (the clock seam's ms)
  bool Known = false;  // an answer (a failure is one) has come
  bool Due = false;    // queued or being looked up
  std::chrono::steady_clock::time_point FirstAsked;
};

// Leaked on purpose: a look-up thread still in getaddrinfo at exit must not
// find it destroyed.
struct TResolveState {
  std::mutex Mu;
  std::condition_variable Answered;
  // Guarded by Mu:
  std::map<TKey, TResolved> Cache;
  std::deque<TKey> Queue;
  int Threads = 0;           // look-up threads running
  uint64_t Generation = 0;   // a cleared cache takes no answer asked before
  TResolver Resolver;        // empty: DNS
};

TResolveState& State() {
  static TResolveState* state = new TResolveState;
  return *state;
}

void LookupThread() {
  NameThread("DV_Lookup");
  TResolveState& st = State();
  std::unique_lock lock(st.Mu);
  while (!st.Queue.empty()) {
    const TKey key = std::move(st.Queue.front());
    st.Queue.pop_front();
    const TResolver resolver = st.Resolver;
    const uint64_t generation = st.Generation;
    lock.unlock();
    // The answer's age counts from the asking: after a hung look-up the
    // thread touches nothing but this file's state.
    const int64_t at = Clock().NowMs();
    std::string address = resolver ? resolver(key.first, key.second) : ResolveNow(key.first, key.second);
    lock.lock();
    if (generation != st.Generation) continue;
    if (st.Cache.size() >= kResolveCacheMax && st.Cache.count(key) == 0) st.Cache.clear();
    TResolved& r = st.Cache[key];
    r.Address = std::move(address);
    r.At = at;
    r.Known = true;
    r.Due = false;
    st.Answered.notify_all();
  }
  --st.Threads;
  lock.unlock();
  ForgetThreadName();
}

// REQUIRES State().Mu.
void QueueLookup(TResolveState& st, const TKey& key, TResolved& r) {
  r.Due = true;
  st.Queue.push_back(key);
  if (st.Threads >= kLookupThreads) return;
  ++st.Threads;
  std::thread(LookupThread).detach();
}

std::string Resolve(std::string_view host, int family) {
  const int64_t now = Clock().NowMs();
  const TKey key(std::string(host), family);
  TResolveState& st = State();
  std::unique_lock lock(st.Mu);
  auto it = st.Cache.find(key);
  if (it == st.Cache.end()) {
    if (st.Cache.size() >= kResolveCacheMax) st.Cache.clear();
    it = st.Cache.emplace(key, TResolved{}).first;
    it->second.FirstAsked = std::chrono::steady_clock::now();
  }
  TResolved& r = it->second;
  if (!r.Due && (!r.Known || now - r.At >= kResolveCacheMs)) QueueLookup(st, key, r);
  if (r.Known) return r.Address;
  if (ThreadNeverWaits()) return {};
  const auto until = r.FirstAsked + kFirstAnswerMs;
  auto answer = [&]() -> const TResolved* {
    auto a = st.Cache.find(key);
    return a != st.Cache.end() && a->second.Known ? &a->second : nullptr;
  };
  st.Answered.wait_until(lock, until, [&] { return answer() != nullptr; });
  const TResolved* a = answer();
  return a ? a->Address : std::string();
}

}  // namespace

void ClearResolveCache() {
  TResolveState& st = State();
  std::lock_guard lock(st.Mu);
  st.Cache.clear();
  st.Queue.clear();
  ++st.Generation;
}

void SetResolverForTest(TResolver Resolver) {
  TResolveState& st = State();
  std::lock_guard lock(st.Mu);
  st.Resolver = std::move(Resolver);
  st.Cache.clear();
  st.Queue.clear();
  ++st.Generation;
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
