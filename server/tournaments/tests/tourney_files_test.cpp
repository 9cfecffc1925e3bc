// The files a tournament writes, checked byte by byte with xxd: the day's
// results file (one byte-order mark for two runs, CR LF line ends, a block
// that ends with the abort note and an empty line, nothing with TourneySave
// off, the same block in the results cache), the TReg and TRun lines, the
// crash files removed with CrashRecovery off, a write failure logged while
// the run goes on, and a writer killed by SIGKILL again and again that never
// leaves an empty or cut TRun file (DV_CRASH_KILL_LOOPS sets the count).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/ring/ring_files.h"
#include "server/tournaments/results_cache.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

// Reads the file through a separate program, so the check does not rest on the code under test.
// xxd breaks its output into lines; tr joins them into one run of lowercase digits, two per byte.
// A file that can't be read gives an empty string, which fails the caller's checks.
std::string Hex(const std::string& path) {
  std::string out;
  std::string cmd = "xxd -p '" + path + "' | tr -d '\\n'";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Gives the same lowercase form as Hex, so the two can be compared: CR (13) becomes "0d". The
// bytes are taken as unsigned char because a signed 0xEF would be negative and index outside the
// digit table.
std::string HexOf(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Moves on by one character after each match, so overlapping matches count too. In hex text a
// match may also start in the middle of a byte; that can only raise the count, so it can't hide a
// second byte-order mark.
size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Gives each test its own data folder. The settings, the results cache and the error log are
// shared by the whole process, so they are set or emptied before each test, and the two settings
// go back to their defaults afterwards.
class TourneyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/dv_tourney_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The tests build paths by plain joining, so the folder has to end with a slash.
    folder_ = std::string(tmpl) + "/";
    GlobalVar.SetDataFolder(folder_);
    Setting::TourneySave.SetsValue("Yes");
    Setting::CrashRecovery.SetsValue("Yes");
    ResultsCacheClear();
    LogData.ClearErrorLog();
  }
  void TearDown() override {
    Setting::TourneySave.SetsValue(Setting::TourneySave.Default());
    Setting::CrashRecovery.SetsValue(Setting::CrashRecovery.Default());
    // With an error code passed in, a failed clean-up is ignored instead of throwing out of
    // TearDown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string folder_;
};

// Puts a player straight into the finished list without playing a hand. The order of the calls is
// the order of the place lines, and the tournament owns the player afterwards. The 11 paid is the
// buy-in of 10 plus the fee of 1.
void Finish(TTournament& T, const std::string& Name, int Place, TMoney Won, const std::string& KO) {
  TWriteGuard g(T.TrnyLock());
  auto p = std::make_unique<TTourneyPlayer>(Name, 0);
  p->Place = Place;
  p->Winnings = Won;
  p->PaidChips = WholeMoney(11);
  p->KO = KO;
  T.FinishedList.push_back(std::move(p));
}

TEST_F(TourneyFiles, TwoRunsOnOneDayShareOneResultsFile) {
  // The date in the results file's name comes from this clock, not from the start and stop texts,
  // so it must stand still for the path to be known.
  TManualClock clock(1'000'000, TextToDateTime("2026-05-01 12:00:00"));
  TScopedClock use(&clock);
  TTournament t("Day/1", "");
  t.SetBuyIn(WholeMoney(10));
  t.SetEntryFee(WholeMoney(1));
  t.SetMultiplyBonus("No");
  t.SetAutoChop("No");
  t.SetEntrants(2);
  t.SetTourneyNumber(41);
  Finish(t, "Ann", 2, 0, "Bob");
  Finish(t, "Bob", 1, WholeMoney(20), "Bob");  // the winner: his own name
  t.SaveResults("2026-05-01 11:00:00", "2026-05-01 11:30:00");
  // The same object is saved again under a new number: both blocks go to one file, while the cache
  // keeps one entry per number.
  t.SetTourneyNumber(42);
  t.SaveResults("2026-05-01 11:40:00", "2026-05-01 11:50:00 (Abort)");

  // The slash in the name is written as %2F, as it would otherwise split the path; the Tournament
  // line inside the file keeps the name as it is.
  const std::string file = folder_ + "TourneyResults/TR2026-05-01 Day%2F1.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string hex = Hex(file);
  EXPECT_TRUE(hex.starts_with("efbbbf")) << hex.substr(0, 16);
  EXPECT_EQ(Count(hex, "efbbbf"), 1u);
  EXPECT_TRUE(hex.ends_with(HexOf("Stop=2026-05-01 11:50:00 (Abort)\r\n\r\n")));
  const std::string text = ReadFile(file);
  EXPECT_EQ(Count(text, "Tournament=Day/1\r\n"), 2u);
  EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));  // every line ends CR LF
  EXPECT_NE(text.find("BuyIn=10+1\r\n"), std::string::npos);
  EXPECT_NE(text.find("Place2=Ann (0) Paid:11 KO:Bob\r\nPlace1=Bob (20) Paid:11 KO:Bob\r\n"), std::string::npos) << text;

  std::string cached;
  ResultsCacheGet("42", cached);
  EXPECT_TRUE(cached.starts_with("Tournament=Day/1\r\nNumber=42\r\n")) << cached;
  // The cached block stops after the Stop line; the empty line that separates runs is only in the
  // file.
  EXPECT_TRUE(cached.ends_with("Stop=2026-05-01 11:50:00 (Abort)\r\n")) << cached;
  ResultsCacheGet("41", cached);
  EXPECT_NE(cached.find("Stop=2026-05-01 11:30:00\r\n"), std::string::npos);
}

// The place lines, one per finished player in the order they went out, each
// ending with who knocked him out: the winner and each player of a chop carry
// their own name there (their own bounty came back to them).
TEST_F(TourneyFiles, PlaceLinesNameTheKnockerAndTheWinnerHimself) {
  struct TOut {
    const char* Name;
    int Place;
    int Won, Bounties;
    const char* KO;
  };
  struct TCase {
    const char* What;
    int Bounty;  // whole units; 0: a tournament without bounties
    bool Chop;
    std::vector<TOut> Out;
    const char* Lines;
  };
  // Each expected text runs from PlayerChop to the end of the block. In the chop, place 1 stands
  // before place 2, which shows that the lines follow the list and are not sorted by place. With a
  // bounty set, the winnings are written as two parts even when both are zero.
  const std::vector<TCase> cases = {
      {"a winner", 0, false, {{"Ann", 3, 0, 0, "Cy"}, {"Bob", 2, 10, 0, "[resigned]"}, {"Cy", 1, 20, 0, "Cy"}},
       "PlayerChop=No\r\nStart=s\r\nPlace3=Ann (0) Paid:11 KO:Cy\r\nPlace2=Bob (10) Paid:11 KO:[resigned]\r\n"
       "Place1=Cy (20) Paid:11 KO:Cy\r\nStop=e\r\n"},
      {"a chop", 0, true, {{"Ann", 3, 0, 0, "Bob"}, {"Bob", 1, 17, 0, "Bob"}, {"Cy", 2, 13, 0, "Cy"}},
       "PlayerChop=Yes\r\nStart=s\r\nPlace3=Ann (0) Paid:11 KO:Bob\r\nPlace1=Bob (17) Paid:11 KO:Bob\r\n"
       "Place2=Cy (13) Paid:11 KO:Cy\r\nStop=e\r\n"},
      {"a bounty tournament", 5, false, {{"Ann", 3, 0, 0, "Bob"}, {"Cy", 2, 10, 5, "Bob"}, {"Bob", 1, 20, 15, "Bob"}},
       "PlayerChop=No\r\nStart=s\r\nPlace3=Ann (0+0) Paid:11 KO:Bob\r\nPlace2=Cy (10+5) Paid:11 KO:Bob\r\n"
       "Place1=Bob (20+15) Paid:11 KO:Bob\r\nStop=e\r\n"},
  };
  TManualClock clock(1'000'000, TextToDateTime("2026-05-01 12:00:00"));
  TScopedClock use(&clock);
  int number = 50;
  for (const TCase& c : cases) {
    TTournament t("Places", "");
    t.SetBuyIn(WholeMoney(10));
    t.SetEntryFee(WholeMoney(1));
    t.SetBounty(WholeMoney(c.Bounty));
    t.SetICMChopAccepted(c.Chop);
    // A number of its own (51, 52, 53) gives each case its own cache entry. The file is shared by
    // all three, so there the text is searched for and not expected at the end.
    t.SetTourneyNumber(++number);
    for (const TOut& o : c.Out) {
      TWriteGuard g(t.TrnyLock());
      auto p = std::make_unique<TTourneyPlayer>(o.Name, 0);
      p->Place = o.Place;
      p->Winnings = WholeMoney(o.Won);
      p->Bounties = WholeMoney(o.Bounties);
      p->PaidChips = WholeMoney(11);
      p->KO = o.KO;
      t.FinishedList.push_back(std::move(p));
    }
    t.SaveResults("s", "e");
    std::string cached;
    ResultsCacheGet(std::to_string(number), cached);
    EXPECT_TRUE(cached.ends_with(c.Lines)) << c.What << "\n" << cached;
    EXPECT_NE(ReadFile(folder_ + "TourneyResults/TR2026-05-01 Places.txt").find(c.Lines), std::string::npos) << c.What;
  }
}

TEST_F(TourneyFiles, NothingWithTourneySaveOff) {
  Setting::TourneySave.SetsValue("No");
  TTournament t("Quiet", "");
  t.SetTourneyNumber(7);
  t.SaveResults("a", "b");
  // Not even the folder may be made.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "TourneyResults"));
  std::string cached;
  ResultsCacheGet("7", cached);
  EXPECT_EQ(cached, "");
}

TEST_F(TourneyFiles, TRegLinesAndTheFileGoingAway) {
  EXPECT_EQ(CrashRegLine("Bob", WholeMoney(10), WholeMoney(1), true, ""), "Bob=10+1");
  // With the fourth argument false both amounts are written as 0, whatever was passed in; the
  // ticket follows the bar.
  EXPECT_EQ(CrashRegLine("Ann", WholeMoney(10), WholeMoney(1), false, "VIP"), "Ann=0+0|VIP");
  // Multiplied before dividing, so 2.5 units stay exact in whole numbers; an amount with a
  // fraction is written with two decimals.
  EXPECT_EQ(CrashRegLine("Cy", 25 * kMoneyUnit / 10, 0, true, ""), "Cy=2.50+0");
  TTournament t("Reg", "");
  const std::string file = TourneyCrashFileName("TReg", true, "Reg");
  EXPECT_EQ(file, folder_ + "CrashProtect/TReg-P-Reg.dat");
  {
    TWriteGuard g(t.TrnyLock());
    t.CrashRegFile = file;
    t.CrashRegList.Add(CrashRegLine("Bob", WholeMoney(10), WholeMoney(1), true, ""));
    t.CrashRegList.Add(CrashRegLine("Ann", 0, 0, false, "VIP"));
  }
  t.SaveCrashRegList();
  EXPECT_EQ(HexOf(CrashFileText(file)), "efbbbf" + HexOf("Bob=10+1\r\nAnn=0+0|VIP\r\n"));
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  // CrashRecovery off: the file goes rather than keeping stale refunds.
  Setting::CrashRecovery.SetsValue("No");
  t.SaveCrashRegList();
  EXPECT_FALSE(std::filesystem::exists(file));
  Setting::CrashRecovery.SetsValue("Yes");
  // Switching off removed only the file. The list in memory is still there, so the next save
  // writes it again.
  t.SaveCrashRegList();
  EXPECT_TRUE(std::filesystem::exists(file));
  {
    TWriteGuard g(t.TrnyLock());
    // An empty list removes the file too, rather than leaving one that holds only the byte-order
    // mark.
    t.CrashRegList.Clear();
  }
  t.SaveCrashRegList();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TourneyFiles, TRunLines) {
  TTournament t("Run", "");
  t.SetPrimaryCurrency(false);
  t.SetEntryFee(WholeMoney(1));
  t.SetRebuyFee(WholeMoney(2));
  t.SetTicket("SAT");
  t.SetTicketRequired(true);
  t.SetTicketFunded(true);
  const std::string file = TourneyCrashFileName("TRun", false, "Run");
  {
    TWriteGuard g(t.TrnyLock());
    t.CrashRunFile = file;
    t.MinPrize = kMoneyUnit / 100;
    t.Prizes[1] = WholeMoney(70);
    t.Prizes[2] = WholeMoney(30);
    auto bob = std::make_unique<TTourneyPlayer>("Bob", 0);
    // Bob's fees come to 7: 1 for the entry and 2 for each of two rebuys and one add-on.
    bob->RebuyCount = 2;
    bob->AddOnCount = 1;
    t.PlayerList.push_back(std::move(bob));
    t.PlayerList.push_back(std::make_unique<TTourneyPlayer>("Ann", 0));
    t.PlayerList.push_back(std::make_unique<TTourneyPlayer>("Cy", 0));
    t.AddTicketPlayer("Ann");
  }
  t.SaveCrashRunList();
  // 100 among 3 in cents: 33.33 each; Ann's ticket is funded, so not paid.
  EXPECT_EQ(CrashFileText(file), "\xEF\xBB\xBF" "Bob=33.33+7\r\nAnn=33.33+0|SAT\r\nCy=33.33+1\r\n");
  EXPECT_EQ(file, folder_ + "CrashProtect/TRun-S-Run.dat");
  {
    TWriteGuard g(t.TrnyLock());
    t.PlayerList.clear();
  }
  t.SaveCrashRunList();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TourneyFiles, AFailedWriteIsLoggedAndPlayGoesOn) {
  // A file where the folder should be.
  std::ofstream(folder_ + "CrashProtect") << "x";
  TTournament t("Bad", "");
  {
    TWriteGuard g(t.TrnyLock());
    t.CrashRegFile = TourneyCrashFileName("TReg", true, "Bad");
    t.CrashRegList.Add("Bob=1+0");
  }
  // The save has to return normally: an exception from the failed write would end the test here,
  // before the log is read.
  t.SaveCrashRegList();
  std::string errors = LogData.GetAllErrors();
  EXPECT_NE(errors.find(") saving crash list: " + folder_ + "CrashProtect/TReg-P-Bad.dat"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Error ("), std::string::npos);
}

TEST_F(TourneyFiles, AKilledWriterNeverLeavesACutFile) {
  int loops = 300;
  // Zero, a negative number or text that is no number still gives one loop.
  if (const char* e = std::getenv("DV_CRASH_KILL_LOOPS")) loops = std::max(1, std::atoi(e));
  const std::string dir = folder_ + "CrashProtect/";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "TRun-P-Kill.dat";
  // Two whole contents of 1000 lines each; any other content is a cut file.
  std::vector<std::string> a, b;
  for (int i = 0; i < 1000; ++i) {
    a.push_back("PlayerA" + std::to_string(i) + "=123.45+6");
    b.push_back("PlayerB" + std::to_string(i) + "=7+0|SAT");
  }
  const std::string bytesA = CrashListBytes(a), bytesB = CrashListBytes(b);
  // The fixed seed repeats the same waits in every run; where in a write the kill lands still
  // varies.
  std::mt19937 rng(12345);
  for (int i = 0; i < loops; ++i) {
    // The writer tells when its first file is whole, so the kill lands in
    // later writes however slowly a loaded machine starts it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child never leaves this block except by _exit or the kill. Returning into the test would
    // run TearDown in the child as well and delete the folder under the parent.
    if (pid == 0) {
      close(ready[0]);
      for (int k = 0;; ++k) {
        try {
          WriteFileAtomic(file, (k & 1) ? bytesB : bytesA);
        } catch (...) {
          _exit(2);
        }
        if (k == 0) {
          const char c = 1;
          if (write(ready[1], &c, 1) != 1) _exit(3);
          close(ready[1]);
        }
      }
    }
    // The parent must close its own write end before reading. Otherwise a child that dies early
    // would leave the read waiting for ever; now the read returns 0 and started is false.
    close(ready[1]);
    char c = 0;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    usleep(static_cast<useconds_t>(rng() % 4000));
    kill(pid, SIGKILL);
    int status = 0;
    // Waits until the writer is gone, so nothing changes the file while it is read. If it had
    // already failed, the kill does nothing and the status keeps its exit code: 2 for a failed
    // write, 3 for a failed signal.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(started) << "iteration " << i << ": the writer failed, status " << status;
    std::string got = ReadFile(file);
    // Both contents are compared whole, so a short file, an empty one or a mix of the two fails.
    ASSERT_TRUE(got == bytesA || got == bytesB) << "iteration " << i << ": " << got.size() << " bytes";
  }
}

}  // namespace
