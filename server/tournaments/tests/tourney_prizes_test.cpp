// The prize pool of a run: for a table of fields, structures and settings,
// the pool, the net bonus, the prize of every place, the places paid, the
// ticket prizes and the chop count; and whatever the case, prizes never add
// up to more than the pool, never fill more than 1000 places, and the
// equal share of an aborted run is cut to the rounding unit.
#include "server/tournaments/tourney_prizes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "server/tournaments/tourney_levels.h"

namespace {

constexpr TMoney kCent = kMoneyUnit / 100;

TPrizeInputs Field(int entrants, int buyIn, const std::string& payout) {
  TPrizeInputs in;
  in.Entrants = entrants;
  in.BuyIn = WholeMoney(buyIn);
  in.Payout = payout;
  return in;
}

std::vector<TMoney> Paid(const TPrizeResult& r) {
  std::vector<TMoney> v;
  for (int k = 1; k <= r.PrizePlaces; ++k) v.push_back(r.Prizes[static_cast<size_t>(k)]);
  return v;
}

std::vector<TMoney> Whole(std::initializer_list<int64_t> units) {
  std::vector<TMoney> v;
  for (auto u : units) v.push_back(WholeMoney(u));
  return v;
}

TEST(PrizePool, TableOfCases) {
  struct Case {
    const char* name;
    TPrizeInputs in;
    TMoney pool;
    TMoney bonus;
    std::vector<TMoney> prizes;
    int chop;
  };
  std::vector<Case> cases;
  cases.push_back({"9 x 10 on 8-10", Field(9, 10, "8-10, 50.00, 30.00, 20.00"), WholeMoney(90), 0, Whole({45, 27, 18}), 0});
  {
    TPrizeInputs in = Field(11, 0, "11-20, 33.00x3");
    in.PrizeBonus = WholeMoney(100);
    cases.push_back({"100 on 33x3, no chop", in, WholeMoney(100), WholeMoney(100), Whole({34, 33, 33}), 0});
    in.AutoChop = "Equal";
    cases.push_back({"100 on 33x3, Equal", in, WholeMoney(100), WholeMoney(100), Whole({34, 33, 33}), 3});
  }
  {
    TPrizeInputs in = Field(3, 100, "2-4, 100.00");
    in.MultiplyBonus = "Min";
    in.PrizeBonus = WholeMoney(500);
    cases.push_back({"Min 500 against 300", in, WholeMoney(500), WholeMoney(200), Whole({500}), 0});
    in.Entrants = 6;
    in.Payout = "5-7, 100.00";
    cases.push_back({"Min 500 against 600", in, WholeMoney(600), 0, Whole({600}), 0});
  }
  {
    TPrizeInputs in = Field(4, 10, "2-4, 100.00");
    in.MultiplyBonus = "Yes";
    in.PrizeBonus = WholeMoney(5);
    cases.push_back({"bonus per entrant", in, WholeMoney(60), WholeMoney(20), Whole({60}), 0});
  }
  cases.push_back({"below the first range", Field(3, 10, "5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00"),
                   WholeMoney(30), 0, Whole({30}), 0});
  cases.push_back({"in a gap takes the lower line", Field(6, 10, "2-4, 100.00|8-10, 50.00, 30.00, 20.00"),
                   WholeMoney(60), 0, Whole({60}), 0});
  cases.push_back({"above the last range takes the last", Field(12, 10, "2-4, 100.00|5-7, 65.00, 35.00"),
                   WholeMoney(120), 0, Whole({78, 42}), 0});
  {
    // 101 in cents on 3 equal places: 33.67, 33.67, 33.66 (remainder from
    // first place down, one cent at a time).
    TPrizeInputs in = Field(2, 0, "2-4, 33.33x3");
    in.PrizeBonus = WholeMoney(101);
    in.MinPrize = kCent;
    cases.push_back({"odd pool in fractions", in, WholeMoney(101), WholeMoney(101),
                     {WholeMoney(33) + 67 * kCent, WholeMoney(33) + 67 * kCent, WholeMoney(33) + 66 * kCent}, 0});
  }
  {
    // A freeroll paying tickets: no money places, tickets by place, chop 3.
    TPrizeInputs in = Field(9, 0, "8-10, 50.00, 30.00, 20.00");
    in.PayoutTickets = "T1, T1, T1";
    in.AutoChop = "Equal";
    cases.push_back({"freeroll of tickets", in, 0, 0, {}, 3});
  }
  {
    // Unpaid tickets: 2 of 9 entered on a ticket the house does not fund.
    TPrizeInputs in = Field(9, 10, "8-10, 50.00, 30.00, 20.00");
    in.TicketPlayers = 2;
    cases.push_back({"unpaid tickets", in, WholeMoney(70), 0, Whole({35, 21, 14}), 0});
    in.TicketFunded = true;
    cases.push_back({"funded tickets", in, WholeMoney(90), 0, Whole({45, 27, 18}), 0});
    in.TicketFunded = false;
    in.NoShowCount = 1;
    in.NoShowTickets = 1;
    cases.push_back({"a ticket no-show", in, WholeMoney(70), 0, Whole({35, 21, 14}), 0});
  }
  for (const Case& c : cases) {
    TPrizeResult r;
    CalcPrizes(c.in, r);
    EXPECT_EQ(r.PrizePool, c.pool) << c.name;
    EXPECT_EQ(r.NetBonus, c.bonus) << c.name;
    EXPECT_EQ(Paid(r), c.prizes) << c.name;
    EXPECT_EQ(r.ChopCount, c.chop) << c.name;
    TMoney sum = std::accumulate(r.Prizes.begin() + 1, r.Prizes.end(), TMoney{0});
    EXPECT_LE(sum, r.PrizePool) << c.name;
  }
}

TEST(PrizePool, FreerollTicketsArePaidByPlace) {
  TPrizeInputs in = Field(9, 0, "8-10, 50.00, 30.00, 20.00");
  in.PayoutTickets = "T1,T1 , T1";
  TPrizeResult r;
  CalcPrizes(in, r);
  EXPECT_EQ(r.PrizePlaces, 0);
  EXPECT_EQ(r.TicketPrizes, (std::vector<std::string>{"T1", "T1", "T1"}));
}

TEST(PrizePool, NeverMoreThanAThousandPlaces) {
  // 1005 places at 0.09 % each of 10050 (1005 entrants x 10): 1000 places
  // of 9, the rest dealt one unit at a time from first place down.
  TPrizeInputs in = Field(1005, 10, "2-2000, 0.09x1005");
  TPrizeResult r;
  CalcPrizes(in, r);
  EXPECT_EQ(r.PrizePlaces, kPrizePlacesMax);
  TMoney sum = 0;
  for (int k = 1; k <= kPrizePlacesMax; ++k) sum += r.Prizes[static_cast<size_t>(k)];
  EXPECT_EQ(sum, r.PrizePool);
  EXPECT_EQ(r.PrizePool, WholeMoney(10050));
  for (int k = 2; k <= kPrizePlacesMax; ++k) EXPECT_LE(r.Prizes[static_cast<size_t>(k)], r.Prizes[1]);
}

TEST(PrizePool, RoundingIsHalfToEvenIn128Bits) {
  EXPECT_EQ(RoundDivEven(25, 10), 2);
  EXPECT_EQ(RoundDivEven(35, 10), 4);
  EXPECT_EQ(RoundDivEven(-25, 10), -2);
  EXPECT_EQ(RoundDivEven(34, 10), 3);
  // A product that overflows 64 bits still divides exactly.
  __int128 big = static_cast<__int128>(INT64_MAX) * 10000;
  EXPECT_EQ(RoundDivEven(big, 10000), INT64_MAX);
}

TEST(PrizePool, EqualShareCutToTheUnit) {
  EXPECT_EQ(EqualShare(WholeMoney(1200), 3, kMoneyUnit), WholeMoney(400));
  EXPECT_EQ(EqualShare(WholeMoney(100), 3, kMoneyUnit), WholeMoney(33));
  EXPECT_EQ(EqualShare(WholeMoney(100), 3, kCent), WholeMoney(33) + 33 * kCent);
  EXPECT_EQ(EqualShare(WholeMoney(100), 0, kMoneyUnit), 0);
}

TEST(PrizePool, LeadingNumberReadsTheLowBound) {
  EXPECT_EQ(LeadingNumber("8-10"), 8);
  EXPECT_EQ(LeadingNumber(" 11 -20"), 11);
  EXPECT_EQ(LeadingNumber("x-3"), 0);
  EXPECT_EQ(LeadingNumber(""), 0);
}

}  // namespace
