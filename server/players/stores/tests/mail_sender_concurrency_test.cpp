// Mails requested at the same moment go out one after the other. Model: the
// SMTP server (python3 aiosmtpd) records when each connection opens and
// closes and holds every DATA reply a while, so two exchanges that were not
// serialised would overlap; four threads send at once through SendMail, and
// every connection must close before the next one opens, each carrying
// exactly one of the four messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/mail/tests/support/smtp_sink.h"
#include "server/core/settings_table.h"
#include "server/players/stores/mail_sender.h"

TEST(MailSenderConcurrency, SendsAreSerialised) {
  char tmpl[] = "/tmp/dv_mailconc_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  {
    dvtest::SmtpSink sink(dir + "/rec", {"--delay", "0.3"});
    Setting::SMTPHost.SetsValue("127.0.0.1");
    Setting::SMTPPort.SetiValue(sink.Port());
    Setting::SMTPFrom.SetsValue("cardroom@example.org");
    Setting::SMTPSecure.SetbValue(false);
    constexpr int kSenders = 4;
    std::vector<std::string> errors(kSenders, "unset");
    {
      std::vector<std::jthread> senders;
      for (int i = 0; i < kSenders; ++i)
        senders.emplace_back([i, &errors] {
          SendMail("p" + std::to_string(i) + "@example.org", "", "", "Mail " + std::to_string(i), "body", errors[i]);
        });
    }
    for (const auto& e : errors) EXPECT_EQ(e, "");
    auto r = sink.WaitFor(kSenders);
    ASSERT_EQ(r.messages.size(), static_cast<size_t>(kSenders));
    ASSERT_EQ(r.connections.size(), static_cast<size_t>(kSenders));
    auto conns = r.connections;
    std::sort(conns.begin(), conns.end(), [](auto& a, auto& b) { return a.opened < b.opened; });
    for (size_t i = 1; i < conns.size(); ++i)
      EXPECT_LE(conns[i - 1].closed, conns[i].opened) << "connection " << i << " opened before the last closed";
    std::vector<std::string> subjects;
    for (const auto& m : r.messages) subjects.push_back(m.subject);
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"Mail 0", "Mail 1", "Mail 2", "Mail 3"}));
    Setting::SMTPHost.SetsValue("");
  }
  std::filesystem::remove_all(dir);
}
