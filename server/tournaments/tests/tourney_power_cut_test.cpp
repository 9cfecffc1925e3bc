// A power cut under a tournament's crash files: the crash folder as its
// last flush left it (a rename or a removal not yet flushed undone, each
// file as it was then) beside Accounts.db as committed, then the next
// start's real recovery. A removal is a change of the folder like any
// other: the marks that depended on the file's absence may go only once
// it is flushed, or the file comes back with nothing left to settle it.
//
// The folder's flushes are watched where they happen: this program's own
// fsync (below) records the crash folder's files whenever the folder itself
// is flushed. Nothing else of the program changes.
//
// TourneyPowerCut: a registration and an unregistration, a start, the run's
// end and the cancels, each followed by a power cut: every player and the
// Tourney and Fee rows exact.
// TourneyPowerCutSweep: each crash-file disk operation of a case (write,
// fsync, rename, folder fsync, unlink) failed once and for good in turn; a
// power cut after each commit of the move and after the thread's next pass
// must recover to a state the clean run's books passed through (its kills
// after each commit), and the stop, the disk freed and the next start to
// the clean run's books.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "server/ring/crash_file_faults.h"
#include "server/tournaments/tests/support/tourney_crash_fixture.h"

namespace {

// The watched folder (canonical) and its files at its last flush.
std::mutex g_cutMu;
std::string g_watched;
dvtest::TFolderImage g_flushed;
std::atomic<bool> g_watching{false};

// From now on a power cut leaves Dir as it is now or as a later flush of
// it left it.
void WatchFlushes(const std::string& Dir) {
  std::filesystem::create_directories(Dir);
  std::lock_guard g(g_cutMu);
  g_watched = std::filesystem::canonical(Dir).string();
  g_flushed = dvtest::ReadFolder(g_watched);
  g_watching = true;
}
void StopWatching() { g_watching = false; }
dvtest::TFolderImage Flushed() {
  std::lock_guard g(g_cutMu);
  return g_flushed;
}

}  // namespace

extern "C" int fsync(int fd) {
  using TFsync = int (*)(int);
  static const auto real = reinterpret_cast<TFsync>(::dlsym(RTLD_NEXT, "fsync"));
  const int r = real(fd);
  if (r == 0 && g_watching.load()) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    if (n > 0) {
      path[n] = 0;
      std::lock_guard g(g_cutMu);
      if (g_watched == path) g_flushed = dvtest::ReadFolder(g_watched);
    }
  }
  return r;
}

namespace {

class TourneyPowerCutFixture : public TourneyCrashFixture {
 protected:
  void SetUp() override {
    TourneyCrashFixture::SetUp();
    WatchFlushes(CrashFolder());
  }
  void TearDown() override {
    StopWatching();
    TourneyCrashFixture::TearDown();
  }
  // A step, then the thread's next pass (the files follow the bookings).
  void Step(const std::string& S) {
    Do(S);
    if (!HasFatalFailure()) CrashFilesCaughtUp(*t_);
  }
  void Do(const std::string& S) {
    if (S == "ann registers") {
      Registering(10, 1);
      Register("Ann");
    } else if (S == "ann and bob register") {
      Registering(10, 1);
      Register("Ann");
      Register("Bob");
    } else if (S == "ann, bob and cy register") {
      Registering(10, 1);
      Register("Ann");
      Register("Bob");
      Register("Cy");
    } else if (S == "cy registers") {
      Register("Cy");
    } else if (S == "ann unregisters") {
      Unregister("Ann");
    } else if (S == "the start") {
      Start();
    } else if (S == "bob busted by ann") {
      Bust("Bob", "Ann");
    } else if (S == "cy busted by ann") {
      Bust("Cy", "Ann");
    } else if (S == "the stop") {  // the thread settles the run and closes
      t_->StopGame(kSystemSource);
      if (t_->PlayersRemaining() > 0) t_->AbortRun();
      t_->CloseTourney();
    } else {
      FAIL() << S;
    }
  }
  // The disk a power cut now leaves.
  int PowerCut() {
    const dvtest::TFolderImage image = Flushed();
    return Snapshot(&image);
  }
};

struct TCutCase {
  const char* Name;
  std::vector<const char*> Steps;
  int64_t Ann, Bob, Tourney, Fee;  // after the recovery, whole units (Tourney, Fee: the change)
};

void PrintTo(const TCutCase& c, std::ostream* os) { *os << c.Name; }

class TourneyPowerCut : public TourneyPowerCutFixture, public ::testing::WithParamInterface<TCutCase> {};

TEST_P(TourneyPowerCut, AfterARemovalEveryPlayerAndHouseRowIsExact) {
  const TCutCase& c = GetParam();
  for (const char* s : c.Steps) {
    SCOPED_TRACE(s);
    Step(s);
    if (HasFatalFailure()) return;
  }
  const int cut = PowerCut();
  StopWatching();
  RestartFrom(cut);
  EXPECT_EQ(Books(), "Ann " + std::to_string(c.Ann) + ", Bob " + std::to_string(c.Bob) + ", Cy 1000, Tourney " +
                         std::to_string(c.Tourney) + ", Fee " + std::to_string(c.Fee) + ", Master 0");
  EXPECT_EQ(Left(), "");
}

// Before the mend every case paid a removed file again: Ann 1011, Tourney
// -10, Fee -1 after her unregistration; each entrant +11 after the start
// or a cancel; Ann +21 after winning.
const TCutCase kCutCases[] = {
    {"RegistrationThenUnregistration", {"ann registers", "ann unregisters"}, 1000, 1000, 0, 0},
    {"CancelOfRegistrations", {"ann and bob register", "the stop"}, 1000, 1000, 0, 0},
    {"TheStart", {"ann and bob register", "the start"}, 1000, 1000, 0, 0},
    {"TheRunsEnd", {"ann and bob register", "the start", "bob busted by ann"}, 1009, 989, 0, 2},
    {"CancelOfARun", {"ann and bob register", "the start", "the stop"}, 1000, 1000, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cuts, TourneyPowerCut, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<TCutCase>& i) { return std::string(i.param.Name); });

// ---- The sweep.

struct TSweepCase {
  const char* Name;
  std::vector<const char*> Before;  // steps before the move
  const char* Move;
};

void PrintTo(const TSweepCase& c, std::ostream* os) { *os << c.Name; }

class TourneyPowerCutSweep : public TourneyPowerCutFixture, public ::testing::WithParamInterface<TSweepCase> {
 protected:
  static constexpr TCrashFileOp kOps[] = {TCrashFileOp::Write, TCrashFileOp::Fsync, TCrashFileOp::Rename,
                                          TCrashFileOp::DirFsync, TCrashFileOp::Unlink};
  static const char* OpName(TCrashFileOp Op) {
    switch (Op) {
      case TCrashFileOp::Write: return "write";
      case TCrashFileOp::Fsync: return "fsync";
      case TCrashFileOp::Rename: return "rename";
      case TCrashFileOp::DirFsync: return "folder fsync";
      case TCrashFileOp::Unlink: return "unlink";
    }
    return "?";
  }
  struct TFault {
    TCrashFileOp Op;
    int Index;  // the operation of that kind, from the first step on
    bool Persistent;
    std::string Text() const {
      return std::string(Persistent ? "every " : "one ") + OpName(Op) + " from #" + std::to_string(Index);
    }
  };
  struct TRun {
    std::string Stop;                // the books after the stop and the next start
    std::vector<std::string> Disks;  // after a power cut or a kill: "<where>: <books>"
    std::vector<std::string> Books;  // the books of each disk alone
    std::vector<std::string> States; // the books of the kills alone
    int Ops = 0;                     // crash-file operations seen (of the counted kind)
  };
  // One run of the case on a fresh fixture. Fault: the one armed; Count:
  // no fault, only the operations of that kind counted.
  TRun RunOnce(const TSweepCase& c, const TFault* Fault, const TCrashFileOp* Count = nullptr) {
    TRun r;
    TearDown();
    players_.clear();
    snapshots_ = 0;
    SetUp();
    if (HasFatalFailure()) return r;
    const TMoney total0 = Total();
    if (Fault)
      ArmCrashFileFault(Fault->Index, Fault->Persistent, ENOSPC, Fault->Op);
    else if (Count)
      ArmCrashFileFault(INT_MAX, false, ENOSPC, *Count);
    else
      ClearCrashFileFault();
    std::vector<std::pair<std::string, int>> disks;  // where, snapshot
    for (const char* s : c.Before) Step(s);
    if (!CrashFilesCaughtUp(*t_) || !WaitWritten()) ADD_FAILURE() << "the steps before the move not written";
    // The clean run's kills give the states its books passed through (the
    // disk sweep of the kill window test checks the kills of the others).
    const bool clean = !Fault && !Count;
    if (clean) disks.emplace_back("kill before the move", Snapshot());
    int commit = 0;
    MoneyMoveCommitHook() = [&] {
      ++commit;
      disks.emplace_back("power cut after commit " + std::to_string(commit), PowerCut());
      if (clean) disks.emplace_back("kill after commit " + std::to_string(commit), Snapshot());
    };
    Do(c.Move);
    MoneyMoveCommitHook() = nullptr;
    CrashFilesCaughtUp(*t_);  // the thread's next pass
    disks.emplace_back("power cut after the move", PowerCut());
    if (clean) disks.emplace_back("kill after the move", Snapshot());
    if (std::string(c.Move) != "the stop") Do("the stop");
    r.Ops = CrashFileOpsSeen();
    ClearCrashFileFault();  // the disk freed
    StopWatching();
    Recover();
    r.Stop = Books() + Left();
    if (Total() != total0) r.Stop += " (money made or lost)";
    if (Count) return r;
    for (const auto& [where, n] : disks) {
      RestartFrom(n);
      const std::string books = Books() + (Total() != total0 ? " (money made or lost)" : "");
      r.Disks.push_back(where + ": " + books);
      r.Books.push_back(books);
      if (where.starts_with("kill")) r.States.push_back(books);
    }
    return r;
  }
  TMoney Total() const {
    TMoney sum = HouseAccounts.TourneyBalance() + HouseAccounts.FeeBalance() + HouseAccounts.MasterBalance();
    for (const char* n : {"Ann", "Bob", "Cy"}) sum += Bal(n);
    return sum;
  }
};

TEST_P(TourneyPowerCutSweep, FailingEachCrashFileOperationInTurnLeavesAPowerCutWhatTheBooksOwed) {
  const TSweepCase& c = GetParam();
  const TRun clean = RunOnce(c, nullptr);
  ASSERT_FALSE(HasFailure());
  // The clean run's kills give the states its books passed through; its
  // power cuts, and every disk of the runs with a fault, must be one of them.
  std::vector<std::string> failures;
  auto check = [&](const std::string& what, const TRun& r) {
    if (r.Stop != clean.Stop) failures.push_back(what + ", stop and restart: " + r.Stop + " (owed " + clean.Stop + ")");
    for (size_t i = 0; i < r.Disks.size(); ++i)
      if (std::find(clean.States.begin(), clean.States.end(), r.Books[i]) == clean.States.end() ||
          r.Books[i].find("money") != std::string::npos)
        failures.push_back(what + ", " + r.Disks[i] + " (owed one of " + ::testing::PrintToString(clean.States) + ")");
  };
  check("no fault", clean);
  int runs = 0, struck = 0;
  for (const TCrashFileOp op : kOps) {
    const int count = RunOnce(c, nullptr, &op).Ops;
    std::printf("%s: %d %s operations\n", c.Name, count, OpName(op));
    for (const bool persistent : {false, true})
      for (int k = 0; k < count; ++k) {
        const TFault f{op, k, persistent};
        ++runs;
        const TRun r = RunOnce(c, &f);
        struck += r.Ops > k;
        check(f.Text(), r);
      }
  }
  ClearCrashFileFault();
  std::printf("%s: %d runs, %d reached their operation; books %s\n", c.Name, runs, struck, clean.Stop.c_str());
  EXPECT_GT(struck, runs / 2);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed; " << ::testing::PrintToString(failures);
}

const TSweepCase kSweepCases[] = {
    {"Registration", {"ann and bob register"}, "cy registers"},
    {"Unregistration", {"ann and bob register"}, "ann unregisters"},
    {"CancelOfRegistrations", {"ann and bob register"}, "the stop"},
    {"Start", {"ann and bob register"}, "the start"},
    {"Bust", {"ann, bob and cy register", "the start"}, "cy busted by ann"},
    {"TheRunsEnd", {"ann and bob register", "the start"}, "bob busted by ann"},
    {"CancelOfARun", {"ann, bob and cy register", "the start"}, "the stop"},
};

INSTANTIATE_TEST_SUITE_P(Sweep, TourneyPowerCutSweep, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<TSweepCase>& i) { return std::string(i.param.Name); });

}  // namespace
