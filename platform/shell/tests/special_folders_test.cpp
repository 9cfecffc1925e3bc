// Proves where the default data folder lies for root and for other users.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/shell/special_folders.h"

TEST(SpecialFolders, DefaultDataFolder) {
  if (::geteuid() == 0) {
    EXPECT_EQ(DefaultDataFolder(), "/var/lib/Quennel/Dorvik 7/");
  } else {
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(DefaultDataFolder(), "/tmp/xdg/Quennel/Dorvik 7/");
  }
  EXPECT_EQ(SpecialFolderPath(sfCommonDocuments) + "/Quennel/Dorvik 7/", DefaultDataFolder());
  EXPECT_EQ(SpecialFolderPath(static_cast<TSpecialFolder>(99)), "");
  EXPECT_NE(ProgramFilePath().find("dv_platform_shell_tests"), std::string::npos);
}
