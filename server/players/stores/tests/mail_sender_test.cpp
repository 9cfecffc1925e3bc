// SendMail as the server uses it, from its settings, against a real SMTP
// server (python3 aiosmtpd on loopback): a player's mail arrives with the
// exact recipients and Bcc out of the headers, UTF-8 intact, over plain SMTP
// and over TLS from the start of the connection; the login from the settings
// is made; a refused login, an unreachable server, TLS against a plain server
// and a line break in the subject each leave an error text, never success.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/http_client/tests/support/local_http_server.h"
#include "platform/mail/tests/support/smtp_sink.h"
#include "server/core/settings_table.h"
#include "server/players/stores/mail_sender.h"

namespace fs = std::filesystem;

namespace {

class MailSender : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dv_mailsender_XXXXXX";
    dir_ = mkdtemp(tmpl);
    Setting::SMTPHost.SetsValue("127.0.0.1");
    Setting::SMTPFrom.SetsValue("cardroom@example.org");
    Setting::SMTPSecure.SetbValue(false);
    Setting::SMTPUserName.SetsValue("");
    Setting::SMTPPassword.SetsValue("");
    SetMailCAFile("");
  }
  void TearDown() override {
    Setting::SMTPHost.SetsValue("");
    Setting::SMTPPort.SetsValue("25");
    Setting::SMTPSecure.SetbValue(false);
    SetMailCAFile("");
    fs::remove_all(dir_);
  }
  std::string dir_;
};

const std::string kSubject = "Code de validation \xE2\x80\x94 \xC3\xA9t\xC3\xA9";
const std::string kBody = "Bonjour \xC3\x89lise,\r\n\r\nVotre code: 4711\r\n.\r\nMerci";

TEST_F(MailSender, PlainAndImplicitTLSDeliverFromTheSettings) {
  ASSERT_TRUE(dvtest::MakeTestCertificates(dir_));
  for (bool tls : {false, true}) {
    std::vector<std::string> args;
    if (tls) args = {"--tls", dir_ + "/server.pem", dir_ + "/server.key"};
    dvtest::SmtpSink sink(dir_ + (tls ? "/rec_tls" : "/rec_plain"), args);
    Setting::SMTPPort.SetiValue(sink.Port());
    Setting::SMTPSecure.SetbValue(tls);
    SetMailCAFile(tls ? dir_ + "/ca.pem" : "");
    std::string error = "unset";
    SendMail("elise@example.org", "", "audit@example.org", kSubject, kBody, error);
    ASSERT_EQ(error, "") << (tls ? "tls" : "plain");
    auto r = sink.WaitFor(1);
    ASSERT_EQ(r.messages.size(), 1u);
    const auto& m = r.messages[0];
    EXPECT_EQ(m.from, "cardroom@example.org");
    EXPECT_EQ(m.rcpt, (std::vector<std::string>{"elise@example.org", "audit@example.org"}));
    EXPECT_EQ(m.subject, kSubject);
    EXPECT_EQ(m.body, kBody + "\r\n");
    EXPECT_EQ(m.bcc, "");
    EXPECT_EQ(m.raw.find("audit@"), std::string::npos);
  }
}

TEST_F(MailSender, LoginFromTheSettingsAndItsRefusal) {
  dvtest::SmtpSink sink(dir_ + "/rec", {"--user", "dv", "--password", "pw"});
  Setting::SMTPPort.SetiValue(sink.Port());
  Setting::SMTPUserName.SetsValue("dv");
  Setting::SMTPPassword.SetsValue("bad");
  std::string error;
  SendMail("a@example.org", "", "", "s", "b", error);
  EXPECT_NE(error.find("Login denied"), std::string::npos) << error;
  Setting::SMTPPassword.SetsValue("pw");
  SendMail("a@example.org", "", "", "s", "b", error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(sink.WaitFor(1).messages.size(), 1u);
}

TEST_F(MailSender, FailuresLeaveTheirText) {
  int port;
  {
    dvtest::SmtpSink gone(dir_ + "/rec0");
    port = gone.Port();
  }
  Setting::SMTPPort.SetiValue(port);
  std::string error;
  SendMail("a@example.org", "", "", "s", "b", error);
  EXPECT_NE(error, "");  // unreachable

  dvtest::SmtpSink plain(dir_ + "/rec1");
  Setting::SMTPPort.SetiValue(plain.Port());
  Setting::SMTPSecure.SetbValue(true);  // TLS against a plain greeting
  SendMail("a@example.org", "", "", "s", "b", error);
  EXPECT_NE(error, "");
  Setting::SMTPSecure.SetbValue(false);

  SendMail("a@example.org", "", "", "Hi\r\nBcc: spy@example.org", "b", error);
  EXPECT_EQ(error, "Line break in e-mail subject");
  SendMail("a@example.org\nspy@example.org", "", "", "s", "b", error);
  EXPECT_EQ(error, "Line break in e-mail address");

  Setting::SMTPHost.SetsValue("");  // no outgoing mail configured
  SendMail("a@example.org", "", "", "s", "b", error);
  EXPECT_NE(error, "");
  EXPECT_TRUE(plain.Read().messages.empty());
}

}  // namespace
