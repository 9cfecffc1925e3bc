// Every administrator's money change on a disk that refuses the write
// (SQLite's files fail with "disk full" under the fault seam): the API's and
// the console's balance changes, house set and inc, an edit with a balance,
// a creation with a balance (the import's routine too) and a deletion. Each
// answers an error, memory keeps what it had, Accounts.db after a restart
// holds what it held, and players plus house stay exact.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_faults.h"
#include "server/admin/admin_session.h"
#include "server/admin/api_commands.h"
#include "server/admin/tests/api_handler_test.h"
#include "server/core/money.h"
#include "server/core/write_behind.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/stores/player_data_db.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

class AdminMoneyFaults : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    RegisterAPICommands();
    ASSERT_TRUE(InstallSQLiteFaults());
    ASSERT_TRUE(Load());
    const std::string added = CallAPIHandler("Command=AccountsAdd&Player=Ann&PW=pw1&Email=ann@x.org&Balance=100&Balance2=50", true);
    ASSERT_NE(added.find(R"("Result":"Ok")"), std::string::npos) << added;
    ASSERT_TRUE(WaitWritten());
  }
  void TearDown() override {
    ClearSQLiteFault();
    ClearStoreFatalError();
    AccountsFixture::TearDown();
  }
  // What memory holds: every account's balances and every house balance.
  static std::string Memory() {
    std::string out;
    const TStringList keys(AccountList.GetKeyList());
    for (const std::string& k : keys)
      if (auto a = AccountList.GetKeyObject<TAccountData>(k))
        out += k + "=" + CurrToText(a->Balance()) + "/" + CurrToText(a->Balance2()) + ";";
    TMoney b[6];
    HouseAccounts.GetAll(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (TMoney v : b) out += CurrToText(v) + ",";
    HouseAccounts.GetAll2(b[0], b[1], b[2], b[3], b[4], b[5]);
    for (TMoney v : b) out += CurrToText(v) + ",";
    return out;
  }
  static TMoney Total(bool Second) {
    TMoney m, r, k, t, f, p;
    if (Second) HouseAccounts.GetAll2(m, r, k, t, f, p);
    else HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  std::string File() const {
    return Sql("SELECT Player, Balance, Balance2, Email FROM Players ORDER BY Player; SELECT * FROM House ORDER BY Name;");
  }
  // The console's one answer, its lines joined by "|".
  static std::string Console(const std::function<void(TAdminSession&)>& Run) {
    TAdminSession s(nullptr, "A-00000001", "127.0.0.1", "");
    s.SetUserName("Administrator");
    Run(s);
    std::string joined;
    while (s.QueueCount() > 0) joined += *s.ReleasePacket();
    return joined;
  }
  static TStringList Packet(std::initializer_list<const char*> Lines) {
    TStringList p;
    for (const char* l : Lines) p.Add(l);
    return p;
  }
};

TEST_F(AdminMoneyFaults, EveryChangeOnARefusingDiskAnswersAnErrorAndChangesNothing) {
  struct TCase {
    const char* name;
    std::function<std::string()> run;
    const char* answer;  // a piece of the answer
  };
  const std::vector<TCase> cases = {
      {"API Inc", [] { return CallAPIHandler("Command=AccountsIncBalance&Player=Ann&Amount=5", true); },
       "Server error"},
      {"API Dec", [] { return CallAPIHandler("Command=AccountsDecBalance&Player=Ann&Amount=5", true); },
       "Server error"},
      {"API Inc2", [] { return CallAPIHandler("Command=AccountsIncBalance2&Player=Ann&Amount=5", true); },
       "Server error"},
      {"console Set",
       [] {
         return Console([](TAdminSession& s) {
           s.AccountsBalance(Packet({"Action=Set", "Amount=7", R"(Accounts=["Ann"])"}));
         });
       },
       "Accounts updated: 0"},
      {"API house set", [] { return CallAPIHandler("Command=SystemAccount&Account=Ring&Action=Set&Amount=5", true); },
       "Server error"},
      {"API house inc", [] { return CallAPIHandler("Command=SystemAccount2&Account=Master2&Action=Inc&Amount=5", true); },
       "Server error"},
      {"console house inc",
       [] {
         return Console([](TAdminSession& s) {
           s.HouseAction(Packet({"Action=IncMasterBalance", "Amount=5", "Primary=Yes"}));
         });
       },
       "Server error"},
      {"API edit with a balance",
       [] { return CallAPIHandler("Command=AccountsEdit&Player=Ann&Balance=70&Email=new@x.org", true); },
       "Server error"},
      {"API add with a balance",
       [] { return CallAPIHandler("Command=AccountsAdd&Player=Bob&PW=secret1&Email=bob@x.org&Balance=30", true); },
       "Server error"},
      {"API delete", [] { return CallAPIHandler("Command=AccountsDelete&Player=Ann", true); }, "Server error"},
      {"console delete",
       [] { return Console([](TAdminSession& s) { s.AccountsDelete(Packet({R"(Accounts=["Ann"])"})); }); },
       "Account deleted: 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string memory = Memory(), file = File();
    std::string answer;
    {
      TSQLiteFaultScope full(TSQLiteFault::DiskFull);
      answer = c.run();
    }
    EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    EXPECT_EQ(Memory(), memory);
    EXPECT_EQ(Total(false), 0);
    EXPECT_EQ(Total(true), 0);
    // The next start reads what the file holds: the same as before.
    ClearStoreFatalError();
    ASSERT_TRUE(Restart());
    EXPECT_EQ(File(), file);
    EXPECT_EQ(Memory(), memory);
  }
}

// Notes the disk refuses are answered as refused, never Ok.
TEST_F(AdminMoneyFaults, NotesPlayerDataDidNotTakeAreRefused) {
  ASSERT_TRUE(PlayerData.OpenDB(folder_ + "/"));
  const std::string set = "Command=AccountsNotes&Player=Ann&Action=set&Encrypted=no&Data="
                          R"({"Player":"Ann","Count":1,"Subject":["Bob"],"Color":["1"],"Chat":["No"],"Note":["n"]})";
  EXPECT_NE(CallAPIHandler(set, true).find(R"("Result":"Ok")"), std::string::npos);
  std::string answer;
  {
    TSQLiteFaultScope full(TSQLiteFault::DiskFull);
    answer = CallAPIHandler(set, true);
  }
  EXPECT_NE(answer.find(R"("Error":"Server error")"), std::string::npos) << answer;
  PlayerData.CloseDB();
}

}  // namespace
