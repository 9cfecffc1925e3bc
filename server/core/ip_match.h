// Matching a client address against one entry of an address list (blacklist,
// admin and API allow lists, connection limits).
//
// An entry is an IPv4 pattern with "*" groups ("192.168.*.*"), an IPv6
// pattern with "*" groups ("fe80:*:*:*:*:*:*:*", compared group by group as
// text, "::" not expanded), a whole IPv6 address (compared as bytes, so its
// full and compressed forms match alike), or a host name, resolved by DNS to
// one address of the client's family. A check never waits for DNS: a host
// name is judged by its last known answer (a failure is one), kept in one
// cache shared by every list and looked up again in the background once it
// is a minute old (on the clock seam). Only a name never answered yet waits
// for its first answer, briefly (half a second from its first check, so
// once), and not at all on a thread that must never wait. Pure functions
// apart from the DNS look-ups and their cache; safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Whether the client address `IP` matches the list entry `Pattern`.
// An IPv4 client seen through a dual-stack socket ("::ffff:10.1.2.3") is
// matched as the IPv4 address it is. A failed DNS look-up, or one that has
// not answered yet, never matches.
bool MatchIP(std::string_view IP, std::string_view Pattern);

// Whether matching `Pattern` may ask DNS (the entry is a host name): such an
// entry's first check may wait briefly for its first answer where the caller
// may wait.
bool PatternNeedsLookup(std::string_view Pattern);

// Forgets every cached host-name answer (tests, or after a DNS change).
void ClearResolveCache();
// Replaces the DNS look-up (host, AF_INET or AF_INET6 -> address or "",
// called on a look-up thread); empty restores DNS. Clears the cache; an
// answer of the look-up it replaced is not taken. REQUIRES: tests only.
using TResolver = std::function<std::string(std::string_view Host, int Family)>;
void SetResolverForTest(TResolver Resolver);

// `IP` without an IPv4-mapped IPv6 prefix: "::ffff:10.1.2.3" -> "10.1.2.3";
// any other text unchanged.
std::string_view UnmappedIP(std::string_view IP);
