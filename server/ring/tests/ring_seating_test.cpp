// The seating side of a ring table, driven through the table commands as the
// table's thread executes them (the table is closed, so the test thread owns
// its seats): seat requests and offers, the waiting list, the buy-in checked
// against the offer, the rathole rule, rebuys, leaving, expired seats on the
// clock seam, Reconnect's packets and the run-it-twice vote. Every case that
// moves money also checks that the players' balances plus the house books
// stay constant (they start at 0: the balances came out of Master).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/core/clock.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/players/session/ring_seat_index.h"
#include "server/ring/hand_engine.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "server/ring/tests/support/ring_test_support.h"
#include "server/ring/tests/support/seat_sends_recorder.h"

namespace {

// Turns an amount written as text into TMoney, so the case tables can keep amounts as plain
// strings and compare them with stacks and balances.
TMoney M(const std::string& t) { return TextToCurr(t, 0); }

// A wall clock away from the epoch (the epoch means "not set" on a seat).
TDateTime Noon() { return TDateTime{} + std::chrono::hours(24 * 365 * 30); }

}  // namespace

// Gives each test a fresh account store, a hand-driven clock, a recorder for what the table sends
// to players, and one table. A test sends commands through Cmd, reads or changes the live seats
// through S, and checks the money with Balance, HouseAccounts and Total. Clock, sends and settings
// are process-wide, so TearDown has to undo whatever SetUp or a test installed.
class RingSeating : public AccountsFixture {
 protected:
  // The table is built last, so that anything it reads or sends while being built already meets
  // the test's clock, recorder and InviteSeconds.
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    push_ = std::make_unique<dvtest::PushGuard>();
    // Time stands still unless something moves this clock, so tests can check limits to the exact
    // second. Advance takes milliseconds.
    clock_ = std::make_unique<TManualClock>(1'000'000, Noon());
    scoped_ = std::make_unique<TScopedClock>(clock_.get());
    SetRingSends(std::make_shared<TRingSends>());
    rec_ = std::make_shared<SeatSendsRecorder>();
    SetSeatSends(rec_);
    Setting::InviteSeconds.SetiValue(30);
    g_ = NewBuyInTable();
  }
  // Takes things down in roughly the reverse order of SetUp. The table goes first, while the sends
  // and the clock it may still use are in place.
  void TearDown() override {
    g_.reset();
    SetSeatSends(nullptr);
    SetRingSends(nullptr);
    scoped_.reset();
    push_.reset();
    // These are the settings that SetUp and the tests change. A test that changes another one must
    // add it here, or the value leaks into the tests that run after it.
    for (auto* s : {&Setting::InviteSeconds, &Setting::BalanceNegative, &Setting::RunTwiceIcon,
                    &Setting::RunTwiceSeconds})
      s->SetsValue(s->Default());
    AccountsFixture::TearDown();
  }
  // Creates, saves and registers an account with a starting balance. Looped tests build a new name
  // for every row (P1, P2 and so on), so each row starts from its own untouched balance and the
  // registration is expected to succeed.
  TAccountData* NewAccount(const std::string& name, const std::string& balance) {
    auto* a = new TAccountData(name);
    TAcctSettings s;
    s.Player.Value = name;
    s.Balance.Value = balance;
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    EXPECT_TRUE(AccountList.AddKeyObject(name, a));
    return a;
  }
  // Answers -1 for a name without an account, so a missing account shows up as a failed comparison
  // instead of a null access.
  TMoney Balance(const std::string& name) {
    auto a = AccountList.GetKeyObject<TAccountData>(name);
    return a ? a->Balance() : -1;
  }
  // Adds up the six amounts GetAll fills in. A move books the same amount out of one place and
  // into another, so a result other than 0 means that one side of a transfer is missing.
  TMoney Total() {
    TMoney m, r, k, t, f, p;
    HouseAccounts.GetAll(m, r, k, t, f, p);
    return m + r + k + t + f + p;
  }
  // Runs the command at once on the calling thread, so its effects can be checked on the next
  // line. The vote test uses QueueAdd instead, because there the answers have to be taken up while
  // the vote is running.
  void Cmd(const std::string& text) { g_->DispatchCommand(text); }
  // Reserves and buys in; answers the seat.
  int SeatPlayer(const std::string& name, int seat, const std::string& buyIn, const std::string& ip = "10.0.0.1") {
    // The answer comes from SeatOfPlayer, which also counts a reserved seat. A name without an
    // account therefore still gets its seat number although it bought nothing; tests that need a
    // real buy-in check the chips or the balance too.
    Cmd("Command=SeatRequest|Player=" + name + "|Seat=" + std::to_string(seat) + "|IP=" + ip);
    Cmd("Command=SeatPlayer|Player=" + name + "|BuyIn=" + buyIn + "|AutoRebuy=No|Lang=0");
    return g_->SeatOfPlayer(name);
  }
  // A reference to the live seat, so writing through it sets up a state directly, without any
  // bookkeeping. Seats count from 1 and this table has six.
  TRingGameSeat& S(int n) { return g_->Seat[static_cast<size_t>(n)]; }

  // Looks for a piece of text in all events since SetUp. An event from an earlier step stays
  // findable, so the text should hold something unique to the case, such as the player's name.
  bool Logged(const std::string& Part) {
    for (const auto& l : (*push_)->Events())
      if (l.find(Part) != std::string::npos) return true;
    return false;
  }
  std::unique_ptr<dvtest::PushGuard> push_;
  // scoped_ keeps a bare pointer to this clock. The clock is declared first and thus destroyed
  // last, and TearDown also resets scoped_ explicitly.
  std::unique_ptr<TManualClock> clock_;
  std::unique_ptr<TScopedClock> scoped_;
  std::shared_ptr<SeatSendsRecorder> rec_;
  std::unique_ptr<TRingGame> g_;
};

TEST_F(RingSeating, SeatRequestReservesAndOffersTheLimits) {
  NewAccount("Bob", "1000");
  Cmd("Command=SeatRequest|Player=Bob|Seat=3|IP=10.0.0.9");
  EXPECT_EQ(S(3).Status, ssReserved);
  EXPECT_EQ(S(3).Action, paReserved);
  EXPECT_EQ(S(3).IP, "10.0.0.9");
  EXPECT_TRUE(rec_->Has("Reserve R1 Bob 3"));
  // The timer is InviteSeconds as set in SetUp; 40, 100 and 200 are the buy-in limits of the table
  // that NewBuyInTable makes, and other tests rely on them too.
  EXPECT_TRUE(rec_->Has("Invite Bob R1 Timer=30 Min=40 Def=100 Max=200 Primary=Yes Rathole=No"));
  // Another seat for the same player, a taken seat, seats out of range: nothing.
  rec_->ClearLines();
  for (const char* c : {"Command=SeatRequest|Player=Bob|Seat=4", "Command=SeatRequest|Player=Ann|Seat=3",
                        "Command=SeatRequest|Player=Ann|Seat=0", "Command=SeatRequest|Player=Ann|Seat=7",
                        "Command=SeatRequest|Player=|Seat=2"})
    Cmd(c);
  // A refused request is silent: not even the player who asked gets a message.
  EXPECT_TRUE(rec_->Lines().empty());
  EXPECT_EQ(S(4).Status, ssEmpty);
}

TEST_F(RingSeating, DispatcherReadsNamesWithoutCaseButSeatsByExactName) {
  NewAccount("Bob", "1000");
  Cmd("command=seatrequest|player=Bob|seat=2");
  ASSERT_EQ(S(2).Status, ssReserved);
  // A player differing in case matches no seat: the buy-in does nothing.
  Cmd("Command=SeatPlayer|Player=BOB|BuyIn=100");
  EXPECT_EQ(S(2).Status, ssReserved);
  // The first occurrence of a pair wins.
  Cmd("Command=SeatPlayer|Player=Bob|BuyIn=100|BuyIn=150");
  EXPECT_EQ(S(2).Chips, M("100"));
  // A command with more than ASCII in it (a player's name) is read with the
  // full case folding: its pairs are found as in an ASCII one.
  NewAccount("Zo\u00eb", "1000");
  // The repeated pair differs in case, so this also shows that "sEaT" and "Seat" count as the same
  // name and that the first one, seat 3, wins.
  Cmd("command=SEATREQUEST|PLAYER=Zo\u00eb|sEaT=3|Seat=4");
  EXPECT_EQ(S(3).Status, ssReserved);
  EXPECT_EQ(S(3).Player, "Zo\u00eb");
  EXPECT_EQ(S(4).Status, ssEmpty);
  // Unknown commands and empty texts are dropped.
  rec_->ClearLines();
  Cmd("Command=Explode|Player=Bob");
  Cmd("");
  Cmd("Player=Bob");
  EXPECT_TRUE(rec_->Lines().empty());
}

TEST_F(RingSeating, DispatcherFindsEveryPairWhereverItsBarsFall) {
  NewAccount("Bob", "1000");
  Cmd("Command=SeatRequest|Player=Bob|Seat=2");
  ASSERT_EQ(S(2).Status, ssReserved);
  // A filler pair of every length moves the bars and the "=" across the
  // words the walk reads, and the texts across the longest read in one
  // piece (64 bytes). A value may hold "=", a pair without "=" is none, the
  // first pair of a name wins, the last value may be short.
  for (size_t pad = 0; pad <= 49; ++pad) {
    SCOPED_TRACE(pad);
    const std::string filler = "Note=" + std::string(pad, 'x');
    // The value holds a "=" of its own and changes with every round, so a button left over from
    // the round before cannot pass the check.
    const std::string button = "B" + std::to_string(pad) + "=q";
    Cmd("Command=ButtonClick|" + filler + "|Player=Bob|Button=" + button + "|Stray|Button=Other");
    EXPECT_EQ(S(2).Button, button);
    // The command name now comes after the filler, and the last value is cut to one, two or three
    // characters. With pad 2 the button "B2=q" becomes "B2=", a value that ends in "="; with pad
    // 10, "B10=q" becomes "B1".
    Cmd(filler + "|Command=ButtonClick|Player=Bob|Button=" + button.substr(0, 1 + pad % 3));
    EXPECT_EQ(S(2).Button, button.substr(0, 1 + pad % 3));
    // An empty last value must overwrite the button, not leave it alone; the check means something
    // because the command before left a button that was not empty.
    Cmd("Command=ButtonClick|Player=Bob|" + filler + "|Button=");
    EXPECT_EQ(S(2).Button, "");
  }
}

// One buy-in attempt: an account with this balance asks for buyIn at a table with limits 40 to
// 200. For a row that is not seated, chips is "0".
struct BuyInCase {
  const char* name;
  const char* balance;
  const char* buyIn;
  bool negative;
  bool seated;
  const char* chips;      // seated stack
  const char* message;    // a message text the player gets, "" none
};

// The ask is cut to whole chips, to Max and, unless negative balances are allowed, to what the
// player has; a result below Min seats nobody. So 123.456 gives 123, 5000 gives 200, and 100 asked
// with a balance of 50 gives 50, while a balance of 30 cannot reach 40. All rows share seat 1, so
// each must leave it empty.
TEST_F(RingSeating, BuyInTable) {
  const BuyInCase cases[] = {
      {"fraction cut to the chip", "1000", "123.456", false, true, "123", ""},
      {"balance below the ask", "50", "100", false, true, "50", ""},
      {"balance below Min", "30", "100", false, false, "0", "You do not have enough chips"},
      {"crafted above Max", "1000", "5000", false, true, "200", ""},
      {"crafted below Min", "1000", "10", false, false, "0", ""},
      {"zero declines", "1000", "0", false, false, "0", ""},
      {"negative allowed", "30", "100", true, true, "100", ""},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string who = "P" + std::to_string(++k);
    NewAccount(who, c.balance);
    Setting::BalanceNegative.SetbValue(c.negative);
    rec_->ClearLines();
    Cmd("Command=SeatRequest|Player=" + who + "|Seat=1");
    ASSERT_EQ(S(1).Status, ssReserved);
    Cmd("Command=SeatPlayer|Player=" + who + "|BuyIn=" + c.buyIn + "|AutoRebuy=No");
    EXPECT_EQ(g_->SeatOfPlayer(who) != 0, c.seated);
    EXPECT_EQ(S(1).Chips, M(c.chips));
    // The stack moves from the player's balance to the house Ring balance. The first row leaves
    // 1000 - 123 = 877 and puts 123 on the Ring; the row with negative balances allowed ends at 30
    // - 100 = -70.
    EXPECT_EQ(Balance(who), M(c.balance) - M(c.chips));
    EXPECT_EQ(HouseAccounts.RingBalance(), M(c.chips));
    EXPECT_EQ(Total(), 0);
    bool got = false;
    for (const auto& l : rec_->With("Message " + who)) got = got || l.find(c.message) != std::string::npos;
    // An empty text is found in any message, so got says something only for rows that name one.
    // The other rows do not check that the player got no message.
    if (*c.message) {
      EXPECT_TRUE(got);
    }
    if (c.seated) {
      EXPECT_EQ(S(1).Status, ssSkip);  // hold'em waits for the big blind
      EXPECT_TRUE(S(1).WaitForBigBlind && S(1).OweBB);
      EXPECT_TRUE(rec_->Has("TablesSittingAdd " + who + " R1"));
      EXPECT_TRUE(rec_->Has("Buttons " + who + " [Start|||]"));
      Cmd("Command=UnseatPlayer|Player=" + who);
    }
    // For the rows that were not seated no UnseatPlayer was sent: the failed buy-in itself has to
    // give up the reservation.
    EXPECT_EQ(S(1).Status, ssEmpty);
    EXPECT_EQ(Balance(who), M(c.balance));
    EXPECT_EQ(HouseAccounts.RingBalance(), 0);
  }
}

// Follows a stack of 150 to the table and back, in the balances, the log, the transaction list and
// finally the database.
TEST_F(RingSeating, LeavingRefundsWithTheSourcesAndWritesTheLedger) {
  NewAccount("Bob", "1000");
  ASSERT_EQ(SeatPlayer("Bob", 2, "150"), 2);
  EXPECT_EQ(Balance("Bob"), M("850"));
  EXPECT_EQ(HouseAccounts.RingBalance(), M("150"));
  Cmd("Command=UnseatPlayer|Player=Bob");
  EXPECT_EQ(Balance("Bob"), M("1000"));
  EXPECT_EQ(HouseAccounts.RingBalance(), 0);
  EXPECT_TRUE(Logged("Bob joins R1"));
  EXPECT_TRUE(Logged("Bob leaves R1"));
  // The account's ledger has the table as the source of both moves.
  int fromTable = 0;
  // Counts Bob's transactions that end in the table's name. There must be two, the buy-in of 150
  // and its refund.
  for (const auto& t : Captured().Transactions())
    if (t.rfind("Bob|", 0) == 0 && t.ends_with("|R1")) ++fromTable;
  EXPECT_EQ(fromTable, 2);
  // The database is written apart from the table's work, so the rows can be read only once the
  // pending writes are done.
  ASSERT_TRUE(WaitWritten());
  EXPECT_EQ(Sql("SELECT Balance FROM Players WHERE Player='Bob'"), "1000\n");
  EXPECT_EQ(Sql("SELECT Value FROM House WHERE Name='RingAccount'"), "0\n");
}

TEST_F(RingSeating, LeavingDuringTheHandWaitsForItsEnd) {
  NewAccount("Bob", "1000");
  ASSERT_EQ(SeatPlayer("Bob", 2, "150"), 2);
  // No hand is dealt here; one card set by hand is enough for the table to treat Bob as still in
  // the hand.
  S(2).Cards[0] = 5;  // holds cards
  Cmd("Command=UnseatPlayer|Player=Bob");
  // The seat is only marked. His 150 chips stay on the table, so the balance is still 1000 - 150 =
  // 850.
  EXPECT_EQ(S(2).Status, ssRemove);
  EXPECT_EQ(Balance("Bob"), M("850"));
  // The engine lets him go at the hand's end.
  S(2).Cards[0] = kNoCard;
  // Calls the table's own method, not the command. With no cards left on the seat it refunds the
  // stack and clears the seat.
  g_->UnseatPlayer(2);
  EXPECT_EQ(S(2).Status, ssEmpty);
  EXPECT_EQ(Balance("Bob"), M("1000"));
  EXPECT_EQ(Total(), 0);
}

TEST_F(RingSeating, AFoldedLeaverKeepsACrashLineForHisPotChips) {
  NewAccount("Bob", "1000");
  ASSERT_EQ(SeatPlayer("Bob", 2, "150"), 2);
  // Dealt in, folded (no cards), 50 of his 150 in the pot.
  S(2).DealtIn = true;
  // The figures have to agree: the 150 he started the hand with are the 100 still in front of him
  // plus the 50 in the pot.
  S(2).LastChips = M("150");
  S(2).Chips = M("100");
  S(2).PotChips[1] = M("50");
  S(2).Pots = 1;
  Cmd("Command=UnseatPlayer|Player=Bob");
  EXPECT_EQ(S(2).Status, ssEmpty);
  // Only the stack comes back, 850 + 100 = 950. The 50 in the pot are still to be played for and
  // stay on the Ring balance.
  EXPECT_EQ(Balance("Bob"), M("950"));
  EXPECT_EQ(HouseAccounts.RingBalance(), M("50"));
  // The seat is already empty, so the table must remember the pot chips apart from it. If the hand
  // were voided, this entry says whom the 50 go back to.
  const auto refunds = g_->VoidRefunds();
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0], std::make_pair(std::string("Bob"), M("50")));
  EXPECT_EQ(Total(), 0);
}

TEST_F(RingSeating, WaitingListServesOneSeatPerPollInOrder) {
  for (const char* n : {"Ann", "Bob", "Cy", "Dee"}) NewAccount(n, "1000");
  // X1 to X4 have no accounts, so their buy-ins do nothing and the bare reservations keep seats 1
  // to 4 taken.
  for (int s = 1; s <= 4; ++s) ASSERT_GT(SeatPlayer("X" + std::to_string(s), s, "100"), -1);
  // Seats 5 and 6 are free; three wait.
  Cmd("Command=Register|Player=Ann|IP=10.0.1.1|Lang=0");
  Cmd("Command=Register|Player=Bob|IP=10.0.1.2|Lang=2");
  Cmd("Command=Register|Player=Cy|IP=10.0.1.3|Lang=0");
  EXPECT_EQ(g_->WaitPosition("Bob"), 2);
  EXPECT_EQ(g_->WaitLanguage("Bob"), 2);
  // A seat request while somebody waits does nothing.
  Cmd("Command=SeatRequest|Player=Dee|Seat=6");
  EXPECT_EQ(S(6).Status, ssEmpty);
  // One poll fills one seat, the lowest free one, with the head of the list: Ann gets seat 5 now
  // and Bob gets seat 6 at the next poll, although both seats were free from the start.
  g_->ProcessQueue();
  EXPECT_EQ(S(5).Player, "Ann");
  EXPECT_EQ(S(6).Status, ssEmpty);
  g_->ProcessQueue();
  EXPECT_EQ(S(6).Player, "Bob");
  EXPECT_EQ(S(6).Status, ssReserved);
  g_->ProcessQueue();
  // Positions count from 1, and 0 means not waiting. Cy was third and moved up twice as Ann and
  // Bob were seated.
  EXPECT_EQ(g_->WaitPosition("Cy"), 1);  // no seat free: still waiting
  EXPECT_TRUE(rec_->Has("LoadTable Ann R1"));
  // The third poll must not invite Bob again while his seat is only reserved.
  EXPECT_EQ(rec_->With("Invite Bob").size(), 1u);
}

// A login asks the players' index which tables to question: the table keeps
// it as its waiting list and published seats change, whatever the case of
// the name asked.
TEST_F(RingSeating, ThePlayersIndexFollowsTheWaitingListAndTheSeats) {
  for (const char* n : {"Iris", "Ivo", "Ike"}) NewAccount(n, "1000");
  for (int s = 1; s <= 5; ++s) ASSERT_GT(SeatPlayer("Y" + std::to_string(s), s, "100"), -1);
  const std::vector<std::string> here{"R1"}, none;
  EXPECT_EQ(RingSeatIndex().Games("y3"), here);
  Cmd("Command=Register|Player=Iris|IP=10.0.1.1|Lang=0");
  Cmd("Command=Register|Player=Ivo|IP=10.0.1.2|Lang=0");
  Cmd("Command=Register|Player=Ike|IP=10.0.1.3|Lang=0");
  EXPECT_EQ(RingSeatIndex().Games("IRIS"), here);
  EXPECT_EQ(RingSeatIndex().Games("Ivo"), here);
  // The list finds a name whatever its case, so "ike" takes Ike off it, and the index drops him
  // right away.
  Cmd("Command=Unregister|Player=ike");
  EXPECT_EQ(RingSeatIndex().Games("Ike"), none);
  // Iris leaves the list for seat 6 and stays listed; Ivo waits on.
  g_->ProcessQueue();
  ASSERT_EQ(S(6).Player, "Iris");
  // Iris is no longer on the waiting list, so from here on it is the published seat that has to
  // keep her in the index.
  g_->PublishSeats();
  EXPECT_EQ(RingSeatIndex().Games("Iris"), here);
  EXPECT_EQ(g_->WaitPosition("Ivo"), 1);
  EXPECT_EQ(RingSeatIndex().Games("Ivo"), here);
  // A player who leaves his seat leaves the index with the published seats.
  Cmd("Command=UnseatPlayer|Player=Y3");
  ASSERT_EQ(S(3).Status, ssEmpty);
  g_->PublishSeats();
  EXPECT_EQ(RingSeatIndex().Games("Y3"), none);
  EXPECT_EQ(RingSeatIndex().Games("y2"), here);
  // Every name the index lists, the table names too (a reserved seat counts).
  for (const char* n : {"Iris", "Ivo", "Y1", "Y2", "Y4", "Y5"})
    EXPECT_TRUE(g_->SeatOfPlayer(n) > 0 || g_->WaitPosition(n) > 0) << n;
}

TEST_F(RingSeating, RegisterAndUnregisterMessages) {
  NewAccount("Bob", "1000");
  ASSERT_EQ(SeatPlayer("Bob", 1, "100"), 1);
  Cmd("Command=Register|Player=Bob|IP=1.2.3.4");
  Cmd("Command=Unregister|Player=Bob");
  Cmd("Command=Register|Player=Ann|IP=1.2.3.4");
  Cmd("Command=Register|Player=ANN|IP=1.2.3.4");
  Cmd("Command=Unregister|Player=Cy");
  auto msgs = rec_->With("Message ");
  // Five commands give four messages, because Ann's first registration succeeds without one. The
  // second, as ANN, is refused because the waiting list compares names without case.
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_NE(msgs[0].find("You are already seated at R1"), std::string::npos);
  EXPECT_NE(msgs[1].find("You are already seated at R1"), std::string::npos);
  EXPECT_NE(msgs[2].find("You are already in the waiting list for R1"), std::string::npos);
  EXPECT_NE(msgs[3].find("You are not in the waiting list for R1"), std::string::npos);
  Cmd("Command=Unregister|Player=ann");
  EXPECT_EQ(g_->WaitPosition("Ann"), 0);
}

TEST_F(RingSeating, DupeAddressIsDroppedFromTheListButLoopbackNeverCounts) {
  NewAccount("Ann", "1000");
  g_->SetAllowDupeIPs(false);
  ASSERT_EQ(SeatPlayer("Seated", 1, "100", "10.1.1.1"), 1);  // no account: stays reserved
  ASSERT_EQ(S(1).Status, ssReserved);
  ASSERT_EQ(S(1).IP, "10.1.1.1");
  g_->PublishSeats();
  Cmd("Command=Register|Player=Ann|IP=10.1.1.1");
  g_->ProcessQueue();
  EXPECT_EQ(g_->WaitPosition("Ann"), 0);
  EXPECT_EQ(g_->SeatOfPlayer("Ann"), 0);
  // Ann is told once why she lost her place; after the poll she is neither waiting nor seated.
  ASSERT_EQ(rec_->With("Message Ann").size(), 1u);
  EXPECT_NE(rec_->With("Message Ann")[0].find("A player with your IP address is already seated at R1"),
            std::string::npos);
  // Loopback: never a duplicate.
  S(1).IP = "127.0.0.1";
  // The address was written straight into the seat, so the seats are published again before the
  // poll compares addresses.
  g_->PublishSeats();
  Cmd("Command=Register|Player=Ann|IP=127.0.0.1");
  g_->ProcessQueue();
  // Seat 1 is still held by the reservation, so the next free seat is 2.
  EXPECT_EQ(S(2).Player, "Ann");
}

// One player who buys in for 2000, leaves with leaveWith and asks for a seat again some minutes
// later.
struct RatholeCase {
  const char* name;
  int minutes;
  const char* leaveWith;
  int rejoinAfterMinutes;
  const char* invite;  // expected Invite tail
};

// While the record lasts, each limit is raised to at least the stack the player left with. With
// limits 400, 1000 and 2000, leaving with 5000 gives 5000 for all three, and leaving with 1500
// gives 1500, 1500 and 2000. A stack of exactly Min raises nothing, so it does not count as a
// rathole.
TEST_F(RingSeating, RatholeTable) {
  const RatholeCase cases[] = {
      {"big stack comes back", 30, "5000", 10, "Min=5000 Def=5000 Max=5000 Primary=Yes Rathole=Yes"},
      {"record expired", 30, "5000", 31, "Min=400 Def=1000 Max=2000 Primary=Yes Rathole=No"},
      {"no rathole minutes", 0, "5000", 1, "Min=400 Def=1000 Max=2000 Primary=Yes Rathole=No"},
      {"left with exactly Min", 30, "400", 1, "Min=400 Def=1000 Max=2000 Primary=Yes Rathole=No"},
      {"left between Min and Max", 30, "1500", 1, "Min=1500 Def=1500 Max=2000 Primary=Yes Rathole=Yes"},
  };
  g_->SetBuyInMin(M("400"));
  g_->SetBuyInDef(M("1000"));
  g_->SetBuyInMax(M("2000"));
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string who = "R" + std::to_string(++k);
    NewAccount(who, "100000");
    g_->SetRatholeMinutes(c.minutes);
    ASSERT_EQ(SeatPlayer(who, 1, "2000"), 1);
    // Won at the table: the house Ring balance holds what is on it.
    S(1).Hands = 5;
    // Moves the winnings from Master to Ring so that the refund finds them there. Leaving with
    // 5000 makes this 3000; leaving with 400 makes it -1600, a loss that moves the other way.
    const TMoney won = M(c.leaveWith) - M("2000");
    HouseAccounts.IncRingBalance(won, "test pot");
    HouseAccounts.IncMasterBalance(-won, "test pot");
    S(1).Chips = M(c.leaveWith);
    Cmd("Command=UnseatPlayer|Player=" + who);
    EXPECT_EQ(Total(), 0);
    clock_->Advance(int64_t{c.rejoinAfterMinutes} * 60'000);
    rec_->ClearLines();
    Cmd("Command=SeatRequest|Player=" + who + "|Seat=1");
    auto inv = rec_->With("Invite " + who);
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_NE(inv[0].find(c.invite), std::string::npos) << inv[0];
    // The record stays while it lasts, and the buy-in holds to its limits.
    Cmd("Command=SeatPlayer|Player=" + who + "|BuyIn=400");
    if (std::string(c.invite).find("Rathole=Yes") != std::string::npos) {
      EXPECT_EQ(S(1).Status, ssEmpty) << "a buy-in below the rathole stack is declined";
      EXPECT_EQ(Balance(who), M("100000") + won);
    }
    // The player leaves first so that his chips go back to his balance; ClearSeat empties the seat
    // without moving any money.
    if (g_->SeatOfPlayer(who)) Cmd("Command=UnseatPlayer|Player=" + who);
    g_->ClearSeat(1);
  }
}

// One AddChips request for a seat that already holds chips, at a table with buy-in limits of 200
// to 1000.
struct RebuyCase {
  const char* name;
  const char* chips;
  const char* rebuy;     // AddChips amount text
  const char* autoText;  // AddChips AutoRebuy text
  const char* bustAdd;
  const char* balance;
  bool negative;
  const char* after;     // chips after ExecuteRebuys
  const char* message;   // part of a message, "" none
  const char* autoAfter; // AutoRebuy after
};

// A number is added to the stack, while Min, Max and Last name the stack to reach, Last taking it
// from BustAdd. The result is capped at Max and at what the balance can pay: 300 + 5000 stops at
// 1000, and 100 with a balance of 250 stops at 350. If the player cannot get to Min, nothing
// moves, he is told why, and AutoRebuy ends at 0 even if he asked for it.
TEST_F(RingSeating, RebuyTable) {
  const RebuyCase cases[] = {
      {"numeric adds to the stack", "300", "500", "No", "200", "10000", false, "800", "", "0"},
      {"numeric capped at Max", "300", "5000", "No", "200", "10000", false, "1000", "", "0"},
      {"Min", "100", "Min", "No", "200", "10000", false, "200", "", "0"},
      {"Max", "100", "Max", "No", "200", "10000", false, "1000", "", "0"},
      {"Last after going broke", "0", "Last", "No", "600", "10000", false, "600", "", "0"},
      {"target below Min", "0", "50", "No", "200", "10000", false, "0", "minimum buy-in", "0"},
      {"AutoRebuy takes the target", "0", "Max", "Yes", "200", "10000", false, "1000", "", "1000"},
      {"only part of the balance", "100", "Max", "No", "200", "250", false, "350", "", "0"},
      {"balance too small for Min", "0", "Max", "Yes", "200", "100", false, "0", "Your current balance is", "0"},
      {"negative balances allowed", "0", "Max", "No", "200", "100", true, "1000", "", "0"},
  };
  g_->SetBuyInMin(M("200"));
  g_->SetBuyInDef(M("500"));
  g_->SetBuyInMax(M("1000"));
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string who = "B" + std::to_string(++k);
    NewAccount(who, c.balance);
    Setting::BalanceNegative.SetbValue(c.negative);
    // A seated player whose stack is already on the books.
    {
      auto a = AccountList.GetKeyObject<TAccountData>(who);
      ASSERT_TRUE(a);
    }
    // The stack is written into the seat by hand, without a buy-in, so the books are moved by hand
    // as well. This also allows a seated player with no chips at all.
    HouseAccounts.IncRingBalance(M(c.chips), "test stack");
    HouseAccounts.IncMasterBalance(-M(c.chips), "test stack");
    g_->ClearSeat(1);
    S(1).Player = who;
    S(1).Status = ssSitOut;
    S(1).Chips = M(c.chips);
    S(1).BustAdd = M(c.bustAdd);
    rec_->ClearLines();
    Cmd(std::string("Command=AddChips|Player=") + who + "|Amount=" + c.rebuy + "|AutoRebuy=" + c.autoText);
    EXPECT_EQ(S(1).Chips, M(c.chips)) << "nothing moves before the poll";
    g_->ProcessQueue();
    EXPECT_EQ(S(1).Chips, M(c.after));
    EXPECT_EQ(S(1).AutoRebuy, M(c.autoAfter));
    // The player pays only for the chips added: 250 - (350 - 100) = 0 in the row with part of the
    // balance, and 100 - 1000 = -900 where negative balances are allowed.
    EXPECT_EQ(Balance(who), M(c.balance) - (M(c.after) - M(c.chips)));
    EXPECT_EQ(Total(), 0);
    // Starts out true when the row expects no message, so such rows do not check for silence.
    bool got = !*c.message;
    for (const auto& l : rec_->With("Message " + who)) got = got || l.find(c.message) != std::string::npos;
    EXPECT_TRUE(got);
    // A rebuy that moved chips is counted on the seat and announced once; ClearSeat above set the
    // count back to 0.
    if (M(c.after) > M(c.chips)) {
      EXPECT_EQ(S(1).RebuyCount, 1);
      EXPECT_EQ(rec_->With("ActionChips").size(), 1u);
      EXPECT_EQ(rec_->With("History").size(), 1u);
    }
    // Clean the books for the next case.
    HouseAccounts.IncRingBalance(-S(1).Chips, "test end");
    HouseAccounts.IncMasterBalance(S(1).Chips, "test end");
    g_->ClearSeat(1);
  }
}

TEST_F(RingSeating, RebuyDuringAHandWaitsForTheCardsToGo) {
  NewAccount("Bob", "1000");
  ASSERT_EQ(SeatPlayer("Bob", 1, "100"), 1);
  S(1).Cards[0] = 7;
  Cmd("Command=AddChips|Player=Bob|Amount=50|AutoRebuy=No");
  g_->ProcessQueue();
  EXPECT_EQ(S(1).Chips, M("100"));
  S(1).Cards[0] = kNoCard;
  // The request was kept on the seat, so this poll carries it out without a second AddChips.
  g_->ProcessQueue();
  EXPECT_EQ(S(1).Chips, M("150"));
  EXPECT_EQ(Total(), 0);
}

// One seat left alone for afterSeconds. how is the reason the log gives for the removal, empty
// where the seat is kept.
struct ExpiryCase {
  const char* name;
  TRingSeatStatus status;
  int sitoutMinutes;
  bool relaxed;
  bool someoneWaits;
  int64_t afterSeconds;
  bool removed;
  const char* how;
};

// The limit itself already counts as expired: a reservation is kept at 29 seconds and removed at
// 30, and five minutes of sitting out are kept at 299 seconds and removed at 300. The relaxed
// option keeps only those sitting out, and only while nobody waits.
TEST_F(RingSeating, ExpiryTable) {
  const ExpiryCase cases[] = {
      {"reservation before InviteSeconds", ssReserved, 5, false, false, 29, false, ""},
      {"reservation after InviteSeconds", ssReserved, 5, false, false, 30, true, "expired reservation"},
      {"sitting out before SitoutMinutes", ssSitOut, 5, false, false, 299, false, ""},
      {"sitting out after SitoutMinutes", ssSitOut, 5, false, false, 300, true, "sitout timer"},
      {"relaxed, nobody waiting", ssSitOut, 5, true, false, 600, false, ""},
      {"relaxed, somebody waiting", ssSitOut, 5, true, true, 600, true, "sitout timer"},
      {"relaxed never keeps a reservation", ssReserved, 5, true, false, 30, true, "expired reservation"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string who = "E" + std::to_string(++k);
    NewAccount(who, "1000");
    g_->SetSitoutMinutes(c.sitoutMinutes);
    g_->SetSitoutRelaxed(c.relaxed);
    ASSERT_EQ(SeatPlayer(who, 1, "100"), 1);
    // The waiter is added after the player is seated, because a seat request is ignored while
    // anybody waits.
    if (c.someoneWaits) g_->WaitAdd("Waiter", "9.9.9.9", 0);
    if (c.status == ssReserved) {
      // The player gives up the seat he bought into and reserves it anew, so the reservation holds
      // no chips and his full 1000 are back on his account.
      Cmd("Command=UnseatPlayer|Player=" + who);
      Cmd("Command=SeatRequest|Player=" + who + "|Seat=1");
      ASSERT_EQ(S(1).Status, ssReserved);
      // A waiter blocks the seat request; reserve by hand then.
      if (c.someoneWaits) FAIL();
    } else {
      S(1).Status = ssSitOut;
    }
    // Reservations and sitting out share this one start time. Setting it here makes afterSeconds
    // count from this moment.
    S(1).SitoutStart = clock_->Wall();
    clock_->Advance(c.afterSeconds * 1000);
    g_->RemoveExpiredSeats();
    EXPECT_EQ(S(1).Status == ssEmpty, c.removed);
    if (c.removed) {
      EXPECT_TRUE(Logged(who + " removed from R1 via " + c.how));
      EXPECT_EQ(Balance(who), M("1000"));
    } else {
      Cmd("Command=UnseatPlayer|Player=" + who);
      g_->ClearSeat(1);
    }
    EXPECT_EQ(Total(), 0);
    EXPECT_EQ(HouseAccounts.RingBalance(), 0);
    // A waiter left on the list would block the seat requests of the next row.
    if (c.someoneWaits) Cmd("Command=Unregister|Player=Waiter");
  }
}

TEST_F(RingSeating, ExpirySkipsAMissingAccountAndGoesOn) {
  NewAccount("Bob", "1000");
  g_->SetSitoutMinutes(1);
  // Ghost has no account that could take a refund. He sits in the first seat, so a loop that gave
  // up on him would leave the seats after him untouched.
  S(1).Player = "Ghost";
  S(1).Status = ssSitOut;
  S(1).SitoutStart = clock_->Wall();
  ASSERT_EQ(SeatPlayer("Bob", 2, "100"), 2);
  S(2).Status = ssSitOut;
  S(2).SitoutStart = clock_->Wall();
  S(3).Player = "Gone";  // a reservation of a deleted account
  S(3).Status = ssReserved;
  S(3).SitoutStart = clock_->Wall();
  clock_->Advance(120'000);
  S(1).Chips = WholeMoney(5);
  g_->RemoveExpiredSeats();
  // Ghost keeps his seat and with it the 5 chips. The reservation of Gone holds no chips, so it is
  // freed even without an account, and Bob gets his refund as usual.
  EXPECT_EQ(S(1).Player, "Ghost");
  EXPECT_EQ(S(3).Status, ssEmpty);
  EXPECT_EQ(S(2).Status, ssEmpty);
  EXPECT_EQ(Balance("Bob"), M("1000"));
}

// A seat's state and the exact packets Reconnect must send for it, in order. Unused card places
// are 0.
struct ReconnectCase {
  const char* name;
  const char* game;
  TRingSeatStatus status;
  bool owesBB;
  std::array<TCard, 7> cards;
  std::vector<std::string> expect;
};

// ECards carries only the player's hidden cards. In stud these are the first two and the seventh,
// so 5 6 7 8 9 10 33 is sent as 5 6 33, and before the seventh street just 5 6. The Wait button is
// offered only in hold'em, to a player who owes the big blind.
TEST_F(RingSeating, ReconnectPacketsTable) {
  const ReconnectCase cases[] = {
      {"sitting out, owes the big blind", "No Limit Hold'em", ssSitOut, true, {}, {"Buttons Bob [Wait|Ready||]", "SitOut Bob No"}},
      {"sitting out stud", "Limit Stud", ssSitOut, true, {}, {"Buttons Bob [|Ready||]", "SitOut Bob No"}},
      {"hold'em hand", "No Limit Hold'em", ssPlaying, false, {11, 12, 0, 0, 0, 0, 0}, {"ECards Bob  11 12 0 0 0 0", "SitOut Bob Yes"}},
      {"omaha hand", "Pot Limit Omaha", ssPlaying, false, {1, 2, 3, 4, 0, 0, 0}, {"ECards Bob  1 2 3 4 0 0", "SitOut Bob Yes"}},
      {"stud before seventh", "Limit Stud", ssPlaying, false, {5, 6, 7, 8, 0, 0, 0}, {"ECards Bob  5 6 0 0 0 0", "SitOut Bob Yes"}},
      {"stud seventh street", "Limit Stud", ssPlaying, false, {5, 6, 7, 8, 9, 10, 33}, {"ECards Bob  5 6 33 0 0 0", "SitOut Bob Yes"}},
      {"no cards", "No Limit Hold'em", ssSkip, false, {}, {"SitOut Bob Yes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_->SetGameType(c.game);
    g_->ClearSeat(1);
    S(1).Player = "Bob";
    S(1).Status = c.status;
    S(1).OweBB = c.owesBB;
    for (size_t i = 0; i < 7; ++i) S(1).Cards[i] = c.cards[i];
    rec_->ClearLines();
    Cmd("Command=Reconnect|Player=Bob");
    EXPECT_EQ(rec_->Lines(), c.expect);
  }
  // The one to act gets his buttons again from the turn clock.
  g_->Hand.Turn = 1;
  S(1).Status = ssPlaying;
  Cmd("Command=Reconnect|Player=Bob");
  EXPECT_TRUE(S(1).Reconnect);
  rec_->ClearLines();
  // Seats are matched by exact name, so "bob" finds no seat and nothing is sent.
  Cmd("Command=Reconnect|Player=bob");
  EXPECT_TRUE(rec_->Lines().empty());
}

TEST_F(RingSeating, RunItTwiceBoxAndIcon) {
  S(1).Player = "Ann";
  S(1).Status = ssPlaying;
  S(2).Player = "Bob";
  S(2).Status = ssPlaying;
  Cmd("Command=RunItTwice|Player=Ann|Checked=Yes");
  EXPECT_FALSE(S(1).RunTwice) << "off at this table";
  g_->SetRunItTwice(true);
  Setting::RunTwiceIcon.SetbValue(true);
  Cmd("Command=RunItTwice|Player=Ann|Checked=Yes");
  EXPECT_TRUE(S(1).RunTwice);
  // The list has one entry per seat, in seat order, so Ann's Yes in seat 1 comes first.
  EXPECT_TRUE(rec_->Has("RunItTwice R1 [\"Yes\",\"No\",\"No\",\"No\",\"No\",\"No\"]"));
  // The setting governs only what is shown to the table; the box itself still changes on the seat.
  Setting::RunTwiceIcon.SetbValue(false);
  rec_->ClearLines();
  Cmd("Command=RunItTwice|Player=Ann|Checked=No");
  EXPECT_FALSE(S(1).RunTwice);
  EXPECT_TRUE(rec_->With("RunItTwice").empty());
}

// One vote between seats 1 and 2. The time bounds leave 100 ms for the steps in which the vote
// waits.
struct VoteCase {
  const char* name;
  std::vector<std::string> answers;  // ButtonClick per seat (1, 2), "" none
  bool result;
  int64_t minMs, maxMs;              // manual-clock time of the vote
};

// Both have to say Twice. A single Once ends the vote, and silence counts as a no when the time is
// up. Every vote takes at least one second, so the silent rows last that second plus the 5 seconds
// of RunTwiceSeconds, 6000 ms in all.
TEST_F(RingSeating, RunItTwiceVoteTable) {
  const VoteCase cases[] = {
      {"both twice", {"Twice", "Twice"}, true, 1000, 1100},
      {"one once ends at once", {"Once", ""}, false, 1000, 1100},
      {"nobody answers: the time runs out", {"", ""}, false, 6000, 6100},
      {"one twice, one silent", {"Twice", ""}, false, 6000, 6100},
  };
  g_->SetGameType("No Limit Hold'em");
  g_->SetRunItTwice(true);
  Setting::RunTwiceSeconds.SetiValue(5);
  g_->SetGameStatus(rsRunning);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= 2; ++n) {
      g_->ClearSeat(n);
      S(n).Player = n == 1 ? "Ann" : "Bob";
      S(n).Status = ssPlaying;
      S(n).RunTwice = true;
      S(n).Cards[0] = static_cast<TCard>(n * 3);
    }
    g_->Hand.CardPtr = 10;
    // RunItTwiceVote does not return before the vote is decided, so the answers are queued
    // beforehand and it picks them up itself.
    for (int n = 1; n <= 2; ++n)
      if (!c.answers[static_cast<size_t>(n - 1)].empty())
        g_->QueueAdd("Command=ButtonClick|Player=" + S(n).Player + "|Button=" + c.answers[static_cast<size_t>(n - 1)]);
    rec_->ClearLines();
    const int64_t t0 = clock_->NowMs();
    EXPECT_EQ(g_->RunItTwiceVote(5), c.result);
    // The vote's own waiting moves the manual clock, so this measures how long it waited without
    // the test really taking that long.
    const int64_t took = clock_->NowMs() - t0;
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    EXPECT_TRUE(rec_->Has("Buttons Ann [Twice|Once||]"));
    EXPECT_TRUE(rec_->Has("Clear Ann") && rec_->Has("Clear Bob"));
  }
  // A seat without the box, or too few cards left: no vote at all.
  S(2).RunTwice = false;
  rec_->ClearLines();
  EXPECT_FALSE(g_->RunItTwiceVote(5));
  EXPECT_TRUE(rec_->Lines().empty());
  S(2).RunTwice = true;
  g_->Hand.CardPtr = 50;
  EXPECT_FALSE(g_->RunItTwiceVote(5));
  // The vote needed the table marked as running; it is closed again before TearDown destroys it.
  g_->SetGameStatus(rsClosed);
}

TEST_F(RingSeating, CreditRakeSharesWithoutOverflow) {
  NewAccount("Bob", "0");
  // Equal share 3/2 = 1.5 -> 2 ten-thousandths rounding; proportional 3*1/3.
  g_->CreditRake("Bob", 3, M("90000000000"), M("30000000000"), M("3"));
  auto a = AccountList.GetKeyObject<TAccountData>("Bob");
  EXPECT_EQ(a->ERake(), M("1"));
  EXPECT_EQ(a->PRake(), M("1"));
  // A count of 0 and a total of 0 would each be a divisor. Neither call credits anything, so the
  // equal share stays at 1.
  g_->CreditRake("Bob", 0, M("10"), M("5"), M("1"));
  g_->CreditRake("Bob", 2, 0, M("5"), M("1"));
  EXPECT_EQ(a->ERake(), M("1"));
}
