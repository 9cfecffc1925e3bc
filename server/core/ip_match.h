// Matching a client address against one entry of an address list (blacklist,
// admin and API allow lists, connection limits).
//
// An entry is an IPv4 pattern with "*" groups ("192.168.*.*"), an IPv6
// pattern with "*" groups ("fe80:*:*:*:*:*:*:*", compared group by group as
// text, "::" not expanded), a whole IPv6 address (compared as bytes, so its
// full and compressed forms match alike), or a host name, resolved by DNS to
// one address of the client's family. A host name's answer (or its failure)
// is kept for one minute on the clock seam, in one cache shared by every
// list. Pure functions apart from the DNS look-up and its cache; safe from
// any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Whether the client address `IP` matches the list entry `Pattern`.
// An IPv4 client seen through a dual-stack socket ("::ffff:10.1.2.3") is
// matched as the IPv4 address it is. A failed DNS look-up never matches.
bool MatchIP(std::string_view IP, std::string_view Pattern);

// Whether matching `Pattern` may ask DNS (the entry is a host name): a
// thread that must never wait checks its list with this before matching.
bool PatternNeedsLookup(std::string_view Pattern);

// Forgets every cached host-name answer (tests, or after a DNS change).
void ClearResolveCache();
// Replaces the DNS look-up (host, AF_INET or AF_INET6 -> address or "");
// empty restores DNS. Clears the cache. REQUIRES: tests only.
using TResolver = std::function<std::string(std::string_view Host, int Family)>;
void SetResolverForTest(TResolver Resolver);

// `IP` without an IPv4-mapped IPv6 prefix: "::ffff:10.1.2.3" -> "10.1.2.3";
// any other text unchanged.
std::string_view UnmappedIP(std::string_view IP);
