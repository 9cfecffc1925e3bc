// The tournament's crash-protection files: the TReg file of registrations and
// the TRun file of a running tournament (format in tourney_crash_files.h).
//
// A rewrite builds its lines under the tournament's lock, numbered, and
// writes them under the tournament's crash-file mutex, which is never held
// while the lock is taken; a rewrite older than the one on disk is dropped,
// so two rewrites never land out of order. A rewrite whose bookings the
// accounts writer has not yet committed waits for them in memory, never on
// a table's or the tournament's thread: the next pass of the tournament's
// queue writes it. A caller that does not hold the tournament's lock does
// the file work outside it.
//
// A removal is a change of the folder like a rewrite: it is flushed
// (RemoveFileDurable) before the marks that depended on the file's absence
// go, or a power cut could bring the file back with nothing left to settle
// it; a removal whose flush failed counts as a failed write (the marks stay).
//
// With CrashRecovery off nothing is kept that a later start with it on would
// pay: a save removes the file, a booking writes the TRun marks as an empty
// state (which settles whatever an older file still shows) and the marks go
// once the file's removal is on disk. The tournament's thread notices the
// setting switched at its next pass: switched off, both files and their
// marks go; switched on, the TRun marks and both files are written afresh
// from what the tournament holds then.
#include "server/tournaments/tourney_crash_files.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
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

bool RemoveCrashFile(const std::string& Path) {
  // No folder, no file (nor one to bring back).
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(Path).parent_path(), ec)) return true;
  try {
    RemoveFileDurable(Path);
    return true;
  } catch (const std::exception& e) {
    LogData.AddError("Error (" + std::string(e.what()) + ") saving crash list: " + Path);
    return false;
  }
}

bool WriteCrashFile(const std::string& Path, const std::vector<std::string>& Lines) {
  try {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), ec);
    WriteFileAtomic(Path, CrashListBytes(SealedCrashLines(Path, Lines)));
    return true;
  } catch (const std::exception& e) {
    LogData.AddError("Error (" + std::string(e.what()) + ") saving crash list: " + Path);
    return false;
  }
}

namespace {
// The close's bound for the bookings behind a last rewrite.
constexpr int kCloseFlushMs = 5000;
// Rewrites of one file kept waiting for the writer.
constexpr long kMaxPendingRewrites = 16;
}  // namespace

std::function<void(const std::string& Path)>& CrashRewriteHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

bool TTournament::WriteCrashList(bool Run, uint64_t Number, const std::string& Path,
                                 const std::vector<std::string>& Lines, uint64_t Seq) {
  if (Path.empty()) return false;
  // The money moves are written behind: a file shows them only once they
  // are in Accounts.db, so a stop never leaves a line promising back money
  // whose charge was lost with it (the restart would pay it twice), nor a
  // removed line whose refund was lost. Until then the file on disk, older,
  // stays: the marks committed with those moves settle them (the TRun marks
  // carry the whole state; before the first of them lands, the entrants are
  // still the TReg file's). The rewrite waits in memory and the thread goes
  // on (TidyCrashFiles). (Without Accounts.db open at all, as in the tools,
  // nothing is queued and everything counts as committed.)
  if (!AccountsManager.Committed(Seq)) {
    std::lock_guard order(crashWrite_);
    if (Number <= (Run ? runWritten_ : regWritten_)) return false;
    crashPending_.push_back({Run, Number, Seq, Path, Lines});
    // A writer held for long keeps only the newest few: the oldest would
    // land first, but any of them is whole, and the writer commits its
    // backlog at once when it is free again.
    if (std::count_if(crashPending_.begin(), crashPending_.end(),
                      [&](const TPendingRewrite& p) { return p.Run == Run; }) > kMaxPendingRewrites)
      crashPending_.erase(std::find_if(crashPending_.begin(), crashPending_.end(),
                                       [&](const TPendingRewrite& p) { return p.Run == Run; }));
    return false;
  }
  if (auto& hook = CrashRewriteHook()) hook(Path);
  std::lock_guard order(crashWrite_);
  uint64_t& written = Run ? runWritten_ : regWritten_;
  if (Number <= written) return false;  // a later rewrite is on disk already
  written = Number;
  std::erase_if(crashPending_, [&](const TPendingRewrite& p) { return p.Run == Run && p.Number <= Number; });
  if (!Lines.empty()) return WriteCrashFile(Path, Lines);
  return RemoveCrashFile(Path);
}

void TTournament::TidyCrashFiles() {
  FollowCrashSetting();
  // The TRun file first, as at the start.
  for (const bool run : {true, false}) {
    TPendingRewrite due;
    {
      std::lock_guard order(crashWrite_);
      auto newest = std::find_if(crashPending_.rbegin(), crashPending_.rend(), [&](const TPendingRewrite& p) {
        return p.Run == run && AccountsManager.Committed(p.Seq);
      });
      if (newest == crashPending_.rend()) continue;
      due = *newest;
    }
    if (!WriteCrashList(run, due.Number, due.Path, due.Lines, due.Seq)) continue;
    if (!run)
      PruneCrashMarks(false, due.Number);
    else if (due.Lines.empty())
      DropRunStateWhenEmpty();
  }
}

void TTournament::FinishCrashFiles() {
  {
    std::lock_guard order(crashWrite_);
    if (crashPending_.empty()) return;
  }
  // The close may wait: no table plays any more.
  AccountsManager.FlushAndWait(kCloseFlushMs);
  TidyCrashFiles();
  std::lock_guard order(crashWrite_);
  for (const bool run : {false, true}) {
    auto last = std::find_if(crashPending_.rbegin(), crashPending_.rend(),
                             [&](const TPendingRewrite& p) { return p.Run == run; });
    // Kept as it is: with its marks it still pays exactly what was committed.
    if (last != crashPending_.rend())
      LogData.AddError("Crash file " + last->Path + " kept: the bookings behind its rewrite are not known written");
  }
  crashPending_.clear();
}

void TTournament::SetCrashMarks(bool Run, TMoneyMove& Move,
                                const std::vector<std::pair<std::string, std::string>>& Marks) {
  TWriteGuard g(Lock);
  if (Run) {
    SetRunState(Move, Marks);
    return;
  }
  auto& list = RegCrashMarks;
  std::unordered_set<std::string> players;
  for (const auto& [player, mark] : Marks) players.insert(player);
  std::erase_if(list, [&](const auto& m) {
    const size_t end = m.first.find('=');
    return players.count(m.first.substr(1, end == std::string::npos ? std::string::npos : end - 1)) > 0;
  });
  for (const auto& [player, mark] : Marks) list.emplace_back(mark, regBuilt_);
  std::vector<std::string> marks;
  for (const auto& m : list) marks.push_back(m.first);
  Move.SetCrashMarks(std::filesystem::path(CrashRegFile).filename().string(), marks);
}

void TTournament::SetRunState(TMoneyMove& Move, const std::vector<std::pair<std::string, std::string>>& Extra) {
  TWriteGuard g(Lock);
  std::vector<std::string> out, lines;
  for (const auto& [player, mark] : Extra)
    if (mark == "-" + player) out.push_back(player);
  const TMoney share = UnpaidShareWithout(out);
  for (const auto& p : PlayerList)
    if (std::find(out.begin(), out.end(), p->Player) == out.end()) lines.push_back(CrashRunLine(*p, share));
  for (const auto& [player, mark] : Extra) {
    if (mark.size() < 2 || mark[0] != '+') continue;
    const std::string& name = player;
    if (std::none_of(PlayerList.begin(), PlayerList.end(), [&](const auto& p) { return p->Player == name; }))
      lines.push_back(mark.substr(1));
  }
  lines.insert(lines.end(), KeptRunLines.begin(), KeptRunLines.end());
  SetRunStateLines(Move, lines);
}

void TTournament::SetRunStateLines(TMoneyMove& Move, const std::vector<std::string>& Lines) {
  TWriteGuard g(Lock);
  if (CrashRunFile.empty()) return;
  std::vector<std::string> marks{kCrashStateMark};
  runOn_ = Setting::CrashRecovery.bValue();
  if (!runOn_) {
    // Nothing kept: marks (or a file) from before the switch would pay the
    // state as it stood then, which this booking changes. An empty state in
    // its commit settles them; it goes with the file.
    runMarksKept_ = false;
    if (!runMarksQueued_) return;
    Move.SetCrashMarks(std::filesystem::path(CrashRunFile).filename().string(), marks);
    return;
  }
  for (const auto& l : Lines) marks.push_back("+" + l);
  runMarksKept_ = !Lines.empty();
  runMarksQueued_ = true;
  Move.SetCrashMarks(std::filesystem::path(CrashRunFile).filename().string(), marks);
}

void TTournament::PruneCrashMarks(bool Run, uint64_t Number) {
  if (Run) return;  // the TRun marks are its state: they go with the file
  TWriteGuard g(Lock);
  auto& list = RegCrashMarks;
  const size_t before = list.size();
  std::erase_if(list, [&](const auto& m) { return m.second < Number; });
  if (list.size() == before) return;
  // Under the lock, so the marks reach the queue in the order they changed.
  std::vector<std::string> marks;
  for (const auto& m : list) marks.push_back(m.first);
  TMoneyMove move;
  move.SetCrashMarks(std::filesystem::path(CrashRegFile).filename().string(), marks);
  move.Commit();
}

void TTournament::MarkEntrantsRunning() {
  TWriteGuard g(Lock);
  std::vector<std::pair<std::string, std::string>> regMarks;
  for (const auto& p : PlayerList) regMarks.emplace_back(p->Player, "-" + p->Player);
  TMoneyMove m;
  SetCrashMarks(false, m, regMarks);
  SetRunState(m);
  m.Commit();
}

std::string TTournament::CrashRunLine(const TTourneyPlayer& P, TMoney Share) const {
  TMoney fees = FRebuyFee * (P.RebuyCount + P.AddOnCount);
  if (PlayerPaid(P.Player)) fees += FEntryFee;
  std::string line = P.Player + "=" + CurrToText(Share + P.BountyDue) + "+" + CurrToText(fees);
  if (TicketPlayers.IndexOf(P.Player) >= 0 && !FTicket.empty()) line += "|" + FTicket;
  return line;
}

void TTournament::SaveCrashRegList() {
  std::string path;
  std::vector<std::string> lines;
  uint64_t number = 0, seq = 0;
  {
    TWriteGuard g(Lock);
    path = CrashRegFile;
    number = ++regBuilt_;
    // With crash recovery off the file goes: stale lines would be refunded
    // by a later start.
    regOn_ = Setting::CrashRecovery.bValue();
    if (regOn_) lines = CrashRegList.Lines();
    // Every booking the lines show was committed under the lock before now.
    seq = AccountsManager.QueuedSeq();
  }
  if (WriteCrashList(false, number, path, lines, seq)) PruneCrashMarks(false, number);
}

void TTournament::SaveCrashRunList() {
  std::string path;
  std::vector<std::string> lines;
  uint64_t number = 0, seq = 0;
  {
    TWriteGuard g(Lock);
    path = CrashRunFile;
    number = ++runBuilt_;
    runOn_ = Setting::CrashRecovery.bValue();
    if (!runOn_) {
      runMarksKept_ = false;  // they go once the file's removal is on disk
    } else if (!PlayerList.empty()) {
      const TMoney share = UnpaidShare();
      lines.reserve(PlayerList.size());
      for (const auto& p : PlayerList) lines.push_back(CrashRunLine(*p, share));
    }
    seq = AccountsManager.QueuedSeq();
  }
  if (WriteCrashList(true, number, path, lines, seq) && lines.empty()) DropRunStateWhenEmpty();
}

void TTournament::DropRunStateWhenEmpty() {
  // Under the lock, so no booking's state can follow the delete in the queue:
  // one that wrote lines since the removal was built keeps its marks (the
  // next save writes the file they stand for).
  TWriteGuard g(Lock);
  if (runMarksKept_ || !runMarksQueued_ || CrashRunFile.empty()) return;
  runMarksQueued_ = false;
  AccountsManager.QueueAdd({"CrashMarkDelete", std::filesystem::path(CrashRunFile).filename().string()});
}

void TTournament::DeleteCrashRunFile() {
  std::string path;
  uint64_t number = 0, seq = 0;
  {
    TWriteGuard g(Lock);
    path = CrashRunFile;
    number = ++runBuilt_;
    runOn_ = Setting::CrashRecovery.bValue();
    if (!runOn_) runMarksKept_ = false;
    seq = AccountsManager.QueuedSeq();
  }
  if (WriteCrashList(true, number, path, {}, seq)) DropRunStateWhenEmpty();
}

void TTournament::FollowCrashSetting() {
  const bool on = Setting::CrashRecovery.bValue();
  bool run = false, reg = false;
  {
    TWriteGuard g(Lock);
    run = on != runOn_;
    reg = on != regOn_;
    if (!run && !reg) return;
    // Switched on: the marks hold the run as it stands now (an empty state
    // written while it was off would settle the file about to be written).
    if (run && on && !CrashRunFile.empty() && (!PlayerList.empty() || !KeptRunLines.empty())) {
      TMoneyMove m;
      SetRunState(m);
      if (!m.Commit())
        LogData.AddError("Crash protection of " + FGameID + " not restarted: Accounts.db took nothing");
    }
  }
  // Switched off, these remove the files and then drop the marks.
  if (run) SaveCrashRunList();
  if (reg) SaveCrashRegList();
}
