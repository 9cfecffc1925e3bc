// The ring-game property table: the records, the three lists, the text
// conversions to and from a table, and the validation rules.
#include "server/ring/ring_settings.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "server/core/game_types.h"
#include "server/core/money.h"
#include "server/core/rake_text.h"
#include "server/core/token_text.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_table.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

// One row describes one property: which member of TRingSettings holds it, how it is typed and
// labelled, and under which names the three lists carry it. A row holds no value of its own, so
// one static table serves all TRingSettings objects; the constructor joins each row to the fields
// of the object being built.
struct Spec {
  // A pointer to member, not an address: it has to be applied to an object, as this->*s.field,
  // before it names a record.
  TRingProp TRingSettings::*field;
  const char* key;
  TPropType type;
  const char* label;
  // The default is text, like all values here; numbers, money and Yes/No are converted only in
  // Validate and SaveTo.
  const char* def;
  // This name is the key ToJSON writes into the saved row, so renaming it would leave rows saved
  // earlier under the old key.
  const char* stored;  // nullptr: not stored (Status)
  const char* grid;    // nullptr: not in the grid (StartCode)
  // The API name is independent of the stored one: Password is stored as "Password" but listed as
  // "PW", AutoStart as "Auto". Changing one does not change the other.
  const char* api;
  const char* pick;    // "@games", "@mixed" or the list itself; nullptr: none
  const char* help;
};

constexpr const char* kYesNo = "Yes|No";
// The entries are compared as text, not as amounts. LoadFrom fills SmallestChip through CurrToText
// and Validate looks that text up here, so an entry must be spelled the way CurrToText writes it.
constexpr const char* kChips =
    "0.01|0.05|0.25|1|5|25|100|500|1000|5000|25000|100000|500000|1000000|5000000|25000000|100000000|500000000|"
    "1000000000";

#define F(x) &TRingSettings::x
// The order of the rows is the order of PropertyList, and with it of the JSON text and the rights
// keys; the grid and API lists follow it too after their two fixed head entries. A new property
// needs a row here, its lines in LoadFrom and SaveTo, and a rule in Validate if its values are
// limited.
const Spec kSpecs[] = {
    {F(GameID), "ringGameID", ptStr, "Name", "", "GameID", "Name", "Name", nullptr,
     "Specify a unique table name, up to 40 characters."},
    {F(Creator), "ringCreator", ptStr, "Creator", "", "Creator", "Creator", "Creator", nullptr,
     "Name of administrator that created ring game."},
    {F(Description), "ringDescription", ptMemo, "Description", "", "Description", "Desc", "Description", nullptr,
     "This is an optional description, up to 500 characters. It is displayed at the top of the table's information window and may include HTML tags, including links. See help file for details."},
    {F(AutoStart), "ringAutoStart", ptPick, "Auto online", "Yes", "AutoStart", "Auto", "Auto", kYesNo,
     "When this option is set to Yes, the ring game will be put online when the game server is started. Otherwise tables must be manually put online with the Action button."},
    {F(GameType), "ringGameType", ptPick, "Game", "No Limit Hold'em", "GameType", "Game", "Game", "@games",
     "Select the game played at this table: a Hold'em, 6+Hold'em, Omaha, Omaha-5, Omaha-6, Courchevel, Razz, 7-Card Stud or Mixed game. For Mixed and Mixed Choice, fill in the Mixed field with the games of the rotation."},
    {F(MixedList), "ringMixedList", ptMix, "Mixed", "", "MixedList", "Mixed", "MixedList", "@mixed",
     "Select a list of games when Game type is set to Mixed or Mixed Choice, otherwise leave blank. Each game is played for the duration set by \"Mixed hands\" and the list loops indefinitely."},
    {F(MixedHands), "ringMixedHands", ptInt, "Mixed hands", "0", "MixedHands", "MxHands", "MixedHands", nullptr,
     "Number of hands per game when Game type is set to Mixed or Mixed Choice, 1 to 1000. Set to 0 to use the seat count."},
    {F(Password), "ringPassword", ptStr, "Password", "", "Password", "Password", "PW", nullptr,
     "Specify a password needed to take a seat at the table or leave this field blank for an open table. You can also use the play permission to restrict play to specific players."},
    {F(PrivateGame), "ringPrivate", ptPick, "Private", "No", "Private", "Private", "Private", kYesNo,
     "If a password is set for the table, select Yes to make it completely private or select No to allow observers to watch. You can also use the observe permission to restrict observers."},
    {F(PermVisible), "ringPermVisible", ptStr, "Visible permission", "", "PermVisible", "PermVis", "PermVisible", nullptr,
     "Set a permission token (15 alphanumeric chars max) to restrict game visibility to specific players who have the same token. Prefix with a dash (-) to only exclude players who have the token."},
    {F(PermPlay), "ringPermPlay", ptStr, "Play permission", "", "PermPlay", "PermPlay", "PermPlay", nullptr,
     "Set a permission token (15 alphanumeric chars max) to restrict play to specific players who have the same token. Prefix with a dash (-) to only exclude players who have the token. This setting must be blank if the password setting is used."},
    {F(PermObserve), "ringPermObserve", ptStr, "Observe permission", "", "PermObserve", "ObsPerm", "PermObserve", nullptr,
     "Set a permission token (15 alphanumeric chars max) to restrict observing to specific players who have the same token. Prefix with a dash (-) to only exclude players who have the token. This setting must be blank if the private setting is used."},
    {F(PermPlayerChat), "ringPermPlayerChat", ptStr, "Player chat permission", "", "PermPlayerChat", "PChatPerm", "PermPlayerChat", nullptr,
     "Set a permission token (15 alphanumeric chars max) to restrict table chat to players who have the same token. Prefix with a dash (-) to only exclude players who have the token. Leave blank to allow chat from all seated players."},
    {F(PermObserverChat), "ringPermObserverChat", ptStr, "Observer chat permission", "", "PermObserverChat", "OChatPerm", "PermObserverChat", nullptr,
     "Set a permission token (15 alphanumeric chars max) to restrict table chat to observers who have the same token. Prefix with a dash (-) to only exclude players who have the token. Leave blank to allow chat from all observers."},
    {F(SuspendChatAllIn), "ringSuspendChatAllIn", ptPick, "Suspend chat all-in", "No", "SuspendChatAllIn", "SusChat", "SuspendChatAllIn", kYesNo,
     "Select Yes to suspend the table chat when any player has an all-in bet."},
    {F(Seats), "ringSeats", ptInt, "Seats", "9", "Seats", "Seats", "Seats", nullptr,
     "Select the number of seats available at this table, from 2 to 10 (7 max for Omaha-6, 8 max for Stud/Razz, 9 max for Omaha-5/Courchevel)."},
    {F(StartMin), "ringStartMinimum", ptInt, "Start minimum", "2", "StartMin", "StartMin", "StartMin", nullptr,
     "Select the minimum number of ready players needed to start a new session."},
    {F(StartCode), "ringStartCode", ptInt, "Start code", "0", "StartCode", nullptr, "StartCode", nullptr,
     "This is a code (1 to 999999) that can be entered in the Lobby window (Options menu) to start a game that has not met the Start Minimum requirement. Enter 0 to disable this feature."},
    {F(PrimaryCurrency), "ringPrimaryCurrency", ptPick, "Primary currency", "Yes", "PrimaryCurrency", "PriCur", "PrimaryCurrency", kYesNo,
     "Select Yes to fund the buy-ins from the primary currency (Balance) or No to fund them from the secondary currency (Balance2)."},
    {F(SmallestChip), "ringSmallestChip", ptPick, "Smallest chip", "0.01", "SmallestChip", "SmallChip", "SmallestChip", kChips,
     "Select the denomination of the smallest chip allowed at this table. Buy-in, rake, blinds, and player bets must all be a multiple of this value."},
    {F(BuyInMin), "ringBuyInMin", ptCur, "Minimum buy-in", "400", "BuyInMin", "MinBuyIn", "BuyInMin", nullptr,
     "Select the minimum buy-in for this table. The default value is 400."},
    {F(BuyInMax), "ringBuyInMax", ptCur, "Maximum buy-in", "2000", "BuyInMax", "MaxBuyIn", "BuyInMax", nullptr,
     "Select the maximum buy-in for this table. The default value is 2000."},
    {F(BuyInDef), "ringBuyInDef", ptCur, "Default buy-in", "1200", "BuyInDef", "DefBuyIn", "BuyInDef", nullptr,
     "Select the default buy-in for this table. The default value is 1200."},
    {F(CapLimit), "ringCapLimit", ptCur, "Cap limit", "0", "CapLimit", "CapLimit", "CapLimit", nullptr,
     "Cap limit for CL games, typically set at 20 to 40 times the big blind. This setting is not used in Limit/NL/PL games."},
    {F(RakePercent), "ringRakePercent", ptRake, "Rake percent", "0", "RakePercent", "RakePer", "RakePercent", nullptr,
     "The percentage of chips from each pot that is raked into the house rake account, for 2 to 10 players (comma-separated; a missing tail repeats the last value)."},
    {F(RakeCap), "ringRakeCap", ptRake, "Rake cap", "0", "RakeCap", "RakeCap", "RakeCap", nullptr,
     "The maximum number of chips raked in a single hand, for 2 to 10 players (comma-separated; a missing tail repeats the last value). Use 0 for no cap."},
    {F(TurnClock), "ringTurnClock", ptInt, "Turn clock", "30", "TurnClock", "TurnClock", "TurnClock", nullptr,
     "This is the number of seconds (10 to 120) that the player has to act on each turn. The default value is 30."},
    {F(TurnWarning), "ringTurnWarning", ptInt, "Turn warning", "10", "TurnWarning", "TurnWarn", "TurnWarning", nullptr,
     "This is number of seconds remaining (5 to 119) on the turn clock when a warning is sent to the player and (if sync enabled) their time bank button appears. The default value is 10."},
    {F(BankClock), "ringBankClock", ptInt, "Time bank", "60", "BankClock", "TimeBank", "TimeBank", nullptr,
     "This is a reserve of time (0 to 600 seconds) available to each player on request. The default value is 60."},
    {F(BankSync), "ringBankSync", ptPick, "Time bank sync", "Yes", "BankSync", "TBSync", "BankSync", kYesNo,
     "Select Yes (the default) to show the time bank button with the turn warning. Select No to show the time bank button immediately."},
    {F(BankReset), "ringBankReset", ptInt, "Time bank reset", "0", "BankReset", "TBReset", "BankReset", nullptr,
     "This is the number of hands that must be played before a player's time bank is automatically refilled. Use 0 to disable the reset feature."},
    {F(DisconBank), "ringDisBank", ptInt, "Disconnect bank", "60", "DisconBank", "DisBank", "DisconBank", nullptr,
     "This is a reserve of time (0 to 180 seconds) available to each player if they disconnect during their turn to act. The default value is 60."},
    {F(SmallBlind), "ringSmallBlind", ptCur, "Small blind", "10", "SmallBlind", "SB", "SmallBlind", nullptr,
     "This is the Small Blind setting. It is only used in Pot Limit and No Limit games (ignored in 6+Hold'em games). The default value is 10. In Limit games, the Small Blind is half the Small Bet setting."},
    {F(BigBlind), "ringBigBlind", ptCur, "Big blind", "20", "BigBlind", "BB", "BigBlind", nullptr,
     "This is the Big Blind setting. It is only used in Pot Limit and No Limit games (ignored in 6+Hold'em games). The default value is 20. In Limit games, the Big Blind is equal to the Small Bet setting."},
    {F(AllowStraddle), "ringAllowStraddle", ptPick, "Allow straddle", "No", "AllowStraddle", "Straddle", "AllowStraddle", kYesNo,
     "Set to Yes to give the Under-The-Gun player the option to post a straddle bet (twice the big blind) before the cards are dealt in Hold'em and Omaha games. The default value is \"No\"."},
    {F(SmallBet), "ringSmallBet", ptCur, "Small bet", "20", "SmallBet", "SBet", "SmallBet", nullptr,
     "This is the Small Bet setting. It is only used in Limit games and also determines the blinds in Limit games that use blinds."},
    {F(BigBet), "ringBigBet", ptCur, "Big bet", "40", "BigBet", "BBet", "BigBet", nullptr,
     "This is the Big Bet setting. It is only used in Limit games."},
    {F(Ante), "ringAnte", ptCur, "Ante", "0", "Ante", "Ante", "Ante", nullptr,
     "This is the ante. Normally not used in Hold'em and Omaha unless \"Ante all\" is also enabled. Antes are required in 6+Hold'em."},
    {F(AnteAll), "ringAnteAll", ptPick, "Ante all", "No", "AnteAll", "AnteAll", "AnteAll", kYesNo,
     "Set to Yes to collect an ante for all games. Set to No (the default) to only collect an ante in Razz, Stud, and 6+Hold'em games."},
    {F(BringIn), "ringBringIn", ptCur, "Bring-in", "0", "BringIn", "BringIn", "BringIn", nullptr,
     "This is the bring-in. It is only used in Stud and Razz games and is typically no more than half the Small Bet value."},
    {F(AllowDupeIPs), "ringAllowDupeIPs", ptPick, "Allow duplicate IPs", "Yes", "AllowDupeIPs", "DupIP", "DupeIPs", kYesNo,
     "When this option is set to No, a player cannot join the table if they have the same IP address as another player already seated at the table. Localhost IPs 127.0.0.1 and 0:0:0:0:0:0:0:1 are exempted."},
    {F(RatholeMinutes), "ringRatholeMinutes", ptInt, "Rathole minutes", "0", "RatholeMinutes", "Rathole", "RatholeMinutes", nullptr,
     "When a player leaves the table, this is the minimum number of minutes (0 to 999999) they must wait if they want to return with a smaller stack. The default value is 0."},
    {F(RunItTwice), "ringRunItTwice", ptPick, "Run it twice", "No", "RunItTwice", "RunTwice", "RunItTwice", kYesNo,
     "Set to Yes to enable the \"Run it twice\" checkbox on the table. Only allowed in Pot Limit and No Limit games."},
    {F(SitoutMinutes), "ringSitoutMinutes", ptInt, "Sitout minutes", "10", "SitoutMinutes", "SitMin", "SitoutMinutes", nullptr,
     "This is the maximum number of consecutive minutes (1 to 120) that a player can sit out before being automatically removed from the table. The default value is 10."},
    {F(SitoutRelaxed), "ringSitoutRelaxed", ptPick, "Sitout relaxed", "No", "SitoutRelaxed", "SitRel", "SitoutRelaxed", kYesNo,
     "Set to Yes to keep sitout-expired players at the table if the waiting list is empty."},
    {F(Status), "ringGameStatus", ptStr, "Status", "", nullptr, "Status", "Status", nullptr,
     ""},
    {F(TableGraphic), "ringTableGraphic", ptFile, "Table graphic", "", "TableGraphic", "TableGr", "TableGraphic", nullptr,
     "Enter the full path of a local image file to use as the table graphic. Leave this value blank to use the default system graphic."},
    {F(TableColorOn), "ringTableColorOn", ptColor, "On-table text color", "", "TableColorOn", "OnColor", "TableColorOn", nullptr,
     "On-table text color (chip values). Leave blank to use system default color."},
    {F(TableColorOff), "ringTableColorOff", ptColor, "Off-table text color", "", "TableColorOff", "OffColor", "TableColorOff", nullptr,
     "Off-table text color (checkbox controls). Leave blank to use system default color."},
    {F(Note), "ringNote", ptMemo, "Note", "", "Note", "Note", "Note", nullptr,
     "This is an optional note field, not seen by the players. 500 characters maximum."},
};
#undef F

constexpr size_t kSpecCount = sizeof(kSpecs) / sizeof(kSpecs[0]);
// Stops the build when a row is added or dropped without touching this number, as a reminder that
// LoadFrom and SaveTo list the fields by hand and cannot notice a new row themselves.
static_assert(kSpecCount == 50);

// Joins the names of game types 0 to count-1 with bars, the form PickHas splits again. Since
// counting starts at 0, the list for "@mixed" is made of the leading types only, so types allowed
// in a rotation have to stand first in the numbering.
std::string GameNames(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += '|';
    s += GameTypeName(i);
  }
  return s;
}

// Turns the pick column into the list kept in the record. The two "@" words are expanded here
// because game names come from GameTypeName at run time and cannot stand in a constant table;
// other text is taken as the list itself, and nullptr gives an empty list.
std::string PickListOf(const char* pick) {
  if (!pick) return {};
  std::string_view p(pick);
  if (p == "@games") return GameNames(kGameTypeCount);
  if (p == "@mixed") return GameNames(kPlayableGameTypeCount);
  return std::string(p);
}

// Must give the same spelling as kYesNo, because Validate compares several of these values with
// exactly "Yes".
const char* YesNo(bool b) { return b ? "Yes" : "No"; }

// A whole decimal number with an optional sign; Default when the text is not one.
int64_t IntDef(std::string_view t, int64_t def) {
  // from_chars takes a minus sign but not a plus, so the plus is removed first. A lone "+" leaves
  // empty text and gives the default.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The end pointer must have reached the end of the text: "12x" parses as 12 but stops at the x
  // and gives the default. from_chars skips no blanks, so " 12" fails as well, and a number too
  // large for 64 bits fails through ec.
  return (!t.empty() && ec == std::errc() && p == t.data() + t.size()) ? v : def;
}

// The strict conversion of SaveTo: a value that is not a whole 32-bit number throws.
int StrictInt(const std::string& name, const std::string& text) {
  // INT64_MIN serves as the mark for "not a number". It lies outside the 32-bit range accepted
  // below, so no usable value is lost to it.
  int64_t v = IntDef(text, INT64_MIN);
  // Parsing in 64 bits first lets a too large number be seen instead of wrapped: "3000000000"
  // parses, exceeds 2147483647 and throws.
  if (v == INT64_MIN || v < INT32_MIN || v > INT32_MAX)
    throw std::invalid_argument("'" + text + "' is not a valid integer value for " + name);
  return static_cast<int>(v);
}

// Looks for a whole item, with exact case. For "Yes|No" and the value "No" the first item is
// characters 0 to 2, "Yes"; start then moves to 4, no further bar is found, and the rest, "No",
// matches. "N" or "no" would not match. An empty list counts as one empty item.
bool PickHas(const std::string& pickList, const std::string& value) {
  size_t start = 0;
  while (true) {
    size_t bar = pickList.find('|', start);
    std::string_view item(pickList.data() + start, (bar == std::string::npos ? pickList.size() : bar) - start);
    if (item == value) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

// The bytes are read as unsigned char on purpose: where char is signed, the bytes of a non-ASCII
// UTF-8 letter would be negative, fall below 0x20 and make the name look as if it held control
// characters.
bool HasControlChar(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

constexpr TMoney kBillion = WholeMoney(1'000'000'000);
// Money is a fixed-point integer in ten-thousandths of a unit, so 0.10 is 1000 and a whole unit is
// 10000.
constexpr TMoney kTenCents = 1000;

}  // namespace

// Fills the records from kSpecs first, then enters their addresses in the three lists. The lists
// point into this very object: they are valid only as long as it lives, and a plain memberwise
// copy would carry pointers back to the source object.
TRingSettings::TRingSettings() {
  for (const Spec& s : kSpecs)
    (this->*s.field).Init(s.type, s.key, s.label, s.def, PickListOf(s.pick), s.help);
  // Name and Status are entered ahead of the loop so that they lead both the grid and the API
  // list, although Status stands near the end of kSpecs.
  GridList.Add("Name", &GameID);
  GridList.Add("Status", &Status);
  APIList.Add("Name", &GameID);
  APIList.Add("Status", &Status);
  for (const Spec& s : kSpecs) {
    TRingProp* rec = &(this->*s.field);
    // Status is worked out from the running table and has no stored name. Skipping it here keeps
    // the nullptr away from PropertyList.Add and keeps Status out of the JSON row and out of
    // ResetDefaults.
    if (rec == &Status) continue;
    PropertyList.Add(s.stored, rec);
    // The name is already at the head of the grid and API lists; only PropertyList still needed
    // it, and there it comes first because its row does.
    if (rec == &GameID) continue;
    // StartCode has no grid name and so appears in the API list and the stored row, but not in the
    // grid.
    if (s.grid) GridList.Add(s.grid, rec);
    APIList.Add(s.api, rec);
  }
}

// Walks PropertyList, so Status keeps whatever text LoadFrom last gave it. The table itself is not
// touched; the defaults reach it only through SaveTo.
void TRingSettings::ResetDefaults() {
  for (size_t i = 0; i < PropertyList.Count(); ++i) {
    TRingProp* r = PropertyList.Objects(i);
    r->Value = r->Default;
  }
}

// Turns a table's settings into the text form the records hold, the counterpart of SaveTo. The
// conversions have to pair up with those there: CurrToText with TextToCurr, YesNo with
// YesNoToBool, RakeArrayToText with TextToRakeArray. A field forgotten here would keep its earlier
// text, and a later SaveTo would write that over the table's real value.
void TRingSettings::LoadFrom(const TRingGame& G) {
  GameID.Value = G.GameID();
  Creator.Value = G.Creator();
  Description.Value = G.Description();
  AutoStart.Value = YesNo(G.AutoStart());
  GameType.Value = G.GameType();
  MixedList.Value = G.MixedList();
  MixedHands.Value = std::to_string(G.MixedHands());
  Password.Value = G.Password();
  PrivateGame.Value = YesNo(G.PrivateGame());
  PermVisible.Value = G.PermVisible();
  PermPlay.Value = G.PermPlay();
  PermObserve.Value = G.PermObserve();
  PermPlayerChat.Value = G.PermPlayerChat();
  PermObserverChat.Value = G.PermObserverChat();
  SuspendChatAllIn.Value = YesNo(G.SuspendChatAllIn());
  Seats.Value = std::to_string(G.Seats());
  StartMin.Value = std::to_string(G.StartMin());
  StartCode.Value = std::to_string(G.StartCode());
  PrimaryCurrency.Value = YesNo(G.PrimaryCurrency());
  SmallestChip.Value = CurrToText(G.SmallestChip());
  BuyInMin.Value = CurrToText(G.BuyInMin());
  BuyInMax.Value = CurrToText(G.BuyInMax());
  BuyInDef.Value = CurrToText(G.BuyInDef());
  CapLimit.Value = CurrToText(G.CapLimit());
  RakePercent.Value = RakeArrayToText(G.RakePercent());
  RakeCap.Value = RakeArrayToText(G.RakeCap());
  TurnClock.Value = std::to_string(G.TurnClock());
  TurnWarning.Value = std::to_string(G.TurnWarning());
  BankClock.Value = std::to_string(G.BankClock());
  BankSync.Value = YesNo(G.BankSync());
  BankReset.Value = std::to_string(G.BankReset());
  DisconBank.Value = std::to_string(G.DisconBank());
  SmallBlind.Value = CurrToText(G.SmallBlind());
  BigBlind.Value = CurrToText(G.BigBlind());
  AllowStraddle.Value = YesNo(G.AllowStraddle());
  SmallBet.Value = CurrToText(G.SmallBet());
  BigBet.Value = CurrToText(G.BigBet());
  Ante.Value = CurrToText(G.Ante());
  AnteAll.Value = YesNo(G.AnteAll());
  BringIn.Value = CurrToText(G.BringIn());
  AllowDupeIPs.Value = YesNo(G.AllowDupeIPs());
  RatholeMinutes.Value = std::to_string(G.RatholeMinutes());
  RunItTwice.Value = YesNo(G.RunItTwice());
  SitoutMinutes.Value = std::to_string(G.SitoutMinutes());
  SitoutRelaxed.Value = YesNo(G.SitoutRelaxed());
  TableGraphic.Value = G.TableGraphic();
  TableColorOn.Value = G.TableColorOn();
  TableColorOff.Value = G.TableColorOff();
  Note.Value = G.Note();
  // Status goes one way only: it is composed here for display, and SaveTo has no line for it. A
  // state not listed in the switch would leave the previous text standing.
  switch (G.GameStatus()) {
    case rsClosed:
      Status.Value = "Offline";
      break;
    case rsPaused:
      Status.Value = "Paused: " + std::to_string(G.Players());
      break;
    case rsRunning:
      Status.Value = "Playing: " + std::to_string(G.Players());
      break;
    case rsWaiting: {
      // Both counts are read once so that the two parts of the text agree. With 5 players, 3 of
      // them ready, and a start minimum of 4 the text is "Waiting: 3/4 +2"; when all of them are
      // ready the "+" part is left out.
      int players = G.Players(), ready = G.PlayersReady();
      Status.Value = "Waiting: " + std::to_string(ready) + "/" + std::to_string(G.StartMin());
      if (players - ready > 0) Status.Value += " +" + std::to_string(players - ready);
      break;
    }
    // Closing at once and closing after the hand look the same to the reader of the status.
    case rsCloseNow:
    case rsCloseHand:
      Status.Value = "Closing...";
      break;
  }
}

// Writes the records into the table one setter at a time, with no way back: an integer that does
// not parse throws out of the middle and leaves the setters before it applied. Calling Validate
// first prevents this, since its range rules cover all eleven integers converted here and accept
// no text that StrictInt would refuse.
void TRingSettings::SaveTo(TRingGame& G) const {
  // The second argument is the value used when the text is neither form of yes or no. In each call
  // below it equals that property's default in kSpecs, and a changed default has to be changed in
  // both places.
  auto b = [](const TRingProp& p, bool def) { return YesNoToBool(p.Value, def); };
  auto i = [](const TRingProp& p) { return StrictInt(p.PropLabel, p.Value); };
  // Unlike the integers, an unreadable amount does not throw here but counts as 0.
  auto m = [](const TRingProp& p) { return TextToCurr(p.Value, 0); };
  TRakeArray rake;
  G.SetGameID(GameID.Value);
  G.SetCreator(Creator.Value);
  G.SetDescription(Description.Value);
  G.SetAutoStart(b(AutoStart, true));
  G.SetGameType(GameType.Value);
  // The list is stored in normalized form. Validate normalizes it the same way before judging it,
  // so the rules look at the text the table will get, whereas ToJSON writes the value as it was
  // typed.
  G.SetMixedList(NormalizeGameList(MixedList.Value));
  G.SetMixedHands(i(MixedHands));
  G.SetPassword(Password.Value);
  G.SetPrivateGame(b(PrivateGame, false));
  G.SetPermVisible(PermVisible.Value);
  G.SetPermPlay(PermPlay.Value);
  G.SetPermObserve(PermObserve.Value);
  G.SetPermPlayerChat(PermPlayerChat.Value);
  G.SetPermObserverChat(PermObserverChat.Value);
  G.SetSuspendChatAllIn(b(SuspendChatAllIn, false));
  G.SetSeats(i(Seats));
  G.SetStartMin(i(StartMin));
  G.SetStartCode(i(StartCode));
  G.SetPrimaryCurrency(b(PrimaryCurrency, true));
  // The chip falls back to one whole unit and not to 0 as the other amounts do, because amounts
  // are divided by it to test for multiples, and zero cannot serve as a divisor.
  G.SetSmallestChip(TextToCurr(SmallestChip.Value, WholeMoney(1)));
  G.SetBuyInMin(m(BuyInMin));
  G.SetBuyInMax(m(BuyInMax));
  G.SetBuyInDef(m(BuyInDef));
  G.SetCapLimit(m(CapLimit));
  // One array serves both rake settings, so the percentages must be handed to the table before the
  // caps are read over them.
  TextToRakeArray(RakePercent.Value, rake);
  G.SetRakePercent(rake);
  TextToRakeArray(RakeCap.Value, rake);
  G.SetRakeCap(rake);
  G.SetTurnClock(i(TurnClock));
  G.SetTurnWarning(i(TurnWarning));
  G.SetBankClock(i(BankClock));
  G.SetBankSync(b(BankSync, true));
  G.SetBankReset(i(BankReset));
  G.SetDisconBank(i(DisconBank));
  G.SetSmallBlind(m(SmallBlind));
  G.SetBigBlind(m(BigBlind));
  G.SetAllowStraddle(b(AllowStraddle, false));
  G.SetSmallBet(m(SmallBet));
  G.SetBigBet(m(BigBet));
  G.SetAnte(m(Ante));
  G.SetAnteAll(b(AnteAll, false));
  G.SetBringIn(m(BringIn));
  G.SetAllowDupeIPs(b(AllowDupeIPs, true));
  G.SetRatholeMinutes(i(RatholeMinutes));
  G.SetRunItTwice(b(RunItTwice, false));
  G.SetSitoutMinutes(i(SitoutMinutes));
  G.SetSitoutRelaxed(b(SitoutRelaxed, false));
  G.SetTableGraphic(TableGraphic.Value);
  G.SetTableColorOn(TableColorOn.Value);
  G.SetTableColorOff(TableColorOff.Value);
  G.SetNote(Note.Value);
}

// Builds one flat object from PropertyList, keyed by the stored names. All values are written as
// strings, numbers and Yes/No too, for example "Seats":"9", so loading needs no type information.
// No quotes are added here; AppendJSONEscape has to supply them along with the escapes.
std::string TRingSettings::ToJSON() const {
  std::string json = "{";
  for (size_t k = 0; k < PropertyList.Count(); ++k) {
    if (k) json += ',';
    AppendJSONEscape(json, PropertyList.Names(k));
    json += ':';
    AppendJSONEscape(json, PropertyList.Objects(k)->Value);
  }
  json += '}';
  return json;
}

// Saves the row under the current name without validating it, so Validate belongs before this
// call. After a change of GameID the text goes to the row of the new name; a row under the old
// name is not removed here.
bool TRingSettings::SaveToDB() const { return SaveRingGameRow(GameID.Value, ToJSON()); }

// Answers an empty string when the settings are acceptable, else one message. Three stages run in
// order: chain 1 (names, permissions, seats, buy-ins), the rake rows if chain 1 passed, then chain
// 2 (clocks, blinds, bets). Within a chain the first failing rule speaks, so later rules may rely
// on earlier ones; between the chains the later message wins. VStrict adds only the check that the
// graphic file exists.
std::string TRingSettings::Validate(bool VStrict) const {
  try {
    // -1 lies below the lowest value allowed for each of these integers, so text that is not a
    // number is reported by the ordinary range rule of its field.
    auto iv = [](const TRingProp& p) { return IntDef(p.Value, -1); };
    // Unreadable money becomes minus one unit and not 0, since 0 is a legal value for some
    // amounts, such as the ante of a plain Hold'em table, and would hide the mistake.
    auto mv = [](const TRingProp& p) { return TextToCurr(p.Value, WholeMoney(-1)); };
    // The values stay 64 bits wide until the ranges are checked. Cut to 32 bits, a seat count of
    // 4294967305 would turn into 9 and pass.
    const int64_t mixedHands = iv(MixedHands), seats = iv(Seats), startMin = iv(StartMin),
                  startCode = iv(StartCode), turnClock = iv(TurnClock), turnWarning = iv(TurnWarning),
                  bankClock = iv(BankClock), disconBank = iv(DisconBank), bankReset = iv(BankReset),
                  rathole = iv(RatholeMinutes), sitout = iv(SitoutMinutes);
    const TMoney chip = mv(SmallestChip), buyInMin = mv(BuyInMin), buyInMax = mv(BuyInMax),
                 buyInDef = mv(BuyInDef), capLimit = mv(CapLimit), smallBlind = mv(SmallBlind),
                 bigBlind = mv(BigBlind), smallBet = mv(SmallBet), bigBet = mv(BigBet), ante = mv(Ante),
                 bringIn = mv(BringIn);
    TRakeArray rakePercent, rakeCap;
    TextToRakeArray(RakePercent.Value, rakePercent);
    TextToRakeArray(RakeCap.Value, rakeCap);
    const std::string& type = GameType.Value;
    const int index = GameTypeIndex(type);
    // For a mixed game this list, not the type name, decides which families of rules apply.
    const std::string L = NormalizeGameList(MixedList.Value);
    const int items = ListItemCount(L);

    const bool mixed = StartsText("Mixed", type);
    // The numbers in these lines are positions in the game type numbering: 0 to 38 are the flop
    // games, with Omaha-5, Omaha-6 and Courchevel as ranges inside them, and 39 to 41 are Stud and
    // Razz. A type inserted into that numbering shifts them all. For a mixed game several flags
    // can hold together, flop and stud for instance, and then the rules of each apply.
    const bool flop = (index >= 0 && index <= 38) || (mixed && IsFlopGame(L));
    const bool stud = (index >= 39 && index <= 41) || (mixed && IsStudGame(L));
    const bool omaha5 = (index >= 15 && index <= 22) || (mixed && IsOmaha5(L));
    const bool omaha6 = (index >= 23 && index <= 30) || (mixed && IsOmaha6(L));
    const bool courchevel = (index >= 31 && index <= 38) || (mixed && IsCourchevel(L));
    // Kept apart from sixPlusList because they are used differently. A pure 6+ table needs no
    // blinds and may not have a straddle, while a rotation that merely contains 6+ still plays
    // other games and keeps its blind rules. The ante is required in both cases.
    const bool sixPlus = IsSixPlus(type);
    const bool sixPlusList = IsSixPlusHoldem(L);
    // Testing the start of the name is enough to tell the betting forms apart: "No Limit", "Pot
    // Limit" and "Cap Limit" contain the word but do not begin with it.
    const bool limit = StartsText("Limit", type) || (mixed && HasLimitGame(L));
    const bool potNo = StartsText("Pot Limit", type) || StartsText("No Limit", type) ||
                       (mixed && HasPotNoLimitGame(L));
    const bool cap = StartsText("Cap Limit", type) || (mixed && HasCapLimitGame(L));
    // Cap games need blinds like Pot Limit and No Limit, so the blind rules use this flag; Run It
    // Twice uses potNo, which leaves cap games out.
    const bool potNoCap = potNo || cap;
    // An integer remainder on the fixed-point values. A smallest chip of 0 or
    // less has already failed its own rule; it must not divide here.
    auto notMultiple = [chip](TMoney v) { return chip > 0 && v % chip != 0; };

    std::string result;
    const std::string& name = GameID.Value;
    const std::string trimmed = Trim(name);
    // ---- Chain 1.
    auto chain1 = [&]() -> std::string {
      // Once this rule has passed, name and trimmed are the same text, and the following rules can
      // use either.
      if (name != trimmed) return "Table name cannot have leading or trailing spaces";
      if (trimmed.empty()) return "No table name specified";
      if (trimmed == "*" || HasControlChar(name)) return "Invalid table name specified";
      // The length is counted in characters, not bytes, so a name of 40 two-byte letters, 80 bytes
      // in UTF-8, is accepted.
      if (CodePointCount(name) > 40) return "Table name cannot exceed 40 characters in length";
      if (CodePointCount(Description.Value) > 500) return "Description cannot exceed 500 characters";
      if (CodePointCount(Note.Value) > 500) return "Note cannot exceed 500 characters";
      if (mixedHands < 0 || mixedHands > 1000) return "Mixed Hands must be from 0 to 1000";
      if (mixed && items < 2) return "Mixed property must contain at least 2 games when Game type is set to Mixed";
      if (!mixed && items > 0) return "Mixed property must be blank when Game type is not set to Mixed";
      if (!PickHas(GameType.PickList, type)) return "Invalid Game Type specified";
      if (PrivateGame.Value == "Yes" && Password.Value.empty()) return "Private setting must be \"No\" if password is blank";
      if (!Password.Value.empty() && !PermPlay.Value.empty()) return "Play permission must be blank if password is set";
      // Together with the rule above, a table with a password can have neither permission: the
      // password requires the play permission to be blank, and a blank play permission requires a
      // blank observe permission.
      if (!PermObserve.Value.empty() && PermPlay.Value.empty())
        return "Observe permission must be blank if play permission is blank";
      if (!ValidToken(PermVisible.Value, true)) return "Invalid visible permission";
      if (!ValidToken(PermPlay.Value, true)) return "Invalid play permission";
      if (!ValidToken(PermObserve.Value, true)) return "Invalid observe permission";
      if (!ValidToken(PermPlayerChat.Value, true)) return "Invalid chat permission";
      if (!ValidToken(PermObserverChat.Value, true)) return "Invalid chat permission";
      if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
      // The family limits are tested one after the other, so a rotation has to satisfy the
      // tightest of them: one with both Stud and Omaha-6 may have 7 seats at most, and with 9
      // seats it is the Stud message that appears.
      if (stud && seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
      if (omaha5 && seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
      if (omaha6 && seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
      if (courchevel && seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
      if (startMin < 2 || startMin > seats) return "Start minimum must be from 2 to the seat count";
      if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";
      // The text itself must be in the list, so "1.00" is refused although it is worth the same as
      // "1".
      if (!PickHas(SmallestChip.PickList, SmallestChip.Value)) return "Invalid Smallest Chip value";
      if (buyInMin < kTenCents) return "Min Buy-in must be at least 0.10";
      if (buyInMin > kBillion) return "Min Buy-in cannot exceed 1 billion";
      // With a chip of 25 a buy-in of 410 fails: 4100000 % 250000 leaves 100000. A buy-in of 400
      // divides evenly.
      if (notMultiple(buyInMin)) return "Min Buy-in must be a multiple of Smallest Chip value";
      if (buyInMax < kTenCents) return "Max Buy-in must be at least 0.10";
      if (buyInMax > kBillion) return "Max Buy-in cannot exceed 1 billion";
      if (buyInMax < buyInMin) return "Max Buy-in cannot be less than Min Buy-in";
      if (notMultiple(buyInMax)) return "Max Buy-in must be a multiple of Smallest Chip value";
      // The default needs no lower or upper limit of its own, because Min and Max have already
      // been held to theirs and this range lies between them.
      if (buyInDef < buyInMin || buyInDef > buyInMax) return "Default Buy-in outside of Min to Max range";
      if (notMultiple(buyInDef)) return "Default Buy-in must be a multiple of Smallest Chip value";
      return {};
    };
    result = chain1();
    if (result.empty()) {
      // Rule 1.30: a failing row sets its message and the walk goes on; the
      // first passing row after a failure returns that message at once.
      for (int n = 2; n <= 10; ++n) {
        // Each row covers one player count. With percentages 101 for two players and 5 for the
        // rest, row 2 sets the message and row 3, which passes, returns it, so chain 2 is not
        // reached. With 101 in all nine rows the loop runs out, and chain 2 can still replace the
        // message.
        std::string row;
        if (rakePercent[n] < 0) row = "Rake cannot be less than 0";
        else if (rakePercent[n] > WholeMoney(100)) row = "Rake cannot exceed 100";
        else if (rakeCap[n] < 0) row = "Rake Cap cannot be less than 0";
        else if (rakeCap[n] > kBillion) row = "Rake Cap cannot exceed 1 billion";
        else if (notMultiple(rakeCap[n])) row = "Rake Cap must be a multiple of Smallest Chip value";
        if (!row.empty()) result = row;
        else if (!result.empty()) return result;
      }
    }
    // ---- Chain 2 (replaces chain 1's message when a rule fails).
    auto chain2 = [&]() -> std::string {
      if (turnClock < 10 || turnClock > 120) return "Turn Clock must be from 10 to 120 seconds";
      // A warning that is not a number arrives as -1 and passes this comparison; the next rule,
      // with its minimum of 5, catches it.
      if (turnWarning >= turnClock) return "Time Warning must less than the Turn Clock value";
      if (turnWarning < 5) return "Time Warning must be at least 5 seconds";
      if (bankClock < 0 || bankClock > 600) return "Time Bank must be from 0 to 600 seconds";
      if (disconBank < 0 || disconBank > 180) return "Disconnect Bank must be from 0 to 180 seconds";
      if (bankReset < 0 || bankReset > 999999) return "Time Bank Reset must be from 0 to 999999 hands";
      if (rathole < 0 || rathole > 999999) return "Rathole minutes must be from 0 to 999999";
      if (sitout < 1 || sitout > 120) return "Sitout minutes must be from 1 to 120";
      if (RunItTwice.Value == "Yes" && !potNo) return "Run It Twice only allowed in Pot Limit and No Limit games";
      if (!flop && AllowStraddle.Value == "Yes") return "Straddle option only available in Hold'em/Omaha/Courchevel";
      if (sixPlus && AllowStraddle.Value == "Yes") return "Straddle not allowed in 6+Hold'em game";
      // In limit games the blinds come from the small bet, so zero is accepted there. The upper
      // limit, the order of the two blinds and the chip multiple are checked below for all games,
      // even where the blinds are not used.
      if (smallBlind <= 0 && potNoCap && !sixPlus) return "Small Blind must be greater than 0 chips in PL/NL/CL games";
      if (smallBlind > kBillion) return "Small Blind cannot exceed 1 billion";
      if (notMultiple(smallBlind)) return "Small Blind must be a multiple of Smallest Chip value";
      if (bigBlind <= 0 && potNoCap && !sixPlus) return "Big Blind must be greater than 0 chips in PL/NL/CL games";
      if (bigBlind > kBillion) return "Big Blind cannot exceed 1 billion";
      if (bigBlind < smallBlind) return "Big Blind cannot be less than Small Blind";
      if (notMultiple(bigBlind)) return "Big Blind must be a multiple of Smallest Chip value";
      if (smallBet <= 0 && limit) return "Small Bet must be greater than 0 chips in limit games";
      if (smallBet > kBillion) return "Small Bet cannot exceed 1 billion";
      if (notMultiple(smallBet)) return "Small Bet must be a multiple of Smallest Chip value";
      if (bigBet <= 0 && limit) return "Big Bet must be greater than 0 chips in limit games";
      if (bigBet > kBillion) return "Big Bet cannot exceed 1 billion";
      if (bigBet < smallBet) return "Big Bet cannot be less than Small Bet";
      if (notMultiple(bigBet)) return "Big Bet must be a multiple of Smallest Chip value";
      if (ante < 0) return "Ante cannot be less than 0 chips";
      // Negative antes were refused just above, so comparing with 0 is enough here and in the 6+
      // rule.
      if (stud && ante == 0) return "Ante cannot be 0 in Stud or Razz games";
      if ((sixPlus || sixPlusList) && ante == 0) return "Ante cannot be 0 in 6+Hold'em games";
      // AnteAll matters only where no game at the table requires an ante. As soon as a rotation
      // contains Stud, Razz or 6+Hold'em, a non-zero ante is needed anyway and is accepted without
      // it.
      if (flop && !sixPlus && !sixPlusList && !stud && ante > 0 && AnteAll.Value != "Yes")
        return "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games";
      if (ante > kBillion) return "Ante cannot exceed 1 billion";
      if (notMultiple(ante)) return "Ante must be a multiple of Smallest Chip value";
      // With an ante of 2 and a small bet of 10 the bring-in may be 2 or more but must stay below
      // 10. As the ante is above 0 in these games, this also forces a bring-in and a small bet
      // above 0. Other games get only the upper limit and the multiple below.
      if (stud && !(ante <= bringIn && bringIn < smallBet))
        return "Bring-in must be less than Small Bet and greater than or equal to Ante";
      if (bringIn > kBillion) return "Bring-in cannot exceed 1 billion";
      if (notMultiple(bringIn)) return "Bring-in must be a multiple of Smallest Chip value";
      // Cap limit is looked at only in cap games; elsewhere its value is ignored and may be
      // anything. The first comparison also rejects unreadable text, since the big blind is
      // already known to be positive in a cap game other than a pure 6+ one.
      if (cap && bigBlind > capLimit) return "Cap Limit cannot be less than the Big Blind";
      if (cap && capLimit > kBillion) return "Cap Limit cannot exceed 1 billion";
      if (cap && notMultiple(capLimit)) return "Cap Limit must be a multiple of Smallest Chip value";
      if (VStrict) {
        std::string graphic = Trim(TableGraphic.Value);
        std::error_code ec;
        // The overload with an error code reports a path that cannot be examined as not existing
        // instead of throwing, so it gets this message and not the general one at the end. The
        // answer depends on the disk of the machine running the check.
        if (!graphic.empty() && !std::filesystem::exists(graphic, ec)) return "Table graphic file not found";
      }
      return {};
    };
    // Chain 2 runs even when chain 1 has failed, so it may meet a smallest chip that was already
    // refused; that is why notMultiple tests the chip before dividing.
    std::string second = chain2();
    if (!second.empty()) result = second;
    return result;
  } catch (...) {
    // The rules answer with text and do not throw themselves; this covers exceptions from the
    // conversions and library calls they use, so a caller always gets a message to show.
    return "Invalid ring game settings";
  }
}

// Builds a default settings object just to read its keys and labels, so the rights list follows
// kSpecs without a second table to maintain. Its order is that of PropertyList.
TRightsKeys RingRightsKeys() {
  TRingSettings s;
  TRightsKeys keys;
  for (size_t i = 0; i < s.PropertyList.Count(); ++i)
    keys.emplace_back(s.PropertyList.Objects(i)->AdminKey, s.PropertyList.Objects(i)->PropLabel);
  // Status is missing from PropertyList but has a rights key like the others, so it is added by
  // hand and comes last.
  keys.emplace_back(s.Status.AdminKey, s.Status.PropLabel);
  return keys;
}
