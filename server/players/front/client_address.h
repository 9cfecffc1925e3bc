// The address a per-address limit counts a client by.
//
// An IPv6 client is commonly given a whole /64 network and may use any of
// its addresses, so every per-address count (the connection limits, the
// admin path's quota, the failed-login guard) takes an IPv6 address by its
// /64 network: "2001:db8:1:2::/64". An IPv4 address counts as it is, also
// when it arrives IPv4-mapped ("::ffff:10.1.2.3" counts as "10.1.2.3").
// Anything that is no address (a proxy header's free text) counts as written.
// Pure function, safe from any thread.
#pragma once

#include <string>
#include <string_view>

std::string AddressKey(std::string_view IP);
