// Writes a tournament's two crash-protection files into a data folder, as a
// running tournament would, for the crash-recovery end-to-end test:
//   TReg-P-T1.dat: Ann paid 10 + 1, Dee entered on the ticket VIP;
//   TRun-P-T1.dat: Bob and Cy still in, 30 of prizes unpaid (15 each) and
//                  the entry fee of 1 each.
// Each file's seal is recorded in the folder's Accounts.db, as the service
// records it, so the service's recovery pays the files.
// Usage: dv_tourney_crash_writer DATA_FOLDER/   (exit 0 when both exist)
#include <filesystem>
#include <iostream>

#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/accounts_db.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_crash_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dv_tourney_crash_writer DATA_FOLDER/\n";
    return 2;
  }
  GlobalVar.SetDataFolder(argv[1]);
  if (!AccountsManager.LoadAccounts(argv[1])) {
    std::cerr << "cannot open Accounts.db in " << argv[1] << "\n";
    return 1;
  }
  Setting::CrashRecovery.SetsValue("Yes");
  TTournament t("T1", "");
  t.SetPrimaryCurrency(true);
  t.SetBuyIn(WholeMoney(10));
  t.SetEntryFee(WholeMoney(1));
  t.SetTicket("VIP");
  {
    TWriteGuard g(t.TrnyLock());
    t.MinPrize = kMoneyUnit;
    t.CrashRegFile = TourneyCrashFileName("TReg", true, "T1");
    t.CrashRunFile = TourneyCrashFileName("TRun", true, "T1");
    t.CrashRegList.Add(CrashRegLine("Ann", WholeMoney(10), WholeMoney(1), true, ""));
    t.CrashRegList.Add(CrashRegLine("Dee", 0, 0, false, "VIP"));
    t.Prizes[1] = WholeMoney(20);
    t.Prizes[2] = WholeMoney(10);
    t.PlayerList.push_back(std::make_unique<TTourneyPlayer>("Bob", 0));
    t.PlayerList.push_back(std::make_unique<TTourneyPlayer>("Cy", 0));
  }
  t.SaveCrashRegList();
  t.SaveCrashRunList();
  const bool written = AccountsManager.FlushAndWait(10000);
  AccountsManager.CloseAccounts();
  std::error_code ec;
  bool ok = written && std::filesystem::exists(TourneyCrashFileName("TReg", true, "T1"), ec) &&
            std::filesystem::exists(TourneyCrashFileName("TRun", true, "T1"), ec);
  return ok ? 0 : 1;
}
