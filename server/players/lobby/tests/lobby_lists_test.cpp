// The logins list and the lobby lists on the clock seam: logins are batched
// into at most one push a second (one change packet for ten logins, a full
// packet to each new viewer, a login and logout of one second in the same
// packet, real names only when the server shows them, the full list pulled at
// most once a minute, nothing at all while no manager runs); lobby list
// updates are batched per second (fifty changes of a table go out once, a
// full refresh swallows the queued IDs, the first change after a quiet minute
// leaves within one pass, a closed table is left out of an update); and the
// lobby packets reach the right readers in their own language.
#include <gtest/gtest.h>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/language_table.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/tournament_services.h"
#include "server/players/lobby/game_list_manager.h"
#include "server/players/lobby/lobby_packets.h"
#include "server/players/lobby/logins_manager.h"
#include "server/players/session/tests/support/session_test_support.h"
#include "shared/json_text.h"
#include "server/players/session/session_lookups.h"

namespace {

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSessionWorld();
    GameListManager().Reset();
    Setting::ClientRealNames.SetbValue(true);
    Setting::AllowLurkers.SetbValue(false);
  }
  void TearDown() override {
    SetLoginsManagerForTest(nullptr);
    sessions_.clear();
    ClearSessionWorld();
    GameListManager().Reset();
  }
  TTestSession& Add(std::string player, int lang = 0) {
    sessions_.push_back(std::make_unique<TTestSession>(std::move(player), lang));
    TTestSession& s = *sessions_.back();
    s.S->SetLoggedIn(clock_.Wall());
    s.S->SetRealName("Real " + s.S->Player());
    s.S->SetLocation("Loc|with bar");
    return s;
  }
  static std::vector<std::string> Commands(const std::vector<std::string>& texts, const std::string& cmd) {
    std::vector<std::string> out;
    for (auto& t : texts)
      if (JSONToList(t, false).Values("Command") == cmd) out.push_back(t);
    return out;
  }
  TManualClock clock_{1'000'000};
  TScopedClock scoped_{&clock_};
  std::vector<std::unique_ptr<TTestSession>> sessions_;
};

TEST_F(LobbyTest, TenLoginsInHalfASecondGiveOneChangePacket) {
  TLoginsManager m;
  TTestSession& viewer = Add("Viewer");
  m.NewLogin(viewer.S);
  int64_t last = INT64_MIN;
  EXPECT_TRUE(LoginsThreadPass(m, last));
  viewer.Drain();
  clock_.Advance(1000);
  std::vector<TTestSession*> fresh;
  for (int i = 0; i < 10; ++i) {
    fresh.push_back(&Add("P" + std::to_string(i)));
    m.NewLogin(fresh.back()->S);
    clock_.Advance(50);
  }
  EXPECT_TRUE(LoginsThreadPass(m, last));
  auto got = viewer.Drain();
  ASSERT_EQ(got.size(), 1u);
  TStringList change = JSONToList(got[0], false);
  EXPECT_FALSE(change.HasName("Clear"));
  EXPECT_EQ(change.Values("Total"), "11");
  EXPECT_EQ(JSONArrayToList(change.Values("Player")).Count(), 10u);
  EXPECT_EQ(JSONArrayToList(change.Values("Location"))[0], "Loc|with bar");
  for (TTestSession* s : fresh) {
    auto full = s->Drain();
    ASSERT_EQ(full.size(), 1u);
    TStringList p = JSONToList(full[0], false);
    EXPECT_EQ(p.Values("Clear"), "Yes");
    EXPECT_EQ(p.Values("Total"), "11");  // the viewer is logged in too
    EXPECT_EQ(s->S->LogStage(), 2);
  }
  // Nothing new: no push.
  clock_.Advance(2000);
  EXPECT_FALSE(LoginsThreadPass(m, last));
}

TEST_F(LobbyTest, AtMostOnePushASecond) {
  TLoginsManager m;
  TTestSession& viewer = Add("Viewer");
  viewer.S->SetLogStage(2);
  int64_t last = INT64_MIN;
  m.NewLogin(Add("A").S);
  EXPECT_TRUE(LoginsThreadPass(m, last));
  clock_.Advance(300);
  m.NewLogin(Add("B").S);
  EXPECT_FALSE(LoginsThreadPass(m, last));
  clock_.Advance(699);
  EXPECT_FALSE(LoginsThreadPass(m, last));
  clock_.Advance(1);
  EXPECT_TRUE(LoginsThreadPass(m, last));
  EXPECT_EQ(viewer.Drain().size(), 2u);
}

// A client applies Remove before it adds the new names: a pair of one
// session's login and logout in one change would leave the leaver listed, so
// the login not yet told is withdrawn instead. A player who ends one session
// and logs in on another in that second stands in both arrays.
TEST_F(LobbyTest, LoginAndLogoutOfOneSessionInOneSecondNeverReachTheClients) {
  TLoginsManager m;
  TTestSession& viewer = Add("Viewer");
  viewer.S->SetLogStage(2);
  TTestSession& brief = Add("Brief");
  m.NewLogin(brief.S);
  m.NewLogout(brief.S);
  int64_t last = INT64_MIN;
  EXPECT_FALSE(LoginsThreadPass(m, last));
  TTestSession& stay = Add("Stay");
  m.NewLogin(stay.S);
  EXPECT_TRUE(LoginsThreadPass(m, last));
  auto got = viewer.Drain();
  ASSERT_EQ(got.size(), 1u);
  TStringList p = JSONToList(got[0], false);
  EXPECT_EQ(p.Values("Remove"), "[]");
  EXPECT_EQ(p.Values("Player"), R"(["Stay"])");
  EXPECT_EQ(p.Values("Total"), "1");

  clock_.Advance(1000);
  TTestSession& again = Add("Stay");
  m.NewLogout(stay.S);
  m.NewLogin(again.S);
  EXPECT_TRUE(LoginsThreadPass(m, last));
  got = viewer.Drain();
  ASSERT_EQ(got.size(), 1u);
  p = JSONToList(got[0], false);
  EXPECT_EQ(p.Values("Remove"), R"(["Stay"])");
  EXPECT_EQ(p.Values("Player"), R"(["Stay"])");
  EXPECT_EQ(p.Values("Total"), "1");
}

TEST_F(LobbyTest, RealNamesOnlyWhenShown) {
  Setting::ClientRealNames.SetbValue(false);
  TLoginsManager m;
  TTestSession& a = Add("Ann");
  m.NewLogin(a.S);
  int64_t last = INT64_MIN;
  LoginsThreadPass(m, last);
  auto got = a.Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(JSONToList(got[0], false).Values("RealName"), R"([""])");
}

TEST_F(LobbyTest, FullListAtMostOnceAMinute) {
  auto m = std::make_shared<TLoginsManager>();
  SetLoginsManagerForTest(m);
  TTestSession& a = Add("Ann");
  LoginsRefresh(a.S);
  EXPECT_EQ(a.Drain(), std::vector<std::string>{R"({"Command":"Logins","Clear":"Yes","Total":0})"});
  clock_.Advance(59'999);
  LoginsRefresh(a.S);
  EXPECT_TRUE(a.Drain().empty());
  clock_.Advance(1);
  LoginsRefresh(a.S);
  EXPECT_EQ(a.Drain().size(), 1u);
}

// The players a full Logins text names, with its Total.
std::pair<std::string, std::string> Listed(const std::string& Text) {
  TStringList p = JSONToList(Text, false);
  return {p.Values("Player"), p.Values("Total")};
}

// A session stays open for a moment after its player logged out of it (a
// terminated one for a second): the full list drops him at once, a broadcast
// in that moment does not bring him back, and a session taken over by
// another player lists that one only once his login is told.
TEST_F(LobbyTest, ALeaverIsGoneFromTheFullListAtOnceAndStaysGone) {
  for (bool ends : {true, false}) {
    SCOPED_TRACE(ends ? "the session ends" : "another player takes the session over");
    TLoginsManager m;
    TTestSession& keeper = Add("Keeper");
    TTestSession& leaver = Add("Leaver");
    m.NewLogin(keeper.S);
    m.NewLogin(leaver.S);
    int64_t last = INT64_MIN;
    EXPECT_TRUE(LoginsThreadPass(m, last));
    keeper.Drain();
    EXPECT_EQ(Listed(m.GetLoginList()), std::make_pair(std::string(R"(["Keeper","Leaver"])"), std::string("2")));
    clock_.Advance(1000);

    m.NewLogout(leaver.S, ends);
    EXPECT_EQ(leaver.S->LogStage(), ends ? kLogStageEnded : 0);
    EXPECT_EQ(Listed(m.GetLoginList()), std::make_pair(std::string(R"(["Keeper"])"), std::string("1")));
    EXPECT_TRUE(LoginsThreadPass(m, last));  // the session is still open
    EXPECT_EQ(Listed(m.GetLoginList()), std::make_pair(std::string(R"(["Keeper"])"), std::string("1")));
    auto got = keeper.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(JSONToList(got[0], false).Values("Remove"), R"(["Leaver"])");
    EXPECT_EQ(JSONToList(got[0], false).Values("Total"), "1");
    TTestSession& visitor = Add("");
    m.SendFullList(visitor.S);
    got = visitor.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Listed(got[0]), std::make_pair(std::string(R"(["Keeper"])"), std::string("1")));
    EXPECT_EQ(visitor.S->LogStage(), 2);

    // A second end of the same session (the sweep and a terminate at once)
    // tells nothing more.
    clock_.Advance(1000);
    m.NewLogout(leaver.S, ends);
    EXPECT_EQ(m.QueueReady(), false);

    leaver.S->SetPlayer("Other");
    m.NewLogin(leaver.S);
    EXPECT_EQ(m.QueueReady(), !ends);  // an ending session's login is not told
    EXPECT_EQ(Listed(m.GetLoginList()), std::make_pair(std::string(R"(["Keeper"])"), std::string("1")));
    LoginsThreadPass(m, last);
    EXPECT_EQ(Listed(m.GetLoginList()),
              ends ? std::make_pair(std::string(R"(["Keeper"])"), std::string("1"))
                   : std::make_pair(std::string(R"(["Keeper","Other"])"), std::string("2")));
    sessions_.clear();
    ClearSessionWorld();
  }
}

TEST_F(LobbyTest, NothingWithoutAManager) {
  SetLoginsManagerForTest(nullptr);
  TTestSession& a = Add("Ann");
  LoginsNewLogin(a.S);
  LoginsRefresh(a.S);
  LoginsNewLogout(a.S);
  EXPECT_EQ(a.S->LogStage(), 0);
  EXPECT_TRUE(a.Drain().empty());
  EXPECT_EQ(LoginsGetList(), "");
}

// ---- Lobby lists ------------------------------------------------------------------

class LobbyListTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    ring_ = new TFakeRingTable("Table 1");
    RingGameList().AddKeyObject("Table 1", ring_);
    reader_ = &Add("Reader");
  }
  std::vector<std::string> Lobby() { return Commands(reader_->Drain(), "RingGameLobby"); }
  TFakeRingTable* ring_ = nullptr;
  TTestSession* reader_ = nullptr;
  TGameListStamps stamps_;
};

TEST_F(LobbyListTest, FiftyUpdatesInASecondGoOutOnce) {
  GameListManager().UpdateRingGame("Table 1");
  GameListThreadPass(stamps_);
  ASSERT_EQ(Lobby().size(), 1u);  // the first change after quiet goes at once
  for (int i = 0; i < 50; ++i) {
    GameListManager().UpdateRingGame(i % 2 ? "table 1" : "Table 1");
    clock_.Advance(19);
    GameListThreadPass(stamps_);
  }
  EXPECT_TRUE(Lobby().empty());  // the second is not over yet
  clock_.Advance(60);
  GameListThreadPass(stamps_);
  auto sent = Lobby();
  ASSERT_EQ(sent.size(), 1u);
  TStringList p = JSONToList(sent[0], false);
  EXPECT_EQ(p.Values("Clear"), "No");
  EXPECT_EQ(p.Values("Count"), "1");
  EXPECT_EQ(p.Values("ID"), R"(["Table 1"])");
}

TEST_F(LobbyListTest, AFullRefreshSwallowsQueuedIDs) {
  GameListManager().UpdateRingGame("Table 1");
  GameListManager().SetRefreshRingGameList(true);
  GameListThreadPass(stamps_);
  clock_.Advance(5000);
  GameListThreadPass(stamps_);
  auto sent = Lobby();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(JSONToList(sent[0], false).Values("Clear"), "Yes");
}

TEST_F(LobbyListTest, AfterAQuietMinuteTheNextChangeLeavesWithinOnePass) {
  GameListManager().UpdateRingGame("Table 1");
  GameListThreadPass(stamps_);
  Lobby();
  for (int i = 0; i < 60 * 40; ++i) {
    clock_.Advance(25);
    GameListThreadPass(stamps_);
  }
  EXPECT_TRUE(Lobby().empty());
  GameListManager().UpdateRingGame("Table 1");
  clock_.Advance(25);
  GameListThreadPass(stamps_);
  EXPECT_EQ(Lobby().size(), 1u);
}

TEST_F(LobbyListTest, ATableClosedMeanwhileGivesAnEmptyUpdate) {
  ring_->Status = rsClosed;
  GameListManager().UpdateRingGame("Table 1");
  GameListThreadPass(stamps_);
  auto sent = Lobby();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0],
            R"({"Command":"RingGameLobby","Clear":"No","Count":0,"ID":[],"Game":[],"GameIndex":[],"Primary":[],"Seats":[],"StartCode":[],"StakesLo":[],"StakesHi":[],"Ante":[],"BuyinMin":[],"BuyinMax":[],"Players":[],"Waiting":[],"Password":[],"VisPerm":[]})");
}

TEST_F(LobbyListTest, ListsGoToReadersInTheirSlotAndToVisitorsOnlyWithLurkers) {
  TTestSession& spanish = Add("Ana", 2);
  TTestSession& visitor = Add("", 0);
  SendRingGameLobby("");
  auto a = Lobby();
  auto b = Commands(spanish.Drain(), "RingGameLobby");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(JSONToList(a[0], false).Values("Game"), R"(["Game0"])");
  EXPECT_EQ(JSONToList(b[0], false).Values("Game"), R"(["Game2"])");
  EXPECT_TRUE(visitor.Drain().empty());
  Setting::AllowLurkers.SetbValue(true);
  SendRingGameLobby("");
  EXPECT_EQ(visitor.Drain().size(), 1u);
}

TEST_F(LobbyListTest, TournamentPlayerListsGoToTheirViewersAtMostEveryFiveSeconds) {
  auto* t = new TFakeTournament("Sunday");
  t->PlayerPacket = "Command=\"PlayerInfo\"\nTable=\"Sunday\"\nType=\"T\"\nCount=0";
  TournamentList().AddKeyObject("Sunday", t);
  TTestSession& viewer = Add("V");
  viewer.S->SetCurrentSitNGo("Sunday");
  GameListManager().UpdateTournamentPlayers("Sunday");
  GameListThreadPass(stamps_);
  EXPECT_EQ(viewer.Drain(), std::vector<std::string>{R"({"Command":"PlayerInfo","Table":"Sunday","Type":"T","Count":0})"});
  GameListManager().UpdateTournamentPlayers("Sunday");
  clock_.Advance(4000);
  GameListThreadPass(stamps_);
  EXPECT_TRUE(viewer.Drain().empty());
  clock_.Advance(1001);
  GameListThreadPass(stamps_);
  EXPECT_EQ(viewer.Drain().size(), 1u);
  EXPECT_TRUE(reader_->Drain().empty());
}

TEST_F(LobbyListTest, LobbyChatReachesLoggedInPlayersWithReservedNamesPerSlot) {
  LangVar(lkReservedSystem).SetValue(2, "Sistema");
  TTestSession& spanish = Add("Ana", 2);
  TTestSession& visitor = Add("", 0);
  Setting::AllowLurkers.SetbValue(true);
  SendLobbyChat("*System*", "hi", "#FFFFFF", "");
  auto a = reader_->Drain();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0], R"({"Command":"LobbyChat","Player":)" + JSONEscape(LangText(lkReservedSystem, 0)) +
                      R"(,"Text":"hi","Color":"#FFFFFF","Title":""})");
  EXPECT_EQ(JSONToList(spanish.Drain().at(0), false).Values("Player"), "Sistema");
  EXPECT_TRUE(visitor.Drain().empty());
  LangVar(lkReservedSystem).SetValue(2, "");
}

TEST_F(LobbyListTest, PingFindsTheNameWithItsCaseOnly) {
  TDateTime t = reader_->S->LastAction();
  EXPECT_EQ(SendPing("reader", true), TDateTime{});
  EXPECT_TRUE(reader_->Drain().empty());
  EXPECT_EQ(SendPing("Reader", true), t);
  EXPECT_EQ(reader_->Drain(), std::vector<std::string>{R"({"Command":"Ping","Pong":"Yes"})"});
}

TEST_F(LobbyListTest, PermissionsOnlyWhileTheServerRuns) {
  GlobalVar.SetRunning(false);
  SendPermissions("Reader", "VIP");
  EXPECT_TRUE(reader_->Drain().empty());
  GlobalVar.SetRunning(true);
  SendPermissions("Reader", "VIP");
  auto got = reader_->Drain();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], R"({"Command":"Permissions","Perms":"VIP"})");
  GlobalVar.SetRunning(false);
}

TEST_F(LobbyListTest, InPlayLookUps) {
  ring_->Seated = {"Reader"};
  ring_->BalancePacket = "Reader=12.5\r\nOther=3";
  auto* closed = new TFakeRingTable("Table 2");
  closed->Status = rsClosed;
  closed->BalancePacket = "Reader=100";
  RingGameList().AddKeyObject("Table 2", closed);
  EXPECT_EQ(RingGamesInPlay("Reader", true), 125000);
  EXPECT_EQ(RingGamesInPlay("Reader", false), 0);
  auto* second = new TFakeRingTable("Table 3");
  second->Primary = false;
  second->BalancePacket = "Other=1\r\nReader=2";
  RingGameList().AddKeyObject("Table 3", second);
  EXPECT_EQ(RingGamesInPlay("Reader", false), 20000);
  EXPECT_EQ(RingGamesInPlayBoth("Reader"), (std::array<TMoney, 2>{125000, 20000}));
  EXPECT_EQ(RingGamesInPlayBoth("Nobody"), (std::array<TMoney, 2>{0, 0}));
  auto* t = new TFakeTournament("Sunday");
  t->Registered = {"Reader", "Unpaid"};
  t->Paid = {"Reader"};
  t->Buy = 100000;
  t->Fee = 10000;
  TournamentList().AddKeyObject("Sunday", t);
  EXPECT_EQ(TournamentsInPlay("Reader", true), 110000);
  EXPECT_EQ(TournamentsInPlay("Unpaid", true), 0);
}

}  // namespace

// The lists a login is sent are kept: the same text, shared, until the list
// changes; a change (a lobby line set, a table added or closed) is in the
// next reader's list, which equals one built afresh.
TEST_F(LobbyListTest, KeptFullListsEqualBuiltOnesAndFollowEveryChange) {
  auto same = [](int lang) {
    auto kept = RingGameLobbyList(lang);
    EXPECT_EQ(*kept, BuildRingGameLobbyPacket(lang, "")) << "slot " << lang;
    return kept;
  };
  auto first = same(0);
  same(2);
  EXPECT_EQ(RingGameLobbyList(0).get(), first.get());  // nothing changed: shared, not rebuilt
  ring_->Seated.push_back("Bob");
  GameListManager().UpdateRingGame("Table 1");
  EXPECT_EQ(JSONToList(*same(0), false).Values("Players"), "[1]");
  EXPECT_EQ(JSONToList(*same(2), false).Values("Players"), "[1]");
  auto* second = new TFakeRingTable("Table 2");
  RingGameList().AddKeyObject("Table 2", second);  // seen without a change being told
  EXPECT_EQ(JSONToList(*same(0), false).Values("Count"), "2");
  second->Status = rsClosed;
  GameListManager().SetRefreshRingGameList(true);
  EXPECT_EQ(JSONToList(*same(0), false).Values("ID"), R"(["Table 1"])");
  RingGameList().RemoveKey("Table 2");
  same(0);
  auto* t = new TFakeTournament("Cup");
  TournamentList().AddKeyObject("Cup", t);
  EXPECT_EQ(*TournamentLobbyList(1), BuildTournamentLobbyPacket(1, ""));
  GameListManager().UpdateTournament("Cup");
  EXPECT_EQ(*TournamentLobbyList(1), BuildTournamentLobbyPacket(1, ""));
  TournamentList().RemoveKey("Cup");
}

// While the lobby thread keeps the lists, a login takes the list its last
// pass built, not one built for him; what changed since reaches him in the
// next batch, queued after his list, once, as it reaches every reader; and
// that pass builds the list again, so the next login's list is the last state.
TEST_F(LobbyListTest, KeptByTheThreadALoginTakesThePassListThenTheNextBatch) {
  KeepLobbyListsByThread(true);
  struct TOff {
    ~TOff() { KeepLobbyListsByThread(false); }
  } off;
  auto lists = [](TTestSession& s) { return Commands(s.Drain(), "RingGameLobby"); };
  auto players = [](const std::string& t) { return JSONToList(t, false).Values("Players"); };
  TTestSession& early = Add("Early");
  SendRingGameLobbyList(*early.S);
  ASSERT_EQ(lists(early).size(), 1u);
  GameListManager().UpdateRingGame("Table 1");
  GameListThreadPass(stamps_);
  EXPECT_EQ(Lobby().size(), 1u);
  EXPECT_EQ(lists(early).size(), 1u);

  ring_->Seated.push_back("Bob");
  GameListManager().UpdateRingGame("Table 1");
  TTestSession& late = Add("Late");
  SendRingGameLobbyList(*late.S);
  clock_.Advance(1001);
  GameListThreadPass(stamps_);
  auto got = lists(late);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(JSONToList(got[0], false).Values("Clear"), "Yes");
  EXPECT_EQ(players(got[0]), "[0]");  // the pass's list, taken as it was
  EXPECT_EQ(JSONToList(got[1], false).Values("Clear"), "No");
  EXPECT_EQ(players(got[1]), "[1]");
  for (TTestSession* s : {reader_, &early}) {
    auto batch = lists(*s);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0], got[1]);
  }
  TTestSession& last = Add("Last");
  SendRingGameLobbyList(*last.S);
  got = lists(last);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], BuildRingGameLobbyPacket(0, ""));
  EXPECT_EQ(players(got[0]), "[1]");
}

// The lobby threads sleep until work is due: nothing queued, no time limit;
// a change after a quiet spell at once; one inside the second after a batch
// when that second is over.
TEST_F(LobbyListTest, ThreadsWaitForTheirNextDueMomentOnly) {
  GameListThreadPass(stamps_);
  EXPECT_EQ(GameListNextWaitMs(stamps_), -1);
  GameListManager().UpdateRingGame("Table 1");
  EXPECT_EQ(GameListNextWaitMs(stamps_), 0);
  GameListThreadPass(stamps_);
  EXPECT_EQ(Lobby().size(), 1u);
  EXPECT_EQ(GameListNextWaitMs(stamps_), -1);
  clock_.Advance(300);
  GameListManager().UpdateRingGame("Table 1");
  EXPECT_EQ(GameListNextWaitMs(stamps_), 701);
  clock_.Advance(701);
  GameListThreadPass(stamps_);
  EXPECT_EQ(Lobby().size(), 1u);
  GameListManager().UpdateTournamentPlayers("Cup");
  EXPECT_EQ(GameListNextWaitMs(stamps_), 0);

  TLoginsManager m;
  int64_t last = INT64_MIN;
  EXPECT_EQ(LoginsNextWaitMs(m, last), -1);
  const uint64_t seen = m.Work.Seen();
  TTestSession& p = Add("P");
  m.NewLogin(p.S);
  EXPECT_NE(m.Work.Seen(), seen);  // the thread's wait ends
  EXPECT_EQ(LoginsNextWaitMs(m, last), 0);
  EXPECT_TRUE(LoginsThreadPass(m, last));
  EXPECT_EQ(LoginsNextWaitMs(m, last), -1);
  clock_.Advance(400);
  m.NewLogout(p.S);
  EXPECT_EQ(LoginsNextWaitMs(m, last), 600);
}
