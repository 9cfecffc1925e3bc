// The engine benchmarks' lean bot host and its clock, shared by
// hand_engine_bench.cpp (hands a second of the engine per game family) and
// tourney_hands_bench.cpp (the same host as the reference figure beside the
// ring and tournament tables).
//
// TBenchClock: a clock one thread drives. The hand takes about a thousand
// 10 ms steps of the specified pauses and the turn clock; the tests'
// TManualClock is safe from any thread, so each step is an atomic add. A
// benchmark playing on one thread drives a plain counter instead, so it
// measures the hand, not the test clock (production sleeps for real there).
//
// TBotHost: the engine's host with nothing around it: no packets (nobody
// watching, one language slot), no history file, and bots answering the seat
// to act straight into the engine at the next step (a pass with no decision
// pending lasts until the engine has something due, as the ring table's
// quiet passes do on the real clock): from the Buttons packet,
// bring in at the bring-in, fold a fifth of the time facing a bet, raise the
// minimum 15% of the time, else check or call. Stacks are topped up below 10
// big blinds.
//
// Single-threaded: a host and its clock belong to the benchmark's thread.
#pragma once

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <string_view>

#include "server/core/clock.h"
#include "server/core/game_types.h"
#include "server/ring/hand_engine.h"

// Internal to each benchmark program that includes it: its calls inline
// there as they would in one file.
namespace {

class TBenchClock : public TClock {
 public:
  int64_t NowMs() override { return now_; }
  TDateTime Wall() override { return wall0_ + std::chrono::milliseconds(now_); }
  void SleepMs(int64_t Ms) override {
    if (Ms > 0) now_ += Ms;
  }

 private:
  int64_t now_ = 1'000'000;
  TDateTime wall0_ = Now();
};

class TBotHost : public THandHost {
 public:
  TBotHost(const std::string& game, int seats) : game_(game), seats_(seats) {
    stakes_.SmallBlind = WholeMoney(1);
    stakes_.BigBlind = WholeMoney(2);
    stakes_.SmallBet = WholeMoney(2);
    stakes_.BigBet = WholeMoney(4);
    const bool stud = game.find("Stud") != std::string::npos || game.find("Razz") != std::string::npos;
    stakes_.Ante = stud || IsSixPlusHoldem(game) ? WholeMoney(1) : 0;
    stakes_.BringIn = stud ? WholeMoney(1) : 0;
    settings_.RakePercent.fill(WholeMoney(5));
    settings_.RakeCap.fill(WholeMoney(3));
    state.MinChip = WholeMoney(1) / 100;
    engine.ResetTable();
    for (int n = 1; n <= seats_; ++n) {
      seat_[n].Player = "Bot" + std::to_string(n);
      seat_[n].Chips = WholeMoney(200);
      seat_[n].Status = ssPlaying;
      seat_[n].Hands = 1;
    }
  }
  // Rake off (the tables compared with it take none).
  void NoRake() {
    settings_.RakePercent.fill(0);
    settings_.RakeCap.fill(0);
  }
  // Stacks of Full, topped up to it below Below (default 200 and 20).
  void Stacks(TMoney Full, TMoney Below) {
    full_ = Full;
    below_ = Below;
    for (int n = 1; n <= seats_; ++n) seat_[n].Chips = full_;
  }
  void TopUp() {
    for (int n = 1; n <= seats_; ++n) {
      if (seat_[n].Chips < below_) seat_[n].Chips = full_;
      if (seat_[n].Status == ssSitOut) {
        seat_[n].Status = ssPlaying;
        seat_[n].Action = paNone;
      }
    }
  }

  THandState state;
  THandEngine engine{*this, state};

  int Seats() const override { return seats_; }
  THandSeat& HandSeat(int n) override { return seat_[n]; }
  THandSeat* SeatRecords() override { return seat_.data(); }
  std::string CurrentGame() const override { return game_; }
  THandStakes Stakes() const override { return stakes_; }
  THandSettings Settings() const override { return settings_; }
  THandRun RunState() const override { return hrRunning; }
  uint32_t LanguageSlotsInUse() const override { return 1; }  // nobody watching
  // Nor is anybody there to read a chat line or a hand helper (as at a ring
  // table with no watcher and no session).
  bool ChatReachesAnybody() const override { return false; }
  bool HandHelperReachesAnybody() const override { return false; }
  // A quiet pass (no bot decision pending) lasts until the caller has
  // anything due, as the ring table's passes do on the real clock when its
  // queue is empty: the passes skipped would find nothing to do, so the
  // packets and their order are those of 10 ms steps.
  void WaitStep(int64_t UpToMs) override { Clock().SleepMs(pending_ == 0 && UpToMs > 10 ? UpToMs : 10); }
  // Called on every pass of every wait: the empty case stays a test.
  void ProcessQueue() override {
    if (pending_ != 0) Act();
  }
  [[gnu::noinline]] void Act() {
    const int n = pending_;
    pending_ = 0;
    const int r = static_cast<int>(rng_() % 100);
    if (bring_)
      engine.ProcessButtonClick(seat_[n].Player, kBring, kNoAmount);
    else if (r < 20 && call_ > 0)
      engine.ProcessButtonClick(seat_[n].Player, kFold, kNoAmount);
    else if (r < 85 || !canRaise_)
      engine.ProcessButtonClick(seat_[n].Player, *button2_, kNoAmount);
    else
      engine.ProcessButtonClick(seat_[n].Player, *button3_, CurrToText(minRaise_));
  }
  // Only what the bot decides by is kept (the decisions are the same as on
  // a copy of the whole packet); the buttons it may press are the engine's
  // few names, kept as pointers to this bot's copies of them.
  void Buttons(int s, const TButtonsPacket& p) override {
    const std::string_view button1 = p.Button1;  // compared with literals: no call to compare
    const bool bring = button1 == "Bring";
    if (bring || button1 == "Fold") {
      pending_ = s;
      bring_ = bring;
      call_ = p.Call;
      minRaise_ = p.MinRaise;
      canRaise_ = !p.Button3.empty();
      button2_ = Known(p.Button2);
      button3_ = Known(p.Button3);
    }
  }

 private:
  std::string game_;
  int seats_;
  THandStakes stakes_;
  THandSettings settings_;
  std::array<THandSeat, kMaxSeats + 1> seat_{};
  int pending_ = 0;
  bool bring_ = false, canRaise_ = false;
  TMoney call_ = 0, minRaise_ = 0;
  TMoney full_ = WholeMoney(200), below_ = WholeMoney(20);
  const std::string* button2_ = &kNoAmount;
  const std::string* button3_ = &kNoAmount;
  inline static const std::string kBring = "Bring", kFold = "Fold", kNoAmount;
  inline static const std::string kCall = "Call", kCheck = "Check", kRaise = "Raise", kBet = "Bet";
  static const std::string* Known(std::string_view name) {
    if (name == "Call") return &kCall;
    if (name == "Check") return &kCheck;
    if (name == "Raise") return &kRaise;
    if (name == "Bet") return &kBet;
    return &kNoAmount;
  }
  std::mt19937_64 rng_{42};
};

}  // namespace
