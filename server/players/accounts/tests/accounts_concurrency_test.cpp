// Money is never created or lost. Model: a set of accounts funded from the
// Master house account; several threads run random transfers between
// players, ring buy-ins, cash-outs and rake, tournament buy-ins with fees
// and refunds, and console balance edits (booked against Master), each
// booked through one money move, while shuffles draw hand numbers. Pairs of
// transfers in both directions between the same two accounts never deadlock. The sum
// of every player balance and every house balance stays exactly 0 in each
// currency, the house Player sums equal the players' balances, and after a
// restart that reads Accounts.db back every balance, house value and the
// last hand number are as they were in memory.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>
#include <vector>

#include "server/core/random_source.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"

namespace {

constexpr int kAccounts = 24;
constexpr int kThreads = 8;
constexpr int kOpsPerThread = 800;

std::string Name(int i) { return "P" + std::to_string(i); }

struct Books {
  TMoney total = 0, total2 = 0, players = 0, players2 = 0;
  std::map<std::string, std::pair<TMoney, TMoney>> balances;
  int64_t hand = 0;
};

Books Snapshot() {
  Books b;
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  b.total = m + r + k + t + f + p;
  HouseAccounts.GetAll2(m, r, k, t, f, p);
  b.total2 = m + r + k + t + f + p;
  for (int i = 0; i < kAccounts; ++i) {
    auto a = AccountList.GetKeyObject<TAccountData>(Name(i));
    if (!a) continue;
    b.balances[Name(i)] = {a->Balance(), a->Balance2()};
    b.players += a->Balance();
    b.players2 += a->Balance2();
  }
  b.hand = HouseAccounts.LastHandNumber();
  return b;
}

class MoneyConservation : public AccountsFixture {};

void Worker(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&] { return AccountList.GetKeyObject<TAccountData>(Name(static_cast<int>(rng() % kAccounts))); };
  auto amount = [&] { return static_cast<TMoney>(rng() % 5000) * 100; };  // whole cents up to 50.00
  TMoney onTable = 0, inTourney2 = 0;
  for (int op = 0; op < kOpsPerThread; ++op) {
    switch (rng() % 8) {
      case 0: {  // transfer between players
        auto a = pick();
        auto b = pick();
        TransferBalance(*a, *b, false, amount(), negSkip, "Transfer to " + b->Player(),
                        "Transfer from " + a->Player());
        break;
      }
      case 1: {  // ring buy-in
        auto a = pick();
        onTable += MoveToHouse(*a, false, amount(), rng() % 2 ? negZero : negAllow, hbRing, "R1 buy-in", "R1");
        break;
      }
      case 2: {  // rake from the table
        TMoney rake = std::min<TMoney>(onTable, 500);
        MoveHouse(hbRing, hbRake, rake, "Rake R1");
        pick()->IncRake(rake, rake);
        onTable -= rake;
        break;
      }
      case 3: {  // cash-out
        auto a = pick();
        TMoney out = onTable / 2;
        if (MoveFromHouse(*a, false, out, hbRing, "R1 cash-out", "R1")) onTable -= out;
        break;
      }
      case 4: {  // tournament buy-in with fee, secondary currency: three legs, one booking
        auto a = pick();
        TMoney buy = amount(), fee = buy / 10;
        TMoneyMove m({a.get()});
        TMoney taken = m.Debit(*a, true, buy + fee, "T1 register", negSkip);
        if (taken == buy + fee) {
          m.House(hbTourney2, buy, "T1");
          m.House(hbFee2, fee, "T1");
          inTourney2 += buy;
        }
        m.Commit();
        if (taken == buy + fee) a->IncFees2(fee);
        break;
      }
      case 5: {  // tournament refund
        auto a = pick();
        if (MoveFromHouse(*a, true, inTourney2, hbTourney2, "T1 refund", "T1 refund")) inTourney2 = 0;
        break;
      }
      case 6: {  // console edit of a balance, booked against Master
        auto a = pick();
        TAcctSettings s;
        s.LoadFrom(*a, false);
        s.Balance.Value = CurrToText(amount());
        s.Balance2.Value = CurrToText(amount());
        s.Balance.canEdit = s.Balance2.canEdit = true;
        s.SaveTo(*a, false, "admin", "edit");
        a->SaveAccount();
        break;
      }
      case 7: {  // a shuffle takes the next hand number
        TCardDeck deck{};
        ShuffleDeck(deck);
        break;
      }
    }
  }
  // Leave the table and the tournament: every chip goes back to a player.
  auto a = pick();
  MoveFromHouse(*a, false, onTable, hbRing, "R1 close", "R1 close");
  MoveFromHouse(*a, true, inTourney2, hbTourney2, "T1 cancel", "T1 cancel");
}

TEST_F(MoneyConservation, RandomTransfersFromManyThreadsKeepTheTotals) {
  ASSERT_TRUE(Load());
  for (int i = 0; i < kAccounts; ++i) {
    auto* a = new TAccountData(Name(i));
    TAcctSettings s;
    s.Player.Value = Name(i);
    s.Balance.Value = "1000";
    s.Balance2.Value = "500";
    s.SaveTo(*a, true, "New", "");
    a->SaveAccount();
    ASSERT_TRUE(AccountList.AddKeyObject(Name(i), a));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(Worker, 1234u + static_cast<unsigned>(t));
  for (auto& t : threads) t.join();

  Books before = Snapshot();
  EXPECT_EQ(before.total, 0);
  EXPECT_EQ(before.total2, 0);
  EXPECT_EQ(before.players, HouseAccounts.PlayerBalance());
  EXPECT_EQ(before.players2, HouseAccounts.PlayerBalance2());
  EXPECT_GT(before.hand, 0);
  TMoney m, r, k, t, f, p;
  HouseAccounts.GetAll(m, r, k, t, f, p);
  TMoney m2, r2, k2, t2, f2, p2;
  HouseAccounts.GetAll2(m2, r2, k2, t2, f2, p2);

  AccountsManager.StopWriter();  // the last pass writes the queue
  ASSERT_TRUE(Restart());
  Books after = Snapshot();
  EXPECT_EQ(after.total, 0);
  EXPECT_EQ(after.total2, 0);
  EXPECT_EQ(after.balances, before.balances);
  EXPECT_EQ(after.hand, before.hand);
  TMoney n[6], n2[6];
  HouseAccounts.GetAll(n[0], n[1], n[2], n[3], n[4], n[5]);
  HouseAccounts.GetAll2(n2[0], n2[1], n2[2], n2[3], n2[4], n2[5]);
  EXPECT_EQ((std::vector<TMoney>(n, n + 6)), (std::vector<TMoney>{m, r, k, t, f, p}));
  EXPECT_EQ((std::vector<TMoney>(n2, n2 + 6)), (std::vector<TMoney>{m2, r2, k2, t2, f2, p2}));
  EXPECT_TRUE(Captured().Errors().empty());
}

TEST_F(MoneyConservation, ConcurrentHandNumbersAreUniqueAndTheLastIsStored) {
  ASSERT_TRUE(Load());
  std::vector<std::vector<int64_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&seen, t] {
      for (int i = 0; i < 200; ++i) {
        TCardDeck deck{};
        seen[static_cast<size_t>(t)].push_back(ShuffleDeck(deck));
      }
    });
  for (auto& t : threads) t.join();
  std::vector<int64_t> all;
  for (auto& s : seen) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * 200));
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<int64_t>(i + 1));
  AccountsManager.StopWriter();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(HouseAccounts.LastHandNumber(), kThreads * 200);
}

}  // namespace
