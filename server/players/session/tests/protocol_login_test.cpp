// Session start, login, reconnect and logout: each refusal in its check
// order with its text, the packets of a successful start and login in their
// order, the stored hash replaced only by a proper NextHash, and the rules
// that end another session of the same player or refuse a reconnect.
#include <algorithm>
#include <gtest/gtest.h>

#include "server/core/language_table.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/version.h"
#include "server/players/accounts/account_data.h"
#include "server/players/front/login_guard.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/tests/support/protocol_fixture.h"
#include "shared/json_text.h"
#include "shared/sha256.h"

namespace {

// Each command name gets a comma after it, the last one too, so packets Language and Session give
// "Language,Session," and an empty list gives "". One string comparison then checks both which
// packets went out and their order.
std::string Commands(const std::vector<std::string>& Out) {
  std::string s;
  for (const auto& o : Out) {
    TStringList l = JSONToList(o, false);
    s += l.Values("Command") + ",";
  }
  return s;
}

// Builds the whole packet as text, so a test comparing it with LastOut also fixes the order of the
// keys. JSONEscape supplies the quotes around the text itself, so none are written here. V holds
// the values put into the language text, which must already be in the form the client sees.
std::string LoginError(TLangKey K, std::initializer_list<std::string_view> V = {}) {
  return "{\"Command\":\"Login\",\"Status\":\"Error\",\"Text\":" + JSONEscape(LangText(K, 0, V)) + "}";
}

}  // namespace

class Login : public ProtocolFixture {
 protected:
  // Built by hand and not through Msg, because a Session message comes before the client knows its
  // ID; the caller also chooses PNum, which Msg would otherwise fill in.
  bool SessionMsg(std::initializer_list<std::pair<std::string, std::string>> Extra) {
    TStringList p;
    p.AddPair("Response", "Session");
    for (const auto& [n, v] : Extra) p.AddPair(n, v);
    return ProcessPacket(*session_, p, true);
  }
  // Brings the session to the point where a login can follow. The message uses packet number 1, so
  // pnum_ is set to match and the next Msg gets a higher number; a repeated one would be dropped
  // as out of sequence. Clearing Out keeps the start packets out of later checks.
  void Start() {
    SessionMsg({{"PNum", "1"}, {"Version", kDVVersion}, {"PC", "PC1"}});
    pnum_ = 1;
    session_->Out.clear();
  }
  // Pairs must not contain Response, which is put in front here. Out is emptied first, so LastOut
  // and Commands show only what this attempt produced.
  void TryLogin(std::initializer_list<std::pair<std::string, std::string>> Pairs) {
    session_->Out.clear();
    TStringList p = Msg(Pairs);
    p.Insert(0, "Response=Login");
    ProcessPacket(*session_, p, true);
  }
};

// Each message mends one fault of the one before: first the site password, then the version. The
// first has all the faults and is answered for the password, which proves that check comes first.
// The last is wrong only in starting at packet number 2.
TEST_F(Login, SessionRefusalsInOrder) {
  Setting::SitePassword.SetsValue("pw");
  SessionMsg({{"PNum", "2"}, {"Version", "1.0"}, {"SitePassword", "bad"}});
  EXPECT_EQ(session_->Calls.back(), "Kill|" + LangText(lkSitePWIncorrect, 0));

  session_->Calls.clear();
  SessionMsg({{"PNum", "2"}, {"Version", "1.0"}, {"SitePassword", "pw"}});
  EXPECT_EQ(session_->Calls.back(), "Kill|" + LangText(lkMessageMismatch, 0));

  session_->Calls.clear();
  SessionMsg({{"PNum", "2"}, {"Version", kDVVersion}, {"SitePassword", "pw"}});
  // No message; the session leaves the list and its socket closes.
  EXPECT_EQ(session_->Calls, (std::vector<std::string>{"Remove", "Close"}));
  EXPECT_TRUE(session_->Out.empty());
}

TEST_F(Login, SessionPacketsInOrder) {
  Setting::AllowLurkers.SetbValue(true);
  // All values are acceptable except the language slot, which must fall back to 0 without refusing
  // the session.
  EXPECT_TRUE(SessionMsg({{"PNum", "1"}, {"Version", kDVVersion}, {"PC", "PC1"}, {"Language", "7"}}));
  EXPECT_EQ(Commands(session_->Out), "Language,Session,RingGameLobby,TournamentLobby,");
  EXPECT_EQ(session_->lastPNum, 1);
  EXPECT_EQ(session_->packetsIn, 1);
  EXPECT_EQ(session_->lang, 0);  // slot 7 is not enabled
  EXPECT_EQ(session_->logStage, 2);
  EXPECT_EQ(world_->Calls.back(), "FullLogins|00000001");
  // Out[0] is the Language packet, so the Session packet is at index 1.
  TStringList s = JSONToList(session_->Out[1], false);
  // The keys are compared by position, so a key added to the Session packet must be added here at
  // the same place.
  const char* keys[] = {"Command", "ID", "Site", "Email", "Web", "AudioCrc", "ImageCrc", "Avatars",
                        "BackgroundColor", "WindowColor", "WindowTextColor", "ButtonColor", "ButtonBorderColor",
                        "ButtonTextColor", "ButtonDisabledColor", "ListColor", "ListTextColor",
                        "ListDisabledColor", "SeatEmptyOpacity", "SeatOpacity", "RealNameEnable",
                        "LocationEnable", "GenderEnable", "CustomMouseOver", "Lurking", "LobbyChat",
                        "NewAccounts", "AccountChanges", "CanSuspend", "BalanceResets", "BalanceResets2",
                        "ChipTransfers", "ChipTransfers2", "PasswordRecovery", "ValidateEmails", "ProfileURL",
                        "AccountURL", "ReconKey", "TicketsMenu", "PermissionsMenu", "PrimaryMask",
                        "SecondaryMask", "Secondary", "RemoveAbout", "BackgroundGraphic", "BackgroundLink",
                        "BackgroundTile"};
  // Must stop the test on a mismatch: the loop runs to s.Count() and would read past the end of
  // keys if the packet had more entries.
  ASSERT_EQ(s.Count(), std::size(keys));
  for (size_t i = 0; i < s.Count(); ++i) EXPECT_EQ(s.Names(i), keys[i]);
  EXPECT_EQ(s.Values("ReconKey"), session_->reconKey);
  EXPECT_EQ(s.Values("RemoveAbout"), "No");

  // Without lurkers the lists wait for the login.
  Setting::AllowLurkers.SetbValue(false);
  session_->Out.clear();
  // Sends packet number 1 again on a session whose last number is already 1. A Session message is
  // still answered, unlike other messages, which need a rising number.
  SessionMsg({{"PNum", "1"}, {"Version", kDVVersion}});
  EXPECT_EQ(Commands(session_->Out), "Language,Session,");
}

TEST_F(Login, LoginRequestAnswersTheSalt) {
  MakeAccount("Bob");
  Start();
  Send({{"Response", "LoginRequest"}, {"Player", "bob"}});
  auto a = AccountList.GetKeyObject<TAccountData>("Bob");
  // The salt is the first eight characters of the stored hash, the part the client needs to
  // compute its own. The name was sent as "bob", so the account is found without regard to case.
  EXPECT_EQ(session_->LastOut(), "{\"Command\":\"LoginSalt\",\"Salt\":\"" + a->PasswordHash().substr(0, 8) + "\"}");
  // A stored hash without a dash has no salt part to cut off, and the answer is an empty salt
  // rather than an error.
  a->SetPasswordHash("nodash");
  Send({{"Response", "LoginRequest"}, {"Player", "Bob"}});
  EXPECT_EQ(session_->LastOut(), "{\"Command\":\"LoginSalt\",\"Salt\":\"\"}");
  Send({{"Response", "LoginRequest"}, {"Player", "<Nobody>"}});
  // The unknown name comes back with its angle brackets escaped, since the client shows the text
  // as markup.
  EXPECT_EQ(session_->LastOut(), LoginError(lkMessageUnknownPlayer, {"&lt;Nobody&gt;"}));
}

TEST_F(Login, RefusalTable) {
  MakeAccount("Bob");
  Start();
  // Looks the account up again at each use, so the handle lasts for one statement and none is held
  // while TryLogin runs.
  auto acct = [] { return AccountList.GetKeyObject<TAccountData>("Bob"); };
  const std::string stored = acct()->PasswordHash();
  const std::string good = InnerHash("Bob", "secret");
  const std::string next = MakePasswordHash("secret");

  TryLogin({{"Player", "Nobody"}, {"Hash", good}, {"NextHash", next}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkMessageUnknownPlayer, {"Nobody"}));

  acct()->SetSuspend("9999-99-99 99:99");
  TryLogin({{"Player", "Bob"}, {"Hash", good}, {"NextHash", next}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountSuspended));
  // 1501 minutes are 1 day, 1 hour and 1 minute. The 16-character text keeps no seconds, so part
  // of the last minute is lost and the answer counts 1500 = 1440 + 60 + 0.
  acct()->SetSuspend(DateTimeText(16, clock_.Wall() + std::chrono::minutes(1501)));
  TryLogin({{"Player", "Bob"}, {"Hash", good}, {"NextHash", next}});
  EXPECT_NE(session_->LastOut().find("Days: 1<br>Hours: 1<br>Minutes: 0"), std::string::npos) << session_->LastOut();
  // The all-zero date means not suspended; without it the attempts below would end at the
  // suspension check.
  acct()->SetSuspend("0000-00-00 00:00");

  acct()->SetSessionKey("KEY1");
  TryLogin({{"Player", "Bob"}, {"SessionKey", "KEY2"}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountKeyExpired));

  Setting::RequireSessionKeys.SetbValue(true);
  TryLogin({{"Player", "Bob"}, {"Hash", good}, {"NextHash", next}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountNoKey));
  // An empty key is no key: still refused for the missing key.
  TryLogin({{"Player", "Bob"}, {"SessionKey", ""}, {"Hash", good}, {"NextHash", next}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountNoKey));
  Setting::RequireSessionKeys.SetbValue(false);

  // With a limit of 1, a single counted failure blocks the address, so IsBlocked below shows
  // whether the two malformed attempts were counted.
  Setting::BadPasswordMax.SetsValue("1");
  session_->ip = "10.1.1.1";
  TryLogin({{"Player", "Bob"}, {"Hash", good}});  // no NextHash: not counted
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountBadPW));
  // The password hash is right, but NextHash is cut to 72 characters and ends in a line break. The
  // attempt is refused before anything is stored or counted.
  TryLogin({{"Player", "Bob"}, {"Hash", good}, {"NextHash", next.substr(0, 72) + "\r\n"}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountBadPW));
  EXPECT_EQ(acct()->PasswordHash(), stored);
  EXPECT_FALSE(InvalidLogins.IsBlocked("10.1.1.1"));
  const int64_t before = clock_.NowMs();
  TryLogin({{"Player", "Bob"}, {"Hash", InnerHash("Bob", "wrong")}, {"NextHash", next}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountBadPW));
  // A wrong password costs at least 1000 ms on the fixture's clock.
  EXPECT_GE(clock_.NowMs() - before, 1000);
  EXPECT_EQ(acct()->PasswordHash(), stored);
  // Even the right password is now refused, so the address block is checked before the password.
  TryLogin({{"Player", "Bob"}, {"Hash", good}, {"NextHash", next}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkMessageMaxLoginAttempts));
  // 0 switches the limit off, which lets the same address reach the checks below.
  Setting::BadPasswordMax.SetsValue("0");

  session_->dupeIP = true;
  TryLogin({{"Player", "Bob"}, {"Hash", good}, {"NextHash", next}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountDupeIP));
  session_->dupeIP = false;
  session_->dupePC = true;
  TryLogin({{"Player", "Bob"}, {"Hash", InnerHash("Bob", "secret")}, {"NextHash", MakePasswordHash("secret")}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountDupePC));
  session_->dupePC = false;

  Setting::ValidateEmails.SetbValue(true);
  acct()->SetValCode("ABCD1234");
  TryLogin({{"Player", "Bob"}, {"Hash", InnerHash("Bob", "secret")}, {"NextHash", MakePasswordHash("secret")}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountNoVal));
  TryLogin({{"Player", "Bob"}, {"Hash", InnerHash("Bob", "secret")}, {"NextHash", MakePasswordHash("secret")},
            {"ValCode", "ABCD9999"}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountBadVal));
  // The code matches without regard to case, and a successful login clears it, so it is asked for
  // only once.
  TryLogin({{"Player", "Bob"}, {"Hash", InnerHash("Bob", "secret")}, {"NextHash", MakePasswordHash("secret")},
            {"ValCode", "abcd1234"}});
  EXPECT_EQ(session_->player, "Bob");
  EXPECT_EQ(acct()->ValCode(), "");
}

TEST_F(Login, SuccessSendsItsPacketsInOrderAndStoresNextHash) {
  MakeAccount("Bob");
  Setting::CallbackEnable.SetbValue(true);
  Setting::CallbackLogin.SetbValue(true);
  Start();
  const std::string next = MakePasswordHash("secret");
  const int logins = AccountList.GetKeyObject<TAccountData>("Bob")->Logins();
  TryLogin({{"Player", "BOB"}, {"Hash", InnerHash("Bob", "secret")}, {"NextHash", next}});
  EXPECT_EQ(Commands(session_->Out),
            "Login,PlayerSettings,PlayerNotes,TablesSitting,TablesWaiting,RingGameLobby,TournamentLobby,");
  TStringList l = JSONToList(session_->Out[0], false);
  EXPECT_EQ(l.Values("Status"), "Ok");
  EXPECT_EQ(l.Values("Player"), "Bob");
  EXPECT_EQ(l.Values("PlayerKey").size(), 20u);
  EXPECT_EQ(session_->player, "Bob");
  // The seed takes the new hash, from which a later Reconnect must derive its PWHash.
  EXPECT_EQ(session_->seed, next);
  auto a = AccountList.GetKeyObject<TAccountData>("Bob");
  EXPECT_EQ(a->PasswordHash(), next);
  EXPECT_EQ(a->Logins(), logins + 1);
  EXPECT_EQ(a->LastLogin(), DateTimeText(16, clock_.Wall()));
  EXPECT_TRUE(session_->Called("LoadSeated"));
  auto cb = Captured().Callbacks();
  ASSERT_FALSE(cb.empty());
  EXPECT_EQ(cb.back(), "Event=Login\rPlayer=Bob\rSessionID=00000001");
}

TEST_F(Login, SessionKeyWorksOnceAndResetCodeLogsIn) {
  MakeAccount("Bob");
  Start();
  AccountList.GetKeyObject<TAccountData>("Bob")->SetSessionKey("ONCE");
  TryLogin({{"Player", "Bob"}, {"SessionKey", "ONCE"}});
  EXPECT_EQ(session_->player, "Bob");
  EXPECT_EQ(session_->seed, "ONCE");
  // The first login used the key up, so the same key now fails as expired, even on the session
  // that used it.
  TryLogin({{"Player", "Bob"}, {"SessionKey", "ONCE"}});
  EXPECT_EQ(session_->LastOut(), LoginError(lkAccountKeyExpired));

  Setting::AllowPasswordRecovery.SetbValue(true);
  AccountList.GetKeyObject<TAccountData>("Bob")->SetValCode("P0000ABCD");
  const std::string next = MakePasswordHash("new");
  // The reset code stands in for the password: Hash is not checked, NextHash becomes the stored
  // hash and the code is cleared.
  TryLogin({{"Player", "Bob"}, {"Hash", "anything"}, {"NextHash", next}, {"ValCode", "p0000abcd"}});
  auto a = AccountList.GetKeyObject<TAccountData>("Bob");
  EXPECT_EQ(a->PasswordHash(), next);
  EXPECT_EQ(a->ValCode(), "");
}

TEST_F(Login, AnotherSessionOfThePlayerEndsSilently) {
  MakeAccount("Bob");
  auto old = std::make_shared<TFakeSession>("00000000", "10.0.0.2");
  old->player = "Bob";
  // Put at the front, so the world's list holds the old session before the one logging in.
  world_->Sessions.insert(world_->Sessions.begin(), old);
  Start();
  // typed in other letters: the logins lists hear the account's own name
  TryLogin({{"Player", "BOB"}, {"Hash", InnerHash("Bob", "secret")}, {"NextHash", MakePasswordHash("secret")}});
  EXPECT_EQ(session_->player, "Bob");
  EXPECT_EQ(old->Calls, (std::vector<std::string>{"Remove", "Close"}));
  EXPECT_TRUE(old->Out.empty());
  EXPECT_NE(std::find(world_->Calls.begin(), world_->Calls.end(), "NewLogout|Bob"), world_->Calls.end());

  // Logging in again on the same session keeps it.
  session_->Calls.clear();
  // InnerHash is computed again because the first login replaced the stored hash.
  TryLogin({{"Player", "Bob"}, {"Hash", InnerHash("Bob", "secret")}, {"NextHash", MakePasswordHash("secret")}});
  EXPECT_FALSE(session_->Called("Remove"));
  EXPECT_EQ(Commands(session_->Out).substr(0, 6), "Login,");
}

TEST_F(Login, ReconnectRules) {
  MakeAccount("Bob");
  Start();
  // Before login: empty Player and the right key.
  Send({{"Response", "Reconnect"}, {"Player", ""}, {"ReconKey", session_->reconKey}});
  EXPECT_TRUE(session_->Called("Bind"));
  EXPECT_NE(session_->LastOut().find("RefreshTables"), std::string::npos);

  LogIn("Bob");
  session_->Calls.clear();
  Send({{"Response", "Reconnect"}, {"Player", "Bob"}, {"ReconKey", session_->reconKey}});
  EXPECT_EQ(session_->Calls, (std::vector<std::string>{"Refuse|" + LangText(lkMessageConnectionError, 0)}));
  session_->Calls.clear();
  Send({{"Response", "Reconnect"},
        {"Player", "Bob"},
        {"ReconKey", session_->reconKey},
        {"PWHash", SHA256Hex(session_->seed + session_->id)}});
  EXPECT_EQ(session_->Calls, (std::vector<std::string>{"Bind"}));
  // A wrong key refuses only the asking connection: the session stays.
  session_->Calls.clear();
  Send({{"Response", "Reconnect"}, {"Player", "Bob"}, {"ReconKey", "X"}, {"PWHash", "Y"}});
  EXPECT_FALSE(session_->Called("Remove"));
  EXPECT_FALSE(session_->Called("Close"));
  EXPECT_TRUE(session_->Called("Refuse|"));
}

TEST_F(Login, LogoutLeavesTheGamesAndEndsTheSession) {
  MakeAccount("Bob");
  world_->Rings["Table 1"].Facts.Status = rsRunning;
  world_->Rings["Table 1"].Waiting["Bob"] = 1;
  world_->Rings["Table 2"].Seated["Bob"] = 3;
  world_->Tourneys["Sunday"].Waiting["Bob"] = 4;
  world_->Tourneys["Monday"].Waiting["Bob"] = 1;
  world_->Tourneys["Monday"].UnregLogout = false;
  LogIn("Bob");
  Send({{"Response", "Logout"}});
  // A waiting player is unregistered and a seated one is unseated. The exact list also proves that
  // Monday gets no command, because its UnregLogout is off.
  EXPECT_EQ(world_->Queued, (std::vector<std::string>{"R|Table 1|Command=Unregister|Player=Bob|Lang=3",
                                                       "R|Table 2|Command=UnseatPlayer|Player=Bob",
                                                       "T|Sunday|Command=Unregister|Player=Bob|Lang=2"}));
  EXPECT_EQ(world_->Calls.back(), "NewLogout|Bob");
  EXPECT_TRUE(session_->Called("Remove"));
  EXPECT_TRUE(session_->Called("Close"));
}
