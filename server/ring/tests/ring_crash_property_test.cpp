// One invariant over the whole life of a ring table, checked as a property:
// "recover a copy of the data folder as it is on disk now" (Accounts.db with
// its write-ahead log, and the crash files), run through the real crash
// recovery in a child process, leaves every player and the house Ring,
// Rake and Master rows exactly as the table's books say they are owed.
//
// The books at a moment: each player's balance in memory plus what a void
// would give him (before the hand's last pot his stack of the hand's start
// plus what he added, a seat that left during the hand its chips in the
// pots; from the last pot on, his stack); Ring 0 with nobody seated; Rake
// what it holds plus what the Ring row holds beyond the stakes (the rake not
// yet booked). While the accounts writer is held, the disk may stay behind
// memory: a kill then recovers the books of an earlier moment, never one
// older than the last moment at which everything was written. So every check
// accepts the books of a moment between that one and now, nothing else (a
// player paid twice, a rake lost or booked twice, half a close match none),
// and a check made when everything is written accepts only the books of now.
//
// A power cut leaves Accounts.db as committed (every commit is flushed) and
// the crash folder as its last flush left it: a rename or a removal not yet
// flushed may come back undone. So each check also recovers a second copy,
// its crash folder as the folder was at the last flush of it that
// succeeded (when that differs from the folder now), and that copy too
// must land on a moment of the books.
//
// A schedule drawn from a seed drives the real table on its own thread (the
// clock is a test clock, so the engine's waits pass at once and each one is
// a step the test looks at): the deal, the bets (the bots call, fold or
// raise), each pot, the award, the pause after the last pot, the summary,
// sit-downs, leaves, top-ups, sit-outs, console removals, a close at the end
// (OfflineNow, Offline after the hand, or the game server's and the
// service's stop), while the writer runs, falls behind or is held by another
// connection's BEGIN IMMEDIATE (an operator's shell, a backup tool) that
// ends at a random moment, also during the close. The cards come from the
// seed too; the writer's own timing is the machine's.
//
// In a dying schedule the writer also dies: a pass fails for good (the disk
// full, or an I/O error) at a random step, or in the pass that carries a
// leave's, a top-up's or a removal's booking, the rakes booked after the
// award's file, or the close's booking. The game server then stops itself
// a few steps later, as the service's check does, and the next start runs
// on a disk freed again. Nothing more reaches the file once the writer is
// dead, so the books a recovery may land on are those since everything was
// last written, as under a hold that never ends; the books in memory after
// a close that booked nothing are not among them (its refunds were never
// taken: the file on disk pays them).
//
// DV_RING_PROPERTY_SCHEDULES (default: the seeds that found faults),
// DV_RING_PROPERTY_SEED (the first of consecutive seeds),
// DV_RING_PROPERTY_HANDS (hands before the close, default 3) and
// DV_RING_PROPERTY_DYING (the share of those seeds, in percent, whose writer
// dies; default 50) make a long run. A failure prints its seed and its steps;
// DV_RING_PROPERTY_KEEP=<folder> keeps the disk it recovered, and
// DV_RING_PROPERTY_VERBOSE prints every schedule's steps with each check's
// books, seats and crash file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/clock.h"
#include "server/core/global_var.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/core/write_behind.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/ring/crash_file_faults.h"
#include "server/ring/ring_files.h"
#include "server/ring/ring_seat_sends.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kPool[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"};
constexpr int kSeats = 6;
// The stop's bound on a held store in these runs (the service's is 30 s).
constexpr int kStopBoundMs = 2000;
// A table unchanged for this many of its waits is a step all the same; after
// this many such steps the schedule closes it.
constexpr int kQuietSteps = 200;
constexpr int kQuietCloses = 30;

TMoney M(const std::string& t) { return TextToCurr(t, 0); }

int Knob(const char* Name, int Default, int Least = 1) {
  const char* v = std::getenv(Name);
  return v ? std::max(Least, std::atoi(v)) : Default;
}

// Where a dying schedule's writer dies.
enum class TDeath { None, AtRandom, InAMove, AfterTheAward, InTheClose };

// The disk operation a run of the sweep fails: a crash file's operation of
// one kind, an Accounts.db commit, or both from a crash file's rewrite on
// (the whole disk), the Index-th of its kind since the schedule began; once
// (Persistent false: the disk has room again at once) or that one and every
// later one (a full disk). Stop ends the run with the game server's own stop
// rather than the schedule's close.
struct TDiskFault {
  enum TWhere { None, Crash, Store, Both } Where = None;
  TCrashFileOp Op = TCrashFileOp::Write;
  int Index = 0;
  bool Persistent = false;
  bool Stop = false;
  std::string Text() const {
    static const char* const ops[] = {"write", "fsync", "rename", "folder fsync", "removal"};
    const std::string what = Where == Crash ? std::string("crash file ") + ops[static_cast<int>(Op)] :
                             Where == Store ? std::string("Accounts.db commit") :
                                              std::string("crash file rewrite and Accounts.db (the whole disk)");
    return what + " #" + std::to_string(Index) + (Persistent ? ", persistent" : ", once") +
           (Stop ? ", the game server's stop" : "");
  }
};

// The books as a recovery must leave them.
struct TBooks {
  std::map<std::string, TMoney> Players;
  TMoney Ring = 0, Rake = 0, Master = 0;
  bool operator==(const TBooks&) const = default;
  std::string Text() const {
    std::string t;
    for (const auto& [p, b] : Players) t += p + "=" + CurrToText(b) + " ";
    return t + "Ring=" + CurrToText(Ring) + " Rake=" + CurrToText(Rake) + " Master=" + CurrToText(Master);
  }
};

// The next start of the service, in a process of its own that recovers one
// copied folder after another (tests/host/recover_child.cpp).
class TRecoverer {
 public:
  ~TRecoverer() { Stop(); }
  void Start(const std::string& Log) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    // DV_RECOVER_CHILD names another build's program (a replay against it).
    const char* other = std::getenv("DV_RECOVER_CHILD");
    std::string child = other ? other : DV_RECOVER_CHILD;
    std::vector<std::string> names(std::begin(kPool), std::end(kPool));
    std::vector<char*> argv{child.data()};
    for (auto& n : names) argv.push_back(n.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, in[0], 0);
    posix_spawn_file_actions_adddup2(&io, out[1], 1);
    posix_spawn_file_actions_addopen(&io, 2, Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, child.c_str(), &io, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&io);
    ::close(in[0]);
    ::close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  void Stop() {
    if (to_) fclose(to_);
    if (from_) fclose(from_);
    to_ = from_ = nullptr;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Recovers Folder; false (with the child's answer) unless it all ran.
  bool Recover(const std::string& Folder, std::string& Answer) {
    char line[64] = {};
    if (!to_ || !from_ || std::fprintf(to_, "%s\n", Folder.c_str()) < 0 || std::fflush(to_) != 0 ||
        !std::fgets(line, sizeof line, from_)) {
      Answer = "no answer";
      return false;
    }
    Answer = line;
    return Answer == "0\n";
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// A test clock whose every sleep on the table's thread is a step the test
// looks at (the engine's waits and sleeps, the table's idle waits).
class TStepClock : public TManualClock {
 public:
  using TManualClock::TManualClock;
  std::function<void()> Step;
  void SleepMs(int64_t Ms) override {
    Advance(Ms);
    if (Step && !inStep_) {
      inStep_ = true;
      Step();
      inStep_ = false;
    }
  }

 private:
  bool inStep_ = false;  // the table's thread only
};

class RingCrashProperty : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    // Every Accounts.db a schedule opens runs on the file layer that fails
    // on demand: a dying schedule's writer dies through it.
    ASSERT_TRUE(InstallSQLiteFaults());
    Setting::CrashRecovery.SetbValue(true);
    SetHandNumberSource([] {
      static int64_t n = 8'100'000;
      return ++n;
    });
    push_ = std::make_unique<dvtest::PushGuard>();
    SetRingSends(std::make_shared<TRingSends>());
    SetSeatSends(std::make_shared<TSeatSends>());
    recoverer_.Start(folder_ + "-recover.log");
    // The copies live in memory where the machine has a memory file system:
    // the recoveries' commits then cost no disk flush.
    copies_ = fs::is_directory("/dev/shm") ? "/dev/shm/dv_ring_property_" + std::to_string(getpid()) + "/"
                                           : folder_ + "-copies/";
  }
  void TearDown() override {
    recoverer_.Stop();
    std::filesystem::remove(folder_ + "-recover.log");
    std::filesystem::remove_all(copies_);
    Release("tear-down");
    ClearSQLiteFault();
    ClearCrashFileFault();
    RingCrashWriteHook() = nullptr;
    MoneyMoveCommitHook() = nullptr;
    SetSeatSends(nullptr);
    SetRingSends(nullptr);
    push_.reset();
    ClearStoresStop();
    ClearStoreFatalError();
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    AccountsFixture::TearDown();
  }

  // ---- One schedule ----

  // Runs the schedule of Seed; answers "" or what went wrong, with the seed
  // and the steps.
  std::string RunSchedule(uint64_t Seed, int Hands, bool Dying, const TDiskFault& Fault = {}) {
    rng_.seed(Seed);
    seed_ = Seed;
    // Its own draws, so a schedule whose writer dies takes the same steps
    // as the same seed's without, up to the death.
    dieRng_.seed(Seed * 7919 + 17);
    death_ = Dying ? static_cast<TDeath>(1 + dieRng_() % 4) : TDeath::None;
    fault_ = dieRng_() % 2 ? TSQLiteFault::DiskFull : TSQLiteFault::IOError;
    armAfter_ = static_cast<int>(dieRng_() % 400);
    armOnCommit_ = armed_ = dead_ = false;
    stopIn_ = static_cast<int>(dieRng_() % 12);
    steps_.clear();
    candidates_.clear();
    cache_.clear();
    failure_.clear();
    failed_ = false;
    oldest_ = 0;
    hands_ = 0;
    closeKind_.clear();
    closeOrdered_ = false;
    turnKey_.clear();
    signature_.clear();
    handNumber_.clear();
    queuedSeat_.clear();
    quiet_ = waits_ = 0;
    first_ = true;
    keepUp_ = false;
    Fresh();
    if (!failure_.empty()) return failure_;
    // The sweep's fault, counted from here (the accounts are written).
    fault2_ = Fault;
    rewrites_ = 0;
    ClearCrashFileFault();  // counts from 0
    commits_ = SQLiteCommitsSeen();
    storeFired0_ = SQLiteFaultsFired();
    if (Fault.Where == TDiskFault::Crash) ArmCrashFileFault(Fault.Index, Fault.Persistent, ENOSPC, Fault.Op);
    if (Fault.Where == TDiskFault::Store) ArmSQLiteCommitFault(Fault.Index, Fault.Persistent);
    // The store may die: the game server's check stops the table then.
    if (Fault.Where == TDiskFault::Store || Fault.Where == TDiskFault::Both) armed_ = true;
    if (Fault.Where != TDiskFault::None) Log("the sweep fails " + Fault.Text());

    TStepClock clock(1'000'000, TDateTime{} + std::chrono::hours(24 * 365 * 30));
    TScopedClock scoped(&clock);
    g_ = std::make_unique<TRingGame>("Prop" + std::to_string(Seed), "");
    Configure(*g_);
    Stack();
    tableThread_ = std::thread::id();
    clock.Step = [&] {
      // Only the table's thread sleeps on this clock; its first step names it.
      if (tableThread_.load() == std::thread::id()) tableThread_ = std::this_thread::get_id();
      if (std::this_thread::get_id() == tableThread_ && failure_.empty()) OnStep(Hands);
    };
    RingCrashWriteHook() = [&](const std::string&) {
      if (std::this_thread::get_id() != tableThread_ || !failure_.empty()) return;
      // The whole disk fills (or fails once) as this rewrite begins: after
      // the check of the disk before it.
      struct TFill {
        RingCrashProperty& T;
        ~TFill() {
          const int n = T.rewrites_++;
          if (T.fault2_.Where != TDiskFault::Both || n != T.fault2_.Index) return;
          ArmCrashFileFault(0, T.fault2_.Persistent);
          ArmSQLiteCommitFault(0, T.fault2_.Persistent);
          T.Log("the whole disk fails at this rewrite");
        }
      } fill{*this};
      if (closeOrdered_) {
        // A hand that ends as the close is ordered writes its award's file
        // before the close: a moment the disk may be left at. (The close's
        // own rewrites come with refunds in memory the seats still hold:
        // books no recovery can give, so they match nothing.)
        Log("file rewrite after the close was ordered");
        Note();
        return;
      }
      Log("file rewrite");
      Check("before a crash file rewrite", false);
      // The award's file: the rakes booked after it go in the pass that fails.
      if (death_ == TDeath::AfterTheAward && g_->Hand.PotsPaid && hands_ >= 2) Die("after the award's file");
    };
    MoneyMoveCommitHook() = [&] {
      if (armOnCommit_ && std::this_thread::get_id() == tableThread_) Die("in the pass of the booking just queued");
    };
    CrashFolderFlushedHook() = [&](const std::string& Folder) {
      if (fs::path(Folder).lexically_normal() != fs::path(folder_ + "/CrashProtect").lexically_normal()) return;
      auto now = FolderNow();
      std::lock_guard g(flushedMu_);
      flushed_ = std::move(now);
    };
    g_->StartGame("test");

    // The test's thread: a hold still on when the close is ordered ends at a
    // moment drawn with the close (or never, before the close is over).
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    bool stopped = false;
    while (g_->ThreadRunning()) {
      // A failed schedule takes no more steps: its table is closed at once
      // rather than left to idle until the deadline.
      if (failed_ && !stopped) {
        stopped = true;
        Release("release after the failure");
        g_->StopGameNow("test");
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Fail("at the deadline", "the table never closed");
        g_->StopGameNow("test");
        WaitRingGamesClosed(60000);
        break;
      }
      if (closeOrdered_ && releaseAfter_ >= 0ms && std::chrono::steady_clock::now() - closedAt_ > releaseAfter_)
        Release("release during the close");
      std::this_thread::sleep_for(5ms);
    }
    RingCrashWriteHook() = nullptr;
    MoneyMoveCommitHook() = nullptr;
    clock.Step = nullptr;
    tableThread_ = std::this_thread::get_id();  // the books are the test thread's now
    if (failure_.empty()) Conclude();
    CrashFolderFlushedHook() = nullptr;
    crashOps_ = CrashFileOpsSeen();
    for (int k = 0; k < 5; ++k) crashOpsOf_[k] = CrashFileOpsSeen(static_cast<TCrashFileOp>(k));
    commits_ = SQLiteCommitsSeen() - commits_;
    // Whether the sweep's fault struck: the seams failed an operation.
    crashStruck_ = CrashFileFaultsFired() > 0;
    storeStruck_ = SQLiteFaultsFired() > storeFired0_;
    if (fault2_.Where != TDiskFault::None) {
      // The disk freed for the next start (the recovery's copies above).
      ClearCrashFileFault();
      ClearSQLiteFault();
      fault2_ = {};
    }
    // The thread's last use of the table comes after ThreadRunning turns
    // false.
    WaitRingGamesClosed(60000);
    g_.reset();
    Release("end");
    return failure_;
  }

  // A folder of its own: a new Accounts.db with the pool's accounts.
  void Fresh() {
    Release("fresh");
    ClearSQLiteFault();
    AccountsManager.CloseAccounts();
    ClearStoresStop();
    ClearStoreFatalError();
    std::error_code ec;
    fs::remove_all(folder_, ec);
    fs::create_directories(folder_);
    RecoverCrashFiles(folder_ + "/CrashProtect/", nullptr);  // forgets the seals drawn so far
    {
      std::lock_guard g(flushedMu_);
      flushed_.clear();
    }
    if (!Load()) {
      failure_ = "Accounts.db did not load";
      return;
    }
    GlobalVar.SetDataFolder(folder_ + "/");
    for (const char* p : kPool) {
      auto* a = new TAccountData(p);
      TAcctSettings s;
      s.Player.Value = p;
      s.Balance.Value = "1000";
      s.SaveTo(*a, true, "New", "");
      a->SaveAccount();
      AccountList.AddKeyObject(p, a);
    }
    if (!WaitWritten()) failure_ = "the accounts were not written";
  }

  static void Configure(TRingGame& G) {
    G.SetPrimaryCurrency(true);
    G.SetGameType("No Limit Hold'em");
    G.SetSeats(kSeats);
    G.SetSmallestChip(WholeMoney(1) / 100);
    G.SetSmallBlind(M("1"));
    G.SetBigBlind(M("2"));
    G.SetBuyInMin(M("40"));
    G.SetBuyInDef(M("100"));
    G.SetBuyInMax(M("200"));
    G.SetTurnClock(10);
    G.SetTurnWarning(5);
    G.SetBankClock(0);
    G.SetDisconBank(0);
    TRakeArray percent, cap;
    percent.Values.fill(M("10"));
    cap.Values.fill(M("3"));
    G.SetRakePercent(percent);
    G.SetRakeCap(cap);
  }

  // The next hand's cards, from the seed.
  void Stack() {
    std::vector<TCard> deck(52);
    std::iota(deck.begin(), deck.end(), 1);
    std::shuffle(deck.begin(), deck.end(), rng_);
    g_->Engine.StackDeck(std::move(deck));
  }

  // ---- Steps ----

  // A step of the list a failure prints; the table's phase is read on its
  // own thread only.
  void Log(const std::string& What) {
    if (std::this_thread::get_id() != tableThread_ || !g_) {
      steps_.push_back(What);
      return;
    }
    const bool dealt = std::any_of(g_->Seat.begin(), g_->Seat.end(), [](const TRingGameSeat& s) {
      return !s.Player.empty() && s.Cards[0] != kNoCard;
    });
    const char* phase = g_->Hand.PotsPaid ? "after the last pot" : dealt ? "in the hand" : "between hands";
    steps_.push_back("hand " + std::to_string(hands_) + ", " + phase + ": " + What);
  }

  // What the table shows that a step may change.
  std::string Signature() const {
    std::string s = std::to_string(static_cast<int>(g_->GameStatus())) + g_->Hand.HandNumber + "|" +
                    std::to_string(g_->Hand.Turn) + (g_->Hand.PotsPaid ? "P" : "") + std::to_string(g_->Hand.NPot);
    for (int n = 1; n <= kSeats; ++n) {
      const TRingGameSeat& x = g_->Seat[static_cast<size_t>(n)];
      s += "|" + x.Player + ":" + std::to_string(static_cast<int>(x.Status)) + ":" + CurrToText(x.Chips) + ":" +
           CurrToText(x.Bet) + ":" + CurrToText(x.LastChips) + (x.Cards[0] != kNoCard ? "c" : "");
    }
    return s;
  }

  void OnStep(int Hands) {
    const std::string sig = Signature();
    // A table where nothing changes (too few players ready to deal) is
    // looked at every so many of its waits all the same: its bots and the
    // schedule may bring it on.
    if (sig == signature_ && ++quiet_ < kQuietSteps) return;
    if (sig == signature_) ++waits_;
    quiet_ = 0;
    signature_ = sig;
    if (g_->Hand.HandNumber != handNumber_) {
      handNumber_ = g_->Hand.HandNumber;
      ++hands_;
      Stack();
    }
    if (std::exchange(first_, false))
      for (int i = 0; i < 3; ++i) SitDown();  // the first players
    Bots();
    if (!closeOrdered_) Act(Hands);
    if (keepUp_ && !held_ && AccountsManager.DBReady()) AccountsManager.FlushAndWait(5000);
    Check("step", true);
  }

  // The seated bots answer their turn: mostly a call, sometimes a fold or a
  // raise; a sitting-out one comes back now and then.
  void Bots() {
    const int turn = g_->Hand.Turn;
    const std::string key = g_->Hand.HandNumber + "/" + std::to_string(turn) + "/" + CurrToText(g_->Hand.Pot[1]) +
                            "/" + CurrToText(turn > 0 ? g_->Seat[static_cast<size_t>(turn)].Bet : 0);
    if (turn > 0 && key != turnKey_ && !g_->Seat[static_cast<size_t>(turn)].Player.empty()) {
      turnKey_ = key;
      const std::string& p = g_->Seat[static_cast<size_t>(turn)].Player;
      const int r = Draw(100);
      if (r < 10)
        g_->QueueAdd("Command=ButtonClick|Player=" + p + "|Button=Fold|Amount=0");
      else if (r < 25)
        g_->QueueAdd("Command=ButtonClick|Player=" + p + "|Button=Raise|Amount=" + std::to_string(4 + Draw(60)));
      else
        g_->QueueAdd("Command=ButtonClick|Player=" + p + "|Button=Call|Amount=0");
    }
    for (int n = 1; n <= kSeats; ++n) {
      const TRingGameSeat& s = g_->Seat[static_cast<size_t>(n)];
      if (!s.Player.empty() && s.Status == ssSitOut && Draw(100) < 5)
        g_->QueueAdd("Command=ButtonClick|Player=" + s.Player + "|Button=Ready|Amount=0");
    }
  }

  int Draw(int Below) { return static_cast<int>(rng_() % static_cast<uint64_t>(Below)); }

  std::vector<std::string> Seated() const {
    std::vector<std::string> out;
    for (int n = 1; n <= kSeats; ++n)
      if (!g_->Seat[static_cast<size_t>(n)].Player.empty()) out.push_back(g_->Seat[static_cast<size_t>(n)].Player);
    return out;
  }

  void SitDown() {
    const auto seated = Seated();
    std::vector<int> free;
    for (int n = 1; n <= kSeats; ++n)
      if (g_->Seat[static_cast<size_t>(n)].Player.empty() &&
          std::none_of(queuedSeat_.begin(), queuedSeat_.end(), [n](const auto& q) { return q.second.first == n; }))
        free.push_back(n);
    std::vector<std::string> out;
    for (const char* p : kPool)
      if (std::find(seated.begin(), seated.end(), p) == seated.end() && !queuedSeat_.count(p)) out.push_back(p);
    if (free.empty() || out.empty()) return;
    const std::string p = out[static_cast<size_t>(Draw(static_cast<int>(out.size())))];
    const int seat = free[static_cast<size_t>(Draw(static_cast<int>(free.size())))];
    const int buyIn = 40 + Draw(161);
    queuedSeat_[p] = {seat, hands_};
    Log("sit-down of " + p + " at seat " + std::to_string(seat) + " with " + std::to_string(buyIn));
    g_->QueueAdd("Command=SeatRequest|Player=" + p + "|Seat=" + std::to_string(seat) + "|IP=10.0.0." +
                 std::to_string(seat));
    g_->QueueAdd("Command=SeatPlayer|Player=" + p + "|BuyIn=" + std::to_string(buyIn) + "|AutoRebuy=No|Lang=0");
  }

  void Act(int Hands) {
    for (auto it = queuedSeat_.begin(); it != queuedSeat_.end();)
      it = hands_ > it->second.second ? queuedSeat_.erase(it) : std::next(it);
    if (death_ == TDeath::AtRandom && !armed_ && --armAfter_ < 0) Die("at a random step");
    // The store is dead: the game server's own check stops it a moment later.
    if (armed_ && !AccountsManager.DBReady()) {
      if (!dead_) Log("the writer is dead");
      dead_ = true;
      if (stopIn_-- <= 0) {
        Close("fault stop");
        return;
      }
    }
    // The writer's state for the next stretch: kept up with at every step,
    // left behind as the machine runs it, or held by another connection.
    if (Draw(1000) < 30) {
      const int mode = Draw(4);  // a hold half the time: its moves and closes are the rare ones
      if (mode >= 2) {
        Hold();
      } else {
        Release("release");
        if (keepUp_ != (mode == 0)) Log(mode == 0 ? "the writer keeps up" : "the writer falls behind");
        keepUp_ = mode == 0;
      }
    }
    const auto seated = Seated();
    auto anyone = [&] { return seated[static_cast<size_t>(Draw(static_cast<int>(seated.size())))]; };
    if (seated.size() < 2 || Draw(1000) < 20) SitDown();
    if (!seated.empty()) {
      const int r = Draw(1000);
      // A move whose booking may be the one in the writer's last pass.
      const bool inMove = death_ == TDeath::InAMove && !armed_ && r < 50 && (r < 30 || r >= 40) && hands_ >= 1;
      if (inMove) armOnCommit_ = true;
      if (r < 15) {
        const std::string p = anyone();
        Log("leave of " + p);
        g_->QueueAdd("Command=UnseatPlayer|Player=" + p);
      } else if (r < 30) {
        const std::string p = anyone(), amount = std::to_string(10 + Draw(90));
        Log("top-up of " + p + " by " + amount);
        g_->QueueAdd("Command=AddChips|Player=" + p + "|Amount=" + amount + "|AutoRebuy=No");
      } else if (r < 40) {
        const std::string p = anyone();
        Log("sit-out of " + p);
        g_->QueueAdd("Command=SitOut|Player=" + p + "|Box=SitHand|Checked=Yes");
      } else if (r < 50) {
        const std::string p = anyone();
        Log("console removal of " + p);  // the console queues the leave's command
        g_->QueueAdd("Command=UnseatPlayer|Player=" + p);
      }
    }
    // A close comes sooner while the store is held.
    if ((hands_ > Hands && Draw(100) < (held_ ? 10 : 3)) || hands_ > Hands + 3 || waits_ > kQuietCloses) Close();
  }

  // The writer's next pass fails for good.
  void Die(const std::string& Where) {
    if (armed_) return;
    armed_ = true;
    armOnCommit_ = false;
    ArmSQLiteFault(fault_);
    Log(std::string(fault_ == TSQLiteFault::DiskFull ? "the disk fills" : "the disk fails") + " " + Where);
  }

  void Close(const std::string& Kind = "") {
    static const char* const kinds[] = {"OfflineNow", "Offline", "stop"};
    closeKind_ = Kind.empty() ? kinds[Draw(3)] : Kind;
    if (Kind.empty() && fault2_.Stop) closeKind_ = "stop";
    // A hold still on ends this long after the order (-1: not before the
    // close is over).
    static const int releases[] = {500, 3000, 7000, 12000, -1};
    releaseAfter_ = std::chrono::milliseconds(releases[Draw(5)]);
    Log("close " + closeKind_ + (held_ ? ", the hold ends " + (releaseAfter_ < 0ms ? std::string("after it") :
                                                              std::to_string(releaseAfter_.count()) + " ms after") : ""));
    closedAt_ = std::chrono::steady_clock::now();
    closeOrdered_ = true;
    if (death_ == TDeath::InTheClose) Die("as the close is ordered");
    if (closeKind_ == "Offline") {
      g_->StopGameAfterHand("Admin");
    } else {
      if (closeKind_ == "stop") BoundStoresStop(kStopBoundMs);
      g_->StopGameNow(closeKind_ == "stop" || closeKind_ == "fault stop" ? "*System*" : "Admin");
    }
  }

  // After the table's thread ended: the store as the close left it, then
  // the hold's end and the writer caught up (or the service's stop).
  void Conclude() {
    Log("closed");
    if (armed_) {
      // Whether the pass that fails came before the close's booking or with
      // it, the close took nothing the file will hold: the books of now are
      // owed only if the writer still lives (nothing was written since the
      // fault was armed).
      Release("release after the close");
      const bool alive = AccountsManager.FlushAndWait(5000) && AccountsManager.DBReady();
      Log(alive ? "the writer still lives" : "the writer is dead at the close");
      Check("after the close", true, alive);
      if (!failure_.empty() || alive) return;
      ++died_;
      AccountsManager.StopWriter();
      ClearSQLiteFault();
      Log("service stopped; the disk freed");
      Check("at the next start", true, false);
      return;
    }
    Check("after the close", true);
    if (!failure_.empty()) return;
    if (closeKind_ == "stop") {
      AccountsManager.StopWriter();
      Release("release after the stop");
      Log("service stopped");
      Check("after the service's stop", true);
      return;
    }
    Release("release after the close");
    AccountsManager.FlushAndWait(30000);
    Log("writer caught up");
    Check("after the writer caught up", true);
  }

  // ---- The writer's state ----

  void Hold() {
    std::lock_guard g(holdMu_);
    if (held_) return;
    sqlite3* db = nullptr;
    if (sqlite3_open(DbPath().c_str(), &db) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 10000);
      if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        holder_ = db;
        held_ = true;
        Log("hold");
        return;
      }
    }
    sqlite3_close(db);
    Log("hold refused");
  }

  void Release(const std::string& Why) {
    std::lock_guard g(holdMu_);
    if (!held_) return;
    sqlite3_exec(holder_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder_);
    holder_ = nullptr;
    held_ = false;
    Log(Why);
  }

  // ---- The check ----

  // The books now.
  TBooks Owed() const {
    TBooks b;
    for (const char* p : kPool) {
      auto a = AccountList.GetKeyObject<TAccountData>(p);
      b.Players[p] = a ? a->Balance() : 0;
    }
    const bool paid = g_->Hand.PotsPaid;
    TMoney stakes = 0;
    for (int n = 1; n <= kMaxSeats; ++n) {
      const TRingGameSeat& s = g_->Seat[static_cast<size_t>(n)];
      if (s.Player.empty() || s.Status == ssEmpty) continue;
      const TMoney stake = s.LastChips > 0 && !paid ? s.LastChips + s.Added : s.Chips;
      b.Players[s.Player] += stake;
      stakes += stake;
    }
    for (int n = 1; n <= kMaxSeats && !paid; ++n) {
      const TVacated& v = g_->Hand.Vacated[static_cast<size_t>(n)];
      if (v.Player.empty()) continue;
      const TMoney inPots = std::accumulate(v.PotChips.begin() + 1, v.PotChips.end(), TMoney{0});
      b.Players[v.Player] += inPots;
      stakes += inPots;
    }
    b.Ring = 0;
    b.Rake = HouseAccounts.RakeBalance() + HouseAccounts.RingBalance() - stakes;
    b.Master = HouseAccounts.MasterBalance();
    return b;
  }

  // The crash folder's files now, by name.
  std::map<std::string, std::string> FolderNow() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder_ + "/CrashProtect", ec), end; !ec && it != end; it.increment(ec))
      files[it->path().filename().string()] = dvtest::ReadFile(it->path().string());
    return files;
  }

  // Copies the disk as a kill would leave it now (the writer kept still
  // meanwhile) and recovers the copy in a child; answers its books, or ""
  // in Error. With PowerCut, also the disk as a power cut would leave it,
  // when its crash folder differs (PowerCut set then).
  bool Recover(TBooks& Out, std::string& Error, std::optional<TBooks>* PowerCut = nullptr) {
    const fs::path snap = copies_ + "copy/", power = copies_ + "power/";
    fs::remove_all(snap);
    fs::remove_all(power);
    fs::create_directories(snap / "CrashProtect");
    std::string key;
    // Held by the other connection, the file cannot change; else the writer
    // is kept from starting a pass while the copy is made (one in progress
    // is waited for).
    const bool still = !held_;
    if (still) AccountsManager.LockDatabaseFile(true);
    const auto files = FolderNow();
    for (const auto& [name, bytes] : files) {
      std::ofstream(snap / "CrashProtect" / name, std::ios::binary) << bytes;
      key += name + "\n" + bytes;
    }
    CopyStore(DbPath(), (snap / "Accounts.db").string());
    if (still) AccountsManager.LockDatabaseFile(false);
    const std::string store =
        dvtest::ReadFile((snap / "Accounts.db").string()) + dvtest::ReadFile((snap / "Accounts.db-wal").string());
    std::string powerKey;
    if (PowerCut) {
      std::lock_guard g(flushedMu_);
      if (flushed_ != files) {
        fs::create_directories(power / "CrashProtect");
        for (const auto& [name, bytes] : flushed_) {
          std::ofstream(power / "CrashProtect" / name, std::ios::binary) << bytes;
          powerKey += name + "\n" + bytes;
        }
        powerKey += "(power)" + store;
        CopyStore((snap / "Accounts.db").string(), (power / "Accounts.db").string());
      }
    }
    if (std::getenv("DV_RING_PROPERTY_KEEP")) {  // the disk before the recovery, kept on failure
      fs::remove_all(copies_ + "kept");
      fs::copy(snap, copies_ + "kept", fs::copy_options::recursive);
      if (!powerKey.empty()) fs::copy(power, copies_ + "kept/power", fs::copy_options::recursive);
    }
    if (!RecoverCopy(snap, key + store, Out, Error)) return false;
    killHash_ = lastHash_;
    if (powerKey.empty()) return true;
    TBooks b;
    if (!RecoverCopy(power, powerKey, b, Error)) return false;
    powerHash_ = lastHash_;
    *PowerCut = b;
    return true;
  }

  // Recovers the copy in Snap (Key: its content) in the child, or answers
  // the books of the same content recovered before.
  bool RecoverCopy(const fs::path& Snap, const std::string& Key, TBooks& Out, std::string& Error) {
    const size_t hash = std::hash<std::string>{}(Key);
    lastHash_ = hash;
    if (auto hit = cache_.find(hash); hit != cache_.end()) {
      Out = hit->second;
      return true;
    }
    ++recoveries_;
    std::string answer;
    const auto began = std::chrono::steady_clock::now();
    const bool ran = recoverer_.Recover(Snap.string(), answer);
    recoveryMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    if (!ran) {
      Error = "the recovery's child failed (" + answer + "): " + dvtest::ReadFile(folder_ + "-recover.log");
      return false;
    }
    std::istringstream in(dvtest::ReadFile((Snap / "recovered.txt").string()));
    TBooks b;
    std::string notes;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("!")) {
        notes += "\n    " + line.substr(1);
        continue;
      }
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = line.substr(0, eq);
      const TMoney v = M(line.substr(eq + 1));
      if (name == "*Ring") b.Ring = v;
      else if (name == "*Rake") b.Rake = v;
      else if (name == "*Master") b.Master = v;
      else b.Players[name] = v;
    }
    notes_[hash] = notes;
    cache_[hash] = b;
    Out = b;
    return true;
  }

  // The books now join the moments a recovery may land on.
  TBooks Note() {
    const TBooks now = Owed();
    if (candidates_.empty() || !(candidates_.back() == now)) candidates_.push_back(now);
    return now;
  }

  // One check: the books now (unless Now is false: books in memory no
  // recovery owes) join the moments a recovery may land on; the copy must
  // land on one of them (on now's when Settled and everything is written).
  void Check(const std::string& Where, bool Settled, bool Now = true) {
    ++checks_;
    const TBooks now = Now ? Note() : Owed();
    // Everything the books did is on disk: no older moment may come back.
    const bool written = Now && Settled && AccountsManager.DBReady() && AccountsManager.QueueCount() == 0 &&
                         (g_->GameStatus() == rsClosed || !g_->CrashFileOwed());
    if (written) oldest_ = candidates_.size() - 1;
    if (std::getenv("DV_RING_PROPERTY_VERBOSE")) {  // each check's books, seats and file among the steps
      std::string f = dvtest::ReadFile(g_->CrashFileName());
      std::replace_if(f.begin(), f.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
      Log("check " + Where + ": " + now.Text() + (Now ? "" : " (not owed)") + "; seats " + Signature() + "; file " + f);
    }
    TBooks got;
    std::optional<TBooks> cut;
    std::string error;
    if (!Recover(got, error, &cut)) {
      Fail(Where, error);
      return;
    }
    auto landed = [&](const TBooks& B) {
      for (size_t i = oldest_; i < candidates_.size(); ++i)
        if (candidates_[i] == B) return true;
      return false;
    };
    powerCuts_ += cut ? 1 : 0;
    const bool killed = landed(got);
    if (killed && (!cut || landed(*cut))) return;
    if (killed) {
      got = *cut;
      lastHash_ = powerHash_;
    } else {
      lastHash_ = killHash_;
    }
    std::string text = std::string("the recovery of the disk ") + (killed ? "as a power cut leaves it " : "") + Where +
                       " gives\n    " + got.Text() + "\n  owed now\n    " + now.Text();
    if (oldest_ + 1 < candidates_.size()) {
      text += "\n  or at an earlier moment since the last with everything written (" +
              std::to_string(candidates_.size() - 1 - oldest_) + " moments), oldest first:";
      for (size_t i = oldest_; i < candidates_.size(); ++i) text += "\n    " + candidates_[i].Text();
    }
    text += "\n  the recovery's log:" + notes_[lastHash_];
    Fail(Where, text);
  }

  void Fail(const std::string& Where, const std::string& Text) {
    if (!failure_.empty()) return;
    // DV_RING_PROPERTY_KEEP=<folder>: the copy that failed is kept there.
    if (const char* keep = std::getenv("DV_RING_PROPERTY_KEEP")) {
      std::error_code ec;
      const fs::path to = fs::path(keep) / ("seed-" + std::to_string(seed_));
      fs::create_directories(to, ec);
      fs::copy(copies_ + "kept", to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    std::string steps;
    for (const auto& s : steps_) steps += "\n  " + s;
    failure_ = "seed " + std::to_string(seed_) + ", " + Where + ": " + Text + "\nsteps (" +
               std::to_string(steps_.size()) + "):" + steps;
    failed_ = true;
  }

  std::unique_ptr<dvtest::PushGuard> push_;
  std::unique_ptr<TRingGame> g_;
  TDiskFault fault2_;  // the sweep's, for the schedule running
  int rewrites_ = 0;
  TRecoverer recoverer_;
  std::string copies_;  // ends in '/'

  std::mt19937_64 rng_, dieRng_;
  uint64_t seed_ = 0;
  TDeath death_ = TDeath::None;
  TSQLiteFault fault_ = TSQLiteFault::DiskFull;
  int armAfter_ = 0, stopIn_ = 0;
  bool armed_ = false, dead_ = false;  // the table's thread's, the test's once it ended
  std::atomic<bool> armOnCommit_{false};
  std::atomic<std::thread::id> tableThread_;
  std::vector<std::string> steps_;
  std::vector<TBooks> candidates_;
  size_t oldest_ = 0;
  std::map<size_t, TBooks> cache_;
  std::map<size_t, std::string> notes_;
  size_t lastHash_ = 0, killHash_ = 0, powerHash_ = 0;
  std::map<std::string, std::pair<int, int>> queuedSeat_;  // player -> seat, hand
  std::string failure_, signature_, turnKey_, handNumber_, closeKind_;
  std::atomic<bool> failed_{false};  // failure_ is set (read by the test's thread)
  int hands_ = 0, quiet_ = 0, waits_ = 0;
  bool first_ = true, keepUp_ = false;
  std::atomic<bool> closeOrdered_{false};
  std::chrono::milliseconds releaseAfter_{-1};
  std::chrono::steady_clock::time_point closedAt_;
  std::mutex flushedMu_;
  std::map<std::string, std::string> flushed_;  // the crash folder at its last flush
  int storeFired0_ = 0;
  std::mutex holdMu_;
  sqlite3* holder_ = nullptr;
  std::atomic<bool> held_{false};

 public:
  int checks_ = 0, recoveries_ = 0, died_ = 0;
  int crashOps_ = 0, commits_ = 0;  // the disk operations of the last schedule
  int crashOpsOf_[5] = {};           // those of each kind
  bool crashStruck_ = false, storeStruck_ = false;  // the sweep's fault struck in the last schedule
  int powerCuts_ = 0;                // checks whose power cut left another crash folder
  int64_t recoveryMs_ = 0;
};

}  // namespace

TEST_F(RingCrashProperty, RecoveringTheDiskAtAnyStepPaysWhatTheBooksOwe) {
  // By default the seeds whose schedules found faults (a close while the
  // store was held paying the award twice; a player who left during a hand
  // paid his chips in its pots again after the close; a buy-in committed
  // only after the hand in which it was lost paid again from its mark once
  // the next file was written), then new ones.
  struct TFound {
    int Seed;
    bool Dying;
  };
  // Then those whose writer dies: in the pass of a removal (9006, 9024) or
  // a leave (9013), whose player lost his stack to the close that booked
  // nothing, on every run of the code before its mend; after the award's
  // file (9000) and as the close is ordered (9017), which found it only on
  // a loaded machine.
  static const TFound kFound[] = {{8120, false}, {8111, false}, {8123, false}, {8207, false}, {9006, true},
                                  {9013, true},  {9024, true},  {9000, true},  {9017, true}};
  const int schedules = Knob("DV_RING_PROPERTY_SCHEDULES", static_cast<int>(std::size(kFound)));
  const bool chosen = std::getenv("DV_RING_PROPERTY_SEED") != nullptr;
  const int first = Knob("DV_RING_PROPERTY_SEED", 8200);
  const int hands = Knob("DV_RING_PROPERTY_HANDS", 3);
  const int dyingShare = Knob("DV_RING_PROPERTY_DYING", 50, 0);
  std::vector<std::string> failures;
  std::string ran;
  int steps = 0, dying = 0;
  for (int i = 0; i < schedules; ++i) {
    const bool found = !chosen && i < static_cast<int>(std::size(kFound));
    const int seed = found ? kFound[i].Seed : first + i;
    // A fresh seed's writer dies by the seed alone, so a failure replays.
    const bool dies = found ? kFound[i].Dying : static_cast<int>((static_cast<uint64_t>(seed) * 37) % 100) < dyingShare;
    dying += dies ? 1 : 0;
    const std::string f = RunSchedule(static_cast<uint64_t>(seed), hands, dies);
    ran += (i == 0 ? "" : i < 4 ? ", " : i == schedules - 1 ? " ... " : "") +
           (i < 4 || i == schedules - 1 ? std::to_string(seed) + (dies ? "d" : "") : "");
    steps += static_cast<int>(steps_.size());
    if (std::getenv("DV_RING_PROPERTY_VERBOSE"))
      for (const auto& s : steps_) std::printf("  %s\n", s.c_str());
    if (!f.empty()) {
      failures.push_back(f);
      std::printf("FAILED %s\n", f.c_str());
      std::fflush(stdout);
    }
  }
  std::printf("ring crash property: %d schedules of %d hands (seeds %s; d: %d whose writer dies, %d dead by the "
              "close): %d steps checked, %d states of the disk recovered (%d checks also as a power cut leaves it; "
              "in %.1f s), %d actions; %zu failed\n",
              schedules, hands, ran.c_str(), dying, died_, checks_, recoveries_, powerCuts_,
              static_cast<double>(recoveryMs_) / 1000, steps, failures.size());
  EXPECT_TRUE(failures.empty()) << failures.size() << " schedules failed; the first:\n" << failures.front();
}

// The disk swept: a schedule runs once without a fault, counting its disk
// operations, then once per operation, failing that one, once or for good:
// each crash file write, fsync, rename, folder fsync and removal (the crash
// folder full or failing alone), each Accounts.db commit (the store alone),
// and the whole disk from each crash file rewrite on. Every other run ends
// with the game server's own stop instead of the schedule's close (the
// store's death stops it in any case). After every step a copy of the disk is
// recovered (a kill -9 there), and after the close (the next start on a
// freed disk: nothing is written after the close); the books must match
// every time.
//
// The sweep is eight tests that the test command runs side by side: each
// seed's faults failing once, and failing for good, each of those the even
// and the odd runs in the sweep's order. DV_RING_SWEEP_SCHEDULES (default 2),
// DV_RING_SWEEP_SEED (the first of consecutive seeds, default 8300) and
// DV_RING_SWEEP_HANDS (default 1) make a long run: the first-seed tests take
// every other seed from the first, the second-seed ones the rest.
class RingDiskSweep : public RingCrashProperty {
 protected:
  void Sweep(int SeedOffset, bool Persistent, int Parity) {
    const int schedules = Knob("DV_RING_SWEEP_SCHEDULES", 2);
    const int first = Knob("DV_RING_SWEEP_SEED", 8300);
    const int hands = Knob("DV_RING_SWEEP_HANDS", 1);
    if (SeedOffset >= schedules) GTEST_SKIP() << "one schedule: the first-seed tests sweep it";
    std::vector<std::string> failures;
    int operations = 0, runs = 0, steps = 0;
    // By where the fault was: the runs, and those in which it struck (an
    // operation the seam failed).
    int armed[4] = {}, struck[4] = {};
    int order = 0;  // the fault runs in the sweep's order: this test takes those of its parity
    auto run = [&](int Seed, const TDiskFault& F) {
      if (F.Where != TDiskFault::None && order++ % 2 != Parity) return;
      ++runs;
      const std::string f = RunSchedule(static_cast<uint64_t>(Seed), hands, false, F);
      steps += static_cast<int>(steps_.size());
      ++armed[F.Where];
      if ((F.Where == TDiskFault::Crash && crashStruck_) || (F.Where == TDiskFault::Store && storeStruck_) ||
          (F.Where == TDiskFault::Both && (crashStruck_ || storeStruck_)))
        ++struck[F.Where];
      if (!f.empty()) {
        failures.push_back(F.Text() + ": " + f);
        std::printf("FAILED %s: %s\n", F.Text().c_str(), f.c_str());
        std::fflush(stdout);
      }
    };
    constexpr TCrashFileOp kOps[] = {TCrashFileOp::Write, TCrashFileOp::Fsync, TCrashFileOp::Rename,
                                     TCrashFileOp::DirFsync, TCrashFileOp::Unlink};
    std::string seeds;
    for (int seed = first + SeedOffset; seed < first + schedules; seed += 2, order = 0) {
      seeds += (seeds.empty() ? "" : ", ") + std::to_string(seed);
      run(seed, {});
      // The counts are this run's, by kind (a rewrite takes a write, an fsync,
      // a rename and a folder fsync; a removal its unlink and a folder fsync);
      // the writer's timing is the machine's: another run may take a few more
      // or fewer.
      int ofKind[5];
      std::copy(std::begin(crashOpsOf_), std::end(crashOpsOf_), ofKind);
      const int commits = commits_, rewrites = rewrites_;
      operations += crashOps_ + commits + rewrites;
      std::printf("seed %d: %d crash file writes, %d removals (%d rewrites), %d Accounts.db commits\n", seed,
                  ofKind[static_cast<int>(TCrashFileOp::Write)], ofKind[static_cast<int>(TCrashFileOp::Unlink)],
                  rewrites, commits);
      std::fflush(stdout);
      for (const TCrashFileOp op : kOps)
        for (int k = 0; k < ofKind[static_cast<int>(op)]; ++k)
          run(seed, {TDiskFault::Crash, op, k, Persistent, (k + Persistent) % 2 == 1});
      for (int k = 0; k < commits; ++k)
        run(seed, {TDiskFault::Store, TCrashFileOp::Write, k, Persistent, (k + Persistent) % 2 == 1});
      for (int k = 0; k < rewrites; ++k)
        run(seed, {TDiskFault::Both, TCrashFileOp::Write, k, Persistent, (k + Persistent) % 2 == 1});
    }
    std::printf("ring disk sweep: %d hands a schedule, seeds %s, each fault %s, the %s runs, %d disk operations, "
                "%d runs (the fault struck in %d of %d crash file runs, %d of %d store runs, %d of %d whole-disk "
                "runs): %d steps checked, %d states of the disk recovered (%d checks also as a power cut leaves it; "
                "in %.1f s), %d actions; %zu failed\n",
                hands, seeds.c_str(), Persistent ? "for good" : "once", Parity == 0 ? "even" : "odd", operations,
                runs, struck[TDiskFault::Crash], armed[TDiskFault::Crash], struck[TDiskFault::Store],
                armed[TDiskFault::Store], struck[TDiskFault::Both], armed[TDiskFault::Both], checks_, recoveries_,
                powerCuts_, static_cast<double>(recoveryMs_) / 1000, steps, failures.size());
    // A sweep whose faults do not strike checks nothing: most of its runs
    // must meet the fault they armed, and some of each kind's (a run that
    // batches its commits more than the counting run makes fewer, so a late
    // operation's fault may find none).
    int armedAll = 0, struckAll = 0;
    for (const auto where : {TDiskFault::Crash, TDiskFault::Store, TDiskFault::Both}) {
      EXPECT_GT(struck[where], 0) << "the faults armed did not strike (" << struck[where] << " of " << armed[where]
                                  << " runs)";
      armedAll += armed[where];
      struckAll += struck[where];
    }
    EXPECT_GT(struckAll, armedAll / 2) << "the faults armed did not strike (" << struckAll << " of " << armedAll
                                       << " runs)";
    EXPECT_TRUE(failures.empty()) << failures.size() << " runs failed; the first:\n" << failures.front();
  }
};

TEST_F(RingDiskSweep, FirstSeedFailingOnceEvenRunsPayWhatTheBooksOwe) { Sweep(0, false, 0); }
TEST_F(RingDiskSweep, FirstSeedFailingOnceOddRunsPayWhatTheBooksOwe) { Sweep(0, false, 1); }
TEST_F(RingDiskSweep, FirstSeedFailingForGoodEvenRunsPayWhatTheBooksOwe) { Sweep(0, true, 0); }
TEST_F(RingDiskSweep, FirstSeedFailingForGoodOddRunsPayWhatTheBooksOwe) { Sweep(0, true, 1); }
TEST_F(RingDiskSweep, SecondSeedFailingOnceEvenRunsPayWhatTheBooksOwe) { Sweep(1, false, 0); }
TEST_F(RingDiskSweep, SecondSeedFailingOnceOddRunsPayWhatTheBooksOwe) { Sweep(1, false, 1); }
TEST_F(RingDiskSweep, SecondSeedFailingForGoodEvenRunsPayWhatTheBooksOwe) { Sweep(1, true, 0); }
TEST_F(RingDiskSweep, SecondSeedFailingForGoodOddRunsPayWhatTheBooksOwe) { Sweep(1, true, 1); }
