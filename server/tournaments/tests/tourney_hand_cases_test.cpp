// Scripted hands at a tournament table on the shared engine, on the manual
// clock with stacked decks and a recording tap: the hand number and history
// header, the waits after the hole cards, a pot whose contributors all folded,
// side pots and knockouts with their callbacks, an odd chip, a show with a
// mask, a pause and a close in the middle of a turn, and a reconnect. Every
// case checks that no chip is created or lost; the history of scripted hands
// is compared with golden files (DV_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "platform/http_client/tests/support/local_http_server.h"
#include "server/core/callbacks.h"
#include "server/core/settings_table.h"
#include "server/core/game_types.h"
#include "server/ring/hand_cache.h"
#include "server/ring/tests/support/hand_oracle.h"
#include "server/tournaments/tests/support/tourney_hand_fixture.h"

namespace {

using handtest::C;
using handtest::Deck;
using handtest::TourneyHandFixture;

// The hand's text with its number and start time written "#".
std::string Normalized(const std::string& text, const std::string& handNumber) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t p; (p = line.find(handNumber)) != std::string::npos;) line.replace(p, handNumber.size(), "#");
    line = std::regex_replace(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "#");
    out += line + "\n";
  }
  return out;
}

void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(DV_SOURCE_DIR) + "/server/tournaments/tests/golden/" + name + ".txt";
  if (std::getenv("DV_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path;
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(text, want.str()) << name;
}

using TourneyHands = TourneyHandFixture;

// The first hand of a table starts the tournament; hands are numbered with
// the table's own count; the header names the game with its buy-in and fee
// and the table; a sitting-out seat is listed as such; no rake line. The
// uncontested winner shows with the mask "ud": his second card stays hidden.
TEST_F(TourneyHands, HeaderNumbersAndShowWithMask) {
  env.T().SetTourneyNumber(77);
  env.T().SetBuyIn(WholeMoney(10));
  env.T().SetEntryFee(WholeMoney(1));
  Seat("Ann", 1, 1000);
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);
  Seat("Cy", 3, 1000, true);
  // Button 1 (Ann), small blind 2 (Bob), big blind 3 (Cy, sitting out).
  // Deal from seat 2: Bob Ah Qs, Cy Kd 7h, Ann 2c 3d; the rest the rabbit.
  tb->Engine().StackDeck(Deck("Ah Kd 2c Qs 7h 3d 9c 8c 4s 5d Jh"));
  script[1] = {"Fold"};
  script[2] = {"Call", "Show:ud"};
  tb->PlayHand();
  EXPECT_EQ(tb->Hand().HandNumber, "1-1");
  EXPECT_EQ(tb->HandCount(), 1);
  EXPECT_EQ(AllChips(), 3000);
  EXPECT_EQ(bob->Chips, 1020);
  // Cards shown with the second hidden (53).
  EXPECT_GE(tap.Index("Cards 2 " + std::to_string(C("Ah")) + " 53 0"), 0);
  EXPECT_TRUE(tap.ChatHas("Starting tournament 77"));
  EXPECT_FALSE(tap.ChatHas("new game"));
  const int started = tap.Index("Dealer: Starting tournament");
  EXPECT_LT(tap.Index("TableHeader"), started);
  EXPECT_LT(tap.Index("LevelTimer 1 No"), started);
  EXPECT_NE(HandCacheGet("1-1").find("Hand #1-1"), std::string::npos) << "the hand cache has the hand";
  const std::string text = Normalized(HistoryFile(), "1-1");
  EXPECT_NE(text.find("Starting tournament 77\n\nHand #"), std::string::npos) << text;
  EXPECT_NE(text.find("Game: NL Hold'em (10+1) - Blinds 10/20"), std::string::npos) << text;
  EXPECT_NE(text.find("Table: T1 - Table 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Seat 3: Cy (1000) - sitting out"), std::string::npos) << text;
  EXPECT_EQ(text.find("Rake ("), std::string::npos) << text;
  ExpectGolden("tourney_first_hand_show_ud", text);

  // The next hand: the count goes on, the tournament is not started again.
  tb->PlayHand();
  EXPECT_EQ(tb->Hand().HandNumber, "2-2");
  EXPECT_EQ(tap.Count("Dealer: Starting tournament"), 1);
  EXPECT_EQ(AllChips(), 3000);
}

// The header goes once the hand's number is drawn: it names the hand being
// dealt (a watcher files the hand's packets under it), as the players' own
// cards and the hand's replay do, hand after hand.
TEST_F(TourneyHands, TheHeaderNamesTheHandBeingDealt) {
  Seat("Ann", 1, 100000);
  Seat("Bob", 2, 100000);
  Seat("Cy", 3, 100000);
  callDown = true;
  std::vector<std::string> headers;
  tap.onHeader = [&] { headers.push_back(tb->GetHandNumber()); };
  for (int h = 1; h <= 20; ++h) {
    headers.clear();
    tap.ownHands.clear();
    tap.replayHands.clear();
    tb->PlayHand();
    const std::string hand = tb->Hand().HandNumber;
    ASSERT_EQ(hand, std::to_string(h) + "-" + std::to_string(h));
    EXPECT_EQ(headers, std::vector<std::string>{hand});
    EXPECT_GE(tap.ownHands.size(), 3u) << hand;
    for (const auto& own : tap.ownHands) EXPECT_EQ(own, hand);
    EXPECT_EQ(tap.replayHands, std::vector<std::string>{hand});
  }
}

// The wait after the hole cards depends on the table's seats and the game's
// family, not on the players dealt in.
TEST_F(TourneyHands, WaitAfterTheHoleCards) {
  struct Case {
    std::string game;
    int seats, players;
    int64_t ms;
  } cases[] = {{"No Limit Hold'em", 9, 9, 1450},
               {"No Limit Hold'em", 9, 2, 1450},
               {"Pot Limit Omaha", 9, 3, 1900},
               {"Limit Stud", 8, 3, 1600},
               {"No Limit Hold'em", 6, 4, 1300}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game + " " + std::to_string(c.seats));
    tabletest::TableEnv e2("W" + std::to_string(++n));
    handtest::HandTap rec;
    auto t = handtest::CaseTable(e2, c.game, c.seats, 1, {10}, {20}, {5}, rec);
    for (int s = 1; s <= c.players; ++s) {
      TTourneyPlayer* p = e2.Entrant("P" + std::to_string(s), 1000);
      p->TableNum = 1;
      t->AssignSeat(s, p);
    }
    clock.Step = nullptr;  // nobody answers: the clock runs out
    t->PlayHand();
    const int deal = rec.Index("Deal ");
    ASSERT_GE(deal, 0);
    EXPECT_EQ(rec.When("HotSeat ", static_cast<size_t>(deal)) - rec.ms[static_cast<size_t>(deal)], c.ms);
    for (int s = 1; s <= c.seats; ++s) t->ClearSeat(s);
  }
}

// A side pot whose contributors all folded (one resigned, one folded to a
// bet) while the short all-in player stays in goes to the nearest contributor
// back from the big blind; nothing vanishes and nothing is handed back.
TEST_F(TourneyHands, FoldedSidePotGoesBackFromTheBigBlind) {
  TTourneyPlayer* cy = Seat("Cy", 1, 1000);   // button
  TTourneyPlayer* ann = Seat("Ann", 2, 15);   // small blind, short
  TTourneyPlayer* bob = Seat("Bob", 3, 1000);  // big blind
  tb->Engine().StackDeck(Deck("Ah Kd 2c As Qd 3d 9c 8c 4s 5d Jh"));
  script[1] = {"Call", "Fold"};
  script[2] = {"Call"};  // all in for 5 more
  script[3] = {"Check", "Bet:50"};
  bool resigned = false;
  onStep = [&] {
    // Bob resigns once Cy has folded on the flop.
    if (!resigned && tb->Hand().Board[0] != kNoCard && cy->Cards[0] == kNoCard) {
      resigned = true;
      tb->QueueAdd("Command=Resign|Player=Bob");
    }
  };
  tb->PlayHand();
  ASSERT_TRUE(resigned);
  // Main pot 45 to Ann; the side pot of 10 (Cy 5, Bob 5) walks back from
  // the big blind (seat 3): seat 2 put nothing in it, seat 1 did.
  const int side = tap.Index("PotAward 2 1 Seat1=10");
  const int main = tap.Index("PotAward 1 1 Seat2=45");
  EXPECT_GE(side, 0);
  EXPECT_GT(main, side);
  EXPECT_EQ(ann->Chips, 45);
  EXPECT_EQ(cy->Chips, 990);
  EXPECT_EQ(bob->KO, "[resigned]");
  EXPECT_EQ(tb->ChipsResigned(), 980);
  EXPECT_TRUE(tb->SeatEmpty(3));
  EXPECT_EQ(AllChips(), 2015);
  EXPECT_EQ(env.Push().EventsWith("returned to its contributors"), 0);
  const std::string text = Normalized(HistoryFile(), tb->Hand().HandNumber);
  ExpectGolden("tourney_folded_side_pot", text);
}

// Three players all in for 100, 300 and 500: side pot then main pot, each
// hand described once, both busted players credited to the winner, the
// winner finished, and one Hand and one TourneyKnockout per bust reach a
// receiver.
TEST_F(TourneyHands, SidePotsBustsAndCallbacks) {
  dvtest::LocalHttpServer srv(env.Folder() + "rec");
  Setting::CallbackURL.SetsValue(srv.Url());
  Setting::CallbackEnable.SetbValue(true);
  Setting::CallbackHand.SetbValue(true);
  Setting::CallbackTourneyKnockout.SetbValue(true);
  TCallbackThread sender;
  TTourneyPlayer* ann = Seat("Ann", 1, 100);
  TTourneyPlayer* bob = Seat("Bob", 2, 300);
  TTourneyPlayer* cy = Seat("Cy", 3, 500);
  // Deal from seat 2: Bob Kc Kd, Cy Ac Ad, Ann Qc Qd.
  tb->Engine().StackDeck(Deck("Kc Ac Qc Kd Ad Qd 2h 7s 9d Jc 4h"));
  script[1] = {"Raise:100"};
  script[2] = {"Raise:300"};
  script[3] = {"Call"};
  tb->PlayHand();
  EXPECT_LT(tap.Index("PotAward 2 1 Seat3=400"), tap.Index("PotAward 1 1 Seat3=300"));
  EXPECT_GE(tap.Index("PotAward 2 1 Seat3=400"), 0);
  int described = 0;
  for (const auto& c : tap.chat) described += c.rfind("Cy shows", 0) == 0;
  EXPECT_EQ(described, 1);
  EXPECT_EQ(ann->KO, "Cy");
  EXPECT_EQ(bob->KO, "Cy");
  EXPECT_EQ(ann->Place, 3);
  EXPECT_EQ(bob->Place, 2);
  EXPECT_EQ(cy->Place, 1);
  EXPECT_EQ(cy->Chips, 900);
  EXPECT_EQ(AllChips(), 900);
  auto reqs = srv.WaitFor(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  reqs = srv.Requests();
  int hands = 0, knockouts = 0;
  for (const auto& r : reqs) {
    std::map<std::string, std::string> f(r.fields.begin(), r.fields.end());
    if (f["Event"] == "Hand") {
      ++hands;
      EXPECT_EQ(f["Type"], "Tourney");
      EXPECT_EQ(f["Table"], "1");
      EXPECT_EQ(f["Name"], "T1");
      EXPECT_EQ(f["Hand"], "1-1");
    }
    if (f["Event"] == "TourneyKnockout") {
      ++knockouts;
      EXPECT_EQ(f["Bounty"], "Cy");
      EXPECT_EQ(f["Hand"], "1-1");
      EXPECT_EQ(f["Place"], f["Player"] == "Ann" ? "3" : "2");
    }
  }
  EXPECT_EQ(hands, 1);
  EXPECT_EQ(knockouts, 2);
  sender.Terminate();
  for (TSysVar* v : {&Setting::CallbackURL, &Setting::CallbackEnable, &Setting::CallbackHand,
                     &Setting::CallbackTourneyKnockout})
    v->SetsValue(v->Default());
  const std::string text = Normalized(HistoryFile(), "1-1");
  ExpectGolden("tourney_side_pots_busts", text);
}

// A 101-chip pot split by two equal hands: 50 each and the odd chip to the
// first winner after the button.
TEST_F(TourneyHands, OddChipOfASplitPot) {
  SetLevels({10}, {20}, {1});
  TTourneyPlayer* ann = Seat("Ann", 1, 1000);
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);
  TTourneyPlayer* cy = Seat("Cy", 3, 1000);
  tb->Engine().StackDeck(Deck("8h 2s 4h 8s 3h 5s Ac Kd Qh Js Tc"));
  script[1] = {"Raise:44", "Check", "Check", "Check"};
  script[2] = {"Fold"};
  script[3] = {"Call", "Check", "Check", "Check"};
  tb->PlayHand();
  const int award = tap.Index("PotAward 1 1 Seat1=50");
  ASSERT_GE(award, 0);
  EXPECT_NE(tap.events[static_cast<size_t>(award)].find(" Seat3=51"), std::string::npos);
  EXPECT_EQ(ann->Chips, 1005);
  EXPECT_EQ(cy->Chips, 1006);
  EXPECT_EQ(bob->Chips, 989);
  EXPECT_EQ(AllChips(), 3000);
}

// A pause during a turn: the clock shows 0 and the level timer pauses; the
// turn stands still and no command is served until the pause ends; then the
// queued answer is taken and the turn goes on where it was.
TEST_F(TourneyHands, PauseHoldsTheTurnUnserved) {
  TTourneyPlayer* ann = Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  script[1] = {"Check", "Check", "Check"};
  script[2] = {"Check", "Check", "Check", "Check"};
  int64_t pausedAt = -1;
  bool servedWhilePaused = false;
  onStep = [&] {
    if (pausedAt < 0 && tap.offered[1]) {
      tap.offered[1] = false;
      pausedAt = clock.NowMs();
      env.T().SetGameStatus(tsPaused);
      tb->QueueAdd("Command=ButtonClick|Player=Ann|Button=Call|Amount=0");
      return;
    }
    if (pausedAt >= 0 && env.T().GameStatus() == tsPaused) {
      if (tb->QueueEmpty() || !ann->Button.empty()) servedWhilePaused = true;
      if (clock.NowMs() - pausedAt >= 60000) env.T().SetGameStatus(tsPlaying);
    }
  };
  tb->PlayHand();
  ASSERT_GE(pausedAt, 0);
  EXPECT_FALSE(servedWhilePaused);
  EXPECT_EQ(ann->SitoutStart, TDateTime{}) << "a minute's pause is no time-out";
  const int paused = tap.Index("LevelTimer 1 Yes");
  ASSERT_GE(paused, 0);
  EXPECT_EQ(tap.events[static_cast<size_t>(paused - 1)], "TimeLeft 1 0");
  EXPECT_GT(tap.Index("LevelTimer 1 No", static_cast<size_t>(paused)), paused);
  EXPECT_EQ(AllChips(), 2000);
}

// A close during a turn (the tournament closing, or the table's thread asked
// to stop) ends the hand at once: the seat takes no action, nothing is paid,
// and the chips stay on the table (stacks, bets and pots).
TEST_F(TourneyHands, CloseMidTurnEndsTheHandWithChipsLeft) {
  for (bool stopThread : {false, true}) {
    SCOPED_TRACE(stopThread ? "thread stop" : "tsClosing");
    tabletest::TableEnv e2(stopThread ? "C2" : "C1");
    handtest::HandTap rec;
    auto t = handtest::CaseTable(e2, "No Limit Hold'em", 9, 20, {10}, {20}, {0}, rec);
    TTourneyPlayer* a = e2.Entrant("A", 1000);
    TTourneyPlayer* b = e2.Entrant("B", 1000);
    t->AssignSeat(1, a);
    t->AssignSeat(2, b);
    clock.Step = [&] {
      if (rec.offered[1]) {
        rec.offered[1] = false;
        if (stopThread)
          t->StopThread();
        else
          e2.T().SetGameStatus(tsClosing);
      }
    };
    t->PlayHand();
    clock.Step = nullptr;
    EXPECT_EQ(rec.Count("PotAward"), 0);
    EXPECT_EQ(rec.Count("Replay"), 0);
    EXPECT_EQ(a->Action, paNone);
    TMoney chips = a->Chips + a->Bet + b->Chips + b->Bet;
    for (int k = 1; k <= kPotSlots; ++k) chips += t->Hand().Pot[static_cast<size_t>(k)];
    EXPECT_EQ(chips, 2000);
    EXPECT_EQ(a->Bet + b->Bet, 30) << "the blinds are still in front of the seats";
    t->ClearSeat(1);
    t->ClearSeat(2);
  }
}

// A reconnect during his turn: the player's cards first, then his sit-out
// box, then the turn resends his offer; a sitting-out player is offered
// "Ready" instead.
TEST_F(TourneyHands, ReconnectSendsCardsFirst) {
  Seat("Ann", 1, 1000);
  Seat("Bob", 2, 1000);
  Seat("Cy", 3, 1000, true);
  tb->Engine().StackDeck(Deck("Ah Kd 2c Qs 7h 3d"));
  bool sent = false;
  onStep = [&] {
    if (!sent && tap.offered[1]) {
      sent = true;
      tb->QueueAdd("Command=Reconnect|Player=Ann");
      tb->QueueAdd("Command=Reconnect|Player=Cy");
    }
  };
  script[1] = {"", "Fold"};
  script[2] = {"Fold"};
  tb->PlayHand();
  ASSERT_TRUE(sent);
  const int first = tap.Index("Buttons 1 Fold");
  const std::string own = "ECards 1 " + std::to_string(C("2c")) + " " + std::to_string(C("3d")) + " 0 0 0 0";
  const int cards = tap.Index(own, static_cast<size_t>(first));
  ASSERT_GT(cards, first);
  const int box = tap.Index("SitOut 1 Yes", static_cast<size_t>(cards));
  EXPECT_GT(box, cards);
  EXPECT_GT(tap.Index("Buttons 1 Fold", static_cast<size_t>(box)), box) << "the offer resent";
  EXPECT_GT(tap.Index("Buttons 3 /Ready/", static_cast<size_t>(cards)), cards);
  EXPECT_GE(tap.Index("SitOut 3 No", static_cast<size_t>(cards)), 0);
  EXPECT_EQ(AllChips(), 3000);
}

// A level's stakes made playable and announced once, at its first hand.
TEST_F(TourneyHands, LevelStakesMadePlayableAndAnnouncedOnce) {
  struct Case {
    std::string game;
    TMoney sb, bb, ante, bi;
    std::string announce;  // the dealer's line
    TMoney wantSB, wantBB, wantAnte, wantBI;
  } cases[] = {
      {"No Limit Hold'em", 0, 0, 0, 0, "New Blinds: 1 / 2", 1, 2, 0, 0},
      {"No Limit Hold'em", 10, 20, 5, 0, "New Blinds: 10 / 20  Ante: 5", 10, 20, 5, 0},
      {"Limit Hold'em", 10, 20, 0, 0, "New Stakes: 20 / 40", 10, 20, 0, 0},
      {"Limit Stud", 0, 10, 0, 0, "New Stakes: 10 / 20  Ante: 1", 0, 10, 1, 1},
      {"No Limit 6+Hold'em", 0, 0, 0, 0, "New Blinds: 0 / 0  Ante: 1", 0, 1, 1, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game + " " + c.announce);
    tabletest::TableEnv e2("L" + std::to_string(++n));
    e2.T().SetBringInPercent(static_cast<int32_t>(c.bi));
    handtest::HandTap rec;
    auto t = handtest::CaseTable(e2, c.game, 6, 1, {c.sb, c.sb}, {c.bb, c.bb}, {c.ante, c.ante}, rec);
    TMoney issued = 0;
    std::vector<TTourneyPlayer*> ps;
    for (int s = 1; s <= 3; ++s) {
      TTourneyPlayer* p = e2.Entrant("P" + std::to_string(s), 500);
      issued += 500;
      p->TableNum = 1;
      t->AssignSeat(s, p);
      ps.push_back(p);
    }
    clock.Step = nullptr;
    t->PlayHand();
    EXPECT_TRUE(rec.ChatHas(c.announce));
    EXPECT_EQ(t->Stakes().SmallBlind, c.wantSB);
    EXPECT_EQ(t->Stakes().BigBlind, c.wantBB);
    EXPECT_EQ(t->Stakes().Ante, c.wantAnte);
    EXPECT_EQ(t->Stakes().BringIn, c.wantBI);
    t->PlayHand();
    int said = 0;
    for (const auto& l : rec.chat) said += l.find("New ") == 0;
    EXPECT_EQ(said, 1) << "once per level";
    // The next level is announced at its first hand.
    e2.T().SetLevel(2);
    t->PlayHand();
    said = 0;
    for (const auto& l : rec.chat) said += l.find("New ") == 0;
    EXPECT_EQ(said, 2);
    TMoney chips = 0;
    for (TTourneyPlayer* p : ps) chips += p->Chips;
    EXPECT_EQ(chips, issued);
    for (int s = 1; s <= 6; ++s) t->ClearSeat(s);
  }
}

// Sitting-out blinds above a short all-in player: the sitting-out seats fold
// (the big blind at the round's end), the all-in player wins what he can
// match, and the rest of the blinds goes back as uncalled - nothing vanishes.
// A sitting-out seat all in from its blind is folded too, and busts.
TEST_F(TourneyHands, SittingOutBlindsAboveAShortAllIn) {
  struct Case {
    TMoney annChips, bobChips, cyChips;
    bool cySittingOut;
    TMoney annAfter, bobAfter, cyAfter;
  } cases[] = {
      // Ann (button, first) all in for 5; Bob 10 and Cy 20 sitting out.
      {5, 1000, 1000, true, 15, 995, 995},
      // Cy sitting out all in with his 15-chip big blind: Ann calls, Bob
      // folds, Cy is folded at the round's end and busts.
      {1000, 1000, 15, true, 1025, 990, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(++n);
    tabletest::TableEnv e2("S" + std::to_string(n));
    handtest::HandTap rec;
    auto t = handtest::CaseTable(e2, "No Limit Hold'em", 9, 1, {10}, {20}, {0}, rec);
    auto seat = [&](const std::string& name, int s, TMoney chips, bool out) {
      TTourneyPlayer* p = e2.Entrant(name, chips);
      p->TableNum = 1;
      p->LastChips = chips;
      if (out) p->SitoutStart = clock.Wall() + std::chrono::milliseconds(1);
      t->AssignSeat(s, p);
      return p;
    };
    TTourneyPlayer* ann = seat("Ann", 1, c.annChips, false);
    TTourneyPlayer* bob = seat("Bob", 2, c.bobChips, true);
    TTourneyPlayer* cy = seat("Cy", 3, c.cyChips, c.cySittingOut);
    clock.Step = [&] {
      if (rec.offered[1]) {
        rec.offered[1] = false;
        t->QueueAdd("Command=ButtonClick|Player=Ann|Button=Call|Amount=0");
      }
    };
    t->PlayHand();
    clock.Step = nullptr;
    EXPECT_EQ(ann->Chips, c.annAfter);
    EXPECT_EQ(bob->Chips, c.bobAfter);
    EXPECT_EQ(cy->Chips, c.cyAfter);
    EXPECT_EQ(ann->Chips + bob->Chips + cy->Chips, c.annChips + c.bobChips + c.cyChips);
    if (c.cyAfter == 0) {
      EXPECT_TRUE(t->SeatEmpty(3));
      EXPECT_EQ(cy->KO, "Ann");
    }
    for (int s = 1; s <= 9; ++s) t->ClearSeat(s);
  }
}

// The engine's betting and showdown rules at the tournament table: the
// fixed-limit cap, a stud completion from the bring-in, razz masks, a hi-lo
// pot of 101 (51 high, 50 low), a small blind above a stack.
TEST_F(TourneyHands, LimitCapStudCompletionRazzMasksHiLoAndShortBlind) {
  struct Case {
    std::string name, game;
    std::vector<TMoney> ante;
    std::string deck;
    std::map<int, std::deque<std::string>> script;
    TMoney bobChips;
    std::function<void(handtest::HandTap&, const std::string&)> check;
  } cases[] = {
      {"limit cap", "Limit Hold'em", {0}, "", {{1, {"Raise:40", "Call"}}, {2, {"Raise:60", "Call"}}, {3, {"Raise:80"}}}, 1000,
       [](handtest::HandTap& tap, const std::string&) {
         // Seat 1 faces the third raise with three bettors: no fourth.
         ASSERT_GE(tap.buttons[1].size(), 2u);
         EXPECT_EQ(tap.buttons[1][1].Button3, "");
         EXPECT_EQ(tap.buttons[1][1].Call, 40);
       }},
      {"stud completion", "Limit Stud", {5}, "", {}, 1000,
       [](handtest::HandTap& tap, const std::string& text) {
         EXPECT_NE(text.find(" brings in for "), std::string::npos) << text;
         // The seat after the bring-in may complete to one small bet.
         for (int s = 1; s <= 3; ++s)
           for (const auto& b : tap.buttons[s])
             if (b.Button1 == "Fold" && b.Button3 == "Raise" && b.Call == 2) {
               EXPECT_EQ(b.MinRaise, 20);
               return;
             }
         ADD_FAILURE() << "no completion offered";
       }},
      {"stud double bet", "Limit Stud", {5}, "Ah 3h 4h Qs 6c 7c Kc 2c 5d Kd 8s 9s", {}, 1000,
       [](handtest::HandTap& tap, const std::string&) {
         // Seat 1 shows a pair of kings on fourth street: the big bet too.
         EXPECT_TRUE(tap.ChatHas("Pair on board"));
         bool offered = false;
         for (const auto& b : tap.buttons[1])
           if (!b.Button4.empty()) {
             offered = true;
             EXPECT_EQ(b.MaxRaise - b.MinRaise, 20);
           }
         EXPECT_TRUE(offered);
       }},
      {"razz masks", "Limit Razz", {5}, "", {}, 1000,
       [](handtest::HandTap& tap, const std::string&) {
         const int a = tap.Index("PotAward 1 1");
         ASSERT_GE(a, 0);
         EXPECT_NE(tap.events[static_cast<size_t>(a)].find(" Mask"), std::string::npos);
       }},
      {"hi-lo 101", "Pot Limit Omaha Hi-Lo", {1}, "Jc 2c Ks Jd 3d Kh Tc 9s Qs Td 9h Qh Ac 4d 7h Kd 8s",
       {{1, {"Raise:44", "Check", "Check", "Check"}}, {2, {"Fold"}}, {3, {"Call", "Check", "Check", "Check"}}}, 1000,
       [](handtest::HandTap& tap, const std::string&) {
         const int a = tap.Index("PotAward 1 1 Seat1=51");
         ASSERT_GE(a, 0);
         EXPECT_NE(tap.events[static_cast<size_t>(a)].find(" Seat3=50"), std::string::npos);
       }},
      {"small blind above a stack", "No Limit Hold'em", {0}, "", {}, 5,
       [](handtest::HandTap&, const std::string& text) {
         EXPECT_NE(text.find("Bob posts small blind 5 (All-in)"), std::string::npos) << text;
       }},
  };
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    tabletest::TableEnv e2("G" + std::to_string(++n));
    e2.T().SetBringInPercent(10);
    handtest::HandTap rec;
    auto t = handtest::CaseTable(e2, c.game, 8, 20, {10}, {20}, c.ante, rec);
    TMoney issued = 0;
    std::vector<TTourneyPlayer*> ps;
    for (int s = 1; s <= 3; ++s) {
      TTourneyPlayer* p = e2.Entrant(s == 1 ? "Ann" : s == 2 ? "Bob" : "Cy", s == 2 ? c.bobChips : 1000);
      issued += p->Chips;
      p->TableNum = 1;
      t->AssignSeat(s, p);
      ps.push_back(p);
    }
    if (!c.deck.empty()) t->Engine().StackDeck(Deck(c.deck));
    // Scripted answers first, then check, call or bring in.
    std::map<int, std::deque<std::string>> left = c.script;
    clock.Step = [&] {
      for (auto& [seat, waiting] : rec.offered) {
        if (!waiting || rec.buttons[seat].empty()) continue;
        waiting = false;
        const TButtonsPacket& b = rec.buttons[seat].back();
        std::string step = b.Button1 == "Bring" ? "Bring" : b.Button2;
        if (!left[seat].empty()) {
          step = left[seat].front();
          left[seat].pop_front();
        }
        if (step.empty() || b.Button1 == "Muck") continue;
        std::string button = step, amount;
        if (const size_t colon = step.find(':'); colon != std::string::npos) {
          button = step.substr(0, colon);
          amount = CurrToText(WholeMoney(std::stoll(step.substr(colon + 1))));
        }
        t->QueueAdd("Command=ButtonClick|Player=" + ps[static_cast<size_t>(seat - 1)]->Player +
                    "|Button=" + button + "|Amount=" + amount);
      }
    };
    t->PlayHand();
    clock.Step = nullptr;
    std::string text;
    for (const auto& f : std::filesystem::directory_iterator(e2.Folder() + "HandHistory"))
      text += tabletest::ReadAll(f.path().string());
    c.check(rec, text);
    TMoney chips = 0;
    for (TTourneyPlayer* p : ps) chips += p->Chips;
    EXPECT_EQ(chips, issued);
    for (int s = 1; s <= 8; ++s) t->ClearSeat(s);
  }
}

// No-shows at the end of a hand, while the tournament ejects them: an absent
// player (never answered) is removed with his seat and his chips set apart;
// one who pressed a button during the hand is present and stays.
TEST_F(TourneyHands, NoShowsRemovedAtTheEndOfAHand) {
  env.T().SetEjectNoShows(true);
  TTourneyPlayer* ann = Seat("Ann", 1, 1000);
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);
  TTourneyPlayer* cy = Seat("Cy", 3, 1000, true);
  bob->NoShow = true;
  cy->NoShow = true;
  script[1] = {"Fold"};
  script[2] = {"Call", "Muck"};
  tb->PlayHand();
  EXPECT_FALSE(tb->SeatEmpty(1));
  EXPECT_FALSE(tb->SeatEmpty(2)) << "he answered: present";
  EXPECT_FALSE(bob->NoShow);
  EXPECT_TRUE(tb->SeatEmpty(3));
  EXPECT_EQ(cy->KO, "[removed]");
  const int removed = tap.Index("System: Absent player Cy removed from tournament");
  ASSERT_GE(removed, 0);
  EXPECT_GT(tap.Index("FoldCards 3", static_cast<size_t>(removed)), removed);
  EXPECT_EQ(env.T().NoShowChips(), cy->Chips);
  EXPECT_EQ(ann->Chips + bob->Chips + cy->Chips, 3000);
  EXPECT_EQ(AllChips(), 3000);
  // Named before the summary block, which still lists his seat.
  const std::string text = HistoryFile();
  const size_t line = text.find("Absent player Cy removed from tournament");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_LT(line, text.find("** Summary **")) << text;
  EXPECT_NE(text.find("Seat 3: Cy (", text.find("** Summary **")), std::string::npos) << text;
}

// Random bots through a mixed rotation (the tournament's next game every few
// hands, levels rising): after every hand the chips are all there (in play,
// finished or resigned), every pot is paid, and no card was dealt twice -
// nor to two seats, nor to a seat and the board.
TEST_F(TourneyHands, RandomBotsThroughAMixedRotation) {
  const std::vector<std::string> games = {"No Limit Hold'em", "Limit Stud Hi-Lo", "Pot Limit Omaha Hi-Lo",
                                          "Limit Razz", "Pot Limit Courchevel", "No Limit 6+Hold'em",
                                          "Limit Omaha-5"};
  env.T().SetGameType("Mixed");
  {
    TWriteGuard g(env.T().TrnyLock());
    env.T().GameList.Clear();
    for (const auto& gname : games) env.T().GameList.Add(gname);
    env.T().GameListIndex = 0;
  }
  SetLevels({5, 10, 25, 50, 100, 200}, {10, 20, 50, 100, 200, 400}, {1, 2, 5, 10, 25, 50});
  env.T().SetTurnClock(2);
  Table(6);
  std::mt19937 rng(4242);
  TMoney issued = 0;
  for (int s = 1; s <= 6; ++s) {
    Seat("B" + std::to_string(s), s, 3000 + static_cast<TMoney>(rng() % 3000), rng() % 5 == 0);
    issued += tb->SeatPlayer(s)->Chips;
  }
  onStep = [&] {
    const int turn = tb->Hand().Turn;
    TTourneyPlayer* p = turn > 0 ? tb->SeatPlayer(turn) : nullptr;
    if (!p || !tap.offered[turn] || tap.buttons[turn].empty() || rng() % 10 != 0) return;
    tap.offered[turn] = false;
    const TButtonsPacket& b = tap.buttons[turn].back();
    const unsigned r = rng() % 100;
    std::string button = b.Button1 == "Bring" ? "Bring" : b.Button2, amount;
    if (!b.Button3.empty() && r < 15) {
      button = b.Button3;
      const TMoney span = std::max<TMoney>(0, b.MaxRaise - b.MinRaise);
      amount = CurrToText(WholeMoney(b.MinRaise + (span > 0 ? static_cast<TMoney>(rng() % (span + 1)) : 0)));
    } else if (r > 95 && b.Button1 == "Fold") {
      button = "Fold";
    }
    tb->QueueAdd("Command=ButtonClick|Player=" + p->Player + "|Button=" + button + "|Amount=" + amount);
  };
  // Every contested pot is paid to the hands the brute-force oracle ranks
  // best (high, and low where a low qualifies).
  int judged = 0;
  tap.onAward = [&](int pot, const std::vector<TPotAwardLine>& lines) {
    const std::string game = tb->CurrentGame();
    auto has = [&](const char* w) { return game.find(w) != std::string::npos; };
    const bool razz = has("Razz"), stud = has("Stud") || razz, omaha = has("Omaha") || has("Courchevel");
    const bool hilo = has("Hi-Lo"), six = IsSixPlusHoldem(game);
    const int holeCount = has("Omaha-6") ? 6 : (has("Omaha-5") || has("Courchevel")) ? 5 : 4;
    const TBoardCards& b = tb->Hand().Board;
    std::map<int, int32_t> hi, lo;
    for (int n = 1; n <= tb->SeatCount(); ++n) {
      TTourneyPlayer* p = tb->SeatPlayer(n);
      if (!p || !InHand(*p) || p->Pots < pot) continue;
      const THoleCards& c = p->Cards;
      if (stud) {
        hi[n] = razz ? 0 : OracleBestHigh(c.data(), 7, false);
        int32_t low = kNoLowValue;
        if (razz) {
          low = OracleBestRazz(c.data(), 7);
        } else if (hilo) {
          TCard five[5];
          for (int x = 0; x < 7; ++x)
            for (int y = x + 1; y < 7; ++y) {
              int k = 0;
              for (int i = 0; i < 7; ++i)
                if (i != x && i != y) five[k++] = c[static_cast<size_t>(i)];
              low = std::min(low, OracleLowFive(five));
            }
        }
        lo[n] = low;
      } else if (omaha) {
        hi[n] = OracleOmahaHigh(b, c.data(), holeCount);
        lo[n] = hilo ? OracleOmahaLow(b, c.data(), holeCount) : kNoLowValue;
      } else {
        TCard seven[7] = {b[0], b[1], b[2], b[3], b[4], c[0], c[1]};
        hi[n] = OracleBestHigh(seven, 7, six);
        lo[n] = kNoLowValue;
      }
    }
    if (hi.size() < 2) return;  // uncontested
    int32_t bestHi = 0, bestLo = kNoLowValue;
    for (const auto& [n, v] : hi) bestHi = std::max(bestHi, v);
    for (const auto& [n, v] : lo) bestLo = std::min(bestLo, v);
    std::set<int> want, paid;
    for (const auto& [n, v] : hi) {
      if (!razz && v == bestHi) want.insert(n);
      if (bestLo != kNoLowValue && lo[n] == bestLo) want.insert(n);
    }
    for (const auto& l : lines) paid.insert(l.Seat);
    EXPECT_EQ(paid, want) << game << " pot " << pot;
    ++judged;
  };
  std::set<std::string> seen;
  int hands = 0;
  while (tb->Players(false) > 1 && hands < 150) {
    if (hands % 3 == 2) env.T().NextGame();
    if (hands % 30 == 29) env.T().SetLevel(std::min(6, env.T().Level() + 1));
    tap.Clear();
    tb->PlayHand();
    ++hands;
    seen.insert(tb->CurrentGame());
    ASSERT_EQ(AllChips(), issued) << tb->CurrentGame() << " hand " << hands;
    for (int k = 1; k <= kPotSlots; ++k) ASSERT_EQ(tb->Hand().Pot[static_cast<size_t>(k)], 0) << "pot " << k;
    std::map<int, int> holders;
    for (const auto& [seatNo, cards] : tap.own)
      for (int c : cards) ++holders[c];
    for (const auto& [c, count] : holders) {
      ASSERT_EQ(count, 1) << tb->CurrentGame() << " card " << CardText(c) << " at two seats";
      ASSERT_EQ(tap.board.count(c), 0u) << tb->CurrentGame() << " card " << CardText(c) << " private and shared";
    }
  }
  EXPECT_GE(seen.size(), games.size()) << "the rotation reached every game";
  EXPECT_GE(judged, 5) << "showdowns were judged in " << hands << " hands";
}

// A bust by two winners of the same pot is credited to the one with the
// higher LastPosition: the first after the button.
TEST_F(TourneyHands, SplitPotKnockoutGoesToTheFirstAfterTheButton) {
  TTourneyPlayer* ann = Seat("Ann", 1, 1000);  // button
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);  // small blind
  TTourneyPlayer* cy = Seat("Cy", 3, 20);      // big blind, all in
  tb->Engine().StackDeck(Deck("As 2s Ah 9d 3h 9c Kc Kd 7h 4s 5c"));
  script[1] = {"Call", "Check", "Check", "Check"};
  script[2] = {"Call", "Check", "Check", "Check"};
  tb->PlayHand();
  EXPECT_GE(tap.Index("PotAward 1 1 Seat1=30"), 0);
  EXPECT_TRUE(tb->SeatEmpty(3));
  EXPECT_EQ(cy->KO, "Bob");
  EXPECT_GT(bob->LastPosition, ann->LastPosition);
  EXPECT_EQ(tb->Knocker(3), 2);
  EXPECT_EQ(AllChips(), 2020);
}

// Players moved in: one between the big blind and the button is dealt in at
// once and may post the big blind; one between the button and the small
// blind sits the hand out ("plays after the button") and the small blind
// passes him by. No chip of his moves.
TEST_F(TourneyHands, MovedPlayersAroundTheButton) {
  Seat("Ann", 1, 1000);                         // the button
  TTourneyPlayer* bob = Seat("Bob", 2, 1000);  // moved, before the small blind
  Seat("Cy", 3, 1000);
  TTourneyPlayer* dee = Seat("Dee", 4, 1000);  // moved, after the small blind
  Seat("Eve", 5, 1000);
  bob->Moved = true;
  dee->Moved = true;
  script[5] = {"Fold"};
  script[1] = {"Fold"};
  script[3] = {"Fold"};
  tb->PlayHand();
  EXPECT_TRUE(tap.ChatHas("Bob plays after the button"));
  EXPECT_EQ(tap.Index("ECards 2"), -1) << "not dealt in";
  EXPECT_GE(tap.Index("ECards 4"), 0);
  EXPECT_EQ(bob->Chips, 1000);
  EXPECT_EQ(dee->Chips, 1010) << "his big blind won the small one";
  const std::string text = HistoryFile();
  EXPECT_NE(text.find("Cy posts small blind 10"), std::string::npos) << text;
  EXPECT_NE(text.find("Dee posts big blind 20"), std::string::npos) << text;
  // He is named after the seat lines and the button, before the blinds.
  const size_t after = text.find("Bob plays after the button");
  ASSERT_NE(after, std::string::npos) << text;
  EXPECT_LT(text.find("Seat 5: Eve"), after) << text;
  EXPECT_LT(text.find("Ann has the dealer button"), after) << text;
  EXPECT_LT(after, text.find("Cy posts small blind 10")) << text;
  EXPECT_EQ(AllChips(), 5000);
}

}  // namespace
