// The table, lobby and chat handlers: the exact command texts they queue on
// ring games, tournaments and tournament tables, their permission and
// password checks in order, the composed logout question, and the chat rules
// (permission, suspension, flood, cut and colours). The sweeps end expired
// and idle sessions on the clock seam.
#include <gtest/gtest.h>

#include <chrono>

#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/tests/support/protocol_fixture.h"
#include "shared/json_text.h"

// Fixture for the table, lobby and chat handlers: one ring game, one tournament with two tables,
// and an account for Bob. Bob is not logged in by SetUp; a test that needs him sets
// session_->player itself, which skips the login packets and what they would send.
class Tables : public ProtocolFixture {
 protected:
  void SetUp() override {
    ProtocolFixture::SetUp();
    MakeAccount("Bob");
    world_->Rings["Table 1"].Facts.Status = rsRunning;
    world_->Tourneys["Sunday"].Facts.Status = tsRegistering;
    world_->Tourneys["Sunday"].Facts.TableCount = 2;
    // The windows this session counts as having open, each as type, bar, table name. Window
    // commands are refused without a matching entry, so a new table used in a test must be added
    // here too.
    session_->open = {"R|Table 1", "T|Sunday - Table 1", "T|Sunday - Table 2"};
  }
  // Reads the Text member of the last packet sent, so it must be checked right after its own Send:
  // an older reply would otherwise be read as the new one.
  std::string Reply() { return JSONToList(session_->LastOut(), false).Values("Text"); }
};

// Sends each request twice, first with its table open and then with no window open, and compares
// the whole queued text, so a changed field order also fails.
TEST_F(Tables, CommandTextsByTarget) {
  // A language set on purpose, so that the cases ending in Lang=2 show the session's own language
  // being passed on.
  session_->lang = 2;
  // Without login nothing is queued.
  Send({{"Response", "Button"}, {"Table", "Table 1"}, {"Type", "R"}, {"Button", "Raise"}, {"Amount", "5"}});
  EXPECT_TRUE(world_->Queued.empty());
  session_->player = "Bob";
  // The queued text starts with its target: R for a ring game, T for a tournament, TT for one of
  // its tables, so "Sunday - Table 2" becomes TT|Sunday|2. Bars separate the fields, so a bar
  // inside a value is dropped: Amount "5|Lang=9" becomes 5Lang=9 and cannot add a field.
  // IgnoreTicket is Yes for RegisterPay, while a plain Register sending a lower-case "yes" gets
  // No.
  struct Case {
    std::vector<std::pair<std::string, std::string>> msg;
    std::string queued;
  } cases[] = {
      {{{"Response", "Button"}, {"Table", "Table 1"}, {"Type", "R"}, {"Button", "Raise"}, {"Amount", "5|Lang=9"}},
       "R|Table 1|Command=ButtonClick|Player=Bob|Button=Raise|Amount=5Lang=9"},
      {{{"Response", "Button"}, {"Table", "Sunday - Table 2"}, {"Type", "T"}, {"Button", "Fold"}, {"Amount", "0"}},
       "TT|Sunday|2|Command=ButtonClick|Player=Bob|Button=Fold|Amount=0"},
      {{{"Response", "AddChips"}, {"Table", "Table 1"}, {"Type", "R"}, {"Amount", "20"}, {"AutoRebuy", "No"}},
       "R|Table 1|Command=AddChips|Player=Bob|Amount=20|AutoRebuy=No"},
      {{{"Response", "SitOut"}, {"Table", "Table 1"}, {"Type", "R"}, {"Box", "1"}, {"Checked", "Yes"}},
       "R|Table 1|Command=SitOut|Player=Bob|Box=1|Checked=Yes"},
      {{{"Response", "RSVP"}, {"Table", "Table 1"}, {"Type", "R"}, {"BuyIn", "40"}, {"AutoRebuy", "Yes"}},
       "R|Table 1|Command=SeatPlayer|Player=Bob|BuyIn=40|AutoRebuy=Yes|Lang=2"},
      {{{"Response", "RunItTwice"}, {"Table", "Table 1"}, {"Type", "R"}, {"Checked", "Yes"}},
       "R|Table 1|Command=RunItTwice|Player=Bob|Checked=Yes"},
      {{{"Response", "MixedChoice"}, {"Table", "Table 1"}, {"Choice", "Razz"}},
       "R|Table 1|Command=MixedChoice|Player=Bob|Choice=Razz"},
      {{{"Response", "LeaveSeat"}, {"Table", "Table 1"}, {"Type", "R"}}, "R|Table 1|Command=UnseatPlayer|Player=Bob"},
      {{{"Response", "EndBreakRequest"}, {"Table", "Sunday - Table 1"}, {"Checked", "Yes"}},
       "TT|Sunday|1|Command=EndBreak|Player=Bob|Checked=Yes"},
      {{{"Response", "ICMChopRequest"}, {"Table", "Sunday - Table 1"}, {"Checked", "No"}},
       "TT|Sunday|1|Command=ICMChop|Player=Bob|Checked=No"},
      {{{"Response", "ICMChopSelect"}, {"Table", "Sunday - Table 1"}, {"Select", "2"}},
       "TT|Sunday|1|Command=ICMChopSelect|Player=Bob|Select=2"},
      {{{"Response", "StartNow"}, {"Table", "Sunday"}, {"Checked", "Yes"}},
       "T|Sunday|Command=StartNow|Player=Bob|Checked=Yes|Lang=2"},
      {{{"Response", "Register"}, {"Table", "Table 1"}, {"Type", "R"}},
       "R|Table 1|Command=Register|Player=Bob|IP=10.0.0.1|Lang=2"},
      {{{"Response", "RegisterPay"}, {"Table", "Sunday"}, {"Type", "T"}},
       "T|Sunday|Command=Register|Player=Bob|Notify=Yes|Source=Client|IgnoreTicket=Yes|Lang=2"},
      {{{"Response", "Register"}, {"Table", "Sunday"}, {"Type", "T"}, {"IgnoreTicket", "yes"}},
       "T|Sunday|Command=Register|Player=Bob|Notify=Yes|Source=Client|IgnoreTicket=No|Lang=2"},
      {{{"Response", "Unregister"}, {"Table", "Table 1"}, {"Type", "R"}},
       "R|Table 1|Command=Unregister|Player=Bob|Lang=2"},
      {{{"Response", "RequestSeat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Seat", "4"}},
       "R|Table 1|Command=SeatRequest|Player=Bob|Seat=4|IP=10.0.0.1"},
      {{{"Response", "CloseTable"}, {"Table", "Table 1"}, {"Type", "R"}}, "R|Table 1|Command=UnseatPlayer|Player=Bob"},
  };
  // Clears the queue first, so that what it holds afterwards came from this one case. Each sending
  // takes a new PNum, the second round's repeats included.
  auto queue = [&](const Case& c) {
    world_->Queued.clear();
    TStringList p;
    for (const auto& [n, v] : c.msg) p.AddPair(n, v);
    p.AddPair("ID", session_->id);
    p.AddPair("PNum", std::to_string(++pnum_));
    ProcessPacket(*session_, p, true);
  };
  for (const auto& c : cases) {
    queue(c);
    // Must stop the test on a wrong count, because the next line reads element 0.
    ASSERT_EQ(world_->Queued.size(), 1u) << c.queued;
    EXPECT_EQ(world_->Queued[0], c.queued);
  }
  // A table's window commands only from a session that has the table open:
  // the lobby's (waiting lists, registrations) need none.
  session_->open.clear();
  for (const auto& c : cases) {
    queue(c);
    // Sorts the cases by their expected text. The prefix "T|" matches the tournament itself but
    // not its tables, whose text starts with "TT|". The bar after Register and Unregister makes
    // the whole command name match; SeatRequest stays a window command and must queue nothing.
    const bool lobby = c.queued.rfind("T|", 0) == 0 || c.queued.find("Command=Register|") != std::string::npos ||
                       c.queued.find("Command=Unregister|") != std::string::npos;
    EXPECT_EQ(world_->Queued.size(), lobby ? 1u : 0u) << c.queued;
  }
  // Seated, so the rule against observers cannot be what stops the chat; the closed window is the
  // cause left to test.
  session_->seated = true;
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "hi"}});
  for (const auto& call : world_->Calls) EXPECT_NE(call.rfind("Chat|", 0), 0u) << call;
}

// A guest may open a table that asks for no permission; the session loads it and the table gets a
// Reconnect with an empty Player.
TEST_F(Tables, OpenTableForAGuest) {
  Send({{"Response", "OpenTable"}, {"Table", "Table 1"}, {"Type", "R"}});
  EXPECT_TRUE(session_->Called("LoadTable|R|Table 1"));
  EXPECT_EQ(world_->Queued, (std::vector<std::string>{"R|Table 1|Command=Reconnect|Player="}));
  // PermPlay set: a guest has no account, nothing happens.
  world_->Rings["Table 1"].Facts.PermPlay = "VIP";
  // Both records still hold the first opening, so they are emptied before the test expects nothing
  // in them.
  world_->Queued.clear();
  session_->Calls.clear();
  Send({{"Response", "OpenTable"}, {"Table", "Table 1"}, {"Type", "R"}});
  EXPECT_TRUE(session_->Calls.empty());
  EXPECT_TRUE(world_->Queued.empty());
  // A private table with another password.
  world_->Rings["Table 1"].Facts.PermPlay = "";
  world_->Rings["Table 1"].Facts.PrivateGame = true;
  world_->Rings["Table 1"].Facts.Password = "pw";
  Send({{"Response", "OpenTable"}, {"Table", "Table 1"}, {"Type", "R"}, {"Password", "no"}});
  // The whole packet is compared, member order included. Local is No here and for Unregister, but
  // Yes when RequestSeat meets a wrong password.
  EXPECT_EQ(session_->LastOut(), R"({"Command":"BadPassword","Table":"Table 1","Type":"R","Local":"No"})");
  // A tournament named alone opens its table 1.
  Send({{"Response", "OpenTable"}, {"Table", "Sunday"}, {"Type", "T"}});
  EXPECT_TRUE(session_->Called("LoadTable|T|Sunday - Table 1"));
  EXPECT_EQ(world_->Queued.back(), "TT|Sunday|1|Command=Reconnect|Player=");
}

// Each step supplies what the step before was refused for and adds a new obstacle, so each reply
// belongs to one check. State builds up through the test, so the steps cannot be reordered freely.
TEST_F(Tables, PermissionsAndPasswords) {
  session_->player = "Bob";
  world_->Tourneys["Sunday"].Facts.Password = "pw";
  Send({{"Response", "Unregister"}, {"Table", "Sunday"}, {"Type", "T"}});
  EXPECT_EQ(session_->LastOut(), R"({"Command":"BadPassword","Table":"Sunday","Type":"T","Local":"No"})");
  world_->Tourneys["Sunday"].Facts.PermUnregister = "Staff";
  Send({{"Response", "Unregister"}, {"Table", "Sunday"}, {"Type", "T"}, {"Password", "pw"}});
  EXPECT_EQ(Reply(), LangText(lkMessageUnregPerm, 0));
  world_->Rings["Table 1"].Facts.Password = "pw";
  Send({{"Response", "RequestSeat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Seat", "2"}});
  EXPECT_EQ(session_->LastOut(), R"({"Command":"BadPassword","Table":"Table 1","Type":"R","Local":"Yes"})");
  world_->ringDupeIP = true;
  Send({{"Response", "RequestSeat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Seat", "2"}, {"Password", "pw"}});
  EXPECT_EQ(Reply(), LangText(lkMessageDupeIP, 0, {"Table 1"}));
  // The duplicate address is still set and the password is right, yet the answer is the closed
  // table: that check comes before the one for the address.
  world_->Rings["Table 1"].Facts.Status = rsClosed;
  Send({{"Response", "RequestSeat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Seat", "2"}, {"Password", "pw"}});
  EXPECT_EQ(Reply(), LangText(lkMessageTableClosed, 0));
  // Covers the whole test: none of the refused requests may leave a command behind.
  EXPECT_TRUE(world_->Queued.empty());
}

// Walks the checks in turn: no code set on the table, a right code while the table is running, a
// wrong code while it waits, and then the right one, which starts the game by a direct call and
// not through the queue.
TEST_F(Tables, StartCodes) {
  session_->player = "Bob";
  // A reference into the world, so the changes below reach the table the handler reads.
  auto& r = world_->Rings["Table 1"].Facts;
  Send({{"Response", "StartCode"}, {"Table", "Table 1"}, {"Type", "R"}, {"Code", "12"}});
  EXPECT_EQ(Reply(), LangText(lkStartCodeDisabled, 0, {"Table 1"}));
  r.StartCode = 12;
  Send({{"Response", "StartCode"}, {"Table", "Table 1"}, {"Type", "R"}, {"Code", "12"}});
  EXPECT_EQ(Reply(), LangText(lkStartCodeNoWait, 0, {"Table 1"}));
  r.Status = rsWaiting;
  Send({{"Response", "StartCode"}, {"Table", "Table 1"}, {"Type", "R"}, {"Code", "13"}});
  EXPECT_EQ(Reply(), LangText(lkStartCodeIncorrect, 0));
  Send({{"Response", "StartCode"}, {"Table", "Table 1"}, {"Type", "R"}, {"Code", "12"}});
  EXPECT_EQ(world_->Calls.back(), "RingStart|Table 1");
}

// Without a login there is nothing to ask about and the message is plain Ok. For Bob the question
// lists ring games before tournaments, with waiting before seated for the tournament, and a break
// after every entry, the last included.
TEST_F(Tables, LogoutRequestNamesEveryPlace) {
  Send({{"Response", "LogoutRequest"}});
  EXPECT_EQ(session_->LastOut(), R"({"Command":"LogoutRequest","Message":"Ok"})");
  session_->player = "Bob";
  world_->Rings["Table 1"].Waiting["Bob"] = 1;
  // A name with angle brackets, because the message is HTML: it must arrive as &lt;2&gt; or the
  // client would take it for a tag.
  world_->Rings["Table <2>"].Seated["Bob"] = 5;
  world_->Tourneys["Sunday"].Waiting["Bob"] = 1;
  world_->Tourneys["Sunday"].SeatedTable["Bob"] = "Sunday - Table 2";
  Send({{"Response", "LogoutRequest"}});
  const std::string want = LangText(lkMessageLogout, 0) + "<br><br>" + LangText(lkSearchWaiting, 0, {"Table 1"}) +
                           "<br>" + LangText(lkSearchSeated, 0, {"Table &lt;2&gt;"}) + "<br>" +
                           LangText(lkSearchWaiting, 0, {"Sunday"}) + "<br>" +
                           LangText(lkSearchSeated, 0, {"Sunday - Table 2"}) + "<br>";
  EXPECT_EQ(JSONToList(session_->LastOut(), false).Values("Message"), want);
}

// Meets the chat refusals one by one, lifting each before the next, until a line gets through and
// the flood rule can be tried.
TEST_F(Tables, ChatRules) {
  session_->player = "Bob";
  auto a = AccountList.GetKeyObject<TAccountData>("Bob");
  Setting::TableChat.SetbValue(false);
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "hi"}});
  EXPECT_EQ(Reply(), LangText(lkMessageTableChatDisabled, 0));
  Setting::TableChat.SetbValue(true);
  // This stamp gets the plain disabled text, with no time left to show, unlike the dated one
  // below.
  a->SetChat("9999-99-99 99:99");
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "hi"}});
  EXPECT_EQ(Reply(), LangText(lkMessageChatDisabled, 0));
  // The 16-character stamp has no seconds; an end 90 seconds ahead is told to the player as 0
  // days, 0 hours and 1 minute.
  a->SetChat(DateTimeText(16, clock_.Wall() + std::chrono::seconds(90)));
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "hi"}});
  EXPECT_NE(Reply().find("Days: 0<br>Hours: 0<br>Minutes: 1"), std::string::npos) << Reply();
  a->SetChat("0000-00-00 00:00");
  session_->observerChatRefusal = "no observers";
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "hi"}});
  EXPECT_EQ(Reply(), "no observers");
  // The observer refusal stays set, which shows that it does not apply to a seated player.
  session_->seated = true;
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "  " + std::string(300, 'x') + " "}});
  // The spaces go before the cut: 2 spaces and 300 letters give 250 letters, where cutting first
  // would leave 248. Type and table name are joined without a bar.
  EXPECT_EQ(world_->Calls.back(), "Chat|RTable 1|#0000FF|Bob|" + std::string(250, 'x') + "|");
  // One line per period is allowed and the clock is not moved between the two, so the second
  // brings the notice. It comes from the system name in the system colour and names Bob. Only the
  // last call is compared.
  Setting::ChatFloodMax.SetsValue("1");
  Setting::ChatFloodPeriod.SetsValue("60");
  Setting::ChatFloodPenalty.SetsValue("1");
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "one"}});
  Send({{"Response", "Chat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Text", "two"}});
  EXPECT_EQ(world_->Calls.back(), "Chat|RTable 1|" + Setting::ChatColorSystem.sValue() + "|" +
                                      LangText(lkReservedSystem, 0) + "|" +
                                      LangText(lkMessageChatFlood, 0, {"Bob"}) + "|");
}

// The setting names a permission the account must hold; the same line is refused before Bob gets
// it and passed on after. Here the text comes before the colour, the reverse of table chat.
TEST_F(Tables, LobbyChatRules) {
  session_->player = "Bob";
  Setting::LobbyChatPermission.SetsValue("Chatter");
  Send({{"Response", "LobbyChat"}, {"Text", "hello"}});
  EXPECT_EQ(Reply(), LangText(lkMessageLobbyChatPerm, 0));
  AccountList.GetKeyObject<TAccountData>("Bob")->SetPermissions("Chatter");
  Send({{"Response", "LobbyChat"}, {"Text", "hello"}});
  EXPECT_EQ(world_->Calls.back(), "LobbyChat|Bob|hello|#0000FF|");
}

// Tests of work done across all sessions; each one fills the session list itself.
class Sweep : public ProtocolFixture {};

// Two limits with different endings: a dropped connection is removed after a grace time, while an
// idle one that is still connected is first told why and then closed.
TEST_F(Sweep, ExpiredAndIdleSessions) {
  MakeAccount("Bob");
  world_->Rings["Table 1"].Seated["Bob"] = 2;
  // Takes out whatever the fixture put there, so that the sweep meets just the three sessions made
  // below.
  world_->Sessions.clear();
  const TDateTime now = clock_.Wall();
  auto recent = std::make_shared<TFakeSession>("00000001");
  recent->disconnected = now - std::chrono::minutes(1);
  recent->lastAction = now;
  auto old = std::make_shared<TFakeSession>("00000002");
  // One second past two minutes, against one minute for the session that must stay: the grace time
  // ends between the two.
  old->disconnected = now - std::chrono::minutes(2) - std::chrono::seconds(1);
  old->player = "Bob";
  auto idle = std::make_shared<TFakeSession>("00000003", "10.9.9.9");
  idle->lastAction = now - std::chrono::minutes(31);
  world_->Sessions = {recent, old, idle};

  KillInactiveSessions();  // MaxIdleMinutes 0: no idle limit
  EXPECT_TRUE(recent->Calls.empty());
  // The connection is already gone, so there is no message and no Close. The player's seat is
  // given up as well, by the command checked next.
  EXPECT_EQ(old->Calls, (std::vector<std::string>{"Remove"}));
  EXPECT_EQ(world_->Queued, (std::vector<std::string>{"R|Table 1|Command=UnseatPlayer|Player=Bob"}));
  EXPECT_TRUE(idle->Calls.empty());

  Setting::MaxIdleMinutes.SetsValue("30");
  const int64_t before = clock_.NowMs();
  KillInactiveSessions();
  EXPECT_EQ(idle->Calls, (std::vector<std::string>{"WriteKill|" + LangText(lkMessageSessionExpired, 0), "Remove",
                                                   "Close"}));
  // The pause runs on the test clock, so a full second can be checked exactly without the test
  // taking one.
  EXPECT_EQ(clock_.NowMs() - before, 1000);
  bool logged = false;
  for (const auto& e : Captured().Events())
    logged |= e == "Connect|Connection 00000003 expired (max idle) for IP 10.9.9.9, PC ";
  EXPECT_TRUE(logged);
}

// The pause after the goodbye is shared: 200 sessions cost 1000 ms in all, where a pause for each
// would cost 200,000. A session already disconnected is just removed.
TEST_F(Sweep, StopTellsEverySessionThenWaitsOnce) {
  world_->Sessions.clear();
  for (int i = 0; i < 200; ++i) world_->Sessions.push_back(std::make_shared<TFakeSession>(std::to_string(i)));
  auto gone = std::make_shared<TFakeSession>("X");
  gone->disconnected = clock_.Wall();
  world_->Sessions.push_back(gone);
  const int64_t before = clock_.NowMs();
  LogoutAllSessions();
  EXPECT_EQ(clock_.NowMs() - before, 1000);
  for (int i = 0; i < 200; ++i) {
    auto* s = static_cast<TFakeSession*>(world_->Sessions[i].get());
    EXPECT_EQ(s->Calls, (std::vector<std::string>{"WriteKill|" + LangText(lkMessageTerminated, 0), "Remove",
                                                  "Close"}));
  }
  EXPECT_EQ(gone->Calls, (std::vector<std::string>{"Remove"}));
}

// The stop finds its tables closing (their own close pays the seats back):
// it walks the ring list once, looks up no player at a closing table, and
// leaves a table still open exactly as a single logout does.
TEST_F(Sweep, StopWalksTheTablesOnceForAllSessions) {
  // Ten players to a table: session 0 takes seat 1 at T0, session 200 seat 2 at T0, and session
  // 1999 seat 10 at T199.
  constexpr int kTables = 200, kSessions = 2000;
  world_->Sessions.clear();
  for (int t = 0; t < kTables; ++t) world_->Rings["T" + std::to_string(t)].Facts.Status = rsCloseNow;
  for (int i = 0; i < kSessions; ++i) {
    auto s = std::make_shared<TFakeSession>(std::to_string(i));
    s->player = "P" + std::to_string(i);
    world_->Rings["T" + std::to_string(i % kTables)].Seated[s->player] = 1 + i / kTables;
    world_->Sessions.push_back(s);
  }
  auto& open = world_->Rings["Open"];
  // The one table still running. P7 and P8 each also have a seat at a closing table, so their
  // commands must come from here alone.
  open.Facts.Status = rsRunning;
  open.Seated["P7"] = 3;
  open.Waiting["P8"] = 1;
  // Set to zero after the setup, so that only the work of the stop is counted.
  world_->RingWalks = world_->RingPlayerLookups = 0;

  // Real time, not the test clock. The bound is wide and catches only a runaway; the counts below
  // are the precise check.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  LogoutAllSessions();
  EXPECT_LT(std::chrono::steady_clock::now(), deadline);
  EXPECT_EQ(world_->RingWalks, 1);
  // At most 6,000 lookups. Asking about each session at each of the 200 closing tables would take
  // 400,000.
  EXPECT_LE(world_->RingPlayerLookups, 3 * kSessions);  // the open table's alone
  std::vector<std::string> ring;
  for (const auto& q : world_->Queued)
    if (q.rfind("R|", 0) == 0) ring.push_back(q);
  // A seat is given up with UnseatPlayer and a place in the waiting list with Unregister, in
  // session order. The 2,000 seats at closing tables add nothing.
  EXPECT_EQ(ring, (std::vector<std::string>{"R|Open|Command=UnseatPlayer|Player=P7",
                                            "R|Open|Command=Unregister|Player=P8|Lang=3"}));
  for (const auto& s : world_->Sessions)
    EXPECT_EQ(static_cast<TFakeSession*>(s.get())->Calls.back(), "Close");
}

// A name of spaces counts as no name, and spaces around a real one are dropped. A player who is
// not logged in is still found by his seat, and a section without a hit says so in brackets
// instead of being left out.
TEST_F(Sweep, PlayerSearchText) {
  EXPECT_EQ(PlayerSearchHTML("  ", 0), LangText(lkSearchNoName, 0));
  world_->Rings["Table 1"].Seated["Bob"] = 1;
  const std::string text = PlayerSearchHTML(" Bob ", 0);
  EXPECT_EQ(text, "<b>" + LangText(lkSearchNotLogged, 0, {"Bob"}) + "</b><br><br><b>" + LangText(lkSearchRing, 0) +
                      "</b><br>" + LangText(lkSearchSeated, 0, {"Table 1"}) + "<br><br><b>" +
                      LangText(lkSearchTrny, 0) + "</b><br>(" + LangText(lkSearchNone, 0) + ")<br>");
}
