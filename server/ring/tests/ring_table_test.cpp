// The ring table object: its start and its two stops with their events and
// packets, the command queue's limit and order, the seat queries, the game
// words, and the cached packets' shapes (hidden cards, empty seats, rake
// rows and alignment, statistics).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads/threads.h"
#include "server/core/clock.h"
#include "server/core/console_push.h"
#include "server/core/dv_object_list.h"
#include "server/core/game_server.h"
#include "server/core/game_types.h"
#include "server/core/settings_table.h"
#include "server/ring/cards.h"
#include "server/ring/ring_command_observer.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "shared/json_text.h"

namespace {
// A packet is a list of name=value lines. This takes the value of one name, a JSON array, and
// returns its items one by one.
std::vector<std::string> Array(const std::string& packet, const std::string& name) {
  TStringList p(packet);
  TStringList items = JSONArrayToList(p.Values(name));
  return items.Lines();
}
// Returns the value as raw JSON, so in the packets written as JSON a text keeps its quotes
// ("\"No\"") while a number has none ("4").
std::string Value(const std::string& packet, const std::string& name) { return TStringList(packet).Values(name); }
}  // namespace

class RingTable : public RingFixture {
 protected:
  // The observers in these tests capture local variables by reference, and those are gone once the
  // test body returns. The observer is therefore removed first, before the fixture's own clean-up
  // and before another test can start a table.
  void TearDown() override {
    SetRingCommandObserver({});
    RingFixture::TearDown();
  }
};

TEST_F(RingTable, CreateDefaultsDifferFromThePropertyTable) {
  // A table made by the constructor alone is not a table with the property defaults: it has 10
  // seats and a smallest chip of 1, where TRingSettings says 9 and 0.01. Code that wants the
  // property defaults has to run SaveTo on the table, as the last tests' helper does.
  TRingGame g("T", "admin");
  EXPECT_EQ(g.Seats(), 10);
  EXPECT_EQ(g.SmallestChip(), WholeMoney(1));
  EXPECT_EQ(g.BuyInDef(), WholeMoney(1200));
  EXPECT_EQ(g.GameType(), "No Limit Hold'em");
  EXPECT_EQ(g.GameListCount(), 1);
  EXPECT_TRUE(g.AutoStart());
  EXPECT_EQ(g.GameStatus(), rsClosed);
  EXPECT_EQ(g.Hand.Deck[0], 1);
  // The first card is 17 because the four lowest ranks, 4 x 4 = 16 cards, are left out of this
  // deck.
  EXPECT_EQ(g.Hand.Deck6[0], 17);
  EXPECT_EQ(g.Seat[3].TimeBank, 60);
  EXPECT_EQ(EventsWith("T created (admin)"), 1);
}

TEST_F(RingTable, SecondStartStartsNoThreadAndCloseNowCloses) {
  TRingGame g("T", "");
  g.StartGame("admin");
  // The second start changes nothing: one thread runs, and the event log has the first caller's
  // name but not the second's.
  g.StartGame("again");
  EXPECT_EQ(g.GameStatus(), rsRunning);
  EXPECT_EQ(RunningRingThreads(), 1);
  EXPECT_EQ(EventsWith("T opened (admin)"), 1);
  EXPECT_EQ(EventsWith("T opened (again)"), 0);
  EXPECT_TRUE(sends_->Has("Table T Closed=No"));
  g.StopGameNow("admin");
  // A repeated stop is ignored in the same way, so the log keeps the name of whoever closed the
  // table first.
  g.StopGameNow("twice");
  // The closing is finished by the table's own thread, so status, chat lines and packets are
  // checked after it has ended. Checked earlier, they could still be those of a running table.
  ASSERT_TRUE(WaitThreadEnded(g));
  EXPECT_EQ(g.GameStatus(), rsClosed);
  EXPECT_EQ(EventsWith("T CloseNow (admin)"), 1);
  EXPECT_EQ(EventsWith("T CloseNow (twice)"), 0);
  EXPECT_TRUE(sends_->Has("Chat T System Hand cancelled"));
  EXPECT_TRUE(sends_->Has("Chat T System This table is closed"));
  EXPECT_TRUE(sends_->Has("Table T Closed=Yes"));
  EXPECT_TRUE(sends_->Has("RefreshRingGameList"));
  EXPECT_NE(g.GetTablePacket().find("Seats=10"), std::string::npos);
  // A closed table starts again.
  g.StartGame("later");
  EXPECT_EQ(g.GameStatus(), rsRunning);
  g.StopGameAfterHand("end");
  ASSERT_TRUE(WaitThreadEnded(g));
  EXPECT_EQ(EventsWith("T CloseAfterHand (end)"), 1);
}

// The counterpart to the immediate stop above: both say that the table is closed, but this one
// must not tell the players that a hand was cancelled.
TEST_F(RingTable, CloseAfterHandSaysNoHandCancelled) {
  TRingGame g("T", "");
  g.StartGame("a");
  g.StopGameAfterHand("b");
  ASSERT_TRUE(WaitThreadEnded(g));
  EXPECT_FALSE(sends_->Has("Chat T System Hand cancelled"));
  EXPECT_TRUE(sends_->Has("Chat T System This table is closed"));
  EXPECT_TRUE(sends_->Has("Table T Closed=Yes"));
  EXPECT_EQ(g.GameStatus(), rsClosed);
}

TEST_F(RingTable, QueueHoldsTenThousandAndNotesTheDropOnce) {
  // The observer runs on the table's thread while the test reads the counter, hence the atomic;
  // the vector of texts needs the mutex.
  std::atomic<int> seen{0};
  std::mutex m;
  std::vector<std::string> order;
  SetRingCommandObserver([&](TRingGame&, const std::string& p) {
    // The counter goes up for each command, but the first three texts are enough to show the
    // order, so the lock is not taken ten thousand times.
    if (seen++ < 3) {
      std::lock_guard<std::mutex> g(m);
      order.push_back(p);
    }
  });
  TRingGame g("Q", "");
  // 10002 commands against a limit of 10000: the last two are dropped, and the two drops together
  // write one error line.
  for (int i = 0; i < 10002; ++i) g.QueueAdd("Command=X|Player=P" + std::to_string(i));
  EXPECT_EQ(g.QueueCount(), 10000);
  EXPECT_EQ(ErrorsWith("Ring game Q: command queue full"), 1);
  // Commands wait while the table is closed and run at its next start, in order.
  g.StartGame("a");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop ends at the count or after ten seconds. The check after it then reports how many
  // commands were seen, so a stuck table fails the test and does not hang it.
  while (seen < 10000 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(seen.load(), 10000);
  EXPECT_TRUE(g.QueueEmpty());
  {
    // The table's thread is still running here, so the vector is read under the same mutex the
    // observer uses.
    std::lock_guard<std::mutex> lk(m);
    EXPECT_EQ(order, (std::vector<std::string>{"Command=X|Player=P0", "Command=X|Player=P1", "Command=X|Player=P2"}));
  }
  // The thread must end before this function returns, since the observer it calls refers to the
  // local counter, mutex and vector.
  g.StopGameNow("a");
  ASSERT_TRUE(WaitThreadEnded(g));
}

TEST_F(RingTable, ARemovedTableIsFreedByItsThread) {
  auto* g = new TRingGame("Gone", "");
  // From here on the list owns the table. The raw pointer g is not used again, and h is a hold
  // that keeps the table alive after its key is removed.
  ASSERT_TRUE(RingGameList().AddKeyObject("Gone", g));
  auto h = RingGameList().GetKeyObject<TRingGame>("Gone");
  h->StartGame("a");
  EXPECT_TRUE(RingGameList().RemoveKey("Gone"));
  h->StopGameNow("a");
  // With the key removed and this hold given up, the running thread has the last hold, so the
  // table is freed when the thread lets go. Nothing may touch the table after this line.
  h.Release();
  WaitRingGamesClosed(5000);
  EXPECT_EQ(RunningRingThreads(), 0);
}

TEST_F(RingTable, SeatQueriesReadThePublishedSeats) {
  TRingGame g("T", "");
  g.SetSeats(4);
  g.Seat[1] = {};
  g.Seat[1].Player = "Ann";
  g.Seat[1].Status = ssPlaying;
  g.Seat[1].IP = "10.0.0.1";
  g.Seat[1].Straddle = true;
  g.Seat[2].Player = "Res";
  g.Seat[2].Status = ssReserved;
  g.Seat[3].Player = "Bob";
  g.Seat[3].Status = ssSitOut;
  g.Seat[3].IP = "127.0.0.1";
  EXPECT_EQ(g.Players(), 0);  // nothing published yet
  g.PublishSeats();
  EXPECT_EQ(g.Players(), 3);
  // A reserved seat is taken but not ready, and a player sitting out is not ready either, so of
  // the three taken seats only Ann's counts.
  EXPECT_EQ(g.PlayersReady(), 1);
  EXPECT_FALSE(g.FullTable());
  EXPECT_EQ(g.PlayerToSeat("ann"), 1);
  // A reserved seat counts in Players(), yet its player is not found by name: 0 means that he has
  // no seat. The other look-ups ignore letter case.
  EXPECT_EQ(g.PlayerToSeat("Res"), 0);
  EXPECT_EQ(g.PlayerToSeat("Bob"), 3);
  EXPECT_TRUE(g.IsPlayerStraddled("ANN"));
  EXPECT_FALSE(g.IsPlayerStraddled("Bob"));
  EXPECT_TRUE(g.IsDupeIP("10.0.0.1"));
  EXPECT_FALSE(g.IsDupeIP("127.0.0.1"));
  EXPECT_FALSE(g.IsDupeIP("10.0.0.2"));
  g.WaitAdd("Cy", "10.0.0.9", 3);
  g.WaitAdd("Di", "10.0.0.8", 0);
  // Positions on the waiting list start at 1, so 0 can mean "not waiting", as for Ann, who is
  // seated.
  EXPECT_EQ(g.WaitPosition("di"), 2);
  EXPECT_EQ(g.WaitLanguage("CY"), 3);
  EXPECT_EQ(g.WaitPosition("Ann"), 0);
}

TEST_F(RingTable, GameWordsAndStudValues) {
  TRingGame g("T", "");
  g.SetGameType("Pot Limit Courchevel Hi-Lo");
  EXPECT_EQ(g.ShortType(), "omaha5");
  EXPECT_EQ(g.ShortLimit(), "pot");
  g.SetGameType("Mixed");
  g.SetMixedList("Limit Hold'em, Limit Omaha, Limit Razz, Limit Stud Hi-Lo, No Limit Courchevel");
  // One letter for each game in list order: Hold'em h, Omaha o, Razz r, Stud s, and Courchevel
  // counts as another o.
  EXPECT_EQ(g.ShortMix(), "horso");
  EXPECT_EQ(g.ShortType(), "holdem");
  // The index starts at 0, so 2 picks Limit Razz. In a mix the type, the limit and the straddle
  // rule follow the current game, not the word "Mixed", which has no short type of its own and
  // gives "error".
  g.SetGameListIndex(2);
  EXPECT_EQ(g.ShortType(), "razz");
  EXPECT_EQ(g.ShortLimit(), "fixed");
  EXPECT_FALSE(g.StraddleOk());
  EXPECT_EQ(RingShortType("Mixed"), "error");
  g.SetGameType("Limit Stud");
  g.SetMixedList("");
  g.SetSmallBet(WholeMoney(10));
  g.SetSmallestChip(WholeMoney(1));
  g.SetAnte(WholeMoney(1));
  // Stud has no blinds of its own, so they are derived from the small bet of 10: the big blind
  // equals it and the small blind is half, 5.
  EXPECT_EQ(g.CurrentSmallBlind(), WholeMoney(5));
  EXPECT_EQ(g.CurrentBigBlind(), WholeMoney(10));
  EXPECT_EQ(g.CurrentAnte(), WholeMoney(1));
  // Up cards 3..6: a pair of kings showing, the down cards not counted.
  g.Seat[2].Cards = {MakeCard(14, 1), MakeCard(14, 2), MakeCard(13, 1), MakeCard(13, 2), MakeCard(4, 3),
                     MakeCard(7, 4), MakeCard(14, 3)};
  // Category 2 is one pair: the up cards are K K 4 7. With true all seven cards count, and A A A K
  // K is a full house, category 7.
  EXPECT_EQ(HandCategory(g.StudHandValue(2, false)), 2);
  EXPECT_EQ(HandCategory(g.StudHandValue(2, true)), 7);
  EXPECT_TRUE(g.UpCardsPaired());
  // Cards is indexed from 0, so [3] is the fourth card, the second one facing up. K Q 4 7 shows no
  // pair.
  g.Seat[2].Cards[3] = MakeCard(12, 2);
  EXPECT_FALSE(g.UpCardsPaired());
}

TEST_F(RingTable, TablePacketArraysHideCardsAndBlankEmptySeats) {
  TRingGame g("T", "");
  g.SetSeats(4);
  g.Seat[1].Player = "Ann";
  g.Seat[1].Status = ssPlaying;
  // 100 chips and 5000 ten-thousandths, which the packet shows as 100.50.
  g.Seat[1].Chips = WholeMoney(100) + 5000;
  g.Seat[1].Cards = {5, 9, 0, 0, 0, 0, 0};
  g.Seat[1].Action = paCall;
  g.Seat[1].RunTwice = true;
  g.Seat[3].Player = "Bob";
  g.Seat[3].Status = ssReserved;
  g.Seat[3].Bet = WholeMoney(2);
  g.Hand.Pot[1] = WholeMoney(10);
  // With the icon turned off the packet must say "No" in each seat, although Ann has RunTwice set.
  // The setting is turned on again further down and her "Yes" appears.
  Setting::RunTwiceIcon.SetbValue(false);
  // Seat and Hand are written directly here, so the packet has to be set again before it shows
  // them.
  g.SetTablePacket();
  std::string p = g.GetTablePacket();
  EXPECT_EQ(Value(p, "Password"), "\"No\"");
  EXPECT_EQ(Value(p, "Seats"), "4");
  EXPECT_EQ(Value(p, "Game"), "\"holdem\"");
  EXPECT_EQ(Value(p, "Player"), "[\"Ann\",\"\",\"Bob\",\"\"]");
  EXPECT_EQ(Value(p, "Action"), "[" + std::to_string(static_cast<int>(paCall)) + ",0,0,0]");
  EXPECT_EQ(Value(p, "Chips"), "[100.50,\"\",0,\"\"]");
  // An empty seat shows 0 although its record holds a time bank of 60 from the start, so the
  // packet goes by whether the seat is taken.
  EXPECT_EQ(Value(p, "Time"), "[60,0,60,0]");
  EXPECT_EQ(Value(p, "Twice"), "[\"No\",\"No\",\"No\",\"No\"]");
  EXPECT_EQ(Value(p, "Bounty"), "[0,0,0,0]");
  // Three different meanings in one array: 53, one past the 52 cards, is a card face down; an
  // empty text is an empty seat; 0 is a taken seat without that card.
  EXPECT_EQ(Value(p, "Card1"), "[53,\"\",0,\"\"]");
  EXPECT_EQ(Value(p, "Card3"), "[0,\"\",0,\"\"]");
  // The total is the pot of 10 plus Bob's bet of 2, which has not been moved into the pot yet, so
  // the Pot array still says 10.
  EXPECT_EQ(Value(p, "Total"), "12");
  EXPECT_EQ(Value(p, "Pot"), "[10,0,0,0,0,0,0,0,0]");
  EXPECT_EQ(Value(p, "Board2"), "[0,0,0,0,0]");
  Setting::RunTwiceIcon.SetbValue(true);
  g.SetGameType("Limit Stud");
  // In stud the first two cards stay hidden as 53, while the third and fourth lie face up and go
  // out with their real numbers, 13 and 17.
  g.Seat[1].Cards = {5, 9, 13, 17, 0, 0, 0};
  g.SetTablePacket();
  p = g.GetTablePacket();
  EXPECT_EQ(Value(p, "Card1"), "[53,\"\",0,\"\"]");
  EXPECT_EQ(Value(p, "Card3"), "[13,\"\",0,\"\"]");
  EXPECT_EQ(Value(p, "Card4"), "[17,\"\",0,\"\"]");
  EXPECT_EQ(Value(p, "Twice"), "[\"Yes\",\"No\",\"No\",\"No\"]");
  // Once the player shows his hand, the hidden card goes out as its real number, 5.
  g.Seat[1].Show = true;
  g.SetTablePacket();
  EXPECT_EQ(Value(g.GetTablePacket(), "Card1"), "[5,\"\",0,\"\"]");
  // The Seats setter rewrites that line at once.
  g.SetSeats(6);
  EXPECT_EQ(Value(g.GetTablePacket(), "Seats"), "6");
}

TEST_F(RingTable, PlayerWaitBalanceAndLobbyPackets) {
  TRingGame g("T", "");
  g.SetSeats(6);
  g.Seat[2].Player = "Ann";
  g.Seat[2].Status = ssPlaying;
  g.Seat[2].Chips = WholeMoney(40);
  g.Seat[2].Net = -WholeMoney(5);
  g.WaitAdd("Cy", "1.2.3.4", 0);
  g.SetPassword("pw");
  g.SetPrivateGame(true);
  g.SetGameType("No Limit 6+Hold'em");
  g.SetAnte(WholeMoney(2));
  // The setting removes the net result from the client's packet alone; the player lines read by
  // GetPlayerInfo still have Net1=-5.
  Setting::ClientNetChips.SetbValue(false);
  g.UpdatePackets();
  std::string pp = g.GetPlayerPacket();
  EXPECT_EQ(Value(pp, "Command"), "\"PlayerInfo\"");
  EXPECT_EQ(Value(pp, "Count"), "1");
  EXPECT_EQ(Value(pp, "Net"), "[\"\"]");
  EXPECT_EQ(g.GetPlayerInfo(), "Player1=Ann\r\nSeat1=2\r\nChips1=40\r\nNet1=-5\r\nAway1=0\r\nCount=1\r\n");
  Setting::ClientNetChips.SetbValue(true);
  // The setting is read when the packet is set, so changing it has no effect on the packet until
  // this call.
  g.SetPlayerPacket();
  EXPECT_EQ(Value(g.GetPlayerPacket(), "Net"), "[-5]");
  EXPECT_EQ(Value(g.GetWaitPacket(), "Wait"), "[\"Cy\"]");
  EXPECT_EQ(g.GetBalancePacket(), "Ann=40\r\n");
  std::string lobby = g.GetLobbyPacket(0);
  EXPECT_EQ(Value(lobby, "GameIndex"), std::to_string(GameTypeIndex("No Limit 6+Hold'em")));
  // This game is played with an ante and no blinds, so the lobby shows stakes of 0 and the
  // banner's third number, 2, is the ante.
  EXPECT_EQ(Value(lobby, "StakesLo"), "0");
  EXPECT_EQ(Value(lobby, "StakesHi"), "0");
  EXPECT_EQ(Value(lobby, "Password"), "\"Yes+\"");
  EXPECT_EQ(Value(lobby, "Players"), "1");
  EXPECT_EQ(Value(lobby, "Waiting"), "1");
  EXPECT_TRUE(sends_->Has("UpdateRingGame T"));
  EXPECT_EQ(g.GetStakesBanner(), "0/0/2");
  EXPECT_EQ(g.GetHHStakes(0), "Blinds 0/0 Ante 2");
}

// The player, console and balance texts are written when first read, but
// from the seats, the clock and the net setting as they were when set: a
// reader after later changes (a hand under way) gets what he got before.
TEST_F(RingTable, PlayerAndBalanceTextsShowTheSeatsAsSet) {
  // The clock is declared before the table, so it is destroyed after it, and the scope puts the
  // former clock back at the end.
  TManualClock clock(1'000'000, Now());
  TScopedClock scoped(&clock);
  TRingGame g("T", "");
  g.SetSeats(6);
  g.Seat[4].Player = "Bo";
  g.Seat[4].Status = ssSitOut;
  g.Seat[4].Chips = WholeMoney(70);
  g.Seat[4].Net = WholeMoney(3);
  g.Seat[4].SitoutStart = clock.Wall();
  // 150000 ms are 2.5 minutes, and Away counts whole minutes: 2. The later 600000 ms bring it to
  // 12.5, which a new set shows as 12.
  clock.Advance(150'000);
  Setting::ClientNetChips.SetbValue(true);
  g.SetPlayerPacket();
  g.SetBalancePacket();
  g.Seat[4].Chips = WholeMoney(10);
  g.Seat[5].Player = "Cy";
  Setting::ClientNetChips.SetbValue(false);
  clock.Advance(600'000);
  EXPECT_EQ(g.GetPlayerInfo(), "Player1=Bo\r\nSeat1=4\r\nChips1=70\r\nNet1=3\r\nAway1=2\r\nCount=1\r\n");
  EXPECT_EQ(Value(g.GetPlayerPacket(), "Chips"), "[70]");
  EXPECT_EQ(Value(g.GetPlayerPacket(), "Net"), "[3]");
  EXPECT_EQ(g.GetBalancePacket(), "Bo=70\r\n");
  // The next set takes the seats again.
  g.SetPlayerPacket();
  g.SetBalancePacket();
  EXPECT_EQ(Value(g.GetPlayerPacket(), "Player"), "[\"Bo\",\"Cy\"]");
  // Two players, two empty texts: an item stays in place for each player when net results are off,
  // so the arrays keep the same length.
  EXPECT_EQ(Value(g.GetPlayerPacket(), "Net"), "[\"\",\"\"]");
  EXPECT_EQ(g.GetBalancePacket(), "Bo=10\r\nCy=0\r\n");
  EXPECT_EQ(TStringList(g.GetPlayerInfo()).Values("Away1"), "12");
}

// A hand's end sends the table's player lines to the consoles only while
// one views the table (the lines are then written at once); the texts stay
// the same whether they were written for a console or later for a reader.
TEST_F(RingTable, ConsoleLinesOnlyWhileAConsoleViewsTheTable) {
  struct TViewer final : dvtest::RecordingPush {
    std::atomic<bool> viewed{false};
    std::mutex m;
    std::vector<std::string> sent;
    bool RingGameViewed(const std::string& Table) override { return viewed && Table == "T"; }
    void SendRingGamesPlaying(const std::string& Table, const TStringList& Lines) override {
      std::lock_guard<std::mutex> g(m);
      sent.push_back(Table + ":" + Lines.Text());
    }
  };
  auto viewer = std::make_shared<TViewer>();
  // The registered push is shared by the whole program, so the one in place is kept and put back
  // at the end.
  auto before = CurrentConsolePush();
  RegisterConsolePush(viewer);
  TRingGame g("T", "");
  g.Seat[1].Player = "Ann";
  g.Seat[1].Chips = WholeMoney(25);
  g.SetPlayerPacket();
  EXPECT_TRUE(viewer->sent.empty());
  viewer->viewed = true;
  g.Seat[1].Chips = WholeMoney(30);
  g.SetPlayerPacket();
  const std::string lines = "Player1=Ann\r\nSeat1=1\r\nChips1=30\r\nNet1=0\r\nAway1=0\r\nCount=1\r\n";
  // Exactly one entry, with 30 chips: the set made without a viewer is not sent afterwards.
  EXPECT_EQ(viewer->sent, std::vector<std::string>{"T:" + lines});
  EXPECT_EQ(g.GetPlayerInfo(), lines);
  RegisterConsolePush(before);
}

TEST_F(RingTable, InfoPacketRakeRowsAndAlignment) {
  TRingGame g("T", "");
  // Sets the rates and caps, then cuts the rake section out of the info lines: from the line that
  // starts with "Rake:" up to the first later line that is not indented by two spaces.
  auto rows = [&](const char* percent, const char* cap) {
    TRakeArray p, c;
    TextToRakeArray(percent, p);
    TextToRakeArray(cap, c);
    g.SetRakePercent(p);
    g.SetRakeCap(c);
    std::vector<std::string> lines = Array(g.GetInfoPacket(0), "Line");
    std::vector<std::string> rake;
    bool in = false;
    for (const auto& l : lines) {
      if (l.rfind("Rake:", 0) == 0) in = true;
      else if (in && l.rfind("  ", 0) != 0) break;
      if (in) rake.push_back(l);
    }
    return rake;
  };
  // One rate serves all player counts, so there is a heading and a single row, "2+". The row
  // starts with 15 characters of label and padding.
  auto r = rows("5", "3");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].substr(0, 15), "  2+ players:  ");
  EXPECT_NE(r[1].find("5% (3 cap)"), std::string::npos);
  r = rows("0", "0");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].substr(r[0].size() - 4), "None");
  // Rows start at two players, so the fifth rate is for 6 players and, being the last, for more.
  // Equal rates are not merged: five rows and the heading make 6 lines.
  r = rows("5,5,5,5,4", "0");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[5].rfind("  6+ players:", 0), 0u);
  EXPECT_NE(r[5].find("4% (no cap)"), std::string::npos);
  // Every value starts in the same column.
  std::vector<std::string> lines = Array(g.GetInfoPacket(0), "Line");
  EXPECT_EQ(lines[0].rfind("Table name:", 0), 0u);
  // "Table name:" is 11 characters long, so the search from there skips the T of the label and
  // finds the table's own name, T.
  size_t col = lines[0].find('T', 11);
  EXPECT_EQ(lines[1].find("Ring Game"), col);
  EXPECT_EQ(Value(g.GetInfoPacket(0), "Count"), std::to_string(lines.size()));
}

TEST_F(RingTable, PlayerStatsLines) {
  TRingGame g("T", "");
  auto& s = g.Seat[1];
  s.Player = "Ann";
  s.Hands = 10;
  s.FlopHands = 8;
  s.Flops = 4;
  s.Wins = 2;
  s.Net = WholeMoney(12) + 5000;
  s.RebuyCount = 1;
  // Each percentage has its own base: flops seen are 4 of 8 hands in FlopHands, pots won are 2 of
  // all 10 hands dealt.
  std::vector<std::string> lines = g.PlayerStatsLines(1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Hands dealt:  10");
  EXPECT_EQ(lines[1], "Flops seen:   4/8 (50.0%)");
  EXPECT_EQ(lines[2], "Pots won:     2 (20.0%)");
  EXPECT_EQ(lines[3], "Net chips:    12.50");
  EXPECT_EQ(lines[5], "Rebuys:       1");
  g.SendPlayerStats(1);
  bool sent = false;
  for (const auto& l : sends_->Lines())
    if (l.rfind("Packet Ann Command=\"PlayerStats\"", 0) == 0) sent = true;
  EXPECT_TRUE(sent);
}

// The core's own walks over RingGameList with real tables: the strict check
// of the auto-start tables, their start, and the stop that refuses at the
// first table with a seated player after telling the empty ones before it to
// close with "*System*".
TEST_F(RingTable, CoreWalksValidateStartAndRefuseTheStop) {
  auto made = [](const char* id) {
    // The property table's defaults, as a table loaded from RingGames.db has them.
    TRingSettings s;
    s.GameID.Value = id;
    // The tables are created with new and handed over to RingGameList below, which keeps them
    // alive to the end of the test.
    auto* g = new TRingGame(id, "");
    s.SaveTo(*g);
    return g;
  };
  auto* a = made("A");
  auto* b = made("B");
  auto* c = made("C");
  c->SetAutoStart(false);
  b->Seat[2].Player = "Bob";
  b->Seat[2].Status = ssSitOut;
  b->PublishSeats();
  for (auto* g : {a, b, c}) ASSERT_TRUE(RingGameList().AddKeyObject(g->GameID(), g));
  // A table that may not start automatically is not covered by this check, so the bad value goes
  // into A, the first of the two that may.
  a->SetTurnClock(5);
  EXPECT_EQ(ValidateAutoRingGames(), "Error in ring game A: Turn Clock must be from 10 to 120 seconds");
  a->SetTurnClock(30);
  EXPECT_EQ(ValidateAutoRingGames(), "");
  EXPECT_EQ(StartAutoRingGames(true), 2);
  EXPECT_EQ(a->GameStatus(), rsRunning);
  EXPECT_EQ(c->GameStatus(), rsClosed);
  // A is empty and is told to close before the walk reaches Bob at B, so a refused stop can leave
  // some tables closed already. Callers must not take a refusal to mean that nothing has changed.
  EXPECT_EQ(StopRingGames(false), "B has seated players. You must close it manually before stopping the game server.");
  EXPECT_EQ(EventsWith("A CloseNow (*System*)"), 1);
  // This relies on the order of the status values: those up to rsCloseNow are closed or closing at
  // once, so B must still be above them.
  EXPECT_GT(b->GameStatus(), rsCloseNow);
  EXPECT_EQ(StopRingGames(true), "");
  WaitRingGamesClosed(5000);
  EXPECT_EQ(b->GameStatus(), rsClosed);
  EXPECT_EQ(EventsWith("B CloseNow (*System*)"), 1);
}

// An exception inside the table's thread ends its loop: two error lines, then
// the close as for an ordinary stop. The thread carries the table's name.
TEST_F(RingTable, AnErrorInTheThreadIsLoggedAndClosesTheTable) {
  std::mutex m;
  std::string threadName;
  SetRingCommandObserver([&](TRingGame&, const std::string& p) {
    {
      std::lock_guard<std::mutex> g(m);
      // The observer is called on the table's thread, so this reads that thread's name and not the
      // test's.
      threadName = ThreadNameById(CurrentThreadId());
    }
    if (p.find("Boom") != std::string::npos) throw std::runtime_error("boom");
  });
  TRingGame g("T", "");
  g.StartGame("a");
  g.QueueAdd("Command=Boom|Player=X");
  // No stop is called in this test; the wait succeeds because the exception alone ends the thread.
  ASSERT_TRUE(WaitThreadEnded(g));
  EXPECT_EQ(g.GameStatus(), rsClosed);
  EXPECT_EQ(ErrorsWith("Ring game error for T: boom"), 1);
  EXPECT_EQ(ErrorsWith("Ring game error stack trace 7.19: "), 1);
  EXPECT_TRUE(sends_->Has("Table T Closed=Yes"));
  std::lock_guard<std::mutex> lk(m);
  EXPECT_EQ(threadName, "DV_Ring (T)");
}

TEST_F(RingTable, StartByCodeMovesOnlyAWaitingTableToRunning) {
  // Reached through the player side's interface, as the start-code handler does.
  struct Case {
    TRingStatus before;
    bool started;
    TRingStatus after;
  } cases[] = {{rsWaiting, true, rsRunning}, {rsRunning, false, rsRunning}, {rsPaused, false, rsPaused},
               {rsClosed, false, rsClosed},  {rsCloseHand, false, rsCloseHand}};
  for (const auto& c : cases) {
    // A new table for each row, so that a status changed by one row cannot affect the next.
    TRingGame g("T", "");
    g.SetGameStatus(c.before);
    TRingTableIntf& intf = g;
    // The return value tells the caller whether this call started the game. A running table gives
    // false as well, though it ends in the same status as one that was just started.
    EXPECT_EQ(intf.StartByCode(), c.started) << c.before;
    EXPECT_EQ(g.GameStatus(), c.after) << c.before;
  }
}

TEST_F(RingTable, PrivateAndDupeFlagsReadThroughTheInterface) {
  TRingGame g("T", "");
  // The same object seen through the interface: values set on the table must come back through the
  // interface's own methods, both off at first.
  TRingTableIntf& intf = g;
  EXPECT_FALSE(intf.PrivateGame());
  EXPECT_FALSE(intf.AllowDupeIPs());
  g.SetPrivateGame(true);
  g.SetAllowDupeIPs(true);
  EXPECT_TRUE(intf.PrivateGame());
  EXPECT_TRUE(intf.AllowDupeIPs());
}
