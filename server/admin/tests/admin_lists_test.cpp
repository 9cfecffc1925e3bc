// The blacklist and e-mail list commands in process: entries added from
// names that are no accounts, removal of a mixed list answering only the
// missing key, the stores written; list names unique without case, the
// addresses kept sorted in EMailLists.db.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "server/admin/admin_session.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

// Each test loads both stores from an empty folder and drives one administrator session directly.
// That session is not listed in AdminSessions, so its queue holds what the commands answered.
class AdminLists : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // stores.
    folder_ = std::filesystem::temp_directory_path() / ("dv_admin_lists_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    std::string error;
    // The loaders get the folder with a closing slash, which path::string() does not add.
    LoadBlacklist(folder_.string() + "/", error);
    ASSERT_EQ(error, "");
    LoadEMailLists(folder_.string() + "/", error);
    ASSERT_EQ(error, "");
    s_.SetUserName("Administrator");
  }
  void TearDown() override {
    // The stores are closed before their files are deleted.
    CloseBlacklist();
    CloseEMailLists();
    std::filesystem::remove_all(folder_);
  }
  // Runs the sqlite3 tool through the shell. Query stands in double quotes there, so it may hold
  // single quotes but no plain double ones. Columns come back joined by "|", each row ending in a
  // newline; if the shell cannot be started the result is "".
  std::string Sql(const std::string& File, const std::string& Query) const {
    const std::string cmd = "sqlite3 '" + (folder_ / File).string() + "' \"" + Query + "\"";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[512];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  // The packets the session answered.
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    while (s_.QueueCount() > 0) out.push_back(*s_.ReleasePacket());
    return out;
  }
  // One packet line per string, in the form "Name=Value" that the commands read.
  static TStringList Packet(std::initializer_list<std::string> Lines) {
    TStringList p;
    for (const auto& l : Lines) p.Add(l);
    return p;
  }
  // Line is plain text: JSONEscape supplies the surrounding quotes and escapes those inside.
  static std::string Message(const std::string& Line) {
    return R"({"Command":"AdminMessage","Message":[)" + JSONEscape(Line) + "]}";
  }

  std::filesystem::path folder_;
  TAdminSession s_{nullptr, "A-00000001", "127.0.0.1", ""};
};

TEST_F(AdminLists, BlacklistAddsNamesAndRemovesWhatExists) {
  // Neither name is an account, yet both are entered, with Match set to "Any", and success is
  // silent.
  s_.BlacklistAction(Packet({"Action=AddAccounts", R"(Accounts=["NoSuchPlayer","Other"])", "Note=spam"}));
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Sql("Blacklist.db", "SELECT Player, Match, Note FROM Blacklist ORDER BY Player"),
            "NoSuchPlayer|Any|spam\nOther|Any|spam\n");
  // The ids are made by the server, so the test takes the first from the list. The query after the
  // removal shows that it belonged to NoSuchPlayer.
  const std::string first = TStringList(BlacklistEntries.GetKeyList())[0];
  // The unknown id does not stop the removal of the known one; it just adds its own message.
  s_.BlacklistAction(Packet({"Action=Remove", "BLIDs=[\"" + first + "\",\"FFFFFFFF\"]"}));
  EXPECT_EQ(Drain(), std::vector<std::string>{Message(R"(Blacklist entry not found for ID "FFFFFFFF")")});
  EXPECT_EQ(Sql("Blacklist.db", "SELECT Player FROM Blacklist"), "Other\n");
  s_.BlacklistAction(Packet({"Action=Edit", "BLID=FFFFFFFF", "Player=x"}));
  EXPECT_EQ(Drain(), std::vector<std::string>{Message(R"(Blacklist entry not found for ID "FFFFFFFF")")});
  // The snapshot: seven parallel arrays; empty without the right.
  s_.BlacklistInit({});
  auto out = Drain();
  ASSERT_EQ(out.size(), 1u);
  // Compared from "Player" on, because the ids and dates before it differ from run to run.
  EXPECT_NE(out[0].find(R"("Player":["Other"],"IP":[""],"PC":[""],"Match":["Any"],"Note":["spam"]})"),
            std::string::npos)
      << out[0];
  // A clerk without rights still gets the snapshot with all its arrays, but empty, while a change
  // is refused with a message.
  TAdminSession clerk(nullptr, "A-00000002", "127.0.0.1", "");
  clerk.SetUserName("Clerk");
  clerk.BlacklistInit({});
  EXPECT_EQ(*clerk.ReleasePacket(),
            R"({"Command":"BlacklistInit","ID":[],"Date":[],"Player":[],"IP":[],"PC":[],"Match":[],"Note":[]})");
  clerk.BlacklistAction(Packet({"Action=Add", "Player=x"}));
  EXPECT_EQ(*clerk.ReleasePacket(), Message("You do not have write access to the Blacklist feature"));
}

TEST_F(AdminLists, EMailListsAreUniqueWithoutCaseAndSorted) {
  s_.EMailListsAction(Packet({"Action=Add", "Name=Friends", R"(List=["b@x","a@x"])"}));
  EXPECT_TRUE(Drain().empty());
  // Differs from "Friends" in case alone, so it counts as the same name.
  s_.EMailListsAction(Packet({"Action=Add", "Name=FRIENDS", "List=[]"}));
  EXPECT_EQ(Drain(), std::vector<std::string>{Message(R"(Error: EMail list "FRIENDS" already exists)")});
  // "friends" finds the list stored as "Friends", and the name keeps its first spelling. The new
  // addresses replace a@x and b@x and are sorted: z, c becomes c, z.
  s_.EMailListsAction(Packet({"Action=Ref", "Name=friends", R"(List=["z@x","c@x"])"}));
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(Sql("EMailLists.db", "SELECT * FROM Emails"), "Friends|[\"c@x\",\"z@x\"]\n");
  s_.EMailListsAction(Packet({"Action=Del", "Name=Nope"}));
  EXPECT_EQ(Drain(), std::vector<std::string>{Message(R"(Error: EMail list "Nope" not found)")});
  s_.EMailListsInit({});
  // The addresses of the name at position 0 come in the member "List0".
  EXPECT_EQ(Drain(), std::vector<std::string>{
                         R"({"Command":"EMailListsInit","Names":["Friends"],"List0":["c@x","z@x"]})"});
}

}  // namespace
