// The tournament's crash-protection files: the TReg file of registrations and
// the TRun file of a running tournament (format in tourney_crash_files.h).
//
// A rewrite builds its lines under the tournament's lock, numbered, and
// writes them under the tournament's crash-file mutex, which is never held
// while the lock is taken; a rewrite older than the one on disk is dropped,
// so two rewrites never land out of order. A caller that does not hold the
// tournament's lock does the file work outside it. With CrashRecovery off, a
// save removes the file: stale lines left behind would be refunded a second
// time by a later start.
#include "server/tournaments/tourney_crash_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/money_move.h"
#include "server/ring/ring_files.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_prizes.h"

std::string TourneyCrashFileName(std::string_view Kind, bool Primary, std::string_view GameID) {
  return GlobalVar.DataFolder() + "CrashProtect/" + std::string(Kind) + (Primary ? "-P-" : "-S-") +
         FileNameEscape(GameID) + ".dat";
}

std::string CrashRegLine(std::string_view Player, TMoney BuyIn, TMoney Fee, bool Paid, std::string_view Ticket) {
  std::string s(Player);
  s += "=";
  s += Paid ? CurrToText(BuyIn) + "+" + CurrToText(Fee) : std::string("0+0");
  if (!Ticket.empty()) s += "|" + std::string(Ticket);
  return s;
}

void RemoveCrashFile(const std::string& Path) {
  if (::remove(Path.c_str()) != 0 && errno != ENOENT)
    LogData.AddError("Error (" + std::string(std::strerror(errno)) + ") saving crash list: " + Path);
}

bool WriteCrashFile(const std::string& Path, const std::vector<std::string>& Lines) {
  try {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), ec);
    WriteFileAtomic(Path, CrashListBytes(Lines));
    return true;
  } catch (const std::exception& e) {
    LogData.AddError("Error (" + std::string(e.what()) + ") saving crash list: " + Path);
    return false;
  }
}

namespace {
constexpr int kCrashFlushMs = 5000;
}  // namespace

std::function<void(const std::string& Path)>& CrashRewriteHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

bool TTournament::WriteCrashList(bool Run, uint64_t Number, const std::string& Path,
                                 const std::vector<std::string>& Lines) {
  if (Path.empty()) return false;
  // The money moves behind these lines are written behind: the file is
  // rewritten only once they are in Accounts.db, so a crash never leaves a
  // line promising back money whose charge was lost with the crash (the
  // restart would pay it twice), nor a removed line whose refund was lost.
  AccountsManager.FlushAndWait(kCrashFlushMs);
  if (auto& hook = CrashRewriteHook()) hook(Path);
  std::lock_guard order(crashWrite_);
  uint64_t& written = Run ? runWritten_ : regWritten_;
  if (Number <= written) return false;  // a later rewrite is on disk already
  written = Number;
  if (!Lines.empty()) return WriteCrashFile(Path, Lines);
  const bool gone = ::remove(Path.c_str()) == 0 || errno == ENOENT;
  if (!gone) LogData.AddError("Error (" + std::string(std::strerror(errno)) + ") saving crash list: " + Path);
  return gone;
}

namespace {
bool MarkOf(const std::string& Mark, const std::string& Player) {
  return Mark.size() > Player.size() && Mark.compare(1, Player.size(), Player) == 0 &&
         (Mark.size() == Player.size() + 1 || Mark[Player.size() + 1] == '=');
}
}  // namespace

void TTournament::SetRegCrashMark(TMoneyMove& Move, const std::string& Player, const std::string& Mark) {
  TWriteGuard g(Lock);
  std::erase_if(RegCrashMarks, [&](const auto& m) { return MarkOf(m.first, Player); });
  RegCrashMarks.emplace_back(Mark, regBuilt_);
  std::vector<std::string> marks;
  for (const auto& m : RegCrashMarks) marks.push_back(m.first);
  Move.SetCrashMarks(std::filesystem::path(CrashRegFile).filename().string(), marks);
}

void TTournament::PruneRegCrashMarks(uint64_t Number) {
  TWriteGuard g(Lock);
  const size_t before = RegCrashMarks.size();
  std::erase_if(RegCrashMarks, [&](const auto& m) { return m.second < Number; });
  if (RegCrashMarks.size() == before) return;
  // Under the lock, so the marks reach the queue in the order they changed.
  std::vector<std::string> marks;
  for (const auto& m : RegCrashMarks) marks.push_back(m.first);
  TMoneyMove move;
  move.SetCrashMarks(std::filesystem::path(CrashRegFile).filename().string(), marks);
  move.Commit();
}

void TTournament::SaveCrashRegList() {
  std::string path;
  std::vector<std::string> lines;
  uint64_t number = 0;
  {
    TWriteGuard g(Lock);
    path = CrashRegFile;
    number = ++regBuilt_;
    // With crash recovery off the file goes: stale lines would be refunded
    // by a later start.
    if (Setting::CrashRecovery.bValue()) lines = CrashRegList.Lines();
  }
  if (WriteCrashList(false, number, path, lines)) PruneRegCrashMarks(number);
}

void TTournament::SaveCrashRunList() {
  std::string path;
  std::vector<std::string> lines;
  uint64_t number = 0;
  {
    TWriteGuard g(Lock);
    path = CrashRunFile;
    number = ++runBuilt_;
    if (!PlayerList.empty() && Setting::CrashRecovery.bValue()) {
      const TMoney share = UnpaidShare();
      lines.reserve(PlayerList.size());
      for (const auto& p : PlayerList) {
        TMoney fees = FRebuyFee * (p->RebuyCount + p->AddOnCount);
        if (PlayerPaid(p->Player)) fees += FEntryFee;
        std::string line = p->Player + "=" + CurrToText(share) + "+" + CurrToText(fees);
        if (TicketPlayers.IndexOf(p->Player) >= 0 && !FTicket.empty()) line += "|" + FTicket;
        lines.push_back(std::move(line));
      }
    }
  }
  WriteCrashList(true, number, path, lines);
}

void TTournament::DeleteCrashRunFile() {
  std::string path;
  uint64_t number = 0;
  {
    TWriteGuard g(Lock);
    path = CrashRunFile;
    number = ++runBuilt_;
  }
  WriteCrashList(true, number, path, {});
}
