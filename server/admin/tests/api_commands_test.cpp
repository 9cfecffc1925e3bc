// The command table: the 75 names, their order and uniqueness, look-ups
// without case, and names not served yet.
#include "server/admin/api_commands.h"

#include <gtest/gtest.h>

#include <set>

#include "shared/text_case.h"

namespace {

TEST(APICommands, SeventyFiveSortedUniqueNames) {
  const auto& names = APICommandNames();
  ASSERT_EQ(names.size(), 75u);
  std::set<std::string> folded;
  for (size_t i = 0; i < names.size(); ++i) {
    folded.insert(FoldCase(names[i]));
    if (i > 0) {
      EXPECT_LT(CompareText(names[i - 1], names[i]), 0) << names[i];
    }
  }
  EXPECT_EQ(folded.size(), 75u);
  // The families' boundaries pin the order.
  EXPECT_EQ(names[0], "AccountsAdd");
  EXPECT_EQ(names[16], "AccountsVerifyKey");
  EXPECT_EQ(names[17], "BlacklistAdd");
  EXPECT_EQ(names[22], "ConnectionsGet");
  EXPECT_EQ(names[26], "LogsAddEvent");
  EXPECT_EQ(names[32], "RingGamesAdd");
  EXPECT_EQ(names[47], "SystemAccount");
  EXPECT_EQ(names[56], "TournamentsAdd");
  EXPECT_EQ(names[74], "TournamentsWaiting");
}

TEST(APICommands, LookUpWithoutCase) {
  RegisterAPICommands();
  EXPECT_NE(FindAPICommand("accountsget"), nullptr);
  EXPECT_EQ(FindAPICommand("accountsget"), FindAPICommand("ACCOUNTSGET"));
  EXPECT_EQ(FindAPICommand(""), nullptr);
  EXPECT_EQ(FindAPICommand("AccountsGetX"), nullptr);
  EXPECT_FALSE(SetAPIHandler("NoSuchCommand", nullptr));
  // Every Accounts command is served.
  for (size_t i = 0; i < 17; ++i) EXPECT_NE(FindAPICommand(APICommandNames()[i]), nullptr) << APICommandNames()[i];
}

}  // namespace
