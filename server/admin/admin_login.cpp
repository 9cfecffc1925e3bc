// The console's login family: the salt request, the login, the reconnect, the
// rights profiles, and the end of duplicate logins.
//
// The exchange: the console asks for the stored salt (AdminLoginSalt), proves
// the password with Hash = SHA256Hex(password + salt), and hands the next
// stored form (NextHash: new salt, "-", SHA256Hex(SHA256Hex(password + new
// salt))). The server hashes Hash once more and compares in constant time.
//
// A reconnect sends that NextHash back as it stands, so NextHash is a
// bearer token: were it stored as the login verifier (AdminHash, the
// account's PasswordHash), whoever reads a store, an export or the registry
// would log in with what he read. So the login verifier stays as it is and
// the server keeps, per console user in AdminData.db, only
// SHA256Hex(NextHash's hash part + "|" + the login verifier): a console that
// kept its NextHash may reconnect until another login replaces the record or
// the password changes, and nothing stored is what a console sends.
//
// Who may log in: the built-in "Administrator" (any case), whose stored hash
// is the AdminHash setting; and a player account whose AdminProfile names an
// existing rights profile, against the account's own stored hash. Any other
// name is "not found". Neither a password nor a hash is ever logged.
//
// Runs on the console's connection thread; the 1000 ms waits of a wrong
// password or an unknown name cost that thread only.
#include <cctype>

#include "platform/threads/threads.h"
#include "server/admin/admin_data.h"
#include "server/admin/admin_session.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/host_address.h"
#include "server/core/instance_settings.h"
#include "server/core/ip_match.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/admin_rights.h"
#include "server/players/front/login_guard.h"
#include "server/players/session/session_rules.h"
#include "shared/json_text.h"
#include "shared/sha256.h"
#include "shared/text_case.h"

namespace {

const TAdminCommandRow kLoginRows[] = {
    {"AdminLoginRequest", &TAdminSession::AdminLoginRequest},
    {"AdminLogin", &TAdminSession::AdminLogin},
    {"AdminReconnect", &TAdminSession::AdminReconnect},
    {"AdminRightsInit", &TAdminSession::AdminRightsInit},
    {"AdminRightsProfiles", &TAdminSession::AdminRightsProfiles},
    {"AdminRightsSet", &TAdminSession::AdminRightsSet},
};

constexpr const char* kAdministrator = "Administrator";

bool IsHexUpper(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The stored form: 8 upper-case hex digits, "-", 64 upper-case hex digits.
bool IsStoredHashForm(std::string_view h) {
  return h.size() == 73 && h[8] == '-' && IsHexUpper(h.substr(0, 8)) && IsHexUpper(h.substr(9));
}

// Whom a console user name stands for: the administrator, or a player
// account with an existing rights profile.
struct TConsoleUser {
  bool Found = false;
  bool Admin = false;
  std::string Name;     // as it logs in ("Administrator", or the account's name)
  std::string Stored;   // the stored hash compared
  std::string Profile;  // "" for the administrator
};

// Whether the account's suspension is in force now.
bool Suspended(const TAccountData& Account) {
  const TSuspension s = ReadSuspension(Account.Suspend(), Clock().Wall());
  return s.Forever || s.Active;
}

TConsoleUser FindConsoleUser(const std::string& Typed) {
  TConsoleUser u;
  if (AsciiLower(Typed) == "administrator") {
    u.Found = u.Admin = true;
    u.Name = kAdministrator;
    u.Stored = Setting::AdminHash.sValue();
    return u;
  }
  auto account = AccountList.GetKeyObject<TAccountData>(Typed);
  if (!account) return u;
  std::string profile = account->AdminProfile();
  // An account without a password cannot prove one.
  std::string stored = account->PasswordHash();
  if (profile.empty() || !AdminRights.ProfileExists(profile) || stored.find('-') == std::string::npos ||
      Suspended(*account))
    return u;
  u.Found = true;
  u.Name = account->Player();
  u.Stored = std::move(stored);
  u.Profile = profile;
  return u;
}

// A name that is no console user: the message, after 1000 ms.
void UnknownUser(TAdminSession& Session, const std::string& Name) {
  Clock().SleepMs(1000);
  Session.AdminMessage("User name " + Name + " not found");
}

TStringList ProfileRights(const std::string& Profile) {
  return Profile.empty() ? TStringList() : JSONToList(AdminRights.GetRights(Profile), false);
}

// Whether the address may ask for a login: loopback always, else any entry
// of a non-empty whitelist.
bool Whitelisted(const std::string& IP) {
  std::string list = Trim(Setting::AdminWhitelist.sValue());
  if (list.empty() || IsLoopbackIP(IP)) return true;
  size_t start = 0;
  for (;;) {
    size_t sep = list.find(", ", start);
    std::string entry = Trim(list.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (!entry.empty() && MatchIP(IP, entry)) return true;
    if (sep == std::string::npos) return false;
    start = sep + 2;
  }
}

// A client behind ProxyIPHeader names its own address in the header: the
// socket's address (the proxy) must pass as well, so a client reaching the
// server directly cannot choose where it comes from. Answers the address
// refused, "" when both pass.
std::string RefusedAddress(const std::string& IP, const std::string& Proxy) {
  if (!Whitelisted(IP)) return IP;
  if (!Proxy.empty() && !Whitelisted(Proxy)) return Proxy;
  return "";
}

void LogNotWhitelisted(const std::string& IP) {
  LogData.AddError("Failed Admin Console login attempt from " + IP + " (not in whitelist)");
}

// The hash part of a stored form ("" without "-").
std::string HashPart(std::string_view Stored) {
  std::string salt, hash;
  SplitSaltHash(Stored, salt, hash);
  return hash;
}

// What AdminData.db keeps for a reconnect with Next: bound to the login
// verifier, so a password change ends every kept NextHash.
std::string ReconnectVerifier(std::string_view Next, const std::string& LoginVerifier) {
  return SHA256Hex(HashPart(Next) + "|" + LoginVerifier);
}

}  // namespace

std::span<const TAdminCommandRow> AdminLoginCommands() { return kLoginRows; }

void TAdminSession::AdminLoginRequest(const TStringList& Packet) {
  std::string name = Trim(Packet.Values("UserName"));
  if (name.empty()) {
    AdminMessage("No user name specified");
    return;
  }
  if (const std::string refused = RefusedAddress(FIP, FProxyIP); !refused.empty()) {
    LogNotWhitelisted(refused);
    AdminMessage("Your IP (" + refused + ") is not whitelisted for admin console access");
    return;
  }
  TConsoleUser user = FindConsoleUser(name);
  if (!user.Found) {
    UnknownUser(*this, name);
    return;
  }
  std::string salt, hash;
  if (!SplitSaltHash(user.Stored, salt, hash)) {
    AdminMessage("Administrator account is currently disabled");
    return;
  }
  TStringList reply;
  reply.Add(R"(Command="AdminLoginSalt")");
  PacketAddText(reply, "SessionID", FID);
  PacketAddText(reply, "UserName", user.Name);
  PacketAddText(reply, "Salt", salt);
  SendPacket(reply);
}

void TAdminSession::AdminLogin(const TStringList& Packet) {
  std::string name = Packet.Values("UserName");
  std::string hash = Packet.Values("Hash");
  std::string next = Packet.Values("NextHash");
  if (InvalidLogins.IsBlocked(FIP, FProxyIP)) {
    LogData.AddEvent("Admin", "Login denied to " + name + " due to bad password max from IP " + FIP);
    AdminMessage("Bad password maximum reached. Try again after 5 minutes.");
    return;
  }
  // A NextHash that is not a stored form would be saved as the new hash and
  // lock the user out for good.
  if (hash.empty() || next.empty() || !IsStoredHashForm(next)) {
    AdminMessage("Invalid password hash");
    return;
  }
  TConsoleUser user = FindConsoleUser(name);
  if (!user.Found) {
    UnknownUser(*this, name);
    return;
  }
  // A disabled administrator is a failed login like any other: it counts
  // towards the guard and is logged, so nobody probes the disabled account
  // for free; it is still answered with nothing, as the salt request already
  // said the account is disabled.
  const bool disabled = user.Stored.find('-') == std::string::npos;
  if (disabled || !InnerHashMatches(user.Stored, hash)) {
    InvalidLogins.AddIP(FIP, FProxyIP);
    LogData.AddEvent("Admin", "Failed login of " + user.Name + " from IP " + FIP);
    if (disabled) return;
    AdminMessage("Password is incorrect");
    Clock().SleepMs(1000);
    return;
  }
  if (!AdminData.SaveReconnect(user.Name, ReconnectVerifier(next, user.Stored)))
    LogData.AddError("Admin reconnect record of " + user.Name + " not saved: its console cannot reconnect");
  if (user.Admin) AdminHashUpdate();
  SetRights(ProfileRights(user.Profile));
  {
    TWriteGuard g(Lock);
    FUserName = user.Name;
    FLoggedIn = Clock().Wall();
    FHashAccount = user.Admin ? std::string() : user.Name;
  }
  RunAdminLoginConfigs(*this, JSONToList(AdminData.GetSettings(user.Name), false));
  TStringList reply;
  reply.Add(R"(Command="AdminLogin")");
  PacketAddText(reply, "UserName", user.Name);
  SendPacket(reply);
  AdminConnectionsQueue.QueueAdd("Ref", FID);
  LogData.AddEvent("Admin", user.Name + " logged into session " + FID + " from IP " + FIP);
  KillDuplicates();
  NameThread("WebSocket Admin (" + user.Name + " - " + FID + " - " + FIP + ")");
}

void TAdminSession::AdminReconnect(const TStringList& Packet) {
  TConsoleUser user = FindConsoleUser(Packet.Values("UserName"));
  if (!user.Found || user.Stored.find('-') == std::string::npos) return;
  // A reconnect is a login: an address that may not ask for one gets nothing.
  if (const std::string refused = RefusedAddress(FIP, FProxyIP); !refused.empty()) {
    LogNotWhitelisted(refused);
    return;
  }
  const std::string sent = Packet.Values("Hash");
  const std::string kept = AdminData.GetReconnect(user.Name);
  if (HashPart(sent).empty() || kept.empty() || !SameDigest(ReconnectVerifier(sent, user.Stored), kept)) {
    LogData.AddEvent("Admin", UserName() + " hash mismatch on reconnect attempt from IP " + FIP);
    return;
  }
  SetRights(ProfileRights(user.Profile));
  {
    TWriteGuard g(Lock);
    FUserName = user.Name;
    FHashAccount = user.Admin ? std::string() : user.Name;
  }
  // The new session starts bare: it reads the grid layouts as a login does,
  // so the console's inits that follow the reply answer with its columns.
  RunAdminLoginConfigs(*this, JSONToList(AdminData.GetSettings(user.Name), false));
  TStringList reply;
  reply.Add(R"(Command="AdminReconnect")");
  PacketAddText(reply, "SessionID", FID);
  PacketAddText(reply, "UserName", user.Name);
  SendPacket(reply);
  LogData.AddEvent("Admin", user.Name + " reconnects into session " + FID + " from IP " + FIP);
  KillDuplicates();
}

void TAdminSession::AdminRightsInit(const TStringList&) {
  const TAdminRights& r = AdminRights;
  const std::pair<const char*, const TStringList*> lists[] = {
      {"SysKey", &r.GetSysKey()},   {"SysProp", &r.GetSysProp()},   {"RingKey", &r.GetRingKey()},
      {"RingProp", &r.GetRingProp()}, {"TrnyKey", &r.GetTrnyKey()}, {"TrnyProp", &r.GetTrnyProp()},
      {"AcctKey", &r.GetAcctKey()}, {"AcctProp", &r.GetAcctProp()}, {"ConnKey", &r.GetConnKey()},
      {"ConnProp", &r.GetConnProp()}, {"LogKey", &r.GetLogKey()},   {"LogProp", &r.GetLogProp()},
      {"LangKey", &r.GetLangKey()}, {"LangProp", &r.GetLangProp()}};
  TStringList reply;
  reply.Add(R"(Command="AdminRightsInit")");
  for (const auto& [name, list] : lists) reply.Add(std::string(name) + "=" + ListToJSONArray(*list, true));
  SendPacket(reply);
}

void TAdminSession::AdminRightsProfiles(const TStringList&) {
  if (!AdminRead("sysAdminButton")) {
    AdminMessage("You do not have access rights to the Admin feature");
    return;
  }
  SetAdminMessageOk(true);
  TStringList profiles;
  std::string all = AdminRights.GetProfiles();
  if (!all.empty()) profiles.SetDelimited(all, '|');
  TStringList reply;
  reply.Add(R"(Command="AdminRightsProfiles")");
  reply.Add("Profiles=" + ListToJSONArray(profiles, true));
  for (size_t i = 0; i < profiles.Count(); ++i) {
    std::string rights = Trim(AdminRights.GetRights(profiles[i]));
    reply.Add("Rights" + std::to_string(i) + "=" + (rights.empty() ? std::string("{}") : rights));
  }
  SendPacket(reply);
}

void TAdminSession::AdminRightsSet(const TStringList& Packet) {
  if (!AdminWrite("sysAdminButton")) {
    if (AdminMessageOk()) {
      SetAdminMessageOk(false);
      AdminMessage("You do not have write access to the Admin feature");
    }
    return;
  }
  std::string profile = Packet.Values("Profile");
  // A profile name is one line of the profile list: it may hold no "=".
  if (profile.empty() || profile.find('=') != std::string::npos) return;
  const std::string rights = Packet.Values("Rights");
  // The Admin button is no way up: a sub-administrator writes neither a
  // profile that holds a right he lacks (a senior's) nor a right he lacks
  // into any profile (his own included).
  if (!HoldsProfile(profile) || !HoldsRights(rights.empty() ? TStringList() : JSONToList(rights, false))) {
    if (AdminMessageOk()) {
      SetAdminMessageOk(false);
      AdminMessage("Access denied");
    }
    return;
  }
  AdminRights.SetRights(profile, rights);
  // The consoles of the profile lose what it lost at once, pushes included.
  ForEachAdminSession([](TAdminSession& s) {
    if (!s.UserName().empty()) s.RefreshLogin();
  });
}

bool TAdminSession::RefreshLogin() {
  const std::string account = HashAccount();
  if (account.empty()) return true;  // the administrator's rights are all
  const TConsoleUser user = FindConsoleUser(account);
  if (user.Found && !user.Admin && user.Name == account) {
    SetRights(ProfileRights(user.Profile));
    return true;
  }
  TStringList logout;
  logout.Add(R"(Command="AdminLogout")");
  PacketAddText(logout, "Message", "Your session has been terminated");
  // Rights go first: a command running meanwhile on the console's own thread
  // finds none.
  SetRights({});
  if (LogoutAndClose(std::make_shared<const std::string>(PacketToJSON(logout))))
    LogData.AddEvent("Admin", UserName() + " logged out of session " + FID + ": no longer a console user");
  {
    TWriteGuard g(Lock);
    FHashAccount.clear();
  }
  SetUserName("");
  return false;
}

bool TAdminSession::HoldsProfile(const std::string& Profile) const {
  return Profile.empty() || HoldsRights(ProfileRights(Profile));
}

bool TAdminSession::MayActOn(const TAccountData& Account) const { return HoldsProfile(Account.AdminProfile()); }

bool TAdminSession::MayActOn(const std::string& Account) const {
  std::string profile;
  {
    auto a = AccountList.GetKeyObject<TAccountData>(Account);
    if (!a) return true;
    profile = a->AdminProfile();
  }
  return HoldsProfile(profile);
}

bool TAdminSession::MayEndConsole(const TAdminSession& Other) const {
  if (&Other == this) return true;
  std::string user, account;
  {
    TReadGuard g(Other.Lock);
    user = Other.FUserName;
    account = Other.FHashAccount;
  }
  if (user.empty()) return true;
  // The Administrator's login has no account behind it.
  if (account.empty()) return UserName() == kAdministrator && HashAccount().empty();
  return MayActOn(account);
}

bool TAdminSession::HoldsRights(const TStringList& rights) const {
  if (UserName() == kAdministrator) return true;
  for (size_t i = 0; i < rights.Count(); ++i) {
    const std::string key = rights.Names(i), value = rights.ValueFromIndex(i);
    if (value.empty()) continue;
    if (value == "ReadWrite" ? !AdminWrite(key) : !AdminRead(key)) return false;
  }
  return true;
}

void RefreshConsoleUser(const std::string& Account) {
  if (Account.empty() || AdminSessions().Count() == 0) return;
  const std::string folded = AsciiLower(Account);
  ForEachAdminSession([&](TAdminSession& s) {
    if (!s.UserName().empty() && AsciiLower(s.HashAccount()) == folded) s.RefreshLogin();
  });
}

void TAdminSession::KillDuplicates() {
  std::string name = UserName();
  if (name.empty()) return;
  TStringList logout;
  logout.Add(R"(Command="AdminLogout")");
  PacketAddText(logout, "Message",
                "Your session has been terminated. Another user with this ID (" + name +
                    ") has logged in from another location.");
  auto text = std::make_shared<const std::string>(PacketToJSON(logout));
  ForEachAdminSession([&](TAdminSession& s) {
    if (&s == this || s.UserName() != name) return;
    s.SendText(text);
    s.SetUserName("");
  });
}

void AdminHashUpdate() { WriteRegistryAdminHash(Setting::AdminHash.sValue()); }
