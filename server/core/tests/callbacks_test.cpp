// Proves the event callbacks end to end against a real local HTTP server
// (python3, loopback): fields arrive in order with Time, Index and Password as
// specified and the fixed user agent; a value can never forge another field;
// during an outage each event is tried twice and dropped with one error line,
// and the recovery is logged; https works against a CA the test makes with
// openssl. Also the switches, the callback file without a URL, the queue cap,
// the lobby-chat filter and the socket reset.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/http_client/tests/support/local_http_server.h"
#include "server/core/callbacks.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

void Set(TSysVar& s, const std::string& v) { s.SetsValue(v); }

class CallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TLogOptions o;
    o.folder = dir_.Path() + "Logs/";
    log_ = std::make_unique<TLogData>(o);
    for (TSysVar* s : touched_) s->SetsValue(s->Default());
    Set(Setting::CallbackEnable, "Yes");
    Set(Setting::CallbackLogin, "Yes");
    Set(Setting::CallbackHand, "Yes");
    Set(Setting::CallbackLogout, "No");
  }
  void TearDown() override {
    for (TSysVar* s : touched_) s->SetsValue(s->Default());
  }
  // Waits until the manager's queue is empty and the sender is idle again.
  static void Drain(TCallbackManager& m, int extraMs = 300) {
    for (int i = 0; i < 400 && m.QueueReady(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(extraMs));
  }
  // Waits (to a generous deadline) until the error log shows `what` `n`
  // times: the sender logs after the answer, which a loaded machine may
  // bring late.
  int ErrorsShow(const std::string& what, int n = 1) const {
    for (int i = 0; i < 1500 && Count(log_->GetAllErrors(), what) < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Count(log_->GetAllErrors(), what);
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  }
  static bool IsTimeText(const std::string& t) {
    return t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
           t[16] == ':';
  }

  dvtest::TempDir dir_;
  std::unique_ptr<TLogData> log_;
  std::vector<TSysVar*> touched_ = {
      &Setting::CallbackEnable,   &Setting::CallbackURL,       &Setting::CallbackPassword,
      &Setting::CallbackFileSave, &Setting::CallbackLogin,     &Setting::CallbackLogout,
      &Setting::CallbackHand,     &Setting::CallbackLobbyChatRegEx, &Setting::CallbackTimer};
};

}  // namespace

TEST_F(CallbacksTest, EventsArriveInOrderWithTimeIndexAndPassword) {
  dvtest::LocalHttpServer srv(dir_.Path() + "rec");
  Set(Setting::CallbackURL, "  " + srv.Url() + " ");
  Set(Setting::CallbackPassword, "s3cret");
  Set(Setting::CallbackFileSave, "Yes");
  TCallbackThread sender(DefaultHttpClientOptions(), *log_);
  QueueCallback(TCallbackEvent("Login").Add("Player", "Bob").Add("IP", "10.0.0.9 (proxy 1.2.3.4)"));
  QueueCallback(TCallbackEvent("Logout").Add("Player", "Bob"));  // its switch is off
  QueueCallback(TCallbackEvent("Hand").Add("Hand", 1234).Add("Table", "Table 1"));
  auto reqs = srv.WaitFor(2);
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.userAgent, "Mozilla/5.0 (compatible; DV Server)");
  }
  ASSERT_EQ(reqs[0].fields.size(), 6u);
  std::string time0 = reqs[0].fields[3].second;
  EXPECT_TRUE(IsTimeText(time0)) << time0;
  EXPECT_EQ(reqs[0].fields, (Fields{{"Event", "Login"},
                                    {"Player", "Bob"},
                                    {"IP", "10.0.0.9 (proxy 1.2.3.4)"},
                                    {"Time", time0},
                                    {"Index", "0"},
                                    {"Password", "s3cret"}}));
  ASSERT_EQ(reqs[1].fields.size(), 6u);
  EXPECT_EQ(reqs[1].fields[0], (std::pair<std::string, std::string>{"Event", "Hand"}));
  EXPECT_EQ(reqs[1].fields[4], (std::pair<std::string, std::string>{"Index", "1"}));
  EXPECT_EQ(reqs[1].fields[5], (std::pair<std::string, std::string>{"Password", "s3cret"}));
  // The day's callback file holds the events with Time and no Index or Password.
  log_->CloseLogFiles();
  std::string file = dvtest::ReadFile(dir_.Path() + "Logs/Callback" + time0.substr(0, 10) + ".txt");
  EXPECT_EQ(file, "\xEF\xBB\xBF{\"Event\":\"Login\",\"Player\":\"Bob\",\"IP\":\"10.0.0.9 (proxy 1.2.3.4)\","
                  "\"Time\":\"" + time0 + "\"}\r\n" +
                  file.substr(file.find("{\"Event\":\"Hand\"")));
  EXPECT_EQ(Count(file, "\r\n"), 2);
  EXPECT_EQ(Count(file, "Password"), 0);
}

TEST_F(CallbacksTest, AValueCannotForgeAnotherField) {
  dvtest::LocalHttpServer srv(dir_.Path() + "rec");
  Set(Setting::CallbackURL, srv.Url());
  Set(Setting::CallbackPassword, "real");
  TCallbackThread sender(DefaultHttpClientOptions(), *log_);
  QueueCallback(TCallbackEvent("Login").Add("Player", "Eve\r\nPassword=fake\rEvent=Hand\nX=1&Y=2"));
  auto reqs = srv.WaitFor(1);
  ASSERT_EQ(reqs.size(), 1u);
  ASSERT_EQ(reqs[0].fields.size(), 4u);
  EXPECT_EQ(reqs[0].fields[1].second, "EvePassword=fakeEvent=HandX=1&Y=2");
  EXPECT_EQ(reqs[0].fields[3], (std::pair<std::string, std::string>{"Password", "real"}));
}

TEST_F(CallbacksTest, OutageIsLoggedOnceAndTheRecoveryToo) {
  auto srv = std::make_unique<dvtest::LocalHttpServer>(dir_.Path() + "rec");
  int port = srv->Port();
  Set(Setting::CallbackURL, srv->Url());
  srv->Stop();
  TCallbackThread sender(DefaultHttpClientOptions(), *log_);
  auto manager = CurrentCallbackManager();
  ASSERT_NE(manager, nullptr);
  for (int i = 0; i < 3; ++i) QueueCallback(TCallbackEvent("Hand").Add("Hand", i));
  Drain(*manager, 1500);
  std::string errors = log_->GetAllErrors();
  EXPECT_EQ(Count(errors, "Callback event error: "), 1) << errors;
  EXPECT_EQ(Count(errors, "Callback events resumed"), 0);
  srv = std::make_unique<dvtest::LocalHttpServer>(dir_.Path() + "rec", std::vector<std::string>{}, port);
  QueueCallback(TCallbackEvent("Hand").Add("Hand", 99));
  auto reqs = srv->WaitFor(1);
  ASSERT_EQ(reqs.size(), 1u);  // the events of the outage were dropped
  EXPECT_EQ(reqs[0].fields[1].second, "99");
  EXPECT_EQ(ErrorsShow("Callback events resumed"), 1) << log_->GetAllErrors();
  Drain(*manager);
  errors = log_->GetAllErrors();
  EXPECT_EQ(Count(errors, "Callback event error: "), 1);
  EXPECT_EQ(Count(errors, "Callback events resumed"), 1) << errors;
}

TEST_F(CallbacksTest, ErrorStatusIsAFailure) {
  dvtest::LocalHttpServer srv(dir_.Path() + "rec", {"--status", "500"});
  Set(Setting::CallbackURL, srv.Url());
  TCallbackThread sender(DefaultHttpClientOptions(), *log_);
  QueueCallback(TCallbackEvent("Hand").Add("Hand", 1));
  EXPECT_EQ(srv.WaitFor(2).size(), 2u);  // tried twice
  EXPECT_GE(ErrorsShow("|Callback event error: HTTP/1.1 500 Internal Server Error\r\n"), 1) << log_->GetAllErrors();
}

TEST_F(CallbacksTest, HttpsAgainstATestCA) {
  ASSERT_TRUE(dvtest::MakeTestCertificates(dir_.Path()));
  dvtest::LocalHttpServer srv(dir_.Path() + "rec",
                              {"--cert", dir_.Path() + "server.pem", "--key", dir_.Path() + "server.key"});
  Set(Setting::CallbackURL, srv.Url("https"));
  THttpClientOptions o = DefaultHttpClientOptions();
  o.caFile = dir_.Path() + "ca.pem";
  TCallbackThread sender(o, *log_);
  QueueCallback(TCallbackEvent("Login").Add("Player", "Ann"));
  auto reqs = srv.WaitFor(1);
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].fields[1], (std::pair<std::string, std::string>{"Player", "Ann"}));
}

TEST_F(CallbacksTest, FileWithoutURLAndSwitches) {
  Set(Setting::CallbackFileSave, "Yes");
  QueueCallback(TCallbackEvent("Login").Add("Player", "Nobody"));  // no manager: dropped
  EXPECT_FALSE(CallbackWanted("Login"));
  TCallbackThread sender(DefaultHttpClientOptions(), *log_);
  auto manager = CurrentCallbackManager();
  EXPECT_TRUE(CallbackWanted("Login"));
  EXPECT_FALSE(CallbackWanted("Logout"));
  EXPECT_FALSE(CallbackWanted("NoSuchKind"));
  EXPECT_FALSE(CallbackWanted("Timer"));
  Set(Setting::CallbackTimer, "30");
  EXPECT_TRUE(CallbackWanted("Timer"));
  QueueCallback(TCallbackEvent("Login").Add("Player", "Bob"));
  Set(Setting::CallbackEnable, "No");
  QueueCallback(TCallbackEvent("Login").Add("Player", "Off"));  // master switch off
  EXPECT_EQ(manager->QueueCount(), 0u);                         // no URL: nothing queued
  log_->CloseLogFiles();
  std::string date = DateTimeText(10, Now());
  std::string file = dvtest::ReadFile(dir_.Path() + "Logs/Callback" + date + ".txt");
  EXPECT_EQ(Count(file, "\r\n"), 1) << file;
  EXPECT_EQ(file.rfind("\xEF\xBB\xBF{\"Event\":\"Login\",\"Player\":\"Bob\",\"Time\":\"" + date, 0), 0u);
  EXPECT_EQ(file.find("Index"), std::string::npos);
  sender.Terminate();
  EXPECT_EQ(CurrentCallbackManager(), nullptr);
}

TEST_F(CallbacksTest, QueueHoldsAtMostTenThousand) {
  Set(Setting::CallbackURL, "http://127.0.0.1:9/");
  TCallbackManager manager(*log_);
  for (size_t i = 0; i < kCallbackQueueMax + 1; ++i) manager.QueueAdd(TCallbackEvent("Hand").Add("Hand", static_cast<long long>(i)));
  EXPECT_EQ(manager.QueueCount(), kCallbackQueueMax);
  TCallbackPairs first;
  ASSERT_TRUE(manager.QueueNext(first));
  EXPECT_EQ(first[1].second, "0");
}

TEST_F(CallbacksTest, LobbyChatFilter) {
  TCallbackManager manager(*log_);
  EXPECT_TRUE(manager.LobbyChatMatch("anything"));  // blank pattern
  Set(Setting::CallbackLobbyChatRegEx, "^!");
  EXPECT_TRUE(manager.LobbyChatMatch("!deal"));
  EXPECT_FALSE(manager.LobbyChatMatch("hello !"));
  Set(Setting::CallbackLobbyChatRegEx, "(unclosed");
  EXPECT_FALSE(manager.LobbyChatMatch("(unclosed"));
  Set(Setting::CallbackLobbyChatRegEx, "gr\xC3\xBC\xC3\x9F");
  EXPECT_TRUE(manager.LobbyChatMatch("viele gr\xC3\xBC\xC3\x9F" "e"));
  EXPECT_FALSE(manager.LobbyChatMatch("bad \xFF utf-8"));
  Set(Setting::CallbackLobbyChatRegEx, "(a+)+$");  // catastrophic backtracking is cut short
  EXPECT_FALSE(manager.LobbyChatMatch(std::string(40, 'a') + "b"));
  EXPECT_FALSE(CallbackLobbyChatMatch("x"));  // no running manager
}

TEST_F(CallbacksTest, ResetRebuildsTheClientAndSaysSo) {
  TCallbackThread sender(DefaultHttpClientOptions(), *log_);
  SetCallbackReset();
  for (int i = 0; i < 500 && log_->GetAllEvents().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(log_->GetAllEvents().find("|System|Callback socket reset\r\n"), std::string::npos);
  EXPECT_FALSE(CurrentCallbackManager()->Reset());
}

// Ending the sender with a drain posts what is still queued at once (not one
// event every 100 ms); ending it without one drops them, as before. The
// drain's 30 s are far more than 400 posts take, even on a loaded machine
// under a sanitizer, and far less than the 40 s of one post every 100 ms,
// which would drop a quarter of them; nor does the stop wait out the drain.
TEST_F(CallbacksTest, TerminateWithADrainPostsTheQueuedEvents) {
  for (int drain : {0, 30000}) {
    const int events = drain > 0 ? 400 : 20;
    dvtest::LocalHttpServer srv(dir_.Path() + "rec" + std::to_string(drain));
    Set(Setting::CallbackURL, srv.Url());
    TCallbackThread sender(DefaultHttpClientOptions(), *log_);
    for (int i = 0; i < events; ++i) QueueCallback(TCallbackEvent("Hand").Add("Hand", i));
    auto start = std::chrono::steady_clock::now();
    sender.Terminate(drain);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(20000)) << drain;
    EXPECT_EQ(CurrentCallbackManager(), nullptr);
    if (drain == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_LE(srv.Requests().size(), 1u);  // the thread may have posted the first
      continue;
    }
    auto reqs = srv.Requests();
    ASSERT_EQ(reqs.size(), static_cast<size_t>(events));
    for (size_t i = 0; i < reqs.size(); ++i) EXPECT_EQ(reqs[i].fields[1].second, std::to_string(i));
  }
  EXPECT_EQ(log_->GetAllErrors().find("Callback event"), std::string::npos) << log_->GetAllErrors();
}

// A site that is down does not hold the stop: the first event failing twice
// ends the drain, the rest are dropped and counted.
TEST_F(CallbacksTest, ADrainAgainstADeadSiteDropsTheRestAtOnce) {
  auto srv = std::make_unique<dvtest::LocalHttpServer>(dir_.Path() + "rec");
  Set(Setting::CallbackURL, srv->Url());
  srv->Stop();
  TCallbackThread sender(DefaultHttpClientOptions(), *log_);
  for (int i = 0; i < 50; ++i) QueueCallback(TCallbackEvent("Hand").Add("Hand", i));
  // A drain of a minute: a stop that waited it out would take three times
  // the deadline below, which two refused connects never come near.
  auto start = std::chrono::steady_clock::now();
  sender.Terminate(60000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20000));
  std::string errors = log_->GetAllErrors();
  EXPECT_EQ(Count(errors, "Callback event error: "), 1) << errors;
  EXPECT_EQ(Count(errors, "Callback events dropped at the stop: "), 1) << errors;
}
