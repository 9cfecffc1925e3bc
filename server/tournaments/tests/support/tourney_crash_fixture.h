// A tournament's money on a real Accounts.db for the crash-recovery tests:
// Ann, Bob and Cy with 1000 each, the tournament T1 with one real table of
// nine seats, its steps (registrations, the start, a bust, the run's end)
// and the next start's real crash recovery from a copy of the disk.
//
// A copy of the disk is Accounts.db with its queue flushed (what a stop at
// that moment leaves committed) and a CrashProtect folder: the folder as it
// is (a kill -9), or any image of it the test chooses (a power cut: the
// folder as its last flush left it).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/core/game_server.h"
#include "server/core/global_var.h"
#include "server/core/tests/support/log_test_support.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/tests/support/accounts_test_support.h"
#include "server/tournaments/tests/support/crash_files_caught_up.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_crash_files.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_sends.h"
#include "server/tournaments/tourney_start.h"
#include "server/tournaments/tourney_table_impl.h"

namespace dvtest {

// A folder's files by name, with their bytes.
using TFolderImage = std::map<std::string, std::string>;

inline TFolderImage ReadFolder(const std::string& Dir) {
  TFolderImage image;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) image[it->path().filename().string()] = ReadFile(it->path().string());
  return image;
}

inline void WriteBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

class TQuietTourneySends : public TTourneySends {
 public:
  void PlayerMessage(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace dvtest

class TourneyCrashFixture : public AccountsFixture {
 protected:
  void SetUp() override {
    AccountsFixture::SetUp();
    ASSERT_TRUE(Load());
    GlobalVar.SetDataFolder(folder_ + "/");
    Setting::CrashRecovery.SetsValue("Yes");
    Setting::HistorySave.SetbValue(false);
    SetTourneySends(std::make_shared<dvtest::TQuietTourneySends>());
    for (const char* n : {"Ann", "Bob", "Cy"}) {
      auto* a = new TAccountData(n);
      ASSERT_TRUE(AccountList.AddKeyObject(n, a));
      SetBalanceAgainst(*a, false, WholeMoney(1000), hbMaster, "start", "start");
    }
    tourney0_ = HouseAccounts.TourneyBalance();
    fee0_ = HouseAccounts.FeeBalance();
    master0_ = HouseAccounts.MasterBalance();
    t_ = new TTournament("T1", "");
    ASSERT_TRUE(TournamentList().AddKeyObject("T1", t_));
    t_->SetGameID("T1");
    t_->SetGameType("No Limit Hold'em");
    t_->SetSeatsPerTable(9);
    t_->SetPrimaryCurrency(true);
    t_->SetStartingChips(1000);
    t_->SetMaxEntrants(9);
    t_->SetPayout("1-100,100");
    table_ = std::make_shared<TTourneyTableImpl>(*t_, 1);
    TWriteGuard g(t_->TrnyLock());
    t_->Tables = 1;
    t_->Table[1] = table_;
    t_->ActiveTables.push_back(table_.get());
    t_->MinPrize = kMoneyUnit;
    t_->CrashRunFile = TourneyCrashFileName("TRun", true, "T1");
    t_->CrashRegFile = TourneyCrashFileName("TReg", true, "T1");
  }
  void TearDown() override {
    MoneyMoveCommitHook() = nullptr;
    {
      TWriteGuard g(t_->TrnyLock());
      for (int s = 1; s <= 9; ++s) table_->ClearSeat(s);
      t_->ActiveTables.clear();
      t_->Table[1].reset();
    }
    table_.reset();
    CloseTournaments();
    AccountList.Clear(true);
    SetTourneySends(nullptr);
    for (TSysVar* v : {&Setting::CrashRecovery, &Setting::HistorySave}) v->SetsValue(v->Default());
    AccountsFixture::TearDown();
  }

  std::string CrashFolder() const { return folder_ + "/CrashProtect/"; }

  // ---- The steps.
  void Registering(int64_t BuyIn, int64_t Fee) {
    t_->SetGameStatus(tsRegistering);
    t_->SetBuyIn(WholeMoney(BuyIn));
    t_->SetEntryFee(WholeMoney(Fee));
  }
  void Register(const char* Name) { ASSERT_TRUE(ProcessRegister(*t_, Name, false, 0, false, false)); }
  void Unregister(const char* Name) { ProcessUnregister(*t_, Name, 0); }
  // The registered players seated and the run's files written, as the
  // tournament's thread starts a run.
  void Start() {
    t_->SetStartReason(srAdmin);
    ASSERT_TRUE(CheckStartWith(*t_, [](int) { return 0; }));
    players_.clear();
    TReadGuard g(t_->TrnyLock());
    for (const auto& p : t_->PlayerList) players_.push_back(p.get());
  }
  TTourneyPlayer* Player(const char* Name) {
    for (auto* p : players_)
      if (p->Player == Name) return p;
    ADD_FAILURE() << Name << " is not in the run";
    return players_.front();
  }
  // Loser busted by Winner in a hand of their table (the run ends when one
  // is left: his prize, the TRun file removed).
  void Bust(const char* Loser, const char* Winner) {
    TTourneyPlayer* loser = Player(Loser);
    loser->Chips = 0;
    loser->KO = Winner;
    table_->ClearSeat(loser->SeatNum);
    std::vector<TTourneyPlayer*> busted{loser};
    table_->FinishHand(busted);
  }

  // ---- The disk and the next start.
  // Copies Accounts.db (its queue flushed: what is committed now) and the
  // crash folder given (as it is now when none) to disk/<n>; answers n.
  int Snapshot(const dvtest::TFolderImage* Folder = nullptr) {
    EXPECT_TRUE(AccountsManager.FlushAndWait(5000));
    namespace fs = std::filesystem;
    const fs::path to = folder_ + "/disk/" + std::to_string(++snapshots_);
    fs::create_directories(to / "CrashProtect");
    CopyStore(DbPath(), to / "Accounts.db");
    const dvtest::TFolderImage now = Folder ? *Folder : dvtest::ReadFolder(CrashFolder());
    for (const auto& [name, bytes] : now) dvtest::WriteBytes((to / "CrashProtect" / name).string(), bytes);
    return snapshots_;
  }
  // Starts from disk/<n> and runs the real recovery.
  void RestartFrom(int N) {
    namespace fs = std::filesystem;
    const fs::path from = folder_ + "/disk/" + std::to_string(N);
    AccountsManager.CloseAccounts();
    fs::remove_all(CrashFolder());
    CopyStore(from / "Accounts.db", DbPath());
    fs::copy(from / "CrashProtect", CrashFolder());
    ASSERT_TRUE(Load());
    Recover();
  }
  // The next start's recovery on the disk as it is.
  void Recover() {
    RecoverCrashFiles(CrashFolder(), [] { return AccountsManager.FlushAndWait(5000); });
    ASSERT_TRUE(WaitWritten());
  }
  static TMoney Bal(const char* Name) { return AccountList.GetKeyObject<TAccountData>(Name)->Balance(); }
  // Each player's balance and the house rows' change, in units.
  std::string Books() const {
    std::string s;
    for (const char* n : {"Ann", "Bob", "Cy"}) s += std::string(n) + " " + std::to_string(Bal(n) / kMoneyUnit) + ", ";
    return s + "Tourney " + std::to_string((HouseAccounts.TourneyBalance() - tourney0_) / kMoneyUnit) + ", Fee " +
           std::to_string((HouseAccounts.FeeBalance() - fee0_) / kMoneyUnit) + ", Master " +
           std::to_string((HouseAccounts.MasterBalance() - master0_) / kMoneyUnit);
  }
  // What recovery left behind: files of the folder and marks.
  std::string Left() const {
    std::string s;
    for (const auto& [name, bytes] : dvtest::ReadFolder(CrashFolder())) s += " " + name;
    const std::string marks = Sql(std::string("SELECT count(*) FROM CrashMarks") + kNoSeals);
    if (marks != "0\n") s += " marks " + marks.substr(0, marks.size() - 1);
    return s.empty() ? "" : "; left:" + s;
  }

  TTournament* t_ = nullptr;
  std::shared_ptr<TTourneyTableImpl> table_;
  std::vector<TTourneyPlayer*> players_;
  TMoney tourney0_ = 0, fee0_ = 0, master0_ = 0;
  int snapshots_ = 0;
};
