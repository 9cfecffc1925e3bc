// Proves the SMTP layer against a real SMTP server (python3 aiosmtpd, started
// here on loopback), plain and with TLS from the start of the connection
// under a certificate made for the test: the envelope reaches exactly the To,
// Cc and Bcc recipients while Bcc stays out of the headers; a UTF-8 subject
// and body arrive intact; a body line of a single "." survives the transfer;
// the login is made when asked for; and a refused login, a refused
// recipient, a TLS mismatch and an unreachable server are failures with a
// text, never success. The message text itself (address lists, header words,
// quoted-printable lines, refused line breaks) is checked without a server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/http_client/tests/support/local_http_server.h"
#include "platform/mail/mail.h"
#include "platform/mail/tests/support/smtp_sink.h"

namespace fs = std::filesystem;

namespace {

class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dv_mail_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }

  TMailServer Server(int port, bool tls = false) {
    TMailServer s;
    s.Host = "127.0.0.1";
    s.Port = port;
    s.ImplicitTLS = tls;
    s.CAFile = tls ? dir_ + "/ca.pem" : "";
    return s;
  }
  static TMailMessage Message() {
    TMailMessage m;
    m.From = "Card Room <server@example.org>";
    m.To = "alice@example.org, \"Bob, Jr.\" <bob@example.org>";
    m.Cc = "carol@example.org";
    m.Bcc = "<dave@example.org>, erin@example.org";
    m.Subject = "Votre code: \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x83\x8F - a fairly long subject line to fold";
    m.Body = "Hello \xC3\xA9l\xC3\xA8ve,\n.\n..two dots\nA line with = and trailing blank \nend";
    return m;
  }

  std::string dir_;
};

TEST_F(MailTest, PlainDeliveryKeepsRecipientsTextAndDots) {
  dvtest::SmtpSink sink(dir_ + "/rec");
  TMailMessage m = Message();
  ASSERT_EQ(SmtpSend(Server(sink.Port()), m), "");
  auto r = sink.WaitFor(1);
  ASSERT_EQ(r.messages.size(), 1u);
  const auto& got = r.messages[0];
  EXPECT_EQ(got.from, "server@example.org");
  EXPECT_EQ(got.rcpt, (std::vector<std::string>{"alice@example.org", "bob@example.org", "carol@example.org",
                                                "dave@example.org", "erin@example.org"}));
  EXPECT_EQ(got.subject, m.Subject);
  // The decoded body: the same lines, line ends as CR LF or LF.
  std::string body = got.body;
  std::string lf;
  for (size_t i = 0; i < body.size(); ++i)
    if (!(body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) lf += body[i];
  EXPECT_EQ(lf, m.Body + "\n");
  EXPECT_NE(got.to.find("alice@example.org"), std::string::npos);
  EXPECT_NE(got.to.find("Bob, Jr."), std::string::npos);
  EXPECT_NE(got.cc.find("carol@example.org"), std::string::npos);
  EXPECT_EQ(got.bcc, "");
  EXPECT_EQ(got.raw.find("dave@"), std::string::npos);
  EXPECT_EQ(got.raw.find("erin@"), std::string::npos);
  // The lone dot and the double dot arrived as they were written.
  EXPECT_NE(got.raw.find("\r\n.\r\n..two dots\r\n"), std::string::npos);
}

TEST_F(MailTest, ImplicitTLSDeliversAndVerifiesTheServer) {
  ASSERT_TRUE(dvtest::MakeTestCertificates(dir_));
  dvtest::SmtpSink sink(dir_ + "/rec", {"--tls", dir_ + "/server.pem", dir_ + "/server.key"});
  TMailMessage m = Message();
  m.Cc = m.Bcc = "";
  ASSERT_EQ(SmtpSend(Server(sink.Port(), true), m), "");
  auto r = sink.WaitFor(1);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].subject, m.Subject);
  // Without the test's CA the server's certificate is not trusted.
  TMailServer untrusted = Server(sink.Port(), true);
  untrusted.CAFile.clear();
  EXPECT_NE(SmtpSend(untrusted, m), "");
}

TEST_F(MailTest, LoginIsMadeWhenAskedForAndARefusalIsAnError) {
  dvtest::SmtpSink sink(dir_ + "/rec", {"--user", "mailer", "--password", "s3cret"});
  TMailServer s = Server(sink.Port());
  TMailMessage m = Message();
  // No login: the server refuses the mail.
  EXPECT_NE(SmtpSend(s, m), "");
  s.UserName = "mailer";
  s.Password = "wrong";
  std::string refused = SmtpSend(s, m);
  EXPECT_NE(refused.find("Login denied"), std::string::npos) << refused;
  s.Password = "s3cret";
  EXPECT_EQ(SmtpSend(s, m), "");
  auto r = sink.WaitFor(1);
  EXPECT_EQ(r.messages.size(), 1u);
  ASSERT_EQ(r.logins.size(), 2u);
  EXPECT_EQ(r.logins[0], std::make_pair(std::string("mailer"), false));
  EXPECT_EQ(r.logins[1], std::make_pair(std::string("mailer"), true));
}

TEST_F(MailTest, FailuresAreErrorsNeverSuccess) {
  TMailMessage m = Message();
  int port;
  {
    dvtest::SmtpSink sink(dir_ + "/rec0");
    port = sink.Port();
  }
  // Nobody listens any more.
  EXPECT_NE(SmtpSend(Server(port), m), "");
  // TLS expected, plain greeting given.
  dvtest::SmtpSink plain(dir_ + "/rec1");
  TMailServer tls = Server(plain.Port(), true);
  tls.ConnectTimeoutMs = tls.ReadTimeoutMs = 3000;
  EXPECT_NE(SmtpSend(tls, m), "");
  // An empty host.
  TMailServer none = Server(plain.Port());
  none.Host.clear();
  EXPECT_NE(SmtpSend(none, m), "");
  // No recipient at all.
  m.To = m.Cc = m.Bcc = "";
  EXPECT_EQ(SmtpSend(Server(plain.Port()), m), "No recipients");
  EXPECT_TRUE(plain.Read().messages.empty());
}

TEST_F(MailTest, LineBreaksInHeadersAreRefusedBeforeConnecting) {
  struct Case {
    const char* what;
    void (*set)(TMailMessage&);
    const char* error;
  } cases[] = {
      {"to", [](TMailMessage& m) { m.To = "a@example.org\r\nBcc: x@evil.example"; }, "Line break in e-mail address"},
      {"name", [](TMailMessage& m) { m.Cc = "\"Eve\nX-Spam: 1\" <e@example.org>"; }, "Line break in e-mail address"},
      {"bcc", [](TMailMessage& m) { m.Bcc = "b@example.org\n"; }, "Line break in e-mail address"},
      {"from", [](TMailMessage& m) { m.From = "s@example.org\rX: y"; }, "Line break in e-mail address"},
      {"subject", [](TMailMessage& m) { m.Subject = "Hi\r\nBcc: x@evil.example"; }, "Line break in e-mail subject"},
  };
  dvtest::SmtpSink sink(dir_ + "/rec");
  for (const auto& c : cases) {
    TMailMessage m = Message();
    c.set(m);
    EXPECT_EQ(SmtpSend(Server(sink.Port()), m), c.error) << c.what;
  }
  EXPECT_TRUE(sink.Read().connections.empty());
}

TEST(MailText, AddressLists) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> want;  // name, address
    bool ok;
  } cases[] = {
      {"a@x.org", {{"", "a@x.org"}}, true},
      {" a@x.org , <b@y.org>,, ", {{"", "a@x.org"}, {"", "b@y.org"}}, true},
      {"\"Doe, John\" <j@x.org>, Ann Lee <ann@x.org>", {{"Doe, John", "j@x.org"}, {"Ann Lee", "ann@x.org"}}, true},
      {"\"Q \\\"q\\\" Q\" <q@x.org>", {{"Q \"q\" Q", "q@x.org"}}, true},
      {"", {}, true},
      {"not an address", {}, false},
      {"a@@x.org", {}, false},
      {"<a@x.org", {}, false},
      {"a@x.org>", {}, false},
  };
  for (const auto& c : cases) {
    std::vector<TMailAddress> out;
    std::string err = ParseAddressList(c.text, out);
    EXPECT_EQ(err.empty(), c.ok) << c.text << ": " << err;
    if (!c.ok) continue;
    ASSERT_EQ(out.size(), c.want.size()) << c.text;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].Name, c.want[i].first) << c.text;
      EXPECT_EQ(out[i].Address, c.want[i].second) << c.text;
    }
  }
}

TEST(MailText, HeaderWordsAndQuotedPrintable) {
  EXPECT_EQ(EncodeHeaderWord("Plain subject"), "Plain subject");
  // Encoded words stay within 75 characters and never split a character.
  std::string euros;
  for (int i = 0; i < 40; ++i) euros += "\xE2\x82\xAC";
  std::string enc = EncodeHeaderWord(euros);
  size_t start = 0;
  int words = 0;
  while (start < enc.size()) {
    size_t end = enc.find("\r\n ", start);
    std::string word = enc.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(word.size(), 75u);
    EXPECT_EQ(word.rfind("=?UTF-8?B?", 0), 0u);
    ++words;
    start = end == std::string::npos ? enc.size() : end + 3;
  }
  EXPECT_GT(words, 1);

  EXPECT_EQ(QuotedPrintable("a=b \r\n.\nc\xC3\xA9"), "a=3Db=20\r\n.\r\nc=C3=A9");
  std::string longLine(200, 'x');
  std::string qp = QuotedPrintable(longLine);
  for (size_t s = 0, e; s < qp.size(); s = e + 2) {
    e = qp.find("\r\n", s);
    if (e == std::string::npos) e = qp.size();
    EXPECT_LE(e - s, 76u);
  }
}

}  // namespace
