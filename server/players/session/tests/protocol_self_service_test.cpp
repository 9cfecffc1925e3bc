// The account self-service handlers: each refusal with its text, and every
// money move (balance reset, transfer) leaving players' plus house balances
// unchanged.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "platform/mail/tests/support/smtp_sink.h"
#include "server/core/currency_rules.h"
#include "server/core/event_log.h"
#include "server/core/language_table.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/registration_pace.h"
#include "server/players/session/session_rules.h"
#include "server/players/stores/mail_queue.h"
#include "server/players/session/tests/support/protocol_fixture.h"
#include "shared/json_text.h"

namespace {

std::string DialogText(const std::string& Json) { return JSONToList(Json, false).Values("Text"); }

}  // namespace

class SelfService : public ProtocolFixture {
 protected:
  DVHandle<TAccountData> A(const std::string& n) { return AccountList.GetKeyObject<TAccountData>(n); }
  std::string Reply() { return DialogText(session_->LastOut()); }
  // A NewAccount form from S; whether the account was made.
  bool NewAccountFrom(TFakeSession& S, const std::string& Name) {
    TStringList p;
    p.AddPair("Response", "NewAccount");
    p.AddPair("Player", Name);
    p.AddPair("Hash", MakePasswordHash("x"));
    p.AddPair("Email", Name + "@example.com");
    p.AddPair("ID", S.id);
    p.AddPair("PNum", std::to_string(++pnum_));
    ProcessPacket(S, p, true);
    return static_cast<bool>(A(Name));
  }
};

TEST_F(SelfService, BalanceResetTable) {
  MakeAccount("Bob", "secret", WholeMoney(5));
  LogIn("Bob");
  const TMoney total = MoneyTotal();
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsDisabled, 0));
  Setting::AllowBalanceResets.SetbValue(true);
  Setting::BalanceStarting.SetsValue("100");
  Setting::BalanceReset.SetsValue("1500");

  world_->Rings["Table 1"].Seated["Bob"] = 2;
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsExitRing, 0));
  world_->Rings["Table 1"].Facts.Primary = false;  // another currency: no matter
  world_->Tourneys["Sunday"].Facts.BuyIn = WholeMoney(1);
  world_->Tourneys["Sunday"].Waiting["Bob"] = 1;
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsUnregTrny, 0));
  world_->Tourneys["Sunday"].Waiting.clear();
  world_->Tourneys["Sunday"].SeatedTable["Bob"] = "Sunday - Table 1";
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsFinishTrny, 0));
  world_->Tourneys.clear();

  A("Bob")->SetLastReset(DateTimeText(16, clock_.Wall() - std::chrono::minutes(10)));
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsRequests, 0, {"1", "1", "0"}));
  A("Bob")->SetLastReset("0000-00-00 00:00");

  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsComplete, 0, {FormatMoney(true, WholeMoney(100))}));
  EXPECT_EQ(A("Bob")->Balance(), WholeMoney(100));
  EXPECT_EQ(MoneyTotal(), total);
  A("Bob")->SetLastReset("0000-00-00 00:00");
  Send({{"Response", "BalanceReset"}});
  EXPECT_EQ(Reply(), LangText(lkBalanceResetsStarting, 0, {FormatMoney(true, WholeMoney(100))}));
}

TEST_F(SelfService, TransferTable) {
  MakeAccount("Bob", "secret", WholeMoney(50));
  MakeAccount("Ann", "secret", WholeMoney(10));
  LogIn("Bob");
  const TMoney total = MoneyTotal();
  struct Case {
    std::string recipient, amount;
    TLangKey text;
    std::string arg;
  } refusals[] = {
      {"Ann", "5", lkTransferDisabled, ""},
  };
  for (const auto& c : refusals) {
    Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", c.recipient}, {"Amount", c.amount}});
    EXPECT_EQ(Reply(), LangText(c.text, 0));
  }
  Setting::AllowTransfers.SetbValue(true);
  Case cases[] = {
      {"bOB", "5", lkTransferYourself, ""},   {"Ann", "0", lkTransferInvalid, ""},
      {"Ann", "-3", lkTransferInvalid, ""},   {"Ann", "x", lkTransferInvalid, ""},
      {"Ann", "50.01", lkTransferExceeds, ""}, {"Zed", "5", lkTransferNoAccount, "Zed"},
  };
  for (const auto& c : cases) {
    Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", c.recipient}, {"Amount", c.amount}});
    EXPECT_EQ(Reply(), c.arg.empty() ? LangText(c.text, 0) : LangText(c.text, 0, {c.arg})) << c.amount;
  }
  A("Ann")->SetChipsAccept(false);
  Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", "Ann"}, {"Amount", "5"}});
  EXPECT_EQ(Reply(), LangText(lkTransferDisabledRecip, 0, {"Ann"}));
  A("Ann")->SetChipsAccept(true);
  A("Bob")->SetChipsTransfer(false);
  Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", "Ann"}, {"Amount", "5"}});
  EXPECT_EQ(Reply(), LangText(lkTransferDisabledAcct, 0));
  A("Bob")->SetChipsTransfer(true);
  EXPECT_EQ(MoneyTotal(), total);

  Send({{"Response", "Transfer"}, {"Action", "Confirm"}, {"Recipient", "Ann"}, {"Amount", "12.5"}});
  TStringList c = JSONToList(session_->LastOut(), false);
  EXPECT_EQ(c.Values("Command"), "Transfer");
  EXPECT_EQ(c.Values("Amount"), "12.50");
  EXPECT_EQ(c.Values("Recipient"), "Ann");
  EXPECT_EQ(A("Ann")->Balance(), WholeMoney(10));

  Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", "Ann"}, {"Amount", "12.5"}});
  EXPECT_EQ(Reply(), LangText(lkTransferComplete, 0));
  EXPECT_EQ(A("Bob")->Balance(), WholeMoney(50) - 125000);
  EXPECT_EQ(A("Ann")->Balance(), WholeMoney(10) + 125000);
  EXPECT_EQ(world_->Calls.back().rfind("PlayerMessage|Ann|", 0), 0u);
  EXPECT_EQ(MoneyTotal(), total);
}

TEST_F(SelfService, SuspendTicketsPermissions) {
  MakeAccount("Bob");
  LogIn("Bob");
  Setting::AllowSuspend.SetbValue(true);
  Send({{"Response", "Suspend"}, {"Minutes", "5"}});
  EXPECT_EQ(A("Bob")->Suspend(), DateTimeText(16, clock_.Wall() + std::chrono::minutes(6)));
  EXPECT_EQ(Reply(), LangText(lkSuspendNotice, 0));
  session_->Out.clear();
  Send({{"Response", "Suspend"}, {"Minutes", "1000001"}});
  EXPECT_TRUE(session_->Out.empty());
  Send({{"Response", "Suspend"}, {"Minutes", "0"}});
  EXPECT_EQ(A("Bob")->Suspend(), "0000-00-00 00:00");
  EXPECT_EQ(Reply(), LangText(lkSuspendCleared, 0));

  Setting::TicketsMenu.SetbValue(true);
  Send({{"Response", "Tickets"}});
  EXPECT_EQ(Reply(), LangText(lkMessageNoTickets, 0));
  Setting::AllowDupeTickets.SetbValue(true);
  A("Bob")->SetTickets("A, B, A");
  Send({{"Response", "Tickets"}});
  EXPECT_EQ(Reply(), "A(2), B");
  EXPECT_EQ(TicketsText("b, A, b, b"), "A, b(3)");

  Setting::PermissionsMenu.SetbValue(true);
  Send({{"Response", "Permissions"}});
  EXPECT_EQ(Reply(), LangText(lkMessageNoPerm, 0));
}

TEST_F(SelfService, AccountFormRules) {
  MakeAccount("Bob");
  LogIn("Bob");
  const std::string stored = A("Bob")->PasswordHash();
  // A line break is refused by the column's name before anything changes.
  Send({{"Response", "ChangeAccount"}, {"RealName", "Bob\r\nSmith"}, {"Email", "bob@example.com"}});
  EXPECT_EQ(Reply(), "Invalid line terminator character in RealName");
  EXPECT_EQ(A("Bob")->RealName(), "");
  // Without Hash the password stays.
  Send({{"Response", "ChangeAccount"}, {"RealName", "Bob Smith"}, {"Email", "bob@example.com"}});
  EXPECT_EQ(Reply(), LangText(lkAccountUpdated, 0));
  EXPECT_EQ(A("Bob")->PasswordHash(), stored);
  EXPECT_EQ(A("Bob")->RealName(), "Bob Smith");
  // A Hash not in the stored form changes nothing.
  Send({{"Response", "ChangeAccount"}, {"Hash", "plain"}, {"Email", "bob@example.com"}});
  EXPECT_EQ(Reply(), LangText(lkAccountBadPW, 0));
  EXPECT_EQ(A("Bob")->PasswordHash(), stored);

  // NewAccount is refused while logged in, and makes an account otherwise.
  Send({{"Response", "NewAccount"}, {"Player", "Carl"}, {"Hash", MakePasswordHash("x")}, {"Email", "c@example.com"}});
  EXPECT_EQ(DialogText(session_->LastOut()), LangText(lkAccountLogged, 0, {"Bob"}));
  session_->player.clear();
  Setting::CallbackEnable.SetbValue(true);
  Setting::CallbackNewAccount.SetbValue(true);
  Send({{"Response", "NewAccount"}, {"Player", "Carl"}, {"Hash", MakePasswordHash("x")}, {"Email", "c@example.com"}});
  ASSERT_TRUE(A("Carl"));
  EXPECT_EQ(Reply(), LangText(lkAccountCreated, 0, {"Carl"}));
  EXPECT_EQ(Captured().Callbacks().back(), "Event=NewAccount\rPlayer=Carl\rSource=Client");
  Send({{"Response", "NewAccount"}, {"Player", "carl"}, {"Hash", MakePasswordHash("x")}, {"Email", "d@example.com"}});
  EXPECT_EQ(DialogText(session_->LastOut()), LangText(lkAccountDupeName, 0, {"carl"}));
  Send({{"Response", "NewAccount"}, {"Player", "Dan"}, {"Hash", MakePasswordHash("x")}, {"Email", "C@example.com"}});
  EXPECT_EQ(DialogText(session_->LastOut()), LangText(lkAccountDupeEmail, 0, {"C@example.com"}));
}

TEST_F(SelfService, CodeMailsNeedTheirOwnSetting) {
  MakeAccount("Bob");
  A("Bob")->SetValCode("ABCD1234");
  Setting::ValidateEmails.SetbValue(true);
  Send({{"Response", "ResetPassword"}, {"Player", "Bob"}});
  EXPECT_EQ(Reply(), LangText(lkValCodeDisabled2, 0));
  EXPECT_EQ(A("Bob")->ValCode(), "ABCD1234");
  Setting::ValidateEmails.SetbValue(false);
  Setting::AllowPasswordRecovery.SetbValue(true);
  Send({{"Response", "ResendValCode"}, {"Player", "Bob"}});
  EXPECT_EQ(Reply(), LangText(lkValCodeDisabled, 0));
  Send({{"Response", "ResetPassword"}, {"Player", "Nobody"}});
  EXPECT_EQ(Reply(), LangText(lkMessageUnknownPlayer, 0, {"Nobody"}));
}

namespace {

// An SMTP server that takes connections and never greets: a send to it
// waits out its time-outs. Close ends every connection, so a send in flight
// fails at once.
class TSilentSmtp {
 public:
  TSilentSmtp() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listen_, 64) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      ADD_FAILURE() << "silent SMTP server: " << strerror(errno);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard g(mu_);
        if (fd >= 0) held_.push_back(fd);
      }
    });
  }
  ~TSilentSmtp() { Close(); }
  int Port() const { return port_; }
  int Accepted() {
    std::lock_guard g(mu_);
    return static_cast<int>(held_.size());
  }
  void Close() {
    if (stop_.exchange(true)) return;
    acceptor_.join();
    close(listen_);
    for (int fd : held_) close(fd);
  }

 private:
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<int> held_;
  std::thread acceptor_;
};

}  // namespace

class SelfServiceMail : public SelfService {
 protected:
  void SetUp() override {
    SelfService::SetUp();
    MakeAccount("Bob");
    Setting::AllowPasswordRecovery.SetbValue(true);
    Setting::SMTPHost.SetsValue("127.0.0.1");
    Setting::SMTPFrom.SetsValue("room@example.com");
    Setting::SiteName.SetsValue("Room");
  }
  void TearDown() override {
    MailQueue().Flush();  // no answer outlives the test's sessions
    SelfService::TearDown();
  }
  // A second client, from an address of its own.
  std::shared_ptr<TFakeSession> Client(const std::string& ID, const std::string& IP) {
    auto s = std::make_shared<TFakeSession>(ID, IP);
    world_->Sessions.push_back(s);
    return s;
  }
  void ResetFrom(TFakeSession& S) {
    TStringList p;
    p.AddPair("Response", "ResetPassword");
    p.AddPair("Player", "Bob");
    p.AddPair("ID", S.id);
    p.AddPair("PNum", std::to_string(++pnum_));
    ProcessPacket(S, p, true);
  }
  static std::vector<std::string> Texts(const TFakeSession& S) {
    std::vector<std::string> out;
    for (const auto& j : S.Packets("Message")) out.push_back(DialogText(j));
    return out;
  }
};

// A mail server that accepts and never greets holds no handler: the reset
// answers at once (the send waits on the mail sender), and the player learns
// the outcome when the send ends.
TEST_F(SelfServiceMail, AResetAgainstASilentServerHoldsNoHandler) {
  TSilentSmtp silent;
  Setting::SMTPPort.SetiValue(silent.Port());
  const auto start = std::chrono::steady_clock::now();
  Send({{"Response", "ResetPassword"}, {"Player", "Bob"}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(A("Bob")->ValCode(), "");
  // Once the sender is in the exchange, the server goes away: the send fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (silent.Accepted() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  silent.Close();
  MailQueue().Flush();
  EXPECT_EQ(Texts(*session_), std::vector<std::string>{LangText(lkValCodeError, 0)});
  EXPECT_NE(LogData.GetAllErrors().find("sending password change code to Bob at bob@example.com"), std::string::npos);
}

// A reset refused because its mail has no place in the queue (the address's
// share held by sends to a server that never answers) leaves the code mailed
// before working; the refusals are counted in one error line, not a line
// each.
TEST_F(SelfServiceMail, AResetRefusedForAFullQueueKeepsTheCodeMailedBefore) {
  TSilentSmtp silent;
  Setting::SMTPPort.SetiValue(silent.Port());
  const size_t share = TMailQueue::TLimits{}.PerRequester;
  for (size_t i = 0; i < share; ++i) Send({{"Response", "ResetPassword"}, {"Player", "Bob"}});
  const std::string mailed = A("Bob")->ValCode();
  ASSERT_NE(mailed, "");
  EXPECT_EQ(Texts(*session_), std::vector<std::string>{});  // queued, answered when sent
  constexpr int kRefused = 20;
  for (int i = 0; i < kRefused; ++i) {
    Send({{"Response", "ResetPassword"}, {"Player", "Bob"}});
    ASSERT_EQ(Reply(), LangText(lkValCodeError, 0)) << i;
    EXPECT_EQ(A("Bob")->ValCode(), mailed) << i;
  }
  // At most the one line (none when an earlier refusal of this process's
  // queue was logged within the minute).
  const std::string errors = LogData.GetAllErrors();
  size_t lines = 0;
  for (size_t at = errors.find("Mail queue full"); at != std::string::npos; at = errors.find("Mail queue full", at + 1))
    ++lines;
  EXPECT_LE(lines, 1u) << errors;
  EXPECT_EQ(errors.find("Email failure (mail queue full)"), std::string::npos) << errors;
  silent.Close();
  MailQueue().Flush();
}

// Through a real SMTP server: the code arrives, the event is logged and the
// player told; a flood of resets from one address is refused beyond its
// share (ValCodeError at once) while another address's reset still goes out.
TEST_F(SelfServiceMail, CodeMailsGoOutAndAFloodCostsItsAddressOnly) {
  char tmpl[] = "/tmp/dv_selfmail_XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  {
    dvtest::SmtpSink sink(dir + "/rec", {"--delay", "0.5"});
    Setting::SMTPPort.SetiValue(sink.Port());
    auto other = Client("00000002", "10.0.0.2");
    for (int i = 0; i < 5; ++i) ResetFrom(*session_);
    ResetFrom(*other);
    MailQueue().Flush();  // the sender answers too: read the sessions after it
    const size_t share = TMailQueue::TLimits{}.PerRequester;
    // The refusals came at once, before any send ended.
    std::vector<std::string> expected(5 - share, LangText(lkValCodeError, 0));
    expected.resize(5, LangText(lkValCodeSent2, 0));
    EXPECT_EQ(Texts(*session_), expected);
    auto r = sink.WaitFor(share + 1);
    ASSERT_EQ(r.messages.size(), share + 1);
    EXPECT_EQ(r.messages.back().subject, "Room - " + LangText(lkValCodeSubject2, 0));
    EXPECT_NE(r.messages.back().body.find(A("Bob")->ValCode()), std::string::npos);
    EXPECT_EQ(Texts(*other), std::vector<std::string>{LangText(lkValCodeSent2, 0)});
    const auto events = Captured().Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Account|Password change code emailed to Bob at bob@example.com"),
              static_cast<long>(share + 1));
  }
  std::filesystem::remove_all(dir);
}

// Accounts from one address come a few at once, then one per period; other
// addresses are not touched, and a refusal makes no account.
TEST_F(SelfService, AccountsFromOneAddressComeAtAPersonsPace) {
  auto make = [&](TFakeSession& S, const std::string& Name) { return NewAccountFrom(S, Name); };
  const int burst = TRegistrationPace::kBurst;
  for (int i = 0; i < burst; ++i) EXPECT_TRUE(make(*session_, "Fast" + std::to_string(i))) << i;
  EXPECT_FALSE(make(*session_, "Fast9"));
  EXPECT_EQ(DialogText(session_->LastOut()), LangText(lkAccountNoNew, 0));
  auto other = std::make_shared<TFakeSession>("00000002", "10.0.0.2");
  EXPECT_TRUE(make(*other, "Elsewhere"));
  clock_.Advance(TRegistrationPace::kPeriodMs);
  EXPECT_TRUE(make(*session_, "Later"));
  EXPECT_FALSE(make(*session_, "Later2"));
}

// The per-address limits of the self-service forms (the mail queue's share
// and the pace of new accounts) count a client by its address, an IPv6 one
// by its /64: once the first address has spent its share, the second is
// refused exactly when it counts as the same client.
TEST_F(SelfServiceMail, TheMailShareAndThePaceCountAnIPv6ClientByItsNetwork) {
  struct TCase {
    const char* first;
    const char* second;
    bool shared;
  };
  const TCase cases[] = {
      {"10.0.0.1", "10.0.0.1", true},
      {"10.0.0.1", "10.0.0.2", false},
      {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:9", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::ffff:10.0.0.1", "10.0.0.1", true},
  };
  const size_t share = TMailQueue::TLimits{}.PerRequester;
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    auto first = Client("0000010" + std::to_string(n), c.first);
    auto second = Client("0000020" + std::to_string(n), c.second);
    ++n;
    {
      TSilentSmtp silent;  // holds every send, so the places stay taken
      Setting::SMTPPort.SetiValue(silent.Port());
      for (size_t i = 0; i < share; ++i) ResetFrom(*first);
      ASSERT_EQ(Texts(*first), std::vector<std::string>{});  // all queued
      ResetFrom(*second);
      EXPECT_EQ(Texts(*second),
                c.shared ? std::vector<std::string>{LangText(lkValCodeError, 0)} : std::vector<std::string>{});
      silent.Close();
      MailQueue().Flush();
    }
    RegistrationPace().Clear();
    auto make = [&](TFakeSession& S, const std::string& Name) { return NewAccountFrom(S, Name); };
    for (int i = 0; i < TRegistrationPace::kBurst; ++i)
      ASSERT_TRUE(make(*first, "First" + std::to_string(n) + "x" + std::to_string(i))) << i;
    EXPECT_EQ(make(*second, "Second" + std::to_string(n)), !c.shared);
  }
}

TEST(SessionRules, SmallReadings) {
  EXPECT_TRUE(IsResetCode("P12AB34CD"));
  EXPECT_FALSE(IsResetCode("12AB34CD"));
  EXPECT_TRUE(StoredHashForm(std::string(8, 'A') + "-" + std::string(64, 'f')));
  EXPECT_FALSE(StoredHashForm(std::string(8, 'A') + "-" + std::string(62, 'f') + "\r\n"));
  EXPECT_EQ(FirstCodePoints("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(ClampDays(0), 1);
  EXPECT_EQ(ClampDays(20000), 10000);
  EXPECT_EQ(NoteColor(11), "0");
  EXPECT_EQ(NoteColor(10), "10");
  EXPECT_EQ(NoteChat("no"), "Yes");
  EXPECT_EQ(NoteChat("No"), "No");
  int d, h, m;
  IntervalParts(1500, d, h, m);
  EXPECT_EQ(d * 10000 + h * 100 + m, 10100);
}

// Money goes on the wire as a bare JSON number (a client reading the
// packet with a JSON parser gets a number, not a string), in every packet
// of this family that carries one.
TEST_F(SelfService, MoneyMembersAreJsonNumbers) {
  MakeAccount("Bob", "secret", WholeMoney(50) + 125000);
  MakeAccount("Ann");
  LogIn("Bob");
  Setting::AllowTransfers.SetbValue(true);
  auto& t = world_->Tourneys["Sunday"].Facts;
  t.Status = tsRegistering;
  t.BuyIn = WholeMoney(10);
  t.EntryFee = WholeMoney(1);
  const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
  auto raw = [](const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    size_t at = json.find(key);
    if (at == std::string::npos) return std::string("<missing>");
    at += key.size();
    return json.substr(at, json.find_first_of(",}", at) - at);
  };
  struct Case {
    std::vector<std::pair<std::string, std::string>> request;
    std::vector<std::string> money;
  } cases[] = {
      {{{"Response", "Balance"}}, {"Available", "Available2", "InPlay", "InPlay2", "Total", "Total2"}},
      {{{"Response", "Transfer"}, {"Action", "Confirm"}, {"Recipient", "Ann"}, {"Amount", "12.5"}}, {"Amount"}},
      {{{"Response", "RegisterRequest"}, {"Table", "Sunday"}}, {"BuyIn", "Balance"}},
  };
  for (const auto& c : cases) {
    session_->Out.clear();
    TStringList p = Msg({});
    for (const auto& [n, v] : c.request) p.AddPair(n, v);
    ProcessPacket(*session_, p, true);
    const std::string json = session_->LastOut();
    for (const auto& m : c.money) EXPECT_TRUE(std::regex_match(raw(json, m), number)) << m << " in " << json;
  }
  EXPECT_EQ(raw(session_->LastOut(), "Balance"), "62.50");
}
