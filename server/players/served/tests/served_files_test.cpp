// Starting the served files with the default settings publishes the built-in
// files' checksums, avatar count and table names into GlobalVar, and the page
// built from the settings carries the default ports and colours; stopping
// empties the lists.
#include "server/players/served/served_files.h"

#include <gtest/gtest.h>

#include "server/core/global_var.h"
#include "server/players/served/client_files.h"

TEST(ServedFiles, StartPublishesIntoGlobalVarAndStopFrees) {
  StartServedFiles();
  EXPECT_EQ(GlobalVar.ImageCheckSum(), ImageCheckSum());
  EXPECT_EQ(GlobalVar.AudioCheckSum(), AudioCheckSum());
  EXPECT_EQ(GlobalVar.AvatarCount(), 64);
  EXPECT_EQ(GlobalVar.TableID(), TableID());
  EXPECT_EQ(GlobalVar.TableFinalID(), TableID());
  EXPECT_NE(FindImage(TableID()), nullptr);
  const std::string page = BuildClientPage(TClientPageRequest{});
  EXPECT_NE(page.find("      params.packetPort = 8080;\r\n"), std::string::npos);
  EXPECT_NE(page.find("background-color: #C9BBA1;"), std::string::npos);
  EXPECT_NE(page.find("&amp;Crc=" + Hex8(ClientSourceCrc())), std::string::npos);
  StopServedFiles();
  EXPECT_EQ(ImageFiles(), nullptr);
  EXPECT_EQ(AudioFiles(), nullptr);
  EXPECT_EQ(ClientSourceFiles(), nullptr);
}
