// The house books: each Inc answers the new balance and each Set the net
// change, each queues exactly one HouseUpdate record with the stored text and
// logs one "House" line with the exact wording; results outside the money
// range are refused unchanged; the global numbers count up and are stored.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>

#include "server/core/random_source.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

class HouseBooks : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    AccountsManager.StopWriter();  // keep the records in the queue to look at
  }
};

TEST_F(HouseBooks, IncQueuesTheNewValueAndLogsTheChange) {
  HouseAccounts.SetRakeBalance(WholeMoney(10), "init");
  Captured().Clear();
  EXPECT_EQ(HouseAccounts.IncRakeBalance(WholeMoney(2) + 5000, "R1"), WholeMoney(12) + 5000);
  EXPECT_EQ(AccountsManager.QueueSnapshot().back(), (TAccountsRecord{"HouseUpdate", "RakeAccount", "12.50"}));
  EXPECT_EQ(Captured().Events(), std::vector<std::string>{"House|Rake +2.50 balance 12.50 (R1)"});
}

TEST_F(HouseBooks, NamesAndSignsOfEveryBalance) {
  struct Case {
    THouseBalance which;
    const char* row;
    const char* incLine;
    const char* setLine;
  };
  const Case cases[] = {
      {hbMaster, "MasterAccount", "Master -5 balance -5 (s)", "Master set balance 1 net +6 (s)"},
      {hbMaster2, "MasterAccount2", "Master2 -5 balance -5 (s)", "Master set balance2 1 net +6 (s)"},
      {hbRing, "RingAccount", "Ring -5 balance -5 (s)", "Ring set balance 1 net +6 (s)"},
      {hbRing2, "RingAccount2", "Ring2 -5 balance -5 (s)", "Ring set balance2 1 net +6 (s)"},
      {hbRake, "RakeAccount", "Rake -5 balance -5 (s)", "Rake account set balance 1 net +6 (s)"},
      {hbRake2, "RakeAccount2", "Rake2 -5 balance -5 (s)", "Rake account set balance2 1 net +6 (s)"},
      {hbTourney, "TourneyAccount", "Tourney -5 balance -5 (s)", "Tourney set balance 1 net +6 (s)"},
      {hbTourney2, "TourneyAccount2", "Tourney2 -5 balance -5 (s)", "Tourney set balance2 1 net +6 (s)"},
      {hbFee, "EntryFeeAccount", "Entry Fee -5 balance -5 (s)", "Entry Fee set balance 1 net +6 (s)"},
      {hbFee2, "EntryFeeAccount2", "Entry Fee2 -5 balance -5 (s)", "Entry Fee set balance2 1 net +6 (s)"},
  };
  for (const auto& c : cases) {
    Captured().Clear();
    EXPECT_EQ(HouseAccounts.IncBalance(c.which, -WholeMoney(5), "s"), -WholeMoney(5));
    EXPECT_EQ(HouseAccounts.SetBalance(c.which, WholeMoney(1), "s"), WholeMoney(6));
    EXPECT_EQ(Captured().Events(), (std::vector<std::string>{std::string("House|") + c.incLine,
                                                             std::string("House|") + c.setLine}));
    EXPECT_EQ(AccountsManager.QueueSnapshot().back(), (TAccountsRecord{"HouseUpdate", c.row, "1"}));
  }
}

TEST_F(HouseBooks, SetToTheSameValueStillQueuesAndLogs) {
  size_t before = AccountsManager.QueueCount();
  EXPECT_EQ(HouseAccounts.SetMasterBalance(0, "same"), 0);
  EXPECT_EQ(AccountsManager.QueueCount(), before + 1);
  EXPECT_EQ(Captured().Events(), std::vector<std::string>{"House|Master set balance 0 net +0 (same)"});
}

TEST_F(HouseBooks, OutOfRangeIsRefusedAndLeavesTheBalance) {
  const TMoney max = std::numeric_limits<TMoney>::max();
  HouseAccounts.SetMasterBalance(max, "top");
  size_t before = AccountsManager.QueueCount();
  Captured().Clear();
  EXPECT_EQ(HouseAccounts.IncMasterBalance(1, "over"), max);
  HouseAccounts.IncRingBalance(WholeMoney(1), "r");
  EXPECT_EQ(HouseAccounts.SetRingBalance(std::numeric_limits<TMoney>::min(), "x"), 0);
  EXPECT_EQ(HouseAccounts.RingBalance(), WholeMoney(1));
  EXPECT_EQ(HouseAccounts.MasterBalance(), max);
  EXPECT_EQ(AccountsManager.QueueCount(), before + 1);  // the Inc of Ring only
  EXPECT_EQ(Captured().Errors().size(), 2u);
}

TEST_F(HouseBooks, GetAllReadsOneCurrency) {
  HouseAccounts.IncMasterBalance(1, "a");
  HouseAccounts.IncRingBalance(2, "a");
  HouseAccounts.IncRakeBalance(3, "a");
  HouseAccounts.IncTourneyBalance(4, "a");
  HouseAccounts.IncFeeBalance(5, "a");
  HouseAccounts.IncPlayerBalance(6);
  HouseAccounts.IncFeeBalance2(7, "a");
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  EXPECT_EQ((std::vector<TMoney>{m, r, k, t, f, p}), (std::vector<TMoney>{1, 2, 3, 4, 5, 6}));
  HouseAccounts.GetAll2(m, r, k, t, f, p);
  EXPECT_EQ((std::vector<TMoney>{m, r, k, t, f, p}), (std::vector<TMoney>{0, 0, 0, 0, 7, 0}));
}

// The writer is woken by the first hand number after each pass that took
// the last one, not by every shuffle.
std::atomic<int> g_handWakes{0};
TEST_F(HouseBooks, TheFirstHandNumberSinceAPassWakesTheWriterOnce) {
  std::vector<TAccountsRecord> hand;
  HouseAccounts.TakeHandNumberRecord(hand);
  HouseAccounts.SetHandNumberWake([] { ++g_handWakes; });
  for (int i = 0; i < 3; ++i) HouseAccounts.NextHandNumber();
  EXPECT_EQ(g_handWakes.load(), 1);
  HouseAccounts.TakeHandNumberRecord(hand);
  HouseAccounts.NextHandNumber();
  HouseAccounts.NextHandNumber();
  EXPECT_EQ(g_handWakes.load(), 2);
  ASSERT_TRUE(Restart());  // the store's own wake again
  HouseAccounts.NextHandNumber();
  EXPECT_EQ(g_handWakes.load(), 2);
  EXPECT_TRUE(WaitWritten());
}

TEST_F(HouseBooks, NumbersCountUpAndAreStored) {
  EXPECT_EQ(HouseAccounts.NextHandNumber(), 1);
  EXPECT_EQ(HouseAccounts.NextHandNumber(), 2);
  EXPECT_EQ(HouseAccounts.NextTourneyNumber(), 1);
  // A tournament number queues its row; the hand number goes with the next
  // pass, once, with its last value.
  std::vector<TAccountsRecord> hand;
  HouseAccounts.TakeHandNumberRecord(hand);
  ASSERT_EQ(hand.size(), 1u);
  EXPECT_EQ(hand[0], (TAccountsRecord{"HouseUpdate", "LastHandNumber", "2"}));
  hand.clear();
  HouseAccounts.TakeHandNumberRecord(hand);
  EXPECT_TRUE(hand.empty());  // nothing new since
  auto q = AccountsManager.QueueSnapshot();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.back(), (TAccountsRecord{"HouseUpdate", "LastTournamentNumber", "1"}));
  HouseAccounts.NextHandNumber();
  HouseAccounts.NextHandNumber();
  TCardDeck deck;
  for (int i = 0; i < 52; ++i) deck[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(ShuffleDeck(deck), 5);  // the shuffle draws from the house books
}

}  // namespace
