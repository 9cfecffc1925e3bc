/*
 * Holds one account's fields as editable text and carries them between the account record, the
 * stored row, the editor and the API. A single static table describes the fields, and the
 * constructor builds each object's lists from it. LoadFrom fills the texts from a record, the two
 * Validate methods return the first error found or an empty text, and SaveTo writes the texts
 * back. Run both validations before SaveTo, because the save turns unreadable numbers into 0
 * instead of refusing them. Money goes a separate way: balance changes are booked against a house
 * master account, and a refused booking makes the save fail.
 */
#include "server/players/accounts/account_props.h"

#include "server/core/new_account.h"

#include <charconv>

#include <utf8proc.h>

#include "server/core/language_slots.h"
#include "server/core/language_table.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/token_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/stored_money.h"
#include "shared/text_case.h"

namespace {

// One row per field. A null column, grid or api name keeps the field out of that list, which is
// how Password stays out of the stored row and LoggedIn out of the API.
struct Spec {
  TAcctProp TAcctSettings::*field;
  const char* key;
  TPropType type;
  const char* label;
  const char* def;  // nullptr: taken when the table is made
  const char* column;
  const char* grid;
  const char* api;
  const char* pick;
  const char* help;
};

constexpr const char* kYesNo = "Yes|No";
constexpr const char* kZeroTime = "0000-00-00 00:00";

#define F(x) &TAcctSettings::x
// Row order matters: DBList and AccountColumns are both filled from top to bottom, so moving a row
// moves its value and its column name together. LoadFrom and SaveTo do not walk this table, so a
// new stored field also needs a line in each of them. The last five rows have only an API name and
// are filled by LoadFrom on request.
const Spec kSpecs[] = {
    {F(Player), "acctPlayer", ptStr, "Player", "", "Player", "Player", "Player", "",
     "Enter a unique player name, up to 12 characters. You may only include letters, numbers, dashes, and "
     "underscore characters."},
    {F(LoggedIn), "acctLoggedIn", ptStr, "Logged In", "", nullptr, "Online", nullptr, "", ""},
    {F(Creator), "acctCreator", ptStr, "Creator", "", "Creator", "Creator", "Creator", "",
     "Name of administrator that created account. Will be blank for self-created accounts."},
    {F(AdminProfile), "acctAdminProfile", ptAP, "Admin profile", "", "AdminProfile", "Admin", "AdminProfile", "",
     "Remote Admin profile name. A blank value indicates no admin rights."},
    {F(Title), "acctTitle", ptStr, "Title", "", "Title", "Title", "Title", "",
     "This is an optional parameter (0 to 15 characters) that can be used to identify a player with a specific "
     "site title (moderator, banker, administrator, etc.). The title appears in the player's mouseover hint when "
     "seated at a table."},
    {F(Level), "acctLevel", ptStr, "Level", "", "Level", "Level", "Level", "",
     "This is an optional parameter (0 to 50 characters) that can be used to identify a player's level or ranking "
     "as a player based on parameters determined by the site administrator. The level appears in the player's "
     "mouseover hint when seated at a table."},
    {F(RealName), "acctRealName", ptStr, "Real name", "", "RealName", "RealName", "RealName", "",
     "Player's real name, 0 to 50 characters."},
    {F(Password), "acctPassword", ptStr, "Password", "", nullptr, nullptr, "PW", "", "Player's password."},
    {F(PasswordHash), "acctPasswordHash", ptHash, "Password hash", "", "PasswordHash", nullptr, "PWHash", "",
     "Player's password, hashed."},
    {F(Gender), "acctGender", ptPick, "Gender", "Unspecified", "Gender", "Gender", "Gender",
     "Male|Female|Unspecified", "Player's gender."},
    {F(Location), "acctLocation", ptStr, "Location", "", "Location", "Location", "Location", "",
     "Player's location (e.g., City), 0 to 50 characters."},
    {F(Balance), "acctBalance", ptCur, "Balance", nullptr, "Balance", "Balance", "Balance", "",
     "Player's primary account balance. The default value for a new account is determined from the \"Starting "
     "balance\" system setting."},
    {F(Balance2), "acctBalance2", ptCur, "Balance2", nullptr, "Balance2", "Balance2", "Balance2", "",
     "Player's secondary account balance. The default value for a new account is determined from the \"Starting "
     "balance 2\" system setting."},
    {F(LastReset), "acctLastReset", ptDate, "Last reset", nullptr, "LastReset", "LReset", "LastReset", "",
     "This is the last date and time that the player's primary balance was reset."},
    {F(LastReset2), "acctLastReset2", ptDate, "Last reset2", nullptr, "LastReset2", "LReset2", "LastReset2", "",
     "This is the last date and time that the player's secondary balance was reset."},
    {F(Permissions), "acctPermissions", ptStr, "Permissions", "", "Permissions", "Perms", "Permissions", "",
     "This is a comma-separated list of permission tokens, giving the player access to restricted ring tables, "
     "tournaments, and chat that have a matching token. Tokens are case sensitive and up to 15 alphanumeric "
     "characters each."},
    {F(Tickets), "acctTickets", ptMemo, "Tickets", "", "Tickets", "Tickets", "Tickets", "",
     "This is a comma-separated list of ticket tokens, given as prizes from satellite tournaments for entry into "
     "other tournaments. Tokens are case sensitive and up to 15 alphanumeric characters each."},
    {F(ChipsTransfer), "acctChipsTransfer", ptPick, "Chips transfer", "Yes", "ChipsTransfer", "ChipTr",
     "ChipsTransfer", kYesNo,
     "Set to Yes to allow player to transfer primary (balance) chips to other players from lobby menu. \"Allow "
     "primary chip transfers\" on System tab must also be enabled."},
    {F(ChipsTransfer2), "acctChipsTransfer2", ptPick, "Chips transfer2", "Yes", "ChipsTransfer2", "ChipTr2",
     "ChipsTransfer2", kYesNo,
     "Set to Yes to allow player to transfer secondary (balance2) chips to other players from lobby menu. \"Allow "
     "secondary chip transfers\" on System tab must also be enabled."},
    {F(ChipsAccept), "acctChipsAccept", ptPick, "Chips accept", "Yes", "ChipsAccept", "ChipAc", "ChipsAccept",
     kYesNo,
     "Set to Yes to allow player to accept primary (balance) chip transfers from other players. \"Allow primary "
     "chip transfers\" on System tab must also be enabled."},
    {F(ChipsAccept2), "acctChipsAccept2", ptPick, "Chips accept2", "Yes", "ChipsAccept2", "ChipAc2", "ChipsAccept2",
     kYesNo,
     "Set to Yes to allow player to accept secondary (balance2) chip transfers from other players. \"Allow "
     "secondary chip transfers\" on System tab must also be enabled."},
    {F(Suspend), "acctSuspend", ptDate, "Suspend", kZeroTime, "Suspend", "Suspend", "Suspend", "",
     "Set to 0000-00-00 00:00 to enable player login or set to a date & time in the future when login privileges "
     "will be automatically reinstated. Set to 9999-99-99 99:99 to indicate an indefinite suspension."},
    {F(Chat), "acctChat", ptDate, "Chat", kZeroTime, "Chat", "Chat", "Chat", "",
     "Set to 0000-00-00 00:00 to enable chat privileges or set to a date & time in the future when chat privileges "
     "will be automatically reinstated. Set to 9999-99-99 99:99 to keep a permanent ban."},
    {F(ChatColor1), "acctChatColor1", ptColor, "Chat color 1", "", "ChatColor1", "ChatCo1", "ChatColor1", "",
     "This is an optional setting that determines the player's chat color (#RRGGBB format) in the lobby window and "
     "when seated at a table. Leave blank to use the default \"Player chat color\" setting specified in the system "
     "settings."},
    {F(ChatColor2), "acctChatColor2", ptColor, "Chat color 2", "", "ChatColor2", "ChatCo2", "ChatColor2", "",
     "This is an optional setting that determines the player's chat color (#RRGGBB format) when they are an "
     "observer at a table. Leave blank to use the default \"Observer chat color\" setting specified in the system "
     "settings."},
    {F(FirstLogin), "acctFirstLogin", ptDate, "First login", kZeroTime, "FirstLogin", "FLogin", "FirstLogin", "",
     "This is the date and time that the player first logged into your site. It is initially set to all zeros."},
    {F(LastLogin), "acctLastLogin", ptDate, "Last login", kZeroTime, "LastLogin", "LLogin", "LastLogin", "",
     "This is the last date and time that the player logged into your site. It is initially set to all zeros."},
    {F(Logins), "acctLogins", ptInt, "Logins", "0", "Logins", "Logins", "Logins", "",
     "This is the number of times the player has logged into your site."},
    {F(Email), "acctEmail", ptStr, "Email", "", "Email", "Email", "Email", "",
     "Player's email address. If a player forgets their password, a reset code will be sent to this address."},
    {F(ValCode), "acctValCode", ptStr, "Val code", "", "ValCode", "ValCode", "ValCode", "",
     "This is a random code sent by the server to the player's email address for account validation or password "
     "resets. This field is erased automatically once the account is validated."},
    {F(Avatar), "acctAvatar", ptInt, "Avatar index", "1", "Avatar", "AvIndex", "Avatar", "",
     "This is the player's avatar number in the communal avatar set. Set value to 0 to use the Avatar file "
     "instead."},
    {F(AvatarFile), "acctAvatarFile", ptFile, "Avatar file", "", "AvatarFile", "AvFile", "AvatarFile", "",
     "This is an optional setting that assigns a specific image file to the player to use as their avatar. This "
     "setting is ignored if Avatar Index is not set to 0."},
    {F(Custom1), "acctCustom1", ptStr, "Custom1", "", "Custom1", "Custom1", "Custom1", "",
     "Optional custom field 1. The caption for this field is set in the Account Settings group on the System tab."},
    {F(Custom2), "acctCustom2", ptStr, "Custom2", "", "Custom2", "Custom2", "Custom2", "",
     "Optional custom field 2. The caption for this field is set in the Account Settings group on the System tab."},
    {F(Custom3), "acctCustom3", ptStr, "Custom3", "", "Custom3", "Custom3", "Custom3", "",
     "Optional custom field 3. The caption for this field is set in the Account Settings group on the System tab."},
    {F(Custom4), "acctCustom4", ptStr, "Custom4", "", "Custom4", "Custom4", "Custom4", "",
     "Optional custom field 4. The caption for this field is set in the Account Settings group on the System tab."},
    {F(Custom5), "acctCustom5", ptStr, "Custom5", "", "Custom5", "Custom5", "Custom5", "",
     "Optional custom field 5. The caption for this field is set in the Account Settings group on the System tab."},
    {F(Note), "acctNote", ptStr, "Note", "", "Note", "Note", "Note", "",
     "Optional field for notes, up to 250 characters."},
    {F(ERake), "acctERake", ptCur, "ERake", "0", "ERake", "ERake", "ERake", "",
     "Player's accumulated primary currency rake contributions, calculated via the equal distribution method."},
    {F(ERake2), "acctERake2", ptCur, "ERake2", "0", "ERake2", "ERake2", "ERake2", "",
     "Player's accumulated secondary currency rake contributions, calculated via the equal distribution method."},
    {F(PRake), "acctPRake", ptCur, "PRake", "0", "PRake", "PRake", "PRake", "",
     "Player's accumulated primary currency rake contributions, calculated via the proportional distribution "
     "method."},
    {F(PRake2), "acctPRake2", ptCur, "PRake2", "0", "PRake2", "PRake2", "PRake2", "",
     "Player's accumulated secondary currency rake contributions, calculated via the proportional distribution "
     "method."},
    {F(TFees), "acctTFees", ptCur, "TFees", "0", "TFees", "TFees", "TFees", "",
     "Player's accumulated primary currency tournament fee contributions."},
    {F(TFees2), "acctTFees2", ptCur, "TFees2", "0", "TFees2", "TFees2", "TFees2", "",
     "Player's accumulated secondary currency tournament fee contributions."},
    {F(RingChips), "", ptCur, "", "", nullptr, nullptr, "RingChips", "", ""},
    {F(RingChips2), "", ptCur, "", "", nullptr, nullptr, "RingChips2", "", ""},
    {F(RegChips), "", ptCur, "", "", nullptr, nullptr, "RegChips", "", ""},
    {F(RegChips2), "", ptCur, "", "", nullptr, nullptr, "RegChips2", "", ""},
    {F(SessionID), "", ptStr, "", "", nullptr, nullptr, "SessionID", "", ""},
};
#undef F

constexpr size_t kRecordCount = sizeof(kSpecs) / sizeof(kSpecs[0]);
static_assert(kRecordCount == 49);

const char* YesNo(bool b) { return b ? "Yes" : "No"; }

// Reads the two words in upper or lower case. Other text, the empty one included, gives def;
// SaveTo passes true, so an unreadable transfer switch is stored as Yes.
bool YesNoToBool(const std::string& v, bool def) {
  if (SameText(v, "yes")) return true;
  if (SameText(v, "no")) return false;
  return def;
}

// Decimal integer with an optional sign; Default when not one.
int64_t IntDef(std::string_view t, int64_t def) {
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The number must fill the whole text. "12a" stops before the end, " 12" fails at the space, and
  // a value beyond 64 bits reports an error, so each of them gives def.
  return (!t.empty() && ec == std::errc() && p == t.data() + t.size()) ? v : def;
}

int IntField(std::string_view t) {
  int64_t v = IntDef(t, 0);
  // Outside the int range the answer is 0 rather than a wrapped value: 3000000000 would otherwise
  // become -1294967296.
  return (v < INT32_MIN || v > INT32_MAX) ? 0 : static_cast<int>(v);
}

// The first Count code points of Text.
std::string FirstChars(std::string_view text, size_t count) {
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size()), pos = 0;
  // Steps over whole UTF-8 sequences, so the cut does not split a code point: for "né5" and a
  // count of 2 it moves 1 byte, then 2, and keeps 3 bytes.
  for (size_t n = 0; n < count && left > 0; ++n) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t k = utf8proc_iterate(p + pos, left, &cp);
    // An invalid byte gives a negative length. Counting it as one code point of one byte keeps the
    // loop moving forward and pos inside the text.
    if (k <= 0) k = 1;
    pos += k;
    left -= k;
  }
  return std::string(text.substr(0, static_cast<size_t>(pos)));
}

// A money text that reads as a number (the money range included).
bool IsMoneyText(std::string_view t) { return StoredTextToMoney(t, 100) == StoredTextToMoney(t, 200); }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

const std::vector<std::string>& AccountColumns() {
  static const std::vector<std::string> cols = [] {
    std::vector<std::string> c;
    for (const auto& s : kSpecs)
      if (s.column) c.emplace_back(s.column);
    return c;
  }();
  return cols;
}

TAcctSettings::TAcctSettings() {
  std::string now = DateTimeText(16, ::Now());
  for (const auto& s : kSpecs) {
    TAcctProp& r = this->*s.field;
    std::string def;
    // Fields without a fixed default get it here: the balances from the starting balance settings,
    // the two reset dates from the current time. An object kept for long therefore resets to the
    // settings as they were when it was made.
    if (s.def) def = s.def;
    else if (s.field == &TAcctSettings::Balance) def = CurrToText(Setting::BalanceStarting.cValue());
    else if (s.field == &TAcctSettings::Balance2) def = CurrToText(Setting::BalanceStarting2.cValue());
    else def = now;
    r.Init(s.type, s.key, s.label, def, s.pick, s.help);
    // The lists keep addresses of this object's own fields, so a plain memberwise copy would still
    // point at the fields of the source object.
    if (s.column) DBList.Add(s.column, &r);
    if (s.grid) GridList.Add(s.grid, &r);
    if (s.api) APIList.Add(s.api, &r);
    // Stored fields are edited under their column name. Password has no column but joins the list,
    // since a new password is entered as plain text and only its hash is stored.
    if (s.column) EditList.Add(s.column, &r);
    else if (s.field == &TAcctSettings::Password) EditList.Add("Password", &r);
  }
}

std::vector<TAcctProp*> TAcctSettings::Records() {
  std::vector<TAcctProp*> out;
  out.reserve(kRecordCount);
  for (const auto& s : kSpecs) out.push_back(&(this->*s.field));
  return out;
}

// Overwrites the field texts from the record; canEdit plays no part here. Without API the method
// stops before the in-play amounts and the session, whose texts then keep what they held before.
void TAcctSettings::LoadFrom(TAccountData& A, bool API) {
  Player.Value = A.Player();
  LoggedIn.Value = YesNo(A.LoggedIn());
  Creator.Value = A.Creator();
  AdminProfile.Value = A.AdminProfile();
  Title.Value = A.Title();
  Level.Value = A.Level();
  RealName.Value = A.RealName();
  // Only the hash is taken from the record, so the plain password is emptied; text typed for
  // another account would otherwise remain in a reused object.
  Password.Value.clear();
  PasswordHash.Value = A.PasswordHash();
  Gender.Value = A.Gender();
  Location.Value = A.Location();
  Balance.Value = StoredMoneyText(A.Balance());
  Balance2.Value = StoredMoneyText(A.Balance2());
  LastReset.Value = A.LastReset();
  LastReset2.Value = A.LastReset2();
  Permissions.Value = A.Permissions();
  Tickets.Value = A.Tickets();
  ChipsTransfer.Value = YesNo(A.ChipsTransfer());
  ChipsTransfer2.Value = YesNo(A.ChipsTransfer2());
  ChipsAccept.Value = YesNo(A.ChipsAccept());
  ChipsAccept2.Value = YesNo(A.ChipsAccept2());
  Suspend.Value = A.Suspend();
  Chat.Value = A.Chat();
  ChatColor1.Value = A.ChatColor1();
  ChatColor2.Value = A.ChatColor2();
  FirstLogin.Value = A.FirstLogin();
  LastLogin.Value = A.LastLogin();
  Logins.Value = std::to_string(A.Logins());
  Email.Value = A.Email();
  ValCode.Value = A.ValCode();
  Avatar.Value = std::to_string(A.Avatar());
  AvatarFile.Value = A.AvatarFile();
  TAcctProp* customs[5] = {&Custom1, &Custom2, &Custom3, &Custom4, &Custom5};
  for (int i = 0; i < 5; ++i) customs[i]->Value = A.Custom(i + 1);
  Note.Value = A.Note();
  ERake.Value = StoredMoneyText(A.ERake());
  ERake2.Value = StoredMoneyText(A.ERake2());
  PRake.Value = StoredMoneyText(A.PRake());
  PRake2.Value = StoredMoneyText(A.PRake2());
  TFees.Value = StoredMoneyText(A.TFees());
  TFees2.Value = StoredMoneyText(A.TFees2());
  if (!API) return;
  auto& h = AccountHooks();
  std::string player = Player.Value;
  auto inPlay = [&](const auto& fn, bool second) { return CurrToText(fn ? fn(player, second) : 0); };
  // Each in-play function is called only when its column was requested, since it has to ask the
  // ring or tournament side. The ring function runs once if either currency is wanted.
  if (RingChips.apiInclude || RingChips2.apiInclude) {
    // Both currencies from one walk of the ring tables.
    const std::array<TMoney, 2> ring = h.RingGamesInPlay ? h.RingGamesInPlay(player) : std::array<TMoney, 2>{0, 0};
    if (RingChips.apiInclude) RingChips.Value = CurrToText(ring[0]);
    if (RingChips2.apiInclude) RingChips2.Value = CurrToText(ring[1]);
  }
  if (RegChips.apiInclude) RegChips.Value = inPlay(h.TournamentsInPlay, false);
  if (RegChips2.apiInclude) RegChips2.Value = inPlay(h.TournamentsInPlay, true);
  if (SessionID.apiInclude) SessionID.Value = h.PlayerSessionID ? h.PlayerSessionID(player) : "";
}

// Writes the texts to A: all stored fields when All is set, otherwise those whose canEdit is set.
// The answer is false when the balance booking was refused or not committed. An existing account
// then keeps its other fields, while on a new one the setters have already run.
bool TAcctSettings::SaveTo(TAccountData& A, bool All, const std::string& Source, const std::string& Log,
                           bool Durable) {
  auto on = [All](const TAcctProp& r) { return All || r.canEdit; };
  // Password is not written here. A new one reaches the account only if PasswordToHash ran before
  // the save and put its hash into PasswordHash.
  auto fields = [&] {
    if (on(Player)) A.SetPlayer(Player.Value);
    if (on(Creator)) A.SetCreator(Creator.Value);
    if (on(AdminProfile)) A.SetAdminProfile(AdminProfile.Value);
    if (on(Title)) A.SetTitle(Title.Value);
    if (on(Level)) A.SetLevel(Level.Value);
    if (on(PasswordHash)) A.SetPasswordHash(PasswordHash.Value);
    // Neither Validate method limits the length of RealName, Location or Email, so they are
    // trimmed and cut during the save, without an error: a name of 60 code points is stored as its
    // first 50.
    if (on(RealName)) A.SetRealName(FirstChars(Trim(RealName.Value), 50));
    if (on(Location)) A.SetLocation(FirstChars(Trim(Location.Value), 50));
    if (on(Gender)) {
      // Normalises the text in the field as well as in the record: "FEMALE" becomes "Female", and
      // an empty or unknown word becomes "Unspecified".
      std::string g = LowerCase(Gender.Value);
      Gender.Value = g == "male" ? "Male" : g == "female" ? "Female" : "Unspecified";
      A.SetGender(Gender.Value);
    }
    if (on(LastReset)) A.SetLastReset(LastReset.Value.empty() ? kZeroTime : LastReset.Value);
    if (on(LastReset2)) A.SetLastReset2(LastReset2.Value.empty() ? kZeroTime : LastReset2.Value);
    if (on(Permissions)) A.SetPermissions(Permissions.Value);
    if (on(Tickets)) A.SetTickets(Tickets.Value);
    if (on(ChipsTransfer)) A.SetChipsTransfer(YesNoToBool(ChipsTransfer.Value, true));
    if (on(ChipsTransfer2)) A.SetChipsTransfer2(YesNoToBool(ChipsTransfer2.Value, true));
    if (on(ChipsAccept)) A.SetChipsAccept(YesNoToBool(ChipsAccept.Value, true));
    if (on(ChipsAccept2)) A.SetChipsAccept2(YesNoToBool(ChipsAccept2.Value, true));
    if (on(Suspend)) A.SetSuspend(Suspend.Value);
    if (on(Chat)) {
      // Chat may also hold a plain switch. Exactly "Yes" turns into the zero date, which means
      // chat is open, and "No" into the permanent ban; other text is stored unchanged.
      if (Chat.Value == "Yes") Chat.Value = kZeroTime;
      else if (Chat.Value == "No") Chat.Value = "9999-99-99 99:99";
      A.SetChat(Chat.Value);
    }
    if (on(ChatColor1)) A.SetChatColor1(ChatColor1.Value);
    if (on(ChatColor2)) A.SetChatColor2(ChatColor2.Value);
    if (on(FirstLogin)) A.SetFirstLogin(FirstLogin.Value);
    if (on(LastLogin)) A.SetLastLogin(LastLogin.Value);
    if (on(Logins)) A.SetLogins(IntField(Logins.Value));
    if (on(Email)) A.SetEmail(FirstChars(Trim(Email.Value), 100));
    if (on(ValCode)) A.SetValCode(ValCode.Value);
    if (on(Avatar)) A.SetAvatar(IntField(Avatar.Value));
    if (on(AvatarFile)) A.SetAvatarFile(AvatarFile.Value);
    TAcctProp* customs[5] = {&Custom1, &Custom2, &Custom3, &Custom4, &Custom5};
    for (int i = 0; i < 5; ++i)
      if (on(*customs[i])) A.SetCustom(i + 1, FirstChars(customs[i]->Value, 100));
    if (on(Note)) A.SetNote(Note.Value);
    // The rake and fee totals are set directly, with no house booking; only the two balances move
    // money between accounts.
    if (on(ERake)) A.SetERake(StoredTextToMoney(ERake.Value, 0));
    if (on(ERake2)) A.SetERake2(StoredTextToMoney(ERake2.Value, 0));
    if (on(PRake)) A.SetPRake(StoredTextToMoney(PRake.Value, 0));
    if (on(PRake2)) A.SetPRake2(StoredTextToMoney(PRake2.Value, 0));
    if (on(TFees)) A.SetTFees(StoredTextToMoney(TFees.Value, 0));
    if (on(TFees2)) A.SetTFees2(StoredTextToMoney(TFees2.Value, 0));
  };
  // A new account's row is first written with its balances: the fields go
  // in before, so that one commit holds the whole row and its booking. An
  // existing account's balances come first: one Accounts.db did not take
  // leaves the rest of the account as it was.
  // A booking on another thread may queue the row meanwhile: the record's
  // kind is decided again under the booking's hold, so only the order of
  // the two writes rests on this look.
  const bool fresh = !A.Stored();
  if (fresh) fields();
  if (!SaveBalances(A, All, Source, Log, Durable, fresh)) return false;
  if (!fresh) fields();
  return true;
}

// Books each balance that may be written to its wanted value, with the opposite amount going to
// the matching house master account, so the sum over both stays the same. Going from 500 to 800
// gives a net of 300, and hbMaster gets -300. Both currencies share one move, so a refusal in one
// drops the other too.
bool TAcctSettings::SaveBalances(TAccountData& A, bool All, const std::string& Source, const std::string& Log,
                                 bool Durable, bool WithRow) {
  // Both balances and the master account's other side in one booking.
  const std::string src = Log.empty() ? Source : Source + ": " + Log;
  TMoneyMove m({&A});
  for (bool second : {false, true}) {
    const TAcctProp& bal = second ? Balance2 : Balance;
    // In a partial save a balance that cannot be edited is skipped, so its text, perhaps older
    // than the account's present balance, cannot overwrite it.
    if (!All && !bal.canEdit) continue;
    const TMoney want = StoredTextToMoney(bal.Value, 0);
    // The account's entry carries Source and Log, the house entry Source and the player's name.
    // With Source "Admin", Log "bonus" and player Ann these are "Admin: bonus" and "Admin Ann".
    const TMoney net = m.SetBalance(A, second, want, src);
    // A net of 0 has two meanings, so the present balance decides. If it equals want there was
    // nothing to do; if not, the change was refused: with 500 held and 800 wanted, a net of 0 ends
    // the move.
    const bool moved = net != 0 ? m.House(second ? hbMaster2 : hbMaster, -net, Source + " " + A.Player())
                                : (second ? A.Balance2() : A.Balance()) == want;  // unchanged, or refused
    if (!moved) {
      // By now the primary currency may already be entered in the move; cancelling drops it along
      // with the refused secondary one.
      m.Cancel();
      return false;
    }
  }
  // Enters the account even if no balance changed, so a new account starting with 0 in both
  // currencies still has its row written by this commit.
  if (WithRow) m.Touch(A);
  return Durable ? m.CommitAndWait() : m.Commit();
}

// Produces "PlayerUpdate" followed by the raw text of each stored field, in the order of DBList,
// which was filled from the same rows as AccountColumns. Values carry no names, so they can be
// matched to columns only by position. The plain password has no column and is not in the record.
std::vector<std::string> TAcctSettings::DBSave() const {
  std::vector<std::string> rec;
  rec.reserve(DBList.Count() + 1);
  rec.emplace_back("PlayerUpdate");
  for (size_t i = 0; i < DBList.Count(); ++i) rec.push_back(DBList.Objects(i)->Value);
  return rec;
}

// Covers the fields in EditList only: LoggedIn, the in-play amounts and SessionID keep their text.
// Balances and reset dates return to the values taken by the constructor.
void TAcctSettings::ResetDefaults() {
  for (size_t i = 0; i < EditList.Count(); ++i) EditList.Objects(i)->Value = EditList.Objects(i)->Default;
}

// Replaces the hash without looking whether Password is empty. LoadFrom always empties Password,
// so call this only when a new one was entered, or the hash loaded from the account is lost.
void TAcctSettings::PasswordToHash() { PasswordHash.Value = MakePasswordHash(Password.Value); }

// Checks the shape only: 8 hex digits, a dash, then 64 hex digits, 73 characters in all. It does
// not tell whether the hash belongs to a given password.
bool TAcctSettings::HashOK() const {
  const std::string& v = PasswordHash.Value;
  if (v.size() != 73 || v[8] != '-') return false;
  for (size_t i = 0; i < v.size(); ++i)
    if (i != 8 && !IsHex(v[i])) return false;
  return true;
}

// Checks the name and profile fields and stops at the first fault. The flags switch off the name
// rules and the search for the same address in other accounts; the remaining checks run on each
// call.
std::string TAcctSettings::Validate1(bool CheckName, bool CheckDupeEmail) const {
  for (size_t i = 0; i < DBList.Count(); ++i)
    if (DBList.Objects(i)->Value.find_first_of("\r\n") != std::string::npos)
      return "Invalid line terminator character in " + DBList.Names(i);
  auto& h = AccountHooks();
  if (CheckName) {
    const std::string& name = Player.Value;
    int min = Setting::PlayerNameMin.iValue();
    size_t len = CodePointCount(name);
    // Length counts code points, so "Zoé" has 3. A negative minimum is taken as 0; cast directly,
    // -1 would become the largest size_t and refuse every name.
    if (len < static_cast<size_t>(min < 0 ? 0 : min) || len > 12)
      return "Player name must from " + Setting::PlayerNameMin.sValue() + " to 12 characters in length";
    bool unicode = Setting::AllowUnicodeNames.bValue();
    if (!NameCharactersValid(name, unicode))
      return unicode ? "Player name may only contain letters, numbers, dashes, and underscores"
                     : "Player name may only contain ASCII letters, numbers, dashes, and underscores";
    for (int slot = 0; slot <= 5; ++slot) {
      // Reserved words are compared, ignoring case, in each enabled language of slots 0 to 5. A
      // word reserved only in a disabled language stays free as a player name.
      if (!LanguageEnabled(slot)) continue;
      for (TLangKey k : {lkReservedAdmin, lkReservedDealer, lkReservedSystem})
        if (SameText(name, LangVar(k).Value(slot))) return name + " is a reserved player name";
    }
  }
  if (CodePointCount(Title.Value) > 15) return "Title cannot exceed 15 characters in length";
  if (CodePointCount(Level.Value) > 50) return "Level cannot exceed 50 characters in length";
  if (Email.Value.find('@') == std::string::npos || Email.Value.find('.') == std::string::npos)
    return "Email address is invalid or incomplete";
  if (CheckDupeEmail && EmailInUse(Email.Value, Player.Value)) return "Email address already used by another player";
  int64_t avatar = IntDef(Avatar.Value, -1);
  if (avatar < 0 || avatar > 64) return "Avatar index must be from 0 to 64";
  std::string file = Trim(AvatarFile.Value);
  if (file.empty() && avatar == 0) return "Must specify an avatar file when avatar index is 0";
  // A named file must exist even if the avatar index is not 0 and the file is not in use. With no
  // AvatarFileExists function set, every named file is refused.
  if (!file.empty() && !(h.AvatarFileExists && h.AvatarFileExists(file))) return "Avatar file not found";
  const TAcctProp* customs[5] = {&Custom1, &Custom2, &Custom3, &Custom4, &Custom5};
  for (int i = 0; i < 5; ++i)
    if (CodePointCount(customs[i]->Value) > 100)
      return "Custom field " + std::to_string(i + 1) + " exceeds 100 character limit";
  if (CodePointCount(Note.Value) > 250) return "Note exceeds 250 character limit";
  return {};
}

// Checks the fields that have to follow a format: tokens, amounts, the login count and dates. It
// relies on nothing from Validate1, so the two can run in either order.
std::string TAcctSettings::Validate2() const {
  auto tokensOK = [](const std::string& text) {
    if (text.empty()) return true;
    size_t start = 0;
    // The <= lets the empty piece after a final comma be tested as well: for "A," the pieces are
    // "A" and "", the second starting at 2, the size of the text. After the last piece start
    // becomes size + 1 and the loop ends.
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      if (!ValidToken(TrimView(std::string_view(text).substr(start, comma - start)), false)) return false;
      start = comma + 1;
    }
    return true;
  };
  if (!tokensOK(Permissions.Value)) return "Permissions contains invalid token";
  if (!tokensOK(Tickets.Value)) return "Tickets contains invalid token";
  // Every stored amount is checked, not only Balance: a mistyped Balance2 or
  // total would otherwise read as 0 and empty the balance into Master.
  const std::pair<const TAcctProp*, const char*> amounts[] = {
      {&Balance, "Balance"}, {&Balance2, "Balance2"}, {&ERake, "ERake"}, {&ERake2, "ERake2"},
      {&PRake, "PRake"},     {&PRake2, "PRake2"},     {&TFees, "TFees"}, {&TFees2, "TFees2"}};
  // IsMoneyText parses twice with different fallbacks, 100 and 200. Unreadable text such as "abc"
  // gives back both and they differ; readable text gives the same amount twice, even when that
  // amount is 100 itself.
  for (const auto& [rec, name] : amounts)
    if (!IsMoneyText(rec->Value)) return std::string(name) + " is not a valid number";
  // The fallback of -1 makes unreadable text fail like a negative count. The upper limit matches
  // IntField, which would store a larger number as 0.
  if (IntDef(Logins.Value, -1) < 0 || IntDef(Logins.Value, -1) > INT32_MAX) return "Logins is not a valid number";
  const std::pair<const TAcctProp*, const char*> dates[] = {{&FirstLogin, "First Login"},
                                                            {&LastLogin, "Last Login"},
                                                            {&LastReset, "Last Reset"},
                                                            {&LastReset2, "Last Reset2"}};
  for (const auto& [rec, name] : dates)
    if (!ValidDateTimeText(rec->Value)) return std::string(name) + " must in the form: YYYY-MM-DD HH:MM";
  // The indefinite suspension is compared first because 9999-99-99 99:99 is no real date, so
  // accepting it must not depend on ValidDateTimeText.
  if (Suspend.Value != "9999-99-99 99:99" && !ValidDateTimeText(Suspend.Value))
    return "Suspend date must in the form: YYYY-MM-DD HH:MM";
  if (Chat.Value != "9999-99-99 99:99" && !ValidDateTimeText(Chat.Value))
    return "Chat date must in the form: YYYY-MM-DD HH:MM";
  return {};
}
