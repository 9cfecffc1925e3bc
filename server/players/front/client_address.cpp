/*
 * Parses the address text and prints it back in one form, so different spellings of an IPv6
 * address share a key.
 */
#include "server/players/front/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

std::string AddressKey(std::string_view IP) {
  std::string text(IP);
  // "[2001:db8::1]" and "fe80::1%eth0" name the same hosts without brackets
  // or zone.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (size_t zone = text.find('%'); zone != std::string::npos && text.find(':') != std::string::npos)
    text.resize(zone);
  in6_addr a6{};
  // Plain IPv4 fails this parse too and leaves here as written.
  if (::inet_pton(AF_INET6, text.c_str(), &a6) != 1) return std::string(IP);
  char buf[INET6_ADDRSTRLEN] = {};
  // Must precede the masking below, which would turn every mapped address into "::/64".
  if (IN6_IS_ADDR_V4MAPPED(&a6)) {
    in_addr a4{};
    std::memcpy(&a4, &a6.s6_addr[12], 4);
    if (::inet_ntop(AF_INET, &a4, buf, sizeof(buf)) == nullptr) return std::string(IP);
    return buf;
  }
  // Clears the host half: 2001:db8:1:2::5 and 2001:db8:1:2:a::1 both give "2001:db8:1:2::/64".
  std::memset(&a6.s6_addr[8], 0, 8);
  if (::inet_ntop(AF_INET6, &a6, buf, sizeof(buf)) == nullptr) return std::string(IP);
  return std::string(buf) + "/64";
}
