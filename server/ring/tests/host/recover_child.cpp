// The child half of the ring crash property test
// (tests/ring_crash_property_test.cpp): the next start of the service on a
// copy of a data folder, as far as money goes, once for each folder it is
// given.
//
//   dv_recover_child <player>...
//     Reads one folder (ending in '/') a line from its standard input. For
//     each: loads Accounts.db from it, runs the start-up's crash recovery on
//     its CrashProtect/, waits until the bookings are written, closes the
//     store and loads it again (what the start after that reads), and writes
//     the folder's recovered.txt: one line <player>=<balance> for each player
//     named, then *Ring=, *Rake= and *Master= with the house rows, then each
//     error line logged meanwhile after a "!". Answers one line on its
//     standard output: 0 when all of it ran, else the step that failed.
//     Ends at the end of its input.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"

namespace {

std::vector<std::string>& StoreErrors() {
  static std::vector<std::string> errors;
  return errors;
}

int Recover(const std::string& Folder, const std::vector<std::string>& Players, dvtest::PushGuard& Push) {
  const size_t logged = Push->Errors().size();
  StoreErrors().clear();
  GlobalVar.SetDataFolder(Folder);
  if (!AccountsManager.LoadAccounts(Folder)) return 1;
  CrashRecovery();
  if (!AccountsManager.FlushAndWait(30000)) return 2;
  AccountsManager.CloseAccounts();
  if (!AccountsManager.LoadAccounts(Folder)) return 3;
  std::ofstream out(Folder + "recovered.txt");
  for (const auto& p : Players) {
    auto a = AccountList.GetKeyObject<TAccountData>(p);
    out << p << "=" << (a ? CurrToText(a->Balance()) : "missing") << "\n";
  }
  out << "*Ring=" << CurrToText(HouseAccounts.RingBalance()) << "\n*Rake=" << CurrToText(HouseAccounts.RakeBalance())
      << "\n*Master=" << CurrToText(HouseAccounts.MasterBalance()) << "\n";
  const auto errors = Push->Errors();
  for (size_t i = logged; i < errors.size(); ++i) out << "!" << errors[i] << "\n";
  for (const auto& e : StoreErrors()) out << "!" << e << "\n";
  AccountsManager.CloseAccounts();
  return out ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> players(argv + 1, argv + argc);
  dvtest::PushGuard push;
  SetStoreErrorSink([](const std::string& e) { StoreErrors().push_back(e); });
  Setting::CrashRecovery.SetbValue(true);
  for (std::string folder; std::getline(std::cin, folder);) std::cout << Recover(folder, players, push) << std::endl;
  SetStoreErrorSink(nullptr);
  return 0;
}
