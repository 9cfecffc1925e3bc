// The world the administration harnesses fuzz against: a temporary data
// folder with a real Accounts.db, three accounts funded from the house
// Master accounts, and the money check run after every input: players plus
// house stay what they were, per currency (but for an accepted edit of a
// house balance, which moves the house alone), and nothing moves at all
// unless the input was an accepted command.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "server/core/global_var.h"
#include "server/core/money.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"

namespace fuzzworld {

struct TTotals {
  TMoney Players[2] = {0, 0}, House[2] = {0, 0};
  bool operator==(const TTotals& o) const {
    return Players[0] == o.Players[0] && Players[1] == o.Players[1] && House[0] == o.House[0] &&
           House[1] == o.House[1];
  }
};

inline TTotals Totals() {
  TTotals t;
  for (int i = 0; i < AccountList.Count(); ++i)
    if (auto a = AccountList.GetIndexObject<TAccountData>(i)) {
      t.Players[0] += a->Balance();
      t.Players[1] += a->Balance2();
    }
  // The house's Player row mirrors the accounts: left out.
  TMoney master, ring, rake, tourney, fee, mirror;
  HouseAccounts.GetAll(master, ring, rake, tourney, fee, mirror);
  t.House[0] = master + ring + rake + tourney + fee;
  HouseAccounts.GetAll2(master, ring, rake, tourney, fee, mirror);
  t.House[1] = master + ring + rake + tourney + fee;
  return t;
}

// The data folder (ending in "/"), made once.
inline const std::string& DataFolder() {
  static const std::string folder = [] {
    // Under $TMPDIR when set, so that the runner removes it with its own scratch.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dv_fuzz_admin_XXXXXX";
    std::string f = ::mkdtemp(tmpl.data()) ? tmpl + "/" : std::string("/tmp/");
    std::filesystem::create_directories(f + "Export");
    return f;
  }();
  return folder;
}

inline void Account(const std::string& Name, int Balance, const std::string& Profile = "") {
  if (AccountList.IsObject(Name)) return;
  auto* a = new TAccountData(Name);
  if (!AccountList.AddKeyObject(Name, a)) {
    delete a;
    return;
  }
  a->SetCreator("Administrator");
  a->SetAdminProfile(Profile);
  SetBalanceAgainst(*a, false, WholeMoney(Balance), hbMaster, "start", "start");
  SetBalanceAgainst(*a, true, WholeMoney(Balance), hbMaster2, "start", "start");
  a->SaveAccount();
}

// Opens Accounts.db in the data folder and funds three accounts.
inline void Open() {
  GlobalVar.SetDataFolder(DataFolder());
  if (!AccountsManager.LoadAccounts(DataFolder())) std::abort();
  Account("Ann", 500);
  Account("Bob", 300);
  Account("Cy", 0);
}

// The check after one input. HouseEdit: the input was the operator's own
// edit of a house balance (Inc, Dec or Set of one row, by design with no
// counter-leg): the house may move, no player's money may.
inline void Check(const TTotals& Before, bool Accepted, bool HouseEdit = false) {
  const TTotals after = Totals();
  for (int c = 0; c < 2; ++c) {
    if (Accepted && HouseEdit) {
      if (after.Players[c] != Before.Players[c]) {
        std::fprintf(stderr, "a house edit moved players' money in currency %d\n", c);
        std::abort();
      }
      continue;
    }
    if (after.Players[c] + after.House[c] != Before.Players[c] + Before.House[c]) {
      std::fprintf(stderr, "money created or lost in currency %d\n", c);
      std::abort();
    }
  }
  if (!Accepted && !(after == Before)) {
    std::fprintf(stderr, "money moved by a refused command\n");
    std::abort();
  }
}

}  // namespace fuzzworld
