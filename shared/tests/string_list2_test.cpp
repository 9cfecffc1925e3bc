// Proves that TStringList2 reads a file that another writer still holds open
// for appending (the day's log file while the log thread writes it), and that
// a missing file is reported, not read as empty.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "shared/string_list2.h"

TEST(TStringList2, ReadsFileHeldOpenForAppending) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("dv_sl2_" + std::to_string(getpid()) + ".log")).string();
  {
    std::ofstream log(path, std::ios::binary | std::ios::app);
    log << "10:00:00 first\r\n10:00:01 second\r\n" << std::flush;
    TStringList2 lines;
    ASSERT_TRUE(lines.LoadFromFile(path));  // the writer still holds it
    ASSERT_EQ(lines.Count(), 2u);
    EXPECT_EQ(lines[1], "10:00:01 second");
    log << "10:00:02 third\r\n" << std::flush;
    ASSERT_TRUE(lines.LoadFromFile(path));
    EXPECT_EQ(lines.Count(), 3u);
  }
  std::remove(path.c_str());
  TStringList2 missing;
  EXPECT_FALSE(missing.LoadFromFile(path));
}
