// The ring property table: its records and lists, Validate's two chains with
// every message and the rake-row quirk, LoadFrom's status texts, and a
// SaveTo / LoadFrom round trip through a table.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "server/core/money.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "shared/json_text.h"

namespace {

// A table that passes every rule, changed by the case's pairs.
std::string ValidateWith(const std::map<std::string, std::string>& values, bool strict = true) {
  // Each call builds fresh settings, so no case sees another's changes. The name is filled in
  // before the pairs are applied, and a pair can still replace it: Name set to an empty text gets
  // "No table name specified".
  TRingSettings s;
  s.GameID.Value = "Table 1";
  for (const auto& [name, value] : values) {
    // The lists hand out pointers to the records inside s, so writing Value through p changes what
    // Validate reads. The API list is asked first and the property list second, which lets a case
    // use a name from either list.
    TRingProp* p = s.APIList.Find(name);
    if (!p) p = s.PropertyList.Find(name);
    // A misspelt name must not pass unnoticed, since the table would then be checked without the
    // change. ADD_FAILURE marks the test failed and goes on, and unlike the ASSERT macros it may
    // stand in a function that returns a value; the else keeps the null pointer from being used.
    if (!p) ADD_FAILURE() << "no property " << name;
    else p->Value = value;
  }
  return s.Validate(strict);
}

// One row of the rule table: the pairs to apply and the exact text Validate must answer. An empty
// message means that the settings are accepted.
struct Case {
  std::map<std::string, std::string> values;
  std::string message;
};

}  // namespace

// Pins the names and order of the three lists as well as some defaults. The counts alone would not
// notice two entries changing places, so the first, a middle and the last property are checked by
// index; index 48 is the last of 49.
TEST(RingSettings, NewTableHasThePropertyDefaultsAndLists) {
  TRingSettings s;
  EXPECT_EQ(s.Seats.Value, "9");
  EXPECT_EQ(s.SmallestChip.Value, "0.01");
  EXPECT_EQ(s.PropertyList.Count(), 49u);
  EXPECT_EQ(s.GridList.Count(), 49u);
  EXPECT_EQ(s.APIList.Count(), 50u);
  EXPECT_EQ(s.PropertyList.Names(0), "GameID");
  EXPECT_EQ(s.PropertyList.Names(8), "Private");
  EXPECT_EQ(s.PropertyList.Names(48), "Note");
  EXPECT_EQ(s.GridList.Names(0), "Name");
  EXPECT_EQ(s.GridList.Names(1), "Status");
  // IndexOf answers -1 for a name the list lacks. The grid has no StartCode column but does have
  // Status.
  EXPECT_EQ(s.GridList.IndexOf("StartCode"), -1);
  EXPECT_EQ(s.APIList.Names(2), "Creator");
  // Comparing addresses proves that the API name leads to the very record Validate and SaveTo work
  // on, though the name differs from the member's: TimeBank is the API's word for BankClock.
  EXPECT_EQ(s.APIList.Find("DupeIPs"), &s.AllowDupeIPs);
  EXPECT_EQ(s.APIList.Find("TimeBank"), &s.BankClock);
  EXPECT_EQ(s.AutoStart.PickList, "Yes|No");
  // The 30 characters are "Limit Hold'em" (13), the separator (1) and the first 16 characters of
  // the second name, so this checks both the order of the choices and the "|" between them.
  EXPECT_EQ(s.GameType.PickList.substr(0, 30), "Limit Hold'em|Pot Limit Hold'e");
  // The choices for a mix must not offer "Mixed" itself, or a mix could contain a mix.
  EXPECT_EQ(s.MixedList.PickList.find("Mixed"), std::string::npos);
  EXPECT_EQ(s.Status.AdminKey, "ringGameStatus");
  EXPECT_EQ(s.DisconBank.AdminKey, "ringDisBank");
}

// Each chain stops at its first failing rule, and a failure in the second chain replaces the
// answer of the first. A name with a leading space gets the name message alone, but together with
// a Turn Clock of 5 it gets the Turn Clock message.
TEST(RingSettings, ValidateAnswersTheFirstFailingRuleOfEachChain) {
  // A stud table that passes every rule, for cases that break one thing at a time. It needs 8
  // seats because 9 are too many for stud, a non-zero ante, and a bring-in from the ante up to
  // less than the small bet: 1 <= 5 < 10.
  const std::map<std::string, std::string> stud = {{"Game", "Limit Stud"}, {"Seats", "8"}, {"Ante", "1"},
                                                   {"BringIn", "5"},       {"SmallBet", "10"}, {"BigBet", "20"}};
  // The base is taken by value, so stud itself stays unchanged. A pair in more replaces the one of
  // the same name in base, which a plain initializer list with the name given twice would not do.
  auto with = [](std::map<std::string, std::string> base, const std::map<std::string, std::string>& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
  };
  // Many rows set neighbouring properties so that the intended rule is the first to fail. With a
  // Smallest Chip of 25, blinds and bets become 25/50 and 50/100, so that a minimum buy-in of 410,
  // which is 16 x 25 plus 10, is what fails. The form of a text can count too: a Smallest Chip of
  // "1" passes and "1.00" does not. In the rake rows "5,-2,101,5", the -2 is followed by another
  // failing row, 101, whose message takes its place; the passing 5 after it then ends the check
  // with that message.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"Name", " Table"}}, "Table name cannot have leading or trailing spaces"},
      {{{"Name", " Table"}, {"TurnClock", "5"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"Name", ""}}, "No table name specified"},
      {{{"Name", "*"}}, "Invalid table name specified"},
      {{{"Name", "A\tB"}}, "Invalid table name specified"},
      {{{"Name", std::string(41, 'x')}}, "Table name cannot exceed 40 characters in length"},
      {{{"Name", std::string(40, 'x')}}, ""},
      {{{"Description", std::string(501, 'd')}}, "Description cannot exceed 500 characters"},
      {{{"Note", std::string(501, 'n')}}, "Note cannot exceed 500 characters"},
      {{{"MixedHands", "1001"}}, "Mixed Hands must be from 0 to 1000"},
      {{{"MixedHands", "1.5"}}, "Mixed Hands must be from 0 to 1000"},
      {with(stud, {{"Game", "Mixed"}, {"MixedList", "Limit Stud"}}),
       "Mixed property must contain at least 2 games when Game type is set to Mixed"},
      {{{"MixedList", "Limit Razz"}}, "Mixed property must be blank when Game type is not set to Mixed"},
      {{{"Game", "no limit hold'em"}}, "Invalid Game Type specified"},
      {{{"Private", "Yes"}}, "Private setting must be \"No\" if password is blank"},
      {{{"PW", "x"}, {"PermPlay", "vip"}}, "Play permission must be blank if password is set"},
      {{{"PermObserve", "vip"}}, "Observe permission must be blank if play permission is blank"},
      {{{"PermVisible", "a b"}}, "Invalid visible permission"},
      {{{"PermVisible", "-vip"}}, ""},
      {{{"PermPlay", "vip!"}}, "Invalid play permission"},
      {{{"PermPlay", "vip"}, {"PermObserve", "x y"}}, "Invalid observe permission"},
      {{{"PermPlayerChat", "a-b"}}, "Invalid chat permission"},
      {{{"PermObserverChat", "a-b"}}, "Invalid chat permission"},
      {{{"Seats", "11"}}, "Seat count must be from 2 to 10"},
      {with(stud, {{"Game", "Mixed"}, {"MixedList", "Limit Stud, Limit Razz"}, {"Seats", "9"}}),
       "Seat count cannot exceed 8 for Stud and Razz games"},
      // Chain 2 is read after a chain-1 failure and its failure wins.
      {{{"Game", "Mixed"}, {"MixedList", "Limit Stud, Limit Razz"}, {"Seats", "9"}},
       "Ante cannot be 0 in Stud or Razz games"},
      {{{"Game", "Pot Limit Omaha-5"}, {"Seats", "10"}}, "Seat count cannot exceed 9 for Omaha-5 games"},
      {{{"Game", "Pot Limit Omaha-6"}, {"Seats", "8"}}, "Seat count cannot exceed 7 for Omaha-6 games"},
      {{{"Game", "Pot Limit Courchevel"}, {"Seats", "10"}}, "Seat count cannot exceed 9 for Courchevel games"},
      {{{"StartMin", "10"}}, "Start minimum must be from 2 to the seat count"},
      {{{"StartCode", "1000000"}}, "Start code must be a number from 0 to 999999"},
      {{{"SmallestChip", "1.00"}}, "Invalid Smallest Chip value"},
      {{{"SmallestChip", "1"}}, ""},
      {{{"SmallestChip", "25"}, {"SmallBlind", "25"}, {"BigBlind", "50"}, {"SmallBet", "50"}, {"BigBet", "100"}}, ""},
      {{{"SmallestChip", "25"}, {"SmallBlind", "25"}, {"BigBlind", "50"}, {"SmallBet", "50"}, {"BigBet", "100"},
        {"BuyInMin", "410"}},
       "Min Buy-in must be a multiple of Smallest Chip value"},
      {{{"BuyInMin", "0.05"}}, "Min Buy-in must be at least 0.10"},
      {{{"BuyInMin", "1000000001"}}, "Min Buy-in cannot exceed 1 billion"},
      {{{"BuyInMax", "0"}}, "Max Buy-in must be at least 0.10"},
      {{{"BuyInMax", "1000000001"}}, "Max Buy-in cannot exceed 1 billion"},
      {{{"BuyInMax", "300"}}, "Max Buy-in cannot be less than Min Buy-in"},
      {{{"SmallestChip", "1"}, {"BuyInMax", "2000.50"}}, "Max Buy-in must be a multiple of Smallest Chip value"},
      {{{"BuyInDef", "100"}}, "Default Buy-in outside of Min to Max range"},
      {{{"SmallestChip", "1"}, {"BuyInDef", "1200.50"}}, "Default Buy-in must be a multiple of Smallest Chip value"},
      {{{"RakePercent", "-1"}}, "Rake cannot be less than 0"},
      {{{"RakeCap", "1000000001"}}, "Rake Cap cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"RakeCap", "0.5"}}, "Rake Cap must be a multiple of Smallest Chip value"},
      // The rake-row quirk: a failing row followed by a passing one answers
      // at once, chain 2 unread; a failure in the last row lets chain 2 speak.
      {{{"RakePercent", "5,101,5"}, {"TurnClock", "5"}}, "Rake cannot exceed 100"},
      {{{"RakePercent", "5,-2,101,5"}}, "Rake cannot exceed 100"},
      {{{"RakePercent", "5,5,5,5,5,5,5,5,101"}, {"TurnClock", "5"}}, "Turn Clock must be from 10 to 120 seconds"},
      {{{"RakePercent", "5,5,5,5,5,5,5,5,101"}}, "Rake cannot exceed 100"},
      {{{"TurnWarning", "30"}}, "Time Warning must less than the Turn Clock value"},
      {{{"TurnWarning", "4"}}, "Time Warning must be at least 5 seconds"},
      {{{"TimeBank", "601"}}, "Time Bank must be from 0 to 600 seconds"},
      {{{"DisconBank", "181"}}, "Disconnect Bank must be from 0 to 180 seconds"},
      {{{"BankReset", "-1"}}, "Time Bank Reset must be from 0 to 999999 hands"},
      {{{"RatholeMinutes", "1000000"}}, "Rathole minutes must be from 0 to 999999"},
      {{{"SitoutMinutes", "0"}}, "Sitout minutes must be from 1 to 120"},
      {{{"Game", "Limit Hold'em"}, {"RunItTwice", "Yes"}}, "Run It Twice only allowed in Pot Limit and No Limit games"},
      {with(stud, {{"AllowStraddle", "Yes"}}), "Straddle option only available in Hold'em/Omaha/Courchevel"},
      {{{"Game", "Mixed"}, {"MixedList", "Limit Stud, Limit Razz"}, {"Seats", "8"}, {"AllowStraddle", "Yes"}},
       "Straddle option only available in Hold'em/Omaha/Courchevel"},
      {{{"Game", "No Limit 6+Hold'em"}, {"AllowStraddle", "Yes"}, {"Ante", "5"}}, "Straddle not allowed in 6+Hold'em game"},
      {{{"SmallBlind", "0"}}, "Small Blind must be greater than 0 chips in PL/NL/CL games"},
      {{{"SmallBlind", "1000000001"}}, "Small Blind cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"SmallBlind", "10.50"}}, "Small Blind must be a multiple of Smallest Chip value"},
      {{{"BigBlind", "0"}}, "Big Blind must be greater than 0 chips in PL/NL/CL games"},
      {{{"BigBlind", "1000000001"}}, "Big Blind cannot exceed 1 billion"},
      {{{"BigBlind", "5"}}, "Big Blind cannot be less than Small Blind"},
      {{{"SmallestChip", "1"}, {"BigBlind", "20.50"}}, "Big Blind must be a multiple of Smallest Chip value"},
      {{{"Game", "No Limit 6+Hold'em"}, {"SmallBlind", "0"}, {"BigBlind", "0"}, {"Ante", "5"}}, ""},
      {{{"Game", "Limit Hold'em"}, {"SmallBet", "0"}}, "Small Bet must be greater than 0 chips in limit games"},
      {{{"SmallBet", "1000000001"}}, "Small Bet cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"SmallBet", "20.50"}}, "Small Bet must be a multiple of Smallest Chip value"},
      {{{"Game", "Limit Hold'em"}, {"BigBet", "0"}}, "Big Bet must be greater than 0 chips in limit games"},
      {{{"BigBet", "1000000001"}}, "Big Bet cannot exceed 1 billion"},
      {{{"BigBet", "10"}}, "Big Bet cannot be less than Small Bet"},
      {{{"SmallestChip", "1"}, {"BigBet", "40.50"}}, "Big Bet must be a multiple of Smallest Chip value"},
      {{{"Ante", "-1"}}, "Ante cannot be less than 0 chips"},
      {with(stud, {{"Ante", "0"}}), "Ante cannot be 0 in Stud or Razz games"},
      {{{"Game", "No Limit 6+Hold'em"}}, "Ante cannot be 0 in 6+Hold'em games"},
      {{{"Game", "Mixed"}, {"MixedList", "No Limit 6+Hold'em, No Limit Hold'em"}},
       "Ante cannot be 0 in 6+Hold'em games"},
      {{{"Game", "Limit Hold'em"}, {"Ante", "5"}},
       "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games"},
      {{{"Game", "Limit Hold'em"}, {"Ante", "5"}, {"AnteAll", "Yes"}}, ""},
      {{{"Ante", "1000000001"}, {"AnteAll", "Yes"}}, "Ante cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"Ante", "0.50"}, {"AnteAll", "Yes"}}, "Ante must be a multiple of Smallest Chip value"},
      {stud, ""},
      {with(stud, {{"Ante", "5"}, {"BringIn", "10"}, {"SmallBet", "10"}}),
       "Bring-in must be less than Small Bet and greater than or equal to Ante"},
      {{{"BringIn", "1000000001"}}, "Bring-in cannot exceed 1 billion"},
      {{{"SmallestChip", "1"}, {"BringIn", "0.50"}}, "Bring-in must be a multiple of Smallest Chip value"},
      {{{"Game", "Cap Limit Hold'em"}, {"CapLimit", "10"}}, "Cap Limit cannot be less than the Big Blind"},
      {{{"Game", "Cap Limit Hold'em"}, {"CapLimit", "400"}}, ""},
      {{{"Game", "Cap Limit Hold'em"}, {"BigBlind", "20"}, {"CapLimit", "1000000001"}},
       "Cap Limit cannot exceed 1 billion"},
      {{{"Game", "Cap Limit Hold'em"}, {"SmallestChip", "1"}, {"CapLimit", "400.50"}},
       "Cap Limit must be a multiple of Smallest Chip value"},
      {{{"TableGraphic", "/no/such/table.png"}}, "Table graphic file not found"},
  };
  for (const auto& c : cases) {
    std::string what;
    // The label names the pairs of the failing row. Values are cut to 20 characters because some
    // are 501 long and would bury the message.
    for (const auto& [k, v] : c.values) what += k + "=" + v.substr(0, 20) + " ";
    EXPECT_EQ(ValidateWith(c.values), c.message) << what;
  }
  // The same missing graphic that is refused in the table above passes when strict is false, so
  // the check for the file belongs to the strict run. Settings accepted with false may still be
  // refused with true.
  EXPECT_EQ(ValidateWith({{"TableGraphic", "/no/such/table.png"}}, false), "");
}

// The cases that need real tables get the ring fixture. They have a suite name of their own
// because GoogleTest does not allow TEST and TEST_F in one suite.
class RingSettingsTable : public RingFixture {};

// Texts go from one settings object through SaveTo into a table, and LoadFrom turns the table's
// values back into texts in a second object. A property that either direction forgets shows up as
// a default in the second object, which is why so many values here differ from the defaults, such
// as 8 seats instead of 9.
TEST_F(RingSettingsTable, SaveToThenLoadFromGivesTheSameTexts) {
  TRingSettings a;
  a.GameID.Value = "Main/1";
  a.Creator.Value = "admin";
  a.Description.Value = "Friendly <b>game</b>";
  a.AutoStart.Value = "No";
  a.GameType.Value = "Mixed";
  // Three irregular entries in one text: wrong letter case, a double space and an unknown game.
  // The table keeps the two known games in their proper spelling and drops the third, so the game
  // count below is 2.
  a.MixedList.Value = "limit stud,  Limit Razz, nonsense";
  a.MixedHands.Value = "6";
  a.Password.Value = "pw";
  a.PrivateGame.Value = "Yes";
  a.Seats.Value = "8";
  a.StartMin.Value = "3";
  a.StartCode.Value = "1234";
  a.PrimaryCurrency.Value = "No";
  a.SmallestChip.Value = "0.25";
  a.BuyInMin.Value = "100.50";
  a.RakePercent.Value = "5,5,4";
  a.RakeCap.Value = "1,2";
  a.TurnClock.Value = "20";
  a.BankSync.Value = "No";
  a.Ante.Value = "1.25";
  a.TableColorOn.Value = "#FF0000";
  a.Note.Value = "note";
  // The table starts with another name, so the GameID check below shows that SaveTo carries the
  // name over too.
  TRingGame g("x", "");
  a.SaveTo(g);
  EXPECT_EQ(g.GameID(), "Main/1");
  EXPECT_EQ(g.MixedList(), "Limit Stud, Limit Razz");
  EXPECT_EQ(g.GameListCount(), 2);
  // Money is held in ten-thousandths of a chip: 0.25 x 10000 = 2500.
  EXPECT_EQ(g.SmallestChip(), 2500);
  TRingSettings b;
  b.LoadFrom(g);
  // Both objects build their lists in the same order, so one index reaches the same property in
  // each, and the name in the failure text tells which one differs.
  for (size_t i = 0; i < a.PropertyList.Count(); ++i) {
    const std::string& name = a.PropertyList.Names(i);
    std::string want = a.PropertyList.Objects(i)->Value;
    // This is the one property whose text is not expected back as typed, since the table returns
    // the tidied list of games.
    if (name == "MixedList") want = "Limit Stud, Limit Razz";
    if (name == "BuyInMin") want = "100.50";
    EXPECT_EQ(b.PropertyList.Objects(i)->Value, want) << name;
  }
  // Status is not among the 49 properties, so the loop does not cover it. LoadFrom derives it from
  // the table, which has not been started here.
  EXPECT_EQ(b.Status.Value, "Offline");
}

// A seat count of 6.5 is not rounded: SaveTo throws std::invalid_argument. Code that saves texts
// without checking them first has to be ready for the exception.
TEST_F(RingSettingsTable, SaveToRefusesAnIntegerThatIsNotWhole) {
  TRingSettings a;
  a.GameID.Value = "T";
  a.Seats.Value = "6.5";
  TRingGame g("T", "");
  EXPECT_THROW(a.SaveTo(g), std::invalid_argument);
}

TEST_F(RingSettingsTable, LoadFromStatusTexts) {
  TRingGame g("T", "");
  g.SetSeats(9);
  g.SetStartMin(4);
  // Five taken seats in four states. A paused or running table reports all 5. A waiting one splits
  // them: two playing and one skipping make 3 against the start minimum of 4, and the sitting-out
  // and reserved seats are the "+2".
  const TRingSeatStatus seated[] = {ssPlaying, ssSkip, ssPlaying, ssSitOut, ssReserved};
  for (int i = 0; i < 5; ++i) {
    // Seats are numbered from 1, so loop index 0 fills seat 1.
    g.Seat[static_cast<size_t>(i + 1)].Player = "P" + std::to_string(i);
    g.Seat[static_cast<size_t>(i + 1)].Status = seated[i];
  }
  // Seat counts such as Players() are answered from a published view, not from Seat itself, so
  // direct writes to Seat have to be published before they are counted.
  g.PublishSeats();
  struct {
    TRingStatus status;
    const char* text;
  } cases[] = {{rsClosed, "Offline"},         {rsPaused, "Paused: 5"},     {rsRunning, "Playing: 5"},
               {rsWaiting, "Waiting: 3/4 +2"}, {rsCloseNow, "Closing..."}, {rsCloseHand, "Closing..."}};
  for (const auto& c : cases) {
    // The status is set directly, so each text can be checked without starting the table and
    // steering its thread into that state.
    g.SetGameStatus(c.status);
    TRingSettings s;
    s.LoadFrom(g);
    EXPECT_EQ(s.Status.Value, c.text);
  }
  // The last case leaves the table at rsCloseHand; it is put back to closed before it goes out of
  // scope.
  g.SetGameStatus(rsClosed);
}

// The setters correct a bad value instead of refusing it, so that 2 <= StartMin <= Seats <= 10
// holds after each call here. The order of the calls matters, because each step starts from the
// values the one before it left.
TEST_F(RingSettingsTable, SettersKeepSeatsStartMinAndSmallestChipUsable) {
  TRingGame g("T", "");
  g.SetSeats(12);
  EXPECT_EQ(g.Seats(), 10);
  g.SetStartMin(11);
  EXPECT_EQ(g.StartMin(), 10);
  // Fewer seats pull the start minimum down as well: it stood at 10 and becomes 4. Otherwise the
  // table would wait for more players than it can seat.
  g.SetSeats(4);
  EXPECT_EQ(g.StartMin(), 4);
  g.SetStartMin(1);
  EXPECT_EQ(g.StartMin(), 2);
  // Zero becomes one whole chip, which is 10000 in money units, not the smallest unit of 1.
  g.SetSmallestChip(0);
  EXPECT_EQ(g.SmallestChip(), WholeMoney(1));
  EXPECT_EQ(ErrorsWith("Seats 12 out of range, set to 10"), 1);
  EXPECT_EQ(ErrorsWith("SmallestChip 0 is not above 0, set to 1"), 1);
}

TEST_F(RingSettingsTable, RightsKeysAreThePropertiesThenStatus) {
  TRightsKeys keys = RingRightsKeys();
  // The 49 properties plus Status make 50. This is an ASSERT because the lines below read index
  // 49, which a shorter list would not have.
  ASSERT_EQ(keys.size(), 50u);
  EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"ringGameID", "Name"}));
  EXPECT_EQ(keys[49], (std::pair<std::string, std::string>{"ringGameStatus", "Status"}));
}

// The first-run set-up seeds these auto-start tables; one refused table would
// stop the game server's start, so every one must pass the strict rules.
TEST(RingSettings, FirstRunTablesPassValidation) {
  // DV_SOURCE_DIR is set by the build, so the test reads the file from the source tree, wherever
  // the test program itself runs.
  std::string text = dvtest::ReadFile(std::string(DV_SOURCE_DIR) + "/scripts/first_run_tables.json");
  ASSERT_FALSE(text.empty());
  int tables = 0;
  // A simple scan instead of a full parse: each "{" is paired with the next "}" and the search
  // goes on after it. This works while the tables are flat objects; a nested object or a brace
  // inside a text value would cut a table short.
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t close = text.find('}', open);
    ASSERT_NE(close, std::string::npos);
    // The + 1 takes the closing brace along, so JSONToList gets a complete object.
    TStringList lines = JSONToList(text.substr(open, close - open + 1), false);
    TRingSettings s;
    for (size_t i = 0; i < lines.Count(); ++i) {
      // Only property names are accepted here, not the API's other spellings. An unknown name ends
      // the test at the ASSERT, before p is used. Properties the file leaves out keep their
      // defaults.
      TRingProp* p = s.PropertyList.Find(lines.Names(i));
      ASSERT_NE(p, nullptr) << lines.Names(i);
      p->Value = lines.ValueFromIndex(i);
    }
    EXPECT_EQ(s.Validate(true), "") << s.GameID.Value;
    EXPECT_EQ(s.AutoStart.Value, "Yes");
    ++tables;
  }
  // Without this count the test would also pass if the scan found no table at all. It has to be
  // changed together with the file when a table is added or removed.
  EXPECT_EQ(tables, 6);
}
