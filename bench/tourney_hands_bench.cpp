// Hands at tournament tables on the shared hand engine, on the manual clock
// (every specified pause is taken, in no time), no network, no hand-history
// file, nobody watching. Random bots answer the seat to act from the clock's
// steps, as players' commands arrive between the table's passes.
//
//   BM_TourneyFullRun  a 1,000-entrant freezeout on 100 tables of ten played
//                      to its winner: tables play a hand in turn, and their
//                      own between-hand steps balance and break tables and
//                      finish the busted players. Counters: wall_s, cpu_s
//                      (the process's; target under 60 s), hands, rss_mib.
//   BM_TourneyHost9    hands a second of one nine-handed no-limit Hold'em
//                      tournament table, deep stacks topped up, no shoves, so nobody busts;
//                      a wait begun while the bots have nothing to answer is
//                      one clock step (BotClock::NoAnswer), as on the
//                      comparison's clock below.
//
// The host comparison (hands a second per core, one thread, one run): the
// same nine-handed no-limit Hold'em, blinds 1/2, whole-unit chips, stacks of
// 20,000 topped up below 2,000 (nobody is ever all-in for his stack, so the
// tournament table stays nine-handed), no rake, the same bots (decided from
// the Buttons packet, one seeded generator, the lean host's policy) and the
// same clock (a plain counter the bench's thread drives, stepping the bots):
//   BM_Host9Tourney      the tournament table (TTourneyTableImpl): its
//                        commands through its queue, its packets through the
//                        session senders with nobody watching, its waits
//                        on the clock of BM_Host9RingTable/x/1;
//   BM_Host9RingTable/c/w  the ring table (TRingGame), not started: the
//                        bench's thread runs its passes as the table's thread
//                        would, commands through its queue, packets through
//                        the senders with nobody watching, the history file
//                        off; c = 1 with the crash file (CrashRecovery,
//                        rewritten after every hand), c = 0 without; w = 1
//                        with a wait nothing can end early as one clock step
//                        (as on the real clock: TStepClock), w = 0 stepping
//                        it in 10 ms slices as the tests' clocks do;
//   BM_Host9Lean         the reference: the engine bench's lean host
//                        (bench_bot_host.h: no packets, no queue, the bot
//                        calls the engine directly), rake off.
// Target: the tournament and ring tables within 20% of each other.
//
// The chips in play are checked after the run: they equal those issued.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_bot_host.h"
#include "bench/load_sampling.h"
#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/ring/hand_engine.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The manual clock with a step after every wait: the bots act from it.
// With NoAnswer set, a table's stepped wait (TWakeSignal::WaitInSteps) that
// begins while the bots have no answer to give is one step: only a bot's
// command can end it early, and the bots answer only what the table sends,
// which it does not while it waits; so the wait ends at the same moment,
// with the same hands dealt, as after its many 10 ms steps. On the real
// clock such a wait is one condition wait.
struct BotClock : TManualClock {
  std::function<void()> Step;
  std::function<bool()> NoAnswer;
  void SleepMs(int64_t Ms) override {
    TManualClock::SleepMs(Ms);
    if (Step) Step();
  }
  int64_t WaitSliceMs(int64_t StepMs) override {
    return NoAnswer && NoAnswer() ? std::numeric_limits<int64_t>::max() : StepMs;
  }
};

// A data folder of its own, the history file off, a tournament in the list.
class TBenchTourney {
 public:
  TBenchTourney(const std::string& ID, int Seats) {
    char tmpl[] = "/tmp/dv_trny_bench_XXXXXX";
    if (mkdtemp(tmpl)) folder_ = std::string(tmpl) + "/";
    GlobalVar.SetDataFolder(folder_);
    Setting::HistorySave.SetbValue(false);
    SetHandNumberSource([n = int64_t{0}]() mutable { return ++n; });
    t_ = new TTournament(ID, "");
    TournamentList().AddKeyObject(ID, t_);
    t_->SetGameType("No Limit Hold'em");
    t_->SetSeatsPerTable(Seats);
    t_->SetTurnClock(10);
    t_->SetGameStatus(tsPlaying);
    t_->SetLevel(1);
    TWriteGuard g(t_->TrnyLock());
    // Blinds that double every level: the field shrinks to a winner.
    TMoney sb = 5;
    for (int l = 0; l < 40; ++l, sb = sb * 3 / 2 + 5) {
      t_->SmallBlinds.push_back(sb);
      t_->BigBlinds.push_back(2 * sb);
      t_->Antes.push_back(l >= 3 ? sb / 5 : 0);
    }
    t_->MaxLevel = static_cast<int32_t>(t_->SmallBlinds.size());
  }
  ~TBenchTourney() {
    for (auto& tb : tables_)
      for (int s = 1; s <= 10; ++s) tb->ClearSeat(s);
    tables_.clear();
    CloseTournaments();
    SetHandNumberSource(nullptr);
    Setting::HistorySave.SetsValue(Setting::HistorySave.Default());
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TTournament& T() { return *t_; }

  // Entrants dealt round the tables in turn, as the start seats them.
  void Seat(int Entrants, int Tables, TMoney Chips) {
    for (int k = 1; k <= Tables; ++k) {
      auto tb = std::make_shared<TTourneyTableImpl>(*t_, k);
      TWriteGuard g(t_->TrnyLock());
      t_->Table[static_cast<size_t>(k)] = tb;
      t_->Tables = k;
      t_->ActiveTables.push_back(tb.get());
      tables_.push_back(tb);
    }
    for (int i = 0; i < Entrants; ++i) {
      auto p = std::make_unique<TTourneyPlayer>("E" + std::to_string(i), 0);
      p->Chips = p->LastChips = Chips;
      auto& tb = *tables_[static_cast<size_t>(i % Tables)];
      p->TableNum = tb.TableNum();
      p->SeatNum = i / Tables + 1;
      p->Status = ssPlaying;
      tb.AssignSeat(p->SeatNum, p.get());
      TWriteGuard g(t_->TrnyLock());
      t_->PlayerList.push_back(std::move(p));
    }
    TWriteGuard g(t_->TrnyLock());
    t_->SetEntrants(Entrants);
    t_->SetUniques(Entrants);
    SortTables(*t_);
  }

  std::vector<TTourneyTableImpl*> Active() {
    TReadGuard g(t_->TrnyLock());
    std::vector<TTourneyTableImpl*> out;
    for (TTourneyTable* tb : t_->ActiveTables) out.push_back(static_cast<TTourneyTableImpl*>(tb));
    return out;
  }

  TMoney ChipsInPlay() {
    TReadGuard g(t_->TrnyLock());
    TMoney n = 0;
    for (const auto& p : t_->PlayerList) n += p->Chips;
    for (const auto& p : t_->FinishedList) n += p->Chips;
    return n;
  }

  std::shared_ptr<TTourneyTableImpl> Table(int k) { return tables_[static_cast<size_t>(k - 1)]; }

 private:
  std::string folder_;
  TTournament* t_ = nullptr;
  std::vector<std::shared_ptr<TTourneyTableImpl>> tables_;
};

// The bot of the seat to act at the table playing: call or check mostly,
// sometimes raise, now and then shove or fold.
struct TBots {
  std::mt19937 rng{29};
  TTourneyTableImpl* table = nullptr;
  bool shove = true;
  int64_t actions = 0;
  // The player of the seat to act when he has an answer to give, else null.
  TTourneyPlayer* ToAnswer() const {
    if (!table) return nullptr;
    const int turn = table->Hand().Turn;
    TTourneyPlayer* p = turn > 0 ? table->SeatPlayer(turn) : nullptr;
    if (!p || p->SitoutStart != TDateTime{} || !p->Button.empty()) return nullptr;
    return p;
  }
  void Step() {
    TTourneyPlayer* p = ToAnswer();
    if (!p) return;
    const unsigned r = rng() % 100;
    // The command's text is built in the bots' own buffer (the same text).
    std::string& cmd = cmd_;
    cmd.assign("Command=ButtonClick|Player=").append(p->Player).append("|Button=");
    if (r < 62)
      cmd += "Call|Amount=0";
    else if (r < 80)
      cmd.append("Raise|Amount=").append(CurrToText(WholeMoney(table->Stakes().BigBlind * (2 + rng() % 3))));
    else if (r < 84 && shove)
      cmd.append("Raise|Amount=").append(CurrToText(WholeMoney(p->Chips + p->Bet)));
    else
      cmd += "Fold|Amount=";
    table->QueueAdd(cmd);
    ++actions;
  }

 private:
  std::string cmd_;
};

void BM_TourneyFullRun(benchmark::State& state) {
  const int entrants = static_cast<int>(state.range(0)), tables = entrants / 10;
  for (auto _ : state) {
    BotClock clock;
    TScopedClock scoped(&clock);
    TBenchTourney b("Full", 10);
    b.Seat(entrants, tables, 1500);
    const TMoney issued = b.ChipsInPlay();
    TBots bots;
    clock.Step = [&] { bots.Step(); };
    const double cpu0 = ProcessCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    int64_t hands = 0, rounds = 0;
    while (b.T().PlayersRemaining() > 1 && rounds < 200000) {
      ++rounds;
      for (TTourneyTableImpl* tb : b.Active()) {
        const int64_t before = tb->Hand().TableHandNumber;
        bots.table = tb;
        tb->PlayHand();
        bots.table = nullptr;
        hands += tb->Hand().TableHandNumber != before;
      }
      // A level every 15 rounds of hands (about 15 minutes of play a level).
      if (rounds % 15 == 0) {
        int32_t top;
        {
          TReadGuard g(b.T().TrnyLock());
          top = b.T().MaxLevel;
        }
        b.T().SetLevel(std::min(top, b.T().Level() + 1));
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = ProcessCpuSeconds() - cpu0;
    clock.Step = nullptr;
    if (std::getenv("DV_BENCH_DEBUG"))
      std::fprintf(stderr, "remaining %d, active tables %zu, hands %lld, rounds %lld, level %d\n",
                   b.T().PlayersRemaining(), b.Active().size(), static_cast<long long>(hands),
                   static_cast<long long>(rounds), b.T().Level());
    if (b.ChipsInPlay() != issued) state.SkipWithError("chips in play differ from those issued");
    if (b.T().PlayersRemaining() > 1) state.SkipWithError("the tournament did not finish");
    state.counters["wall_s"] = wall;
    state.counters["cpu_s"] = cpu;
    state.counters["hands"] = static_cast<double>(hands);
    state.counters["hands_per_cpu_s"] = static_cast<double>(hands) / cpu;
    state.counters["level"] = b.T().Level();
    state.counters["bot_actions"] = static_cast<double>(bots.actions);
    state.counters["rss_mib"] = static_cast<double>(dvload::StatusKiB(::getpid(), "VmRSS:")) / 1024.0;
    state.counters["peak_rss_mib"] = static_cast<double>(dvload::StatusKiB(::getpid(), "VmHWM:")) / 1024.0;
  }
}

void BM_TourneyHost9(benchmark::State& state) {
  BotClock clock;
  TScopedClock scoped(&clock);
  TBenchTourney b("Host", 9);
  // Deep stacks and no shoves, topped up between hands: nobody busts.
  b.Seat(9, 1, 1000000);
  auto tb = b.Table(1);
  TBots bots;
  bots.table = tb.get();
  bots.shove = false;
  clock.Step = [&] { bots.Step(); };
  // As the host comparison's clock: DV_BENCH_STEPPED_WAITS keeps every
  // wait in 10 ms steps (the figure before).
  if (std::getenv("DV_BENCH_STEPPED_WAITS") == nullptr) clock.NoAnswer = [&] { return bots.ToAnswer() == nullptr; };
  int64_t hands = 0;
  for (auto _ : state) {
    // Topped up as the ring bench's host does, inside the timing.
    for (int s = 1; s <= 9; ++s)
      if (TTourneyPlayer* p = tb->SeatPlayer(s); p && p->Chips < 500000) p->Chips = 1000000;
    const int64_t before = tb->Hand().TableHandNumber;
    tb->PlayHand();
    hands += tb->Hand().TableHandNumber != before;
  }
  clock.Step = nullptr;
  clock.NoAnswer = nullptr;
  if (std::getenv("DV_BENCH_DEBUG"))
    std::fprintf(stderr, "host9: hands %lld, clock ms %lld, actions %lld\n", static_cast<long long>(hands),
                 static_cast<long long>(clock.NowMs()), static_cast<long long>(bots.actions));
  state.counters["hands/s"] = benchmark::Counter(static_cast<double>(hands), benchmark::Counter::kIsRate);
}

// ---- The host comparison ---------------------------------------------------------------

// The lean host's clock with a step after every wait: the bots act from it.
// With Pending set, the step is called only while it is not 0 (a bot has an
// answer to give): the bench's own cost on each of a hand's many 10 ms
// steps stays a compare, as it is no part of the table's.
// With OneStepWaits also set, a table's stepped wait (TWakeSignal::
// WaitInSteps) that begins with no answer pending is one step: only the
// step's bot can signal it, and it has nothing to give until the table sends
// again, so the wait would end at the same time after its many 10 ms steps.
// On the real clock such a wait is one condition wait; without this the
// bench counts about 900 test-clock steps a hand the table never pays there.
class TStepClock final : public TBenchClock {
 public:
  std::function<void()> Step;
  const int* Pending = nullptr;
  bool OneStepWaits = false;
  int64_t steps = 0;
  int64_t WaitSliceMs(int64_t StepMs) override {
    return OneStepWaits && Pending != nullptr && *Pending == 0 ? std::numeric_limits<int64_t>::max() : StepMs;
  }
  void SleepMs(int64_t Ms) override {
    TBenchClock::SleepMs(Ms);
    ++steps;
    if ((Pending == nullptr || *Pending != 0) && Step) Step();
  }
};

// The bots' one policy, the lean host's (bench_bot_host.h): from the Buttons
// packet of the seat to act, bring in at the bring-in, fold a fifth of the
// time facing a bet, raise the minimum 15% of the time, else check or call.
// The table's command is queued at the next step of the table's waits.
struct TCompareBot {
  std::mt19937_64 rng{42};
  int seat = 0;  // to act, 0 none
  std::string button, amount;
  void Decide(int Seat, const TButtonsPacket& P, TMoney (*Money)(TMoney)) {
    const bool bring = P.Button1 == "Bring";
    if (!bring && P.Button1 != "Fold") return;
    const int r = static_cast<int>(rng() % 100);
    seat = Seat;
    amount.clear();
    if (bring)
      button = "Bring";
    else if (r < 20 && P.Call > 0)
      button = "Fold";
    else if (r < 85 || P.Button3.empty())
      button = P.Button2;
    else {
      button = P.Button3;
      amount = CurrToText(Money(P.MinRaise));
    }
  }
  // The pending answer as the table command of Player; false when none.
  // Written into the bot's own buffer from the seat's kept start (no
  // allocation, no appends: the bot's own cost is no part of the table's).
  bool Command(const std::string& Player, std::string_view& Out) {
    if (seat == 0) return false;
    std::string& start = starts_[static_cast<size_t>(seat)];
    seat = 0;
    if (start.size() != kStart.size() + Player.size() + kButton.size() ||
        start.compare(kStart.size(), Player.size(), Player) != 0)
      start.assign(kStart).append(Player).append(kButton);
    char* at = buf_;
    auto put = [&at](std::string_view t) { at = static_cast<char*>(std::memcpy(at, t.data(), t.size())) + t.size(); };
    if (start.size() + button.size() + kAmount.size() + amount.size() > sizeof(buf_)) return false;
    put(start);
    put(button);
    put(kAmount);
    put(amount);
    Out = std::string_view(buf_, static_cast<size_t>(at - buf_));
    return true;
  }

 private:
  static constexpr std::string_view kStart = "Command=ButtonClick|Player=", kButton = "|Button=",
                                    kAmount = "|Amount=";
  std::array<std::string, 11> starts_;
  char buf_[256];
};

constexpr int kCompareSeats = 9;
// Stacks deep enough (10,000 big blinds, topped up below 1,000) that nobody
// is ever all-in for his stack: a tournament player left without chips would
// be finished and the table would no longer be nine-handed.
constexpr int64_t kCompareStack = 20000, kCompareTopUp = 2000;

TMoney SameMoney(TMoney M) { return M; }
TMoney ChipMoney(TMoney M) { return WholeMoney(M); }

// The ring side: the ring table itself (TRingGame), not started; the bench's
// thread runs its passes (PlayHand) as the table's thread would. Its waits
// step the bench clock (it is no real clock, so the table steps 10 ms without
// sleeping); the bot reads the Buttons packet on its way to the senders.
class TBenchRingTable final : public TRingGame {
 public:
  TBenchRingTable() : TRingGame("BenchRing", "") {}
  TCompareBot bot;
  void Buttons(int Seat, const TButtonsPacket& P) override {
    bot.Decide(Seat, P, SameMoney);
    TRingGame::Buttons(Seat, P);
  }
};

// A data folder of its own with the history file off and numbered hands.
class TBenchFolder {
 public:
  TBenchFolder() {
    char tmpl[] = "/tmp/dv_ring_bench_XXXXXX";
    if (mkdtemp(tmpl)) folder_ = std::string(tmpl) + "/";
    GlobalVar.SetDataFolder(folder_);
    Setting::HistorySave.SetbValue(false);
    SetHandNumberSource([n = int64_t{0}]() mutable { return ++n; });
  }
  ~TBenchFolder() {
    SetHandNumberSource(nullptr);
    Setting::HistorySave.SetsValue(Setting::HistorySave.Default());
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};

void BM_Host9RingTable(benchmark::State& state) {
  TStepClock clock;
  TScopedClock scoped(&clock);
  TBenchFolder folder;
  // The crash file (rewritten after every hand) as the argument says.
  const bool crashFile = state.range(0) != 0;
  Setting::CrashRecovery.SetbValue(crashFile);
  clock.OneStepWaits = state.range(1) != 0;
  auto g = std::make_unique<TBenchRingTable>();
  g->SetSeats(kCompareSeats);
  g->SetSmallestChip(WholeMoney(1));
  g->SetSmallBlind(WholeMoney(1));
  g->SetBigBlind(WholeMoney(2));
  g->SetTurnClock(10);
  g->Hand.MinChip = WholeMoney(1);  // what StartGame sets from SmallestChip
  for (int n = 1; n <= kCompareSeats; ++n) {
    auto& s = g->Seat[static_cast<size_t>(n)];
    s.Player = "Bot" + std::to_string(n);
    s.Status = ssPlaying;
    s.Chips = WholeMoney(kCompareStack);
  }
  g->PublishSeats();
  g->SetGameStatus(rsRunning);
  std::string_view cmd;
  int64_t commands = 0;
  clock.Pending = &g->bot.seat;
  clock.Step = [&] {
    if (g->bot.seat != 0 && g->bot.Command(g->Seat[static_cast<size_t>(g->bot.seat)].Player, cmd)) {
      g->QueueAdd(cmd);
      ++commands;
    }
  };
  int64_t hands = 0;
  for (auto _ : state) {
    for (int n = 1; n <= kCompareSeats; ++n)
      if (auto& s = g->Seat[static_cast<size_t>(n)]; s.Chips < WholeMoney(kCompareTopUp))
        s.Chips = WholeMoney(kCompareStack);
    const int64_t before = g->Hand.TableHandNumber;
    g->PlayHand();
    hands += g->Hand.TableHandNumber != before;
  }
  clock.Step = nullptr;
  clock.Pending = nullptr;
  if (std::getenv("DV_BENCH_DEBUG"))
    std::fprintf(stderr, "ring: hands %lld, clock ms %lld, steps %lld, commands %lld, seated %d\n",
                 static_cast<long long>(hands), static_cast<long long>(clock.NowMs()),
                 static_cast<long long>(clock.steps), static_cast<long long>(commands), g->PlayersReady());
  g->SetGameStatus(rsClosed);
  g.reset();
  Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
  state.counters["hands/s"] = benchmark::Counter(static_cast<double>(hands), benchmark::Counter::kIsRate);
}

// The tournament side: the bot reads the Buttons packet through the table's
// tap and sends its command through the table's queue at the next step.
// The bot reads the Buttons packets alone: the table hands it those on
// their way to the senders, as the ring side's table does, and its other
// packets do not pass the tap (DV_BENCH_FULL_TAP: every packet passes it
// through the tee, the figure before). Either way the tap reads no chat and
// no hand helpers, as the senders with nobody watching, so the engine
// builds neither for it.
struct TCompareTap final : TTourneyHandTap {
  TCompareBot bot;
  bool buttonsOnly = true;
  void Buttons(int Seat, const TButtonsPacket& P) override { bot.Decide(Seat, P, ChipMoney); }
  bool ChatReachesAnybody() const override { return false; }
  bool HandHelperReachesAnybody() const override { return false; }
  bool ButtonsOnly() const override { return buttonsOnly; }
};

void BM_Host9Tourney(benchmark::State& state) {
  TStepClock clock;
  TScopedClock scoped(&clock);
  TBenchTourney b("Compare", kCompareSeats);
  {
    TWriteGuard g(b.T().TrnyLock());
    b.T().SmallBlinds.assign(1, 1);
    b.T().BigBlinds.assign(1, 2);
    b.T().Antes.assign(1, 0);
    b.T().MaxLevel = 1;
  }
  b.Seat(kCompareSeats, 1, kCompareStack);
  auto tb = b.Table(1);
  TCompareTap tap;
  tap.buttonsOnly = std::getenv("DV_BENCH_FULL_TAP") == nullptr;
  tb->SetHandTap(&tap);
  std::string_view cmd;
  // The ring table's clock (BM_Host9RingTable/x/1): a wait only a command
  // can end early, begun with none pending, is one step, as on the real
  // clock, where it is one condition wait. DV_BENCH_STEPPED_WAITS keeps the
  // 10 ms steps (the figure before both hosts were measured alike).
  clock.OneStepWaits = std::getenv("DV_BENCH_STEPPED_WAITS") == nullptr;
  clock.Pending = &tap.bot.seat;
  clock.Step = [&] {
    if (tap.bot.seat == 0) return;
    TTourneyPlayer* p = tb->SeatPlayer(tap.bot.seat);
    if (tap.bot.Command(p ? p->Player : std::string(), cmd) && p) tb->QueueAdd(cmd);
  };
  int64_t hands = 0;
  for (auto _ : state) {
    for (int s = 1; s <= kCompareSeats; ++s)
      if (TTourneyPlayer* p = tb->SeatPlayer(s); p && p->Chips < kCompareTopUp) p->Chips = kCompareStack;
    const int64_t before = tb->Hand().TableHandNumber;
    tb->PlayHand();
    hands += tb->Hand().TableHandNumber != before;
  }
  clock.Step = nullptr;
  clock.Pending = nullptr;
  if (std::getenv("DV_BENCH_DEBUG"))
    std::fprintf(stderr, "tourney: hands %lld, clock ms %lld, steps %lld, seated %d\n", static_cast<long long>(hands),
                 static_cast<long long>(clock.NowMs()), static_cast<long long>(clock.steps), tb->GetPlayerCount());
  tb->SetHandTap(nullptr);
  state.counters["hands/s"] = benchmark::Counter(static_cast<double>(hands), benchmark::Counter::kIsRate);
}

// The reference: the engine bench's lean host, rake off.
void BM_Host9Lean(benchmark::State& state) {
  TBenchClock clock;
  TScopedClock scoped(&clock);
  int64_t number = 0;
  SetHandNumberSource([&number] { return ++number; });
  TBotHost host("No Limit Hold'em", kCompareSeats);
  host.NoRake();
  host.Stacks(WholeMoney(kCompareStack), WholeMoney(kCompareTopUp));
  for (auto _ : state) {
    host.TopUp();
    host.engine.PlayHand();
  }
  state.counters["hands/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  SetHandNumberSource(nullptr);
}

BENCHMARK(BM_TourneyFullRun)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_TourneyHost9);
BENCHMARK(BM_Host9Tourney);
BENCHMARK(BM_Host9RingTable)->Args({0, 0})->Args({0, 1})->Args({1, 1});
BENCHMARK(BM_Host9Lean);

}  // namespace
