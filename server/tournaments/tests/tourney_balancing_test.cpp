// Balancing, shoot-out rounds, no-shows, players out and the 50/50 chop on
// recording fake tables, with real accounts for every refund and prize.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "server/tournaments/tests/support/tourney_reg_fixture.h"
#include "server/tournaments/tests/support/tourney_run_sim.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_registration.h"

namespace {

class TourneyBalancing : public TourneyRegFixture {
 protected:
  // Tables 1..n with the given player counts; names "tN-k".
  std::vector<std::shared_ptr<TFakeTourneyTable>> Layout(std::initializer_list<int> Counts) {
    std::vector<std::shared_ptr<TFakeTourneyTable>> out;
    int n = 0;
    for (int c : Counts) {
      auto t = AddTable(t_, ++n);
      for (int k = 1; k <= c; ++k) Seat(t_, *t, "t" + std::to_string(n) + "-" + std::to_string(k));
      out.push_back(t);
    }
    TWriteGuard g(t_->TrnyLock());
    SortTables(*t_);
    return out;
  }
  TTourneyPlayer* Find(const std::string& Name) {
    TReadGuard g(t_->TrnyLock());
    for (auto& p : t_->PlayerList)
      if (p->Player == Name) return p.get();
    for (auto& p : t_->FinishedList)
      if (p->Player == Name) return p.get();
    return nullptr;
  }
  // Takes a seated player out of the run as a bust would (no prize).
  void Bust(TFakeTourneyTable& Table, const std::string& Name) {
    TTourneyPlayer* p = Find(Name);
    Table.ClearSeat(p->SeatNum);
    TWriteGuard g(t_->TrnyLock());
    auto it = std::find_if(t_->PlayerList.begin(), t_->PlayerList.end(), [p](auto& u) { return u.get() == p; });
    t_->FinishedList.push_back(std::move(*it));
    t_->PlayerList.erase(it);
  }
};

TEST_F(TourneyBalancing, NineNineSixMovesTheFirstPlayerAndStopsAtEight) {
  auto tables = Layout({9, 9, 6});
  std::vector<TTourneyPlayer*> seats;
  BalanceTables(*t_, *tables[0], seats);
  ASSERT_EQ(seats.size(), 9u);
  // The first listed (under the gun in the fake's order) went to table 3.
  EXPECT_EQ(seats[0]->Player, "t1-1");
  EXPECT_EQ(seats[0]->TableNum, 3);
  EXPECT_EQ(seats[0]->TableLast, 1);
  EXPECT_EQ(seats[0]->SeatNum, 0);
  for (size_t i = 1; i < seats.size(); ++i) EXPECT_EQ(seats[i]->TableNum, 1) << i;
  ASSERT_EQ(tables[2]->Queued().size(), 1u);
  EXPECT_EQ(tables[2]->Queued()[0]->Player, "t1-1");
  EXPECT_EQ(tables[0]->Players(false), 8);
  EXPECT_EQ(tables[2]->Players(false), 7);
  std::string calls = Joined(tables[0]->Calls());
  EXPECT_NE(calls.find("SetTablePacket"), std::string::npos) << calls;
  // 8, 9, 7: table 1 gives no more; table 2, two above the shortest, gives
  // one, and at 8, 8, 8 nobody moves.
  BalanceTables(*t_, *tables[0], seats);
  EXPECT_EQ(tables[0]->Players(false), 8);
  BalanceTables(*t_, *tables[1], seats);
  EXPECT_EQ(tables[1]->Players(false), 8);
  EXPECT_EQ(tables[2]->Players(false), 8);
  for (auto& t : tables) {
    BalanceTables(*t_, *t, seats);
    EXPECT_EQ(t->Players(false), 8);
  }
}

TEST_F(TourneyBalancing, NineteenToEighteenBreaksTheShortestOnly) {
  auto tables = Layout({7, 6, 6});
  Bust(*tables[2], "t3-1");
  {
    TWriteGuard g(t_->TrnyLock());
    SortTables(*t_);
  }
  std::vector<TTourneyPlayer*> seats;
  // The others wait: only the shortest breaks, before its own next hand.
  BalanceTables(*t_, *tables[0], seats);
  BalanceTables(*t_, *tables[1], seats);
  EXPECT_EQ(tables[0]->Players(false), 7);
  EXPECT_EQ(tables[1]->Players(false), 6);
  EXPECT_EQ(t_->TablesRemaining(), 3);
  BalanceTables(*t_, *tables[2], seats);
  EXPECT_EQ(t_->TablesRemaining(), 2);
  EXPECT_EQ(tables[2]->Players(false), 0);
  EXPECT_EQ(tables[0]->Players(false), 9);
  EXPECT_EQ(tables[1]->Players(false), 9);
  for (auto* p : seats) EXPECT_NE(p->TableNum, 3) << p->Player;
}

// The interleaving behind a rare count mismatch of the concurrency test: a
// player handed away by a table's balancing is handed back (the receiving
// table broke itself) before the first table's hand. He then carries his old
// table's number again but only waits in its queue: the hand must be taken
// from the seats, and a bust reported for him would leave a finished player
// to be seated at that table's next balancing.
TEST_F(TourneyBalancing, PlayerHandedAwayAndBackWaitsOutOfTheHand) {
  auto tables = Layout({9, 4, 8});
  TFakeTourneyTable &a = *tables[0], &b = *tables[1];
  std::vector<TTourneyPlayer*> seatsA, seatsB;
  // 21 players, average 7: table 1 gives its first two to table 2.
  BalanceTables(*t_, a, seatsA);
  ASSERT_EQ(seatsA.size(), 9u);
  TTourneyPlayer* back = seatsA[0];
  ASSERT_EQ(back->Player, "t1-1");
  EXPECT_EQ(back->TableNum, 2);
  EXPECT_EQ(a.Players(false), 7);
  // Before table 1 deals, three bust at table 2: 18 players fit two tables,
  // and table 2, the shortest, breaks itself; its first player (t1-1, seated
  // in its emptied seat 1) goes to the then shortest table, table 1.
  for (const char* n : {"t2-1", "t2-2", "t2-3"}) Bust(b, n);
  BalanceTables(*t_, b, seatsB);
  EXPECT_EQ(t_->TablesRemaining(), 2);
  ASSERT_FALSE(seatsB.empty());
  EXPECT_EQ(seatsB[0], back);
  EXPECT_EQ(back->TableNum, 1);
  EXPECT_EQ(back->TableLast, 2);
  EXPECT_EQ(back->SeatNum, 0);
  ASSERT_EQ(a.Queued().size(), 2u);
  EXPECT_EQ(a.Queued()[0], back);
  // Table 1's number on him, but not in its hand.
  EXPECT_FALSE(a.Holds(back));
  std::vector<TTourneyPlayer*> hand = HandPlayers(a, seatsA);
  ASSERT_EQ(hand.size(), 7u);
  for (auto* p : hand) EXPECT_NE(p, back);
  // A bust reported for him is refused and leaves him in play.
  EXPECT_NONFATAL_FAILURE(SimBust(*t_, a, {back}), "sits in none of its seats");
  EXPECT_EQ(t_->PlayersRemaining(), 18);
  // Table 1's next balancing seats him; every player still in sits at
  // exactly one table, and nobody out sits anywhere.
  BalanceTables(*t_, a, seatsA);
  EXPECT_TRUE(a.Holds(back));
  EXPECT_GT(back->SeatNum, 0);
  TReadGuard g(t_->TrnyLock());
  int held = 0;
  for (auto& p : t_->PlayerList) {
    int at = 0;
    for (auto& t : tables) {
      const std::vector<TTourneyPlayer*> queued = t->Queued();
      at += t->Holds(p.get()) + static_cast<int>(std::count(queued.begin(), queued.end(), p.get()));
    }
    EXPECT_EQ(at, 1) << p->Player;
    held += at;
  }
  EXPECT_EQ(held, 18);
  for (auto& p : t_->FinishedList)
    for (auto& t : tables) EXPECT_FALSE(t->Holds(p.get())) << p->Player;
}

TEST_F(TourneyBalancing, FiveAndFourMakeTheFinalTable) {
  auto tables = Layout({5, 4});
  t_->SetGraphicID("felt");
  t_->SetGraphicFinalID("final");
  std::vector<TTourneyPlayer*> seats;
  BalanceTables(*t_, *tables[1], seats);
  EXPECT_EQ(t_->TablesRemaining(), 1);
  EXPECT_EQ(tables[0]->Players(false), 9);
  EXPECT_EQ(tables[0]->GraphicID(), "final");
  EXPECT_FALSE(t_->FinalAfterLate());
}

// A player a table seats during the call is told of his new table by a
// notice queued under the tournament's lock; every way out of the call sends
// it, so the table never deals him a hand his session cannot answer.
TEST_F(TourneyBalancing, EveryPathSendsTheNoticesQueuedWhileSeating) {
  auto tables = Layout({5, 4});
  std::vector<TTourneyPlayer*> seats;
  auto balance = [&](TFakeTourneyTable& Table) {
    bool told = false;
    t_->QueueNotice([&told] { told = true; });
    BalanceTables(*t_, Table, seats);
    return told;
  };
  EXPECT_TRUE(balance(*tables[0])) << "a table that is not the one to break";
  EXPECT_TRUE(balance(*tables[1])) << "the table that breaks";
  ASSERT_EQ(t_->TablesRemaining(), 1);
  EXPECT_TRUE(balance(*tables[0])) << "the last table";
}

TEST_F(TourneyBalancing, FinalTableDuringLateRegistrationWaits) {
  auto tables = Layout({5, 4});
  t_->SetGraphicID("felt");
  t_->SetGraphicFinalID("final");
  t_->SetLateRegPeriod(true);
  std::vector<TTourneyPlayer*> seats;
  BalanceTables(*t_, *tables[1], seats);
  EXPECT_EQ(t_->TablesRemaining(), 1);
  EXPECT_EQ(tables[0]->GraphicID(), "felt");
  EXPECT_TRUE(t_->FinalAfterLate());
}

TEST_F(TourneyBalancing, ShootoutRoundWaitsForEveryWinnerThenReseats) {
  t_->SetShootout(true);
  t_->SetStartingChips(2000);
  t_->SetGameStatus(tsPlaying);
  t_->SetLevel(4);
  auto tables = Layout({1, 1, 1});
  TTourneyPlayer* w[3] = {Find("t1-1"), Find("t2-1"), Find("t3-1")};
  for (auto* p : w) p->Chips = 27000;
  tables[0]->SetRoundWinner(w[0]->SeatNum);
  tables[1]->SetRoundWinner(w[1]->SeatNum);
  NextRound(*t_, *tables[0], *w[0]);
  NextRound(*t_, *tables[1], *w[1]);
  EXPECT_EQ(t_->TablesRemaining(), 3);  // table 3 has no winner yet: both wait
  EXPECT_EQ(w[0]->Chips, 27000);
  tables[2]->SetRoundWinner(w[2]->SeatNum);
  NextRound(*t_, *tables[0], *w[0]);
  NextRound(*t_, *tables[1], *w[1]);
  EXPECT_EQ(t_->TablesRemaining(), 1);
  NextRound(*t_, *tables[2], *w[2]);
  EXPECT_EQ(t_->TablesRemaining(), 1);
  EXPECT_EQ(tables[0]->Players(true), 3);
  for (auto* p : w) {
    EXPECT_EQ(p->Chips, 2000);
    EXPECT_EQ(p->LastChips, 2000);
    EXPECT_EQ(p->TableNum, 1);
    EXPECT_GT(p->SeatNum, 0);
    EXPECT_TRUE(tables[0]->IsSeated(p->Player));
  }
  EXPECT_EQ(t_->Level(), 1);
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(tables[static_cast<size_t>(k)]->Players(false), 0);
  std::string calls = Joined(tables[0]->Calls());
  EXPECT_NE(calls.find("Chips and blinds reset for new shootout round"), std::string::npos) << calls;
  EXPECT_NE(Joined(tables[1]->Calls()).find("AnnounceMove t2-1"), std::string::npos);
}

TEST_F(TourneyBalancing, NoShowsAreRefundedAndPlacedUntilPayoutsBegin) {
  t_->SetTicket("SAT");
  t_->SetEjectNoShows(true);
  Account("a", 100);
  Account("b", 100, "SAT");
  Account("c", 100);
  for (const char* n : {"a", "b", "c"}) ProcessRegister(*t_, n, true, 0, false, false);
  EXPECT_FALSE(t_->PlayerPaid("b"));
  auto table = AddTable(t_, 1);
  for (const char* n : {"a", "b", "c"}) {
    auto* p = Seat(t_, *table, n);
    p->PaidChips = t_->PlayerPaid(n) ? WholeMoney(11) : 0;
    p->PaidTicket = !t_->PlayerPaid(n);
    p->NoShow = std::string(n) != "c";
  }
  {
    TWriteGuard g(t_->TrnyLock());
    t_->Waiting.Clear();
  }
  StartCallbacks();
  ASSERT_EQ(Total(), 0);
  std::vector<TTourneyPlayer*> seats;
  ProcessNoShows(*t_, *table, seats);
  ASSERT_EQ(seats.size(), 2u);
  TTourneyPlayer* a = Find("a");
  TTourneyPlayer* b = Find("b");
  EXPECT_TRUE(a->Removed);
  EXPECT_EQ(a->KO, "[removed]");
  EXPECT_EQ(a->Place, 3);
  EXPECT_EQ(b->Place, 2);
  EXPECT_EQ(a->PaidChips, 0);
  EXPECT_EQ(b->PaidChips, 0);  // a ticket entry got nothing back
  EXPECT_EQ(Acct("a")->Balance(), WholeMoney(100));
  EXPECT_EQ(Acct("b")->Balance(), WholeMoney(100));
  EXPECT_EQ(t_->NoShowCount(), 2);
  EXPECT_EQ(t_->NoShowTickets(), 1);
  EXPECT_EQ(t_->PlayersRemaining(), 1);
  EXPECT_FALSE(t_->EjectNoShows());
  EXPECT_EQ(sends_->Count("SitRemove a"), 1);
  EXPECT_TRUE(Logged("a|Primary|11|100|T1 removed")) << Joined(Captured().Transactions());
  EXPECT_TRUE(Logged("(a removed from T1)")) << Joined(Captured().Events());
  EXPECT_EQ(Total(), 0);
  EXPECT_EQ(HouseTourney(), WholeMoney(10));
  // Nobody left to remove: the event once, and no more calls after it.
  ProcessNoShows(*t_, *table, seats);
  std::string events = CallbackText();
  EXPECT_NE(events.find("\"Event\":\"TourneyTimer\",\"Name\":\"T1\",\"Number\":\"0\",\"Timer\":\"NoShowsRemoved\","
                        "\"Count\":\"2\""),
            std::string::npos)
      << events;
  EXPECT_EQ(events.find("NoShowsRemoved"), events.rfind("NoShowsRemoved")) << events;
}

TEST_F(TourneyBalancing, NoShowsStayOnceMoneyIsPaid) {
  auto table = AddTable(t_, 1);
  auto* p = Seat(t_, *table, "a");
  Seat(t_, *table, "b");
  p->NoShow = true;
  t_->SetEjectNoShows(true);
  t_->SetMoneyPaid(true);
  std::vector<TTourneyPlayer*> seats;
  ProcessNoShows(*t_, *table, seats);
  EXPECT_FALSE(t_->EjectNoShows());
  EXPECT_FALSE(p->Removed);
  EXPECT_EQ(t_->PlayersRemaining(), 2);
  EXPECT_EQ(NoShowsLeft(*t_), 1);
}

TEST_F(TourneyBalancing, BustsTakePlacesByChipsBeforeTheHand) {
  t_->SetPayout("1-100,60,40");
  t_->SetPayoutTickets(",,SAT2");
  Account("a", 0);
  Account("b", 0);
  auto table = AddTable(t_, 1);
  auto* a = Seat(t_, *table, "a", 100);
  auto* b = Seat(t_, *table, "b", 300);
  Seat(t_, *table, "c", 5000);
  {
    TWriteGuard g(t_->TrnyLock());
    t_->CalcPrizePool(false);
  }
  a->Chips = b->Chips = 0;
  UnseatPlayers(*t_, {b, a});
  EXPECT_EQ(a->Place, 3);
  EXPECT_EQ(b->Place, 2);
  EXPECT_EQ(a->TicketWon, "SAT2");
  EXPECT_EQ(b->TicketWon, "");
  {
    TReadGuard g(t_->TrnyLock());
    ASSERT_EQ(t_->FinishedList.size(), 2u);
    EXPECT_EQ(t_->FinishedList[0]->Player, "a");
    EXPECT_EQ(t_->FinishedList[1]->Player, "b");
  }
  EXPECT_EQ(Acct("a")->Tickets(), "SAT2");
  EXPECT_EQ(sends_->Count("SitRemove a"), 1);
  EXPECT_EQ(Total(), 0);
  // Ties: the earlier position takes the worse place.
  TTourneyPlayer x("x", 0), y("y", 0);
  x.LastChips = y.LastChips = 50;
  x.LastPosition = 2;
  y.LastPosition = 1;
  EXPECT_TRUE(CompareFinishOrder(y, x));
  EXPECT_FALSE(CompareFinishOrder(x, y));
}

TEST_F(TourneyBalancing, FiftyFiftyChopPaysThePoolExactly) {
  t_->SetAutoChop("50/50");
  Account("a", 0);
  Account("b", 0);
  Account("c", 0);
  auto table = AddTable(t_, 1);
  auto* a = Seat(t_, *table, "a", 6000);
  auto* b = Seat(t_, *table, "b", 3000);
  auto* c = Seat(t_, *table, "c", 1000);
  {
    TWriteGuard g(t_->TrnyLock());
    t_->ChopCount = 3;
    t_->Prizes.fill(0);
    t_->Prizes[1] = WholeMoney(500);
    t_->Prizes[2] = WholeMoney(300);
    t_->Prizes[3] = WholeMoney(200);
  }
  EXPECT_TRUE(StopByChop(*t_));
  UnseatPlayers(*t_, {c});
  EXPECT_EQ(t_->ChopChips, 10000);
  EXPECT_EQ(t_->ChopPool, WholeMoney(1000));
  EXPECT_EQ(c->Winnings, WholeMoney(150));
  UnseatPlayers(*t_, {b});
  EXPECT_EQ(b->Winnings, WholeMoney(300));
  UnseatPlayers(*t_, {a});
  EXPECT_EQ(a->Winnings, WholeMoney(550));
  EXPECT_EQ(a->Winnings + b->Winnings + c->Winnings, WholeMoney(1000));
  EXPECT_EQ(t_->ChopRemaining, 0);
  EXPECT_EQ(Acct("c")->Balance(), WholeMoney(150));
  EXPECT_EQ(Total(), 0);
  // Shares in 128 bits, whole units, halves to even.
  EXPECT_EQ(FiftyFiftyShare(WholeMoney(200), WholeMoney(1000), 1000, 10000), WholeMoney(150));
  EXPECT_EQ(FiftyFiftyShare(WholeMoney(1), WholeMoney(0), 0, 10), 0);  // 0.5 to even
  EXPECT_EQ(FiftyFiftyShare(WholeMoney(3), WholeMoney(0), 0, 10), WholeMoney(2));
  EXPECT_EQ(FiftyFiftyShare(INT64_MAX / 2, INT64_MAX / 2, INT64_MAX / 4, INT64_MAX / 2) > 0, true);
}

TEST_F(TourneyBalancing, UpdateChipsRanksByChipsThenName) {
  auto table = AddTable(t_, 1);
  auto* a = Seat(t_, *table, "bob", 100);
  auto* b = Seat(t_, *table, "Al", 100);
  auto* c = Seat(t_, *table, "cy", 100);
  a->Chips = 500;
  a->Added = 20;
  UpdateChips(*t_, {a, b, c});
  EXPECT_EQ(a->LastChips, 500);
  EXPECT_EQ(a->Added, 0);
  TReadGuard g(t_->TrnyLock());
  EXPECT_EQ(t_->PlayerList[0]->Player, "bob");
  EXPECT_EQ(t_->PlayerList[1]->Player, "Al");
  EXPECT_EQ(t_->PlayerList[2]->Player, "cy");
  EXPECT_TRUE(CompareTables(5, 2, 4, 1));
  EXPECT_TRUE(CompareTables(4, 1, 4, 2));
}

}  // namespace
