// The session object and the execute pass on real socket pairs: the queue
// keeps at most 500 texts and drops the rest silently until one is sent; the
// Ping goes out after more than 20000 ms of silence and not at 20000; nothing
// is queued for a disconnected session; the table lists keep their sorted
// JSON form; loopback never counts as a duplicate address; the kill message
// does nothing while disconnected; the execute pass makes sessions on
// "Session" while fewer than MaxSessions hold a player (then close code
// 4003), refuses an unknown Reconnect with the session-expired text, hands
// every message to the registered dispatcher, and only the bound
// connection's end disconnects a session (one without a login leaves the
// list with it). The sessions window learns of a session's sends through one
// "Ref" a pass, however many texts went out; a connection's pass reaches its
// session through its binding, and lets go of a session removed meanwhile.
// Time runs on a manual clock.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "platform/net/connection.h"
#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/gui_update.h"
#include "server/core/language_table.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/tournament_services.h"
#include "server/players/front/connection_admission.h"
#include "server/players/session/player_execute.h"
#include "server/players/session/ring_seat_index.h"
#include "server/players/session/session_lookups.h"
#include "server/players/session/tests/support/session_test_support.h"
#include "shared/json_text.h"

namespace {

class PlayerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearSessionWorld(); }
  void TearDown() override {
    RegisterPacketDispatcher(nullptr);
    ClearSessionWorld();
  }
  TManualClock clock_;
  TScopedClock scoped_{&clock_};
};

TEST_F(PlayerSessionTest, The501stTextIsDroppedUntilOneIsSent) {
  TTestSession a("Ann", 0);
  for (int i = 1; i <= 501; ++i) a.S->QueueAdd("{\"N\":" + std::to_string(i) + "}");
  EXPECT_EQ(a.S->QueueCount(), 500);
  ASSERT_TRUE(a.S->QueueSend());
  EXPECT_EQ(a.Pair.ReadText(), "{\"N\":1}");
  a.S->QueueAdd("{\"N\":502}");
  EXPECT_EQ(a.S->QueueCount(), 500);
  std::vector<std::string> all = a.Drain();
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all[498], "{\"N\":500}");
  EXPECT_EQ(all[499], "{\"N\":502}");
}

TEST_F(PlayerSessionTest, PingAfterMoreThanTwentySecondsOfSilence) {
  TTestSession a("Ann", 0);
  clock_.Advance(20000);
  EXPECT_FALSE(a.S->QueueSend());
  EXPECT_TRUE(a.Pair.Silent());
  EXPECT_EQ(a.S->MsUntilPing(), 1);
  clock_.Advance(1);
  ASSERT_TRUE(a.S->QueueSend());
  EXPECT_EQ(a.Pair.ReadText(), R"({"Command":"Ping","Pong":"No"})");
  // Any text sent restarts the silence.
  clock_.Advance(15000);
  a.S->QueueAdd("{}");
  ASSERT_TRUE(a.S->QueueSend());
  a.Pair.ReadText();
  clock_.Advance(20000);
  EXPECT_FALSE(a.S->QueueSend());
  EXPECT_EQ(a.S->PacketsOut(), 2);
}

// A pass's send step sends only for the connection the session is bound to,
// and answers what is left and when the Ping falls due as its own hold saw
// them.
TEST_F(PlayerSessionTest, ASendStepSendsOnlyThroughItsBoundConnection) {
  TTestSession a("Ann", 0), b("Bob", 0);
  a.S->QueueAdd("{\"N\":1}");
  a.S->QueueAdd("{\"N\":2}");
  clock_.Advance(5000);
  const TPlayerSession::TSendStep other = a.S->SendStep(b.Link.get());
  EXPECT_FALSE(other.sent);
  EXPECT_EQ(other.left, 2);
  EXPECT_EQ(other.msUntilPing, a.S->MsUntilPing());
  EXPECT_TRUE(a.Pair.Silent());
  const TPlayerSession::TSendStep own = a.S->SendStep(a.Link.get());
  EXPECT_TRUE(own.sent);
  EXPECT_EQ(own.left, 1);
  EXPECT_EQ(own.msUntilPing, kSessionPingMs + 1);
  EXPECT_EQ(a.Pair.ReadText(), "{\"N\":1}");
  EXPECT_EQ(a.S->PacketsOut(), 1);
}

TEST_F(PlayerSessionTest, NothingIsQueuedForADisconnectedSession) {
  TTestSession a("Ann", 0);
  a.Disconnect();
  TStringList p;
  PacketAddText(p, "Command", "X");
  a.S->SendPacket(p);
  a.S->SendText(std::make_shared<const std::string>("{}"));
  EXPECT_EQ(a.S->QueueCount(), 0);
  EXPECT_FALSE(a.S->QueueSend());
}

TEST_F(PlayerSessionTest, SittingAndWaitingListsAreSortedJSON) {
  TTestSession a("Ann", 0);
  a.S->AddSitting("Sunday", "T");
  a.S->AddSitting("Table 1", "R");
  a.S->AddSitting("table 1", "R");  // duplicates ignored without case
  EXPECT_EQ(a.S->GetSitting(), R"(["RTable 1","TSunday"])");
  EXPECT_EQ(a.S->GetWaiting(), "[]");
  a.S->RemoveSitting("Nowhere", "R");
  a.S->RemoveSitting("Sunday", "T");
  EXPECT_EQ(a.S->GetSitting(), R"(["RTable 1"])");
}

TEST_F(PlayerSessionTest, InitSitWaitAndSeatedChecksReadTheGames) {
  auto* ring = new TFakeRingTable("Table 1");
  ring->Seated = {"Ann"};
  RingGameList().AddKeyObject("Table 1", ring);
  auto* wait = new TFakeRingTable("Table 2");
  wait->Waiting = {"x", "Ann"};
  RingGameList().AddKeyObject("Table 2", wait);
  // What a real table keeps in its players' index as it seats or lists them.
  RingSeatIndex().Set("Ann", "Table 1", true);
  RingSeatIndex().Set("ann", "Table 2", true);
  auto* t = new TFakeTournament("Sunday", 2);
  t->Seated = {{"Ann", 2}};
  TournamentList().AddKeyObject("Sunday", t);
  TTestSession a("Ann", 0);
  a.S->InitSitWait();
  EXPECT_EQ(a.S->GetSitting(), R"(["RTable 1","TSunday"])");
  EXPECT_EQ(a.S->GetWaiting(), R"(["RTable 2"])");
  EXPECT_TRUE(a.S->IsSeated("Table 1", "R"));
  EXPECT_FALSE(a.S->IsSeated("Table 2", "R"));
  EXPECT_TRUE(a.S->IsSeated("Sunday - Table 2", "T"));
  EXPECT_FALSE(a.S->IsSeated("Sunday - Table 1", "T"));
  EXPECT_TRUE(PlayerSeatedAnywhere("ann"));
  EXPECT_FALSE(PlayerSeatedAnywhere(""));
  // LoadSeated reopens both tables and asks each to reconnect the player.
  a.S->LoadSeated();
  EXPECT_EQ(ring->Commands(), std::vector<std::string>{"Command=Reconnect|Player=Ann"});
  EXPECT_EQ(t->Tables[1]->Commands(), std::vector<std::string>{"Command=Reconnect|Player=Ann"});
  EXPECT_TRUE(a.S->IsTableOpen("Sunday - Table 2", "T"));
  auto got = a.Drain();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].rfind(R"({"Command":"OpenTable","Table":"Table 1","Type":"R")", 0), 0u);
}

TEST_F(PlayerSessionTest, LoopbackIsNeverADuplicateAddress) {
  struct Case {
    std::string ip;
    bool dupe;
  };
  for (const Case& c : std::vector<Case>{{"127.0.0.1", false},
                                         {"::1", false},
                                         {"0:0:0:0:0:0:0:1", false},
                                         {"::ffff:127.0.0.1", false},
                                         {"10.1.2.3", true}}) {
    TTestSession first("Ann", 0, c.ip);
    TTestSession second("", 0, c.ip);
    EXPECT_EQ(second.S->IsDupeIP(), c.dupe) << c.ip;
  }
  Setting::DupeIPWhitelist.SetsValue("10.9.*.*, 10.1.2.3");
  TTestSession first("Ann", 0, "10.1.2.3");
  TTestSession second("", 0, "10.1.2.3");
  EXPECT_FALSE(second.S->IsDupeIP());
  Setting::DupeIPWhitelist.SetsValue("");
}

TEST_F(PlayerSessionTest, SameMachineIsADuplicateOnceOneHasAPlayer) {
  TTestSession first("", 0);
  TTestSession second("", 0);
  first.S->SetPC("PC-1");
  second.S->SetPC("PC-1");
  EXPECT_FALSE(second.S->IsDupePC());
  first.S->SetPlayer("Ann");
  EXPECT_TRUE(second.S->IsDupePC());
  EXPECT_EQ(LoginCount(), 1);
}

TEST_F(PlayerSessionTest, KillMessageWhileDisconnectedDoesNothing) {
  TTestSession a("Ann", 0);
  a.Disconnect();
  a.S->SendKillMessage("Bye");
  EXPECT_TRUE(PlayerSessions().IsObject(a.ID));
}

TEST_F(PlayerSessionTest, KillMessageIsWrittenAtOnceThenTheSessionGoes) {
  TTestSession a("Ann", 0);
  a.S->QueueAdd("{\"queued\":1}");
  a.S->SendKillMessage("Bye \"now\"");
  EXPECT_EQ(a.Pair.ReadText(), R"({"Command":"Message","Text":"Bye \"now\"","Disconnect":"Yes"})");
  EXPECT_FALSE(PlayerSessions().IsObject(a.ID));
  char c;
  EXPECT_EQ(::recv(a.Pair.Client, &c, 1, 0), 0);  // the socket was shut down
}

// ---- The execute pass ------------------------------------------------------------

using TConn = TTestConn;

TEST_F(PlayerSessionTest, SessionMessageMakesASessionAndTheDispatcherGetsEveryMessage) {
  std::vector<std::string> seen;
  RegisterPacketDispatcher([&](TPlayerSession& S, TStringList& Lines, TConnContext&) {
    seen.push_back(S.ID() + ":" + Lines.Values("Response"));
  });
  TConn c;
  c.Pass(R"({"Response":"Session","PNum":1})");
  ASSERT_EQ(PlayerSessions().Count(), 1);
  std::string id = c.ctx->Data->ID;
  ASSERT_EQ(id.size(), 8u);
  c.Pass(R"({"Response":"Logins","ID":")" + id + R"(","PNum":2})");
  EXPECT_EQ(seen, (std::vector<std::string>{id + ":Session", id + ":Logins"}));
  EXPECT_EQ(c.ctx->PassTimeoutMs, static_cast<int>(kSessionPingMs) + 1);
  // A queued text makes the pass ask for another at once and goes out next.
  auto s = PlayerSessions().GetKeyObject<TPlayerSession>(id);
  s->QueueAdd("{\"x\":1}");
  s->QueueAdd("{\"x\":2}");
  EXPECT_TRUE(PlayerExecute(*c.ctx));
  EXPECT_EQ(c.pair.ReadText(), "{\"x\":1}");
  EXPECT_FALSE(PlayerExecute(*c.ctx));
  EXPECT_EQ(c.pair.ReadText(), "{\"x\":2}");
  // The end of the connection leaves a logged-in session listed and
  // disconnected.
  s->SetPlayer("Ann");
  PlayerDisconnect(*c.ctx);
  c.ctx->Done = true;
  EXPECT_EQ(s->Status(), "Discon");
  EXPECT_NE(s->Disconnected(), TDateTime{});
  EXPECT_FALSE(s->Connection());
}

// MaxSessions counts players: sessions without one neither count nor stay.
TEST_F(PlayerSessionTest, MaxSessionsRefusesWithCloseCode4003) {
  Setting::MaxSessions.SetiValue(1);
  TConn first, idle, second;
  first.Pass(R"({"Response":"Session","PNum":1})");
  idle.Pass(R"({"Response":"Session","PNum":1})");
  ASSERT_EQ(PlayerSessions().Count(), 2);
  PlayerSessions().GetKeyObject<TPlayerSession>(first.ctx->Data->ID)->SetPlayer("Ann");
  second.Pass(R"({"Response":"Session","PNum":1})");
  int op = 0;
  std::string payload;
  ASSERT_TRUE(second.pair.ReadFrame(op, payload));
  EXPECT_EQ(op, 8);
  EXPECT_EQ(payload, std::string("\x0F\xA3", 2));
  EXPECT_TRUE(second.ctx->Done);
  EXPECT_EQ(PlayerSessions().Count(), 2);
  Setting::MaxSessions.SetiValue(500);
}

// 520 sessions opened and closed without a login (more than MaxSessions)
// leave nothing behind: the next one is admitted.
TEST_F(PlayerSessionTest, SessionsWithoutALoginEndWithTheirConnection) {
  Setting::MaxSessions.SetiValue(500);
  for (int i = 0; i < 520; ++i) {
    TConn c;
    c.Pass(R"({"Response":"Session","PNum":1})");
    ASSERT_FALSE(c.ctx->Done) << i;
    PlayerDisconnect(*c.ctx);
    c.ctx->Done = true;
  }
  EXPECT_EQ(PlayerSessions().Count(), 0);
  TConn next;
  next.Pass(R"({"Response":"Session","PNum":1})");
  EXPECT_FALSE(next.ctx->Done);
  EXPECT_EQ(PlayerSessions().Count(), 1);
}

TEST_F(PlayerSessionTest, UnknownReconnectIsRefusedWithTheExpiredText) {
  TConn c;
  c.Pass(R"({"Response":"Reconnect","ID":"0000FFFF","PNum":1})");
  EXPECT_EQ(c.pair.ReadText(), R"({"Command":"Message","Text":)" + JSONEscape(LangText(lkMessageSessionExpired, 0)) +
                                   R"(,"Disconnect":"Yes"})");
  EXPECT_TRUE(c.ctx->Done);
  EXPECT_EQ(PlayerSessions().Count(), 0);
}

TEST_F(PlayerSessionTest, OtherMessagesWithoutASessionAreDropped) {
  int calls = 0;
  RegisterPacketDispatcher([&](TPlayerSession&, TStringList&, TConnContext&) { ++calls; });
  TConn c;
  c.Pass(R"({"Response":"Login","PNum":1})");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(PlayerSessions().Count(), 0);
  EXPECT_FALSE(c.ctx->Done);
}

TEST_F(PlayerSessionTest, OnlyTheBoundConnectionsEndDisconnectsTheSession) {
  TConn old;
  old.Pass(R"({"Response":"Session","PNum":1})");
  std::string id = old.ctx->Data->ID;
  // A Reconnect from a new connection: the handler (here a stand-in) binds it.
  RegisterPacketDispatcher([&](TPlayerSession& S, TStringList& Lines, TConnContext& C) {
    if (Lines.Values("Response") != "Reconnect") return;
    C.Data->ID = S.ID();
    S.SetConnection(S.Reconnection());
    S.SetReconnection(nullptr);
  });
  TConn fresh;
  fresh.Pass(R"({"Response":"Reconnect","ID":")" + id + R"(","PNum":1})");
  auto s = PlayerSessions().GetKeyObject<TPlayerSession>(id);
  PlayerDisconnect(*old.ctx);
  old.ctx->Done = true;
  EXPECT_EQ(s->Status(), "Ok");
  s->QueueAdd("{\"to\":\"fresh\"}");
  PlayerExecute(*fresh.ctx);
  EXPECT_EQ(fresh.pair.ReadText(), "{\"to\":\"fresh\"}");
}

TEST_F(PlayerSessionTest, TheSessionsWindowGetsOneRefAPassForManySends) {
  std::string cmd, key;
  while (SessionsGUIUpdate.QueueNext(cmd, key)) {
  }
  TTestSession a("Ann", 0), b("Bob", 0);
  for (int i = 0; i < 3; ++i) a.S->QueueAdd("{}");
  a.Drain();
  EXPECT_EQ(SessionsGUIUpdate.QueueCount(), 0);  // nothing queued per text
  QueueChangedSessionRefs();
  ASSERT_TRUE(SessionsGUIUpdate.QueueNext(cmd, key));
  EXPECT_EQ(cmd + "=" + key, "Ref=" + a.ID);
  EXPECT_FALSE(SessionsGUIUpdate.QueueNext(cmd, key));
  QueueChangedSessionRefs();  // taken: the next pass is quiet
  EXPECT_EQ(SessionsGUIUpdate.QueueCount(), 0);
}

TEST_F(PlayerSessionTest, ARemovedSessionIsNoLongerServedByItsConnection) {
  TConn c;
  c.Pass(R"({"Response":"Session","PNum":1})");
  std::string id = c.ctx->Data->ID;
  {
    auto s = PlayerSessions().GetKeyObject<TPlayerSession>(id);
    ASSERT_TRUE(s);
    s->QueueAdd("{\"late\":1}");
  }
  PlayerSessions().RemoveKey(id);
  // The pass lets the removed session go (its queue is not sent; freed, it
  // ends its still-open socket as its destructor does) and treats the next
  // message as one without a session.
  EXPECT_FALSE(c.Pass(R"({"Response":"Session","PNum":1})"));
  EXPECT_EQ(PlayerSessions().Count(), 1);
  EXPECT_NE(c.ctx->Data->ID, id);
  char ch;
  EXPECT_EQ(::recv(c.pair.Client, &ch, 1, 0), 0);
}

}  // namespace
