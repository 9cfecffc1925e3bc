// The service wiring: the Tournaments.db start-up slot loads from the data
// folder, the admin-rights catalogue's tournament area ends with the 74
// property keys and "trnyGameStatus", and the shutdown step frees every
// tournament, also one still held (its holder frees it).
#include <gtest/gtest.h>

#include <string>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/stores/tests/support/store_file_test.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournament_hooks.h"
#include "server/tournaments/tourney_settings.h"

namespace {

class TournamentHooks : public dvtest::StoreFolderTest {
 protected:
  void SetUp() override {
    StoreFolderTest::SetUp();
    saved_ = ServerHooks();
    savedRights_ = AdminRightsSources();
  }
  void TearDown() override {
    CloseTournaments();
    ServerHooks() = saved_;
    AdminRightsSources() = savedRights_;
    StoreFolderTest::TearDown();
  }
  TServerHooks saved_;
  TAdminRightsSources savedRights_;
};

TEST_F(TournamentHooks, StartUpSlotRightsAndShutdown) {
  int earlier = 0;
  ServerHooks().WaitGamesClosed = [&](int) { ++earlier; };
  RegisterTournamentHooks();
  GlobalVar.SetDataFolder(folder_ + "/");
  ASSERT_TRUE(ServerHooks().LoadTournaments);
  EXPECT_EQ(ServerHooks().LoadTournaments(), "");
  EXPECT_EQ(Sql("Tournaments.db", "SELECT Value FROM Meta"), "7.00\n");
  TTrnySettings s;
  s.GameID.Value = "Held";
  ASSERT_TRUE(s.SaveToDB());
  EXPECT_EQ(ServerHooks().LoadTournaments(), "");
  ASSERT_EQ(TournamentList().Count(), 1);

  TAdminRights rights;
  rights.InitKeys(AdminRightsSources());
  const TStringList& keys = rights.GetTrnyKey();
  const TStringList& labels = rights.GetTrnyProp();
  ASSERT_GE(keys.Count(), 75u);
  TTrnySettings fresh;
  for (size_t i = 0; i < 74; ++i) {
    EXPECT_EQ(keys[keys.Count() - 75 + i], fresh.PropertyList.Objects(i)->AdminKey);
    EXPECT_EQ(labels[labels.Count() - 75 + i], fresh.PropertyList.Objects(i)->PropLabel);
  }
  EXPECT_EQ(keys[keys.Count() - 1], "trnyGameStatus");
  EXPECT_EQ(labels[labels.Count() - 1], "Status");

  // Shutdown: the earlier step still runs, then the list is emptied; a held
  // tournament stays usable until its holder lets go.
  auto held = TournamentList().GetKeyObject<TTournament>("Held");
  ASSERT_TRUE(held);
  ServerHooks().WaitGamesClosed(1000);
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(TournamentList().Count(), 0);
  EXPECT_EQ(held->GameID(), "Held");
}

}  // namespace
