// Hands per second of the hand engine, per game family: bot hands on a lean
// host and a driven clock (every specified pause is taken, in no time), no
// hand-history file, nobody watching. The target is 100,000 hands a second
// per core for six-handed no-limit Hold'em.
//
// The clock: a hand takes about a thousand 10 ms steps of the specified
// pauses and the turn clock. The tests' TManualClock is safe from any thread,
// so each step is an atomic add; this benchmark plays on one thread and
// drives a plain counter instead, so it measures the engine, not the test
// clock (production sleeps for real there). Like the ring table on the real
// clock, the host lets a pass with nothing pending last until the engine has
// something due (THandHost::WaitStep), so the packets are those of 10 ms
// steps without their empty passes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "server/core/clock.h"
#include "server/core/random_source.h"
#include "server/ring/hand_engine.h"

namespace {

// A clock one thread drives: SleepMs adds to a plain counter.
class TBenchClock final : public TClock {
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
  void TopUp() {
    for (int n = 1; n <= seats_; ++n) {
      if (seat_[n].Chips < WholeMoney(20)) seat_[n].Chips = WholeMoney(200);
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
      engine.ProcessButtonClick(seat_[n].Player, button2_, kNoAmount);
    else
      engine.ProcessButtonClick(seat_[n].Player, button3_, CurrToText(minRaise_));
  }
  // Only what the bot decides by is kept (the decisions are the same as on
  // a copy of the whole packet).
  void Buttons(int s, const TButtonsPacket& p) override {
    const bool bring = p.Button1 == "Bring";
    if (bring || p.Button1 == "Fold") {
      pending_ = s;
      bring_ = bring;
      call_ = p.Call;
      minRaise_ = p.MinRaise;
      canRaise_ = !p.Button3.empty();
      button2_ = p.Button2;
      button3_ = p.Button3;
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
  std::string button2_, button3_;
  inline static const std::string kBring = "Bring", kFold = "Fold", kNoAmount;
  std::mt19937_64 rng_{42};
};

void PlayHands(benchmark::State& state, const std::string& game, int seats) {
  TBenchClock clock;
  TScopedClock scoped(&clock);
  int64_t number = 0;
  SetHandNumberSource([&number] { return ++number; });
  TBotHost host(game, seats);
  for (auto _ : state) {
    host.TopUp();
    host.engine.PlayHand();
  }
  state.counters["hands/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  SetHandNumberSource(nullptr);
}

void BM_NoLimitHoldem6(benchmark::State& s) { PlayHands(s, "No Limit Hold'em", 6); }
void BM_NoLimitHoldem9(benchmark::State& s) { PlayHands(s, "No Limit Hold'em", 9); }
void BM_LimitHoldem9(benchmark::State& s) { PlayHands(s, "Limit Hold'em", 9); }
void BM_SixPlus6(benchmark::State& s) { PlayHands(s, "No Limit 6+Hold'em", 6); }
void BM_PotLimitOmahaHiLo6(benchmark::State& s) { PlayHands(s, "Pot Limit Omaha Hi-Lo", 6); }
void BM_PotLimitOmaha6Cards6(benchmark::State& s) { PlayHands(s, "Pot Limit Omaha-6", 6); }
void BM_Courchevel6(benchmark::State& s) { PlayHands(s, "Pot Limit Courchevel", 6); }
void BM_LimitStud8(benchmark::State& s) { PlayHands(s, "Limit Stud", 8); }
void BM_LimitStudHiLo8(benchmark::State& s) { PlayHands(s, "Limit Stud Hi-Lo", 8); }
void BM_LimitRazz8(benchmark::State& s) { PlayHands(s, "Limit Razz", 8); }

BENCHMARK(BM_NoLimitHoldem6);
BENCHMARK(BM_NoLimitHoldem9);
BENCHMARK(BM_LimitHoldem9);
BENCHMARK(BM_SixPlus6);
BENCHMARK(BM_PotLimitOmahaHiLo6);
BENCHMARK(BM_PotLimitOmaha6Cards6);
BENCHMARK(BM_Courchevel6);
BENCHMARK(BM_LimitStud8);
BENCHMARK(BM_LimitStudHiLo8);
BENCHMARK(BM_LimitRazz8);

}  // namespace
