/*
 * Builds the site's public URL with its keyed form for the directory, and finds the server's
 * public address. UpdateSiteURL reads the settings, completes the URL and puts the results in
 * GlobalVar. A look-up goes from LookupPublicIP to StoreLookedUpAddress, which writes InternetURL
 * but leaves GlobalVar alone, so UpdateSiteURL has to run afterwards for the new address to reach
 * URLDec.
 */
#include "server/core/site_url.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/http_client/http_client.h"
#include "server/core/crc32.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "shared/sha256.h"
#include "shared/text_case.h"

namespace {

constexpr const char* kDirectoryLookupURL = "https://directory.dorvik7.net/ip.php";

std::mutex& UrlMutex() {
  static std::mutex m;
  return m;
}

// Use the returned reference only with UrlMutex held. Both statics are built on first use, so a
// call during program start-up finds them ready.
std::string& UrlOverride() {
  static std::string url;
  return url;
}

// The text as UTF-16 code units: the "characters" the directory service
// combines with its key.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu), len = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu), len = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
           (s[i + 3] & 0x3Fu),
      len = 4;
    } else {
      cp = c, len = 1;  // a stray byte stands for itself
    }
    if (cp >= 0x10000) {
      // A code point above 0xFFFF becomes a surrogate pair: 0x1F600 leaves 0xF600, which gives
      // 0xD83D and 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

bool IsAddress(const std::string& text, bool& v6) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, text.c_str(), buf) == 1) {
    v6 = false;
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), buf) == 1) {
    v6 = true;
    return true;
  }
  return false;
}

}  // namespace

void UpdateSiteURL() {
  std::string url = Setting::InternetURL.sValue();
  bool ssl = Setting::SSL.bValue();
  if (!StartsText("http", url)) url = (ssl ? "https://" : "http://") + url;
  if (Setting::AppendPort.bValue()) {
    int port = ssl ? Setting::HTTPSPort.iValue() : Setting::HTTPPort.iValue();
    // The scheme's standard port is left out: with SSL on, 8443 appends ":8443" and 443 appends
    // nothing.
    if (port != (ssl ? 443 : 80)) url += ":" + std::to_string(port);
  }
  std::string password = Setting::SitePassword.sValue();
  std::string crc, salt, enc;
  if (!password.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", StringCrc32(url));
    crc = hex;
    // The salt is drawn on each call and enters the key, so URLEnc can differ between calls for
    // the same URL and is readable only with the URLSalt stored beside it.
    salt = RandomHex(4);
    std::string keyHex = SHA256Hex(password + salt);
    unsigned char key[32];
    for (int i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(std::stoi(keyHex.substr(i * 2, 2), nullptr, 16));
    size_t k = 0;
    for (char16_t ch : Utf16(url)) {
      // Two digits are the minimum: a unit above 0xFF yields more, since the key byte changes its
      // low byte alone. 0x68 with key byte 0x0F gives "67".
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(ch ^ key[k]));
      enc += hex;
      k = (k + 1) % 32;
    }
  }
  GlobalVar.SetURLDec(url);
  // Without a password these three texts are empty, and storing them clears the values of an
  // earlier password.
  GlobalVar.SetURLCRC(crc);
  GlobalVar.SetURLSalt(salt);
  GlobalVar.SetURLEnc(enc);
}

std::string PublicIPLookupURL() {
  {
    std::lock_guard<std::mutex> g(UrlMutex());
    if (!UrlOverride().empty()) return UrlOverride();
  }
  const char* env = std::getenv("DV_LOOKUP_URL");
  return env != nullptr && *env != '\0' ? env : kDirectoryLookupURL;
}

void SetPublicIPLookupURL(const std::string& URL) {
  std::lock_guard<std::mutex> g(UrlMutex());
  UrlOverride() = URL;
}

bool LookupPublicIP(std::string& Address, std::string& Error) {
  Address.clear();
  THttpClient client;
  std::string reply;
  if (!client.Get(PublicIPLookupURL(), reply, Error)) return false;
  if (reply.rfind("IP=", 0) != 0) {
    Error = "Unexpected reply: " + reply.substr(0, 99);
    return false;
  }
  // The prefix test above ensures at least three characters, so substr cannot throw. Trimming
  // drops a trailing line break before the address test.
  std::string address = Trim(std::string_view(reply).substr(3, 99));
  bool v6 = false;
  if (!IsAddress(address, v6)) {
    Error = "Unexpected reply: " + reply.substr(0, 99);
    return false;
  }
  Address = address;
  return true;
}

bool StoreLookedUpAddress(bool Found, const std::string& Address, const std::string& Error) {
  if (!Found) {
    LogData.AddError("Public IP lookup failed: " + Error);
    return false;
  }
  bool v6 = false;
  IsAddress(Address, v6);
  // The brackets keep the colons of an IPv6 address apart from the ":port" that UpdateSiteURL may
  // append.
  Setting::InternetURL.SetsValue(v6 ? "[" + Address + "]" : Address);
  return true;
}

bool AutoLookupInternetURL() {
  std::string address, error;
  const bool found = LookupPublicIP(address, error);
  return StoreLookedUpAddress(found, address, error);
}
