// The ring table's files, byte by byte: hand-history names and encoding
// (escaped names, one byte-order mark, appending after a restart on the same
// day, line breaks flattened, "Table closed - " at a close now), the crash
// list's lines and its deletion, and the atomic replacement of the crash
// file under SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/ring/ring_files.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {
std::string Hex(const std::string& path) {
  std::string out = dvtest::Shell("xxd -p '" + path + "' | tr -d '\\n'");
  return out;
}
std::string HexOf(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}
}  // namespace

class RingFiles : public RingFixture {
 protected:
  // Starts and closes the table so it knows its crash file; its thread has
  // ended afterwards and the test owns the seats.
  void StartAndClose(TRingGame& g) {
    g.StartGame("test");
    g.StopGameNow("test");
    ASSERT_TRUE(WaitThreadEnded(g));
  }
};

TEST_F(RingFiles, HandHistoryNameMarkAndAppendAfterRestart) {
  {
    TRingGame g("A:B", "");
    g.SetHHDate("2024-03-09");
    g.HandHistory("first");
    g.HandHistory("two\r\nlines");
  }
  std::string path = folder_ + "HandHistory/HH2024-03-09 A%3AB.txt";
  ASSERT_TRUE(std::filesystem::exists(path));
  {
    TRingGame g("A:B", "");
    g.SetHHDate("2024-03-09");
    g.HandHistory("");
    g.HandHistory("second");
    // Not the table's thread, no hand in play: the file only.
    EXPECT_TRUE(g.HHCacheLines().empty());
  }
  EXPECT_EQ(Hex(path), HexOf("\xEF\xBB\xBF" "first\r\ntwo - lines\r\n\r\nsecond\r\n"));
}

TEST_F(RingFiles, HistorySaveOffWritesNothing) {
  Setting::HistorySave.SetbValue(false);
  TRingGame g("T", "");
  g.HandHistory("x");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "HandHistory"));
}

TEST_F(RingFiles, CloseNowWritesTableClosedToAnOpenFile) {
  TRingGame g("Main/1", "");
  g.HandHistory("hand");
  std::string path = folder_ + "HandHistory/HH" + g.HHDate() + " Main%2F1.txt";
  StartAndClose(g);
  std::string text = dvtest::ReadFile(path);
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF" "hand\r\nTable closed - ", 0), 0u) << text;
  EXPECT_EQ(text.size(), 3 + 6 + 15 + 19 + 2 + 2u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(RingFiles, CrashListLinesFollowTheSeatsAndTheFileGoesWhenEmpty) {
  TRingGame g("A:B", "");
  StartAndClose(g);
  std::string path = folder_ + "CrashProtect/Ring-S-A%3AB.dat";
  EXPECT_EQ(g.CrashFileName(), path);
  auto seat = [&](int n, const char* name, TMoney chips) {
    g.Seat[static_cast<size_t>(n)].Player = name;
    g.Seat[static_cast<size_t>(n)].Status = name[0] ? ssPlaying : ssEmpty;
    g.Seat[static_cast<size_t>(n)].Chips = chips;
  };
  seat(1, "Bob", WholeMoney(150));
  seat(3, "Ann", WholeMoney(12) + 5000);
  seat(4, "Zed", 0);
  g.SaveCrashList(0);
  EXPECT_EQ(HexOf(CrashFileText(path)), HexOf("\xEF\xBB\xBF" "Bob=150\r\nAnn=12.50\r\n"));
  // During a hand the line is what a void would pay: the stack the hand
  // began with plus what was added since.
  g.Seat[1].LastChips = WholeMoney(150);
  g.Seat[1].Chips = WholeMoney(100);
  g.Seat[1].Added = WholeMoney(50);
  g.SaveCrashList(1);
  EXPECT_EQ(HexOf(CrashFileText(path)), HexOf("\xEF\xBB\xBF" "Bob=200\r\nAnn=12.50\r\n"));
  g.Seat[1].LastChips = 0;
  g.Seat[1].Added = 0;
  seat(3, "", 0);
  g.SaveCrashList(3);
  EXPECT_EQ(HexOf(CrashFileText(path)), HexOf("\xEF\xBB\xBF" "Bob=100\r\n"));
  seat(1, "", 0);
  g.SaveCrashList(1);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RingFiles, CrashRecoveryOffKeepsNoFile) {
  Setting::CrashRecovery.SetbValue(false);
  TRingGame g("T", "");
  StartAndClose(g);
  g.Seat[1].Player = "Bob";
  g.Seat[1].Status = ssPlaying;
  g.Seat[1].Chips = WholeMoney(5);
  g.SaveCrashList(0);
  EXPECT_FALSE(std::filesystem::exists(g.CrashFileName()));
}

// The child half of the kill test: rewrites one crash file with two
// alternating contents until it is killed.
TEST(RingFilesChild, WriterLoop) {
  const char* path = std::getenv("DV_RING_CRASH_WRITER");
  if (!path) GTEST_SKIP() << "runs only as the kill test's child";
  const std::string a = CrashListBytes({"Ann=100", "Bob=12.50"});
  const std::string b = CrashListBytes({"Ann=99.75", "Bob=13", "Cy=1000000"});
  for (unsigned i = 0;; ++i) WriteFileAtomic(path, (i & 1) ? b : a);
}

TEST_F(RingFiles, KilledWriterNeverLeavesAnEmptyOrTruncatedFile) {
  int loops = 200;
  if (const char* env = std::getenv("DV_RING_KILL_LOOPS")) loops = std::max(1, std::atoi(env));
  const std::string path = folder_ + "Ring-P-K.dat";
  const std::string a = CrashListBytes({"Ann=100", "Bob=12.50"});
  const std::string b = CrashListBytes({"Ann=99.75", "Bob=13", "Cy=1000000"});
  std::mt19937 rnd(7);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  WriteFileAtomic(path, a);
  for (int i = 0; i < loops; ++i) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("DV_RING_CRASH_WRITER", path.c_str(), 1);
      execl(self, self, "--gtest_filter=RingFilesChild.WriterLoop", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + rnd() % 20000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string got = dvtest::ReadFile(path);
    ASSERT_TRUE(got == a || got == b) << "loop " << i << ": " << got.size() << " bytes";
  }
}
