// The live world between the client handlers and the games: what a table or
// tournament object answers through its interface reaches the handlers'
// checks (private tables, duplicate addresses, start codes, rebuy and add-on
// periods, unregistering at logout, the table selector's counts). The games
// are recording doubles in the global lists; the session is the handlers'
// session double.
#include <gtest/gtest.h>

#include "server/core/dv_object_list.h"
#include "server/core/language_table.h"
#include "server/core/ring_game_services.h"
#include "server/core/tournament_services.h"
#include "server/core/clock.h"
#include "server/core/settings_table.h"
#include "server/core/version.h"
#include "server/players/protocol_wiring.h"
#include "server/players/session/player_session.h"
#include "server/players/session/session_lookups.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/protocol_ports.h"
#include "server/players/session/tests/support/protocol_fixture.h"
#include "server/players/session/tests/support/session_test_support.h"
#include "shared/json_text.h"
#include "shared/sha256.h"

namespace {

// A tournament whose newly read settings are plain fields, recording what is
// queued on it and the start reason it is given.
class TTrnyDouble : public TFakeTournament {
 public:
  using TFakeTournament::TFakeTournament;
  std::string PermObserve() const override { return Observe; }
  std::string PermRegister() const override { return RegisterPerm; }
  std::string PermUnregister() const override { return UnregisterPerm; }
  bool PrivateGame() const override { return Private; }
  int32_t StartCode() const override { return Code; }
  int32_t RebuyLevels() const override { return Levels; }
  bool AddOnPeriod() const override { return AddOn; }
  bool RebuyPeriod() const override { return Rebuy; }
  std::string Ticket() const override { return TicketName; }
  bool TicketRequired() const override { return Required; }
  bool TicketFunded() const override { return Funded; }
  bool UnregLogout() const override { return UnregAtLogout; }
  std::string PlayerCounts() const override { return Counts; }
  std::string Password() const override { return Pass; }
  // Derived from Registered, so a test sets how many players wait by filling that list: {"A"}
  // answers 1 and {"A", "B"} answers 2.
  int WaitCount() const override { return static_cast<int>(Registered.size()); }
  // The packet arrives as a view, so a copy is stored; the recorded text must outlive the call for
  // a test to compare it later.
  void QueueAdd(std::string_view Packet) override { Queued.emplace_back(Packet); }
  void SetStartReason(TStartReason Value) override { Reason = Value; }

  // Counts starts as an empty JSON array rather than an empty string, because an empty answer is a
  // case of its own, tested with the tournament facts.
  std::string Observe, RegisterPerm, UnregisterPerm, TicketName, Counts = "[]", Pass;
  bool Private = false, AddOn = false, Rebuy = false, Required = false, Funded = false, UnregAtLogout = false;
  int32_t Code = 0, Levels = 0;
  std::vector<std::string> Queued;
  TStartReason Reason = srNone;
};

// Puts one ring table and one tournament in the global lists, with the live world over them. A
// test changes a double's fields, sends a packet with Send, then looks at the session double's
// output or at the commands the table or tournament recorded.
class LiveWorld : public ProtocolFixture {
 protected:
  void SetUp() override {
    ProtocolFixture::SetUp();
    // The lists are global, so they are emptied before this test's objects go in under their fixed
    // names; TearDown empties them again for the next test.
    ClearSessionWorld();
    ring_ = new TFakeRingTable("Table 1");
    RingGameList().AddKeyObject("Table 1", ring_);
    // The 2 gives the tournament two tables, which packets name "Sunday - Table 1" and "Sunday -
    // Table 2"; the second is Tables[1].
    trny_ = new TTrnyDouble("Sunday", 2);
    TournamentList().AddKeyObject("Sunday", trny_);
    live_ = MakeLiveProtocolWorld();
    SetProtocolWorld(live_);
    MakeAccount("Bob");
    session_->player = "Bob";
    // Each entry joins the type letter a packet carries in Type, R or T, to the table's full name,
    // the same form LoadTable is recorded with.
    session_->open = {"R|Table 1", "T|Sunday - Table 1", "T|Sunday - Table 2"};
  }
  void TearDown() override {
    // The world is withdrawn before the lists it reads are emptied, the reverse of the order in
    // SetUp.
    SetProtocolWorld(nullptr);
    ClearSessionWorld();
    ProtocolFixture::TearDown();
  }
  // Parses the last packet sent to the session and takes its Text, so it suits message replies;
  // other packets are told apart by LastCommand.
  std::string Reply() { return JSONToList(session_->LastOut(), false).Values("Text"); }
  std::string LastCommand() const { return JSONToList(session_->LastOut(), false).Values("Command"); }

  TFakeRingTable* ring_ = nullptr;
  TTrnyDouble* trny_ = nullptr;
  std::shared_ptr<TProtocolWorld> live_;
};

TEST_F(LiveWorld, RingFactsCarryTheTablesOwnFlags) {
  struct Case {
    bool priv, dupes;
    int code;
  } cases[] = {{false, false, 0}, {true, false, 7}, {false, true, 999999}, {true, true, 1}};
  for (const auto& c : cases) {
    ring_->Private = c.priv;
    ring_->DupeIPs = c.dupes;
    ring_->Code = c.code;
    // The facts are asked for again in each round after the double changed, so facts remembered
    // from the first round would fail in the second, where the flag turns true and the code 7.
    auto f = live_->Ring("Table 1");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->PrivateGame, c.priv);
    EXPECT_EQ(f->AllowDupeIPs, c.dupes);
    EXPECT_EQ(f->StartCode, c.code);
  }
}

TEST_F(LiveWorld, OpenTableAsksThePasswordOnlyOfAPrivateTable) {
  // A password alone does not make a table private: only the flag does.
  struct Case {
    bool priv;
    const char* password;
    const char* given;
    bool refused;
  } cases[] = {{false, "pw", "", false}, {true, "pw", "", true}, {true, "pw", "pw", false}, {true, "", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.password) + "/" + c.given);
    session_->Out.clear();
    // Calls must be emptied as well as Out: the first case loads the table, and that record would
    // make the second, which is refused, look as if it had loaded it.
    session_->Calls.clear();
    ring_->Private = c.priv;
    ring_->Pass = c.password;
    Send({{"Response", "OpenTable"}, {"Table", "Table 1"}, {"Type", "R"}, {"Password", c.given}});
    EXPECT_EQ(LastCommand() == "BadPassword", c.refused);
    // Refusal and loading are checked as opposites, so a table that is loaded in spite of a
    // BadPassword answer fails, and so does a silent refusal.
    EXPECT_EQ(session_->Called("LoadTable|R|Table 1"), !c.refused);
  }
}

// The table has two separate answers: DupeIPs, whether it allows a shared address, and DupeIP,
// whether this player has one. Only the pair false and true is refused.
TEST_F(LiveWorld, RequestSeatRefusesADuplicateAddressUnlessTheTableAllowsIt) {
  struct Case {
    bool allow, dupe, seated;
  } cases[] = {{false, false, true}, {false, true, false}, {true, true, true}, {true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allow) + std::to_string(c.dupe));
    session_->Out.clear();
    ring_->DupeIPs = c.allow;
    ring_->DupeIP = c.dupe;
    // The table's commands pile up over the rounds, so a seat request that got through shows as
    // growth over this count and not as a list that is not empty.
    const size_t before = ring_->Commands().size();
    Send({{"Response", "RequestSeat"}, {"Table", "Table 1"}, {"Type", "R"}, {"Seat", "3"}});
    EXPECT_EQ(ring_->Commands().size() > before, c.seated);
    if (!c.seated) {
      EXPECT_EQ(Reply(), LangText(lkMessageDupeIP, 0, {"Table 1"}));
    }
  }
}

TEST_F(LiveWorld, RingStartCodeStartsOnlyAWaitingTable) {
  struct Case {
    TRingStatus status;
    const char* code;
    TRingStatus after;
    bool answered;
    TLangKey message;
  } cases[] = {
      {rsWaiting, "42", rsRunning, false, lkStartCodeIncorrect},
      {rsWaiting, "41", rsWaiting, true, lkStartCodeIncorrect},
      {rsRunning, "42", rsRunning, true, lkStartCodeNoWait},
      {rsPaused, "42", rsPaused, true, lkStartCodeNoWait},
      {rsClosed, "42", rsClosed, true, lkStartCodeNoWait},
  };
  ring_->Code = 42;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + c.code);
    session_->Out.clear();
    // Set anew each round because the first case leaves the table running, and the second needs it
    // waiting to show that 41 against 42 changes nothing.
    ring_->Status = c.status;
    Send({{"Response", "StartCode"}, {"Table", "Table 1"}, {"Type", "R"}, {"Code", c.code}});
    EXPECT_EQ(ring_->Status, c.after);
    if (!c.answered) {
      EXPECT_TRUE(session_->Out.empty());
    } else if (c.message == lkStartCodeNoWait) {
      // This text takes the table's name as a parameter while the incorrect-code text takes none,
      // hence the separate branch.
      EXPECT_EQ(Reply(), LangText(lkStartCodeNoWait, 0, {"Table 1"}));
    } else {
      EXPECT_EQ(Reply(), LangText(c.message, 0));
    }
  }
  // A table whose code is 0 has the feature off, whatever code is sent.
  ring_->Code = 0;
  // Waiting again, with the sent 0 equal to the table's 0: a plain comparison of codes would start
  // the table here, so the disabled check has to come before it.
  ring_->Status = rsWaiting;
  Send({{"Response", "StartCode"}, {"Table", "Table 1"}, {"Type", "R"}, {"Code", "0"}});
  EXPECT_EQ(ring_->Status, rsWaiting);
  EXPECT_EQ(Reply(), LangText(lkStartCodeDisabled, 0, {"Table 1"}));
}

TEST_F(LiveWorld, TournamentFactsCarryEveryNewlyReadSetting) {
  trny_->Observe = "obs";
  trny_->RegisterPerm = "reg";
  trny_->UnregisterPerm = "unreg";
  trny_->Private = true;
  trny_->Code = 77;
  trny_->Levels = 3;
  trny_->AddOn = true;
  trny_->Rebuy = true;
  trny_->TicketName = "Gold";
  trny_->Required = true;
  trny_->Funded = true;
  trny_->Counts = "[3,4]";
  auto f = live_->Tourney("Sunday");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->PermObserve, "obs");
  EXPECT_EQ(f->PermRegister, "reg");
  EXPECT_EQ(f->PermUnregister, "unreg");
  EXPECT_TRUE(f->PrivateGame);
  EXPECT_EQ(f->StartCode, 77);
  // HasRebuys is derived, not copied: 3 rebuy levels give true. The chips test covers 0 levels,
  // where the request is refused even with both periods open.
  EXPECT_TRUE(f->HasRebuys);
  EXPECT_TRUE(f->AddOnPeriod);
  EXPECT_TRUE(f->RebuyPeriod);
  EXPECT_EQ(f->Ticket, "Gold");
  EXPECT_TRUE(f->TicketRequired);
  EXPECT_TRUE(f->TicketFunded);
  EXPECT_EQ(f->PlayerCounts, "[3,4]");
  // An empty answer (a fault inside the tournament) is still valid JSON.
  trny_->Counts = "";
  EXPECT_EQ(live_->Tourney("Sunday")->PlayerCounts, "[]");
}

TEST_F(LiveWorld, AddChipsFollowsTheRebuyLevelsAndPeriods) {
  struct Case {
    int levels;
    bool addOn, rebuy;
    const char* queued;  // "" for a message
    TLangKey message;
  } cases[] = {
      {0, true, true, "", lkChipsNoRebuys},
      {2, true, true, "Command=AddOn|Player=Bob", lkChipsNoRebuys},
      {2, false, true, "Command=Rebuy|Player=Bob", lkChipsNoRebuys},
      {2, false, false, "", lkChipsRebuyExpired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    session_->Out.clear();
    trny_->Levels = c.levels;
    trny_->AddOn = c.addOn;
    trny_->Rebuy = c.rebuy;
    // The command is expected on the table named in the packet, not in the tournament's own Queued
    // list. Tables counts from 0, so index 1 is "Sunday - Table 2".
    auto& table = *trny_->Tables[1];
    const size_t before = table.Commands().size();
    Send({{"Response", "AddChips"}, {"Table", "Sunday - Table 2"}, {"Type", "T"}});
    if (*c.queued) {
      // An assertion that stops the test, since back() on an empty list would be undefined
      // behaviour.
      ASSERT_EQ(table.Commands().size(), before + 1);
      EXPECT_EQ(table.Commands().back(), c.queued);
    } else {
      EXPECT_EQ(table.Commands().size(), before);
      EXPECT_EQ(Reply(), LangText(c.message, 0));
    }
  }
}

TEST_F(LiveWorld, TournamentStartCodeSetsTheStartReason) {
  struct Case {
    int code;
    std::vector<std::string> registered;
    const char* sent;
    TStartReason reason;
  } cases[] = {
      {0, {"A", "B"}, "5", srNone},
      {5, {"A"}, "5", srNone},
      {5, {"A", "B"}, "6", srNone},
      {5, {"A", "B"}, "5", srCode},
  };
  for (const auto& c : cases) {
    trny_->Code = c.code;
    trny_->Registered = c.registered;
    // Cleared each round so that a reason set by one row cannot pass for the result of the next.
    trny_->Reason = srNone;
    Send({{"Response", "StartCode"}, {"Table", "Sunday"}, {"Type", "T"}, {"Code", c.sent}});
    EXPECT_EQ(trny_->Reason, c.reason) << c.code << " " << c.sent;
  }
}

TEST_F(LiveWorld, LogoutUnregistersOnlyWhereTheTournamentAsksIt) {
  struct Case {
    bool unregLogout, force, registered, queued;
  } cases[] = {
      {false, false, true, false}, {true, false, true, true}, {false, true, true, true}, {true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.unregLogout) + std::to_string(c.force) + std::to_string(c.registered));
    trny_->Queued.clear();
    trny_->UnregAtLogout = c.unregLogout;
    // Ann stays registered in each case, so the last row shows that Bob himself is looked for, not
    // merely whether the list has anyone in it.
    trny_->Registered = c.registered ? std::vector<std::string>{"Ann", "Bob"} : std::vector<std::string>{"Ann"};
    UnregisterFromTournaments("Bob", c.force);
    if (c.queued) {
      ASSERT_EQ(trny_->Queued.size(), 1u);
      EXPECT_EQ(trny_->Queued[0], "Command=Unregister|Player=Bob|Lang=0");
    } else {
      EXPECT_TRUE(trny_->Queued.empty());
    }
  }
}

TEST_F(LiveWorld, TableSelectShowsThePrivateFlagAndTheCounts) {
  struct Case {
    bool priv;
    const char* pass;
    const char* shown;
  } cases[] = {{false, "pw", "No"}, {true, "", "No"}, {true, "pw", "Yes"}};
  trny_->Counts = "[2,5]";
  for (const auto& c : cases) {
    trny_->Private = c.priv;
    trny_->Pass = c.pass;
    Send({{"Response", "TableSelect"}, {"Table", "Sunday"}});
    // The counts go in as a JSON array without quotes, and the whole packet is compared as text,
    // so the order of its fields matters too.
    const std::string want =
        std::string(R"({"Command":"TableSelect","Name":"Sunday","Password":")") + c.shown + R"(","Players":[2,5]})";
    EXPECT_EQ(session_->LastOut(), want);
  }
}

}  // namespace

// ---- Reconnect on real connections -------------------------------------------------

namespace {


// Unlike the tests above, this one passes raw JSON through test connections and the registered
// dispatcher, with no session double in between.
class WireReconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSessionWorld();
    SetProtocolWorld(MakeLiveProtocolWorld());
  }
  void TearDown() override {
    // The dispatcher is global, so it is taken back before the world and the lists that its
    // handlers use.
    RegisterPacketDispatcher(nullptr);
    SetProtocolWorld(nullptr);
    ClearSessionWorld();
  }
  TManualClock clock_;
  // Must stay declared after clock_: members are destroyed in reverse order, so the scope that
  // points at the clock ends before the clock does.
  TScopedClock scoped_{&clock_};
};

}  // namespace

// A forged Reconnect and the genuine one, both past the execute pass's
// lookup before either is handled (the order a loaded machine can give two
// connection threads; the dispatcher seam holds the forged one back): the
// forged one is refused on its own connection, the genuine one binds and the
// packet number stays the genuine client's.
TEST_F(WireReconnect, ForgedAndGenuineRacingBindTheGenuine) {
  // Kept in a variable because the wrapper registered below forwards to it, and because it is
  // registered again at the end.
  const TPacketDispatcher live = LivePacketDispatcher();
  RegisterPacketDispatcher(live);
  TTestConn original;
  original.Pass(std::string(R"({"Response":"Session","PNum":"1","PC":"PC1","Version":")") + kDVVersion + "\"}");
  const std::string id = original.ctx->Data->ID;
  auto s = PlayerSessions().GetKeyObject<TPlayerSession>(id);
  ASSERT_TRUE(s);
  // The genuine client presents this key later, while the forged packet sends "x" in its place.
  const std::string key = s->ReconKey();
  // A session without a player ends with its connection: this one is a
  // player's, so it waits for his Reconnect.
  s->SetPlayer("Pat");
  PlayerDisconnect(*original.ctx);
  original.ctx->Done = true;

  TTestConn forged, genuine;
  struct THeld {
    TPlayerSession* session = nullptr;
    // A copy of the packet's lines, since the dispatcher gets them by reference and they are
    // needed after that call has returned. The context can stay a pointer because forged lives
    // until the end of the test.
    TStringList lines;
    TConnContext* ctx = nullptr;
  } held;
  // Forged's packet is only stored, so its Pass returns with nothing handled. Genuine's Pass then
  // runs the stored packet first and its own second, on one thread, which makes the order of the
  // race the same on each run.
  RegisterPacketDispatcher([&](TPlayerSession& S, TStringList& Lines, TConnContext& C) {
    if (&C == forged.ctx.get()) {
      held = {&S, Lines, &C};
      return;
    }
    live(*held.session, held.lines, *held.ctx);
    live(S, Lines, C);
  });
  // The forged number is far above the genuine 7, so if the refused packet left its number behind,
  // the check for 7 below would fail.
  forged.Pass(R"({"Response":"Reconnect","ID":")" + id + R"(","PNum":"9223372036854775807","Player":"Pat","ReconKey":"x"})");
  genuine.Pass(R"({"Response":"Reconnect","ID":")" + id + R"(","PNum":"7","Player":"Pat","ReconKey":")" + key +
               R"(","PWHash":")" + SHA256Hex(s->Seed() + id) + "\"}");

  EXPECT_TRUE(forged.ctx->Done);
  // JSONEscape supplies the quotes around the text itself, so the literals on both sides have none
  // there.
  EXPECT_EQ(forged.pair.ReadText(), R"({"Command":"Message","Text":)" +
                                        JSONEscape(LangText(lkMessageConnectionError, 0)) + R"(,"Disconnect":"Yes"})");
  EXPECT_FALSE(genuine.ctx->Done);
  // The session must point at the very link of the genuine connection; the cast brings the
  // context's session object to the type that Connection is compared in.
  EXPECT_EQ(s->Connection(), std::dynamic_pointer_cast<TSessionLink>(genuine.ctx->Session));
  EXPECT_EQ(s->Reconnection(), nullptr);
  EXPECT_EQ(genuine.ctx->Data->ID, id);
  EXPECT_EQ(s->LastPNum(), 7);
  // The genuine connection is served: its next message is in sequence.
  RegisterPacketDispatcher(live);
  genuine.Pass(R"({"Response":"LogoutRequest","ID":")" + id + R"(","PNum":"8"})");
  // 8 follows the 7 of the Reconnect, so the number moving on shows that the packet was accepted
  // on the new connection.
  EXPECT_EQ(s->LastPNum(), 8);
}
