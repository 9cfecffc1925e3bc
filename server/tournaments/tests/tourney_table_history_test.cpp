// The tournament table's hand-history file, byte by byte with xxd: one
// byte-order mark, CR LF line ends, a line break inside a text written as
// " - ", ":" and "/" of the table ID escaped in the name, a new file after a
// date change, none with HistorySave off (the cache still fills), and the
// error line for a folder that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "server/tournaments/tests/support/table_test_env.h"

using namespace tabletest;

namespace {

TEST(TourneyTableHistory, FileBytes) {
  TableEnv env("A:B/C");
  auto tb = env.Table(2);
  tb->SetHHDate("2026-01-02");
  tb->HandHistory("first");
  tb->HandHistory("two\r\nlines\nhere");
  tb->HandHistory("");
  const std::string path = env.Folder() + "HandHistory/HH2026-01-02 A%3AB%2FC - Table 2.txt";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Hex(path), HexOf("\xEF\xBB\xBF" "first\r\ntwo - lines - here\r\n\r\n"));
  // The same day appends; a closed file reopens and appends.
  tb->CloseHHFile();
  tb->HandHistory("later");
  EXPECT_EQ(CountOf(Hex(path), "efbbbf"), 1u);
  EXPECT_EQ(Hex(path).substr(Hex(path).size() - HexOf("later\r\n").size()), HexOf("later\r\n"));
  // A new date: the next line opens a new file.
  tb->SetHHDate("2026-01-03");
  tb->CloseHHFile();
  tb->HandHistory("next day");
  const std::string path2 = env.Folder() + "HandHistory/HH2026-01-03 A%3AB%2FC - Table 2.txt";
  EXPECT_EQ(Hex(path2), HexOf("\xEF\xBB\xBF" "next day\r\n"));
  EXPECT_EQ(tb->HHCacheLines().size(), 5u);
}

TEST(TourneyTableHistory, NoFileWithHistorySaveOff) {
  TableEnv env;
  auto tb = env.Table();
  Setting::HistorySave.SetbValue(false);
  tb->HandHistory("kept in the cache only");
  EXPECT_FALSE(std::filesystem::exists(env.Folder() + "HandHistory"));
  EXPECT_FALSE(tb->HHFileOpen());
  EXPECT_EQ(tb->HHCacheLines(), std::vector<std::string>{"kept in the cache only"});
}

// A folder that cannot be written: the error line, the hand goes on, the
// next line tries again. (A file where the folder should be fails for root
// too; a read-only folder is checked as well when not root.)
TEST(TourneyTableHistory, UnwritableFolderIsLoggedAndRetried) {
  TableEnv env;
  auto tb = env.Table();
  const std::string folder = env.Folder() + "HandHistory";
  { std::ofstream(folder) << "not a folder"; }
  tb->HandHistory("lost line");
  EXPECT_EQ(env.Push().ErrorsWith("Error writing to hand history file for T1 - Table 1 ("), 1);
  EXPECT_FALSE(tb->HHFileOpen());
  std::filesystem::remove(folder);
  if (geteuid() != 0) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0555);
    tb->HandHistory("read-only");
    EXPECT_EQ(env.Push().ErrorsWith("Error writing to hand history file for T1 - Table 1 ("), 2);
    ::chmod(folder.c_str(), 0755);
  }
  tb->HandHistory("next line");
  EXPECT_TRUE(tb->HHFileOpen());
  EXPECT_GE(tb->HHCacheLines().size(), 2u);
}

// AnnounceMove: the move text, then a blank line, in the file.
TEST(TourneyTableHistory, AnnounceMoveWritesTwoLines) {
  TableEnv env;
  auto tb = env.Table();
  tb->SetHHDate("2026-02-02");
  TTourneyPlayer* a = env.Entrant("Ann");
  a->TableNum = 4;
  tb->AnnounceMove(a->Player, a->TableNum);
  EXPECT_EQ(Hex(env.Folder() + "HandHistory/HH2026-02-02 T1 - Table 1.txt"),
            HexOf("\xEF\xBB\xBF" "Ann moved to Table 4\r\n\r\n"));
}

}  // namespace
