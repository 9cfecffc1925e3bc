// Proves the site URL for the directory (scheme and port rules, and the
// protected form that only the site password recovers) and the public-address
// look-up against a real local HTTP server: only an "IP=" reply with an
// address is taken, and a failed look-up never overwrites InternetURL.
#include <gtest/gtest.h>

#include "platform/http_client/http_client.h"
#include "platform/http_client/tests/support/local_http_server.h"
#include "server/core/crc32.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/site_url.h"
#include "server/core/tests/support/log_test_support.h"
#include "shared/sha256.h"

namespace {

// The tests change process-wide settings and the look-up address, so both are put back after each
// one. Decode reverses the protected form independently of the server code, and the temporary
// directory holds what the local HTTP servers record.
class SiteUrlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (TSysVar* s : {&Setting::InternetURL, &Setting::SSL, &Setting::AppendPort,
                       &Setting::HTTPPort, &Setting::HTTPSPort, &Setting::SitePassword})
      s->SetsValue(s->Default());
    // Not a setting, so the loop above does not cover it; it would otherwise keep pointing at a
    // local server that has gone.
    SetPublicIPLookupURL("");
  }
  // Undoes URLEnc with the password, as the directory service does.
  static std::string Decode(const std::string& enc, const std::string& password,
                            const std::string& salt) {
    // The hash is 64 hex digits, which gives a key of 32 bytes.
    std::string hex = SHA256Hex(password + salt), out;
    // Two hex digits make one byte, so i moves by 2 while k counts key bytes and wraps: byte 32 of
    // the URL uses key byte 0 again.
    for (size_t i = 0, k = 0; i + 1 < enc.size(); i += 2, k = (k + 1) % 32) {
      int b = std::stoi(enc.substr(i, 2), nullptr, 16) ^ std::stoi(hex.substr(k * 2, 2), nullptr, 16);
      out += static_cast<char>(b);
    }
    return out;
  }
  dvtest::TempDir dir_;
};

}  // namespace

// A port is appended only if AppendPort is on and it is not the scheme's usual one: 8443 is kept
// for https and 443 is dropped. A scheme already in the address stays as written, even with SSL
// off.
TEST_F(SiteUrlTest, SchemeAndPort) {
  struct Case {
    const char *url, *ssl, *append, *http, *https, *expect;
  } cases[] = {
      {"poker.example.com", "Yes", "Yes", "80", "8443", "https://poker.example.com:8443"},
      {"poker.example.com", "Yes", "Yes", "80", "443", "https://poker.example.com"},
      {"poker.example.com", "No", "Yes", "8080", "443", "http://poker.example.com:8080"},
      {"poker.example.com", "No", "Yes", "80", "443", "http://poker.example.com"},
      {"poker.example.com", "No", "No", "8080", "443", "http://poker.example.com"},
      {"HTTPS://poker.example.com", "No", "No", "80", "443", "HTTPS://poker.example.com"},
      {"[2001:db8::1]", "Yes", "Yes", "80", "8443", "https://[2001:db8::1]:8443"},
  };
  for (const auto& c : cases) {
    Setting::InternetURL.SetsValue(c.url);
    Setting::SSL.SetsValue(c.ssl);
    Setting::AppendPort.SetsValue(c.append);
    Setting::HTTPPort.SetsValue(c.http);
    Setting::HTTPSPort.SetsValue(c.https);
    UpdateSiteURL();
    EXPECT_EQ(GlobalVar.URLDec(), c.expect) << c.url;
    // No site password is set in these rows, so the protected form, its salt and its checksum stay
    // empty.
    EXPECT_EQ(GlobalVar.URLEnc(), "");
    EXPECT_EQ(GlobalVar.URLSalt(), "");
    EXPECT_EQ(GlobalVar.URLCRC(), "");
  }
}

TEST_F(SiteUrlTest, ProtectedFormNeedsThePassword) {
  // The host name alone is 51 characters, so the 32-byte key has to wrap.
  Setting::InternetURL.SetsValue("a-rather-long-host-name-for-a-card-room.example.com");
  Setting::SitePassword.SetsValue("open sesame");
  UpdateSiteURL();
  std::string url = GlobalVar.URLDec();
  // Eight hex digits and the terminating zero.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08X", StringCrc32(url));
  EXPECT_EQ(GlobalVar.URLCRC(), crc);
  ASSERT_EQ(GlobalVar.URLSalt().size(), 8u);
  EXPECT_EQ(GlobalVar.URLEnc().size(), url.size() * 2);  // longer than the 32-byte key
  EXPECT_EQ(Decode(GlobalVar.URLEnc(), "open sesame", GlobalVar.URLSalt()), url);
  EXPECT_NE(Decode(GlobalVar.URLEnc(), "wrong", GlobalVar.URLSalt()), url);
}

// The prefix alone is not enough, as the empty and HTML replies show, and a trailing line end is
// dropped. A failure leaves the address empty and fills in the error.
TEST_F(SiteUrlTest, LookupTakesOnlyAnAddress) {
  struct Case {
    const char* body;
    bool ok;
    const char* address;
  } cases[] = {
      {"IP=203.0.113.7", true, "203.0.113.7"},
      {"IP=203.0.113.7\r\n", true, "203.0.113.7"},
      {"IP=2001:db8::5", true, "2001:db8::5"},
      {"IP=", false, ""},
      {"IP=<html>oops</html>", false, ""},
      {"Service unavailable", false, ""},
  };
  dvtest::LocalHttpServer srv(dir_.Path() + "rec");
  size_t n = 0;
  for (const auto& c : cases) {
    // The reply travels in the query string, so its line ends, "=" and "<" must be encoded to
    // arrive intact.
    SetPublicIPLookupURL(srv.Url("http", "/ip?reply=" + FormEncode(c.body)));
    std::string address, error;
    EXPECT_EQ(LookupPublicIP(address, error), c.ok) << c.body;
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(error.empty(), c.ok) << error;
    auto reqs = srv.Requests();
    // The server's record grows across the rows, so this proves one request per look-up. It must
    // be fatal, because back() needs a non-empty list.
    ASSERT_EQ(reqs.size(), ++n);
    EXPECT_EQ(reqs.back().method, "GET");
    EXPECT_EQ(reqs.back().userAgent, "Mozilla/5.0 (compatible; DV Server)");
  }
}

// Fails in two ways, first with a wrong reply and then with no server listening, and expects one
// logged error for each.
TEST_F(SiteUrlTest, FailedLookupNeverOverwritesInternetURL) {
  dvtest::PushGuard push;
  Setting::InternetURL.SetsValue("poker.example.com");
  {
    dvtest::LocalHttpServer srv(dir_.Path() + "rec", {"--get-body", "Database error"});
    SetPublicIPLookupURL(srv.Url("http", "/ip"));
    EXPECT_FALSE(AutoLookupInternetURL());
    EXPECT_EQ(Setting::InternetURL.sValue(), "poker.example.com");
    srv.Stop();
    EXPECT_FALSE(AutoLookupInternetURL());  // refused
    EXPECT_EQ(Setting::InternetURL.sValue(), "poker.example.com");
  }
  auto errors = push->Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("|Public IP lookup failed: Unexpected reply: Database error"), std::string::npos);
  dvtest::LocalHttpServer v6(dir_.Path() + "rec6", {"--get-body", "IP=2001:db8::5"});
  SetPublicIPLookupURL(v6.Url("http", "/ip"));
  EXPECT_TRUE(AutoLookupInternetURL());
  // An IPv6 address is stored in brackets, so that a port can follow it without being read as part
  // of the address.
  EXPECT_EQ(Setting::InternetURL.sValue(), "[2001:db8::5]");
  LogData.ClearErrorLog();
}
