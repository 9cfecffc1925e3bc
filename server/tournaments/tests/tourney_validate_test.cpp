// The tournament property table's validation: every rule answers its own
// message (typos kept), in order - a table of cases, each breaking one rule
// from an otherwise valid definition - and the edge cases that show the
// order and the readings (a name check before the seat check, MaxEntrants 0,
// a bounty equal to the buy-in, the ante test of stud games, strict image
// checks), plus the refusals that keep a definition from creating chips,
// failing SaveTo halfway or overrunning the prize table.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_settings.h"

namespace {

using Field = TTrnyProp TTrnySettings::*;
using S = TTrnySettings;

// One row of the rule table. Check turns it into a definition and returns what Validate answers.
// The first member prints with a failure, so a row added here needs a label that tells it apart
// from its neighbours.
struct Case {
  // A leading number is the rule's place in the order of checks, so "3 before 25" breaks both
  // rules and expects the message of the third. Only people read it; no code parses the number.
  const char* name;
  // The changes made to a default definition, as member pointer and text. A property left out
  // keeps its default. Some rows need extra pairs just to get past earlier rules: "48" sets
  // MaxEntrants to 18 because a shootout with the default count is already refused by rule 27.
  std::vector<std::pair<Field, std::string>> set;
  // The exact text Validate must return, misspellings included; empty means the definition is
  // accepted. Correcting the wording of a message therefore means changing it here as well.
  std::string want;
  // Passed straight to Validate. With false, a table graphic that does not exist is accepted: "91"
  // and "91 not strict" set the same path and differ only in this flag. The default lets the other
  // rows leave it out.
  bool strict = true;
};

// Builds a fresh settings object for each call, so no row sees what another one changed. Only the
// first broken rule is reported, which is why a row has to satisfy every rule that comes before
// its own.
std::string Check(const Case& c) {
  TTrnySettings s;
  // A new settings object has a blank name and would answer "No tournament name specified". The
  // name is set before the loop so that a row can still replace it, as "2" to "5" do with GameID.
  s.GameID.Value = "T1";
  // The pairs are applied in order, so a later pair for the same property would win. Values are
  // plain text, which lets Seats hold "x" until Validate reads it and answers with the seat count
  // rule.
  for (const auto& [f, v] : c.set) (s.*f).Value = v;
  return s.Validate(c.strict);
}

// One character over the limit of 500 that rules 20 and 21 set for Description and Note. It must
// stay above kCases: objects in one source file are initialised in the order of their definition,
// and the rows copy this string.
const std::string k501(501, 'x');
// Two levels with antes 5 and 10. Stud and Razz rows need them to get past rule 1, which refuses a
// zero ante; without them "29", "70" and "71" would get the ante message instead of their own.
const char* kStudBlinds = "10/20/5, 20/40/10";

// Boundary rows rest on the defaults, so changing a default can break them. With 9 seats, 909
// entrants is 101 tables, one over the limit in "28". With 1500 starting chips half is 750: a late
// penalty of 751 fails and 750 passes, while in "76" 100 times 8 minutes gives 800 and fails. The
// two rows with a bring-in of "abc" fix where that check sits: after the fractions rule, before
// the Starting Chips rule. "92 an existing file" needs /etc/hostname on the machine that runs the
// test.
const std::vector<Case> kCases = {
    {"defaults are valid", {}, ""},
    {"1 stud default blinds", {{&S::GameType, "Limit Stud"}}, "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
    {"1 six-plus zero ante", {{&S::GameType, "No Limit 6+Hold'em"}, {&S::Blinds, "10/20/5, 20/40/0"}},
     "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
    {"1 no level at all", {{&S::GameType, "Limit Razz"}, {&S::Blinds, ""}, {&S::Seats, "8"}, {&S::MaxEntrants, "8"}},
     "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games"},
    {"1 small/big counts the big blind as the ante",
     {{&S::GameType, "Limit Stud"}, {&S::Blinds, "10/20, 20/40"}, {&S::Seats, "8"}, {&S::MaxEntrants, "8"}}, ""},
    {"negative small blind", {{&S::Blinds, "10/20/0, -5/10/0"}}, "Invalid Small Blind"},
    {"negative big blind", {{&S::Blinds, "10/-20/0"}}, "Invalid Big Blind"},
    {"negative ante", {{&S::Blinds, "10/20/-1"}}, "Invalid Ante"},
    {"negative blind before the name", {{&S::Blinds, "10/20/-1"}, {&S::GameID, ""}}, "Invalid Ante"},
    {"2", {{&S::GameID, " T1"}}, "Tournament name cannot have leading or trailing spaces"},
    {"3", {{&S::GameID, ""}}, "No tournament name specified"},
    {"3 before 25", {{&S::GameID, ""}, {&S::Seats, "x"}}, "No tournament name specified"},
    {"4", {{&S::GameID, "*"}}, "Invalid tournament name specified"},
    {"4 control character", {{&S::GameID, "T\x01x"}}, "Invalid tournament name specified"},
    {"5", {{&S::GameID, std::string(41, 'n')}}, "Tournament name cannot exceed 40 characters in length"},
    {"5 counts characters", {{&S::GameID, std::string(20, 'n') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}}, ""},
    {"6", {{&S::PrivateGame, "Yes"}}, "Private setting must be \"No\" if password is blank"},
    {"7", {{&S::Password, "pw"}, {&S::PermUnregister, "VIP"}},
     "Register/unregister permissions must be blank if password is set"},
    {"8", {{&S::PermObserve, "VIP"}}, "Observe permission must be blank if register permission is blank"},
    {"9", {{&S::PermVisible, "bad token"}}, "Invalid visible permission"},
    {"10", {{&S::PermRegister, "a!"}}, "Invalid register permission"},
    {"11", {{&S::PermUnregister, "-"}}, "Invalid unregister permission"},
    {"12", {{&S::PermRegister, "VIP"}, {&S::PermObserve, "x y"}}, "Invalid observe permission"},
    {"13", {{&S::PermPlayerChat, "1234567890123456"}}, "Invalid chat permission"},
    {"14", {{&S::PermObserverChat, "--a"}}, "Invalid chat permission"},
    {"permission with a minus is fine", {{&S::PermObserverChat, "-123456789012345"}}, ""},
    {"15", {{&S::Ticket, "-abc"}}, "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)"},
    {"16", {{&S::BonusTicket, "b!"}}, "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)"},
    {"17", {{&S::Shootout, "Yes"}, {&S::BonusTicket, "BT"}}, "Bonus ticket not allowed in shootout tournament"},
    {"18", {{&S::TicketRequired, "Yes"}}, "Ticket Required must be No when Ticket is blank"},
    {"19", {{&S::TicketFunded, "yes"}}, "Ticket Funded must be No when Ticket is blank"},
    {"20", {{&S::Description, k501}}, "Description cannot exceed 500 characters"},
    {"21", {{&S::Note, k501}}, "Note cannot exceed 500 characters"},
    {"22", {{&S::GameType, "Mixed"}, {&S::MixedList, "Limit Omaha, Nonsense"}},
     "Mixed property must contain at least 2 games when Game type is set to Mixed"},
    {"23", {{&S::MixedList, "Limit Omaha"}}, "Mixed property must be blank when Game type is not set to Mixed"},
    {"24 case matters", {{&S::GameType, "no limit hold'em"}}, "Invalid Game Type specified"},
    {"24 cap-limit game", {{&S::GameType, "Cap Limit Hold'em"}}, "Invalid Game Type specified"},
    {"24 cap-limit game in the mix", {{&S::GameType, "Mixed"}, {&S::MixedList, "Cap Limit Hold'em, Limit Omaha"}},
     "Invalid Game Type specified"},
    {"mixed list of two games", {{&S::GameType, "Mixed"}, {&S::MixedList, "limit omaha, No Limit Hold'em"}}, ""},
    {"25", {{&S::Seats, "11"}}, "Seat count must be from 2 to 10"},
    {"25 not a number", {{&S::Seats, "x"}}, "Seat count must be from 2 to 10"},
    {"26", {{&S::MaxEntrants, "10"}}, "Max entrants must be a multiple of the seats per table setting"},
    {"26 not a number", {{&S::MaxEntrants, "nine"}}, "Max entrants must be a multiple of the seats per table setting"},
    {"MaxEntrants 0", {{&S::MaxEntrants, "0"}}, ""},
    {"27", {{&S::Shootout, "Yes"}}, "Max entrants cannot be less than twice the seats per table setting for shootout format"},
    {"28", {{&S::MaxEntrants, "909"}}, "Max entrants cannot exceed 100 times seats per table setting"},
    {"29", {{&S::GameType, "Limit Stud"}, {&S::Blinds, kStudBlinds}}, "Seat count cannot exceed 8 for Stud and Razz games"},
    {"29 mixed", {{&S::GameType, "Mixed"}, {&S::MixedList, "Limit Razz, Limit Omaha"}},
     "Seat count cannot exceed 8 for Stud and Razz games"},
    {"30", {{&S::GameType, "No Limit Omaha-5"}, {&S::Seats, "10"}, {&S::MaxEntrants, "10"}},
     "Seat count cannot exceed 9 for Omaha-5 games"},
    {"31", {{&S::GameType, "Pot Limit Omaha-6 Hi-Lo"}, {&S::Seats, "8"}, {&S::MaxEntrants, "8"}},
     "Seat count cannot exceed 7 for Omaha-6 games"},
    {"32", {{&S::GameType, "Limit Courchevel"}, {&S::Seats, "10"}, {&S::MaxEntrants, "10"}},
     "Seat count cannot exceed 9 for Courchevel games"},
    {"33", {{&S::StartNow, "10"}}, "The Start Now count cannot exceed the Seat count"},
    {"34", {{&S::StartCode, "1000000"}}, "Start code must be a number from 0 to 999999"},
    {"35", {{&S::StartTime, "2026-13-01 10:00"}}, "Start time must in the form: YYYY-MM-DD HH:MM"},
    {"36", {{&S::StartTimeHold, "16"}}, "Start time hold must be a number from 0 to 15"},
    {"37", {{&S::RegMinutes, "-2"}}, "Registration period must be from -1 to 999999 minutes"},
    {"37 not a number", {{&S::RegMinutes, "abc"}, {&S::StartTime, "2030-01-01 10:00"}},
     "Registration period must be from -1 to 999999 minutes"},
    {"38", {{&S::RegMinutes, "10"}}, "Registration period must be 0 when Start time is 0000-00-00 00:00"},
    {"39", {{&S::LateRegMinutes, "-1"}}, "Late registration must be from 0 to 999999 minutes"},
    {"40", {{&S::LateRegMinutes, "5"}, {&S::Shootout, "Yes"}, {&S::MaxEntrants, "18"}},
     "Late registration must be 0 for shootout tournaments"},
    {"41", {{&S::MinPlayers, "1001"}}, "Min Players must be a number from 2 to 1000"},
    {"42", {{&S::RecurMinutes, "-1"}}, "Recur minutes must be a number from 0 to 999999"},
    {"43", {{&S::ResetSeconds, "9"}}, "Reset seconds must be a number from 10 to 999999"},
    {"44", {{&S::MaxRuns, "1000000"}}, "Maximum runs must be a number from 0 to 999999"},
    {"45", {{&S::NoShowMinutes, "-5"}}, "No-show minutes must be a number from 0 to 999999"},
    {"46", {{&S::RebuyLevels, "1001"}}, "Rebuy levels must be a number from 0 to 1000"},
    {"47", {{&S::RebuyLevels, "2"}}, "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0"},
    {"48", {{&S::RebuyLevels, "2"}, {&S::MaxRebuys, "1"}, {&S::Shootout, "Yes"}, {&S::MaxEntrants, "18"}},
     "Rebuy levels must be 0 for shootout tournaments"},
    {"49", {{&S::RebuyThreshold, "1000000"}}, "Rebuy threshold must be a number from 0 to 999999"},
    {"50", {{&S::MaxRebuys, "-2"}}, "Max rebuys must be a number from -1 to 999999"},
    {"50 not a number", {{&S::MaxRebuys, "many"}}, "Max rebuys must be a number from -1 to 999999"},
    {"51", {{&S::MaxRebuys, "-1"}}, "Max rebuys must be 0 if Rebuy levels is 0"},
    {"52", {{&S::MaxReentries, "101"}}, "Max re-entries must be a number from 0 to 100"},
    {"53", {{&S::MaxReentries, "1"}, {&S::RebuyLevels, "2"}, {&S::MaxRebuys, "1"}},
     "Max re-entries must be 0 when rebuys are enabled"},
    {"54", {{&S::MaxReentries, "1"}}, "Max re-entries must be 0 when Late Registration is 0"},
    {"55", {{&S::BuyIn, "-1"}}, "Buy-in value cannot be less than 0"},
    {"55 not a number", {{&S::BuyIn, "abc"}}, "Buy-in value cannot be less than 0"},
    {"56", {{&S::BuyIn, "1000000000.01"}}, "Buy-in value cannot exceed 1 billion"},
    {"57", {{&S::EntryFee, "-0.01"}}, "Entry fee cannot be less than 0"},
    {"58", {{&S::EntryFee, "1000000001"}}, "Entry fee value cannot exceed 1 billion"},
    {"59", {{&S::Bounty, "-1"}}, "Bounty cannot be less than 0"},
    {"60", {{&S::Bounty, "1500.01"}}, "Bounty cannot exceed the Buy-in value"},
    {"60 bounty equal to the buy-in", {{&S::Bounty, "1500"}}, ""},
    {"61", {{&S::Bounty, "100"}, {&S::RebuyLevels, "2"}, {&S::MaxRebuys, "1"}}, "Bounty must be 0 in a rebuy tournament"},
    {"62", {{&S::Bounty, "100"}, {&S::Ticket, "TK"}}, "Bounty must be 0 when tickets are not required and not funded"},
    {"63", {{&S::PrizeBonus, "-1"}}, "Prize bonus cannot be less than 0"},
    {"64", {{&S::PrizeBonus, "1000000001"}}, "Prize bonus cannot exceed 1 billion"},
    {"65", {{&S::RebuyCost, "-1"}}, "Rebuy cost value cannot be less than 0"},
    {"66", {{&S::RebuyCost, "1000000001"}}, "Rebuy cost value cannot exceed 1 billion"},
    {"67", {{&S::RebuyFee, "-1"}}, "Rebuy fee cannot be less than 0"},
    {"68", {{&S::RebuyFee, "1000000001"}}, "Rebuy fee value cannot exceed 1 billion"},
    {"69", {{&S::PayoutFractions, "No"}, {&S::EntryFee, "1.50"}},
     "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, or Prize bonus have "
     "fractional values"},
    {"69 ignores the bounty", {{&S::PayoutFractions, "No"}, {&S::Bounty, "1.50"}}, ""},
    {"70", {{&S::GameType, "Limit Stud"}, {&S::Blinds, kStudBlinds}, {&S::Seats, "8"}, {&S::MaxEntrants, "8"},
            {&S::BringInPercent, "0"}},
     "Bring-in percent must be greater than 0"},
    {"71", {{&S::GameType, "Limit Razz"}, {&S::Blinds, kStudBlinds}, {&S::Seats, "8"}, {&S::MaxEntrants, "8"},
            {&S::BringInPercent, "100"}},
     "Bring-in percent must be less than 100"},
    {"bring-in of a flop game is not checked", {{&S::BringInPercent, "0"}}, ""},
    {"bring-in not a number after 71", {{&S::BringInPercent, "abc"}, {&S::StartingChips, "5"}},
     "Bring-in percent must be greater than 0"},
    {"bring-in not a number after 69", {{&S::BringInPercent, "abc"}, {&S::PayoutFractions, "No"}, {&S::BuyIn, "0.5"}},
     "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy fee, or Prize bonus have "
     "fractional values"},
    {"72", {{&S::StartingChips, "100001"}}, "Starting Chips must be from 10 to 100000"},
    {"73", {{&S::LatePenalty, "-100001"}}, "Late Penalty value is invalid"},
    {"73 not a number", {{&S::LatePenalty, "x"}}, "Late Penalty value is invalid"},
    {"74", {{&S::LatePenalty, "10"}}, "Late Penalty must be 0 when Late Registration is 0"},
    {"75", {{&S::LatePenalty, "751"}, {&S::LateRegMinutes, "5"}}, "Late penalty cannot exceed half of Starting Chips"},
    {"75 half exactly", {{&S::LatePenalty, "750"}, {&S::LateRegMinutes, "5"}}, ""},
    {"76", {{&S::LatePenalty, "-100"}, {&S::LateRegMinutes, "8"}},
     "Late penalty times Late registration cannot exceed half of Start Chips"},
    {"77", {{&S::AddOnChips, "200001"}}, "Add-on Chips must be from 0 to 200000"},
    {"78", {{&S::AddOnChips, "1000"}}, "Add-on Chips must be 0 if Rebuy Levels is 0"},
    {"79", {{&S::TurnClock, "5"}}, "Turn Clock must be from 10 to 120 seconds"},
    {"80", {{&S::TurnWarning, "30"}}, "Time Warning must less than the Turn Clock value"},
    {"81", {{&S::TurnWarning, "4"}}, "Time Warning must be at least 5 seconds"},
    {"82", {{&S::BankClock, "601"}}, "Time Bank must be from 0 to 600 seconds"},
    {"83", {{&S::DisconBank, "181"}}, "Disconnect Bank must be from 0 to 180 seconds"},
    {"84", {{&S::BankReset, "1000000"}}, "Time Bank Reset must be from 0 to 999999 hands"},
    {"85", {{&S::LevelDuration, "0"}}, "Level Duration must be from 1 to 1000 minutes"},
    {"86", {{&S::PlayerChopMax, "1"}}, "Invalid Player Chop Max value"},
    {"87", {{&S::PlayerChopMax, "10"}}, "Player Chop Max cannot exceed Seats per Table"},
    {"88", {{&S::AutoChop, "Equal"}, {&S::PlayerChopMax, "2"}}, "Player Chop Max must be 0 when Auto Chop is enabled"},
    {"89", {{&S::AutoChop, "50/50"}, {&S::PayoutTickets, "T1"}},
     "Cannot have payout tickets when Auto Chop or Player Chop Max is enabled"},
    {"90", {{&S::PlayerChopMax, "2"}, {&S::PKOBounty, "Yes"}}, "Player Chop Max must be 0 when PKO Bounty is enabled"},
    {"91", {{&S::TableGraphic, "/nonexistent/felt.png"}}, "Table graphic file not found"},
    {"91 not strict", {{&S::TableGraphic, "/nonexistent/felt.png"}}, "", false},
    {"92", {{&S::TableGraphicFinal, " /nonexistent/final.png "}}, "Final table graphic file not found"},
    {"92 an existing file", {{&S::TableGraphicFinal, " /etc/hostname "}}, ""},
    {"93", {{&S::BreakTime, "61"}}, "Break Time must be from 0 to 60 minutes"},
    {"94", {{&S::BreakSync, "Yes"}, {&S::BreakInterval, "60"}}, "Break Interval must be from 0 to 59 when Break Sync is true"},
    {"95", {{&S::BreakInterval, "0"}}, "Break Interval must be from 1 to 1000 when Break Sync is false"},
    {"96", {{&S::PayoutTickets, "T1, bad!"}}, "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)"},
    {"payout tickets with spaces", {{&S::PayoutTickets, " T1 ,T2,  T3"}}, ""},
    {"payout of more than 1000 places", {{&S::Payout, "2-4, 100.00|5-2000, 0.05x1001"}},
     "Payout structure cannot pay more than 1000 places"},
    {"payout of 1000 places", {{&S::Payout, "2-1000, 0.10x1000"}}, ""},
};

// Goes through the whole table in one test. The rows are independent of each other, so their order
// in the table matters to the reader only.
TEST(TrnyValidate, EveryRuleAnswersItsMessage) {
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every row
  // affected by a change in Validate.
  for (const Case& c : kCases) EXPECT_EQ(Check(c), c.want) << c.name;
}

// Shows that the name is the only thing missing from a new definition. Check cannot show this by
// itself, because it fills in a name before applying a row.
TEST(TrnyValidate, ANewTableWithoutANameAnswersTheNameRule) {
  TTrnySettings s;
  EXPECT_EQ(s.Validate(true), "No tournament name specified");
  // The same object is validated again after the change, so Validate has to read the current
  // values each time and may not keep its earlier answer.
  s.GameID.Value = "Sunday";
  EXPECT_EQ(s.Validate(true), "");
}

// Tries one odd text in one integer property at a time. Whether a text is accepted is left open;
// what is tested is that acceptance by Validate implies that SaveTo can apply it.
TEST(TrnyValidate, WhatPassesAlwaysApplies) {
  // For every integer setting and awkward texts: a definition that validates
  // never makes SaveTo throw halfway through a live tournament.
  const char* texts[] = {"abc", "", " 5", "5 ", "+5", "-0", "0x10", "1e3", "2147483648", "-2147483649", "7.0"};
  // Used only for the number of properties and their types; it is never changed. The index found
  // here is used on another object below, so every settings object must list its properties in the
  // same order.
  TTrnySettings probe;
  for (size_t i = 0; i < probe.PropertyList.Count(); ++i) {
    if (probe.PropertyList.Objects(i)->PropType != ptInt) continue;
    // The last integers lie just outside the signed 32-bit range, which ends at 2147483647 and
    // -2147483648. The other texts vary the spaces, sign, base, exponent and decimal point, where
    // two number readers can easily disagree.
    for (const char* text : texts) {
      // A new object for every text. If one were shared, a refused text left in an earlier
      // property would make Validate fail from then on, and SaveTo would no longer be reached.
      TTrnySettings s;
      // Without a name Validate would refuse every definition, the check on SaveTo would be
      // skipped each time and the test would pass without testing anything.
      s.GameID.Value = "T1";
      s.PropertyList.Objects(i)->Value = text;
      // The target is new as well, so values applied by an earlier SaveTo cannot affect this one.
      TTournament t("T1", "");
      // A refused text needs no further check, since the promise covers accepted definitions only.
      if (s.Validate(false).empty()) {
        // The failure text puts the value in quotes so that " 5" and "5 " can be told apart.
        EXPECT_NO_THROW(s.SaveTo(t)) << s.PropertyList.Names(i) << " = '" << text << "'";
      }
    }
  }
}

// Bad input must come back as a message, never as an exception. All the properties are bad at once
// here, unlike the test above, which changes one.
TEST(TrnyValidate, NeverRaisesForAnyValue) {
  // Every property set to text that is no number, no token and no date.
  TTrnySettings s;
  // The text contains the separators that blinds and payouts use (slash, minus, comma, bar and x),
  // so splitting it gives empty or meaningless pieces. The byte FF never occurs in valid UTF-8.
  // The slash also ends the hex escape; a hex digit in its place would be read as part of it.
  for (size_t i = 0; i < s.PropertyList.Count(); ++i) s.PropertyList.Objects(i)->Value = "\xFF/-,|x9";
  // Checks two things in one call: nothing is thrown, and the answer is not empty. Which rule
  // answers is left open, so reordering the rules does not break this test.
  EXPECT_NO_THROW({ EXPECT_NE(s.Validate(true), ""); });
}

}  // namespace
