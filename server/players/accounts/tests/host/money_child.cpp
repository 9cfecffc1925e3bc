// The child half of the accounts kill tests: a process that books money and
// is killed with SIGKILL by the test that started it.
//
//   dv_money_child moves <folder> <threads>
//     Loads Accounts.db from <folder> and performs random money moves on the
//     accounts found there (buy-ins, cash-outs, transfers, rake, registrations
//     with an entry fee, an administrator's new balance) from <threads>
//     threads until killed. Writes <folder>/started once the moves run.
//   dv_money_child commit-once <folder>
//     Creates the account "Kid" with 42.42 booked against Master, waits until
//     the writer committed it, writes <folder>/committed and waits to be
//     killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"

namespace {

using namespace std::chrono_literals;

void Mark(const std::string& folder, const char* name) { std::ofstream(folder + "/" + name) << "1"; }

int CommitOnce(const std::string& folder) {
  if (!AccountsManager.LoadAccounts(folder)) return 2;
  auto* a = new TAccountData("Kid");
  TAcctSettings s;
  s.Player.Value = "Kid";
  s.Balance.Value = "42.42";
  s.SaveTo(*a, true, "New", "");
  a->SaveAccount();
  if (!AccountList.AddKeyObject("Kid", a)) return 3;
  while (AccountsManager.QueueCount() != 0 || AccountsManager.CommittedPasses() == 0) std::this_thread::sleep_for(1ms);
  Mark(folder, "committed");
  for (;;) std::this_thread::sleep_for(1s);
}

void Mover(unsigned seed) {
  std::mt19937 rng(seed);
  const int n = AccountList.Count();
  auto pick = [&] { return AccountList.GetIndexObject<TAccountData>(static_cast<int>(rng() % n)); };
  for (;;) {
    const bool second = rng() % 2 != 0;
    const TMoney amount = static_cast<TMoney>(rng() % 500000);  // up to 50.00
    const THouseBalance ring = second ? hbRing2 : hbRing;
    auto a = pick();
    if (!a) continue;
    switch (rng() % 6) {
      case 0:
        MoveToHouse(*a, second, amount, negSkip, ring, "buy-in", "buy-in");
        break;
      case 1:
        MoveFromHouse(*a, second, amount, ring, "cash-out", "cash-out");
        break;
      case 2: {
        auto b = pick();
        if (b) TransferBalance(*a, *b, second, amount, negZero, "transfer", "transfer");
        break;
      }
      case 3:
        MoveHouse(ring, second ? hbRake2 : hbRake, amount / 10, "rake");
        break;
      case 4: {
        // A registration: buy-in and fee leave the player, two house rows
        // take them, all in one booking.
        TMoneyMove m({a.get()});
        TMoney taken = m.Debit(*a, second, amount, "register", negSkip);
        if (taken != 0) {
          m.House(second ? hbTourney2 : hbTourney, taken - taken / 10, "register");
          m.House(second ? hbFee2 : hbFee, taken / 10, "register");
        }
        m.Commit();
        break;
      }
      case 5:
        SetBalanceAgainst(*a, second, static_cast<TMoney>(rng() % 10000000), second ? hbMaster2 : hbMaster, "set",
                          "set");
        break;
    }
    if (rng() % 8 == 0) a->SaveAccount();
  }
}

int Moves(const std::string& folder, int threads) {
  if (!AccountsManager.LoadAccounts(folder) || AccountList.Count() == 0) return 2;
  std::vector<std::jthread> movers;
  std::random_device rd;
  for (int i = 0; i < threads; ++i) movers.emplace_back(Mover, rd());
  Mark(folder, "started");
  for (;;) std::this_thread::sleep_for(1s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "commit-once") return CommitOnce(argv[2]);
  if (argc >= 4 && std::string(argv[1]) == "moves") return Moves(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: dv_money_child moves <folder> <threads> | commit-once <folder>\n");
  return 1;
}
