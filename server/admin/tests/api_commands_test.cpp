// The command table: the 75 names, their order and uniqueness, look-ups
// without case, and names not served yet; and the operator's table of
// commands and parameters in docs/api-commands.md against it.
#include "server/admin/api_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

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

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The documented table says what each command is called and which
// parameters it reads: the names must be the server's, in its order, each
// served, and every parameter named in backquotes one that the API's
// sources read by that name.
TEST(APICommands, TheDocumentedTableIsTheServersTable) {
  RegisterAPICommands();
  const std::filesystem::path root(DV_SOURCE_DIR);
  const std::string doc = ReadFile(root / "docs" / "api-commands.md");
  ASSERT_FALSE(doc.empty());
  std::string sources;
  for (const auto& e : std::filesystem::directory_iterator(root / "server" / "admin"))
    if (e.path().filename().string().rfind("api_", 0) == 0 && e.path().extension() == ".cpp")
      sources += ReadFile(e.path());
  ASSERT_FALSE(sources.empty());

  const std::regex row(R"(^\| `([A-Za-z0-9]+)` \| ([^|]*) \| [^|]+ \|$)");
  const std::regex param("`([A-Za-z0-9]+)`");
  std::vector<std::string> documented;
  std::istringstream lines(doc);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    documented.push_back(m[1]);
    const std::string params = m[2];
    for (std::sregex_iterator it(params.begin(), params.end(), param), end; it != end; ++it) {
      const std::string name = (*it)[1];
      EXPECT_NE(sources.find("\"" + name + "\""), std::string::npos) << m[1] << " reads no parameter " << name;
    }
  }
  std::vector<std::string> served(APICommandNames().begin(), APICommandNames().end());
  EXPECT_EQ(documented, served);
  for (const auto& name : documented) EXPECT_NE(FindAPICommand(name), nullptr) << name << " is not served";
}

}  // namespace
