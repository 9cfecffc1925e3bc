// The ICM chop's arithmetic: the equities against a python3 brute force over
// every finishing order of the paid places (2 to 10 players, random stacks and
// prizes), a worked case, the refusals, and the shares of an offer (whole
// units, the chip leader taking the rest, so they add up to the prizes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "server/core/dv_object_list.h"
#include "server/tournaments/tournament.h"

namespace {

// Gathers the command's standard output until end of file. A failed popen gives an empty string
// and the exit status is not looked at, so a script that did not run shows only as too few lines,
// which the size check in MatchesBruteForceOverEveryFinishingOrder catches.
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

struct TCase {
  std::vector<int64_t> Stacks;
  std::vector<double> Prizes;
};

// Sends all cases through one run of the script and returns one row of equities per case, matched
// by position alone.
std::vector<std::vector<double>> Brute(const std::vector<TCase>& Cases) {
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's input.
  const std::string file = std::filesystem::temp_directory_path() / ("dv_icm_" + std::to_string(getpid()) + ".txt");
  {
    // The stream has a block of its own so that it is flushed and closed before the command reads
    // the file.
    std::ofstream f(file);
    // 17 significant digits carry a double over exactly; at the default 6, a prize of 12345678
    // would be written as 1.23457e+07 and the two sides would work from different prizes.
    f.precision(17);
    for (const auto& c : Cases) {
      // One case a line, stacks before the semicolon and prizes after it: 5000,3000,2000;50,30,20.
      for (size_t i = 0; i < c.Stacks.size(); ++i) f << (i ? "," : "") << c.Stacks[i];
      f << ";";
      for (size_t i = 0; i < c.Prizes.size(); ++i) f << (i ? "," : "") << c.Prizes[i];
      f << "\n";
    }
  }
  std::string out =
      RunCommand(DV_PYTHON " " DV_SOURCE_DIR "/server/tournaments/tests/support/icm_brute.py < '" + file + "'");
  std::filesystem::remove(file);
  std::vector<std::vector<double>> res;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<double> v;
    double d;
    while (ls >> d) v.push_back(d);
    res.push_back(v);
  }
  return res;
}

TEST(IcmEquities, MatchesBruteForceOverEveryFinishingOrder) {
  // The fixed seed gives the same cases on each run, so a reported case number can be reproduced.
  std::mt19937_64 rng(20261212);
  std::vector<TCase> cases;
  for (int n = 2; n <= 10; ++n)
    for (int rep = 0; rep < 6; ++rep) {
      TCase c;
      // Ten players over six places make 10*9*8*7*6*5 = 151,200 orders, against 3,628,800 over all
      // ten.
      const int maxPlaces = n >= 9 ? 6 : n;  // keeps the brute force's orders few
      const int k = 1 + static_cast<int>(rng() % static_cast<uint64_t>(maxPlaces));
      // The added 1 keeps a stack from being zero, which IcmEquities refuses.
      for (int i = 0; i < n; ++i) c.Stacks.push_back(1 + static_cast<int64_t>(rng() % 1000000));
      std::sort(c.Stacks.rbegin(), c.Stacks.rend());
      for (int i = 0; i < k; ++i) c.Prizes.push_back(static_cast<double>(rng() % 100000000));
      std::sort(c.Prizes.rbegin(), c.Prizes.rend());
      cases.push_back(c);
    }
  cases.push_back({{5000, 3000, 2000}, {50, 30, 20}});
  const auto expected = Brute(cases);
  ASSERT_EQ(expected.size(), cases.size()) << "python3 brute force did not answer";
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto& cs = cases[c];
    const int n = static_cast<int>(cs.Stacks.size());
    // No equity is negative, so an entry left unwritten stands out as -1.
    std::vector<double> eq(static_cast<size_t>(n), -1);
    ASSERT_TRUE(TTournament::IcmEquities(n, static_cast<int>(cs.Prizes.size()), cs.Stacks.data(), cs.Prizes.data(),
                                         eq.data()));
    double pool = 0, sum = 0;
    for (double p : cs.Prizes) pool += p;
    ASSERT_EQ(expected[c].size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // The tolerance grows with the prize pool; the floor of 1.0 keeps it above zero when all the
      // prizes drawn are 0.
      EXPECT_NEAR(eq[static_cast<size_t>(i)], expected[c][static_cast<size_t>(i)], 1e-9 * std::max(pool, 1.0))
          << "case " << c << " player " << i;
      sum += eq[static_cast<size_t>(i)];
    }
    // With no more places than players every prize is won by someone, so the equities must add up
    // to the pool.
    EXPECT_NEAR(sum, pool, 1e-9 * std::max(pool, 1.0));
  }
}

TEST(IcmEquities, WorkedCase) {
  const int64_t stacks[] = {5000, 3000, 2000};
  const double prizes[] = {50, 30, 20};
  double eq[3];
  ASSERT_TRUE(TTournament::IcmEquities(3, 3, stacks, prizes, eq));
  // The leader is first with 0.5, second with 0.3*5/7 + 0.2*5/8 = 0.339286 and third with the
  // remaining 0.160714: 25 + 10.178571 + 3.214286 = 38.392857.
  EXPECT_NEAR(eq[0], 38.392857142857, 1e-9);
  EXPECT_NEAR(eq[1], 32.75, 1e-9);
  EXPECT_NEAR(eq[2], 28.857142857143, 1e-9);
}

TEST(IcmEquities, OutOfRangeAnswersFalse) {
  const int64_t ok[11] = {5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1};
  const int64_t zero[3] = {5, 0, 3};
  // Each stack fits in an int64_t, but their sum, 2^63, is one more than it can hold.
  const int64_t huge[2] = {int64_t{1} << 62, int64_t{1} << 62};
  const double prizes[11] = {5, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1};
  const double negative[2] = {5, -1};
  const double nan[2] = {std::numeric_limits<double>::quiet_NaN(), 1};
  // In turn: too few players, too many, no places, more places than players, an empty stack, an
  // overflowing total, a negative prize and a NaN prize.
  struct {
    int Players, Places;
    const int64_t* Stacks;
    const double* Prizes;
  } cases[] = {{1, 1, ok, prizes},   {11, 3, ok, prizes},  {3, 0, ok, prizes},       {3, 4, ok, prizes},
               {3, 2, zero, prizes}, {2, 2, huge, prizes}, {2, 2, ok, negative}, {2, 2, ok, nan}};
  for (const auto& c : cases) {
    // The 7 is a marker: a refusal must leave the first output as it was.
    double eq[11] = {7};
    EXPECT_FALSE(TTournament::IcmEquities(c.Players, c.Places, c.Stacks, c.Prizes, eq))
        << c.Players << " players, " << c.Places << " places";
    EXPECT_EQ(eq[0], 7);
  }
}

class IcmShares : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = new TTournament("T1", "");
    TournamentList().AddKeyObject("T1", t_);
    t_->SetGameID("T1");
  }
  void TearDown() override { CloseTournaments(); }
  std::vector<TTourneyPlayer*> Players(std::vector<int64_t> Chips) {
    std::vector<TTourneyPlayer*> v;
    for (size_t i = 0; i < Chips.size(); ++i) {
      // The players are held by pointer, so those handed out stay valid while own_ grows over
      // several calls in one test.
      own_.push_back(std::make_unique<TTourneyPlayer>("P" + std::to_string(i + 1), 0));
      own_.back()->Chips = Chips[i];
      v.push_back(own_.back().get());
    }
    return v;
  }
  // Prizes are stored from index 1, first place at Prizes[1]. Entries of an earlier, longer list
  // are not cleared; PrizePlaces alone tells how many count.
  void Prizes(std::vector<int64_t> Whole, TMoney MinPrize) {
    TWriteGuard g(t_->TrnyLock());
    t_->PrizePlaces = static_cast<int>(Whole.size());
    for (size_t i = 0; i < Whole.size(); ++i) t_->Prizes[i + 1] = WholeMoney(Whole[i]);
    t_->MinPrize = MinPrize;
  }
  TTournament* t_ = nullptr;
  std::vector<std::unique_ptr<TTourneyPlayer>> own_;
};

TEST_F(IcmShares, WholeUnitsAndTheLeaderTakesTheRest) {
  // In the last case the third's equity is 0.2*70 + 0.285714*30 = 22.57, rounded to 23, and the
  // second's is 0.3*70 + 0.375*30 = 32.25, rounded to 32; the leader gets 100 - 32 - 23 = 45.
  struct {
    std::vector<int64_t> Chips, Prizes;
    TMoney MinPrize;
    std::vector<TMoney> Shares;  // in the sorted order, largest stack first
  } cases[] = {
      // 32.75 and 28.857 rounded to whole units; the leader gets 100 - 33 - 29.
      {{2000, 5000, 3000}, {50, 30, 20}, kMoneyUnit, {WholeMoney(38), WholeMoney(33), WholeMoney(29)}},
      // Cents: 32.75 stays, 28.857142 -> 28.86; the leader 38.39.
      {{2000, 5000, 3000}, {50, 30, 20}, kMoneyUnit / 100, {383900, 327500, 288600}},
      // Three players, two places: the third's share still comes from his equity.
      {{5000, 3000, 2000}, {70, 30}, kMoneyUnit, {WholeMoney(45), WholeMoney(32), WholeMoney(23)}},
  };
  for (const auto& c : cases) {
    Prizes(c.Prizes, c.MinPrize);
    // Two of the cases give the stacks unsorted; ICMChopCalc reorders this list itself, so the
    // loop below reads it largest stack first.
    auto list = Players(c.Chips);
    ASSERT_TRUE(t_->ICMChopCalc("T1 - Table 1", list));
    TMoney sum = 0, pool = 0;
    for (auto p : c.Prizes) pool += WholeMoney(p);
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i]->ICMShare, c.Shares[i]) << list[i]->Player;
      sum += list[i]->ICMShare;
      if (i > 0) {
        EXPECT_GE(list[i - 1]->Chips, list[i]->Chips);
      }
    }
    // Exact, with no tolerance: rounding must neither create nor lose money.
    EXPECT_EQ(sum, pool);
  }
}

TEST_F(IcmShares, NoOfferOutOfRange) {
  // The prizes are valid here, so the two refusals that follow come from the player count alone.
  Prizes({50, 30, 20}, kMoneyUnit);
  auto one = Players({100});
  EXPECT_FALSE(t_->ICMChopCalc("T1 - Table 1", one));
  auto eleven = Players({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
  EXPECT_FALSE(t_->ICMChopCalc("T1 - Table 1", eleven));
  // Now the count of players is fine and the missing prize places are the reason.
  Prizes({}, kMoneyUnit);
  auto two = Players({10, 5});
  EXPECT_FALSE(t_->ICMChopCalc("T1 - Table 1", two));
}

}  // namespace
