// The table packets as the browsers receive them: each sender's JSON text is
// exact (key order, money "12" and "12.50", Yes/No, card codes), and each
// packet reaches exactly its receivers: the watchers of its table (not the
// watchers of another table, not a disconnected watcher), every watcher in
// its own language slot at the same key position, and for a one-player
// packet the first session in session-ID order holding the name. Sessions
// sit on real socket pairs; the texts are read on the client side after the
// connection thread's own send step.
#include <gtest/gtest.h>

#include <functional>

#include "server/core/dv_object_list.h"
#include "server/core/language_table.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/masked_cards.h"
#include "server/players/session/session_lookups.h"
#include "server/players/session/table_packets.h"
#include "server/players/session/tests/support/session_test_support.h"

namespace {

// Fixture for all the tests here. Each test starts from an emptied session world holding one ring
// table, "Table 1", and one tournament, "Sunday", both listed by name so the senders can look them
// up. ring_ and trny_ are plain pointers for setting up and inspecting the fakes; the fixture
// never deletes them itself.
class TablePackets : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSessionWorld();
    ring_ = new TFakeRingTable("Table 1");
    RingGameList().AddKeyObject("Table 1", ring_);
    trny_ = new TFakeTournament("Sunday", 3);
    TournamentList().AddKeyObject("Sunday", trny_);
  }
  void TearDown() override {
    // Sessions go before the world is cleared: destroying one takes it out of the player and
    // watcher indexes, which AnyReceiverFollowsSessionsInAndOut checks.
    sessions_.clear();
    ClearSessionWorld();
  }
  // Connects a client named player whose texts come from language slot lang. The vector holds
  // pointers, so a returned reference stays valid when later calls make it grow. The object lives
  // until TearDown.
  TTestSession& Add(std::string player, int lang = 0) {
    sessions_.push_back(std::make_unique<TTestSession>(std::move(player), lang));
    return *sessions_.back();
  }
  TFakeRingTable* ring_ = nullptr;
  TFakeTournament* trny_ = nullptr;
  std::vector<std::unique_ptr<TTestSession>> sessions_;
};

// The two keys that follow "Command" in most packets of the ring table. It has no comma at either
// end, so each expected text supplies its own.
const std::string kR = R"("Table":"Table 1","Type":"R")";

// One row of a table-driven test: send produces the packet when the loop calls it, not when the
// row is built, and name only labels a failure.
struct SenderCase {
  const char* name;
  std::function<void()> send;
  std::string expected;
};

// Money arguments are in ten-thousandths: 120000 must print as 12 and 125000 as 12.50, with two
// decimals only when there is a fraction. Arguments that are already text, such as "Seat4=2.50",
// keep the form they were given.
TEST_F(TablePackets, EveryBroadcastTextIsExact) {
  TTestSession& w = Add("Ann");
  w.S->OpenTable("Table 1", "R");
  // The fake table's state as Name=value lines. The "Table" case expects both lines as keys
  // between "Type" and "Closed", so this must be set before the loop runs.
  ring_->TablePacket = "Seats=10\nDealer=3";
  // Some rows pin a conversion. In "Cards", a seventh card equal to the communal card (52 and 52)
  // is sent as 0, while a differing one (51 against 52) is sent as it is. In "Deal", each seat
  // becomes one digit and seat 10 becomes 0, so 1, 4, 6, 10 gives "1460". Packet lines may end in
  // CR LF or in LF alone.
  const std::vector<SenderCase> cases = {
      {"Bet", [] { SendBet("Table 1", "R", 120000, 3); }, R"({"Command":"Bet",)" + kR + R"(,"Bet":12,"Seat":3})"},
      {"Bet fraction", [] { SendBet("Table 1", "R", 125000, 3); },
       R"({"Command":"Bet",)" + kR + R"(,"Bet":12.50,"Seat":3})"},
      {"BetCollection", [] { SendBetCollection("Table 1", "R", 1, "Seat1=2\r\nSeat4=2.50\r\n"); },
       R"({"Command":"BetCollection",)" + kR + R"(,"Pot":1,"Seat1":2,"Seat4":2.50})"},
      {"Cards Card7 communal", [] { SendCards("Table 1", "R", {1, 2, 3, 4, 5, 6, 52}, 52, 2); },
       R"({"Command":"Cards",)" + kR + R"(,"Card1":1,"Card2":2,"Card3":3,"Card4":4,"Card5":5,"Card6":6,"Card7":0,"Seat":2})"},
      {"Cards Card7 own", [] { SendCards("Table 1", "R", {53, 53, 9, 0, 0, 0, 51}, 52, 2); },
       R"({"Command":"Cards",)" + kR + R"(,"Card1":53,"Card2":53,"Card3":9,"Card4":0,"Card5":0,"Card6":0,"Card7":51,"Seat":2})"},
      {"Deal", [] { SendDeal("Table 1", "R", {1, 4, 6, 10}); }, R"({"Command":"Deal",)" + kR + R"(,"Seats":"1460"})"},
      {"Dealer", [] { SendDealer("Table 1", "R", 7); }, R"({"Command":"Dealer",)" + kR + R"(,"Dealer":7})"},
      {"Flop", [] { SendFlop("Table 1", "R", 2, true, 10, 20, 30); },
       R"({"Command":"Flop",)" + kR + R"(,"Stage":2,"Courchevel":"Yes","Board1":10,"Board2":20,"Board3":30})"},
      {"HotSeat", [] { SendHotSeat("Table 1", "R", 5); }, R"({"Command":"HotSeat",)" + kR + R"(,"Seat":5})"},
      {"PotAward", [] { SendPotAward("Table 1", "R", 1, 2, "Seat3=40\nMask3=\"[Ah Kh]\""); },
       R"({"Command":"PotAward",)" + kR + R"(,"Pot":1,"Board":2,"Seat3":40,"Mask3":"[Ah Kh]"})"},
      {"PotRake", [] { SendPotRake("Table 1", "R", 1, 400000, 410000, 5000); },
       R"({"Command":"PotRake",)" + kR + R"(,"Pot":1,"Value":40,"Total":41,"Rake":0.50})"},
      {"PreFlop", [] { SendPreFlop("Table 1", "R", 44); }, R"({"Command":"PreFlop",)" + kR + R"(,"Board1":44})"},
      {"Reserve", [] { SendReserve("Table 1", "R", "Bo \"B\"", 4); },
       R"({"Command":"Reserve",)" + kR + R"(,"Player":"Bo \"B\"","Seat":4})"},
      {"River", [] { SendRiver("Table 1", "R", 1, 17); }, R"({"Command":"River",)" + kR + R"(,"Stage":1,"Board5":17})"},
      {"SpecialSeat", [] { SendSpecialSeat("Table 1", "R", 9); }, R"({"Command":"SpecialSeat",)" + kR + R"(,"Seat":9})"},
      {"StraddleLive", [] { SendStraddleLive("Table 1", "R", false); },
       R"({"Command":"StraddleLive",)" + kR + R"(,"Live":"No"})"},
      {"Street", [] { SendStreet("Table 1", "R", 3, {53, 12, 0, 0, 7, 0, 0, 53}); },
       R"({"Command":"Street",)" + kR + R"(,"Street":3,"Cards":[53,12,0,0,7,0,0,53]})"},
      {"SuspendChat", [] { SendSuspendChat("Table 1", "R", true); },
       R"({"Command":"SuspendChat",)" + kR + R"(,"Suspend":"Yes"})"},
      {"Table", [] { SendTable("Table 1", "R", true); },
       R"({"Command":"Table",)" + kR + R"(,"Seats":10,"Dealer":3,"Closed":"Yes"})"},
      {"TableGame", [] { SendTableGame("Table 1", "R", "omaha", "pot", true); },
       R"({"Command":"TableGame",)" + kR + R"(,"Game":"omaha","Limit":"pot","Straddle":"Yes"})"},
      {"TableImage", [] { SendTableImage("Table 1", "R", "felt2"); },
       R"({"Command":"TableImage",)" + kR + R"(,"Graphic":"felt2"})"},
      {"TimeLeft", [] { SendTimeLeft("Table 1", "R", 2, 15, true); },
       R"({"Command":"TimeLeft",)" + kR + R"(,"Seat":2,"Time":15,"Beep":"Yes"})"},
      {"Total", [] { SendTotal("Table 1", "R", 1000000); }, R"({"Command":"Total",)" + kR + R"(,"Total":100})"},
      {"Turn", [] { SendTurn("Table 1", "R", 1, 33); }, R"({"Command":"Turn",)" + kR + R"(,"Stage":1,"Board4":33})"},
      {"LevelTimer", [] { SendLevelTimer("Table 1", "R", 3, 120, false); },
       R"({"Command":"LevelTimer",)" + kR + R"(,"Level":3,"Timer":120,"Pause":"No"})"},
      {"RunItTwice", [] { SendRunItTwice("Table 1", "R", "[1,4]"); },
       R"({"Command":"RunItTwice",)" + kR + R"(,"Seats":[1,4]})"},
  };
  for (const SenderCase& c : cases) {
    c.send();
    // Draining after each send keeps one case's packet from being counted in the next.
    auto got = w.Drain();
    // The fatal check comes first because got[0] must exist; a wrong text is non-fatal, so the
    // remaining cases still run.
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], c.expected) << c.name;
  }
}

// Checks the length of the card array by itself, apart from the exact text in the broadcast test.
TEST_F(TablePackets, StreetCarriesExactlyEightCards) {
  TTestSession& w = Add("Ann");
  w.S->OpenTable("Table 1", "R");
  SendStreet("Table 1", "R", 4, {1, 2, 3, 4, 5, 6, 7, 8});
  auto got = w.Drain();
  ASSERT_EQ(got.size(), 1u);
  auto open = got[0].find('['), close = got[0].find(']');
  // Keeps only what stands between the brackets, since the commas between the packet's keys would
  // spoil the count. For the cards 1 to 8 this is 15 characters: 8 digits and 7 commas.
  std::string cards = got[0].substr(open + 1, close - open - 1);
  EXPECT_EQ(std::count(cards.begin(), cards.end(), ','), 7);
}

// Two watchers in slots 0 and 2 of the same table get different "Text" arrays from one call. Each
// line of a slot becomes one element, and an empty slot gives [""] rather than [].
TEST_F(TablePackets, HistoryLinesAreEscapedAndAnEmptySlotGivesOneEmptyLine) {
  TTestSession& a = Add("Ann", 0);
  TTestSession& b = Add("Bob", 2);
  a.S->OpenTable("Table 1", "R");
  b.S->OpenTable("Table 1", "R");
  TLangTexts texts;
  // Holds a quote, a backslash directly before a quote, a control character and a CR LF. The blank
  // after \x01 matters: a hex escape takes in every hex digit that follows it.
  texts[0] = "Ann says \"hi\\\" \x01 now\r\nSecond line";
  texts[2] = "";
  SendHistory("Table 1", "R", "55-3", texts);
  auto ga = a.Drain(), gb = b.Drain();
  ASSERT_EQ(ga.size(), 1u);
  ASSERT_EQ(gb.size(), 1u);
  EXPECT_EQ(ga[0], R"({"Command":"History",)" + kR +
                       R"(,"Hand":"55-3","Text":["Ann says \"hi\\\" \u0001 now","Second line"]})");
  EXPECT_EQ(gb[0], R"({"Command":"History",)" + kR + R"(,"Hand":"55-3","Text":[""]})");
  // The comparisons above only prove equality with the expected strings; this checks separately
  // that those strings are well-formed JSON.
  EXPECT_TRUE(PythonParsesJSON(ga[0]));
  EXPECT_TRUE(PythonParsesJSON(gb[0]));
}

// Four sessions differ in one respect each: a watcher of the ring table, a watcher of a tournament
// table whose name also ends in "Table 1", a session with no table open, and a watcher that has
// disconnected.
TEST_F(TablePackets, OnlyWatchersOfTheRingTableReceiveItsBroadcast) {
  TTestSession& ring = Add("Ann");
  TTestSession& trny = Add("Bob");
  TTestSession& none = Add("Cid");
  TTestSession& gone = Add("Dee");
  ring.S->OpenTable("table 1", "R");  // the open-table list ignores case
  trny.S->OpenTable("Sunday - Table 1", "T");
  gone.S->OpenTable("Table 1", "R");
  // Disconnects only after opening the table, so the session had been a watcher and is not left
  // out merely for never having joined.
  gone.Disconnect();
  SendDealer("Table 1", "R", 4);
  EXPECT_EQ(ring.Drain().size(), 1u);
  EXPECT_TRUE(trny.Drain().empty());
  EXPECT_TRUE(none.Drain().empty());
  // Looks at the server-side queue, because this client's connection is already closed: nothing
  // may be queued for it.
  EXPECT_EQ(gone.S->QueueCount(), 0);
  // A table nobody has open: nothing at all.
  SendDealer("Nobody's", "R", 4);
  EXPECT_TRUE(ring.Drain().empty());
}

// Each watcher's own slot fills both "Player" and "Text", while "Title" is a single string and
// comes out the same for both.
TEST_F(TablePackets, WatchersGetTheirOwnLanguageAtTheSameKeyPosition) {
  TTestSession& a = Add("Ann", 0);
  TTestSession& b = Add("Bob", 2);
  a.S->OpenTable("Table 1", "R");
  b.S->OpenTable("Table 1", "R");
  // Only slots 0 and 2 are filled, matching the two watchers. SendChat takes the texts before the
  // names and SendTournamentChat the names before the texts; both have the same type, so the
  // compiler will not notice a swap.
  TLangTexts texts{"hello", "", "hola", "", "", ""};
  TLangTexts names{"Ann", "", "Ana", "", "", ""};
  SendChat("Table 1", "R", "#FF0000", false, texts, names, "Pro");
  auto ga = a.Drain(), gb = b.Drain();
  ASSERT_EQ(ga.size(), 1u);
  ASSERT_EQ(gb.size(), 1u);
  EXPECT_EQ(ga[0], R"({"Command":"Chat",)" + kR + R"(,"Color":"#FF0000","Title":"Pro","Chips":"No","Player":"Ann","Text":"hello"})");
  EXPECT_EQ(gb[0], R"({"Command":"Chat",)" + kR + R"(,"Color":"#FF0000","Title":"Pro","Chips":"No","Player":"Ana","Text":"hola"})");
}

// A line break inside a name or a text must not start a new history line, so each break becomes "
// - ". No session is added here: the history is written even when nobody is watching.
TEST_F(TablePackets, ChatHistoryLineCannotForgeAHandHistoryLine) {
  // Chat reaches the table's history only while this setting is on; the end of the test switches
  // it off to check the opposite.
  Setting::HistoryChat.SetbValue(true);
  TLangTexts texts{"nice\r\n*** SHOW DOWN ***", "", "", "", "", ""};
  TLangTexts names{"Ann\nDealer", "", "", "", "", ""};
  SendChat("Table 1", "R", "#000000", false, texts, names, "");
  auto h = ring_->History();
  ASSERT_EQ(h.size(), 1u);
  // The LF in the name and the CR LF in the text each give one " - ", so a CR LF pair counts as a
  // single break.
  EXPECT_EQ(h[0], "Ann - Dealer: \"nice - *** SHOW DOWN ***\"");
  // Nor with the breaks a Unicode-aware viewer honours.
  texts[0] = "gg\xE2\x80\xA8Seat 1: Ann (5000)\xE2\x80\xA9\xC2\x85\f\v";
  names[0] = "Ann";
  SendChat("Table 1", "R", "#000000", false, texts, names, "");
  h = ring_->History();
  ASSERT_EQ(h.size(), 2u);
  // The five breaks are U+2028 after "gg", then U+2029, U+0085, form feed and vertical tab at the
  // end. Each is replaced separately, hence the four " - " in a row before the closing quote.
  EXPECT_EQ(h[1], "Ann: \"gg - Seat 1: Ann (5000) -  -  -  - \"");
  // Dealer's and system's lines never go to the history.
  names[0] = LangVar(lkReservedDealer).Value(0);
  SendChat("Table 1", "R", "#000000", false, texts, names, "");
  // The count stays at 2, so the line sent under the reserved dealer name was not added.
  EXPECT_EQ(ring_->History().size(), 2u);
  Setting::HistoryChat.SetbValue(false);
  // Back to an ordinary name, so that the setting is the only thing that can keep this line out.
  names[0] = "Ann";
  SendChat("Table 1", "R", "#000000", false, texts, names, "");
  EXPECT_EQ(ring_->History().size(), 2u);
}

// One call reaches the watchers of all three tables, and each packet names the table its receiver
// has open.
TEST_F(TablePackets, TournamentChatGivesEachWatcherOneTableOnePlayerOneText) {
  std::vector<TTestSession*> w;
  for (int n = 1; n <= 3; ++n) {
    w.push_back(&Add("P" + std::to_string(n)));
    w.back()->S->OpenTable("Sunday - Table " + std::to_string(n), "T");
  }
  // Tables is zero-based, so this is "Sunday - Table 2". It is the only table given players here,
  // and the history checks at the end expect the chat line there and not at the first table.
  trny_->Tables[1]->PlayerCount = 4;
  TLangTexts names{"Ann", "", "", "", "", ""}, texts{"gl", "", "", "", "", ""};
  SendTournamentChat("Sunday", "#00FF00", true, names, texts);
  for (int n = 1; n <= 3; ++n) {
    // Table numbers start at 1 and the vector at 0, hence n - 1.
    auto got = w[static_cast<size_t>(n - 1)]->Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], R"({"Command":"Chat","Type":"T","Color":"#00FF00","Table":"Sunday - Table )" +
                          std::to_string(n) + R"(","Player":"Ann","Text":"gl"})");
  }
  EXPECT_TRUE(trny_->Tables[0]->History().empty());
  EXPECT_EQ(trny_->Tables[1]->History().size(), 1u);
}

// Two sessions hold the same name in different case, and only the one added first may get the
// packet. Neither has opened the table, so Clear does not depend on watching it.
TEST_F(TablePackets, OnePlayerPacketReachesTheFirstSessionInIDOrder) {
  TTestSession& first = Add("Ann");
  TTestSession& second = Add("ANN");
  SendClear("ann", "Table 1", "R");
  EXPECT_EQ(first.Drain(), std::vector<std::string>{R"({"Command":"Clear",)" + kR + "}"});
  EXPECT_TRUE(second.Drain().empty());
  // The ID lookup must choose the same session as the sender, again whatever the case of the name.
  EXPECT_EQ(PlayerSessionID("aNN"), first.ID);
  // An unknown player gives -1, because 0 is a real language slot.
  EXPECT_EQ(PlayerLanguage("nobody"), -1);
  EXPECT_EQ(PlayerSessionID(""), "");
}

// The counterpart of the broadcast test for packets addressed by player name. The table is opened
// first because a table message is delivered only to a player who has that table open, as the last
// check shows.
TEST_F(TablePackets, OnePlayerTextsAreExact) {
  TTestSession& a = Add("Ann");
  a.S->OpenTable("Table 1", "R");
  // Only some fields are set, so the expected text also pins the defaults: "" for the other
  // buttons, "No" for Preflop and 0 for the other numbers. Call and MinRaise are money (20000
  // gives 2, 45000 gives 4.50), but TimeBank is a plain number and stays 30.
  TButtonsInfo b;
  b.Button1 = "Fold";
  b.Button2 = "Call";
  b.Call = 20000;
  b.MinRaise = 45000;
  b.TimeBank = 30;
  // The first row captures b by reference, so b must outlive the loop. Other rows pin that a slash
  // is sent as \/, that negative money keeps its sign (-10000 gives -1), and that entries in the
  // sitting and waiting lists carry the type letter before the name, as in "RTable 1".
  const std::vector<SenderCase> cases = {
      {"Buttons", [&] { SendButtons("Ann", "Table 1", "R", b); },
       R"({"Command":"Buttons",)" + kR +
           R"(,"Button1":"Fold","Button2":"Call","Button3":"","Button4":"","Preflop":"No","BringIn":0,"Call":2,"MinRaise":4.50,"MaxRaise":0,"IncRaise":0,"Multiple":0,"BB":0,"Bet":0,"Pot":0,"TimeBank":30})"},
      {"FoldCards", [] { SendFoldCards("Ann", "Table 1", "R", true); },
       R"({"Command":"FoldCards",)" + kR + R"(,"Ghost":"Yes"})"},
      {"SitOut", [] { SendSitOut("Ann", "Table 1", "R", false); }, R"({"Command":"SitOut",)" + kR + R"(,"Show":"No"})"},
      {"NextMove", [] { SendNextMove("Ann", "Table 1", "R", -10000); },
       R"({"Command":"NextMove",)" + kR + R"(,"Call":-1})"},
      {"TableCapBanner", [] { SendTableCapBanner("Ann", "Table 1", "R", "4/20"); },
       R"({"Command":"TableCapBanner",)" + kR + R"(,"Cap":"4\/20"})"},
      {"TableMessage", [] { SendTableMessage("Ann", "Table 1", "R", "Wait"); },
       R"({"Command":"TableMessage",)" + kR + R"(,"Text":"Wait"})"},
      {"Rules6Holdem", [] { SendRules6Holdem("Ann", "Table 1", "R"); }, R"({"Command":"Rules6Holdem",)" + kR + "}"},
      {"MixedChoice", [] { SendMixedChoice("Ann", "Table 1", "[\"a\",\"b\"]", 1); },
       R"({"Command":"MixedChoice",)" + kR + R"(,"Games":["a","b"],"Select":1})"},
      {"TablesSitting", [] { SendTablesSittingAdd("Ann", "Table 1", "R"); },
       R"({"Command":"TablesSitting","Tables":["RTable 1"]})"},
      {"TablesWaiting", [] { SendTablesWaitingAdd("Ann", "Sunday", "T"); },
       R"({"Command":"TablesWaiting","Tables":["TSunday"]})"},
      {"PlayerPacket", [] { SendPlayerPacket("Ann", "Command=\"X\"\nA=1"); }, R"({"Command":"X","A":1})"},
  };
  for (const SenderCase& c : cases) {
    c.send();
    auto got = a.Drain();
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0], c.expected) << c.name;
  }
  // A table message for a table the player has not open goes nowhere.
  SendTableMessage("Ann", "Other", "R", "x");
  // Ann is still connected, so only the table name can have stopped the message.
  EXPECT_TRUE(a.Drain().empty());
}

// Ghost has a connected session, so an empty result cannot be put down to a missing receiver.
TEST_F(TablePackets, InviteForADeletedAccountSendsNothing) {
  TTestSession& a = Add("Ghost");
  SendInvite("Ghost", "Table 1", 30, 200000, 2000000, 1000000, true, false);
  EXPECT_TRUE(a.Drain().empty());
}

// A seated player gets nothing, a waiting player gets the position in the queue, and a session
// without a player name gets the invitation to click.
TEST_F(TablePackets, WaitStatusReachesObserversAndVisitorsNeverSeatedPlayers) {
  ring_->Seated = {"Ann"};
  ring_->Waiting = {"Bob"};
  TTestSession& seated = Add("Ann");
  TTestSession& waiting = Add("Bob");
  TTestSession& visitor = Add("");
  // All three open the table, so only their standing there can explain the different results.
  for (auto* s : {&seated, &waiting, &visitor}) s->S->OpenTable("Table 1", "R");
  SendTableWaitStatus("Table 1", "R");
  EXPECT_TRUE(seated.Drain().empty());
  auto w = waiting.Drain();
  ASSERT_EQ(w.size(), 1u);
  // The expected text is built from the language table and escaped like a packet value, so
  // rewording the message does not break the test. Bob is alone in the queue, hence position "1".
  EXPECT_EQ(w[0], R"({"Command":"TableMessage",)" + kR + R"(,"Text":")" +
                      JSONUnquoted(LangText(lkTableMessagePosition, 0, {"1"})) + "\"}");
  auto v = visitor.Drain();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find(JSONUnquoted(LangText(lkTableMessageClick, 0))), std::string::npos);
}

// Loading a table sends seven packets, and the client must receive them in this order, starting
// with OpenTable.
TEST_F(TablePackets, LoadTableSendsItsPacketsInOrder) {
  ring_->Hand = "100-7";
  // The stored packet already has its command, table and type; the check on got[2] expects only
  // "Target" to be added at its end.
  ring_->InfoPacket = "Command=\"TableInfo\"\nTable=\"Table 1\"\nType=\"R\"";
  TTestSession& a = Add("Ann");
  a.S->LoadTable("Table 1", "R", "holdem", "no", "", "felt", " ", "#111111", false, false, true, true, false, false,
                 0, 2500);
  auto got = a.Drain();
  std::vector<std::string> commands;
  // Cuts each packet at its first comma, leaving {"Command":"..." without the closing brace. This
  // works because every packet expected here has a further key after the command.
  for (auto& t : got) commands.push_back(t.substr(0, t.find(',')));
  EXPECT_EQ(commands, (std::vector<std::string>{R"({"Command":"OpenTable")", R"({"Command":"Table")",
                                                R"({"Command":"TableInfo")", R"({"Command":"TableBanners")",
                                                R"({"Command":"TableMessage")", R"({"Command":"TableHeader")",
                                                R"({"Command":"Straddle")"}));
  // The on-colour was passed as a blank and comes out as "#FFFFFF", while the given off-colour is
  // kept. The smallest chip, 2500, prints as 0.25.
  EXPECT_EQ(got[0], R"({"Command":"OpenTable",)" + kR +
                        R"(,"Game":"holdem","Limit":"no","Mix":"","Graphic":"felt","OnColor":"#FFFFFF","OffColor":"#111111","Beep":"No","SnG":"No","Straddle":"Yes","Primary":"Yes","CanResign":"No","OnBreak":"No","RebuyFee":0,"MinChip":0.25})");
  EXPECT_EQ(got[2], R"({"Command":"TableInfo",)" + kR + R"(,"Target":"Table"})");
  // Loading also makes the session a watcher, with no separate OpenTable call.
  EXPECT_TRUE(a.S->IsTableOpen("Table 1", "R"));
}

}  // namespace

// The hand senders skip building a packet when nobody could receive it: the
// counts behind that answer follow every way a session enters and leaves the
// indexes, and come back to "nobody" when the last one goes.
TEST_F(TablePackets, AnyReceiverFollowsSessionsInAndOut) {
  // SetUp has just emptied the world, so both answers must start at "nobody".
  EXPECT_FALSE(AnyTableWatchers());
  EXPECT_FALSE(AnyPlayerSessions());
  {
    // These sessions are held locally instead of through Add, so that the test can destroy them at
    // chosen moments.
    auto a = std::make_unique<TTestSession>("Ann", 0);
    EXPECT_TRUE(AnyPlayerSessions());
    EXPECT_FALSE(AnyTableWatchers());
    a->S->OpenTable("Table 1", "R");
    a->S->OpenTable("table 1", "R");  // the same table in another case: one entry
    EXPECT_TRUE(AnyTableWatchers());
    // One close is enough after the two opens above, because the second open added no entry. Had
    // it been counted, a watcher would remain here.
    a->S->CloseTable("TABLE 1", "R");
    EXPECT_FALSE(AnyTableWatchers());
    a->S->OpenTable("Table 1", "R");
    a->S->OpenTable("Sunday - Table 1", "T");
    auto b = std::make_unique<TTestSession>("Bob", 0);
    b->S->OpenTable("Table 1", "R");
    // Ann leaves with two tables still open. Both of her entries must go, while Bob's entry for
    // the shared table keeps the two answers true.
    a.reset();  // leaves both indexes at once
    EXPECT_TRUE(AnyTableWatchers());
    EXPECT_TRUE(AnyPlayerSessions());
    b->S->CloseTable("Table 1", "R");
    // Bob was the last watcher, so this turns false although he is still connected.
    EXPECT_FALSE(AnyTableWatchers());
  }
  // Bob's session ended with the block, which empties the player index as well.
  EXPECT_FALSE(AnyTableWatchers());
  EXPECT_FALSE(AnyPlayerSessions());
}
