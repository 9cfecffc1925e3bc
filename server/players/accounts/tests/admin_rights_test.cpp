// Admin rights: profiles are kept sorted, replaced and deleted by SetRights,
// each change queued as its Admin record and logged; the catalogue of keys
// has the fixed entries, the settings with their category captions and the
// account table's form fields, in order.
#include <gtest/gtest.h>

#include "server/core/sys_var.h"
#include "server/core/system_db.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

// Covers the rights profiles and the catalogue of keys in three tests on the shared accounts
// fixture. Each profile test calls Load first, then follows SetRights either into the writer's
// queue or through the file and back after a restart. The catalogue test needs no accounts loaded:
// it orders the settings, builds the lists with InitKeys and compares keys and captions by
// position.
class AdminRightsTest : public AccountsFixture {};

TEST_F(AdminRightsTest, ProfilesOnAFreshFile) {
  ASSERT_TRUE(Load());
  // With the writer stopped, the records stay queued for QueueSnapshot below.
  AccountsManager.StopWriter();
  EXPECT_EQ(AdminRights.GetProfiles(), "");
  EXPECT_EQ(AdminRights.GetRights("Any"), "");
  AdminRights.SetRights("zeta", "{}");
  AdminRights.SetRights("Alpha", "{\"acctPlayer\":\"ReadOnly\"}");
  AdminRights.SetRights("zeta", "{\"logError\":\"ReadWrite\"}");
  EXPECT_EQ(AdminRights.GetProfiles(), "Alpha|zeta");
  EXPECT_EQ(AdminRights.GetRights("ZETA"), "{\"logError\":\"ReadWrite\"}");
  EXPECT_TRUE(AdminRights.ProfileExists("alpha"));
  // Empty rights mean delete; a name that was never stored still queues its record and logs.
  AdminRights.SetRights("Ghost", "");
  auto q = AccountsManager.QueueSnapshot();
  // One record for each SetRights call: the second zeta does not merge with the first, so it sits
  // at index 2.
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[2], (TAccountsRecord{"AdminUpdate", "zeta", "{\"logError\":\"ReadWrite\"}"}));
  EXPECT_EQ(q[3], (TAccountsRecord{"AdminDelete", "Ghost"}));
  EXPECT_EQ(Captured().Events().back(), "System|Delete admin rights profile \"Ghost\"");
  EXPECT_EQ(Captured().Events().front(), "System|Edit admin rights profile \"zeta\"");
}

TEST_F(AdminRightsTest, ProfilesSurviveARestart) {
  ASSERT_TRUE(Load());
  AdminRights.SetRights("Ops", "{}");
  AdminRights.SetRights("Gone", "{}");
  AdminRights.SetRights("Gone", "");
  ASSERT_TRUE(WaitWritten());
  ASSERT_TRUE(Restart());
  EXPECT_EQ(AdminRights.GetProfiles(), "Ops");
}

TEST_F(AdminRightsTest, Catalogue) {
  TAdminRightsSources src;
  src.RingProps = [] { return TRightsKeys{{"ringGameID", "Game ID"}, {"ringStatus", "Status"}}; };
  OrderSystemSettings();
  AdminRights.InitKeys(src);
  const TStringList& sk = AdminRights.GetSysKey();
  const TStringList& sp = AdminRights.GetSysProp();
  size_t settings = 0;
  std::string category, firstKey, firstLabel;
  for (const TSysVar* v : SettingsList) {
    // An entry without a key is a category heading, and its text prefixes the settings after it
    // until the next heading.
    if (v->Key().empty()) {
      category = v->Desc();
    } else if (settings++ == 0) {
      firstKey = "sys" + v->Key();
      firstLabel = category + ": " + v->Desc();
    }
  }
  // Without this, an empty settings list would still pass the count check with the nine fixed
  // keys.
  EXPECT_GT(settings, 200u);
  ASSERT_EQ(sk.Count(), 9u + settings);
  ASSERT_EQ(sp.Count(), sk.Count());
  EXPECT_EQ(sk[8], "VacuumDB");
  if (settings > 0) {
    EXPECT_EQ(sk[9], firstKey);
    EXPECT_EQ(sp[9], firstLabel);
  }
  // Ten fixed keys and the two supplied by RingProps, which come last.
  EXPECT_EQ(AdminRights.GetRingKey().Count(), 12u);
  EXPECT_EQ(AdminRights.GetRingKey()[11], "ringStatus");
  EXPECT_EQ(AdminRights.GetTrnyKey()[0], "trnyNonCreator");
  const TStringList& ak = AdminRights.GetAcctKey();
  const TStringList& ap = AdminRights.GetAcctProp();
  // Fixed keys take 0 to 11, the form fields 12 to 54, and acctLoggedIn 55.
  ASSERT_EQ(ak.Count(), 12u + 43u + 1u);
  EXPECT_EQ(ak[12], "acctPlayer");
  EXPECT_EQ(ap[12], "Player");
  EXPECT_EQ(ak[12 + 42], "acctTFees2");
  EXPECT_EQ(ak.Lines().back(), "acctLoggedIn");
  EXPECT_EQ(ap.Lines().back(), "Logged In");
  EXPECT_EQ(AdminRights.GetConnKey().Count(), 25u);
  EXPECT_EQ(AdminRights.GetConnProp()[4], "SessionID");
  EXPECT_EQ(AdminRights.GetLogKey().Count(), 2u);
  EXPECT_EQ(AdminRights.GetLangKey().Lines().back(), "lang5");
}

}  // namespace
