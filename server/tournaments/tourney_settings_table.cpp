// The tournament property table's 75 records: stored name, console key, kind,
// label, default, choices and help, and the grid and API names.
#include <cstddef>

#include "server/core/structure_text.h"
#include "server/tournaments/tourney_settings.h"

namespace {

// Builds a settings object from one constant table: each row names a record of TTrnySettings and
// carries its texts. The constructor first expands the "@" markers and initialises all the
// records, then enters their addresses in the three lists under stored, grid and API names.
// ResetDefaults and TrnyRightsKeys work from the finished records and lists rather than from the
// rows, so they depend on the constructor having run. Row order matters, because it becomes list
// order and the constructor finds Status by its index.
struct TPropDef {
  // A pointer to member, so the constant table can name a record before any object exists. The
  // constructor applies it with this->*d.Field and reaches that record in the object being built.
  TTrnyProp TTrnySettings::*Field;
  // The null of the Status row is not passed to PropertyList.Add, because the list loop ends
  // before that row. The stored name can differ from the field's name: PrivateGame is stored as
  // "Private", StartNow as "StartMin" and RebuyThreshold as "Threshold".
  const char* Stored;  // nullptr: not stored (Status)
  // Written out for each row because it cannot be derived from the stored name: DisconBank has the
  // key "trnyDisBank", and Status has "trnyGameStatus". TrnyRightsKeys hands out the same keys, so
  // changing one here changes the rights catalogue too.
  const char* AdminKey;
  // The kind goes with Choices: the ptPick rows and the single ptMix row have a choice list, and
  // rows of the other kinds leave it empty.
  TPropType Type;
  // From here to Api the members are six texts in a row, and the rows fill them by position.
  // Swapping two of them, or two texts in a row, still compiles but puts the words in the wrong
  // place. The label also serves as the second half of each pair from TrnyRightsKeys.
  const char* Label;
  // Text for every kind, numbers included, such as "1500" for BuyIn. A marker counts only when it
  // is the whole text; anything else reaches the record unchanged.
  const char* Default;  // "@blinds", "@payout": the default structure texts
  // Choices are separated by "|". A row may also spell out its own list, as MultiplyBonus does
  // with "Yes|No|Min", and that text is passed on as it stands.
  const char* Choices;  // "@yesno", "@games", "@gamesmixed": the shared lists
  const char* Help;
  // The console grid's name for the record, often shortened: Description is "Desc" here. It is
  // independent of the stored and API names, so renaming one leaves the other two as they were.
  const char* Grid;
  // The API's name, which may differ from both others: StartingChips is stored as "StartingChips",
  // is "StChips" in the grid and "Chips" here.
  const char* Api;
};

using S = TTrnySettings;

// In creation order (the 74 stored rows, then Status).
const TPropDef kDefs[] = {
    {&S::GameID, "GameID", "trnyGameID", ptStr, "Name", "", "",
     "The unique name of the tournament, up to 40 characters.", "Name", "Name"},
    {&S::Creator, "Creator", "trnyCreator", ptStr, "Creator", "", "",
     "The administrator who created the tournament.", "Creator", "Creator"},
    {&S::Description, "Description", "trnyDescription", ptMemo, "Description", "", "",
     "Optional text of up to 500 characters shown at the top of the tournament's information window. It may hold "
     "HTML and links.",
     "Desc", "Description"},
    {&S::AutoStart, "AutoStart", "trnyAutoStart", ptPick, "Auto online", "Yes", "@yesno",
     "Yes puts the tournament online when the game server starts; No leaves it to be put online by hand.", "Auto",
     "Auto"},
    {&S::GameType, "GameType", "trnyGameType", ptPick, "Game", "No Limit Hold'em", "@gamesmixed",
     "The game played. With Mixed, fill in the Mixed list too.", "Game", "Game"},
    {&S::MixedList, "MixedList", "trnyMixedList", ptMix, "Mixed", "", "@games",
     "The games of a Mixed tournament, each played for a whole level, the list repeating. Leave it blank for any "
     "other game.",
     "Mixed", "MixedList"},
    {&S::Shootout, "Shootout", "trnyShootout", ptPick, "Shootout", "No", "@yesno",
     "Yes: every table plays down to one player before the winners meet at the next round. No: the standard "
     "format with table balancing. A shoot-out has no late registration and no rebuys.",
     "Shootout", "Shootout"},
    {&S::Password, "Password", "trnyPassword", ptStr, "Password", "", "",
     "The password a player must give to register. Blank: registration is open.", "Password", "PW"},
    {&S::PrivateGame, "Private", "trnyPrivate", ptPick, "Private", "No", "@yesno",
     "With a password set, Yes makes the tournament private: nobody may observe it.", "Private", "Private"},
    {&S::PermVisible, "PermVisible", "trnyPermVisible", ptStr, "Visible permission", "", "",
     "A permission token (up to 15 letters or digits) limiting who sees the tournament in the lobby; a leading "
     "\"-\" excludes the holders instead.",
     "VisPerm", "PermVisible"},
    {&S::PermRegister, "PermRegister", "trnyPermRegister", ptStr, "Register permission", "", "",
     "A permission token limiting who may register. Leave it blank when a password is set.", "RegPerm",
     "PermRegister"},
    {&S::PermUnregister, "PermUnregister", "trnyPermUnregister", ptStr, "Unregister permission", "", "",
     "A permission token limiting who may unregister. Leave it blank when a password is set.", "UnRegPerm",
     "PermUnregister"},
    {&S::PermObserve, "PermObserve", "trnyPermObserve", ptStr, "Observe permission", "", "",
     "A permission token limiting who may observe the tables.", "ObsPerm", "PermObserve"},
    {&S::PermPlayerChat, "PermPlayerChat", "trnyPermPlayerChat", ptStr, "Player chat permission", "", "",
     "A permission token limiting the table chat of seated players. Blank: everyone may chat.", "PChatPerm",
     "PermPlayerChat"},
    {&S::PermObserverChat, "PermObserverChat", "trnyPermObserverChat", ptStr, "Observer chat permission", "", "",
     "A permission token limiting the table chat of observers. Blank: everyone may chat.", "OChatPerm",
     "PermObserverChat"},
    {&S::SuspendChatAllIn, "SuspendChatAllIn", "trnySuspendChatAllIn", ptPick, "Suspend chat all-in", "No",
     "@yesno", "Yes suspends the table chat while a player is all-in.", "SusChat", "SuspendChatAllIn"},
    {&S::Seats, "Seats", "trnySeats", ptInt, "Seats per table", "9", "", "Seats at each table, from 2 to 10.",
     "SeatsPT", "Seats"},
    {&S::MaxEntrants, "MaxEntrants", "trnyMaxEntrants", ptInt, "Maximum entrants", "9", "",
     "The most players that may enter, up to 100 times the seats per table.", "MaxEntrants", "MaxEntrants"},
    {&S::StartFull, "StartFull", "trnyStartFull", ptPick, "Start when full", "No", "@yesno",
     "Yes starts the tournament as soon as the registrations fill every seat. Such a tournament is listed as a "
     "sit-and-go when the client's sit-and-go tab is on.",
     "StartFull", "StartFull"},
    {&S::StartNow, "StartMin", "trnyStartMin", ptInt, "Start now", "0", "",
     "How many registered players must tick \"Start Now\" to start the tournament at once. 0: off.", "StartNow",
     "StartMin"},
    {&S::StartCode, "StartCode", "trnyStartCode", ptInt, "Start code", "0", "",
     "A code (1 to 999999) that starts the tournament from the lobby. 0: off.", "StartCode", "StartCode"},
    {&S::StartTime, "StartTime", "trnyStartTime", ptDate, "Start time", "0000-00-00 00:00", "",
     "The scheduled start as \"yyyy-mm-dd hh:mm\". \"0000-00-00 00:00\": no scheduled start.", "StartTime",
     "StartTime"},
    {&S::StartTimeHold, "StartTimeHold", "trnyStartTimeHold", ptInt, "Start time hold", "0", "",
     "Minutes (0 to 15) to wait past the start time for the minimum number of players.", "StartHold",
     "StartTimeHold"},
    {&S::RegMinutes, "RegMinutes", "trnyRegMinutes", ptInt, "Registration period", "0", "",
     "Minutes of registration before the start time, up to 999999. 0: unlimited. -1: not before the current run "
     "has ended.",
     "RegPeriod", "RegMinutes"},
    {&S::LateRegMinutes, "LateRegMinutes", "trnyLateRegMinutes", ptInt, "Late registration", "0", "",
     "Minutes of late registration (0 to 999999). It ends early when the payouts begin or the field is full.",
     "LateReg", "LateRegMinutes"},
    {&S::LatePenalty, "LatePenalty", "trnyLatePenalty", ptInt, "Late penalty", "0", "",
     "Chips taken from a late entrant's starting stack. A negative value is taken for each minute late.",
     "LatePen", "LatePenalty"},
    {&S::MinPlayers, "MinPlayers", "trnyMinPlayers", ptInt, "Minimum players", "2", "",
     "Registrations (2 to 1000) needed for a scheduled start. Ignored without a start time.", "MinPlay",
     "MinPlayers"},
    {&S::RecurMinutes, "RecurMinutes", "trnyRecurMinutes", ptInt, "Recur minutes", "0", "",
     "Minutes (0 to 999999) added to the start time after each run: 1440 for daily, 10080 for weekly.", "RecurMin",
     "RecurMinutes"},
    {&S::ResetSeconds, "ResetSeconds", "trnyResetSeconds", ptInt, "Reset seconds", "30", "",
     "Seconds (10 to 999999) after the end of a run before its results are cleared and the tournament resets.",
     "ResetSec", "ResetSeconds"},
    {&S::MaxRuns, "MaxRuns", "trnyMaxRuns", ptInt, "Maximum runs", "0", "",
     "Runs before the tournament goes offline by itself, counted from each time it is put online. 0: no limit.",
     "MaxRuns", "MaxRuns"},
    {&S::NoShowMinutes, "NoShowMinutes", "trnyNoShowMinutes", ptInt, "No-shows minutes", "0", "",
     "Minutes after which players who never pressed their ready button are removed and refunded. 0: off.",
     "NoShowMin", "NoShowMinutes"},
    {&S::PrimaryCurrency, "PrimaryCurrency", "trnyPrimaryCurrency", ptPick, "Primary currency", "Yes", "@yesno",
     "Yes: buy-ins, rebuys and prizes use the primary balance. No: the secondary balance.", "PriCur",
     "PrimaryCurrency"},
    {&S::BuyIn, "BuyIn", "trnyBuyIn", ptCur, "Buy-in", "1500", "", "The buy-in, without the entry fee.", "BuyIn",
     "BuyIn"},
    {&S::Bounty, "Bounty", "trnyBounty", ptCur, "Bounty", "0", "",
     "The part of the buy-in set aside as a knockout bounty, paid to the player who eliminates its holder.",
     "Bounty", "Bounty"},
    {&S::PKOBounty, "PKOBounty", "trnyPKOBounty", ptPick, "PKO Bounty", "No", "@yesno",
     "With a bounty, Yes makes it progressive: half is paid at once and half added to the eliminator's own "
     "bounty.",
     "PKOBounty", "PKOBounty"},
    {&S::EntryFee, "EntryFee", "trnyEntryFee", ptCur, "Entry Fee", "0", "",
     "A fee added to the buy-in and kept by the house.", "EntryFee", "EntryFee"},
    {&S::Ticket, "Ticket", "trnyTicket", ptStr, "Ticket", "", "",
     "A ticket token accepted in place of, or together with, the buy-in.", "Ticket", "Ticket"},
    {&S::TicketRequired, "TicketRequired", "trnyTicketRequired", ptPick, "Ticket required", "No", "@yesno",
     "Yes: only holders of the ticket may enter.", "TickReq", "TicketRequired"},
    {&S::TicketFunded, "TicketFunded", "trnyTicketFunded", ptPick, "Ticket funded", "No", "@yesno",
     "Yes: the house pays the buy-in and bounty of ticket entrants. With both ticket settings No, ticket entrants "
     "enter free and add nothing to the prize pool.",
     "TickFund", "TicketFunded"},
    {&S::PrizeBonus, "PrizeBonus", "trnyPrizeBonus", ptCur, "Prize bonus", "0", "",
     "House money for the prize pool: a sum, an amount per entrant, or a guaranteed minimum, as Multiply bonus "
     "says.",
     "PrBonus", "PrizeBonus"},
    {&S::MultiplyBonus, "MultiplyBonus", "trnyMultiplyBonus", ptPick, "Multiply bonus", "No", "Yes|No|Min",
     "Yes: the bonus times the entrants. No: the bonus as it is. Min: a guaranteed minimum prize pool.",
     "MultBonus", "MultiplyBonus"},
    {&S::StartingChips, "StartingChips", "trnyStartingChips", ptInt, "Starting chips", "1500", "",
     "The starting stack, from 10 to 100000.", "StChips", "Chips"},
    {&S::BonusTicket, "BonusTicket", "trnyBonusTicket", ptStr, "Bonus ticket", "", "",
     "A ticket prefix: a ticket of that prefix followed by a number adds that many chips to the starting stack.",
     "BTicket", "BonusTicket"},
    {&S::AddOnChips, "AddOnChips", "trnyAddOnChips", ptInt, "Add-on chips", "0", "",
     "Chips of the add-on offered at the end of the rebuy period at the rebuy price, 200000 at most. 0: no "
     "add-on.",
     "AddChips", "AddOnChips"},
    {&S::TurnClock, "TurnClock", "trnyTurnClock", ptInt, "Turn clock", "30", "",
     "Seconds a player has to act, from 10 to 120.", "TurnClock", "TurnClock"},
    {&S::TurnWarning, "TurnWarning", "trnyTurnWarning", ptInt, "Turn warning", "10", "",
     "Seconds left (5 to 119) at the turn warning, when the time-bank button shows if Time bank sync is on.",
     "TurnWarn", "TurnWarning"},
    {&S::BankClock, "BankClock", "trnyBankClock", ptInt, "Time bank", "60", "",
     "The time bank, 0 to 600 seconds, used on request and on disconnection.", "TimeBank", "TimeBank"},
    {&S::BankSync, "BankSync", "trnyBankSync", ptPick, "Time bank sync", "Yes", "@yesno",
     "Yes shows the time-bank button with the turn warning; No shows it at once.", "TBSync", "BankSync"},
    {&S::BankReset, "BankReset", "trnyBankReset", ptInt, "Time bank reset", "0", "",
     "Hands after which a player's time bank is refilled. 0: never.", "TBReset", "BankReset"},
    {&S::DisconBank, "DisconBank", "trnyDisBank", ptInt, "Disconnect bank", "60", "",
     "Time (0 to 180 seconds) given to a player who disconnects on his turn.", "DisBank", "DisconBank"},
    {&S::LevelDuration, "LevelDuration", "trnyLevelDuration", ptInt, "Level duration", "10", "",
     "Minutes per blinds level, from 1 to 1000.", "LevelDur", "Level"},
    {&S::RebuyLevels, "RebuyLevels", "trnyRebuyLevels", ptInt, "Rebuy levels", "0", "",
     "The length of the rebuy period in levels, 1000 at most. 0: a freezeout.", "RebuyLev", "RebuyLevels"},
    {&S::RebuyThreshold, "Threshold", "trnyThreshold", ptInt, "Rebuy threshold", "1500", "",
     "The most chips a player may hold to rebuy.", "RebuyThr", "Threshold"},
    {&S::MaxRebuys, "MaxRebuys", "trnyMaxRebuys", ptInt, "Maximum rebuys", "0", "",
     "Rebuys per player in the rebuy period. -1: unlimited.", "MaxRebuys", "MaxRebuys"},
    {&S::RebuyCost, "RebuyCost", "trnyRebuyCost", ptCur, "Rebuy cost", "0", "",
     "The price of a rebuy or add-on, paid into the prize pool.", "RebuyCost", "RebuyCost"},
    {&S::RebuyFee, "RebuyFee", "trnyRebuyFee", ptCur, "Rebuy fee", "0", "",
     "The house fee per rebuy or add-on.", "RebuyFee", "RebuyFee"},
    {&S::MaxReentries, "MaxReentries", "trnyMaxReentries", ptInt, "Maximum re-entries", "0", "",
     "Re-entries per player during late registration after being knocked out.", "MaxReentry", "MaxReentries"},
    {&S::CanResign, "CanResign", "trnyCanResign", ptPick, "Can resign", "No", "@yesno",
     "Yes lets players surrender their chips and leave from the table menu.", "CanResign", "CanResign"},
    {&S::BreakTime, "BreakTime", "trnyBreakTime", ptInt, "Break time", "0", "",
     "Minutes per break, from 0 to 60. 0: no breaks.", "BreakTime", "BreakTime"},
    {&S::BreakInterval, "BreakInterval", "trnyBreakInterval", ptInt, "Break interval", "6", "",
     "With Break sync: the minutes past the hour (0 to 59) at which breaks start. Without: the levels between "
     "breaks (1 to 1000).",
     "BreakInt", "BreakInterval"},
    {&S::BreakSync, "BreakSync", "trnyBreakSync", ptPick, "Break sync", "No", "@yesno",
     "Yes: breaks start at Break interval minutes past each hour. No: after every Break interval levels.",
     "BreakSync", "BreakSync"},
    {&S::AutoChop, "AutoChop", "trnyAutoChop", ptPick, "Auto chop", "No", "No|Equal|50/50",
     "Stops the tournament early when all remaining players are due equal payouts. The rest of the pool is split "
     "equally (Equal), or half equally and half by stacks (50/50).",
     "AutoChop", "AutoChop"},
    {&S::PlayerChopMax, "PlayerChopMax", "trnyPlayerChopMax", ptInt, "Player chop max", "0", "",
     "Players remaining (2 to the table size) who may agree to chop by ICM. 0: no chop.", "PlayerChop",
     "PlayerChopMax"},
    {&S::BringInPercent, "BringInPercent", "trnyBringInPercent", ptInt, "Bring-in percent", "30", "",
     "The Stud and Razz bring-in as a percentage (1 to 99) of the small bet.", "BringIn%", "BringInPercent"},
    {&S::Blinds, "Blinds", "trnyBlinds", ptBlinds, "Blinds schedule", "@blinds", "",
     "The schedule of blinds and antes, one level per item. In a Limit game the bets follow from it; Stud and Razz "
     "use only the ante and the bets.",
     "Blinds", "Blinds"},
    {&S::Payout, "Payout", "trnyPayout", ptPayout, "Payout structure", "@payout", "",
     "Payout percentages from first place for ranges of entrants (2 to 1000).", "Payout", "Payout"},
    {&S::PayoutFractions, "PayoutFractions", "trnyPayoutFractions", ptPick, "Payout fractions", "Yes", "@yesno",
     "Yes pays prizes in multiples of 0.01; No in whole numbers.", "PayoutFrc", "PayoutFractions"},
    {&S::PayoutTickets, "PayoutTickets", "trnyPayoutTickets", ptStr, "Payout tickets", "", "",
     "Comma-separated tickets paid to places 1, 2 and so on (satellites).", "PayoutTic", "PayoutTickets"},
    {&S::UnregLogout, "UnregLogout", "trnyUnregLogout", ptPick, "Unregister at logout", "No", "@yesno",
     "Yes unregisters a player who logs out before the start.", "UnregOut", "UnregLogout"},
    {&S::TableGraphic, "TableGraphic", "trnyTableGraphic", ptFile, "Table graphic", "", "",
     "The full path of a local image file for the tables. Blank: the system image.", "TableGr", "TableGraphic"},
    {&S::TableGraphicFinal, "TableGraphicFinal", "trnyTableGraphicFinal", ptFile, "Final table graphic", "", "",
     "The full path of the final-table image (multi-table tournaments). Blank: the table image.", "FTableGr",
     "TableGraphicFinal"},
    {&S::TableColorOn, "TableColorOn", "trnyTableColorOn", ptColor, "On-table text color", "", "",
     "The colour of text on the table (chip values). Blank: the system colour.", "OnColor", "TableColorOn"},
    {&S::TableColorOff, "TableColorOff", "trnyTableColorOff", ptColor, "Off-table text color", "", "",
     "The colour of text off the table (check boxes). Blank: the system colour.", "OffColor", "TableColorOff"},
    {&S::Note, "Note", "trnyNote", ptMemo, "Note", "", "",
     "The administrator's note, not shown to players, 500 characters at most.", "Note", "Note"},
    {&S::Status, nullptr, "trnyGameStatus", ptStr, "Status", "", "", "", "Status", "Status"},
};

// Guards the literal 74 used twice in the constructor, as the index of Status and as the end of
// the list loop. Adding or removing a row stops the build here until those numbers are adjusted as
// well. It checks the count only, not the order: Status must stay last, or its null stored name
// would reach PropertyList.
static_assert(sizeof(kDefs) / sizeof(kDefs[0]) == 75);

// Makes a choice text from a list of names plus an optional last one: "Limit Razz" and "Limit
// Stud" with the extra "Mixed" give "Limit Razz|Limit Stud|Mixed". The names themselves must not
// contain "|", since nothing here escapes it.
std::string Joined(const std::vector<std::string>& items, std::string_view extra) {
  std::string s;
  for (const auto& g : items) {
    // Tests the text built so far, so the first name gets no bar in front and each later one gets
    // exactly one.
    if (!s.empty()) s += "|";
    s += g;
  }
  // An empty extra adds nothing, not even a trailing bar. The bar is added without looking at s,
  // which relies on the list holding at least one name, as the game list does.
  if (!extra.empty()) s += "|" + std::string(extra);
  return s;
}

}  // namespace

// The list is built at the first call and shared by later ones. C++ makes that first construction
// safe between threads, and the list is const afterwards, so callers may keep the reference
// instead of copying it.
const std::vector<std::string>& TrnyGameNames() {
  // These spellings are setting values as well as labels. The default of GameType, "No Limit
  // Hold'em", is the third name here and must match it character for character, so a renamed game
  // needs the same change in that row. The order here is also the order of the choices.
  static const std::vector<std::string> names = {
      "Limit Hold'em", "Pot Limit Hold'em", "No Limit Hold'em", "Pot Limit 6+Hold'em", "No Limit 6+Hold'em",
      "Limit Omaha", "Pot Limit Omaha", "No Limit Omaha", "Limit Omaha Hi-Lo", "Pot Limit Omaha Hi-Lo",
      "No Limit Omaha Hi-Lo", "Limit Omaha-5", "Pot Limit Omaha-5", "No Limit Omaha-5", "Limit Omaha-5 Hi-Lo",
      "Pot Limit Omaha-5 Hi-Lo", "No Limit Omaha-5 Hi-Lo", "Limit Omaha-6", "Pot Limit Omaha-6", "No Limit Omaha-6",
      "Limit Omaha-6 Hi-Lo", "Pot Limit Omaha-6 Hi-Lo", "No Limit Omaha-6 Hi-Lo", "Limit Courchevel",
      "Pot Limit Courchevel", "No Limit Courchevel", "Limit Courchevel Hi-Lo", "Pot Limit Courchevel Hi-Lo",
      "No Limit Courchevel Hi-Lo", "Limit Razz", "Limit Stud", "Limit Stud Hi-Lo"};
  return names;
}

// Works in two passes: every record is initialised first, then its address is entered in the
// lists. Those addresses lie inside this object, which fits with the class forbidding copies.
TTrnySettings::TTrnySettings() {
  // Runs over all 75 rows, Status included, so Status also gets its kind, key and label although
  // it is not in PropertyList. TrnyRightsKeys needs that key and label.
  for (const TPropDef& d : kDefs) {
    // Copied into a std::string so that == compares characters; on the bare char pointers it would
    // compare addresses. The copy can then be replaced by the longer text.
    std::string def = d.Default;
    // Only the Blinds row has this marker and only the Payout row has the next one. The record
    // receives the full structure text as its default and never sees the marker.
    if (def == "@blinds") def = std::string(DefaultBlindLevels);
    if (def == "@payout") def = std::string(DefaultPayouts);
    std::string choices = d.Choices;
    // Once replaced, the text is "Yes|No", which equals neither of the markers tested below, so
    // the tests can follow one another without else.
    if (choices == "@yesno") choices = "Yes|No";
    // Used by MixedList alone. "Mixed" is left out, so a mix is not offered itself as one of its
    // games. The comparison takes the whole text, so "@gamesmixed" does not match here.
    if (choices == "@games") choices = Joined(TrnyGameNames(), "");
    // Used by GameType alone: the 32 games with "Mixed" as the 33rd and last choice.
    if (choices == "@gamesmixed") choices = Joined(TrnyGameNames(), "Mixed");
    (this->*d.Field).Init(d.Type, d.AdminKey, d.Label, def, choices, d.Help);
  }
  // Grid and API lists: Name, Status, then rows 2..74.
  const TPropDef& status = kDefs[74];
  // Stops before Status at index 74. In PropertyList a record's position equals its row index; in
  // the other two lists each row after the first sits one place later. Creator, row 1, is at 1 in
  // PropertyList and at 2 in GridList; Note, row 73, is at 73 and 74.
  for (size_t i = 0; i < 74; ++i) {
    const TPropDef& d = kDefs[i];
    // The three calls pass the address of the same record and differ only in the name, so the
    // lists are three ways to one setting and not three sets of values.
    PropertyList.Add(d.Stored, &(this->*d.Field));
    GridList.Add(d.Grid, &(this->*d.Field));
    APIList.Add(d.Api, &(this->*d.Field));
    // True once, just after the tournament's name was added, which puts Status at position 1.
    // Testing for it later would move it down the grid and the API order.
    if (i == 0) {
      GridList.Add(status.Grid, &(this->*status.Field));
      // Added at the same point as in GridList, so a given position means the same record in both
      // lists.
      APIList.Add(status.Api, &(this->*status.Field));
    }
  }
}

// Uses the Default held by each record, where the markers are already expanded, so Blinds and
// Payout return to full texts. GameID is among the records reset and its default is empty: a
// caller that wants to keep the name has to set it again afterwards. Status keeps its value.
void TTrnySettings::ResetDefaults() {
  for (size_t i = 0; i < PropertyList.Count(); ++i) PropertyList.Objects(i)->Value = PropertyList.Objects(i)->Default;
}

// Builds a complete temporary table on each call, because keys and labels are read from
// initialised records. The pairs own their strings, so the result stays valid after the table is
// gone.
std::vector<std::pair<std::string, std::string>> TrnyRightsKeys() {
  TTrnySettings s;
  std::vector<std::pair<std::string, std::string>> keys;
  // The first pair is "trnyGameID" with "Name" and the last one from this loop is "trnyNote" with
  // "Note".
  for (size_t i = 0; i < s.PropertyList.Count(); ++i)
    keys.emplace_back(s.PropertyList.Objects(i)->AdminKey, s.PropertyList.Objects(i)->PropLabel);
  // Taken from the field itself, since PropertyList does not hold it. Walking GridList instead
  // would include Status, but in second place rather than at the end.
  keys.emplace_back(s.Status.AdminKey, s.Status.PropLabel);
  return keys;
}
