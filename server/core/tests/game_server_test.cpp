// Starting and stopping the game server: the steps run in their order and
// only once per start, a refusal changes nothing, a second start does not
// reset the sessions of a running server, a stop refused by a table with
// players keeps the server running, the expired-start warning still starts,
// and the language-slot rule answers from slot 5 down.
#include "server/core/game_server.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "support/server_hooks_fixture.h"

namespace {

using GameServerTest = GameServerFixture;

size_t IndexOf(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

TEST_F(GameServerTest, StartAndStopRunTheirStepsInOrder) {
  ASSERT_EQ(StartServer(), "");
  EXPECT_TRUE(GlobalVar.Running());
  EXPECT_TRUE(TimerThreadRunning());
  auto c = Calls();
  EXPECT_LT(IndexOf(c, "LoadClientFiles"), IndexOf(c, "ClearPlayerSessions"));
  EXPECT_LT(IndexOf(c, "ClearPlayerSessions"), IndexOf(c, "StartGameListThread"));
  EXPECT_LT(IndexOf(c, "StartGameListThread"), IndexOf(c, "StartAutoRingGames"));
  EXPECT_LT(IndexOf(c, "StartAutoTournaments"), IndexOf(c, "StartLoginsThread"));
  EXPECT_NE(LogData.GetAllEvents().find("Game server started"), std::string::npos);

  ASSERT_EQ(StopServer(false), "");
  EXPECT_FALSE(GlobalVar.Running());
  EXPECT_FALSE(TimerThreadRunning());
  c = Calls();
  EXPECT_LT(IndexOf(c, "StopRingGames"), IndexOf(c, "StopTournaments"));
  EXPECT_LT(IndexOf(c, "StopTournaments"), IndexOf(c, "StopGameListThread"));
  EXPECT_LT(IndexOf(c, "StopGameListThread"), IndexOf(c, "LogoutAllSessions"));
  EXPECT_LT(IndexOf(c, "LogoutAllSessions"), IndexOf(c, "StopLoginsThread"));
  EXPECT_LT(IndexOf(c, "StopLoginsThread"), IndexOf(c, "FreeClientFiles"));
  EXPECT_NE(LogData.GetAllEvents().find("Game server stopped"), std::string::npos);
}

TEST_F(GameServerTest, StoppingTwiceAnswersNotRunning) {
  EXPECT_EQ(StopServer(false), "Server not running");
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(StopServer(false), "");
  EXPECT_EQ(StopServer(false), "Server not running");
}

TEST_F(GameServerTest, SecondStartChangesNothing) {
  ASSERT_EQ(StartServer(), "");
  auto before = Calls();
  EXPECT_EQ(StartServer(), kAlreadyRunning);
  EXPECT_EQ(Calls(), before);
  EXPECT_TRUE(GlobalVar.Running());
}

TEST_F(GameServerTest, StopRefusedByATableWithPlayersKeepsRunning) {
  stopRingAnswer_ = "Table 2 has seated players. You must close it manually before stopping the game server.";
  ASSERT_EQ(StartServer(), "");
  EXPECT_EQ(StopServer(false), stopRingAnswer_);
  EXPECT_TRUE(GlobalVar.Running());
  EXPECT_TRUE(TimerThreadRunning());
  EXPECT_FALSE(Called("StopTournaments"));
  EXPECT_EQ(StopServer(true), "");  // forced
  EXPECT_FALSE(GlobalVar.Running());
}

TEST_F(GameServerTest, ExpiredStartTimeWarnsAndStarts) {
  expiredStartTimes_ = 1;
  EXPECT_EQ(StartServer(), "Warning: you have an expired Start Time set in one or more tournaments.");
  EXPECT_TRUE(GlobalVar.Running());
}

TEST_F(GameServerTest, LanguageSlotsMustBeEnabledFromTheBottomUp) {
  struct Case {
    const char* on;  // slots 1..5 as '1'/'0'
    const char* answer;
  } cases[] = {
      {"01010", "You cannot enable Language 4 unless Language 3 is also enabled."},
      {"00101", "You cannot enable Language 5 unless Language 4 is also enabled."},
      {"00100", "You cannot enable Language 3 unless Language 2 is also enabled."},
      {"01000", "You cannot enable Language 2 unless Language 1 is also enabled."},
  };
  TSysVar* slots[] = {&Setting::Language1, &Setting::Language2, &Setting::Language3, &Setting::Language4,
                      &Setting::Language5};
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) slots[i]->SetsValue(c.on[i] == '1' ? "Yes" : "No");
    EXPECT_EQ(StartServer(), c.answer) << c.on;
    EXPECT_FALSE(GlobalVar.Running());
    EXPECT_TRUE(Calls().empty());
  }
}

TEST_F(GameServerTest, InvalidSettingRefusesTheStart) {
  Setting::SiteName.SetsValue("");
  EXPECT_EQ(StartServer(), "Site name must be from 1 to 50 characters");
  EXPECT_FALSE(GlobalVar.Running());
}

}  // namespace
