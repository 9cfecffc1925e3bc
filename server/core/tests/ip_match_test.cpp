// Proves the address-list matching rules on a table of cases: wildcard and
// exact IPv4 groups, IPv6 patterns with "*" compared as written and whole
// IPv6 addresses as bytes, families kept apart,
// host names resolved to the client's family, and the address texts a Linux
// dual-stack listener really produces (IPv4-mapped and compressed IPv6).
#include <gtest/gtest.h>

#include "server/core/ip_match.h"

#include "server/core/clock.h"

namespace {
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

// A host-name entry is resolved once a minute, not at every check: the
// blacklist, allow lists and connection limits all match through here.
TEST(MatchIP, HostNamesAreResolvedOnceAMinute) {
  TManualClock clock(5'000'000);
  TScopedClock scoped(&clock);
  int lookups = 0;
  std::string answer = "10.0.0.5";
  SetResolverForTest([&](std::string_view, int) {
    ++lookups;
    return answer;
  });
  EXPECT_TRUE(MatchIP("10.0.0.5", "gate.example"));
  answer = "10.0.0.6";
  clock.Advance(59'000);
  EXPECT_TRUE(MatchIP("10.0.0.5", "gate.example"));
  EXPECT_EQ(lookups, 1);
  clock.Advance(2'000);
  EXPECT_FALSE(MatchIP("10.0.0.5", "gate.example"));
  EXPECT_TRUE(MatchIP("10.0.0.6", "gate.example"));
  EXPECT_EQ(lookups, 2);
  SetResolverForTest(nullptr);
}
