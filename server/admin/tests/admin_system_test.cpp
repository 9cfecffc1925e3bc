// The settings editor in process: the refusals in their order, the edit
// request's editor kinds, the one check-and-apply routine's follow-ups (one
// table over the settings that have one), the console's preparation of a
// value, the colour theme's checks, the thread list's names and the vacuum's
// lines for names it does not know.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/admin_system.h"
#include "server/admin/api_commands.h"
#include "server/admin/settings_edit.h"
#include "server/admin/tests/support/admin_test_sessions.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace {

// Drives admin sessions in process: a test adds sessions with chosen rights, hands them a parsed
// JSON request or calls the apply routine directly, and reads the queued packets back with Drain.
// J turns flat JSON text into the parameter list that the session methods take. Settings and
// GlobalVar are shared by the whole process, so a value stored in one test is still there in the
// next unless it is put back. The API part at the end goes in through the command handlers and
// then looks at the same settings and session queues.
TStringList J(const std::string& json) { return JSONToList(json, false); }

class SystemFamily : public AdminSessionsTest {
 protected:
  void SetUp() override {
    // The settings list outlives a single test, so it is set up only while it is still empty.
    if (SettingsList.Count() == 0) OrderSystemSettings();
    // Several checks depend on the running flag, so a test starts with it off and turns it on
    // itself where needed.
    GlobalVar.SetRunning(false);
  }
  void TearDown() override {
    AdminSessionsTest::TearDown();
    GlobalVar.SetRunning(false);
  }
};

TEST_F(SystemFamily, EditCheckRefusesInItsOrder) {
  // The profile can read SiteName and nothing else. HTTPPort and language2 are therefore closed to
  // it as well, and their rows prove that the service manager and online refusals come before the
  // rights check.
  TAdminSession& reader = Add("A-00000001", "clerk", {"sysSiteName=ReadOnly"});
  struct Case {
    const char* key;
    bool running, modify;
    const char* text;
  } cases[] = {
      {"NoSuchKey", false, false, "System setting not found"},
      {"", false, false, "System setting not found"},
      {"HTTPPort", false, false, "This property can only be changed in the service manager"},
      {"language2", true, true, "This property cannot be changed while game server is online"},
      {"SiteDescription", false, false, "You do not have read or write access to this property"},
      {"SiteName", false, true, "You do not have write access to this property"},
      {"sitename", false, false, ""},
  };
  for (const Case& c : cases) {
    GlobalVar.SetRunning(c.running);
    // The look-up result is passed on unchecked, so SystemEditCheck itself has to answer for a key
    // that was not found. The last row finds SiteName as "sitename" and gives an empty text, which
    // means allowed.
    EXPECT_EQ(reader.SystemEditCheck(FindConsoleSetting(c.key), c.modify), c.text) << c.key;
  }
}

TEST_F(SystemFamily, EditRequestGivesTheEditorKind) {
  TAdminSession& admin = Add("A-00000002", "Administrator");
  admin.SystemEditRequest(J(R"({"Key":"psprefLOPbutton1"})"));
  admin.SystemEditRequest(J(R"({"Key":"APIWhitelist"})"));
  admin.SystemEditRequest(J(R"({"Key":"HTTPPort"})"));
  auto out = Drain(admin);
  // A refused request also queues one packet, hence three for three requests. ASSERT stops here
  // because the lines below index into the vector.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NE(out[0].find(R"("Type":"Pick","Pick":["Min","2½bb","3bb","3½bb","4bb","4½bb","5bb","5½bb","6bb","Pot","Max"])"),
            std::string::npos)
      << out[0];
  EXPECT_NE(out[1].find(R"("IsList":"Yes","CommaSep":"Yes")"), std::string::npos) << out[1];
  EXPECT_NE(out[2].find("This property can only be changed in the service manager"), std::string::npos);
}

TEST_F(SystemFamily, ApplyRunsEachFollowUpAndPushesToReadersOnly) {
  TAdminSession& admin = Add("A-00000003", "Administrator");
  // This profile has a right to SiteName only, which is not among the settings edited below, so it
  // must not receive their SystemUpdate.
  TAdminSession& blind = Add("A-00000004", "clerk", {"sysSiteName=ReadWrite"});
  struct Case {
    TSysVar* setting;
    const char* value;
    std::function<void()> before;
    std::function<bool()> followed;
    const char* extraPush;  // a push besides SystemUpdate
  } cases[] = {
      {&Setting::SiteNews, "news", [] { Setting::SiteNewsDate.SetsValue(""); },
       [] { return Setting::SiteNewsDate.sValue().size() == 16; }, nullptr},
      {&Setting::TrafficInterval, "300", [] { GlobalVar.SumBytesIn(5); GlobalVar.SumBytesOut(7); },
       [] { return GlobalVar.ResetBytesIn() == 0 && GlobalVar.ResetBytesOut() == 0; }, nullptr},
      {&Setting::InternetURL, "203.0.113.9", [] { GlobalVar.SetURLDec(""); },
       [] { return GlobalVar.URLDec().find("203.0.113.9") != std::string::npos; }, nullptr},
      {&Setting::Language1, "No", [] {}, [] { return true; }, R"("Command":"LanguageStatus")"},
  };
  for (Case& c : cases) {
    c.before();
    // The last argument, false, leaves validation out; the empty answer means the value was
    // stored.
    EXPECT_EQ(ApplySettingEdit(*c.setting, c.value, false), "");
    EXPECT_EQ(c.setting->sValue(), c.value);
    EXPECT_TRUE(c.followed()) << c.setting->Key();
    auto out = Drain(admin);
    ASSERT_FALSE(out.empty());
    // SystemUpdate is looked for at the back and the extra push at the front, which pins their
    // order: the follow-up's packet goes out before the update.
    EXPECT_NE(out.back().find(R"({"Command":"SystemUpdate","Key":")" + c.setting->Key()), std::string::npos);
    if (c.extraPush) EXPECT_NE(out.front().find(c.extraPush), std::string::npos) << c.setting->Key();
    else EXPECT_EQ(out.size(), 1u) << c.setting->Key();
    // Drain stands first so that the queue is emptied for every row. A row with an extra push is
    // not judged, as that push may reach this session too.
    EXPECT_TRUE(Drain(blind).empty() || c.extraPush) << c.setting->Key();
  }
}

TEST_F(SystemFamily, ValidationRefusesAndStoresNothing) {
  TAdminSession& admin = Add("A-00000005", "Administrator");
  const std::string before = Setting::MaxSessions.sValue();
  // With validation on, the refusal text comes back, the old value stays and no session is told.
  const std::string refusal = ApplySettingEdit(Setting::MaxSessions, "-5", true);
  EXPECT_FALSE(refusal.empty());
  EXPECT_EQ(Setting::MaxSessions.sValue(), before);
  EXPECT_TRUE(Drain(admin).empty());
  // The console validates only while the game server runs.
  admin.SystemEdit(J(R"({"Key":"MaxSessions","Value":"-5"})"));
  // SetUp left the running flag off, so the value refused above is now stored through the console.
  EXPECT_EQ(Setting::MaxSessions.sValue(), "-5");
  // Put back by hand, since the setting would otherwise carry -5 into later tests.
  Setting::MaxSessions.SetsValue(before);
}

TEST_F(SystemFamily, TheConsolePreparesDescriptionAndFilter) {
  TAdminSession& admin = Add("A-00000006", "Administrator");
  std::string long_text;
  // Two bytes a character make 1200 bytes; the cut at 1000 bytes keeps 500 whole characters.
  for (int i = 0; i < 600; ++i) long_text += "\xC3\xA9";  // é
  admin.SystemEdit(J(R"({"Key":"SiteDescription","Value":")" + long_text + "\"}"));
  EXPECT_EQ(Setting::SiteDescription.sValue(), long_text.substr(0, 1000));
  admin.SystemEdit(J(R"({"Key":"ChatFilter","Value":"Zeta\n\nalpha"})"));
  // Offset 0 shows two things: "alpha" was sorted ahead of "Zeta", and the blank line between them
  // did not end up in front.
  EXPECT_EQ(Setting::ChatFilter.sValue().find("alpha"), 0u);
}

TEST_F(SystemFamily, ColorThemeChecksEachChangedValue) {
  TAdminSession& admin = Add("A-00000007", "Administrator");
  admin.SystemColorTheme(J(R"({"Action":"Get"})"));
  auto got = Drain(admin);
  ASSERT_EQ(got.size(), 1u);
  TStringList reply = J(got[0]);
  EXPECT_EQ(reply.Values("Count"), "16");
  // The reply's colours go back in the same positions for Set, so an entry's index decides which
  // setting it belongs to; index 0 is ClientColorBackground.
  TStringList colors = JSONArrayToList(reply.Values("Color"));
  ASSERT_EQ(colors.Count(), 16u);
  // Unchanged: nothing stored, nothing pushed.
  admin.SystemColorTheme(J(R"({"Action":"Set","Color":)" + ListToJSONArray(colors, true) + "}"));
  EXPECT_TRUE(Drain(admin).empty());
  const std::string old0 = colors[0];
  colors[0] = "#010203";
  admin.SystemColorTheme(J(R"({"Action":"Set","Color":)" + ListToJSONArray(colors, true) + "}"));
  auto out = Drain(admin);
  // All 16 values are sent but one differs, so exactly one update is pushed.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].find(R"("Key":"ClientColorBackground")"), std::string::npos);
  EXPECT_EQ(Setting::ClientColorBackground.sValue(), "#010203");
  // Restored directly, which queues no packet, so the refusals below start from empty queues and
  // the old colour.
  Setting::ClientColorBackground.SetsValue(old0);
  // A colour the client cannot paint with, or a profile without the right:
  // its line, and the value kept.
  TAdminSession& clerk = Add("A-00000008", "clerk", {"sysSiteName=ReadOnly"});
  // Each row fails for one reason only: the first has the right length but a G that is no hex
  // digit, the second is a valid colour from a profile without the right.
  const struct {
    TAdminSession* session;
    const char* color;
    const char* line;
  } refusals[] = {
      {&admin, "#01020G", "ClientColorBackground: Background color must be in HTML color format: #RRGGBB"},
      {&clerk, "#010203", "ClientColorBackground: You do not have read or write access to this property"},
  };
  for (const auto& r : refusals) {
    colors[0] = r.color;
    r.session->SystemColorTheme(J(R"({"Action":"Set","Color":)" + ListToJSONArray(colors, true) + "}"));
    out = Drain(*r.session);
    ASSERT_EQ(out.size(), 1u) << r.line;
    EXPECT_NE(out[0].find(r.line), std::string::npos) << out[0];
    EXPECT_EQ(Setting::ClientColorBackground.sValue(), old0);
  }
}

// An empty name and a bare "thread $1F" both count as unnamed. Otherwise only the last bracketed
// part is cut, so "Worker ($1) ($2A)" keeps its "($1)".
TEST(SystemThreadNames, KernelThreadOrTheFullNameCut) {
  EXPECT_EQ(ThreadListName(""), "kernel thread");
  EXPECT_EQ(ThreadListName("thread $1F"), "kernel thread");
  EXPECT_EQ(ThreadListName("DV_GUI"), "DV_GUI");
  EXPECT_EQ(ThreadListName("Worker ($1) ($2A)"), "Worker ($1)");
}

// Case counts here, unlike in the setting look-ups: "ringgames.db" is reported as unknown. Lines
// are joined by a line feed with none at the end, and an empty list gets a line of its own.
TEST(SystemVacuum, NamesMatchExactly) {
  TStringList names;
  EXPECT_EQ(VacuumDatabaseLines(names), "No databases specified");
  names.Add("x.db");
  names.Add("ringgames.db");
  EXPECT_EQ(VacuumDatabaseLines(names), "Unknown database: x.db\nUnknown database: ringgames.db");
}

}  // namespace

namespace {

// Registers the handlers first, because the found handler is called without a null check; Command
// must therefore be a served name. The handler fills the reply through its last argument.
std::string CallAPI(const char* Command, std::vector<std::string> Params) {
  RegisterAPICommands();
  TStringList p;
  p.Add(std::string("Command=") + Command);
  for (auto& line : Params) p.Add(line);
  std::string reply;
  FindAPICommand(Command)(p, "10.0.0.1", true, reply);
  return reply;
}

TEST_F(SystemFamily, TheAPISetsThroughTheSameRoutine) {
  TAdminSession& admin = Add("A-00000009", "Administrator");
  // Running, so that Language2 is refused below; TearDown switches it off again.
  GlobalVar.SetRunning(true);
  struct Case {
    std::vector<std::string> params;
    const char* reply;
  } cases[] = {
      {{"Value=x"}, R"({"Result":"Error","Error":"Invalid System Property"})"},
      {{"Property=SiteName"}, R"({"Result":"Error","Error":"Value parameter missing"})"},
      {{"Property=Nothing", "Value=x"}, R"({"Result":"Error","Error":"Invalid System Property"})"},
      {{"Property=logapi", "Value=Yes"}, R"({"Result":"Error","Error":"Property is read-only from API"})"},
      {{"Property=AdminPath", "Value=x"}, R"({"Result":"Error","Error":"Property is read-only"})"},
      {{"Property=Language2", "Value=Yes"}, R"({"Result":"Error","Error":"Property is read-only"})"},
      {{"Property=ChatColorDealer", "Value=black"},
       R"({"Result":"Error","Error":"Dealer chat color must be in HTML color format: #RRGGBB"})"},
      {{"Value=Name of the site", "Property=sitename"}, R"({"Result":"Ok"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(CallAPI("SystemSet", c.params), c.reply) << c.params[0];
  EXPECT_EQ(Setting::SiteName.sValue(), "Name of the site");
  auto out = Drain(admin);
  // Eight calls but one packet: the seven refusals pushed nothing to the console.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].find(R"("Key":"SiteName")"), std::string::npos);
  // Validation always runs for the API; its text is the error.
  const std::string before = Setting::MaxSessions.sValue();
  EXPECT_NE(CallAPI("SystemSet", {"Property=MaxSessions", "Value=-5"}).find(R"("Result":"Error")"), std::string::npos);
  EXPECT_EQ(Setting::MaxSessions.sValue(), before);
  // CR LF becomes a blank before the cut.
  EXPECT_EQ(CallAPI("SystemSet", {"Property=SiteDescription", "Value=a\r\nb"}), R"({"Result":"Ok"})");
  // The pair gives one blank, not two.
  EXPECT_EQ(Setting::SiteDescription.sValue(), "a b");
  // Reads back what the table's last row stored, again without regard to case.
  EXPECT_EQ(CallAPI("SystemGet", {"Property=SITENAME"}), R"({"Result":"Ok","Value":"Name of the site"})");
}

}  // namespace
