/*
 * Turns the hooks assigned here into entries in calls_, in order of arrival, so a test can check
 * the sequence of a start or stop. The two game-list hooks also flip sessionsLive_, which the
 * session-clearing hook reads to count clears that come while it is set.
 */
#include "server_hooks_fixture.h"

#include <algorithm>

#include "server/core/event_log.h"
#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "server/core/ring_game_services.h"
#include "server/core/server_hooks.h"
#include "server/core/tournament_services.h"
#include "server/core/dv_object_list.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"

void GameServerFixture::SetUp() {
  if (SettingsList.Count() == 0) OrderSystemSettings();
  Setting::SiteName.SetsValue("Test Site");
  LogData.ClearEventLog();
  LogData.ClearErrorLog();
  TServerHooks& h = ServerHooks();
  // Assigning a fresh object first drops hooks left from an earlier test.
  h = TServerHooks{};
  // The recorder keeps the bare pointer, so the name must outlive the hook, as a string literal
  // does.
  auto rec = [this](const char* name) {
    return [this, name] {
      std::lock_guard<std::mutex> l(mu_);
      calls_.push_back(name);
    };
  };
  h.LoadClientFiles = rec("LoadClientFiles");
  h.FreeClientFiles = rec("FreeClientFiles");
  h.ClearPlayerSessions = [this] {
    if (sessionsLive_) ++clearsWhileLive_;
    std::lock_guard<std::mutex> l(mu_);
    calls_.push_back("ClearPlayerSessions");
  };
  h.LogoutAllSessions = rec("LogoutAllSessions");
  h.StartGameListThread = [this] {
    sessionsLive_ = true;
    std::lock_guard<std::mutex> l(mu_);
    calls_.push_back("StartGameListThread");
  };
  h.StopGameListThread = [this] {
    sessionsLive_ = false;
    std::lock_guard<std::mutex> l(mu_);
    calls_.push_back("StopGameListThread");
  };
  h.StartLoginsThread = rec("StartLoginsThread");
  h.StopLoginsThread = rec("StopLoginsThread");
}

void GameServerFixture::TearDown() {
  // The server is stopped while the recorders are still in place; only then are the hooks and the
  // lists emptied.
  if (GlobalVar.Running()) StopServer(true);
  ServerHooks() = TServerHooks{};
  RingGameList().Clear(true);
  TournamentList().Clear(true);
  for (TSysVar* v : {&Setting::Language1, &Setting::Language2, &Setting::Language3, &Setting::Language4,
                     &Setting::Language5})
    v->SetsValue("No");
}

std::vector<std::string> GameServerFixture::Calls() {
  std::lock_guard<std::mutex> l(mu_);
  return calls_;
}

bool GameServerFixture::Called(const std::string& Name) {
  auto c = Calls();
  return std::find(c.begin(), c.end(), Name) != c.end();
}
