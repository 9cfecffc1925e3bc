// Scripted hands at a tournament table on the manual clock: a recording tap
// that sees every packet of the hand (as one text line each, with the clock
// at that moment), a counting hand-number source, stacked decks, and players
// who answer their offers from a script, as their ButtonClick commands would
// arrive between the table's 10 ms passes.
//
// Single-threaded: the table's PlayHand runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "server/core/clock.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/core/replay_record.h"
#include "server/ring/tests/support/stacked_deck.h"
#include "server/tournaments/tests/support/table_test_env.h"

namespace handtest {

using ::C;
using ::Deck;

class HandTap : public TTourneyHandTap {
 public:
  std::vector<std::string> events;
  std::vector<int64_t> ms;
  std::vector<std::string> chat;  // slot 0
  std::map<int, bool> offered;    // an offer awaits the seat's answer
  std::map<int, std::vector<TButtonsPacket>> buttons;
  std::map<int, std::set<int>> own;  // cards each seat was shown privately
  std::set<int> board;               // community cards dealt
  void Clear() {
    events.clear();
    ms.clear();
    chat.clear();
    own.clear();
    board.clear();
  }

  void Push(const std::string& e) {
    events.push_back(e);
    ms.push_back(Clock().NowMs());
  }
  int64_t When(const std::string& prefix, size_t from = 0) const {
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].compare(0, prefix.size(), prefix) == 0) return ms[i];
    return -1;
  }
  int Count(const std::string& prefix) const {
    int c = 0;
    for (const auto& e : events) c += e.compare(0, prefix.size(), prefix) == 0;
    return c;
  }
  int Index(const std::string& prefix, size_t from = 0) const {
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
  }
  bool ChatHas(const std::string& part) const {
    for (const auto& c : chat)
      if (c.find(part) != std::string::npos) return true;
    return false;
  }

  void LevelTimer(int Level, bool Pause) override {
    Push("LevelTimer " + std::to_string(Level) + (Pause ? " Yes" : " No"));
  }
  std::function<void()> onHeader;      // when the header goes
  std::vector<std::string> ownHands;   // the hand number of each ECards
  std::vector<std::string> replayHands;  // the hand number of each Replay
  std::string replayData;                // the last Replay's Data (slot 0)
  void TableHeader() override {
    Push("TableHeader");
    if (onHeader) onHeader();
  }
  void Dealer(int s) override { Push("Dealer " + std::to_string(s)); }
  void HotSeat(int s) override { Push("HotSeat " + std::to_string(s)); }
  void Bet(int s, TMoney b) override { Push("Bet " + std::to_string(s) + " " + std::to_string(b)); }
  void ActionChips(int s, const std::string&, TMoney chips, int, TPlayerAction a1, TPlayerAction a2) override {
    Push("ActionChips " + std::to_string(s) + " " + std::to_string(chips) + " " + std::to_string(a1) + " " +
         std::to_string(a2));
  }
  void BetCollection(int pot, const std::vector<std::pair<int, TMoney>>& lines) override {
    std::string e = "BetCollection " + std::to_string(pot);
    for (const auto& [s, a] : lines) e += " Seat" + std::to_string(s) + "=" + std::to_string(a);
    Push(e);
  }
  // Before the pot is paid (the seats still hold their cards).
  std::function<void(int Pot, const std::vector<TPotAwardLine>& Lines)> onAward;
  void PotAward(int pot, int board, const std::vector<TPotAwardLine>& lines) override {
    if (onAward) onAward(pot, lines);
    std::string e = "PotAward " + std::to_string(pot) + " " + std::to_string(board);
    for (const auto& l : lines) {
      e += " Seat" + std::to_string(l.Seat) + "=" + std::to_string(l.Amount);
      if (!l.Mask.empty()) e += " Mask" + std::to_string(l.Seat) + "=" + l.Mask;
    }
    Push(e);
  }
  void Cards(int s, const THoleCards& c) override {
    std::string e = "Cards " + std::to_string(s);
    for (TCard x : c) e += " " + std::to_string(x);
    Push(e);
  }
  void ECards(int s, const THoleCards& c, const std::string& hand) override {
    ownHands.push_back(hand);
    std::string e = "ECards " + std::to_string(s);
    for (TCard x : c) {
      e += " " + std::to_string(x);
      if (x != kNoCard && x != 53) own[s].insert(x);
    }
    Push(e);
  }
  void FoldCards(int s, bool ghost) override { Push("FoldCards " + std::to_string(s) + (ghost ? " ghost" : "")); }
  void Deal(const std::string& digits) override { Push("Deal " + digits); }
  void PreFlop(TCard a) override { board.insert(a); }
  void Flop(int, bool, TCard a, TCard b, TCard c) override {
    for (TCard x : {a, b, c})
      if (x != kNoCard) board.insert(x);
    Push("Flop");
  }
  void Turn(int, TCard c) override {
    board.insert(c);
    Push("Turn");
  }
  void River(int, TCard c) override {
    if (c != kNoCard) board.insert(c);
    Push("River");
  }
  void Street(int street, const std::array<TCard, 8>&) override { Push("Street " + std::to_string(street)); }
  void Buttons(int s, const TButtonsPacket& p) override {
    Push("Buttons " + std::to_string(s) + " " + p.Button1 + "/" + p.Button2 + "/" + p.Button3);
    buttons[s].push_back(p);
    offered[s] = !p.Button1.empty();
  }
  void Clear(int s) override { Push("Clear " + std::to_string(s)); }
  void TimeLeft(int s, bool beep, int secs) override {
    Push("TimeLeft " + std::to_string(s) + " " + std::to_string(secs) + (beep ? " beep" : ""));
  }
  void SitOut(int s, bool show) override { Push("SitOut " + std::to_string(s) + (show ? " Yes" : " No")); }
  void Chat(bool dealer, const TLangTexts& t, bool, bool) override {
    chat.push_back(t[0]);
    Push(std::string(dealer ? "Dealer: " : "System: ") + t[0]);
  }
  void Replay(const TReplayRec& r) override {
    replayHands.push_back(r.Hand);
    replayData = ReplayToJSON(r, 0);
    Push("Replay");
  }
};

// A tournament of its own for one case of a table: its game, seats a table,
// turn clock and levels (small blind, big blind, ante per level).
inline std::shared_ptr<TTourneyTableImpl> CaseTable(tabletest::TableEnv& E, const std::string& Game, int Seats,
                                                    int TurnClock, std::vector<TMoney> SB, std::vector<TMoney> BB,
                                                    std::vector<TMoney> Ante, HandTap& Tap) {
  E.T().SetGameType(Game);
  E.T().SetSeatsPerTable(Seats);
  E.T().SetTurnClock(TurnClock);
  E.T().SetLevel(1);
  {
    TWriteGuard g(E.T().TrnyLock());
    E.T().MaxLevel = static_cast<int32_t>(SB.size());
    E.T().SmallBlinds = std::move(SB);
    E.T().BigBlinds = std::move(BB);
    E.T().Antes = std::move(Ante);
  }
  auto t = E.Table();
  t->SetHandTap(&Tap);
  return t;
}

// The manual clock with a step run after every wait.
struct StepClock : TManualClock {
  std::function<void()> Step;
  void SleepMs(int64_t Ms) override {
    TManualClock::SleepMs(Ms);
    if (Step) Step();
  }
};

struct TourneyHandFixture : ::testing::Test {
  struct Numbers {
    Numbers() {
      // The source is copied at each shuffle: the count lives outside it.
      SetHandNumberSource([n = std::make_shared<int64_t>(0)] { return ++*n; });
    }
    ~Numbers() { SetHandNumberSource(nullptr); }
  } numbers;
  StepClock clock;
  TScopedClock scoped{&clock};
  tabletest::TableEnv env;
  std::shared_ptr<TTourneyTableImpl> tb;
  HandTap tap;
  // Per seat the answers to its offers, in order: "Call", "Check", "Fold",
  // "Raise:50", "Bet:50", "Bring", "Show:ud", "Muck", "" (let the clock run).
  std::map<int, std::deque<std::string>> script;
  std::function<void()> onStep;  // more arrivals between passes
  bool callDown = false;          // seats without a script check, call or bring in

  void SetUp() override {
    env.T().SetTurnClock(20);
    env.T().SetTurnWarning(10);
    env.T().SetLevel(1);
    SetLevels({10, 20}, {20, 40}, {0, 5});
    clock.Step = [this] { Answer(); };
  }
  void TearDown() override {
    clock.Step = nullptr;
    if (tb)
      for (int s = 1; s <= tb->SeatCount(); ++s) tb->ClearSeat(s);
  }
  void SetLevels(std::vector<TMoney> SB, std::vector<TMoney> BB, std::vector<TMoney> Ante) {
    TWriteGuard g(env.T().TrnyLock());
    env.T().SmallBlinds = std::move(SB);
    env.T().BigBlinds = std::move(BB);
    env.T().Antes = std::move(Ante);
    env.T().MaxLevel = static_cast<int32_t>(env.T().SmallBlinds.size());
  }
  std::shared_ptr<TTourneyTableImpl>& Table(int SeatsPerTable = 9) {
    env.T().SetSeatsPerTable(SeatsPerTable);
    tb = env.Table();
    tb->SetHandTap(&tap);
    return tb;
  }
  TTourneyPlayer* Seat(const std::string& Name, int SeatNum, TMoney Chips, bool SittingOut = false) {
    if (!tb) Table();
    TTourneyPlayer* p = env.Entrant(Name, Chips);
    p->TableNum = 1;
    p->SeatNum = SeatNum;
    p->Status = ssPlaying;
    p->LastChips = Chips;
    if (SittingOut) p->SitoutStart = clock.Wall() + std::chrono::milliseconds(1);
    tb->AssignSeat(SeatNum, p);
    return p;
  }
  void Answer() {
    if (onStep) onStep();
    for (auto& [seat, waiting] : tap.offered) {
      if (!waiting) continue;
      auto it = script.find(seat);
      TTourneyPlayer* p = tb->SeatPlayer(seat);
      if (!p) continue;
      std::string step;
      if (it != script.end() && !it->second.empty()) {
        step = it->second.front();
        it->second.pop_front();
      } else if (callDown && !tap.buttons[seat].empty()) {
        const TButtonsPacket& b = tap.buttons[seat].back();
        step = b.Button1 == "Bring" ? "Bring" : b.Button2;
        if (step.empty()) continue;
      } else {
        continue;
      }
      waiting = false;
      if (step.empty()) continue;
      const size_t colon = step.find(':');
      const std::string button = step.substr(0, colon);
      std::string amount;
      if (colon != std::string::npos) {
        amount = step.substr(colon + 1);
        if (button != "Show" && button != "Fold") amount = CurrToText(WholeMoney(std::stoll(amount)));
      }
      tb->QueueAdd("Command=ButtonClick|Player=" + p->Player + "|Button=" + button + "|Amount=" + amount);
    }
  }
  // Chips on the seats, in the pots and in front of the seats.
  TMoney TableChips() {
    TMoney n = 0;
    for (int s = 1; s <= tb->SeatCount(); ++s)
      if (TTourneyPlayer* p = tb->SeatPlayer(s)) n += p->Chips + p->Bet;
    for (int k = 1; k <= kPotSlots; ++k) n += tb->Hand().Pot[static_cast<size_t>(k)];
    return n;
  }
  // Chips of every entrant, seated or finished, plus those resigned away.
  TMoney AllChips() {
    TReadGuard g(env.T().TrnyLock());
    TMoney n = tb ? tb->ChipsResigned() : 0;
    for (const auto& p : env.T().PlayerList) n += p->Chips;
    for (const auto& p : env.T().FinishedList) n += p->Chips;
    return n;
  }
  // The table's hand-history file (one table per test folder).
  std::string HistoryFile() const {
    for (const auto& f : std::filesystem::directory_iterator(env.Folder() + "HandHistory"))
      if (f.path().filename().string().find("T1 - Table 1") != std::string::npos)
        return tabletest::ReadAll(f.path().string());
    return {};
  }
};

}  // namespace handtest
