// Every administrator's money change on a disk that refuses the write
// (SQLite's files fail with "disk full" under the fault seam): the API's and
// the console's balance changes, house set and inc, an edit with a balance,
// a creation with a balance (the import's routine too) and a deletion. Each
// answers an error, memory keeps what it had, Accounts.db after a restart
// holds what it held, and players plus house stay exact.
//
// The same changes while another process holds Accounts.db's write lock
// past the writer's long wait (an operator's sqlite3 shell, a backup or
// reporting tool): each answer tells what the file holds once the lock is
// gone, Ok with the change stored once or an error with nothing of it ever
// stored, and a retried creation is refused as a name that exists.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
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
  // Players plus house in the file, primary currency.
  TMoney FileTotal() const {
    TMoney sum = 0;
    const std::string rows = Sql(
        "SELECT Balance FROM Players; SELECT Value FROM House WHERE Name IN "
        "('MasterAccount','RingAccount','RakeAccount','TourneyAccount','EntryFeeAccount');");
    for (size_t b = 0, e; b < rows.size(); b = e + 1) {
      e = rows.find('\n', b);
      if (e == std::string::npos) e = rows.size();
      if (e > b) sum += TextToCurr(rows.substr(b, e - b), 0);
    }
    return sum;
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

// Past the time the writer's callers used to give up after (30 s).
constexpr auto kBusyHold = std::chrono::seconds(32);

TEST_F(AdminMoneyFaults, AChangeAnsweredWhileAnotherProcessHoldsTheFileIsStoredExactlyWhenAnsweredOk) {
  struct TCase {
    const char* name;
    std::function<std::string()> run;
    const char* ok;     // a piece of the answer that means done
    std::string query;  // what the file shows of the change
    std::string done;   // ... once it is stored (before: anything else)
    int house = 0;      // what it adds to the house books from outside
  };
  for (const char* n : {"Bea", "Cid", "Dee", "Eve"}) {
    const std::string added = CallAPIHandler(
        std::string("Command=AccountsAdd&Player=") + n + "&PW=pw1&Email=" + n + "@x.org&Balance=100", true);
    ASSERT_NE(added.find(R"("Result":"Ok")"), std::string::npos) << added;
  }
  ASSERT_TRUE(WaitWritten());
  const std::vector<TCase> cases = {
      {"API inc", [] { return CallAPIHandler("Command=AccountsIncBalance&Player=Ann&Amount=5", true); },
       R"("Result":"Ok")", "SELECT Balance FROM Players WHERE Player='Ann'", "105\n"},
      {"API dec", [] { return CallAPIHandler("Command=AccountsDecBalance&Player=Bea&Amount=5", true); },
       R"("Result":"Ok")", "SELECT Balance FROM Players WHERE Player='Bea'", "95\n"},
      {"API add with a balance",
       [] { return CallAPIHandler("Command=AccountsAdd&Player=Newbie&PW=pw1&Email=nb@x.org&Balance=50", true); },
       R"("Result":"Ok")", "SELECT Player, Balance FROM Players WHERE Player='Newbie'", "Newbie|50\n"},
      {"API delete", [] { return CallAPIHandler("Command=AccountsDelete&Player=Dee", true); }, R"("Result":"Ok")",
       "SELECT count(*) FROM Players WHERE Player='Dee'", "0\n"},
      {"API house inc", [] { return CallAPIHandler("Command=SystemAccount&Account=Ring&Action=Inc&Amount=7", true); },
       R"("Result":"Ok")", "SELECT Value FROM House WHERE Name='RingAccount'", "7\n", 7},
      {"console inc",
       [] {
         return Console([](TAdminSession& s) {
           s.AccountsBalance(Packet({"Action=Inc", "Amount=9", "Primary=Yes", R"(Accounts=["Cid"])"}));
         });
       },
       "Accounts updated: 1", "SELECT Balance FROM Players WHERE Player='Cid'", "109\n"},
      {"console delete",
       [] { return Console([](TAdminSession& s) { s.AccountsDelete(Packet({R"(Accounts=["Eve"])"})); }); },
       "Account deleted: 1", "SELECT count(*) FROM Players WHERE Player='Eve'", "0\n"},
      {"console house inc",
       [] {
         return Console([](TAdminSession& s) {
           s.HouseAction(Packet({"Action=IncRakeBalance", "Amount=3", "Primary=Yes"}));
         });
       },
       "", "SELECT Value FROM House WHERE Name='RakeAccount'", "3\n", 3},
  };
  for (const TCase& c : cases) ASSERT_NE(Sql(c.query), c.done) << c.name;

  // Another process takes the write lock and keeps it past the long wait.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::string> answers(cases.size());
  std::vector<std::thread> callers;
  for (size_t i = 0; i < cases.size(); ++i) callers.emplace_back([&, i] { answers[i] = cases[i].run(); });
  std::this_thread::sleep_for(kBusyHold);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (auto& t : callers) t.join();

  // The retry of the creation: refused as a name that exists when the first
  // was done, else done now, so the file holds the account once either way.
  const std::string retry =
      CallAPIHandler("Command=AccountsAdd&Player=Newbie&PW=pw1&Email=nb@x.org&Balance=50", true);
  const bool firstAdded = answers[2].find(cases[2].ok) != std::string::npos;
  EXPECT_NE(retry.find(firstAdded ? "Account already exists" : R"("Result":"Ok")"), std::string::npos) << retry;

  // Players plus house: what the answered house changes added, no more.
  TMoney added = 0;
  std::vector<bool> answeredOk;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    answeredOk.push_back(c.ok[0] ? answers[i].find(c.ok) != std::string::npos
                                 : answers[i].find("Server error") == std::string::npos);
    if (answeredOk.back()) added += WholeMoney(c.house);
  }
  EXPECT_EQ(Total(false), added);
  EXPECT_EQ(Total(true), 0);
  // What the next start reads after a clean stop.
  ASSERT_TRUE(Restart());
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(std::string(c.name) + ": " + answers[i]);
    if (i == 2) EXPECT_EQ(Sql(c.query), c.done);  // by the first call or by its retry
    else if (answeredOk[i]) EXPECT_EQ(Sql(c.query), c.done);
    else EXPECT_NE(Sql(c.query), c.done);
  }
  EXPECT_EQ(FileTotal(), added);
  EXPECT_EQ(Total(false), added);
  EXPECT_EQ(Total(true), 0);
}

}  // namespace
