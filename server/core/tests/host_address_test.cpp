// Proves the Host-header and URL texts: domain names told from IPv4
// addresses with and without ports, the exact loopback names, the host part
// of URLs (IPv6 brackets kept), and the client address text.
#include <gtest/gtest.h>

#include "server/core/host_address.h"

TEST(HostAddress, IsDomainHost) {
  EXPECT_TRUE(IsDomainHost("poker.example.com:8080"));
  EXPECT_TRUE(IsDomainHost("poker.example.com"));
  EXPECT_FALSE(IsDomainHost("10.0.0.5:80"));
  EXPECT_FALSE(IsDomainHost("10.0.0.5"));
  EXPECT_FALSE(IsDomainHost("localhost"));
  EXPECT_FALSE(IsDomainHost("[::1]:8080"));
  EXPECT_FALSE(IsDomainHost(""));
}

TEST(HostAddress, IsLoopbackHostIsExact) {
  for (const char* h : {"localhost", "localhost:8080", "127.0.0.1", "127.0.0.1:443",
                        "[0:0:0:0:0:0:0:1]", "[::1]", "[::1]:8080"})
    EXPECT_TRUE(IsLoopbackHost(h)) << h;
  for (const char* h : {"LOCALHOST", "127.0.0.2", "::1", "example.com", ""})
    EXPECT_FALSE(IsLoopbackHost(h)) << h;
}

TEST(HostAddress, URLHost) {
  EXPECT_EQ(URLHost("https://user:pw@poker.example.com:8443/a?b#c"), "poker.example.com");
  EXPECT_EQ(URLHost("http://[2001:db8::1]:80/x"), "[2001:db8::1]");
  EXPECT_EQ(URLHost("http://10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(URLHost("http://host?q=1"), "host");
}

TEST(HostAddress, IPWithProxy) {
  EXPECT_EQ(IPWithProxy("10.0.0.9", ""), "10.0.0.9");
  EXPECT_EQ(IPWithProxy("10.0.0.9", "203.0.113.4"), "10.0.0.9 (proxy 203.0.113.4)");
}

TEST(HostAddress, WebSocketAcceptKeyOfTheSampleHandshake) {
  EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}
