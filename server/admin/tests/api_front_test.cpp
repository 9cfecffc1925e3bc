// The API front in process: the seven checks in order with their error
// lines, the reply format chosen even for refusals, the password, and the
// API event line.
#include "server/admin/api_front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "server/admin/api_commands.h"
#include "server/core/console_push.h"
#include "server/core/event_log.h"
#include "server/core/ip_match.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/front/login_guard.h"
#include "shared/string_list.h"

namespace {

// Runs queries through ProcessAPI in process, with fixed settings and a push that records the log
// lines, so a test can compare both the reply text and what was logged for it. The settings, the
// push and the resolver are shared by the whole process, which is why SetUp gives them known
// values before each test and TearDown hands back the push, the wait and the resolver.
class APIFront : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAPICommands();
    push_ = std::make_shared<dvtest::RecordingPush>();
    RegisterConsolePush(push_);
    Setting::LogErrorDupes.SetsValue("0");
    Setting::EnableAPI.SetbValue(true);
    // The hash is made from "s3cret", so a query with that password gets past the password check
    // and Password=wrong does not.
    Setting::APIHash.SetsValue(MakePasswordHash("s3cret"));
    Setting::APIWhitelist.SetsValue("");
    // The loops below send exactly three wrong passwords to reach this limit and then expect the
    // next call to be refused.
    Setting::BadPasswordMax.SetsValue("3");
    Setting::LogAPI.SetbValue(true);
    Setting::LogAPIExempt.SetbValue(false);
    // With no wait, tests that send wrong passwords on purpose do not sleep.
    // WrongPasswordsWaitAndBlockTheAddress sets its own value when it measures the delay.
    SetAPIWrongPasswordWait(0);
    // An empty answer for any address keeps real name look-ups out of the tests; the expected
    // error lines carry the bare address.
    SetResolverForTest([](std::string_view, int) { return std::string(); });
  }
  void TearDown() override {
    RegisterConsolePush(nullptr);
    SetAPIWrongPasswordWait(1000);
    SetResolverForTest({});
    Setting::EnableAPI.SetbValue(false);
    Setting::APIHash.SetsValue("");
    Setting::APIWhitelist.SetsValue("");
  }
  // Splits the query at "&" without any URL decoding. ProcessAPI is expected to return true for
  // refusals as well, so a test tells success from refusal by the reply text and not by the return
  // value.
  std::string Call(const std::string& Query, const std::string& IP = "10.1.1.1", const std::string& Proxy = "") {
    TStringList p;
    p.SetDelimited(Query, '&');
    std::string reply;
    EXPECT_TRUE(ProcessAPI(p, IP, Proxy, reply));
    return reply;
  }
  std::vector<std::string> Errors() { return push_->Errors(); }
  std::vector<std::string> Events() { return push_->Events(); }
  std::shared_ptr<dvtest::RecordingPush> push_;
};

// Log lines are matched by their tail, so whatever precedes the message does not matter. The size
// test must come first: with a tail longer than s, the unsigned subtraction would wrap round to a
// huge position.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(APIFront, ChecksInOrder) {
  struct Case {
    const char* query;
    const char* ip;
    bool enabled;
    const char* whitelist;
    const char* reply;
    const char* reason;  // "" when the command runs
  } cases[] = {
      // Off: refused even with a wrong password, and first.
      {"Command=AccountsList&Password=wrong", "10.1.1.1", false, "", "Result=Error\r\nError=API access is not enabled",
       "API not enabled"},
      {"Command=AccountsList&Password=s3cret", "10.0.0.5", true, "10.0.0.5,10.0.0.6",
       "Result=Error\r\nError=Your IP (10.0.0.5) is not whitelisted for API access", "not in whitelist"},
      {"Command=AccountsList&Password=s3cret", "10.0.0.5", true, "10.0.0.6, 10.0.0.5", "Result=Ok\r\nAccounts=0\r\n",
       ""},
      {"Command=AccountsList&Password=s3cret", "10.0.0.5", true, "10.0.0.6\r\n10.0.0.5", "Result=Ok\r\nAccounts=0\r\n",
       ""},
      {"Command=AccountsList&Password=s3cret", "::1", true, "10.0.0.6", "Result=Ok\r\nAccounts=0\r\n", ""},
      {"Command=AccountsList&Password=s3cret", "::ffff:127.0.0.1", true, "10.0.0.6", "Result=Ok\r\nAccounts=0\r\n", ""},
      {"Command=AccountsList&Password=s3cret", "127.0.0.1", true, "10.0.0.6", "Result=Ok\r\nAccounts=0\r\n", ""},
      {"Password=s3cret", "10.1.1.1", true, "", "Result=Error\r\nError=Command parameter missing", "no command"},
      {"Command=AccountsList", "10.1.1.1", true, "", "Result=Error\r\nError=Password parameter missing", "no password"},
      {"Command=&Password=s3cret", "10.1.1.1", true, "", "Result=Error\r\nError=Invalid Command: ",
       "invalid command: "},
      {"Command=RingGamesAddNow&Password=s3cret", "10.1.1.1", true, "",
       "Result=Error\r\nError=Invalid Command: RingGamesAddNow", "invalid command: RingGamesAddNow"},
      {"command=accountslist&json=YES&password=s3cret", "10.1.1.1", true, "", R"({"Result":"Ok","Accounts":0})", ""},
      {"Command=AccountsList&JSON=true&Password=s3cret", "10.1.1.1", true, "", "Result=Ok\r\nAccounts=0\r\n", ""},
      {"Command=AccountsList&JSON=yes", "10.1.1.1", true, "",
       R"({"Result":"Error","Error":"Password parameter missing"})", "no password"},
  };
  for (const Case& c : cases) {
    Setting::EnableAPI.SetbValue(c.enabled);
    Setting::APIWhitelist.SetsValue(c.whitelist);
    // The push keeps the lines of earlier rows, so a row is judged by how many lines it adds.
    const size_t before = Errors().size();
    EXPECT_EQ(Call(c.query, c.ip), c.reply) << c.query << " from " << c.ip;
    auto errors = Errors();
    if (*c.reason) {
      // An ASSERT, because errors.back() below must not run on an empty list.
      ASSERT_EQ(errors.size(), before + 1) << c.query;
      EXPECT_TRUE(EndsWith(errors.back(), std::string("Failed API attempt from ") + c.ip + " (" + c.reason + ")"))
          << errors.back();
    } else {
      EXPECT_EQ(errors.size(), before) << c.query;
    }
  }
}

// The reply names the client's address alone, while the log line adds the proxy in brackets before
// the reason.
TEST_F(APIFront, ProxyAddressTextAndBareAddressForTheWhitelist) {
  Setting::APIWhitelist.SetsValue("10.0.0.5,10.0.0.6");
  EXPECT_EQ(Call("Command=AccountsList&Password=s3cret", "10.0.0.5", "127.0.0.1"),
            "Result=Error\r\nError=Your IP (10.0.0.5) is not whitelisted for API access");
  EXPECT_TRUE(EndsWith(Errors().back(), "Failed API attempt from 10.0.0.5 (proxy 127.0.0.1) (not in whitelist)"));
}

// The probe: with ProxyIPHeader on, a client reaching the server directly
// named itself "127.0.0.1" and passed the whitelist. The guard counts the
// claimed address alone: the proxy's address is every client's, so one
// client's wrong passwords never lock out the others behind it.
TEST_F(APIFront, ASpoofedProxyHeaderChoosesNoAddress) {
  Setting::APIWhitelist.SetsValue("10.0.0.6");
  EXPECT_EQ(Call("Command=AccountsList&Password=s3cret", "127.0.0.1", "10.9.9.9"),
            "Result=Error\r\nError=Your IP (10.9.9.9) is not whitelisted for API access");
  EXPECT_EQ(Call("Command=AccountsList&Password=s3cret", "10.0.0.6", "127.0.0.1"), "Result=Ok\r\nAccounts=0\r\n");
  Setting::APIWhitelist.SetsValue("");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Call("Command=AccountsList&Password=wrong", "10.7.0.1", "10.9.9.8"),
              "Result=Error\r\nError=Password is incorrect");
  EXPECT_EQ(Call("Command=AccountsList&Password=s3cret", "10.7.0.1", "10.9.9.8"),
            "Result=Error\r\nError=Bad password max exceeded");
  EXPECT_EQ(Call("Command=AccountsList&Password=s3cret", "10.7.1.1", "10.9.9.8"), "Result=Ok\r\nAccounts=0\r\n");
  // A direct client is judged by its own address, the proxy's included.
  EXPECT_EQ(Call("Command=AccountsList&Password=s3cret", "10.9.9.8"), "Result=Ok\r\nAccounts=0\r\n");
}

TEST_F(APIFront, WrongPasswordsWaitAndBlockTheAddress) {
  SetAPIWrongPasswordWait(50);
  const std::string ip = "10.9.9.1";
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call("Command=AccountsList&Password=Wr0ngPw", ip), "Result=Error\r\nError=Password is incorrect");
    // Only a lower bound is checked, as a busy machine may take longer than the 50 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(EndsWith(Errors().back(), "Failed API attempt from " + ip + " (incorrect password)"));
  }
  // Blocked now, even with the right password, and without the wait.
  SetAPIWrongPasswordWait(60000);
  // With the wait now at 60000 ms, a blocked call that still waited would hold the test up for a
  // minute.
  EXPECT_EQ(Call("Command=AccountsList&Password=s3cret", ip), "Result=Error\r\nError=Bad password max exceeded");
  EXPECT_TRUE(EndsWith(Errors().back(), "(bad password max)"));
  // An empty hash refuses every password.
  SetAPIWrongPasswordWait(0);
  Setting::APIHash.SetsValue("");
  EXPECT_FALSE(APIPasswordOK(""));
  EXPECT_EQ(Call("Command=AccountsList&Password=", "10.9.9.2"), "Result=Error\r\nError=Password is incorrect");
  // Nothing of a password reaches the log.
  for (const auto& e : Errors()) EXPECT_EQ(e.find("Wr0ngPw"), std::string::npos) << e;
}

// The rows show that the event line keeps the command's spelling as typed and adds the Log text
// trimmed, in brackets. Log=No suppresses the line only while LogAPIExempt is on; "nope" is
// ordinary text.
TEST_F(APIFront, EventLine) {
  struct Case {
    const char* query;
    bool exempt;
    bool logAPI;
    const char* line;  // "" when none
  } cases[] = {
      {"Command=accountsList&Password=s3cret", false, true, "API|accountsList from 10.1.1.1"},
      {"Command=AccountsList&Password=s3cret&Log=+note+", false, true, "API|AccountsList from 10.1.1.1 (note)"},
      {"Command=AccountsList&Password=s3cret&Log= No ", true, true, ""},
      {"Command=AccountsList&Password=s3cret&Log= No ", false, true, "API|AccountsList from 10.1.1.1 (No)"},
      {"Command=AccountsList&Password=s3cret&Log=nope", true, true, "API|AccountsList from 10.1.1.1 (nope)"},
      {"Command=AccountsList&Password=s3cret", false, false, ""},
      {"Command=AccountsList&Password=wrong", false, true, ""},  // refusals write no event line
  };
  for (const Case& c : cases) {
    Setting::LogAPIExempt.SetbValue(c.exempt);
    Setting::LogAPI.SetbValue(c.logAPI);
    const size_t before = Events().size();
    TStringList p;
    p.SetDelimited(c.query, '&');
    // Done after the split, in place of the decoding a real request would have had: "+note+"
    // becomes " note ", and the expected line shows "(note)".
    for (auto& line : p) std::replace(line.begin(), line.end(), '+', ' ');
    std::string reply;
    ProcessAPI(p, "10.1.1.1", "", reply);
    auto events = Events();
    if (*c.line) {
      ASSERT_EQ(events.size(), before + 1) << c.query;
      EXPECT_TRUE(EndsWith(events.back(), c.line)) << events.back();
    } else {
      EXPECT_EQ(events.size(), before) << c.query;
    }
  }
}

}  // namespace
