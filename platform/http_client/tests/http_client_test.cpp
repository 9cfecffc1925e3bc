// Proves the HTTP client against a real local server (python3): form fields
// arrive in order and decode back to the same texts, the user agent is sent,
// an error status and a refused connection are failures with a message, https
// is verified against the CA it is given (and fails against the system store
// for a private CA), and non-HTTP URLs are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/http_client/http_client.h"
#include "platform/http_client/tests/support/local_http_server.h"

namespace fs = std::filesystem;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dv_http_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(HttpClientTest, FormFieldsArriveInOrderAndDecoded) {
  dvtest::LocalHttpServer srv(dir_ + "/rec");
  THttpClient client;
  std::string error;
  THttpForm form = {{"Event", "LobbyChat"},
                    {"Chat", "a+b & c=d 100% \xC3\xA9t\xC3\xA9"},
                    {"Empty", ""},
                    {"Odd name", "x"}};
  ASSERT_TRUE(client.PostForm(srv.Url(), form, error)) << error;
  auto reqs = srv.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].userAgent, "Mozilla/5.0 (compatible; DV Server)");
  EXPECT_EQ(reqs[0].fields, form);
}

TEST_F(HttpClientTest, GetReadsTheBody) {
  dvtest::LocalHttpServer srv(dir_ + "/rec", {"--get-body", "IP=203.0.113.7"});
  THttpClient client;
  std::string reply, error;
  ASSERT_TRUE(client.Get(srv.Url("http", "/ip"), reply, error)) << error;
  EXPECT_EQ(reply, "IP=203.0.113.7");
}

TEST_F(HttpClientTest, RedirectsFollowedOnlyWhenAsked) {
  dvtest::LocalHttpServer srv(dir_ + "/rec", {"--get-body", "moved here"});
  std::string reply, error;
  std::string url = srv.Url("http", "/old?redirect=/new");
  EXPECT_FALSE(THttpClient().Get(url, reply, error));
  THttpClientOptions o = DefaultHttpClientOptions();
  o.followRedirects = true;
  ASSERT_TRUE(THttpClient(o).Get(url, reply, error)) << error;
  EXPECT_EQ(reply, "moved here");
}

TEST_F(HttpClientTest, ErrorStatusIsAFailureWithItsStatusLine) {
  dvtest::LocalHttpServer srv(dir_ + "/rec", {"--status", "500"});
  THttpClient client;
  std::string error;
  EXPECT_FALSE(client.PostForm(srv.Url(), {{"Event", "Timer"}}, error));
  EXPECT_EQ(error, "HTTP/1.1 500 Internal Server Error");
}

TEST_F(HttpClientTest, RefusedConnectionIsAFailureWithAMessage) {
  int port;
  {
    dvtest::LocalHttpServer srv(dir_ + "/rec");
    port = srv.Port();
  }
  THttpClient client;
  std::string error;
  EXPECT_FALSE(client.PostForm("http://127.0.0.1:" + std::to_string(port) + "/", {}, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(HttpClientTest, HttpsVerifiedAgainstTheGivenCA) {
  ASSERT_TRUE(dvtest::MakeTestCertificates(dir_));
  dvtest::LocalHttpServer srv(dir_ + "/rec",
                              {"--cert", dir_ + "/server.pem", "--key", dir_ + "/server.key"});
  std::string error;
  {
    THttpClient systemStore;  // the private CA is not in the system store
    EXPECT_FALSE(systemStore.PostForm(srv.Url("https"), {{"A", "1"}}, error));
    EXPECT_FALSE(error.empty());
  }
  THttpClientOptions o;
  o.caFile = dir_ + "/ca.pem";
  THttpClient client(o);
  ASSERT_TRUE(client.PostForm(srv.Url("https"), {{"A", "1"}}, error)) << error;
  auto reqs = srv.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].fields, (THttpForm{{"A", "1"}}));
}

TEST_F(HttpClientTest, OnlyHttpSchemesAreFollowed) {
  THttpClient client;
  std::string reply, error;
  EXPECT_FALSE(client.Get("file:///etc/hostname", reply, error));
  EXPECT_TRUE(reply.empty());
}

TEST(FormEncode, ReservedAndNonAsciiBytes) {
  EXPECT_EQ(FormEncode("a b+c&d=e%f~g"), "a+b%2Bc%26d%3De%25f~g");
  EXPECT_EQ(FormEncode("\xC3\xA9\r\n"), "%C3%A9%0D%0A");
}
