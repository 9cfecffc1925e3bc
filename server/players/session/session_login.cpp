// Session start, login, reconnect and logout: the five handlers that make a
// connection a session, bind a player to it, move it to a new connection and
// end it.
//
// Password proof: the stored hash is salt "-" SHA256Hex(inner), the client
// asks for the salt (LoginRequest), sends inner = SHA256Hex(password + salt)
// as Hash and, in the same message, the stored form of its next hash as
// NextHash, which replaces the stored one on success. A single-use
// SessionKey (set by the API) may stand in for the hash.
//
// Locks: Login takes only the PlayerLock of another session it logs out;
// Logout and Reconnect take their own session's. The blacklist (whose address
// patterns may resolve host names) is asked before any lock is taken.
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/crc32.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/language_slots.h"
#include "server/core/language_table.h"
#include "server/core/password_hash.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/core/timer_threads.h"
#include "server/core/version.h"
#include "server/core/xml_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/front/login_guard.h"
#include "server/players/session/player_execute.h"
#include "server/players/served/avatar_file.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/protocol_internal.h"
#include "server/players/session/session_rules.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/player_data_db.h"
#include "shared/json_text.h"
#include "shared/sha256.h"
#include "shared/text_case.h"

namespace protocol {

namespace {

std::string YN(bool b) { return BoolToYesNo(b); }

// For text values; numbers, the stored settings and the table lists are added with AddPair
// directly.
void AddText(TStringList& P, std::string_view Name, std::string_view Value) { PacketAddText(P, Name, Value); }

// Trimming makes a setting that holds only spaces count as unset where callers test for empty.
std::string TrimmedSetting(const TSysVar& V) { return Trim(V.sValue()); }

void SendLobbyLists(TSessionPort& S) {
  ProtocolWorld().SendRingLobby(S);
  ProtocolWorld().SendTourneyLobby(S);
}

// Both the general callback switch and the one for logouts must be on. Callers pass the name in,
// so it can run after NewLogout has worked on the session.
void LogoutCallback(const std::string& Player) {
  if (Setting::CallbackEnable.bValue() && Setting::CallbackLogout.bValue())
    AcctCallback(std::move(TCallbackEvent("Logout").Add("Player", Player)));
}

// Ends another session of the player who just proved his password: no
// message to it, its row gone, the player logged out there.
void EndOtherSession(TSessionPort& Other, const std::string& Player) {
  // This is the other session's lock, not that of the session logging in. Unlike Logout, this path
  // makes no call to RemoveFromRingGames or UnregisterFromTournaments, since the player carries on
  // in the new session.
  std::lock_guard<std::mutex> lock(Other.PlayerLock());
  SessionsGUIUpdate.QueueAdd("Del", Other.ID());
  ProtocolWorld().NewLogout(Other, true);
  AcctEvent("Logout", Player + " logged out session " + Other.ID() + ", PC " + Other.PC());
  AskDirectoryRefresh(true);
  LogoutCallback(Player);
  Other.RemoveFromSessions();
  Other.CloseSocket();
}

// Returns eight hex digits, padded with zeros: a checksum of 0x1A2B gives "00001A2B". No file name
// and a name without a usable path both give "00000000". The buffer of 9 holds the digits and the
// closing null.
std::string AvatarCrcText(const std::string& File) {
  if (File.empty()) return "00000000";
  std::string path = AvatarFilePath(GlobalVar.DataFolder(), File);
  uint32_t crc = path.empty() ? 0 : FileCrc32(path);
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", crc);
  return buf;
}

}  // namespace

// Runs its checks in order (site password, blacklist, version, packet number), and each refusal
// returns before the session is counted or announced. Only a connection that passes all of them
// gets the Language packet, then the Session packet and, where lurkers are allowed, the lists.
void Session(TSessionPort& S, TStringList& P) {
  // A missing or unreadable number becomes 0, and a language that is not enabled becomes the
  // default. This is set before the checks because the refusal texts are built for this session.
  int lang = IntOr(P.Values("Language"), 0);
  if (!LanguageEnabled(lang)) lang = DefaultLanguage();
  S.SetLanguage(lang);

  if (P.Values("SitePassword") != Setting::SitePassword.sValue()) {
    S.SendKillMessage(Text(lkSitePWIncorrect, S));
    return;
  }
  const std::string PC = P.Values("PC");
  // Stored before the blacklist check; Login later reads the PC from the session, not from its own
  // message. The player name is passed empty below because nobody has logged in yet.
  S.SetPC(PC);
  if (IsBlacklisted("", S.IP(), PC)) {
    AcctEvent("Login", "Connection denied to IP " + AddressText(S) + ", PC " + PC + " due to blacklisting");
    S.SendKillMessage(Text(lkAccountBanned, S));
    return;
  }
  const std::string Version = P.Values("Version");
  // Compared as exact text, so any difference at all refuses the client.
  if (Version != kDVVersion) {
    LogData.AddError("Connection denied to " + AddressText(S) + " due to client/server version mismatch (" +
                     Version + "/" + kDVVersion + ")");
    S.SendKillMessage(Text(lkMessageMismatch, S));
    return;
  }
  if (P.Values("PNum") != "1") {
    AcctEvent("Connect", "Connection denied to " + AddressText(S) + " due to invalid packet number");
    // Like every other refusal the session leaves the list at once, so a
    // client that keeps sending bad first messages cannot fill MaxSessions.
    S.RemoveFromSessions();
    // When the delayed close is accepted, this thread returns at once. Otherwise it waits out the
    // second itself and then closes the socket.
    if (CloseThisConnectionAfter(1000)) return;
    Clock().SleepMs(1000);
    S.CloseSocket();
    return;
  }
  // Starts the numbering at the message just accepted. Reconnect compares later packet numbers
  // with this value.
  S.SetLastPNum(1);
  S.SetPacketsIn(1);
  SessionsGUIUpdate.QueueAdd("Add", S.ID());

  const TSysVar* custom[5] = {&Setting::CustomField1, &Setting::CustomField2, &Setting::CustomField3,
                              &Setting::CustomField4, &Setting::CustomField5};
  const TLangKey customText[5] = {lkAccountCustom1, lkAccountCustom2, lkAccountCustom3, lkAccountCustom4,
                                  lkAccountCustom5};
  // Copies the five custom field names into the texts of language 0, writing only those that
  // changed. This runs for each accepted session, so a changed setting is picked up by the next
  // client to connect.
  for (int i = 0; i < 5; ++i) {
    std::string v = TrimmedSetting(*custom[i]);
    if (LangVar(customText[i]).Value(0, true) != v) LangVar(customText[i]).SetValue(0, v);
  }

  TStringList lp;
  AddText(lp, "Command", "Language");
  lp.AddPair("Language", std::to_string(lang));
  lp.AddPair("Languages", std::to_string(LanguageCount()));
  AddText(lp, "FontFamily", GlobalVar.FontFamily(lang));
  std::string json = PacketToJSON(lp);
  auto members = LanguageSendMembers(lang);
  if (members && !members->empty()) {
    // Splices the prepared members into the finished object: the closing brace is dropped, then a
    // comma, the members and a new brace follow, so {"a":1} with "b":2 becomes {"a":1,"b":2}. With
    // no members the object is left whole, as a trailing comma would break the JSON.
    json.pop_back();
    json += ',';
    json += *members;
    json += '}';
  }
  S.SendJSON(json);

  using namespace Setting;
  // Eight hex digits and the closing null; the buffer is reused for both checksums because its
  // text is added to the packet before the next one is written.
  char crc[9];
  TStringList sp;
  AddText(sp, "Command", "Session");
  AddText(sp, "ID", S.ID());
  AddText(sp, "Site", SiteName.sValue());
  AddText(sp, "Email", SiteEmail.sValue());
  AddText(sp, "Web", WebSite.sValue());
  std::snprintf(crc, sizeof crc, "%08X", GlobalVar.AudioCheckSum());
  AddText(sp, "AudioCrc", crc);
  std::snprintf(crc, sizeof crc, "%08X", GlobalVar.ImageCheckSum());
  AddText(sp, "ImageCrc", crc);
  sp.AddPair("Avatars", std::to_string(GlobalVar.AvatarCount()));
  AddText(sp, "BackgroundColor", ClientColorBackground.sValue());
  AddText(sp, "WindowColor", ClientColorWindow.sValue());
  AddText(sp, "WindowTextColor", ClientColorWindowText.sValue());
  AddText(sp, "ButtonColor", ClientColorButton.sValue());
  AddText(sp, "ButtonBorderColor", ClientColorButtonBorder.sValue());
  AddText(sp, "ButtonTextColor", ClientColorButtonText.sValue());
  AddText(sp, "ButtonDisabledColor", ClientColorButtonDisabled.sValue());
  AddText(sp, "ListColor", ClientColorList.sValue());
  AddText(sp, "ListTextColor", ClientColorListText.sValue());
  AddText(sp, "ListDisabledColor", ClientColorListDisabled.sValue());
  AddText(sp, "SeatEmptyOpacity", SeatEmptyOpacity.sValue());
  AddText(sp, "SeatOpacity", SeatOpacity.sValue());
  AddText(sp, "RealNameEnable", YN(RealNameEnable.bValue()));
  AddText(sp, "LocationEnable", YN(LocationEnable.bValue()));
  AddText(sp, "GenderEnable", YN(GenderEnable.bValue()));
  AddText(sp, "CustomMouseOver", ClientCustom1.sValue());
  AddText(sp, "Lurking", YN(AllowLurkers.bValue()));
  AddText(sp, "LobbyChat", YN(Setting::LobbyChat.bValue()));
  AddText(sp, "NewAccounts", YN(AllowNewAccounts.bValue()));
  AddText(sp, "AccountChanges", YN(AllowAccountChanges.bValue()));
  AddText(sp, "CanSuspend", YN(AllowSuspend.bValue()));
  AddText(sp, "BalanceResets", YN(AllowBalanceResets.bValue()));
  // Options for the second currency are reported as on only when that currency is itself enabled.
  AddText(sp, "BalanceResets2", YN(SecondaryCurrency.bValue() && AllowBalanceResets2.bValue()));
  AddText(sp, "ChipTransfers", YN(AllowTransfers.bValue()));
  AddText(sp, "ChipTransfers2", YN(SecondaryCurrency.bValue() && AllowTransfers2.bValue()));
  AddText(sp, "PasswordRecovery", YN(AllowPasswordRecovery.bValue()));
  AddText(sp, "ValidateEmails", YN(ValidateEmails.bValue()));
  AddText(sp, "ProfileURL", TrimmedSetting(PlayerProfileURL));
  AddText(sp, "AccountURL", TrimmedSetting(PlayerAccountURL));
  // The client has to send this key back in Reconnect to take the session over on a new
  // connection.
  AddText(sp, "ReconKey", S.ReconKey());
  AddText(sp, "TicketsMenu", YN(TicketsMenu.bValue()));
  AddText(sp, "PermissionsMenu", YN(PermissionsMenu.bValue()));
  AddText(sp, "PrimaryMask", FormatPrimary.sValue());
  AddText(sp, "SecondaryMask", FormatSecondary.sValue());
  AddText(sp, "Secondary", YN(SecondaryCurrency.bValue()));
  AddText(sp, "RemoveAbout", "No");
  AddText(sp, "BackgroundGraphic", "Default");
  AddText(sp, "BackgroundLink", "");
  AddText(sp, "BackgroundTile", "No");
  S.SendPacket(sp);

  // Without lurkers the lobby lists wait until Login sends them.
  if (AllowLurkers.bValue()) {
    SendLobbyLists(S);
    ProtocolWorld().SendFullLogins(S);
  }
  AcctEvent("Connect", "Connection " + S.ID() + " accepted from IP " + AddressText(S) + ", PC " + PC);
}

// Only reads the account and answers; neither the session nor the account is changed, so a client
// may ask again.
void LoginRequest(TSessionPort& S, TStringList& P) {
  const std::string Player = P.Values("Player");
  auto acct = AccountList.GetKeyObject<TAccountData>(Player);
  if (!acct) {
    // The name is echoed as the client typed it, hence the escaping.
    S.SendLoginError(Text(lkMessageUnknownPlayer, S, {XMLEscape(Player)}));
    return;
  }
  const std::string stored = acct->PasswordHash();
  TStringList p;
  AddText(p, "Command", "LoginSalt");
  // The salt is what stands before the first dash: "ab12-9F00" gives "ab12". A stored value
  // without a dash gives an empty salt.
  const size_t dash = stored.find('-');
  AddText(p, "Salt", dash == std::string::npos ? std::string() : stored.substr(0, dash));
  S.SendPacket(p);
}

// First come the checks that need no proof (blacklist, blocked address, account, suspension), then
// the session key or password, then the duplicate and e-mail rules. Only after these does the
// session take the player's identity and the client receive its data. An early return leaves this
// session's login fields as they were.
void Login(TSessionPort& S, TStringList& P) {
  const std::string Player = P.Values("Player");
  const std::string PC = S.PC();
  if (IsBlacklisted(Player, S.IP(), PC)) {
    AcctEvent("Login", "Login denied to " + Player + " due to blacklisting");
    S.SendLoginError(Text(lkAccountBanned, S));
    return;
  }
  // Asked before the password is looked at, so even the right password is refused while the
  // address is blocked.
  if (InvalidLogins.IsBlocked(S.IP(), S.ProxyIP())) {
    AcctEvent("Login", "Login denied to " + Player + " due to bad password max from IP " + AddressText(S));
    S.SendLoginError(Text(lkMessageMaxLoginAttempts, S));
    return;
  }
  auto acct = AccountList.GetKeyObject<TAccountData>(Player);
  if (!acct) {
    S.SendLoginError(Text(lkMessageUnknownPlayer, S, {XMLEscape(Player)}));
    return;
  }
  {
    // A suspension without end is tested first because the message for a limited one needs an end
    // time and the days, hours and minutes left.
    TSuspension sus = ReadSuspension(acct->Suspend(), WallNow());
    if (sus.Forever) {
      S.SendLoginError(Text(lkAccountSuspended, S));
      return;
    }
    if (sus.Active) {
      S.SendLoginError(Text(lkAccountSuspendedUntil, S,
                            {sus.EndUTC, std::to_string(sus.Days), std::to_string(sus.Hours),
                             std::to_string(sus.Minutes)}));
      return;
    }
  }
  // Folded to upper case, so a code typed in lower case still matches a stored upper-case one. It
  // serves both the password reset and the e-mail validation further down.
  const std::string ValCode = UpperCase(P.Values("ValCode"));
  const std::string SessionKey = P.Values("SessionKey");
  // Any non-empty key selects this path; a wrong key is refused without falling back to the
  // password and without adding to InvalidLogins.
  const bool usedKey = !SessionKey.empty();
  if (usedKey) {
    const std::string stored = acct->SessionKey();
    if (stored.empty() || stored != SessionKey) {
      S.SendLoginError(Text(lkAccountKeyExpired, S));
      return;
    }
    // Cleared as soon as it matches, which makes the key single-use. The stored password hash is
    // not replaced on this path.
    acct->SetSessionKey("");
  } else {
    if (Setting::RequireSessionKeys.bValue()) {
      S.SendLoginError(Text(lkAccountNoKey, S));
      return;
    }
    bool resetLogin = false;
    const std::string code = acct->ValCode();
    // A reset code lets the player in without the old password, but only while recovery is allowed
    // and the code sent matches. With recovery switched off, the pending code is discarded and the
    // normal password check applies.
    if (IsResetCode(code)) {
      if (Setting::AllowPasswordRecovery.bValue()) {
        resetLogin = !ValCode.empty() && ValCode == code;
      } else {
        acct->SetValCode("");
        acct->SaveAccount();
      }
    }
    const std::string NextHash = P.Values("NextHash");
    if (!StoredHashForm(NextHash)) {
      // Missing, or not a stored hash (a CR LF would corrupt the row): the
      // password stays as it was; not counted as a guess.
      S.SendLoginError(Text(lkAccountBadPW, S));
      return;
    }
    // With a matching reset code the old hash is not compared; NextHash then becomes the new
    // password.
    if (!resetLogin && !InnerHashMatches(acct->PasswordHash(), P.Values("Hash"))) {
      InvalidLogins.AddIP(S.IP(), S.ProxyIP());
      S.SendLoginError(Text(lkAccountBadPW, S));
      // Lets go of the account before the one-second wait, so a wrong guess does not keep it held
      // all that time.
      acct.Release();
      // The guesser's own connection waits (a loop timer there); nobody else.
      if (!HoldThisConnection(1000)) Clock().SleepMs(1000);
      return;
    }
    // Takes effect before the duplicate and validation checks below, so a login refused there has
    // still moved the account on to NextHash.
    acct->SetPasswordHash(NextHash);
    // Only a reset code is used up here. A code that waits for e-mail validation stays for the
    // check below.
    if (IsResetCode(acct->ValCode())) acct->SetValCode("");
    acct->SaveAccount();
  }

  // The same player on another session: that one ends without a message.
  // The event and the callback name the account's own spelling, not the name
  // as typed; the logins lists remove the name that session was listed under.
  if (auto other = ProtocolWorld().PlayerSession(Player, S.ID())) EndOtherSession(*other, acct->Player());

  // The duplicate rules apply only while their Allow setting is off.
  if (!Setting::AllowDupeIPs.bValue() && S.IsDupeIP()) {
    S.SendLoginError(Text(lkAccountDupeIP, S));
    return;
  }
  if (!Setting::AllowDupePCs.bValue() && S.IsDupePC()) {
    S.SendLoginError(Text(lkAccountDupePC, S));
    return;
  }
  // A code still pending at this point must be matched if e-mails are validated. If validation is
  // off, it is dropped without asking the client.
  if (const std::string code = acct->ValCode(); !code.empty()) {
    if (Setting::ValidateEmails.bValue()) {
      if (ValCode.empty()) {
        S.SendLoginError(Text(lkAccountNoVal, S));
        return;
      }
      if (ValCode != code) {
        S.SendLoginError(Text(lkAccountBadVal, S));
        return;
      }
    }
    acct->SetValCode("");
    acct->SaveAccount();
  }

  // A different player logged in on this very session hands over first.
  if (const std::string previous = S.Player(); !previous.empty() && !SameText(previous, acct->Player())) {
    // Compared without case, so logging in again as "anna" over "Anna" is no handover. For a real
    // change of player the lock covers the logout, its event and the callback, and the session
    // itself stays listed.
    std::lock_guard<std::mutex> lock(S.PlayerLock());
    ProtocolWorld().NewLogout(S, false);
    AcctEvent("Logout", previous + " logged out session " + S.ID() + ", PC " + PC);
    LogoutCallback(previous);
  }

  // The login proper.
  const std::string previousLogin = acct->LastLogin();
  TLoginFields f;
  f.Player = acct->Player();
  f.RealName = acct->RealName();
  f.Location = acct->Location();
  // Reconnect hashes this seed with the session ID to test the client's proof. After a password
  // login it is the hash just stored from NextHash, which the client sent itself; after a key
  // login it is the session key.
  f.Seed = usedKey ? SessionKey : acct->PasswordHash();
  f.LoggedIn = WallNow();
  f.PlayerKey = RandomHex(10);
  S.SetLogin(f);
  GuiRef(S);

  const std::string when = DateTimeText(16, f.LoggedIn);
  acct->SetLastLogin(when);
  // Written only while empty or still the zero date, so later logins keep the first one.
  if (const std::string first = acct->FirstLogin(); first.empty() || first == "0000-00-00 00:00")
    acct->SetFirstLogin(when);
  acct->IncLogins();
  acct->SetLoggedIn(true);

  TStringList lp;
  AddText(lp, "Command", "Login");
  AddText(lp, "Status", "Ok");
  AddText(lp, "Player", f.Player);
  AddText(lp, "PlayerKey", f.PlayerKey);
  lp.AddPair("Avatar", std::to_string(acct->Avatar()));
  const std::string avatarFile(Trim(acct->AvatarFile()));
  AddText(lp, "AvatarFile", YN(!avatarFile.empty()));
  AddText(lp, "AvatarCrc", AvatarCrcText(avatarFile));
  AddText(lp, "Permissions", acct->Permissions());
  if (Setting::GenderEnable.bValue()) AddText(lp, "Gender", acct->Gender());
  if (Setting::LocationEnable.bValue()) AddText(lp, "Location", acct->Location());
  if (Setting::RealNameEnable.bValue()) AddText(lp, "RealName", acct->RealName());
  AddText(lp, "Email", acct->Email());
  const TSysVar* custom[5] = {&Setting::CustomField1, &Setting::CustomField2, &Setting::CustomField3,
                              &Setting::CustomField4, &Setting::CustomField5};
  // Field numbers start at 1: i = 0 sends "Custom1" from Custom(1). Fields whose setting is blank
  // are left out of the packet.
  for (int i = 0; i < 5; ++i)
    if (!TrimmedSetting(*custom[i]).empty()) AddText(lp, "Custom" + std::to_string(i + 1), acct->Custom(i + 1));
  acct->SaveAccount();
  AccountsGUIUpdate.QueueAdd("Ref", f.Player);
  S.SendPacket(lp);
  // The account is let go before the lists and tables are sent; the code below must use the copies
  // in f, not acct.
  acct.Release();

  std::string settings = PlayerData.GetSettings(f.Player);
  // A player without stored settings gets an empty object, so both the parser and the client
  // receive valid JSON.
  if (settings.empty()) settings = "{}";
  S.SetClientSettings(JSONToList(settings, true));
  TStringList ps;
  AddText(ps, "Command", "PlayerSettings");
  ps.AddPair("Settings", settings);
  S.SendPacket(ps);

  S.SendJSON(ProtocolWorld().PlayerNotesPacket(f.Player));
  // Runs before GetSitting and GetWaiting are read for the next two packets.
  S.InitSitWait();
  TStringList ts;
  AddText(ts, "Command", "TablesSitting");
  ts.AddPair("Tables", S.GetSitting());
  S.SendPacket(ts);
  TStringList tw;
  AddText(tw, "Command", "TablesWaiting");
  tw.AddPair("Tables", S.GetWaiting());
  S.SendPacket(tw);
  SendLobbyLists(S);
  ProtocolWorld().NewLogin(S);
  AcctEvent("Login", f.Player + " logged into session " + S.ID() + " from IP " + AddressText(S) + ", PC " + PC);
  AskDirectoryRefresh(true);
  S.LoadSeated();
  if (Setting::CallbackEnable.bValue() && Setting::CallbackLogin.bValue())
    AcctCallback(std::move(TCallbackEvent("Login").Add("Player", f.Player).Add("SessionID", S.ID())));

  const std::string news = Setting::SiteNews.sValue();
  const std::string show = Setting::SiteNewsShow.sValue();
  // "No" suppresses the news and "Yes" shows it at each login; any other value compares the dates
  // as text. A news date of "2024-05-02" is greater than a last login of "2024-05-01 18:30", so
  // the news is shown. With no earlier login, any non-empty date passes.
  if (!news.empty() && show != "No" && (show == "Yes" || Setting::SiteNewsDate.sValue() > previousLogin)) {
    TStringList np;
    AddText(np, "Command", "News");
    AddText(np, "Text", LineFeedsToBreaks(news));
    S.SendPacket(np);
  }
}

// S is the session named in the message, which may still belong to another connection. The proof
// needs the player name, a non-empty matching ReconKey and, if a player is logged in, SHA256Hex of
// the seed followed by the session ID. A session without a player is proved by the key alone.
void Reconnect(TSessionPort& S, TStringList& P) {
  const std::string player = S.Player();
  const std::string key = S.ReconKey();
  bool valid = P.Values("Player") == player && !key.empty() && P.Values("ReconKey") == key;
  if (valid && !player.empty()) valid = SameDigest(P.Values("PWHash"), SHA256Hex(S.Seed() + S.ID()));
  if (!valid) {
    // Only the asking connection is refused: session IDs are sequential, so
    // closing the named session would let anybody disconnect any player.
    LogData.AddError("Invalid reconnect attempt from " + S.ReconnectionIP());
    S.RefuseReconnection(Text(lkMessageConnectionError, S));
    return;
  }
  {
    // Covers the move to the new connection together with the packet count; the lists further down
    // are sent after the lock is released.
    std::lock_guard<std::mutex> lock(S.PlayerLock());
    S.BindReconnection();
    // The proof holds: the message counts now (the dispatcher has counted it
    // already when it came on the session's own connection).
    if (const int64_t pnum = Int64Or(P.Values("PNum"), 0); pnum > S.LastPNum()) {
      // With LastPNum at 7, packet 8 is counted here. If the dispatcher has already set 8, the
      // test 8 > 8 fails and nothing is counted twice.
      S.IncPacketsIn();
      S.SetLastPNum(pnum);
    }
    AcctEvent("Connect", (player.empty() ? "IP " + S.IP() : player) + " reconnects session " + S.ID());
    GuiRef(S);
  }
  // A session without a player gets no lists when lurkers are not allowed, though it has been
  // bound to the new connection.
  if (!Setting::AllowLurkers.bValue() && player.empty()) return;
  ProtocolWorld().RefreshLogins(S);
  SendLobbyLists(S);
  TStringList p;
  // Sent last, after the logins and lobby lists have been renewed.
  AddText(p, "Command", "RefreshTables");
  S.SendPacket(p);
}

// Holds the session's own lock from reading the name to closing the socket. The player is taken
// out of ring games and tournaments first, then logged out, and only then is the session removed
// from the list and its socket closed.
void Logout(TSessionPort& S, TStringList&) {
  std::lock_guard<std::mutex> lock(S.PlayerLock());
  // Copied up front, so the event and the callback still have the name after NewLogout.
  const std::string player = S.Player();
  // A session without a player is logged by its address, and the game, tournament and callback
  // steps are skipped for it.
  std::string name = "IP " + AddressText(S);
  if (!player.empty()) {
    RemoveFromRingGames(player);
    UnregisterFromTournaments(player, false);
    name = player;
  }
  ProtocolWorld().NewLogout(S, true);
  SessionsGUIUpdate.QueueAdd("Del", S.ID());
  AcctEvent("Logout", name + " logged out session " + S.ID() + ", PC " + S.PC());
  AskDirectoryRefresh(true);
  if (!player.empty()) LogoutCallback(player);
  S.RemoveFromSessions();
  S.CloseSocket();
}

}  // namespace protocol
