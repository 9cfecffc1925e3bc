// The tournament property table: the three lists with their names in order,
// the shared lists and default texts, the defaults as a new tournament gets
// them, the Yes/No fallbacks, SaveTo refusing a non-integer before it writes
// anything, cap-limit games kept out of the rotation, LoadFrom giving every
// value back and the Status texts, the Settings JSON and the rights keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/core/structure_text.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"

namespace {

// Names in the order PropertyList holds them, and in the order SettingsJSON writes them, since two
// tests compare against this one array. The loops use the literal 74, so a setting added or
// removed changes this array, kApi and the counts in the tests together.
const char* kStored[] = {
    "GameID", "Creator", "Description", "AutoStart", "GameType", "MixedList", "Shootout", "Password", "Private",
    "PermVisible", "PermRegister", "PermUnregister", "PermObserve", "PermPlayerChat", "PermObserverChat",
    "SuspendChatAllIn", "Seats", "MaxEntrants", "StartFull", "StartMin", "StartCode", "StartTime", "StartTimeHold",
    "RegMinutes", "LateRegMinutes", "LatePenalty", "MinPlayers", "RecurMinutes", "ResetSeconds", "MaxRuns",
    "NoShowMinutes", "PrimaryCurrency", "BuyIn", "Bounty", "PKOBounty", "EntryFee", "Ticket", "TicketRequired",
    "TicketFunded", "PrizeBonus", "MultiplyBonus", "StartingChips", "BonusTicket", "AddOnChips", "TurnClock",
    "TurnWarning", "BankClock", "BankSync", "BankReset", "DisconBank", "LevelDuration", "RebuyLevels", "Threshold",
    "MaxRebuys", "RebuyCost", "RebuyFee", "MaxReentries", "CanResign", "BreakTime", "BreakInterval", "BreakSync",
    "AutoChop", "PlayerChopMax", "BringInPercent", "Blinds", "Payout", "PayoutFractions", "PayoutTickets",
    "UnregLogout", "TableGraphic", "TableGraphicFinal", "TableColorOn", "TableColorOff", "Note"};

// Runs parallel to kStored but one place later from the second entry on, because Status is
// inserted at index 1: Creator is 1 there and 2 here. A few settings also carry a shorter name,
// such as PW for Password, Chips for StartingChips, TimeBank for BankClock and Level for
// LevelDuration.
const char* kApi[] = {
    "Name", "Status", "Creator", "Description", "Auto", "Game", "MixedList", "Shootout", "PW", "Private",
    "PermVisible", "PermRegister", "PermUnregister", "PermObserve", "PermPlayerChat", "PermObserverChat",
    "SuspendChatAllIn", "Seats", "MaxEntrants", "StartFull", "StartMin", "StartCode", "StartTime", "StartTimeHold",
    "RegMinutes", "LateRegMinutes", "LatePenalty", "MinPlayers", "RecurMinutes", "ResetSeconds", "MaxRuns",
    "NoShowMinutes", "PrimaryCurrency", "BuyIn", "Bounty", "PKOBounty", "EntryFee", "Ticket", "TicketRequired",
    "TicketFunded", "PrizeBonus", "MultiplyBonus", "Chips", "BonusTicket", "AddOnChips", "TurnClock", "TurnWarning",
    "TimeBank", "BankSync", "BankReset", "DisconBank", "Level", "RebuyLevels", "Threshold", "MaxRebuys", "RebuyCost",
    "RebuyFee", "MaxReentries", "CanResign", "BreakTime", "BreakInterval", "BreakSync", "AutoChop", "PlayerChopMax",
    "BringInPercent", "Blinds", "Payout", "PayoutFractions", "PayoutTickets", "UnregLogout", "TableGraphic",
    "TableGraphicFinal", "TableColorOn", "TableColorOff", "Note"};

TEST(TrnySettings, ListsHoldTheirNamesInOrder) {
  TTrnySettings s;
  ASSERT_EQ(s.PropertyList.Count(), 74u);
  for (size_t i = 0; i < 74; ++i) EXPECT_EQ(s.PropertyList.Names(i), kStored[i]) << i;
  ASSERT_EQ(s.APIList.Count(), 75u);
  for (size_t i = 0; i < 75; ++i) EXPECT_EQ(s.APIList.Names(i), kApi[i]) << i;
  ASSERT_EQ(s.GridList.Count(), 75u);
  EXPECT_EQ(s.GridList.Names(0), "Name");
  EXPECT_EQ(s.GridList.Names(1), "Status");
  // GridList keeps the positions of APIList but may use its own heading: index 20 is StartMin in
  // kApi and StartNow here, and index 64 is BringInPercent there and BringIn% here.
  EXPECT_EQ(s.GridList.Names(20), "StartNow");
  EXPECT_EQ(s.GridList.Names(64), "BringIn%");
  // The lists point at the members of this very object and hold no copies, so a value changed
  // through a list is the value SaveTo reads. The Yes/No test below depends on that.
  EXPECT_EQ(s.GridList.Objects(1), &s.Status);
  // The lookup ignores case, and it goes by the list name Private although the member is called
  // PrivateGame.
  EXPECT_EQ(s.PropertyList.Find("private"), &s.PrivateGame);
  // Status is left out of the stored names, so a search for it gives null rather than the member.
  EXPECT_EQ(s.PropertyList.Find("Status"), nullptr);
  EXPECT_EQ(s.DisconBank.AdminKey, "trnyDisBank");
  EXPECT_TRUE(s.BuyIn.isNum());
  EXPECT_TRUE(s.Seats.isNum());
  EXPECT_TRUE(s.AutoStart.isStr());
}

TEST(TrnySettings, SharedListsAndDefaultTexts) {
  ASSERT_EQ(TrnyGameNames().size(), 32u);
  EXPECT_EQ(TrnyGameNames().front(), "Limit Hold'em");
  EXPECT_EQ(TrnyGameNames().back(), "Limit Stud Hi-Lo");
  TTrnySettings s;
  // Mixed comes after the game names as the last choice; the six characters compared are the
  // separator and the word.
  EXPECT_EQ(s.GameType.PickList.substr(s.GameType.PickList.size() - 6), "|Mixed");
  EXPECT_EQ(s.MultiplyBonus.PickList, "Yes|No|Min");
  EXPECT_EQ(s.AutoChop.PickList, "No|Equal|50/50");
  EXPECT_EQ(s.Blinds.Default, DefaultBlindLevels);
  // The first 35 characters are exactly the first four levels, so the check pins the start of the
  // text without repeating the whole schedule.
  EXPECT_EQ(s.Blinds.Default.substr(0, 35), "10/20/0, 15/30/0, 25/50/0, 50/100/0");
  EXPECT_EQ(s.Payout.Default.substr(0, 28), "2-4, 100.00|5-7, 65.00, 35.0");
  EXPECT_EQ(s.Blinds.PropType, ptBlinds);
  for (size_t i = 0; i < s.PropertyList.Count(); ++i) EXPECT_FALSE(s.PropertyList.Objects(i)->Help.empty()) << i;
}

TEST(TrnySettings, DefaultsMakeANoLimitHoldemTournament) {
  TTrnySettings s;
  // SaveTo writes the GameID as well, so the settings get the tournament's own name before they
  // are saved into it.
  s.GameID.Value = "Sunday";
  TTournament t("Sunday", "");
  s.SaveTo(t);
  EXPECT_EQ(t.GameType(), "No Limit Hold'em");
  EXPECT_EQ(t.SeatsPerTable(), 9);
  EXPECT_EQ(t.MaxEntrants(), 9);
  EXPECT_EQ(t.StartingChips(), 1500);
  EXPECT_EQ(t.BuyIn(), WholeMoney(1500));
  EXPECT_EQ(t.TurnClock(), 30);
  EXPECT_EQ(t.LevelDuration(), 10u);
  EXPECT_TRUE(t.AutoStart());
  EXPECT_TRUE(t.PayoutFractions());
  EXPECT_EQ(t.StartTime(), "0000-00-00 00:00");
  // GameList is read directly here, unlike the values above that come through getters, so the test
  // holds the tournament's read lock while it looks. One plain game gives a rotation of one entry.
  TReadGuard g(t.TrnyLock());
  ASSERT_EQ(t.GameList.Count(), 1u);
  EXPECT_EQ(t.GameList[0], "No Limit Hold'em");
}

TEST(TrnySettings, YesNoFallbacks) {
  TTrnySettings s;
  s.GameID.Value = "T";
  // Only settings whose choices are exactly Yes and No get the bad word; MultiplyBonus, with its
  // third choice Min, keeps its default.
  for (size_t i = 0; i < s.PropertyList.Count(); ++i)
    if (s.PropertyList.Objects(i)->PickList == "Yes|No") s.PropertyList.Objects(i)->Value = "maybe";
  TTournament t("T", "");
  s.SaveTo(t);
  // A word that is neither Yes nor No has no common meaning: these five fall back to true and the
  // three after them to false, so the fallback belongs to each setting.
  EXPECT_TRUE(t.AutoStart());
  EXPECT_TRUE(t.StartFull());
  EXPECT_TRUE(t.PrimaryCurrency());
  EXPECT_TRUE(t.BankSync());
  EXPECT_TRUE(t.PayoutFractions());
  EXPECT_FALSE(t.Shootout());
  EXPECT_FALSE(t.PrivateGame());
  EXPECT_FALSE(t.CanResign());
  // Each word is the opposite of that setting's fallback, so the result can only come from reading
  // the word, and the odd capitals show that case does not matter.
  s.Shootout.Value = "YES";
  s.AutoStart.Value = "nO";
  s.SaveTo(t);
  EXPECT_TRUE(t.Shootout());
  EXPECT_FALSE(t.AutoStart());
}

TEST(TrnySettings, SaveToRefusesANonIntegerBeforeWritingAnything) {
  TTrnySettings s;
  s.GameID.Value = "Renamed";
  s.Note.Value = "changed";
  // TurnClock stands between GameID and Note in the list. Had SaveTo written each value as it
  // converted it, the tournament would already be renamed when the exception came.
  s.TurnClock.Value = "abc";
  TTournament t("Live", "");
  t.SetNote("kept");
  EXPECT_THROW(s.SaveTo(t), EConvertError);
  EXPECT_EQ(t.GameID(), "Live");
  EXPECT_EQ(t.Note(), "kept");
  s.TurnClock.Value = "3.5";
  EXPECT_THROW(s.SaveTo(t), EConvertError);
  // A leading plus sign is still an integer, while the fraction 3.5 was refused. The same settings
  // object can be saved again after a failed try.
  s.TurnClock.Value = "+40";
  EXPECT_NO_THROW(s.SaveTo(t));
  EXPECT_EQ(t.TurnClock(), 40);
  EXPECT_EQ(t.GameID(), "Renamed");
}

TEST(TrnySettings, RotationLeavesOutCapLimitGames) {
  TTrnySettings s;
  s.GameID.Value = "M";
  s.GameType.Value = "Mixed";
  // Four entries become two: limit razz gets its proper capitals, the cap-limit game is dropped,
  // the spaces before No Limit Omaha are trimmed, and the unknown name is dropped. The kept games
  // stay in the order given.
  s.MixedList.Value = "limit razz,Cap Limit Hold'em,  No Limit Omaha, nonsense";
  TTournament t("M", "");
  s.SaveTo(t);
  EXPECT_EQ(t.MixedList(), "Limit Razz, No Limit Omaha");
  TReadGuard g(t.TrnyLock());
  EXPECT_EQ(t.GameList.Count(), 2u);
}

TEST(TrnySettings, LoadFromGivesEveryValueBack) {
  TTrnySettings s;
  // A value of its kind for every setting, none of them the default.
  s.GameID.Value = "Round";
  s.Creator.Value = "bob";
  s.Description.Value = "<b>Big</b> \"one\"";
  s.AutoStart.Value = "No";
  s.GameType.Value = "Mixed";
  s.MixedList.Value = "Limit Razz, Limit Omaha";
  s.Shootout.Value = "Yes";
  s.Password.Value = "pw";
  s.PrivateGame.Value = "Yes";
  s.PermVisible.Value = "-VIP";
  s.PermObserve.Value = "Obs";
  s.PermPlayerChat.Value = "PC";
  s.PermObserverChat.Value = "OC";
  s.SuspendChatAllIn.Value = "Yes";
  s.Seats.Value = "8";
  s.MaxEntrants.Value = "32";
  s.StartFull.Value = "Yes";
  // This member is listed under the name StartMin, so that is the name a failure below would
  // print.
  s.StartNow.Value = "3";
  s.StartCode.Value = "4321";
  s.StartTime.Value = "2031-02-03 04:05";
  s.StartTimeHold.Value = "5";
  s.RegMinutes.Value = "-1";
  s.LatePenalty.Value = "-3";
  s.MinPlayers.Value = "4";
  s.RecurMinutes.Value = "1440";
  s.ResetSeconds.Value = "60";
  s.MaxRuns.Value = "7";
  s.NoShowMinutes.Value = "9";
  s.PrimaryCurrency.Value = "No";
  // Values are compared as text after the round trip, so money is given in the form LoadFrom
  // writes back, here with two decimals.
  s.BuyIn.Value = "12.50";
  s.Bounty.Value = "2";
  s.PKOBounty.Value = "Yes";
  s.EntryFee.Value = "1.25";
  s.Ticket.Value = "TK";
  s.TicketRequired.Value = "Yes";
  s.TicketFunded.Value = "Yes";
  s.PrizeBonus.Value = "100";
  s.MultiplyBonus.Value = "Min";
  s.StartingChips.Value = "3000";
  s.BonusTicket.Value = "BT";
  s.AddOnChips.Value = "500";
  s.TurnClock.Value = "20";
  s.TurnWarning.Value = "6";
  s.BankClock.Value = "90";
  s.BankSync.Value = "No";
  s.BankReset.Value = "50";
  s.DisconBank.Value = "30";
  s.LevelDuration.Value = "15";
  s.RebuyLevels.Value = "3";
  s.RebuyThreshold.Value = "1000";
  s.MaxRebuys.Value = "-1";
  s.RebuyCost.Value = "10";
  s.RebuyFee.Value = "0.50";
  s.MaxReentries.Value = "2";
  s.CanResign.Value = "Yes";
  s.BreakTime.Value = "5";
  s.BreakInterval.Value = "55";
  s.BreakSync.Value = "Yes";
  s.AutoChop.Value = "50/50";
  s.PlayerChopMax.Value = "3";
  s.BringInPercent.Value = "25";
  s.Blinds.Value = "5/10/1, 10/20/2";
  s.Payout.Value = "2-10, 100.00";
  s.PayoutFractions.Value = "No";
  s.PayoutTickets.Value = "A, B";
  s.UnregLogout.Value = "Yes";
  s.TableGraphic.Value = "/x/felt.png";
  s.TableGraphicFinal.Value = "/x/final.png";
  s.TableColorOn.Value = "#FFFFFF";
  s.TableColorOff.Value = "#000000";
  s.Note.Value = "line1\r\nline2";
  s.LateRegMinutes.Value = "30";
  TTournament t("Round", "");
  s.SaveTo(t);
  // A fresh object starts from the defaults, so a setting that LoadFrom failed to fill would show
  // its default instead of the value chosen above.
  TTrnySettings back;
  back.LoadFrom(t);
  for (size_t i = 0; i < s.PropertyList.Count(); ++i)
    EXPECT_EQ(back.PropertyList.Objects(i)->Value, s.PropertyList.Objects(i)->Value) << s.PropertyList.Names(i);
  // Status is not in PropertyList, so the loop passes it by and it needs its own check.
  EXPECT_EQ(back.Status.Value, "Offline");
}

TEST(TrnySettings, StatusTexts) {
  TTournament t("S", "");
  t.SetMaxEntrants(9);
  t.SetSeatsPerTable(9);
  t.SetMaxEntrants(9);
  TTrnySettings s;
  t.SetGameStatus(tsRegistering);
  // During the pre-registration period the count is shown as x; once the period ends, the number
  // of Waiting lines takes its place.
  t.SetPreRegPeriod(true);
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "Registered: x of 9");
  t.SetPreRegPeriod(false);
  {
    // The inner block releases the write lock before LoadFrom runs.
    TWriteGuard g(t.TrnyLock());
    t.Waiting.Add("Ann=No|0");
  }
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "Registered: 1 of 9");
  t.SetGameStatus(tsPlaying);
  // From here on the two numbers have other sources: 7 is the size of PlayerList and 20 is
  // Entrants, no longer Waiting and MaxEntrants. The asterisk appears only while LastGame is set.
  t.SetEntrants(20);
  t.SetLastGame(true);
  {
    TWriteGuard g(t.TrnyLock());
    for (int i = 0; i < 7; ++i) t.PlayerList.push_back(std::make_unique<TTourneyPlayer>("P" + std::to_string(i), 0));
  }
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "*Playing: 7 of 20");
  t.SetLastGame(false);
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "Playing: 7 of 20");
  t.SetGameStatus(tsPaused);
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "Paused: 7 of 20");
  t.SetGameStatus(tsBreak);
  s.LoadFrom(t);
  // A break and a sync have no text, and the empty result also shows that LoadFrom clears the
  // previous one.
  EXPECT_EQ(s.Status.Value, "");
  t.SetGameStatus(tsSync);
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "");
  t.SetGameStatus(tsStarting);
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "Starting: 20");
  t.SetGameStatus(tsClosing);
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "Closing...");
  t.SetGameStatus(tsResetting);
  s.LoadFrom(t);
  EXPECT_EQ(s.Status.Value, "Resetting");
  s.ResetDefaults();
  EXPECT_EQ(s.Status.Value, "Resetting") << "Status is never reset";
}

TEST(TrnySettings, SettingsJSONHoldsTheStoredNamesAsStrings) {
  TTrnySettings s;
  s.GameID.Value = "Quote \"me\"";
  std::string json = s.SettingsJSON();
  // With true the values keep their quotes, which lets the loop check that numbers such as Seats
  // are written as strings too; with false, below, the quotes are removed and the escaped ones
  // inside GameID restored.
  TStringList pairs = JSONToList(json, true);
  ASSERT_EQ(pairs.Count(), 74u);
  for (size_t i = 0; i < 74; ++i) {
    EXPECT_EQ(pairs.Names(i), kStored[i]);
    EXPECT_EQ(pairs.ValueView(i).front(), '"') << kStored[i];
  }
  EXPECT_EQ(json.find("\"Status\""), std::string::npos);
  EXPECT_EQ(JSONToList(json, false).Values("GameID"), "Quote \"me\"");
  EXPECT_EQ(JSONToList(json, false).Values("Seats"), "9");
}

TEST(TrnySettings, RightsKeysEndWithTheStatus) {
  auto keys = TrnyRightsKeys();
  ASSERT_EQ(keys.size(), 75u);
  // Each pair joins a rights key with the API name, so GameID appears as Name. Status comes last
  // here, after the 74 settings, whereas in APIList it is second.
  EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"trnyGameID", "Name"}));
  EXPECT_EQ(keys[73].first, "trnyNote");
  EXPECT_EQ(keys[74], (std::pair<std::string, std::string>{"trnyGameStatus", "Status"}));
}

}  // namespace
