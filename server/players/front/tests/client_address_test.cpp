// Proves the address a per-address limit counts: IPv4 as it is (also
// IPv4-mapped), IPv6 by its /64 in any written form, anything else as written.
#include <gtest/gtest.h>

#include "server/players/front/client_address.h"

TEST(AddressKeyTest, IPv4AsItIsIPv6ByItsSlash64) {
  struct Case {
    const char* ip;
    const char* key;
  } cases[] = {
      {"10.1.2.3", "10.1.2.3"},
      {"::ffff:10.1.2.3", "10.1.2.3"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:0db8:0001:0002:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"[2001:db8:1:2::7]", "2001:db8:1:2::/64"},
      {"fe80::1%eth0", "fe80::/64"},
      {"::1", "::/64"},
      {"", ""},
      {"client-7", "client-7"},
      {"10.0.0.1 ", "10.0.0.1 "},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressKey(c.ip), c.key) << c.ip;
}
