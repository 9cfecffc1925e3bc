// The console's security on a real Accounts.db and AdminData.db: no value
// read from a store, an export or the registry logs anyone in (the login
// verifier is not what a reconnect sends, and a reconnect still works after
// the stores are opened again, as after a restart); a profile's export holds
// no column it may not read and no stored verifier; its file reader gives no
// store; the registry is no browse root; rights are read at each command (a
// changed profile, a deleted or suspended account); a download key ends
// with its login; no console user changes one above him, and one who is no
// longer a console user is logged out at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "server/admin/admin_data.h"
#include "server/admin/admin_pushes.h"
#include "server/admin/admin_session.h"
#include "server/admin/tests/support/admin_command_run.h"
#include "server/core/global_var.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "shared/json_text.h"
#include "shared/sha256.h"
#include "shared/string_list.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFull =
    R"({"sysDataFolder":"ReadWrite","sysDownload":"ReadWrite","acctExportButton":"ReadWrite",)"
    R"("acctNonCreator":"ReadWrite","acctPasswordHash":"ReadWrite","acctBalance":"ReadWrite",)"
    R"("trnyImportButton":"ReadWrite","sysAdminButton":"ReadWrite","acctPlayer":"ReadWrite"})";
// A help desk: browses and downloads the data folder, exports what it reads.
constexpr const char* kHelpDesk =
    R"({"sysDataFolder":"ReadOnly","sysDownload":"ReadOnly","acctExportButton":"ReadWrite",)"
    R"("acctNonCreator":"ReadOnly","acctPlayer":"ReadOnly","acctEmail":"ReadOnly",)"
    R"("trnyImportButton":"ReadWrite","trnyExportButton":"ReadWrite"})";

class ConsoleSecurity : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    data_ = folder_ + "/";
    GlobalVar.SetDataFolder(data_);
    ASSERT_TRUE(AdminData.OpenDB(data_));
    registry_ = data_ + "registry/";
    fs::create_directories(data_ + "Export");
    ::setenv("DV_REGISTRY_ROOT", registry_.c_str(), 1);
    AdminRights.SetRights("Full", kFull);
    AdminRights.SetRights("HelpDesk", kHelpDesk);
    oldAdminHash_ = Setting::AdminHash.sValue();
    Setting::AdminHash.SetsValue(PasswordHashWithSalt("admin pw", "11111111"));
    Console("boss", "Full", "boss pw");
    Console("desk", "HelpDesk", "desk pw");
  }
  void TearDown() override {
    for (const std::string& id : ids_) AdminSessions().RemoveKey(id);
    Setting::AdminHash.SetsValue(oldAdminHash_);
    AdminRights.ClearProfiles();
    ::unsetenv("DV_REGISTRY_ROOT");
    AdminData.CloseStore();
    AccountList.Clear(true);
    AccountsFixture::TearDown();
  }
  static void Console(const std::string& Name, const std::string& Profile, const std::string& Password) {
    auto* a = new TAccountData(Name);
    ASSERT_TRUE(AccountList.AddKeyObject(Name, a));
    a->SetCreator("Administrator");
    a->SetAdminProfile(Profile);
    a->SetPasswordHash(PasswordHashWithSalt(Password, "22222222"));
    a->SetValCode("P0123");
    // What the editor's checks ask of any account.
    a->SetEmail(Name + "@example.org");
    a->SetAvatar(1);
    a->SetGender("Unspecified");
    for (auto set : {&TAccountData::SetLastReset, &TAccountData::SetLastReset2, &TAccountData::SetFirstLogin,
                     &TAccountData::SetLastLogin, &TAccountData::SetSuspend})
      (a->*set)("0000-00-00 00:00");
    a->SaveAccount();
  }
  TAdminSession& Session() {
    const std::string id = "A-" + std::to_string(10000000 + ids_.size());
    AdminSessions().AddKeyObject(id, new TAdminSession(nullptr, id, "127.0.0.1", ""));
    ids_.push_back(id);
    return *AdminSessions().GetKeyObject<TAdminSession>(id);
  }
  // Logs User in on S with Password; answers the NextHash the console sent.
  std::string Login(TAdminSession& S, const std::string& User, const std::string& Password) {
    const TStringList salt = JSONToList(RunConsoleCommand(S, R"({"Command":"AdminLoginRequest","UserName":")" + User +
                                                                  R"("})"),
                                        false);
    const std::string next = PasswordHashWithSalt(Password, "ABCDEF0" + std::to_string(++logins_ % 10));
    const std::string out = RunConsoleCommand(
        S, R"({"Command":"AdminLogin","UserName":")" + User + R"(","Hash":")" +
               PasswordInnerHash(Password, salt.Values("Salt")) + R"(","NextHash":")" + next + R"("})");
    EXPECT_NE(out.find(R"("Command":"AdminLogin")"), std::string::npos) << out;
    return next;
  }
  static bool Reconnect(TAdminSession& S, const std::string& User, const std::string& Hash) {
    return RunConsoleCommand(S, R"({"Command":"AdminReconnect","UserName":")" + User + R"(","Hash":")" + Hash +
                                    R"("})")
               .find(R"("Command":"AdminReconnect")") != std::string::npos;
  }
  // Runs a command through the dispatch, as the connection does.
  static std::string Dispatch(TAdminSession& S, std::string Json) {
    Json.insert(1, R"("SessionID":")" + S.ID() + R"(",)");
    S.ProcessPacket(JSONToList(Json, false));
    std::string out;
    while (auto t = S.ReleasePacket()) out += *t + "\n";
    return out;
  }
  static std::string Bytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string data_, registry_, oldAdminHash_;
  std::vector<std::string> ids_;
  int logins_ = 0;
};

// Whatever a store holds is no reconnect: the account's hash, AdminHash,
// the registry's copy; the console's own NextHash is, also after the stores
// are opened again, until another login replaces it.
TEST_F(ConsoleSecurity, NoStoredVerifierIsALogin) {
  TAdminSession& boss = Session();
  const std::string next = Login(boss, "boss", "boss pw");
  const std::string stored = AccountList.GetKeyObject<TAccountData>("boss")->PasswordHash();
  EXPECT_NE(stored, next);
  EXPECT_FALSE(Reconnect(Session(), "boss", stored));
  TAdminSession& admin = Session();
  const std::string adminNext = Login(admin, "Administrator", "admin pw");
  for (const std::string& h : {Setting::AdminHash.sValue(), Bytes(registry_ + "Software/Quennel/Dorvik 7/AdminHash")})
    EXPECT_FALSE(Reconnect(Session(), "Administrator", h)) << h;
  // Nothing in AdminData.db is a reconnect either.
  const std::string kept = AdminData.GetReconnect("boss");
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(next.find(kept), std::string::npos);
  EXPECT_FALSE(Reconnect(Session(), "boss", "ABCDEF00-" + kept));
  // A restart: the stores open again; the consoles reconnect.
  AdminData.CloseStore();
  ASSERT_TRUE(AdminData.OpenDB(data_));
  EXPECT_TRUE(Reconnect(Session(), "boss", next));
  EXPECT_TRUE(Reconnect(Session(), "administrator", adminNext));
  // The stored login verifier still proves the password.
  TAdminSession& again = Session();
  const std::string next2 = Login(again, "boss", "boss pw");
  EXPECT_FALSE(Reconnect(Session(), "boss", next));
  EXPECT_TRUE(Reconnect(Session(), "boss", next2));
  // A password change ends the kept NextHash.
  AccountList.GetKeyObject<TAccountData>("boss")->SetPasswordHash(PasswordHashWithSalt("new pw", "33333333"));
  EXPECT_FALSE(Reconnect(Session(), "boss", next2));
}

// The probe: a help desk exported a full-rights account and reconnected as
// it. Now the export has no column it may not read and no verifier.
TEST_F(ConsoleSecurity, AProfileExportsNoVerifierAndNoUnreadableColumn) {
  TAdminSession& desk = Session();
  Login(desk, "desk", "desk pw");
  const std::string out = RunConsoleCommand(
      desk, R"({"Command":"AccountsExport","File":")" + data_ + R"(Export/a.txt","Overwrite":"Yes","Accounts":["boss","desk"]})");
  EXPECT_EQ(out, "Accounts exported: 2");
  const std::string file = Bytes(data_ + "Export/a.txt");
  EXPECT_NE(file.find(R"("Player":"boss")"), std::string::npos) << file;
  EXPECT_NE(file.find(R"("Email":)"), std::string::npos) << file;
  for (const char* column : {"PasswordHash", "PWHash", "ValCode", "Balance", "AdminProfile", "SessionID"})
    EXPECT_EQ(file.find(std::string("\"") + column + "\":"), std::string::npos) << column << file;
  // The Administrator's export keeps every column.
  TAdminSession& admin = Session();
  Login(admin, "Administrator", "admin pw");
  RunConsoleCommand(admin, R"({"Command":"AccountsExport","File":")" + data_ +
                               R"(Export/b.txt","Overwrite":"Yes","Accounts":["boss"]})");
  EXPECT_NE(Bytes(data_ + "Export/b.txt").find(AccountList.GetKeyObject<TAccountData>("boss")->PasswordHash()),
            std::string::npos);
}

// The probe: PayoutImport of a store gave its text back.
TEST_F(ConsoleSecurity, TheImportReaderGivesNoStore) {
  TAdminSession& desk = Session();
  Login(desk, "desk", "desk pw");
  for (const char* store : {"Accounts.db", "AdminData.db", "ACCOUNTS.DB", "Accounts.db-journal"}) {
    if (!fs::exists(data_ + store)) std::ofstream(data_ + store) << "secret";
    const std::string out = RunConsoleCommand(desk, R"({"Command":"PayoutImport","File":")" + data_ + store + R"("})");
    EXPECT_EQ(out, "Access denied") << store;
  }
}

// The probe: the registry's AdminHash was downloaded. The registry is no
// browse root: neither listed nor downloaded, even inside the data folder.
TEST_F(ConsoleSecurity, TheRegistryIsNoBrowseRoot) {
  TAdminSession& admin = Session();
  Login(admin, "Administrator", "admin pw");
  const std::string key = registry_ + "Software/Quennel/Dorvik 7/";
  ASSERT_TRUE(fs::exists(key + "AdminHash"));
  for (TAdminSession* s : {&admin, &Session()}) {
    if (s != &admin) Login(*s, "desk", "desk pw");
    const std::string out =
        RunConsoleCommand(*s, R"({"Command":"SystemBrowseDownload","Path":")" + key + R"(","Name":"AdminHash"})");
    EXPECT_EQ(out.find("HRef"), std::string::npos) << out;
    EXPECT_EQ(s->Download(), "");
    const std::string list = RunConsoleCommand(
        *s, R"({"Command":"SystemEditBrowse","Title":"t","Type":"File","Path":")" + key + R"(","Name":".."})");
    EXPECT_EQ(list.find("AdminHash"), std::string::npos) << list;
    EXPECT_EQ(JSONToList(list, false).Values("Path"), fs::canonical(data_).string() + "/") << list;
  }
  // A store leaves only with the Administrator, in any case.
  std::ofstream(data_ + "Other.DB") << "x";
  TAdminSession& desk = Session();
  Login(desk, "desk", "desk pw");
  RunConsoleCommand(desk, R"({"Command":"SystemBrowseDownload","Path":")" + data_ + R"(","Name":"Other.DB"})");
  EXPECT_EQ(desk.Download(), "");
  RunConsoleCommand(admin, R"({"Command":"SystemBrowseDownload","Path":")" + data_ + R"(","Name":"Other.DB"})");
  EXPECT_NE(admin.Download(), "");
}

// Rights come from the profile at each command; an account that is no
// longer a console user is logged out at its next command.
TEST_F(ConsoleSecurity, RightsAreReadAtEachCommand) {
  TAdminSession& boss = Session();
  Login(boss, "boss", "boss pw");
  EXPECT_TRUE(boss.AdminRead("sysAdminButton"));
  AdminRights.SetRights("Full", R"({"acctPlayer":"ReadOnly"})");
  EXPECT_EQ(Dispatch(boss, R"({"Command":"AdminRightsProfiles"})"),
            R"({"Command":"AdminMessage","Message":["You do not have access rights to the Admin feature"]})" "\n");
  EXPECT_FALSE(boss.AdminRead("sysAdminButton"));
  // Another console changes the profile: it takes effect at once.
  AdminRights.SetRights("Full", kFull);
  TAdminSession& admin = Session();
  Login(admin, "Administrator", "admin pw");
  Dispatch(boss, R"({"Command":"AdminRightsProfiles"})");
  Dispatch(admin, R"({"Command":"AdminRightsSet","Profile":"Full","Rights":"{\"acctPlayer\":\"ReadOnly\"}"})");
  EXPECT_FALSE(boss.AdminRead("sysAdminButton"));

  // Suspended: logged out at the next command, and no new login.
  AccountList.GetKeyObject<TAccountData>("boss")->SetSuspend("9999-99-99 99:99");
  boss.SetDownload("0123456789ABCDEF0123=" + data_ + "x");
  EXPECT_NE(Dispatch(boss, R"({"Command":"AdminRightsProfiles"})").find(R"("Command":"AdminLogout")"), std::string::npos);
  EXPECT_EQ(boss.UserName(), "");
  EXPECT_EQ(boss.Download(), "");
  EXPECT_FALSE(boss.AdminRead("acctPlayer"));
  EXPECT_EQ(RunConsoleCommand(Session(), R"({"Command":"AdminLoginRequest","UserName":"boss"})"),
            "User name boss not found");
  // Deleted: the same.
  TAdminSession& desk = Session();
  Login(desk, "desk", "desk pw");
  AccountList.RemoveKey("desk");
  Dispatch(desk, R"({"Command":"AdminRightsProfiles"})");
  EXPECT_EQ(desk.UserName(), "");
}

// The probe: a profile with the Admin button raised itself to every right.
// A sub-administrator writes no profile holding a right he lacks, and no
// right he lacks into any profile; within his own rights he edits as before.
TEST_F(ConsoleSecurity, TheAdminButtonIsNoWayUp) {
  const std::string mgrRights = R"({"sysAdminButton":"ReadWrite","acctPlayer":"ReadOnly"})";
  AdminRights.SetRights("Mgr", mgrRights);
  Console("mgr", "Mgr", "mgr pw");
  TAdminSession& mgr = Session();
  Login(mgr, "mgr", "mgr pw");
  const std::string denied = R"({"Command":"AdminMessage","Message":["Access denied"]})" "\n";
  struct TProbe {
    const char* What;
    const char* Json;
  };
  for (const TProbe& p :
       {TProbe{"raise his own", R"({"Command":"AdminRightsSet","Profile":"Mgr","Rights":"{\"sysAdminButton\":\"ReadWrite\",\"acctPlayer\":\"ReadWrite\"}"})"},
        TProbe{"remove the senior's", R"({"Command":"AdminRightsSet","Profile":"Full","Rights":""})"},
        TProbe{"strip the senior's", R"({"Command":"AdminRightsSet","Profile":"Full","Rights":"{\"acctPlayer\":\"ReadOnly\"}"})"},
        TProbe{"a new one above him", R"({"Command":"AdminRightsSet","Profile":"New","Rights":"{\"acctBalance\":\"ReadWrite\"}"})"}}) {
    Dispatch(mgr, R"({"Command":"AdminRightsProfiles"})");
    EXPECT_EQ(Dispatch(mgr, p.Json), denied) << p.What;
  }
  EXPECT_EQ(JSONToList(AdminRights.GetRights("Mgr"), false).Text(), JSONToList(mgrRights, false).Text());
  EXPECT_EQ(JSONToList(AdminRights.GetRights("Full"), false).Text(), JSONToList(kFull, false).Text());
  EXPECT_EQ(AdminRights.GetRights("New"), "");
  EXPECT_TRUE(mgr.AdminRead("sysAdminButton"));
  EXPECT_FALSE(mgr.AdminWrite("acctPlayer"));
  // Within his rights: a new profile and a lowered one.
  EXPECT_EQ(Dispatch(mgr, R"({"Command":"AdminRightsSet","Profile":"Clerk","Rights":"{\"acctPlayer\":\"ReadOnly\"}"})"), "");
  EXPECT_NE(AdminRights.GetRights("Clerk"), "");
  Dispatch(mgr, R"({"Command":"AdminRightsProfiles"})");
  EXPECT_EQ(Dispatch(mgr, R"({"Command":"AdminRightsSet","Profile":"HelpDesk","Rights":""})"), denied);
  EXPECT_NE(AdminRights.GetRights("HelpDesk"), "");
}

// The probe: the colour theme's Get answered without the read right.
TEST_F(ConsoleSecurity, TheColorThemeNeedsItsReadRight) {
  TAdminSession& desk = Session();
  Login(desk, "desk", "desk pw");
  EXPECT_EQ(RunConsoleCommand(desk, R"({"Command":"SystemColorTheme","Action":"Get"})"),
            "You do not have read or write access to this property");
  TAdminSession& admin = Session();
  Login(admin, "Administrator", "admin pw");
  EXPECT_NE(RunConsoleCommand(admin, R"({"Command":"SystemColorTheme","Action":"Get"})").find(R"("Count":16)"),
            std::string::npos);
}

// A download key ends with the login that asked for it: a second login of
// the same user ends the first session's.
TEST_F(ConsoleSecurity, ADownloadKeyEndsWithItsSession) {
  TAdminSession& first = Session();
  Login(first, "Administrator", "admin pw");
  std::ofstream(data_ + "Export/r.txt") << "r";
  RunConsoleCommand(first, R"({"Command":"SystemBrowseDownload","Path":")" + data_ + R"(Export/","Name":"r.txt"})");
  ASSERT_NE(first.Download(), "");
  Login(Session(), "Administrator", "admin pw");
  EXPECT_EQ(first.UserName(), "");
  EXPECT_EQ(first.Download(), "");
}

// The probe: a client reaching the console directly named itself
// "127.0.0.1" in the proxy header and passed the whitelist.
TEST_F(ConsoleSecurity, ASpoofedProxyHeaderPassesNoWhitelist) {
  Setting::AdminWhitelist.SetsValue("10.0.0.6");
  const std::string id = "A-" + std::to_string(20000000 + ids_.size());
  AdminSessions().AddKeyObject(id, new TAdminSession(nullptr, id, "127.0.0.1", "10.9.9.9"));
  ids_.push_back(id);
  auto s = AdminSessions().GetKeyObject<TAdminSession>(id);
  EXPECT_EQ(RunConsoleCommand(*s, R"({"Command":"AdminLoginRequest","UserName":"Administrator"})"),
            "Your IP (10.9.9.9) is not whitelisted for admin console access");
  Setting::AdminWhitelist.SetsValue("");
}

// Every stored property of an account, to tell that a command wrote nothing.
std::string Stored(const std::string& Name) {
  auto a = AccountList.GetKeyObject<TAccountData>(Name);
  if (!a) return "(gone)";
  TAcctSettings p;
  p.LoadFrom(*a, false);
  std::string out;
  for (size_t i = 0; i < p.DBList.Count(); ++i) out += p.DBList.Names(i) + "=" + p.DBList.Objects(i)->Value + "\n";
  return out;
}

// Every command of every family, with the packets a probe would send: a
// profile without rights gets a refusal (an AdminMessage) or nothing, a
// profile reading everything gets no stored verifier, in an answer or in a
// file it made, and neither changes the console user above them.
TEST_F(ConsoleSecurity, RightsSweep) {
  AdminRights.InitKeys();
  TAdminSession& admin = Session();
  Login(admin, "Administrator", "admin pw");
  Login(Session(), "boss", "boss pw");
  std::vector<std::string> secrets = {AccountList.GetKeyObject<TAccountData>("boss")->PasswordHash().substr(9),
                                      Setting::AdminHash.sValue().substr(9), AdminData.GetReconnect("boss"),
                                      AdminData.GetReconnect("Administrator")};
  std::string all = "{";
  for (const TStringList* keys : {&AdminRights.GetSysKey(), &AdminRights.GetRingKey(), &AdminRights.GetTrnyKey(),
                                  &AdminRights.GetAcctKey(), &AdminRights.GetConnKey(), &AdminRights.GetLogKey(),
                                  &AdminRights.GetLangKey()})
    for (const std::string& k : *keys) all += (all.size() > 1 ? "," : "") + JSONEscape(k) + R"(:"ReadOnly")";
  all += "}";
  AdminRights.SetRights("Reader", all);
  AdminRights.SetRights("Nothing", R"({"none":"ReadOnly"})");
  Console("reader", "Reader", "reader pw");
  Console("nobody", "Nothing", "nobody pw");
  TAdminSession& reader = Session();
  Login(reader, "reader", "reader pw");
  TAdminSession& nobody = Session();
  Login(nobody, "nobody", "nobody pw");
  const std::string key = registry_ + "Software/Quennel/Dorvik 7/";
  const std::string bossBefore = Stored("boss");
  const std::vector<std::string> files = {data_ + "Accounts.db", data_ + "AdminData.db", data_ + "ACCOUNTS.DB",
                                          key + "AdminHash", data_ + "Export/sweep.txt"};
  // Answers that need no right: the rights key lists, the server's state,
  // and the views, which come with their rows hidden or masked.
  const std::set<std::string> open = {
      "AdminRightsInit", "ServerInfo",      "StatusUpdate",   "SystemInit",      "AccountsInit",   "AccountsGrid",
      "RingGamesInit",   "RingGamesGrid",   "TournamentsInit", "TournamentsGrid", "TournamentsPick", "LanguageInit",
      "EventLogInit",    "ErrorLogInit",    "ConnectionsInit", "AdminConnectionsInit", "BlacklistInit",
      "EMailListsInit"};
  for (const std::string& name : AdminCommandNames()) {
    if (name == "AdminLoginRequest" || name == "AdminLogin" || name == "AdminReconnect") continue;
    for (const std::string& file : files) {
      const std::string packet = R"({"Command":")" + name + R"(","Accounts":["boss","reader"],"Player":"boss",)" +
                                 R"("File":)" + JSONEscape(file) + R"(,"Overwrite":"Yes","Action":"Get",)" +
                                 R"("Path":)" + JSONEscape(fs::path(file).parent_path().string() + "/") +
                                 R"(,"Name":)" + JSONEscape(fs::path(file).filename().string()) + "}";
      const std::string none = RunConsoleCommand(nobody, packet);
      if (!open.count(name)) {
        EXPECT_TRUE(none.empty() || none[0] != '{') << name << ": " << none;
      }
      EXPECT_EQ(none.find("\"boss\""), std::string::npos) << name << ": " << none;
      const std::string read = RunConsoleCommand(reader, packet);
      // Neither changes the console user above them.
      EXPECT_EQ(Stored("boss"), bossBefore) << name;
      std::string written;
      if (fs::exists(data_ + "Export/sweep.txt")) written = Bytes(data_ + "Export/sweep.txt");
      for (const std::string& secret : secrets) {
        ASSERT_FALSE(secret.empty());
        EXPECT_EQ(none.find(secret), std::string::npos) << name;
        EXPECT_EQ(read.find(secret), std::string::npos) << name << " " << file;
        EXPECT_EQ(written.find(secret), std::string::npos) << name << " " << file;
      }
      // A download key only for the plain file.
      if (!reader.Download().empty()) {
        EXPECT_NE(reader.Download().find("Export/sweep.txt"), std::string::npos) << name;
      }
      reader.SetDownload("");
    }
  }
}

// Every account right, read and write.
std::string AllAccountRights(const char* Value) {
  std::string out = "{";
  for (const std::string& k : AdminRights.GetAcctKey())
    out += (out.size() > 1 ? "," : "") + JSONEscape(k) + ":" + JSONEscape(Value);
  return out + R"(,"sysDataFolder":"ReadOnly"})";
}

// The probe: a help desk set the password of a full-rights account (or its
// hash, or suspended it) and logged in as it. For each kind of profile below
// the target, every account command against it is refused and writes
// nothing; the same profile still does its job on a plain player.
TEST_F(ConsoleSecurity, NoConsoleUserChangesOneAboveHim) {
  AdminRights.InitKeys();
  AdminRights.SetRights("Writer", AllAccountRights("ReadWrite"));
  AdminRights.SetRights("Reader", AllAccountRights("ReadOnly"));
  Console("writer", "Writer", "writer pw");
  Console("reader", "Reader", "reader pw");
  Console("pat", "", "pat pw");
  AccountList.GetKeyObject<TAccountData>("boss")->SetEmail("boss@example.org");
  const std::string newHash = PasswordHashWithSalt("taken", "55555555");
  std::ofstream(data_ + "Export/notes.txt") << R"({"FileType":"AccountNotes","Version":"7.19","Encrypted":"Yes"})"
                                            << "\r\n"
                                            << R"({"Player":"boss","Count":0,"Label":[],"Subject":[],"Color":[],"Chat":[],"Note":[]})"
                                            << "\r\n";
  struct TProbe {
    const char* What;
    std::string Json;
  };
  const std::string target = R"("Accounts":["boss"],"Account":"boss","Player":"boss",)";
  std::vector<TProbe> probes = {
      {"password", R"({"Command":"AccountsEdit","Action":"Edit",)" + target + R"("Keys":["Password"],"Values":["taken"]})"},
      {"hash", R"({"Command":"AccountsEdit","Action":"Edit",)" + target + R"("Keys":["PasswordHash"],"Values":[")" +
                   newHash + R"("]})"},
      {"suspend", R"({"Command":"AccountsEdit","Action":"Edit",)" + target +
                      R"("Keys":["Suspend"],"Values":["9999-99-99 99:99"]})"},
      {"e-mail", R"({"Command":"AccountsEdit","Action":"Edit",)" + target + R"("Keys":["Email"],"Values":["x@y.z"]})"},
      {"profile", R"({"Command":"AccountsEdit","Action":"Edit",)" + target + R"("Keys":["AdminProfile"],"Values":[""]})"},
      {"bulk", R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["pat","boss"],"Keys":["Note"],"Values":["n"]})"},
      {"notes", R"({"Command":"AccountsImportNotes","Replace":"Yes","File":")" + data_ + R"(Export/notes.txt"})"}};
  // Every account command, with each action a probe would try.
  for (const std::string& name : AdminCommandNames())
    if (name.rfind("Accounts", 0) == 0)
      for (const char* action : {"Edit", "Set", "Inc", "DecAllow", "Add", "Remove", "RemoveAll"})
        probes.push_back({"sweep", R"({"Command":")" + name + R"(","Action":")" + action + R"(",)" + target +
                                       R"("Keys":["Password","Suspend","Email","Note"],"Values":["taken","9999-99-99 99:99","x@y.z","n"],)"
                                       R"("Permission":"vip","Ticket":"vip","Amount":"5","Primary":"Yes"})"});
  const std::string before = Stored("boss");
  for (const char* user : {"desk", "writer", "reader"}) {
    TAdminSession& s = Session();
    Login(s, user, std::string(user) + " pw");
    for (const TProbe& p : probes) {
      const std::string out = RunConsoleCommand(s, p.Json);
      EXPECT_EQ(Stored("boss"), before) << user << " " << p.What << " " << p.Json << ": " << out;
      if (std::string(user) == "writer" && std::string(p.What) != "sweep") {
        EXPECT_NE(out.find("Access denied"), std::string::npos) << p.What << ": " << out;
      }
    }
  }
  // The help desk's job on a plain player, and the logins that follow.
  TAdminSession& writer = Session();
  Login(writer, "writer", "writer pw");
  EXPECT_EQ(RunConsoleCommand(writer, R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["pat"],)"
                                      R"("Keys":["Password"],"Values":["new pat"]})"),
            R"({"Command":"AccountsEditOk"})");
  const std::string patHash = AccountList.GetKeyObject<TAccountData>("pat")->PasswordHash();
  EXPECT_TRUE(InnerHashMatches(patHash, PasswordInnerHash("new pat", patHash.substr(0, 8))));
  // The bulk edit: the plain player edited, the console user named, no error.
  EXPECT_EQ(RunConsoleCommand(writer, R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["pat","boss"],)"
                                      R"("Keys":["Note"],"Values":["bulk"]})"),
            "{\"Command\":\"AccountsEditOk\"}\nAccess denied for: boss");
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("pat")->Note(), "bulk");
  EXPECT_EQ(RunConsoleCommand(writer, R"({"Command":"AccountsDelete","Accounts":["boss","pat"]})"),
            "Access denied for: boss|Account deleted: 1");
  EXPECT_EQ(Stored("boss"), before);
  // Nobody makes a console user above himself: not by a profile given to a
  // player, to himself, to a new account or to an imported one.
  Console("ann", "", "ann pw");
  const std::string ann = Stored("ann");
  for (const char* json :
       {R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["ann"],"Keys":["AdminProfile"],"Values":["Full"]})",
        R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["writer"],"Keys":["AdminProfile","AdminProfile"],"Values":["Writer","Full"]})",
        R"({"Command":"AccountsEdit","Action":"Add","Keys":["Player","Password","AdminProfile"],"Values":["eve","pw","Full"]})"})
    EXPECT_EQ(RunConsoleCommand(writer, std::string(json)), "Access denied") << json;
  EXPECT_EQ(Stored("ann"), ann);
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("writer")->AdminProfile(), "Writer");
  EXPECT_FALSE(AccountList.GetKeyObject<TAccountData>("eve"));
  std::ofstream(data_ + "Export/accounts.txt") << R"({"FileType":"AccountSettings","Version":"7.19"})" << "\r\n"
                                               << R"({"Player":"eve","AdminProfile":"Full","PasswordHash":")" << newHash
                                               << "\"}\r\n";
  EXPECT_EQ(RunConsoleCommand(writer, R"({"Command":"AccountsImport","File":")" + data_ + R"(Export/accounts.txt"})"),
            "Error importing \"eve\": Access denied|Accounts imported: 0");
  EXPECT_FALSE(AccountList.GetKeyObject<TAccountData>("eve"));
  // The Administrator changes anyone; a profile holding every right of the
  // target's changes it too.
  TAdminSession& admin = Session();
  Login(admin, "Administrator", "admin pw");
  EXPECT_EQ(RunConsoleCommand(admin, R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["writer"],)"
                                     R"("Keys":["Email"],"Values":["w@example.org"]})"),
            R"({"Command":"AccountsEditOk"})");
  TAdminSession& boss = Session();
  Login(boss, "boss", "boss pw");
  std::string full = AllAccountRights("ReadWrite");
  full.back() = ',';
  AdminRights.SetRights("Full", full + std::string(kFull).substr(1));
  EXPECT_EQ(Dispatch(boss, R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["writer"],)"
                           R"("Keys":["Email"],"Values":["boss@set.org"]})"),
            "{\"Command\":\"AccountsEditOk\"}\n");
  EXPECT_EQ(AccountList.GetKeyObject<TAccountData>("writer")->Email(), "boss@set.org");
}

// The probe: a deleted console user's idle console kept receiving pushes.
// Deleted, suspended, stripped of his profile, or his profile removed: the
// console gets AdminLogout as its last text and is marked for closing,
// whether the change came from a console or from elsewhere (the API, the
// game), through the accounts push.
TEST_F(ConsoleSecurity, ANoLongerConsoleUserIsLoggedOutAtOnce) {
  TAdminSession& admin = Session();
  Login(admin, "Administrator", "admin pw");
  const auto idle = [this](const std::string& User, const std::string& Password) -> TAdminSession& {
    TAdminSession& s = Session();
    Login(s, User, Password);
    Dispatch(s, R"({"Command":"AccountsInit"})");
    Dispatch(s, R"({"Command":"EventLogInit"})");
    return s;
  };
  const std::string logout = R"({"Command":"AdminLogout","Message":"Your session has been terminated"})";
  const auto loggedOut = [&](TAdminSession& S, const char* Why) {
    EXPECT_TRUE(S.Closing()) << Why;
    EXPECT_EQ(S.UserName(), "") << Why;
    auto first = S.ReleasePacket();
    ASSERT_TRUE(first) << Why;
    EXPECT_EQ(*first, logout) << Why;
    // Nothing after it, whatever the server pushes.
    AdminPush::AccountsUpdate("desk", "Ref");
    S.AdminMessage("late");
    EXPECT_EQ(S.QueueCount(), 0u) << Why;
  };
  struct TCase {
    const char* Why;
    std::function<void()> Change;
  };
  const std::vector<TCase> cases = {
      {"deleted", [&] { RunConsoleCommand(admin, R"({"Command":"AccountsDelete","Accounts":["boss"]})"); }},
      {"suspended", [&] {
         RunConsoleCommand(admin, R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["boss"],)"
                                  R"("Keys":["Suspend"],"Values":["9999-99-99 99:99"]})");
       }},
      {"demoted", [&] {
         RunConsoleCommand(admin, R"({"Command":"AccountsEdit","Action":"Edit","Accounts":["boss"],)"
                                  R"("Keys":["AdminProfile"],"Values":[""]})");
       }},
      {"profile removed", [&] { Dispatch(admin, R"({"Command":"AdminRightsSet","Profile":"Full","Rights":""})"); }},
      {"suspended elsewhere", [&] {
         AccountList.GetKeyObject<TAccountData>("boss")->SetSuspend("9999-99-99 99:99");
         AdminPush::AccountsUpdate("boss", "Ref");
       }}};
  const auto restore = [] {
    AdminRights.SetRights("Full", kFull);
    if (!AccountList.GetKeyObject<TAccountData>("boss")) Console("boss", "Full", "boss pw");
    auto b = AccountList.GetKeyObject<TAccountData>("boss");
    b->SetSuspend("0000-00-00 00:00");
    b->SetAdminProfile("Full");
  };
  for (const TCase& c : cases) {
    restore();
    TAdminSession& boss = idle("boss", "boss pw");
    TAdminSession& desk = idle("desk", "desk pw");
    c.Change();
    loggedOut(boss, c.Why);
    EXPECT_FALSE(desk.Closing()) << c.Why;
  }
  // A changed profile takes effect at once for its open consoles.
  restore();
  TAdminSession& boss = idle("boss", "boss pw");
  ASSERT_TRUE(boss.AdminRead("sysAdminButton"));
  Dispatch(admin, R"({"Command":"AdminRightsSet","Profile":"Full","Rights":"{\"acctPlayer\":\"ReadOnly\"}"})");
  EXPECT_FALSE(boss.AdminRead("sysAdminButton"));
  EXPECT_FALSE(boss.Closing());
}

// The probe: a clerk who may not read Email downloaded every address.
TEST_F(ConsoleSecurity, TheEmailExportNeedsTheEmailReadRight) {
  AdminRights.SetRights("Clerk", R"({"sysDataFolder":"ReadOnly","acctExportButton":"ReadWrite",)"
                                 R"("acctNonCreator":"ReadOnly","acctPlayer":"ReadOnly"})");
  Console("clerk", "Clerk", "clerk pw");
  AccountList.GetKeyObject<TAccountData>("boss")->SetEmail("boss.private@example.org");
  const std::string file = data_ + "Export/m.txt";
  for (const auto& [user, password, names, expected] :
       {std::tuple<const char*, const char*, const char*, const char*>{"clerk", "clerk pw", "Yes", "boss <>"},
        {"clerk", "clerk pw", "No", ""},
        {"desk", "desk pw", "Yes", "boss <boss.private@example.org>"}}) {
    TAdminSession& s = Session();
    Login(s, user, password);
    EXPECT_EQ(RunConsoleCommand(s, R"({"Command":"AccountsExportEmails","Overwrite":"Yes","Names":")" +
                                       std::string(names) + R"(","File":")" + file + R"(","Accounts":["boss"]})"),
              "Emails exported: 1");
    EXPECT_EQ(Bytes(file), "\xEF\xBB\xBF" + std::string(expected) + "\r\n") << user << names;
  }
}

// The probe: Fields "[" left invalid JSON in AdminData.db, and a crafted
// text wrote a second member. Only an array of known columns is stored.
TEST_F(ConsoleSecurity, TheAccountsGridStoresOnlyKnownColumns) {
  TAdminSession& desk = Session();
  Login(desk, "desk", "desk pw");
  for (const char* bad : {"[", "", "{}", "x]"}) {
    EXPECT_EQ(RunConsoleCommand(desk, R"({"Command":"AccountsGrid","Fields":)" + JSONEscape(bad) + "}"), "") << bad;
    EXPECT_EQ(AdminData.GetSettings("desk").find("AcctFields"), std::string::npos) << bad;
  }
  const std::string crafted = R"(["Player|Yes|90","Nope|Yes"],"Evil":["x"])";
  EXPECT_NE(RunConsoleCommand(desk, R"({"Command":"AccountsGrid","Fields":)" + JSONEscape(crafted) + "}")
                .find(R"("Command":"AccountsGrid")"),
            std::string::npos);
  const std::string stored = AdminData.GetSettings("desk");
  const TStringList members = JSONToList(stored, true);
  ASSERT_EQ(members.Count(), 1u) << stored;
  EXPECT_EQ(members.Names(0), "AcctFields") << stored;
  for (const std::string& item : JSONArrayToList(members.ValueFromIndex(0), true))
    EXPECT_EQ(item.rfind("Player|", 0), 0u) << stored;
}

// A disabled administrator login counts as a failed one.
TEST_F(ConsoleSecurity, ADisabledLoginIsAFailedLogin) {
  Setting::AdminHash.SetsValue("");
  dvtest::PushGuard log;
  TAdminSession& s = Session();
  const std::string out = RunConsoleCommand(
      s, R"({"Command":"AdminLogin","UserName":"Administrator","Hash":"00","NextHash":")" +
             PasswordHashWithSalt("x", "44444444") + R"("})");
  EXPECT_EQ(out, "");
  EXPECT_EQ(s.UserName(), "");
  bool logged = false;
  for (const std::string& e : log->Events()) logged |= e.find("Failed login of Administrator from IP 127.0.0.1") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
