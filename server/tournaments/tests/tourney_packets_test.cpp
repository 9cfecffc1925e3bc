// What a tournament shows, as a browser reads it: every packet is built on a
// fixture tournament, joined into JSON as the senders join it, and parsed by
// node's JSON.parse (support/packet_fields.mjs); the members node decodes are
// checked - the lobby line by status in the default and a custom language
// slot, its start time in UTC on both sides of a daylight-saving change
// (node converts the same local time in the same zone), the password marks
// and the mix letters, the TableInfo packet before and during a run with one
// value column counted in code points, the PlayerInfo packet and the console
// lists with finished players, the Waiting packet, and names holding quotes,
// backslashes and a closing script tag.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "server/core/game_types.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tests/support/fake_tourney_table.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

using TFields = std::map<std::string, std::string>;

// The shell runs cmd and only its standard output is collected. A failed popen gives an empty
// string and the exit status from pclose is dropped, so a caller notices a failed command by its
// missing output.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Each packet text (Name=Value lines) joined to JSON and parsed by node.
std::vector<TFields> NodeParse(const std::vector<std::string>& Packets) {
  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's packets.
  std::string file = std::filesystem::temp_directory_path() / ("dv_packets_" + std::to_string(::getpid()) + ".txt");
  {
    // The stream lives in its own block so that it is flushed and closed before node opens the
    // file.
    std::ofstream f(file, std::ios::binary);
    for (const auto& p : Packets) f << PacketToJSON(TStringList(p)) << "\n";
  }
  std::string out = RunCommand("node " DV_SOURCE_DIR "/server/tournaments/tests/support/packet_fields.mjs '" + file + "'");
  std::filesystem::remove(file);
  std::vector<TFields> records;
  size_t at = 0;
  while (at < out.size()) {
    size_t nl = out.find('\n', at);
    // On a last line without a newline nl is npos; nl - at is then a huge count that substr cuts
    // to the end of the text, and at moves to out.size(), which ends the loop.
    std::string line = out.substr(at, nl - at);
    at = nl == std::string::npos ? out.size() : nl + 1;
    // A line holding just "#" opens the next record; anything before the first one is dropped.
    // Records are matched to Packets by index, which is why the tests check r.size() or name the
    // slot by position.
    if (line == "#") {
      records.emplace_back();
    } else if (!records.empty()) {
      // Kept whole under the key "!", which lets a test ask with count("!") whether such a line
      // came back for its packet.
      if (line.starts_with("!")) records.back()["!"] = line;
      // Splitting at the first '=' leaves later ones in the value: "Desc=s:a=b" is stored as Desc
      // with "s:a=b".
      size_t eq = line.find('=');
      if (eq != std::string::npos) records.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return records;
}

// With no record back the result is an empty map, so a lookup yields an empty string and the
// caller's comparison fails instead of r[0] being read out of range.
TFields Parse(const std::string& Packet) {
  auto r = NodeParse({Packet});
  return r.empty() ? TFields{} : r[0];
}

// Decoded values carry a type mark: "s:" text, "n:" number, "a:" array, whose items are separated
// by the byte 0x1F. Another mark or a bare "a:" gives an empty vector. Empty items survive: "a:"
// followed by two separators gives three empty strings, as for the table numbers of three finished
// players.
std::vector<std::string> Items(const std::string& ArrayField) {
  std::vector<std::string> v;
  if (!ArrayField.starts_with("a:")) return v;
  std::string_view rest = std::string_view(ArrayField).substr(2);
  if (rest.empty()) return v;
  for (;;) {
    size_t us = rest.find('\x1f');
    v.emplace_back(rest.substr(0, us));
    if (us == std::string_view::npos) break;
    rest.remove_prefix(us + 1);
  }
  return v;
}

// Slot 1 serves as the custom language and gets just a few texts, so the tests can compare a
// translated label with ones the fixture leaves alone. Language texts and settings outlive a
// single tournament, so TearDown puts back what was changed; googletest calls it even after a
// fatal assertion.
class TourneyPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = LangVar(lkStatusOffline).Value(1, true);
    LangVar(lkStatusOffline).SetValue(1, "Hors ligne");
    LangVar(lkStatusPlaying).SetValue(1, "En jeu");
    LangVar(GameTypeKey(GameTypeIndex("No Limit Hold'em"))).SetValue(1, "Sans limite");
    LangVar(lkGameTournamentName).SetValue(1, "Nom du tournoi:");
  }
  void TearDown() override {
    for (TLangKey k : {lkStatusOffline, lkStatusPlaying, lkGameTournamentName, GameTypeKey(GameTypeIndex("No Limit Hold'em"))})
      LangVar(k).SetValue(1, "");
    Setting::SitAndGoTab.SetsValue(Setting::SitAndGoTab.Default());
  }
  std::string saved_;
};

// Puts the player straight into PlayerList under the write lock. Neither the entrant count nor a
// packet is touched here, so a test sets Entrants itself and rebuilds the packet before reading
// it.
void AddPlayer(TTournament& T, const std::string& Name, int64_t Chips, int Table, int Seat) {
  TWriteGuard g(T.TrnyLock());
  auto p = std::make_unique<TTourneyPlayer>(Name, 0);
  p->LastChips = Chips;
  p->TableNum = Table;
  p->SeatNum = Seat;
  T.PlayerList.push_back(std::move(p));
}

// Place later shows as the rank, and Removed decides between the words "Removed" and "Finished" in
// the chips column. Entries are shown in the order they were added, not sorted by place.
void AddFinished(TTournament& T, const std::string& Name, int Place, bool Removed) {
  TWriteGuard g(T.TrnyLock());
  auto p = std::make_unique<TTourneyPlayer>(Name, 0);
  p->Place = Place;
  p->Removed = Removed;
  T.FinishedList.push_back(std::move(p));
}

TEST_F(TourneyPackets, LobbyLineByStatusInTwoSlots) {
  TTournament t("Sunday", "");
  t.SetGameType("No Limit Hold'em");
  t.SetMaxEntrants(20);
  t.SetStartTime("0000-00-00 00:00");
  t.SetLobbyPacket();
  auto r = NodeParse({t.GetLobbyPacket(0), t.GetLobbyPacket(1)});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["Starts"], "s:Offline");
  EXPECT_EQ(r[1]["Starts"], "s:Hors ligne");
  EXPECT_EQ(r[0]["Game"], "s:" + GameTypeText("No Limit Hold'em", 0));
  EXPECT_EQ(r[1]["Game"], "s:Sans limite");
  EXPECT_EQ(r[0]["Running"], "s:No");
  EXPECT_EQ(r[0]["StartTime"], "s:No");
  EXPECT_EQ(r[0]["Max"], "n:20");
  EXPECT_EQ(r[0]["Password"], "s:No");
  // Equals the number of keys listed below, so it also rules out a "!" entry. The lookups above
  // cannot hide a missing key: operator[] would add it, but with an empty value that fails its own
  // check.
  EXPECT_EQ(r[0].size(), 23u);
  {
    // The keys in the lobby line's own order.
    TStringList lines(t.GetLobbyPacket(0));
    // The parsed fields sit in a std::map, which sorts by key, so the order has to be read from
    // the raw packet text.
    std::string keys;
    for (size_t i = 0; i < lines.Count(); ++i) keys += lines.Names(i) + ",";
    EXPECT_EQ(keys,
              "ID,SnG,Game,GameIndex,Primary,Shootout,Buyin,EntryFee,Rebuy,Reentry,Ticket,TS,PreReg,Reg,Max,Starts,"
              "StartMin,StartTime,StartCode,Running,Tables,Password,VisPerm,");
  }

  t.SetGameStatus(tsRegistering);
  t.SetStartFull(true);
  Setting::SitAndGoTab.SetsValue("Yes");
  t.SetLobbyPacket();
  auto f = Parse(t.GetLobbyPacket(0));
  EXPECT_EQ(f["Starts"], "s:@ starts when full");
  EXPECT_EQ(f["SnG"], "s:Yes");

  t.SetGameStatus(tsPlaying);
  t.SetLastGame(true);
  t.SetEntrants(20);
  // Seven players in the list give the 7 of "7/20"; the 20 is the entrant count, which here equals
  // the maximum.
  for (int i = 0; i < 7; ++i) AddPlayer(t, "P" + std::to_string(i), 1000 - i, 1, i + 1);
  t.SetLobbyPacket();
  r = NodeParse({t.GetLobbyPacket(0), t.GetLobbyPacket(1)});
  EXPECT_EQ(r[0]["Starts"], "s:*Playing: 7/20");
  EXPECT_EQ(r[1]["Starts"], "s:*En jeu: 7/20");
  EXPECT_EQ(r[0]["Running"], "s:Yes");
}

TEST_F(TourneyPackets, StartTimeInUTCAcrossDaylightSaving) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, because the pointer from getenv may no longer be valid once the
  // environment changes. The null check on old still tells later whether TZ was set at all.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  TTournament t("Timed", "");
  t.SetGameStatus(tsRegistering);
  // The night the clocks go forward (2026-03-29 02:00 CET -> 03:00 CEST).
  for (const std::string local : {"2026-03-29 01:30", "2026-03-29 03:30", "2026-10-24 12:00", "2026-10-26 12:00"}) {
    t.SetStartTime(local);
    t.SetLobbyPacket();
    auto f = Parse(t.GetLobbyPacket(0));
    EXPECT_EQ(f["Starts"], "s:Time") << local;
    // An ISO date and time without a zone suffix is read by JavaScript as local time. "2026-03-29
    // 01:30" becomes "2026-03-29T01:30:00", which in Berlin is still winter time, UTC+1, and so
    // 00:30 UTC; 03:30 the same night is UTC+2 and gives 01:30 UTC.
    std::string iso = local.substr(0, 10) + "T" + local.substr(11) + ":00";
    std::string want = RunCommand("TZ=Europe/Berlin node -e 'process.stdout.write(new Date(\"" + iso +
                           "\").toISOString().slice(0,16).replace(\"T\",\" \"))'");
    EXPECT_EQ(f["StartTime"], "s:" + want) << local;
  }
  // A fixed value that does not depend on node's conversion: the packet is still the loop's last
  // one, and 12:00 on 26 October is winter time again, hence 11:00 UTC.
  EXPECT_EQ(Parse(t.GetLobbyPacket(0))["StartTime"], "s:2026-10-26 11:00");
  // TZ belongs to the whole process, so later tests would see Berlin time without this. tzset must
  // follow for the C library to take up the change.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(TourneyPackets, PasswordMarksAndMixLetters) {
  TTournament t("Mix", "");
  t.SetGameType("Mixed");
  t.SetMixedList("Limit Hold'em, Pot Limit Omaha, Limit Stud");
  t.SetPassword("secret");
  t.SetPrivateGame(true);
  t.SetLobbyPacket();
  EXPECT_EQ(Parse(t.GetLobbyPacket(0))["Password"], "s:Yes+");
  t.SetPassword("");
  t.SetPermRegister("VIP");
  t.SetPermObserve("VIP");
  t.SetLobbyPacket();
  // The private flag stays on from above, yet the "+" goes away once the observe permission is
  // cleared, so with a permission instead of a password the mark follows PermObserve.
  EXPECT_EQ(Parse(t.GetLobbyPacket(3))["Password"], "s:Perm+");
  t.SetPermObserve("");
  t.SetLobbyPacket();
  EXPECT_EQ(Parse(t.GetLobbyPacket(0))["Password"], "s:Perm");
  EXPECT_EQ(t.ShortMix(), "hos");
}

// The TableInfo text lines of a parsed packet.
std::vector<std::string> InfoLines(const TFields& f) { return Items(f.at("Line")); }

// Counts the code points before the value on the first line starting with label: "Max entrants:"
// with three spaces and then "9" gives 13 + 3 = 16. A line with nothing but spaces after the label
// gives its full length, and a label that is not found gives 0.
size_t ValueColumn(const std::vector<std::string>& lines, const std::string& label) {
  for (const auto& l : lines)
    if (l.starts_with(label)) {
      size_t i = l.size();
      size_t at = l.find_first_not_of(' ', label.size());
      if (at != std::string::npos) i = at;
      return CodePointCount(std::string_view(l).substr(0, i));
    }
  return 0;
}

TEST_F(TourneyPackets, TableInfoBeforeTheFirstRun) {
  TTournament t("Café \"Q\"", "");
  t.SetGameType("No Limit Hold'em");
  t.SetSeatsPerTable(9);
  t.SetMaxEntrants(9);
  t.SetPayout(
      "2-4, 100.00|5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00|11-20, 45.00, 28.00, 17.00, 10.00|21-40, 36.00");
  t.SetDescription("<b>Sunday</b> \\o/");
  t.SetInfoPacket(true);
  auto r = NodeParse({t.GetInfoPacket("Café \"Q\" - Table 1", 0), t.GetInfoPacket("Café \"Q\" - Table 1", 1)});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["Command"], "s:TableInfo");
  EXPECT_EQ(r[0]["Table"], "s:Café \"Q\" - Table 1");
  EXPECT_EQ(r[0]["Type"], "s:T");
  EXPECT_EQ(r[0]["Desc"], "s:<b>Sunday</b> \\o/");
  auto lines = InfoLines(r[0]);
  EXPECT_EQ(r[0]["Count"], "n:" + std::to_string(lines.size()));
  // One value column, counted in code points ("é" is two bytes).
  size_t col = ValueColumn(lines, "Tournament name:");
  // Without this check, labels that were all missing would compare equal as 0 and the alignment
  // checks would pass.
  EXPECT_GT(col, 0u);
  EXPECT_EQ(ValueColumn(lines, "Max entrants:"), col);
  EXPECT_EQ(ValueColumn(lines, "  Visible:"), col);
  EXPECT_EQ(ValueColumn(lines, "Unregister at logout:"), col);
  EXPECT_TRUE(lines[0].ends_with("Café \"Q\"")) << lines[0];
  // The payout ranges up to the last one that starts at or below 9.
  auto has = [&](const std::string& prefix) {
    for (const auto& l : lines)
      if (l.starts_with(prefix)) return true;
    return false;
  };
  EXPECT_TRUE(has("Entrants   Payouts (%)"));
  EXPECT_TRUE(has("8-10       50.00 30.00 20.00"));
  EXPECT_TRUE(has("2-4        100.00"));
  EXPECT_FALSE(has("11-20"));
  // The colon matters: the payout table's heading also begins with "Entrants", but the run's own
  // entrant count is not shown yet.
  EXPECT_FALSE(has("Entrants:"));
  // Before the first run the blinds table is its header alone, last.
  EXPECT_EQ(lines.back(), "Level     Stakes ");
  EXPECT_EQ(lines[lines.size() - 2], "");
  // The custom slot's label, its own column.
  auto custom = InfoLines(r[1]);
  EXPECT_TRUE(custom[0].starts_with("Nom du tournoi:")) << custom[0];
  // The fixture gives slot 1 no text for "Max entrants:", so this also shows the default label
  // standing in, aligned to the same column as the translated one.
  EXPECT_EQ(ValueColumn(custom, "Nom du tournoi:"), ValueColumn(custom, "Max entrants:"));
}

TEST_F(TourneyPackets, TableInfoDuringARun) {
  TTournament t("Run", "");
  t.SetMaxEntrants(9);
  t.SetBuyIn(WholeMoney(10));
  t.SetPayout("8-10, 50.00, 30.00, 20.00");
  t.SetPayoutTickets("T1, T2");
  t.SetBlinds("10/20/0,15/30/0");
  t.ParseBlinds();
  t.SetEntrants(9);
  t.SetLateEntrants(1);
  t.SetGameStatus(tsPlaying);
  // Comes after the buy-in, payout and entrants are set, and before the info packet that prints
  // the results. 9 entrants at 10 make 90, the late one being among the 9; the 8-10 range then
  // pays 50, 30 and 20 percent: 45, 27 and 18.
  t.CalcPrizePool(true);
  t.SetInfoPacket(true);
  auto lines = InfoLines(Parse(t.GetInfoPacket("Run - Table 1", 0)));
  auto find = [&](const std::string& label) -> std::string {
    for (const auto& l : lines)
      if (l.starts_with(label)) return Trim(l.substr(label.size()));
    return "<none>";
  };
  EXPECT_EQ(find("Entrants:"), "9");
  EXPECT_EQ(find("Late entrants:"), "1");
  EXPECT_EQ(find("Prize pool:"), "90");
  EXPECT_EQ(find("Places paid:"), "3");
  EXPECT_EQ(find("Place #1:"), "45");
  EXPECT_EQ(find("Place #3:"), "18");
  EXPECT_EQ(find("Tickets paid:"), "2");
  EXPECT_EQ(find("Entrants   Payouts"), "<none>");
  // The parsed levels now fill the blinds table, one row each, still at the end of the text.
  EXPECT_EQ(lines[lines.size() - 2], "1         10/20/0 ");
  EXPECT_EQ(lines.back(), "2         15/30/0 ");
}

TEST_F(TourneyPackets, PlayerInfoWithOnlyFinishedPlayers) {
  TTournament t("Fin", "");
  t.SetGameStatus(tsResetting);
  AddFinished(t, "Player\"1", 3, false);
  AddFinished(t, "Back\\slash", 2, true);
  AddFinished(t, "</script><script>x()</script>", 1, false);
  t.SetPlayerPacket();
  auto f = Parse(t.GetPlayerPacket());
  // Asked with count, since operator[] would itself create the entry.
  EXPECT_EQ(f.count("!"), 0u);
  EXPECT_EQ(f["Command"], "s:PlayerInfo");
  EXPECT_EQ(f["Table"], "s:Fin");
  EXPECT_EQ(f["Time"], "s:");
  EXPECT_EQ(f["Count"], "n:3");
  // The names come back unchanged after JSON.parse, so whatever escaping the raw packet uses is
  // undone by the parser and never reaches the reader.
  EXPECT_EQ(Items(f["Player"]),
            (std::vector<std::string>{"Player\"1", "Back\\slash", "</script><script>x()</script>"}));
  EXPECT_EQ(Items(f["TNum"]), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(Items(f["Chips"]), (std::vector<std::string>{"Finished", "Removed", "Finished"}));
  EXPECT_EQ(Items(f["Rank"]), (std::vector<std::string>{"3", "2", "1"}));
  // The raw packet never holds a bare closing script tag.
  EXPECT_EQ(t.GetPlayerPacket().find("</script>"), std::string::npos);
  // The console list numbers its names from 1 and writes 0 for table and seat where the browser
  // packet has empty strings.
  TStringList info(t.GetPlayerInfo());
  EXPECT_EQ(info.Values("Player3"), "</script><script>x()</script>");
  EXPECT_EQ(info.Values("Table1"), "0");
  EXPECT_EQ(info.Values("Seat2"), "0");
  EXPECT_EQ(info.Values("Chips2"), "Removed");
  EXPECT_EQ(info.Values("Rank3"), "1");
  EXPECT_EQ(info.Values("Away1"), "0");
  EXPECT_EQ(info.Values("Count"), "3");
  // A finished player's rank is his Place; a name in neither list gives 0.
  EXPECT_EQ(t.GetPlayerRank("Back\\slash"), 2);
  EXPECT_EQ(t.GetPlayerRank("nobody"), 0);
  TStringList status(t.GetStatusInfo());
  // With nobody left in, the stack figures must come out as 0 although there is no stack to
  // compare.
  EXPECT_EQ(status.Values("Playing"), "0");
  EXPECT_EQ(status.Values("Smallest"), "0");
}

TEST_F(TourneyPackets, PlayerInfoWithPlayersInAndStackFigures) {
  TTournament t("In", "");
  t.SetGameStatus(tsPlaying);
  AddPlayer(t, "Ann", 3000, 2, 4);
  AddPlayer(t, "Bob", 1500, 1, 7);
  AddPlayer(t, "Cy", 1001, 1, 2);
  AddFinished(t, "Dee", 4, false);
  t.SetPlayerPacket();
  auto f = Parse(t.GetPlayerPacket());
  // Players still in come first and are ranked by chips; the finished one follows with an empty
  // table number and his Place as rank.
  EXPECT_EQ(Items(f["TNum"]), (std::vector<std::string>{"2", "1", "1", ""}));
  EXPECT_EQ(Items(f["Chips"]), (std::vector<std::string>{"3000", "1500", "1001", "Finished"}));
  EXPECT_EQ(Items(f["Rank"]), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(t.StackLargest(), 3000);
  EXPECT_EQ(t.StackSmallest(), 1001);
  // Whole-number division: 3000 + 1500 + 1001 = 5501, and 5501 / 3 gives 1833 with the rest
  // dropped.
  EXPECT_EQ(t.StackAverage(), 1833);
  TStringList status(t.GetStatusInfo());
  EXPECT_EQ(status.Values("Average"), "1833");
  EXPECT_EQ(status.Values("Playing"), "3");
}

TEST_F(TourneyPackets, WaitingPacket) {
  TTournament t("Wait", "");
  {
    TWriteGuard g(t.TrnyLock());
    t.Waiting.Add("Ann=Yes|0");
    t.Waiting.Add("B\"ob=No|2");
  }
  t.SetWaitPacket(true);
  auto f = Parse(t.GetWaitPacket());
  EXPECT_EQ(f["Command"], "s:Waiting");
  EXPECT_EQ(f["Count"], "n:2");
  EXPECT_EQ(f["LateReg"], "s:No");
  // "Yes" before the bar turns into a " *" after the name and "No" adds nothing; the number behind
  // the bar is not shown.
  EXPECT_EQ(Items(f["Wait"]), (std::vector<std::string>{"Ann *", "B\"ob"}));
  // The console gets the entries as stored, each ended by CR LF, the last one too.
  EXPECT_EQ(t.GetWaiting(), "Ann=Yes|0\r\nB\"ob=No|2\r\n");
}

}  // namespace
