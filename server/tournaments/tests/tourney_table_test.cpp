// The tournament table: its seats and the order balancing reads them in, the
// queue of players to seat (the seat chosen, the Moved flag, the arrival
// texts, a full table), the waits, the command queue and its handlers, the
// game words, the thread's error path and close, and the table packet.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>

#include "platform/http_client/tests/support/local_http_server.h"
#include "platform/threads/threads.h"
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/time_text.h"
#include "server/tournaments/tests/support/table_test_env.h"
#include "shared/json_text.h"

using namespace tabletest;

namespace {

TEST(TourneyTable, CreateResetsTheTable) {
  TableEnv env;
  auto tb = env.Table(3);
  EXPECT_EQ(tb->GetTableID(), "T1 - Table 3");
  EXPECT_EQ(tb->TableNum(), 3);
  EXPECT_EQ(tb->Seats(), 9);
  EXPECT_EQ(tb->Hand().Dealer, 9);  // the first button lands on seat 1
  EXPECT_EQ(tb->Hand().Deck[0], 1);
  EXPECT_EQ(tb->Hand().Deck6[0], 17);
  EXPECT_EQ(tb->CurrentGame(), "No Limit Hold'em");
  EXPECT_EQ(tb->HHDate(), DateTimeText(10, Clock().Wall()));
  EXPECT_FALSE(tb->HHFileOpen());
  EXPECT_TRUE(tb->HasClosed());  // no thread
  EXPECT_EQ(tb->Players(false), 0);
  EXPECT_EQ(tb->GetStakesBanner(), "");
}

// Seats 2, 5 and 9, under the gun 6: balancing reads 9, 2, 5.
TEST(TourneyTable, PlayerListGoesRoundFromUnderTheGun) {
  TableEnv env;
  auto tb = env.Table();
  TTourneyPlayer* a = env.Entrant("Ann");
  TTourneyPlayer* b = env.Entrant("Bob");
  TTourneyPlayer* c = env.Entrant("Cy");
  tb->AssignSeat(2, a);
  tb->AssignSeat(5, b);
  tb->AssignSeat(9, c);
  struct Case {
    int utg;
    std::vector<TTourneyPlayer*> want;
  } cases[] = {{6, {c, a, b}}, {1, {a, b, c}}, {2, {a, b, c}}, {3, {b, c, a}}, {9, {c, a, b}}};
  for (const auto& k : cases) {
    tb->SetUTGPos(k.utg);
    std::vector<TTourneyPlayer*> list;
    tb->GetPlayerList(list);
    EXPECT_EQ(list, k.want) << "UTG " << k.utg;
  }
  EXPECT_TRUE(tb->IsSeated("bob"));
  EXPECT_TRUE(tb->IsSeated("BOB"));
  EXPECT_FALSE(tb->IsSeated("bo"));
  EXPECT_FALSE(tb->SeatEmpty(5));
  EXPECT_TRUE(tb->SeatEmpty(4));
  b->NoShow = true;
  std::vector<TTourneyPlayer*> noShows;
  tb->GetNoShowList(noShows);
  EXPECT_EQ(noShows, std::vector<TTourneyPlayer*>{b});
  tb->ClearSeat(5);
  EXPECT_FALSE(tb->IsSeated("Bob"));
  EXPECT_EQ(tb->GetPlayerCount(), 2);
}

TEST(TourneyTable, PlayersCountsTheQueueUnlessSeatedOnly) {
  TableEnv env;
  auto tb = env.Table();
  tb->AssignSeat(1, env.Entrant("Ann"));
  tb->AddNewPlayer(env.Entrant("Bob"));
  EXPECT_EQ(tb->Players(true), 1);
  EXPECT_EQ(tb->Players(false), 2);
  EXPECT_TRUE(tb->PlayersQueued());
}

// A queued player takes the first empty seat at or after the seat under the
// gun, is flagged Moved, and his arrival is told with one of three texts.
TEST(TourneyTable, QueuedPlayerIsSeatedWithTheRightText) {
  struct Case {
    int utg;
    std::vector<int> occupied;
    int tableLast;
    bool finishedBefore;
    int wantSeat;
    std::string wantText;
  } cases[] = {
      {4, {4, 5}, 3, false, 6, "Zed moved from Table 3"},
      {8, {8, 9}, 0, false, 1, "Zed joins table via late registration"},
      {1, {}, 0, true, 1, "Zed joins table via re-entry"},
      {9, {9, 1, 2, 3}, 2, true, 4, "Zed moved from Table 2"},
  };
  for (const auto& k : cases) {
    TableEnv env;
    auto tb = env.Table();
    int n = 0;
    for (int s : k.occupied) tb->AssignSeat(s, env.Entrant("P" + std::to_string(++n)));
    if (k.finishedBefore) {
      TWriteGuard g(env.T().TrnyLock());
      env.T().FinishedList.push_back(std::make_unique<TTourneyPlayer>("Zed", 0));
    }
    tb->SetUTGPos(k.utg);
    TTourneyPlayer* z = env.Entrant("Zed");
    z->TableLast = k.tableLast;
    tb->AddNewPlayer(z);
    EXPECT_TRUE(tb->SeatQueuedPlayer());
    EXPECT_EQ(z->SeatNum, k.wantSeat);
    EXPECT_EQ(tb->SeatPlayer(k.wantSeat), z);
    EXPECT_TRUE(z->Moved);
    EXPECT_FALSE(tb->PlayersQueued());
    auto lines = tb->HHCacheLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), k.wantText);
  }
}

// A full table keeps the player queued (and says so once), never overwrites
// a seat, and seats him when a seat frees.
TEST(TourneyTable, FullTableKeepsThePlayerQueued) {
  TableEnv env;
  auto tb = env.Table();
  for (int s = 1; s <= 9; ++s) tb->AssignSeat(s, env.Entrant("P" + std::to_string(s)));
  TTourneyPlayer* z = env.Entrant("Zed");
  tb->AddNewPlayer(z);
  EXPECT_FALSE(tb->SeatQueuedPlayer());
  EXPECT_FALSE(tb->SeatQueuedPlayer());
  EXPECT_TRUE(tb->PlayersQueued());
  EXPECT_EQ(env.Push().ErrorsWith("No free seat at T1 - Table 1 for Zed"), 1);
  for (int s = 1; s <= 9; ++s) EXPECT_EQ(tb->SeatPlayer(s)->Player, "P" + std::to_string(s));
  tb->ClearSeat(7);
  EXPECT_TRUE(tb->SeatQueuedPlayer());
  EXPECT_EQ(tb->SeatPlayer(7), z);
}

// The wait serves the queue at once (a player queued mid-hand is seated at
// the next Delay) and answers false when the tournament is closing.
TEST(TourneyTable, DelayServesTheQueueAndEndsOnClose) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  TableEnv env;
  auto tb = env.Table();
  tb->AssignSeat(1, env.Entrant("Ann"));
  TTourneyPlayer* z = env.Entrant("Zed");
  tb->AddNewPlayer(z);
  tb->QueueAdd("Command=Resign|Player=Ann");
  const int64_t t0 = clock.NowMs();
  EXPECT_TRUE(tb->Delay(25));
  EXPECT_EQ(clock.NowMs() - t0, 30);  // rounded up to the 10 ms step
  EXPECT_EQ(z->SeatNum, 2);
  EXPECT_TRUE(tb->SeatPlayer(1)->Resigned);
  EXPECT_TRUE(tb->QueueEmpty());
  for (TTrnyStatus st : {tsClosing, tsClosed}) {
    env.T().SetGameStatus(st);
    const int64_t t1 = clock.NowMs();
    EXPECT_FALSE(tb->Delay(1000));
    EXPECT_FALSE(tb->SleepTicks(1000));
    EXPECT_LE(clock.NowMs() - t1, 10);
  }
  env.T().SetGameStatus(tsPlaying);
  EXPECT_TRUE(tb->SleepTicks(100));
  tb->StopThread();  // a stop request ends the waits as well
  EXPECT_FALSE(tb->Delay(100));
}

// The dispatcher: the four commands of this table in the Part's order; the
// others, unknown commands, boxes other than SitHand and players not seated
// do nothing.
TEST(TourneyTable, CommandsReachTheirSeat) {
  TableEnv env;
  auto tb = env.Table();
  TTourneyPlayer* a = env.Entrant("Ann");
  tb->AssignSeat(3, a);
  struct Case {
    std::string cmd;
    std::function<bool()> effect;
  } cases[] = {
      {"Command=Resign|Player=Ann", [&] { return a->Resigned; }},
      {"Command=Rebuy|Player=Ann", [&] { return !a->Rebuy.empty(); }},
      {"Command=AddOn|Player=Ann", [&] { return a->AddOn; }},
      {"Command=SitOut|Player=Ann|Box=SitHand|Checked=Yes", [&] { return a->SitoutNextHand; }},
  };
  for (const auto& k : cases) {
    EXPECT_FALSE(k.effect()) << k.cmd;
    tb->QueueAdd(k.cmd);
    tb->ProcessPacket();
    EXPECT_TRUE(k.effect()) << k.cmd;
  }
  for (const char* nothing : {"Command=SitOut|Player=Ann|Box=SitBlind|Checked=No", "Command=Resign|Player=ann",
                              "Command=Fly|Player=Ann", "Command=SitOut|Player=Bob|Box=SitHand|Checked=No"}) {
    tb->QueueAdd(nothing);
    tb->ProcessPacket();
  }
  EXPECT_TRUE(a->SitoutNextHand);
  tb->QueueAdd("Command=SitOut|Player=Ann|Box=SitHand|Checked=No");
  tb->ProcessPacket();
  EXPECT_FALSE(a->SitoutNextHand);
  tb->ProcessPacket();  // nothing queued
}

TEST(TourneyTable, QueueHoldsTenThousandCommands) {
  TableEnv env;
  auto tb = env.Table();
  for (int i = 0; i < 10002; ++i) tb->QueueAdd("Command=X|Player=P" + std::to_string(i));
  EXPECT_EQ(env.Push().ErrorsWith("Command queue full at T1 - Table 1"), 1);
  int n = 0;
  std::string first = tb->QueueNext();
  for (n = 1; !tb->QueueNext().empty(); ++n) {
  }
  EXPECT_EQ(n, 10000);
  EXPECT_EQ(first, "Command=X|Player=P0");
}

TEST(TourneyTable, GameFlagsAndShortWords) {
  struct Case {
    std::string game, type, limit;
    bool stud, razz, hilo, holdem, six, limitGame, omaha, courchevel;
    int omahaCards;
  } cases[] = {
      {"No Limit Hold'em", "holdem", "no", false, false, false, true, false, false, false, false, 4},
      {"Limit Hold'em", "holdem", "fixed", false, false, false, true, false, true, false, false, 4},
      {"Pot Limit Omaha-5 Hi-Lo", "omaha5", "pot", false, false, true, false, false, false, true, false, 5},
      {"Pot Limit Omaha-6", "omaha6", "pot", false, false, false, false, false, false, true, false, 6},
      {"Pot Limit Courchevel", "omaha5", "pot", false, false, false, false, false, false, true, true, 5},
      {"Limit Razz", "razz", "fixed", true, true, false, false, false, true, false, false, 4},
      {"Limit Stud Hi-Lo", "stud", "fixed", true, false, true, false, false, true, false, false, 4},
      {"No Limit 6+Hold'em", "holdem", "no", false, false, false, true, true, false, false, false, 4},
      {"Mixed", "error", "", false, false, false, false, false, false, false, false, 4},
  };
  TableEnv env;
  auto tb = env.Table();
  for (const auto& k : cases) {
    tb->NewGameType(k.game);
    TTourneyGameFlags f = tb->GameFlags();
    EXPECT_EQ(tb->ShortType(), k.type) << k.game;
    EXPECT_EQ(tb->ShortLimit(), k.limit) << k.game;
    EXPECT_EQ(f.Is7Card, k.stud) << k.game;
    EXPECT_EQ(f.IsRazz, k.razz) << k.game;
    EXPECT_EQ(f.IsHiLo, k.hilo) << k.game;
    EXPECT_EQ(f.IsHoldem, k.holdem) << k.game;
    EXPECT_EQ(f.IsHoldem6, k.six) << k.game;
    EXPECT_EQ(f.IsLimitGame, k.limitGame) << k.game;
    EXPECT_EQ(f.IsOmaha, k.omaha) << k.game;
    EXPECT_EQ(f.IsCourchevel, k.courchevel) << k.game;
    if (k.omaha) {
      EXPECT_EQ(f.OmahaCards, k.omahaCards) << k.game;
    }
  }
}

// An exception inside a pass ends the thread: the two error lines, the hook
// the run loop uses to stop the run, the table closed, HasClosed last. No
// history file was open, so no "Table closed - " line.
TEST(TourneyTable, AnErrorInTheThreadClosesTheTable) {
  TableEnv env;
  auto tb = env.Table();
  tb->AssignSeat(1, env.Entrant("Ann"));
  tb->AssignSeat(2, env.Entrant("Bob"));
  std::mutex m;
  std::string threadName, hookError;
  tb->OnHandStep = [&] {
    {
      std::lock_guard g(m);
      threadName = ThreadNameById(CurrentThreadId());
    }
    throw std::runtime_error("boom");
  };
  TourneyTableErrorHook() = [&](TTournament& T, int Num, const std::string& Error) {
    std::lock_guard g(m);
    hookError = T.GameID() + " " + std::to_string(Num) + " " + Error;
  };
  Setting::HistorySave.SetbValue(false);
  tb->StartThread();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard g(m);
    return tb->HasClosed() && !hookError.empty();
  }));
  EXPECT_EQ(tb->Passes(), 0);
  TourneyTableErrorHook() = nullptr;
  EXPECT_EQ(env.Push().ErrorsWith("Tournament table error for T1 - Table 1: boom"), 1);
  EXPECT_EQ(env.Push().ErrorsWith("Tournament table stack trace 7.19: "), 1);
  std::lock_guard g(m);
  EXPECT_EQ(threadName, "DV_TrnyTable (T1 - Table 1)");
  EXPECT_EQ(hookError, "T1 1 boom");
  EXPECT_TRUE(tb->SeatEmpty(1));  // closed: the table reset
  EXPECT_FALSE(tb->HHFileOpen());
  EXPECT_EQ(tb->HHCacheLines().size(), 0u);
}

// The thread holds its tournament open, stops on request and closes.
TEST(TourneyTable, ThreadRunsUntilStopped) {
  TableEnv env;
  auto tb = env.Table();
  tb->SetDealsHands(false);  // the passes between hands only
  tb->AssignSeat(1, env.Entrant("Ann"));
  tb->AssignSeat(2, env.Entrant("Bob"));
  tb->StartThread();
  EXPECT_FALSE(tb->HasClosed());
  EXPECT_EQ(env.T().GetAccessCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return tb->Passes() >= 2; }));
  tb->HandHistory("a line");  // opens the file: the close writes its line
  tb->StopThread();
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  EXPECT_EQ(env.T().GetAccessCount(), 0);
  auto lines = tb->HHCacheLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind("Table closed - ", 0), 0u);
  EXPECT_EQ(lines[lines.size() - 2].size(), 15u + 19u);
  EXPECT_EQ(lines.back(), "");
}

// A break: the table reports OnBreak while the tournament is in tsBreak, and
// serves commands meanwhile; the break's end lets it go on.
TEST(TourneyTable, BreakWaitReportsOnBreak) {
  TableEnv env;
  auto tb = env.Table();
  TTourneyPlayer* a = env.Entrant("Ann");
  tb->AssignSeat(1, a);
  tb->AssignSeat(2, env.Entrant("Bob"));
  env.T().SetGameStatus(tsBreak);
  tb->StartThread();
  ASSERT_TRUE(WaitFor([&] { return tb->OnBreak(); }));
  tb->QueueAdd("Command=Resign|Player=Ann");
  ASSERT_TRUE(WaitFor([&] { return tb->QueueEmpty(); }));
  env.T().SetGameStatus(tsPlaying);
  ASSERT_TRUE(WaitFor([&] { return !tb->OnBreak(); }));
  tb->StopThread();
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  EXPECT_TRUE(a->Resigned);
}

// A stop during the pause after hand ends the wait (a stop leaves
// PauseAfterHand on).
TEST(TourneyTable, PauseAfterHandEndsOnClose) {
  TableEnv env;
  auto tb = env.Table();
  tb->AssignSeat(1, env.Entrant("Ann"));
  tb->AssignSeat(2, env.Entrant("Bob"));
  env.T().SetPauseAfterHand(true);
  tb->StartThread();
  ASSERT_TRUE(WaitFor([&] { return tb->OnPause(); }));
  env.T().SetGameStatus(tsClosing);
  ASSERT_TRUE(WaitFor([&] { return !tb->OnPause(); }));
  tb->StopThread();
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
}

// Sit-out requests before a hand: SitoutStart set, the action paSit.
TEST(TourneyTable, SitOutRequestsTakeEffectBeforeTheHand) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  TableEnv env;
  auto tb = env.Table();
  TTourneyPlayer* a = env.Entrant("Ann");
  TTourneyPlayer* b = env.Entrant("Bob");
  a->SitoutNextHand = true;
  tb->AssignSeat(1, a);
  tb->AssignSeat(2, b);
  EXPECT_TRUE(tb->BeforeHand());
  EXPECT_FALSE(a->SitoutNextHand);
  EXPECT_NE(a->SitoutStart, TDateTime{});
  EXPECT_EQ(a->Action, paSit);
  EXPECT_EQ(b->SitoutStart, TDateTime{});
  tb->ClearSeat(2);
  EXPECT_FALSE(tb->BeforeHand());  // one seated player: no hand
}

// The table packet: a name with a quote is valid JSON, stud's down cards are
// 53 until shown, a seat sitting out 75 minutes shows 1:15.
TEST(TourneyTable, TablePacketIsValidJSON) {
  TableEnv env;
  auto tb = env.Table();
  tb->NewGameType("Limit Stud");
  TTourneyPlayer* a = env.Entrant("An\"n");
  a->Cards = {5, 6, 7, 8, 9, 10, 11};
  a->SitoutStart = Clock().Wall() - std::chrono::minutes(75);
  a->OwnBounty = WholeMoney(5);
  tb->AssignSeat(1, a);
  tb->SetTablePacket();
  TStringList lines(tb->GetTablePacket());
  EXPECT_EQ(lines.Values("Card1"), "[53,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]");
  EXPECT_EQ(lines.Values("Card3"), "[7,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]");
  EXPECT_EQ(lines.Values("Card7"), "[53,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]");
  EXPECT_EQ(lines.Values("Away"), "[\"1:15\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]");
  EXPECT_EQ(lines.Values("Bounty"), "[5,0,0,0,0,0,0,0,0]");
  EXPECT_EQ(lines.Values("Board2"), "[0,0,0,0,0]");
  EXPECT_EQ(lines.Values("Chop"), "[\"No\",\"No\",\"No\",\"No\",\"No\",\"No\",\"No\",\"No\",\"No\"]");
  EXPECT_EQ(lines.Values("Game"), "\"stud\"");
  a->Show = true;
  tb->SetTablePacket();
  EXPECT_EQ(TStringList(tb->GetTablePacket()).Values("Card1"), "[5,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]");
  tb->NewGameType("No Limit Hold'em");
  a->Show = false;
  tb->SetTablePacket();
  EXPECT_EQ(TStringList(tb->GetTablePacket()).Values("Card3"), "[53,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"]");
  // The whole packet as a client gets it, through python's JSON parser.
  TStringList p;
  p.Add("Command=\"Table\"");
  for (const auto& l : TStringList(tb->GetTablePacket())) p.Add(l);
  const std::string json = PacketToJSON(p);
  const std::string path = env.Folder() + "packet.json";
  {
    std::ofstream f(path, std::ios::binary);
    f << json;
  }
  std::string cmd = std::string(DV_PYTHON) + " -m json.tool '" + path + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << json;
  EXPECT_NE(json.find("\"An\\\"n\""), std::string::npos);
}

TEST(TourneyTable, StakesTexts) {
  TableEnv env;
  auto tb = env.Table();
  tb->SetLevelStakes(3, 50, 100, 0, 0, 75, 150, 10);
  EXPECT_EQ(tb->GetStakesBanner(), "50/100");
  EXPECT_EQ(tb->GetHHStakes(0), "Blinds 50/100");
  tb->SetLevelStakes(9, 5000, 10000, 1000, 0, 0, 0, 0);
  EXPECT_EQ(tb->GetStakesBanner(), "5000/10K/1000");
  EXPECT_EQ(tb->GetHHStakes(0), "Blinds 5000/10000 Ante 1000");
  tb->NewGameType("Limit Hold'em");
  tb->SetLevelStakes(2, 10, 20, 0, 0, 0, 0, 0);
  EXPECT_EQ(tb->GetStakesBanner(), "20/40");
  EXPECT_EQ(tb->GetHHStakes(0), "Stakes 20/40");
  tb->NewGameType("No Limit 6+Hold'em");
  tb->SetLevelStakes(2, 0, 0, 10, 0, 0, 0, 0);
  EXPECT_EQ(tb->GetHHStakes(0), "Blinds 0/0 Ante 10");
  EXPECT_EQ(tb->GetTableHHID(0), "T1 - Table 1");
}

}  // namespace

namespace {

// TourneyError reaches a python3 receiver only with both CallbackEnable and
// CallbackTourneyError on; the table closes in every case.
TEST(TourneyTableCallback, TourneyErrorOnlyWithBothSwitches) {
  TableEnv env;
  dvtest::LocalHttpServer srv(env.Folder() + "rec");
  Setting::CallbackURL.SetsValue(srv.Url());
  TCallbackThread sender;
  struct Case {
    bool enable, kind;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  int n = 0;
  for (const auto& k : cases) {
    Setting::CallbackEnable.SetbValue(k.enable);
    Setting::CallbackTourneyError.SetbValue(k.kind);
    auto tb = env.Table(++n);
    tb->AssignSeat(1, env.Entrant("A" + std::to_string(n)));
    tb->AssignSeat(2, env.Entrant("B" + std::to_string(n)));
    tb->OnHandStep = [] { throw std::runtime_error("boom"); };
    tb->StartThread();
    ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  }
  auto reqs = srv.WaitFor(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  reqs = srv.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  ASSERT_GE(reqs[0].fields.size(), 4u);
  EXPECT_EQ(reqs[0].fields[0], (std::pair<std::string, std::string>{"Event", "TourneyError"}));
  EXPECT_EQ(reqs[0].fields[1], (std::pair<std::string, std::string>{"Name", "T1"}));
  EXPECT_EQ(reqs[0].fields[2], (std::pair<std::string, std::string>{"Table", "3"}));
  EXPECT_EQ(reqs[0].fields[3], (std::pair<std::string, std::string>{"Error", "boom"}));
  sender.Terminate();
  for (TSysVar* v : {&Setting::CallbackURL, &Setting::CallbackEnable, &Setting::CallbackTourneyError})
    v->SetsValue(v->Default());
}

}  // namespace

namespace {

// Balancing between two real tables: the long table's pass moves players to
// the short one (each told "moved to"), the short table seats them at its
// next wait ("moved from", Moved set), and nobody is lost or seated twice.
TEST(TourneyTableBalance, MovedPlayersArriveAtTheShortTable) {
  TManualClock clock;
  TScopedClock scoped(&clock);
  TableEnv env;
  auto t1 = env.Table(1);
  auto t2 = env.Table(2);
  std::vector<TTourneyPlayer*> all;
  for (int s = 1; s <= 8; ++s) {
    all.push_back(env.Entrant("L" + std::to_string(s)));
    all.back()->TableNum = 1;
    t1->AssignSeat(s, all.back());
  }
  for (int s = 1; s <= 2; ++s) {
    all.push_back(env.Entrant("S" + std::to_string(s)));
    all.back()->TableNum = 2;
    t2->AssignSeat(s, all.back());
  }
  EXPECT_TRUE(t1->BeforeHand());
  EXPECT_TRUE(t2->Delay(10));
  EXPECT_EQ(t1->Players(false) + t2->Players(false), 10);
  EXPECT_GT(t2->Players(true), 2);
  EXPECT_EQ(t1->Players(true) - t2->Players(true), 0);
  // The long table's lines were written before its hand: they are in its
  // file (its hand cache starts with the hand).
  const std::string file =
      ReadAll(env.Folder() + "HandHistory/HH" + t1->HHDate() + " T1 - Table 1.txt");
  int movedTo = static_cast<int>(CountOf(file, " moved to Table 2\r\n\r\n"));
  int movedFrom = 0;
  for (const auto& l : t2->HHCacheLines()) movedFrom += l.find(" moved from Table 1") != std::string::npos;
  EXPECT_EQ(movedTo, t2->Players(true) - 2);
  EXPECT_EQ(movedFrom, movedTo);
  std::set<TTourneyPlayer*> seen;
  for (auto* tb : {t1.get(), t2.get()})
    for (int s = 1; s <= 9; ++s)
      if (TTourneyPlayer* p = tb->SeatPlayer(s)) {
        EXPECT_TRUE(seen.insert(p).second);
        EXPECT_EQ(p->TableNum, tb->TableNum());
        EXPECT_EQ(p->Moved, tb == t2.get() && p->Player[0] == 'L');
      }
  EXPECT_EQ(seen.size(), 10u);
}

}  // namespace
