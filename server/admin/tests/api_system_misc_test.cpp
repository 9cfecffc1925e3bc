// The API's house accounts, lobby chat refusals, statistics and host restart
// in process: the refusal order, Get without an amount, Set's net change,
// Dec below zero, the "House" lines, the books moving by exactly the reported
// change; the thirteen statistics in order; a restart that is only logged
// when not enabled and never reaches the system call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process/host_reboot.h"
#include "server/admin/tests/api_handler_test.h"
#include "server/core/console_push.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "shared/string_list.h"

namespace {

class APISystemMisc : public APIHandlerTest {
 protected:
  void SetUp() override {
    APIHandlerTest::SetUp();
    // A house change is answered once Accounts.db has it: a file to take it.
    char tmpl[] = "/tmp/dv_sysmisc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    ASSERT_TRUE(AccountsManager.LoadAccounts(folder_));
    HouseAccounts.Reset();
    unsetenv("DV_REBOOT_RECORD");
    unsetenv("DV_ALLOW_HOST_REBOOT");
    SetHostRebootCall([this] { return ++reboots_, 0; });
  }
  void TearDown() override {
    SetHostRebootCall(nullptr);
    AccountsManager.CloseAccounts();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    HouseAccounts.Reset();
    APIHandlerTest::TearDown();
  }
  static TMoney Books() {
    TMoney m, r, k, t, f, p, total = 0;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    total = m + r + k + t + f;
    HouseAccounts.GetAll2(m, r, k, t, f, p);
    return total + m + r + k + t + f;
  }
  int reboots_ = 0;
  std::string folder_;
};

TEST_F(APISystemMisc, HouseAccountsRefusalsAndMoves) {
  struct {
    const char* query;
    const char* error;
  } refusals[] = {
      {"Command=SystemAccount&Account=Bogus&Action=Bogus&Amount=x", "Invalid Account parameter"},
      {"Command=SystemAccount&Account=Master2&Action=Get", "Invalid Account parameter"},  // "2" names only below
      {"Command=SystemAccount2&Account=Master&Action=Get", "Invalid Account parameter"},
      {"Command=SystemAccount&Account=rake&Action=Add&Amount=x", "Invalid Action parameter"},
      {"Command=SystemAccount&Account=rake&Action=inc&Amount=x", "Invalid Amount parameter"},
      {"Command=SystemAccount&Account=rake&Action=Set", "Invalid Amount parameter"},
      {"Command=SystemAccount&Account=rake&Action=Dec&Amount=-9999999999999", "Invalid Amount parameter"},
  };
  for (const auto& c : refusals)
    EXPECT_EQ(Call(c.query), std::string(R"({"Result":"Error","Error":")") + c.error + "\"}") << c.query;
  EXPECT_EQ(Books(), 0);

  struct {
    const char* query;
    const char* reply;
    const char* books;  // the sum of every house book afterwards
  } moves[] = {
      {"Command=SystemAccount&Account=Master&Action=Inc&Amount=3", R"({"Result":"Ok","Balance":3,"Change":3})", "3"},
      {"Command=SystemAccount&Account=master&Action=get", R"({"Result":"Ok","Balance":3,"Change":0})", "3"},
      {"Command=SystemAccount&Account=Master&Action=Dec&Amount=5", R"({"Result":"Ok","Balance":-2,"Change":-5})", "-2"},
      {"Command=SystemAccount2&Account=EntryFee2&Action=Set&Amount=40", R"({"Result":"Ok","Balance":40,"Change":40})", "38"},
      {"Command=SystemAccount2&Account=entryfee2&Action=SET&Amount=100", R"({"Result":"Ok","Balance":100,"Change":60})", "98"},
      {"Command=SystemAccount&Account=Ring&Action=Inc&Amount=1.5", R"({"Result":"Ok","Balance":1.50,"Change":1.50})", "99.50"},
  };
  for (const auto& c : moves) {
    EXPECT_EQ(Call(c.query), c.reply) << c.query;
    EXPECT_EQ(Books(), TextToCurr(c.books, 0)) << c.query;
  }
  EXPECT_EQ(Call("Command=SystemBalance", false),
            "Result=Ok\r\nMaster=-2\r\nRing=1.50\r\nRake=0\r\nTourney=0\r\nEntryFee=0\r\nHouse=-0.50\r\nPlayers=0\r\n");
  EXPECT_EQ(Call("Command=SystemBalance2"),
            R"({"Result":"Ok","Master2":0,"Ring2":0,"Rake2":0,"Tourney2":0,"EntryFee2":100,"House2":100,"Players2":0})");
  int house = 0;
  for (const std::string& e : push_->Events()) house += e.find("House") != std::string::npos;
  EXPECT_GE(house, 5);
}

TEST_F(APISystemMisc, LobbyMessageRefusals) {
  EXPECT_EQ(Call("Command=SystemLobbyMessage&Message= "), R"({"Result":"Error","Error":"Missing Message Property"})");
  EXPECT_EQ(Call("Command=SystemLobbyMessage&Message=hi&Player= Nobody "),
            R"({"Result":"Error","Error":"Account not found for Nobody"})");
  EXPECT_EQ(Call("Command=SystemLobbyMessage&Message=hi"), R"({"Result":"Ok"})");
}

TEST_F(APISystemMisc, StatsInOrder) {
  GlobalVar.SetCPUPercent(12.345);
  GlobalVar.SetThreads(7);
  const std::string r = Call("Command=SystemStats", false);
  TStringList lines;
  lines.SetDelimited(r.substr(0, r.size() - 2), '\n');
  std::string names;
  for (size_t i = 0; i < lines.Count(); ++i) names += lines.Names(i) + ",";
  EXPECT_EQ(names,
            "Result,Logins,FilledSeats,RunningRing,RunningTrny,Memory,Threads,CPU,UpSeconds,UpTime,LocalTime,"
            "UTCTime,DiskFree,Version,");
  EXPECT_NE(r.find("CPU=12.3\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Threads=7\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Version=7.19\r\n"), std::string::npos) << r;
  EXPECT_NE(Call("Command=SystemStats").find(R"("Version":"7.19"})"), std::string::npos);
}

TEST_F(APISystemMisc, RebootNotEnabledIsLoggedAfterTheEventLine) {
  const size_t events = push_->Events().size(), errors = push_->Errors().size();
  EXPECT_EQ(Call("Command=SystemReboot"), R"({"Result":"Ok"})");
  EXPECT_EQ(reboots_, 0);
  ASSERT_EQ(push_->Events().size(), events + 1);
  EXPECT_NE(push_->Events().back().find("SystemReboot from 10.1.1.1"), std::string::npos);
  ASSERT_EQ(push_->Errors().size(), errors + 1);
  EXPECT_NE(push_->Errors().back().find("SystemReboot error: host restart is not enabled (DV_ALLOW_HOST_REBOOT)"),
            std::string::npos);
  setenv("DV_ALLOW_HOST_REBOOT", "1", 1);
  EXPECT_EQ(Call("Command=SystemReboot"), R"({"Result":"Ok"})");
  unsetenv("DV_ALLOW_HOST_REBOOT");
  EXPECT_EQ(reboots_, 1);  // the seam, never the machine
}

}  // namespace
