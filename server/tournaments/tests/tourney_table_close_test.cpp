// What a tournament table tells its watchers when it closes, how fast its
// waits give way to a closing tournament, and the statistics panels' value
// column. Watchers are real player sessions on socket pairs that have the
// table open; their packets are read on the client side.
//   - The close: a LevelTimer of level 0, timer 0, paused, then the Table
//     packet with Closed "Yes"; HasClosed true; "Table closed - " (and the
//     blank line) in the history only when a history file was open.
//   - Delay and SleepTicks answer false at most one 10 ms step after the
//     tournament turns tsClosing or tsClosed in the middle of the wait.
//   - ObserverStats and PlayerStats line their values up in one column in
//     every language slot, counted in characters (a label with an accent in
//     the second slot included), two blanks after the longest label.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "server/core/clock.h"
#include "server/core/language_table.h"
#include "server/players/session/tests/support/session_test_support.h"
#include "server/tournaments/tests/support/table_test_env.h"

using namespace tabletest;

namespace {

std::vector<std::string> WithCommand(const std::vector<std::string>& Texts, const std::string& Command) {
  std::vector<std::string> out;
  for (const auto& t : Texts)
    if (t.rfind("{\"Command\":\"" + Command + "\"", 0) == 0) out.push_back(t);
  return out;
}

struct TCloseCase {
  const char* Name;
  bool HistoryLine;  // a history line was written (a file opened) before the stop
  bool Failure;      // the thread ends by an exception instead of a stop
};

class TableClose : public ::testing::TestWithParam<TCloseCase> {};

TEST_P(TableClose, LevelZeroPausedThenTheTableClosed) {
  const TCloseCase& c = GetParam();
  TableEnv env;
  auto tb = env.Table();
  tb->SetDealsHands(false);
  for (const char* n : {"Ann", "Bob"}) {
    TTourneyPlayer* p = env.Entrant(n);
    p->TableNum = 1;  // seated here from the start: no move line
    tb->AssignSeat(n[0] == 'A' ? 1 : 2, p);
  }
  TTestSession watcher("Obs", 0);
  watcher.S->OpenTable("T1 - Table 1", "T");
  if (c.HistoryLine) tb->HandHistory("a line");
  if (c.Failure) tb->OnHandStep = [] { throw std::runtime_error("boom"); };
  tb->StartThread();
  if (!c.Failure) {
    ASSERT_TRUE(WaitFor([&] { return tb->Passes() >= 1; }));
    tb->StopThread();
  }
  ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  const std::vector<std::string> texts = watcher.Drain();
  const auto timers = WithCommand(texts, "LevelTimer");
  ASSERT_FALSE(timers.empty()) << texts.size();
  EXPECT_EQ(timers.back(),
            R"({"Command":"LevelTimer","Table":"T1 - Table 1","Type":"T","Level":0,"Timer":0,"Pause":"Yes"})");
  const auto tables = WithCommand(texts, "Table");
  ASSERT_FALSE(tables.empty());
  const std::string& last = tables.back();
  EXPECT_NE(last.find(R"("Table":"T1 - Table 1","Type":"T")"), std::string::npos) << last;
  EXPECT_EQ(last.substr(last.size() - 15), R"("Closed":"Yes"})") << last;
  // The closed table shows empty seats.
  EXPECT_NE(last.find(R"("Player":["","","","","","","","",""])"), std::string::npos) << last;
  // The timer first, then the closed table, and nothing of the table after.
  size_t lastTable = 0, lastTimer = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].rfind("{\"Command\":\"Table\"", 0) == 0) lastTable = i;
    if (texts[i].rfind("{\"Command\":\"LevelTimer\"", 0) == 0) lastTimer = i;
  }
  EXPECT_LT(lastTimer, lastTable);
  EXPECT_EQ(lastTable, texts.size() - 1);

  // "Table closed - " and the blank line only when a file was open.
  const auto cache = tb->HHCacheLines();
  int closedLines = 0;
  for (const auto& l : cache) closedLines += l.rfind("Table closed - ", 0) == 0;
  std::string all;
  for (const auto& l : cache) all += l + "|";
  EXPECT_EQ(closedLines, c.HistoryLine ? 1 : 0) << all;
  if (c.HistoryLine) {
    ASSERT_GE(cache.size(), 2u);
    EXPECT_EQ(cache[cache.size() - 2].rfind("Table closed - ", 0), 0u);
    EXPECT_EQ(cache.back(), "");
  }
  EXPECT_FALSE(tb->HHFileOpen());
}

const TCloseCase kCloseCases[] = {
    {"StoppedWithAFileOpen", true, false},
    {"StoppedWithNoFile", false, false},
    {"FailedWithAFileOpen", true, true},
    {"FailedWithNoFile", false, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, TableClose, ::testing::ValuesIn(kCloseCases),
                         [](const auto& i) { return std::string(i.param.Name); });

// A test clock that turns the tournament to Status once it reaches At.
class TClosingClock : public TManualClock {
 public:
  TClosingClock(TTournament& T, TTrnyStatus Status, int64_t At) : t_(T), status_(Status), at_(At) {}
  void SleepMs(int64_t Ms) override {
    Advance(Ms);
    if (!done_ && NowMs() >= at_) {
      done_ = true;
      t_.SetGameStatus(status_);
    }
  }

 private:
  TTournament& t_;
  TTrnyStatus status_;
  int64_t at_;
  bool done_ = false;
};

TEST(TableWaits, AnswerFalseWithinOneStepOfTheClose) {
  struct Case {
    const char* wait;
    TTrnyStatus status;
    int64_t after;  // ms into the wait
  } cases[] = {{"Delay", tsClosing, 123}, {"Delay", tsClosed, 7},       {"Delay", tsClosing, 985},
               {"SleepTicks", tsClosing, 123}, {"SleepTicks", tsClosed, 7}, {"SleepTicks", tsClosing, 985}};
  for (const auto& k : cases) {
    TableEnv env;
    auto tb = env.Table();
    tb->AssignSeat(1, env.Entrant("Ann"));
    const int64_t start = 1'000'000;
    TClosingClock clock(env.T(), k.status, start + k.after);
    TScopedClock scoped(&clock);
    const bool answer = std::string(k.wait) == "Delay" ? tb->Delay(1000) : tb->SleepTicks(1000);
    EXPECT_FALSE(answer) << k.wait << " " << k.after;
    EXPECT_LE(clock.NowMs() - (start + k.after), 10) << k.wait << " " << k.after;
  }
}

// A table waiting out a break, a sync or a pause after hand does not look at
// the status on a timer: the change itself wakes it (the wait's own bound is
// seconds). Each case, a close during a break included, ends its wait well
// inside that bound: the bound is raised to a minute here, so only the
// change can end the wait within the test's generous deadline.
TEST(TableWaits, AWaitingTableWakesOnTheChange) {
  struct Case {
    const char* name;
    std::function<void(TTournament&)> enter, leave;
    std::function<bool(TTourneyTableImpl&)> waiting;
  } cases[] = {
      {"break", [](TTournament& T) { T.SetGameStatus(tsBreak); }, [](TTournament& T) { T.SetGameStatus(tsPlaying); },
       [](TTourneyTableImpl& Tb) { return Tb.OnBreak(); }},
      {"sync", [](TTournament& T) { T.SetGameStatus(tsSync); },
       [](TTournament& T) { T.CompareSetGameStatus(tsSync, tsPlaying); },
       [](TTourneyTableImpl& Tb) { return Tb.OnSync(); }},
      {"pause after hand", [](TTournament& T) { T.SetPauseAfterHand(true); },
       [](TTournament& T) { T.SetPauseAfterHand(false); }, [](TTourneyTableImpl& Tb) { return Tb.OnPause(); }},
      // A paused or starting tournament shows no flag: the wait is seen as
      // passes that stop.
      {"paused", [](TTournament& T) { T.SetGameStatus(tsPaused); }, [](TTournament& T) { T.SetGameStatus(tsPlaying); },
       nullptr},
      {"starting", [](TTournament& T) { T.SetGameStatus(tsStarting); },
       [](TTournament& T) { T.SetGameStatus(tsPlaying); }, nullptr},
      {"close in a break", [](TTournament& T) { T.SetGameStatus(tsBreak); },
       [](TTournament& T) { T.SetGameStatus(tsClosing); }, [](TTourneyTableImpl& Tb) { return Tb.OnBreak(); }},
  };
  for (const auto& c : cases) {
    TableEnv env;
    auto tb = env.Table();
    tb->SetDealsHands(false);
    tb->SetWakeBoundMs(60000);
    for (const char* n : {"Ann", "Bob"}) {
      TTourneyPlayer* p = env.Entrant(n);
      p->TableNum = 1;
      tb->AssignSeat(n[0] == 'A' ? 1 : 2, p);
    }
    c.enter(env.T());
    tb->StartThread();
    if (c.waiting) {
      ASSERT_TRUE(WaitFor([&] { return c.waiting(*tb); })) << c.name;
    }
    // Long enough for the old 100 ms look to have happened several times.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int64_t passes = tb->Passes();
    if (!c.waiting) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(tb->Passes(), passes) << c.name << ": the wait ended by itself";
    }
    c.leave(env.T());
    if (c.waiting) {
      EXPECT_TRUE(WaitFor([&] { return !c.waiting(*tb); })) << c.name;
    }
    EXPECT_TRUE(WaitFor([&] { return tb->Passes() > passes; })) << c.name;
    tb->StopThread();
    ASSERT_TRUE(WaitFor([&] { return tb->HasClosed(); }));
  }
}

// The column of a stats packet's lines, checked by python3: every line is the
// label, two or more blanks, the value; the value starts at the same
// character column everywhere, and the longest label has exactly two blanks.
std::string CheckColumns(const std::string& Folder, const std::string& Packet) {
  const std::string path = Folder + "stats.json";
  {
    std::ofstream f(path, std::ios::binary);
    f << Packet;
  }
  const std::string script =
      "import json,re,sys\n"
      "p=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "cols=set();gaps=[]\n"
      "for l in p['Line']:\n"
      "  m=re.match(r'^(.*?\\S)( {2,})(\\S.*)$',l)\n"
      "  if not m: print('bad line',repr(l)); sys.exit(0)\n"
      "  cols.add(len(m.group(1))+len(m.group(2))); gaps.append(len(m.group(2)))\n"
      "print('ok' if len(cols)==1 and min(gaps)==2 and p['Count']==len(p['Line']) else 'cols %r gaps %r'%(cols,gaps))\n";
  const std::string spath = Folder + "cols.py";
  {
    std::ofstream f(spath, std::ios::binary);
    f << script;
  }
  std::string out;
  const std::string cmd = std::string(DV_PYTHON) + " '" + spath + "' '" + path + "' 2>&1";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class StatsColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    // Second-slot labels of other lengths, with accented letters (two bytes
    // each in UTF-8, one character on the screen).
    for (const auto& [k, v] : kSlot1) LangVar(k).SetValue(1, v);
  }
  void TearDown() override {
    for (const auto& [k, v] : kSlot1) LangVar(k).SetValue(1, "");
  }
  static inline const std::pair<TLangKey, const char*> kSlot1[] = {
      {lkStatsRunningTime, "Durée de jeu :"},        {lkStatsLevelNum, "Niveau :"},
      {lkStatsNextLevel, "Niveau suivant :"},         {lkStatsRemaining, "Joueurs restants :"},
      {lkStatsLargestStack, "Plus gros tapis :"},     {lkStatsSmallestStack, "Plus petit tapis :"},
      {lkStatsHandsDealt, "Mains distribuées :"},     {lkStatsYourRank, "Votre rang :"},
      {lkStatsKnockouts, "Éliminations réalisées :"},
  };
};

TEST_F(StatsColumns, ValuesLineUpInEverySlot) {
  TableEnv env;
  auto tb = env.Table();
  TTourneyPlayer* ann = env.Entrant("Ann", 2500);
  ann->Lang = 1;
  ann->Hands = 12;
  ann->FlopHands = 10;
  ann->Flops = 4;
  ann->Wins = 3;
  TTourneyPlayer* bob = env.Entrant("Bob", 700);
  tb->AssignSeat(1, ann);
  tb->AssignSeat(2, bob);
  TTestSession w0("Obs0", 0), w1("Obs1", 1), annS("Ann", 1), bobS("Bob", 0);
  for (TTestSession* s : {&w0, &w1}) s->S->OpenTable("T1 - Table 1", "T");
  tb->SendObserverStats();
  tb->SendPlayerStats(1);
  tb->SendPlayerStats(2);
  struct Got {
    const char* who;
    TTestSession* s;
    const char* command;
    const char* label;  // a label of the slot, to tell the slots apart
  } got[] = {{"observer slot 0", &w0, "ObserverStats", "Players remaining:"},
             {"observer slot 1", &w1, "ObserverStats", "Joueurs restants :"},
             {"Ann slot 1", &annS, "PlayerStats", "Mains distribu"},
             {"Bob slot 0", &bobS, "PlayerStats", "Hands dealt:"}};
  for (const auto& g : got) {
    const auto packets = WithCommand(g.s->Drain(), g.command);
    ASSERT_EQ(packets.size(), 1u) << g.who;
    EXPECT_NE(packets[0].find(g.label), std::string::npos) << g.who << ": " << packets[0];
    EXPECT_EQ(CheckColumns(env.Folder(), packets[0]), "ok") << g.who << ": " << packets[0];
  }
}

}  // namespace
