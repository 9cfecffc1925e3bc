// A table host for engine tests: it owns the seats and the hand state,
// answers the variation points with plain fields a test sets, records every
// packet and line as text, and plays each seat's turn with a scripted or
// random actor from inside ProcessQueue (where a real table would execute
// the player's queued ButtonClick).
//
// Single-threaded: used from the test's thread only.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/ring/hand_engine.h"

struct TRecordedAward {
  int Pot = 0;
  int Board = 0;
  std::vector<TPotAwardLine> Lines;
};

class TRecordingHost : public THandHost {
 public:
  TRecordingHost();

  // --- What the test sets -----------------------------------------------
  int seats = 6;
  std::string game = "No Limit Hold'em";
  THandStakes stakes;
  THandSettings settings;
  THandWaits waits;
  THandRun run = hrRunning;
  bool mixed = false;
  // Answers a seat's turn: (seat, its Buttons packet) -> button text and
  // amount text. Empty button: no click this pass (the clock runs on).
  using TActor = std::function<std::pair<std::string, std::string>(int, const TButtonsPacket&)>;
  TActor actor;
  // Scripted clicks per seat, used before the actor ("Call", "Raise:30", ...).
  std::map<int, std::deque<std::string>> script;
  // Extra calls at every ProcessQueue pass (commands arriving mid-hand).
  std::function<void()> onQueue;
  std::function<bool(int)> vote;  // run-it-twice answer

  THandState state;
  std::array<THandSeat, kMaxSeats + 1> seat{};
  THandEngine engine{*this, state};

  // Seats a player with a stack (status ssPlaying, Hands 1 so the button may
  // land on him).
  void Sit(int n, const std::string& name, TMoney chips);
  TMoney TotalChips() const;  // stacks of seats 1..seats

  // --- What the test reads -----------------------------------------------
  std::vector<std::string> events;    // every packet and call as one text line
  std::vector<std::string> history;   // history-file lines (slot 0)
  std::vector<std::string> dealerChat;  // slot-0 chat texts
  std::vector<TRecordedAward> awards;
  std::vector<TButtonsPacket> buttonsOf[kMaxSeats + 1];
  TMoney rakeBooked = 0;
  std::string cachedText;
  TReplayRec replay;
  int handsFinished = 0;
  int pings = 0;
  int64_t pingAnswer = 0;  // what SendPing answers
  // Cards each seat was shown privately, and the board cards, this hand.
  std::map<int, std::set<int>> privateCards;
  std::set<int> boardCards;
  std::function<void(int Pot, int Board)> onAward;  // before the pot is paid

  std::vector<int64_t> eventMs;  // the clock at each event
  void Push(const std::string& e);
  // The clock at the first event starting with the text, -1 when none.
  int64_t When(const std::string& prefix) const;
  bool Has(const std::string& event) const;
  int Count(const std::string& prefix) const;

  // --- THandHost -----------------------------------------------------------
  int Seats() const override { return seats; }
  THandSeat& HandSeat(int n) override { return seat[n]; }
  std::string CurrentGame() const override { return game; }
  THandStakes Stakes() const override { return stakes; }
  THandSettings Settings() const override { return settings; }
  THandWaits Waits() const override { return waits; }
  THandRun RunState() const override { return run; }
  bool IsMixedTable() const override { return mixed; }
  std::string GameID() const override { return "T1"; }
  void ProcessQueue() override;
  int64_t SendPing(const std::string& Player, bool Send) override;
  bool RunItTwiceVote(int Cards) override { return vote ? vote(Cards) : false; }
  void HistoryFileLine(const std::string& Line) override { history.push_back(Line); }
  void CacheHand(const std::string&, const std::string& Text) override { cachedText = Text; }
  void BookRake(TMoney R) override { rakeBooked += R; }
  void HandFinished() override { ++handsFinished; }
  void LogEvent(const std::string& Text) override { Push("LOG " + Text); }
  // A seat in ssRemove leaves (out of the hand at a round's end, or after it).
  std::function<void(int)> onUnseat;
  void LeaveNow(int n) override {
    if (onUnseat) onUnseat(n);
  }
  void UnseatPlayer(int n) override {
    if (onUnseat) onUnseat(n);
  }

  // --- THandOutput -----------------------------------------------------------
  void Dealer(int s) override { Push("Dealer " + std::to_string(s)); }
  void HotSeat(int s) override { Push("HotSeat " + std::to_string(s)); }
  void Bet(int s, TMoney b) override { Push("Bet " + std::to_string(s) + " " + CurrToText(b)); }
  void ActionChips(int s, const std::string& sound, TMoney chips, int ms, TPlayerAction a1,
                   TPlayerAction a2) override;
  void BetCollection(int pot, const std::vector<std::pair<int, TMoney>>& lines) override;
  void PotRake(int pot, TMoney value, TMoney total, TMoney rake) override;
  void PotAward(int pot, int board, const std::vector<TPotAwardLine>& lines) override;
  void Cards(int s, const THoleCards& shown) override;
  void ECards(int s, const THoleCards& own, const std::string&) override;
  void Deal(const std::string& digits) override { Push("Deal " + digits); }
  void PreFlop(TCard c) override;
  void Flop(int stage, bool, TCard a, TCard b, TCard c) override;
  void Turn(int stage, TCard c) override;
  void River(int stage, TCard c) override;
  void Street(int street, const std::array<TCard, 8>& up) override;
  void Buttons(int s, const TButtonsPacket& p) override;
  void TimeLeft(int s, bool beep, int secs) override;
  void SitOut(int s, bool show) override { Push("SitOut " + std::to_string(s) + (show ? " Yes" : " No")); }
  void Chat(bool dealer, const TLangTexts& t, bool chips, bool) override;
  void StraddleLive() override { Push("StraddleLive"); }
  void Replay(const TReplayRec& r) override { replay = r; }

 private:
  int pending_ = 0;  // seat whose turn awaits a click
  TButtonsPacket pendingPacket_;
};

// Registers a counting hand-number source for the test's lifetime.
class THandNumberScope {
 public:
  THandNumberScope();
  ~THandNumberScope();
};
