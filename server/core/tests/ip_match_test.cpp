// Proves the address-list matching rules on a table of cases: wildcard and
// exact IPv4 groups, IPv6 patterns with "*" compared as written and whole
// IPv6 addresses as bytes, families kept apart,
// host names resolved to the client's family, and the address texts a Linux
// dual-stack listener really produces (IPv4-mapped and compressed IPv6).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/threads/blocking_check.h"
#include "server/core/clock.h"
#include "server/core/ip_match.h"

namespace {

// Polls (generously) until `Done` holds.
template <class F>
bool Eventually(F Done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct Case {
  const char* ip;
  const char* pattern;
  bool match;
};
}  // namespace

TEST(MatchIP, TableOfCases) {
  const Case cases[] = {
      {"192.168.1.20", "192.168.*.*", true},
      {"192.168.1.20", "192.168.*", false},  // fewer groups never match
      {"192.168.1.20", "192.168.1.020", false},
      {"192.168.1.20", "192.168.1.20", true},
      {"192.168.1.20", "*.*.*.*", true},
      {"192.168.1.20", "192.168.1.2", false},
      {"192.168.1.20", "192.168.1.20.5", false},  // extra groups never match
      {"192.168.1.20", "", false},
      {"10.0.0.9", "10.0.0.*", true},
      {"::1", "::1", true},
      {"0:0:0:0:0:0:0:1", "::1", true},   // whole addresses compare as bytes
      {"::1", "0:0:0:0:0:0:0:1", true},
      {"2001:db8::1", "2001:0DB8:0000:0000:0000:0000:0000:0001", true},
      {"2001:db8::2", "2001:db8:0:0:0:0:0:1", false},
      {"2001:db8::1", "2001:db8:0:*:0:0:0:1", false},  // with "*": groups as text, "::" not expanded
      {"::1", "192.168.*.*", false},      // IPv6 client, IPv4 pattern
      {"192.168.1.20", "fe80::*", false},  // IPv4 client, IPv6 pattern
      {"fe80::1c2:3ff:fe4:5", "fe80::*:*:*:*", true},
      {"fe80::1c2:3ff:fe4:5", "FE80::*:*:*:*", false},  // letter case counts
      {"2001:db8::7", "2001:db8::7", true},
      {"2001:db8::7", "2001:db8:*", false},
      // A dual-stack listener reports IPv4 clients in IPv4-mapped form.
      {"::ffff:192.168.1.20", "192.168.*.*", true},
      {"::FFFF:192.168.1.20", "192.168.1.20", true},
      {"::ffff:192.168.1.20", "192.168.1.21", false},
      // Host names resolve to the client's family.
      {"127.0.0.1", "localhost", true},
      {"::ffff:127.0.0.1", "localhost", true},
      {"127.0.0.2", "localhost", false},
      {"127.0.0.1", "no-such-host.invalid", false},
      {"10.1.1.1", "*.example.com", false},  // a "*" makes it an IPv4 pattern
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchIP(c.ip, c.pattern), c.match) << c.ip << " vs " << c.pattern;
}

TEST(MatchIP, UnmappedIPKeepsOtherTexts) {
  EXPECT_EQ(UnmappedIP("::ffff:10.1.2.3"), "10.1.2.3");
  EXPECT_EQ(UnmappedIP("::ffff:abcd"), "::ffff:abcd");
  EXPECT_EQ(UnmappedIP("10.1.2.3"), "10.1.2.3");
  EXPECT_EQ(UnmappedIP("::1"), "::1");
}

// A host-name entry is looked up once a minute, not at every check: the
// blacklist, allow lists and connection limits all match through here. A
// check after the minute is judged by the answer it has while the look-up
// runs in the background.
TEST(MatchIP, HostNamesAreResolvedOnceAMinute) {
  TManualClock clock(5'000'000);
  TScopedClock scoped(&clock);
  std::atomic<int> lookups{0};
  std::mutex mu;
  std::string answer = "10.0.0.5";
  SetResolverForTest([&](std::string_view, int) {
    ++lookups;
    std::lock_guard lock(mu);
    return answer;
  });
  EXPECT_TRUE(MatchIP("10.0.0.5", "gate.example"));  // the first answer is waited for
  {
    std::lock_guard lock(mu);
    answer = "10.0.0.6";
  }
  clock.Advance(59'000);
  EXPECT_TRUE(MatchIP("10.0.0.5", "gate.example"));
  EXPECT_EQ(lookups.load(), 1);
  clock.Advance(2'000);
  EXPECT_TRUE(MatchIP("10.0.0.5", "gate.example"));  // the last answer, while the new one is asked
  EXPECT_TRUE(Eventually([] { return MatchIP("10.0.0.6", "gate.example"); }));
  EXPECT_FALSE(MatchIP("10.0.0.5", "gate.example"));
  EXPECT_EQ(lookups.load(), 2);
  SetResolverForTest(nullptr);
}

// A name server that never answers stalls no check: a name never answered
// costs its first checks a short wait (half a second at most, once) and a
// thread that must never wait none at all; a name whose refresh hangs is
// judged by its last answer, at once, for as long as the refresh hangs.
TEST(MatchIP, ALookUpThatHangsStallsNoCheck) {
  TManualClock clock(5'000'000);
  TScopedClock scoped(&clock);
  // Shared with the look-up threads, which may outlive this test's frame.
  struct TServer {
    std::mutex mu;
    std::condition_variable cv;
    bool hang = false, released = false;
    std::atomic<int> lookups{0};
  };
  auto server = std::make_shared<TServer>();
  SetResolverForTest([server](std::string_view Host, int) {
    ++server->lookups;
    std::unique_lock lock(server->mu);
    if (server->hang) server->cv.wait(lock, [&] { return server->released; });
    return Host == "known.example" ? std::string("10.0.0.7") : std::string();
  });
  EXPECT_TRUE(MatchIP("10.0.0.7", "known.example"));
  {
    std::lock_guard lock(server->mu);
    server->hang = true;
  }
  using Steady = std::chrono::steady_clock;
  const auto t0 = Steady::now();
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(MatchIP("10.0.0.8", "silent.example"));
  bool onLoop = true;
  std::thread([&] {
    MarkThreadNeverWaits();
    onLoop = MatchIP("10.0.0.8", "other-silent.example");
  }).join();
  EXPECT_FALSE(onLoop);
  clock.Advance(61'000);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(MatchIP("10.0.0.7", "known.example"));
  // Twenty checks of each, with three look-ups hanging: the one first wait
  // (and a loaded machine's slack), not twenty of anything.
  EXPECT_LT(Steady::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(Eventually([&] { return server->lookups.load() == 4; }));
  {
    std::lock_guard lock(server->mu);
    server->released = true;
  }
  server->cv.notify_all();
  SetResolverForTest(nullptr);
}
