// The player's own forms that change Accounts.db answer what the file holds:
// done only once the row is in the file (read with the sqlite3 tool at the
// answer, with no wait for the writer), and "Server error" with nothing of
// the form stored, ever, when the disk refuses the write. Players plus house
// stay exact either way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_faults.h"
#include "server/core/language_table.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/write_behind.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/session/tests/support/protocol_fixture.h"
#include "shared/json_text.h"

namespace {

class SelfServiceStore : public ProtocolFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InstallSQLiteFaults());
    ProtocolFixture::SetUp();
  }
  void TearDown() override {
    ClearSQLiteFault();
    ClearStoreFatalError();
    ProtocolFixture::TearDown();
  }
  std::string Reply() { return JSONToList(session_->LastOut(), false).Values("Text"); }
  // The account's row as memory would write it, and as the file holds it.
  static std::string MemoryRow(const std::string& Name) {
    auto a = AccountList.GetKeyObject<TAccountData>(Name);
    if (!a) return "";
    TAcctSettings s;
    s.LoadFrom(*a, false);
    const std::vector<std::string> rec = s.DBSave();
    std::string row;
    for (size_t i = 1; i < rec.size(); ++i) row += (i > 1 ? "|" : "") + rec[i];
    return row + "\n";
  }
  std::string FileRow(const std::string& Name) const {
    return Sql("SELECT * FROM Players WHERE Player = '" + Name + "'");
  }
  std::string File() const { return Sql("SELECT * FROM Players ORDER BY Player; SELECT * FROM House ORDER BY Name;"); }
};

TEST_F(SelfServiceStore, EachFormIsAnsweredDoneOnlyOnceStoredAndServerErrorWhenTheDiskRefusesIt) {
  Setting::AllowBalanceResets.SetbValue(true);
  Setting::BalanceStarting.SetsValue("100");
  Setting::AllowTransfers.SetbValue(true);
  Setting::AllowSuspend.SetbValue(true);
  MakeAccount("Bob", "secret", WholeMoney(50));
  MakeAccount("Ann", "secret", WholeMoney(10));
  {
    auto bob = AccountList.GetKeyObject<TAccountData>("Bob");
    bob->SetLastReset("0000-00-00 00:00");  // a reset is due
    bob->SaveAccount();
  }
  ASSERT_TRUE(WaitWritten());
  const std::string newHash = MakePasswordHash("changed");
  struct TCase {
    const char* name;
    std::function<void()> send;
    std::string done;               // the answer once stored
    std::vector<std::string> rows;  // the accounts whose rows it writes
  };
  const std::vector<TCase> cases = {
      {"NewAccount",
       [&] {
         Send({{"Response", "NewAccount"}, {"Player", "Carl"}, {"Hash", newHash}, {"Email", "c@example.com"}});
       },
       LangText(lkAccountCreated, 0, {"Carl"}), {"Carl"}},
      {"ChangeAccount", [&] { Send({{"Response", "ChangeAccount"}, {"Hash", newHash}, {"Email", "bob@example.com"}}); },
       LangText(lkAccountUpdated, 0), {"Bob"}},
      {"Transfer",
       [&] { Send({{"Response", "Transfer"}, {"Action", "Finish"}, {"Recipient", "Ann"}, {"Amount", "5"}}); },
       LangText(lkTransferComplete, 0), {"Bob", "Ann"}},
      {"BalanceReset", [&] { Send({{"Response", "BalanceReset"}}); },
       LangText(lkBalanceResetsComplete, 0, {"100"}), {"Bob"}},
      {"Suspend", [&] { Send({{"Response", "Suspend"}, {"Minutes", "60"}}); }, LangText(lkSuspendNotice, 0),
       {"Bob"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rows[0] == "Carl") session_->player.clear();
    else if (session_->player.empty()) LogIn("Bob");
    ASSERT_TRUE(WaitWritten());
    const TMoney total = MoneyTotal();
    const std::string file = File();
    // Refused: the disk takes nothing; the answer says so and the file, read
    // again at the next start, holds nothing of it.
    {
      TSQLiteFaultScope full(TSQLiteFault::DiskFull);
      c.send();
    }
    EXPECT_EQ(Reply(), "Server error");
    EXPECT_EQ(MoneyTotal(), total);
    if (c.rows[0] == "Carl") {
      EXPECT_FALSE(AccountList.IsObject("Carl"));
    }
    ClearStoreFatalError();
    ASSERT_TRUE(Restart());
    EXPECT_EQ(File(), file);
    // Done: the answer comes once the file holds every row it wrote.
    c.send();
    EXPECT_EQ(Reply(), c.done);
    for (const std::string& r : c.rows) EXPECT_EQ(FileRow(r), MemoryRow(r)) << r;
    EXPECT_EQ(MoneyTotal(), total);
  }
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("Bob")->PasswordHash(), newHash);
}

}  // namespace
