// Hands per second of the hand engine, per game family: bot hands on a lean
// host and the manual clock (every specified pause is taken, in no time), no
// hand-history file, nobody watching. The target is 100,000 hands a second
// per core for six-handed no-limit Hold'em.
#include <benchmark/benchmark.h>

#include <random>

#include "server/core/clock.h"
#include "server/core/random_source.h"
#include "server/ring/hand_engine.h"

namespace {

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
  std::string CurrentGame() const override { return game_; }
  THandStakes Stakes() const override { return stakes_; }
  THandSettings Settings() const override { return settings_; }
  THandRun RunState() const override { return hrRunning; }
  uint32_t LanguageSlotsInUse() const override { return 1; }  // nobody watching
  void ProcessQueue() override {
    if (pending_ == 0) return;
    const int n = pending_;
    pending_ = 0;
    const int r = static_cast<int>(rng_() % 100);
    std::string button;
    std::string amount;
    if (packet_.Button1 == "Bring")
      button = "Bring";
    else if (r < 20 && packet_.Call > 0)
      button = "Fold";
    else if (r < 85 || packet_.Button3.empty())
      button = packet_.Button2;
    else {
      button = packet_.Button3;
      amount = CurrToText(packet_.MinRaise);
    }
    engine.ProcessButtonClick(seat_[n].Player, button, amount);
  }
  void Buttons(int s, const TButtonsPacket& p) override {
    if (p.Button1 == "Fold" || p.Button1 == "Bring") {
      pending_ = s;
      packet_ = p;
    }
  }

 private:
  std::string game_;
  int seats_;
  THandStakes stakes_;
  THandSettings settings_;
  std::array<THandSeat, kMaxSeats + 1> seat_{};
  int pending_ = 0;
  TButtonsPacket packet_;
  std::mt19937_64 rng_{42};
};

void PlayHands(benchmark::State& state, const std::string& game, int seats) {
  TManualClock clock;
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
