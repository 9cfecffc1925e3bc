#include "server/core/host_address.h"

#include "shared/base64.h"
#include "shared/sha256.h"

std::string URLHost(std::string_view URL) {
  size_t scheme = URL.find("://");
  std::string_view rest = scheme == std::string_view::npos ? URL : URL.substr(scheme + 3);
  // Cutting the path first keeps an "@" in it from being taken for the end of the user part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  // Must precede the colon search, because an IPv6 literal contains colons itself.
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    return std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

bool IsDomainHost(std::string_view Host) {
  std::string host = URLHost(std::string("http://").append(Host));
  size_t dot = host.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view last = std::string_view(host).substr(dot + 1);
  // A trailing dot, as in "example.com.", leaves an empty last label and still counts as a domain.
  if (last.empty()) return true;
  for (char c : last)
    if (c < '0' || c > '9') return true;
  return false;
}

bool IsLoopbackHost(std::string_view Host) {
  std::string host = URLHost(std::string("http://").append(Host));
  return host == "localhost" || host == "127.0.0.1" || host == "[0:0:0:0:0:0:0:1]" ||
         host == "[::1]";
}

bool IsLoopbackIP(std::string_view IP) {
  return IP == "127.0.0.1" || IP == "0:0:0:0:0:0:0:1" || IP == "::1" || IP == "::ffff:127.0.0.1";
}

std::string IPWithProxy(std::string_view IP, std::string_view Proxy) {
  std::string out(IP);
  if (!Proxy.empty()) out.append(" (proxy ").append(Proxy).append(")");
  return out;
}

std::string WebSocketAcceptKey(std::string_view Key) {
  std::string text(Key);
  text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  auto digest = SHA1Digest(text);
  // Encodes the 20 raw digest bytes, not their hexadecimal text, giving 28 characters.
  return Base64Encode(digest.data(), digest.size());
}
