// The ring table's two files.
//
// Hand history: THandHistoryFile (ring_files.h), the one writer of every
// table's file. A new file gets the byte-order mark EF BB BF and nothing
// else; every line is then appended as UTF-8 + CR LF. The ring table's file
// is named by its GameID and closed at the day roll-over, the close of the
// table and its destruction. A line break inside a text is written as " - ",
// so nobody can forge a line of the file.
//
// Crash protection: data folder + "CrashProtect/Ring-" + "P-"/"S-" + the
// escaped GameID + ".dat", written through WriteFileAtomic (ring_files.h). It
// lists what a void would pay each player: a seated player the stack he began
// the hand with plus what he added since (his stack between hands), a player
// who left during the hand what he left in its pots. Once the hand's last
// pot is paid it is saved again at once, before the pause that precedes the
// summary, and from then to the next deal lists each seat's stack after the
// award (plus what he added since) and nothing for those who left: the hand
// is over and no stop may void it. The file exists exactly while it has
// lines; its removal, like a rewrite, is on disk only once its folder is
// flushed (RemoveFileDurable), and only then is it Landed: a power cut
// before would bring the file back to a start whose marks no longer settle
// it.
//
// With CrashRecovery off the seats' lines are not kept. A table that wrote
// a file or marks before the setting went off takes them back at its next
// step, as one more save: the file without the players' lines (a rake line
// stays until its booking is committed), removed once empty, then the
// marks' drop. Until then it goes on marking its moves, carrying its rakes
// and waiting at its close as with the setting on (CrashKept). Switched on
// again, its next step writes the seats as they are, as a new file would.
//
// The hand's rake is saved with the stacks after the hand, as the line
// "*Rake=" + amount + "|" + hand number (a name no account can have, so a
// reader that knows only player lines skips it), and only then booked from
// the house Ring account to Rake, with the mark "*Rake " + hand number in
// the same Accounts.db commit (CrashMarks). Crash recovery books a carried
// rake without its mark and skips one with it, so a stop at any point
// leaves the rake booked exactly once. The line stays until the writer
// reports the booking committed (AccountsManager.Committed), even in a file
// left with nothing else: the table queues and goes on, and a later save
// (TidyCrashFile, between hands) drops the line or the file. The marks go
// after a file without their lines is written.
//
// A seat's money move (buy-in, rebuy, leave, the close's refunds) is queued
// to Accounts.db, and the file shows it only once the writer reports it
// committed: until then the file on disk stays as it was. Its commit carries the mark
// "~" + player + "=" + Before + "|" + After (what the file on disk shows for
// him, what is due to him after the move); recovery pays After to a line
// still showing Before and the line as it stands otherwise. The mark's drop
// is queued once a file reflecting the move is written. A later file that
// would show Before for him again (he lost back to it) must not land before
// that drop: no booking can make it safe, recovery would read it as older
// than the move. In both cases the table does not wait: the older file
// stays on disk (a void back to an earlier point between hands, which every
// booking since was marked against) and the rake of the hands meanwhile
// stays in the house Ring account, booked only once a file carrying it is
// written (BookDueRakes); the table's next step (ExecuteRebuys, at every
// step of its waits) or the save between hands (TidyCrashFile) writes the
// file once the writer caught up. Only the close, which may wait, waits.
//
// CrashList is the file on disk: a save whose write fails leaves it as it
// was and defers as one held for the writer (crashDeferred_), so no rake is
// booked, no mark dropped and no held leave let go against a file that is
// not there, and a move meanwhile is marked against the older file. A
// write whose folder flush alone failed leaves the new file in place: it
// becomes CrashList (what a killed process leaves), but until a later save
// lands whole (crashInPlace_) nothing that hangs on it is booked and the
// moves marked against it (leaves, removals, top-ups) wait.
#include "server/ring/ring_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <stdexcept>

#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/crash_recovery.h"
#include "server/players/accounts/money_move.h"
#include "server/ring/crash_file_faults.h"
#include "server/ring/ring_table.h"
#include "shared/text_case.h"

namespace {

std::string SysError(const std::string& what) { return what + ": " + std::strerror(errno); }

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(SysError("write " + path));
    }
    done += static_cast<size_t>(n);
  }
}

std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " - ";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string CrashListBytes(const std::vector<std::string>& Lines) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const auto& l : Lines) bytes += l + "\r\n";
  return bytes;
}

namespace {

// A fault the test seam forces reads as the system's own failure.
bool ForcedCrashFileFault(TCrashFileOp Op) {
  const int err = CrashFileFault(Op);
  if (err != 0) errno = err;
  return err != 0;
}

// Flushes the folder holding Path; TFileNotDurable when that fails.
void FlushFolderOf(const std::string& Path);

}  // namespace

std::function<void(const std::string& Folder)>& CrashFolderFlushedHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

namespace {

void FlushFolderOf(const std::string& Path) {
  std::string dir = std::filesystem::path(Path).parent_path().string();
  if (ForcedCrashFileFault(TCrashFileOp::DirFsync)) throw TFileNotDurable(SysError("fsync folder " + dir));
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) throw TFileNotDurable(SysError("open folder " + dir));
  if (::fsync(dfd) != 0) {
    std::string msg = SysError("fsync folder " + dir);
    ::close(dfd);
    throw TFileNotDurable(msg);
  }
  ::close(dfd);
  if (auto& hook = CrashFolderFlushedHook()) hook(dir);
}

}  // namespace

void WriteFileAtomic(const std::string& Path, const std::string& Bytes) {
  auto forced = ForcedCrashFileFault;
  const std::string tmp = Path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(SysError("open " + tmp));
  try {
    if (forced(TCrashFileOp::Write)) throw std::runtime_error(SysError("write " + tmp));
    WriteAll(fd, Bytes, tmp);
    if (forced(TCrashFileOp::Fsync) || ::fsync(fd) != 0) throw std::runtime_error(SysError("fsync " + tmp));
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  ::close(fd);
  if (forced(TCrashFileOp::Rename) || ::rename(tmp.c_str(), Path.c_str()) != 0) {
    std::string msg = SysError("rename " + tmp);
    ::unlink(tmp.c_str());
    throw std::runtime_error(msg);
  }
  // The new file is in place: a killed process leaves it. Only the folder's
  // flush makes the rename survive a power cut, so a flush that fails is
  // reported, as a file in place but not yet safe (TFileNotDurable).
  FlushFolderOf(Path);
}

void RemoveFileDurable(const std::string& Path) {
  if (ForcedCrashFileFault(TCrashFileOp::Unlink) || (::unlink(Path.c_str()) != 0 && errno != ENOENT))
    throw std::runtime_error(SysError("remove " + Path));
  // A removal lives in the folder like a rename: unflushed, a power cut can
  // undo it.
  FlushFolderOf(Path);
}

// ---- Hand history ------------------------------------------------------------------

void TRingGame::HandHistory(std::string_view Text) {
  const bool own = std::this_thread::get_id() == tableThread_.load(std::memory_order_relaxed);
  WriteHHLine(Text, own ? THHWriter::Table : THHWriter::Other);
}

std::string THandHistoryFile::Append(std::string_view Date, std::string_view TableID, std::string_view Text) {
  try {
    if (handle_ < 0) {
      const std::string file =
          GlobalVar.DataFolder() + "HandHistory/HH" + std::string(Date) + " " + FileNameEscape(TableID) + ".txt";
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
      int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        // A file that fails its mark is removed so the next line retries it.
        try {
          WriteFileAtomic(file, "\xEF\xBB\xBF");
        } catch (...) {
          ::unlink(file.c_str());
          throw;
        }
      } else if (errno != EEXIST) {
        throw std::runtime_error(SysError("create " + file));
      }
      fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) throw std::runtime_error(SysError("open " + file));
      handle_ = fd;
    }
    WriteAll(handle_, WithoutLineBreaks(Text) + "\r\n", "hand history");
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

void THandHistoryFile::LogError(std::string_view TableID, std::string_view Error) {
  if (!Error.empty())
    LogData.AddError("Error writing to hand history file for " + std::string(TableID) + " (" + std::string(Error) + ")");
}

void THandHistoryFile::Close() {
  if (handle_ >= 0) {
    ::close(handle_);
    handle_ = -1;
  }
}

void TRingGame::WriteHHLine(std::string_view Text, THHWriter Who) {
  const bool save = Setting::HistorySave.bValue();
  // The engine's first line of a hand opens its cached text.
  const bool first = Who == THHWriter::Engine && Hand.HHCache.size() == Text.size() + 2;
  if (!save && !first && Who == THHWriter::Engine && !foreignPending_.load(std::memory_order_acquire)) return;
  std::string error, id;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    if (first) {
      cachingHand_ = true;
      foreignLines_.clear();  // written before the hand began
    }
    if (Who == THHWriter::Other) {
      if (cachingHand_) {
        foreignLines_.append(Text).append("\r\n");
        foreignPending_.store(true, std::memory_order_release);
      }
    } else {
      if (!foreignLines_.empty()) {
        // Before this thread's line, as in the file.
        const size_t at = Who == THHWriter::Engine ? Hand.HHCache.size() - Text.size() - 2 : Hand.HHCache.size();
        Hand.HHCache.insert(at, foreignLines_);
        foreignLines_.clear();
        foreignPending_.store(false, std::memory_order_relaxed);
      }
      if (Who == THHWriter::Table) Hand.HHCache.append(Text).append("\r\n");
    }
    if (!save) return;
    error = hhFile_.Append(FHHDate, FGameID, Text);
  }
  THandHistoryFile::LogError(id, error);
}

void TRingGame::CloseHHFile() {
  TWriteGuard g(Lock);
  hhFile_.Close();
}

std::vector<std::string> TRingGame::HHCacheLines() const {
  std::vector<std::string> lines;
  const std::string_view text = Hand.HHCache;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// ---- Crash protection -----------------------------------------------------------------

std::string TRingGame::CrashFileName() const {
  TReadGuard g(Lock);
  return CrashFile;
}

bool TRingGame::CrashInPlay() const {
  return CrashList.Count() > 0 || crashInPlace_ || crashDeferred_ || closeSeq_ != 0 || !CrashRakes.empty() ||
         !CrashSeatMarks.empty() || !CrashRakeMarks.empty();
}

bool TRingGame::CrashKept() const { return Setting::CrashRecovery.bValue() || CrashInPlay(); }

void TRingGame::SaveCrashList(int /*SeatNo*/) {
  const bool on = Setting::CrashRecovery.bValue();
  crashSeenOn_ = on;
  // With CrashRecovery off the seats' lines are not kept. What the table
  // wrote before it went off is taken back as a save would: a file without
  // the players' lines (a rake line stays until its booking is committed),
  // removed once empty, and only then the marks' drop. Until that removal
  // is flushed the table keeps marking its moves against the file on disk,
  // so a start with recovery on pays nobody twice and loses nobody's stack.
  if (!on && !CrashInPlay()) {
    awardUnsaved_ = false;
    return;
  }
  TStringList lines;
  if (on)
    for (const auto& [player, amount] : VoidRefunds()) {
      std::string text = CurrToText(amount);
      if (text != "0") lines.AddPair(player, text);
    }
  // A booked rake leaves the list once its booking is committed. Until then
  // its line stays, even alone in the file: recovery skips it by its mark
  // or books it once when the booking was lost; TidyCrashFile saves again.
  std::erase_if(CrashRakes, [](const TCrashRake& r) { return r.Booked && AccountsManager.Committed(r.Seq); });
  for (const auto& r : CrashRakes) lines.AddPair(kCrashRakeLine, CurrToText(r.Amount) + "|" + r.Hand);
  // The file on disk (CrashList) stays until the drop it waits for is
  // committed; TidyCrashFile saves again between hands.
  crashDeferred_ = FileMustWait(lines) || ReflectPendingMarks(lines);
  if (crashDeferred_) return;
  const TCrashWrite written = WriteCrashFile(std::move(lines));
  if (written == TCrashWrite::NoFile) return;
  if (written != TCrashWrite::Landed) {
    // A save that did not land defers as one held for the writer: the
    // older file stays (or, in place but not flushed, is no surer than
    // it), so no rake, mark drop or held leave that hangs on the new file
    // goes ahead; the table's next step saves again.
    crashDeferred_ = true;
    return;
  }
  awardUnsaved_ = false;
  SeatMarksWritten("");
  SyncCrashRakeMarks();
  BookDueRakes();
}

// ---- Seat marks ----------------------------------------------------------------------

namespace {

// What a file of Lines shows for Player (no line: 0).
TMoney ShownFor(const TStringList& Lines, std::string_view Player) {
  TMoney shown = 0;
  for (size_t i = 0; i < Lines.Count(); ++i)
    if (SameText(Lines.NameView(i), Player)) shown += TextToCurr(Lines.ValueFromIndex(i), 0);
  return shown;
}

}  // namespace

void TRingGame::MarkSeatMove(TMoneyMove& M, const std::string& Player, TMoney Delta, const std::string& File) {
  if (Delta == 0 || !CrashKept() || File.empty()) return;
  const std::string name = std::filesystem::path(File).filename().string();
  TCrashSeatMark mark{Player, 0, 0, 0, 0};
  auto pending = std::find_if(CrashSeatMarks.begin(), CrashSeatMarks.end(),
                              [&](const TCrashSeatMark& x) { return SameText(x.Player, Player); });
  // A pending move the file in place already shows (its folder not
  // flushed) is no longer what the file shows: the file is.
  if (pending != CrashSeatMarks.end() && (!crashInPlace_ || ShownFor(CrashList, Player) == pending->Before)) {
    mark = *pending;  // the file still shows his Before
    CrashSeatMarks.erase(pending);
  } else {
    if (pending != CrashSeatMarks.end()) CrashSeatMarks.erase(pending);
    mark.Before = ShownFor(CrashList, Player);
    // A close settled him (his "-" mark) while the file on disk still shows
    // his line: he is owed nothing but this move since.
    const std::string settled = "-" + Player;
    const bool wasSettled = std::any_of(CrashRakeMarks.begin(), CrashRakeMarks.end(),
                                        [&](const std::string& m) { return SameText(m, settled); });
    mark.After = wasSettled ? 0 : mark.Before;
  }
  mark.After += Delta;
  CrashSeatMarks.push_back(mark);
  std::vector<std::string> marks;
  const std::string prefix = std::string(kCrashSeatMark) + Player + "=", settled = "-" + Player;
  for (const auto& m : CrashRakeMarks)
    if (!StartsText(prefix, m) && !SameText(m, settled)) marks.push_back(m);
  marks.push_back(prefix + CurrToText(mark.Before) + "|" + CurrToText(mark.After));
  M.SetCrashMarks(name, marks);
  CrashRakeMarks = std::move(marks);
}

bool TRingGame::CommitSeatMove(TMoneyMove& M, const std::string& Player, TMoney Delta, const std::string& File) {
  // The file in place is not flushed: a start reads it, or after a power
  // cut the one before it. A player those two show differently (he left
  // and sits again meanwhile) has no mark that reads right against both:
  // his move waits for a file that lands whole (refused, nothing booked).
  if (crashInPlace_ && Delta != 0 && !File.empty() && CrashKept() &&
      ShownFor(CrashList, Player) != ShownFor(crashDurable_, Player)) {
    M.Cancel();
    return false;
  }
  const auto pending = CrashSeatMarks;
  const auto queued = CrashRakeMarks;
  MarkSeatMove(M, Player, Delta, File);
  if (M.Commit()) {
    // The file shows the move only once this booking is committed.
    const uint64_t seq = AccountsManager.QueuedSeq();
    for (auto& m : CrashSeatMarks)
      if (SameText(m.Player, Player)) m.BookSeq = seq;
    return true;
  }
  CrashSeatMarks = pending;
  CrashRakeMarks = queued;
  return false;
}

bool TRingGame::FileMustWait(const TStringList& Lines) {
  // A close not known written: the file on disk is what a stop pays if it
  // never is; a new file would drop the lines of the players it settled.
  if (closeSeq_ != 0) {
    if (!AccountsManager.Committed(closeSeq_)) return true;
    closeSeq_ = 0;
  }
  // A move the file would show before its booking is committed: a stop
  // then would pay the line while the books never took the charge, or
  // drop it while the refund was lost.
  if (std::any_of(CrashSeatMarks.begin(), CrashSeatMarks.end(),
                  [](const TCrashSeatMark& m) { return !AccountsManager.Committed(m.BookSeq); }))
    return true;
  return DropNotLanded(Lines);
}

bool TRingGame::ReflectPendingMarks(const TStringList& Lines) {
  // Two files showing him at Before (the one his move was marked against,
  // and one after a hand in which he lost back to it) read alike to
  // recovery, which would pay After from the second. A file between them
  // that shows the move tells them apart: the mark can go once it is on
  // disk, before the second lands.
  if (std::none_of(CrashSeatMarks.begin(), CrashSeatMarks.end(), [&](const TCrashSeatMark& m) {
        return m.After != m.Before && ShownFor(Lines, m.Player) == m.Before;
      }))
    return false;
  // The file on disk with every pending move applied: what it and the
  // marks pay already, line for line (its rake lines as they are, their
  // marks kept).
  auto applied = [&](const TCrashSeatMark& m) { return ShownFor(CrashList, m.Player) == m.Before; };
  TStringList moved;
  for (size_t i = 0; i < CrashList.Count(); ++i)
    if (std::none_of(CrashSeatMarks.begin(), CrashSeatMarks.end(), [&](const TCrashSeatMark& m) {
          return SameText(m.Player, CrashList.NameView(i)) && applied(m);
        }))
      moved.Add(CrashList[i]);
  for (const auto& m : CrashSeatMarks)
    if (applied(m) && m.After > 0) moved.AddPair(m.Player, CurrToText(m.After));
  if (DropNotLanded(moved)) return true;
  if (WriteCrashFile(std::move(moved)) != TCrashWrite::Landed) return true;
  std::vector<std::string> marks;
  for (const auto& x : CrashRakeMarks)
    if (!StartsText(kCrashSeatMark, x)) marks.push_back(x);
  SeatMarksWritten("");
  QueueMarksNumberDrops(std::move(marks));
  return true;
}

bool TRingGame::DropNotLanded(const TStringList& Lines) {
  if (DroppingSeatMarks.empty()) return false;
  std::erase_if(DroppingSeatMarks,
                [](const TCrashSeatMark& m) { return m.Seq != 0 && AccountsManager.Committed(m.Seq); });
  return std::any_of(DroppingSeatMarks.begin(), DroppingSeatMarks.end(),
                     [&](const TCrashSeatMark& m) { return ShownFor(Lines, m.Player) == m.Before; });
}

void TRingGame::GuardDroppingMarks(const TStringList& Lines) {
  if (!DropNotLanded(Lines)) return;
  if (!AccountsManager.FlushAndWait(5000))
    LogData.AddError("Crash marks of " + GameID() + " not confirmed dropped before its crash file was rewritten");
  DroppingSeatMarks.clear();
}

void TRingGame::SeatMarksWritten(const std::string& Player) {
  std::erase_if(CrashSeatMarks, [&](const TCrashSeatMark& m) {
    if (!Player.empty() && !SameText(m.Player, Player)) return false;
    DroppingSeatMarks.push_back(m);
    DroppingSeatMarks.back().Seq = 0;  // numbered once SyncCrashRakeMarks queued the drop
    return true;
  });
}

bool TRingGame::CrashFileOwed() const {
  return crashDeferred_ || Setting::CrashRecovery.bValue() != crashSeenOn_ ||
         std::any_of(CrashRakes.begin(), CrashRakes.end(), [](const TCrashRake& r) { return r.Booked; });
}

void TRingGame::TidyCrashFile() {
  auto rakeSettled = [&] {
    return std::any_of(CrashRakes.begin(), CrashRakes.end(),
                       [](const TCrashRake& r) { return r.Booked && AccountsManager.Committed(r.Seq); });
  };
  if (crashDeferred_ || Setting::CrashRecovery.bValue() != crashSeenOn_ || rakeSettled()) SaveCrashList(0);
}

void TRingGame::RakeLegs(TMoneyMove& M, TMoney Rake) {
  const bool primary = PrimaryCurrency();
  const std::string id = GameID();
  // Each leg with its own source: the Ring leg names the rake and the table
  // ("Rake " + ID), the Rake leg the table alone.
  if (!M.House(primary ? hbRing : hbRing2, -Rake, "Rake " + id) || !M.House(primary ? hbRake : hbRake2, Rake, id)) {
    M.Cancel();
    throw std::runtime_error("rake of " + CurrToText(Rake) + " refused");
  }
}

bool TRingGame::BookCarriedRake(TCrashRake& R) {
  TMoneyMove m;
  RakeLegs(m, R.Amount);
  // Its mark lands in the booking's own commit, so recovery books the
  // carried line exactly once.
  std::vector<std::string> marks = CrashRakeMarks;
  marks.push_back(std::string(kCrashRakeLine) + " " + R.Hand);
  m.SetCrashMarks(std::filesystem::path(CrashFileName()).filename().string(), marks);
  // A booking Accounts.db refused leaves the rake due: the close books it
  // or, refused again, keeps its line for the next start.
  if (!m.Commit()) return false;
  R.Due = false;
  R.Booked = true;
  R.Seq = AccountsManager.QueuedSeq();
  CrashRakeMarks = std::move(marks);
  return true;
}

void TRingGame::BookDueRakes() {
  bool booked = false;
  for (auto& r : CrashRakes)
    if (r.Due && !r.Booked) booked = BookCarriedRake(r) || booked;
  // Nobody left at the table: the file would hold the rakes alone.
  if (booked && CrashList.Count() == CrashRakes.size()) SaveCrashList(0);
}

void TRingGame::SaveHandCrashList(TMoney PendingRake) {
  // A file still in play after the setting went off carries the hand's
  // rake as before: it may still be what a start pays, a void of this hand.
  const bool kept = CrashKept() && !CrashFileName().empty();
  if (PendingRake > 0 && kept) CrashRakes.push_back({Hand.HandNumber, PendingRake, false, 0, false});
  awardUnsaved_ = kept;
  SaveCrashList(0);
}

void TRingGame::SyncCrashRakeMarks() {
  std::vector<std::string> marks;
  for (const auto& r : CrashRakes)
    if (r.Booked) marks.push_back(std::string(kCrashRakeLine) + " " + r.Hand);
  for (const auto& m : CrashSeatMarks)
    marks.push_back(std::string(kCrashSeatMark) + m.Player + "=" + CurrToText(m.Before) + "|" + CurrToText(m.After));
  QueueMarksNumberDrops(std::move(marks));
}

void TRingGame::QueueMarksNumberDrops(std::vector<std::string> Marks) {
  if (Marks != CrashRakeMarks) QueueCrashMarks(std::move(Marks));
  // Every drop not numbered yet is in the queue by now (this one's, or an
  // earlier one that already left the mark out).
  const uint64_t seq = AccountsManager.QueuedSeq();
  for (auto& m : DroppingSeatMarks)
    if (m.Seq == 0) m.Seq = seq;
}

void TRingGame::QueueCrashMarks(std::vector<std::string> marks) {
  const std::string name = std::filesystem::path(CrashFileName()).filename().string();
  if (name.empty()) return;
  // Queued after the file that no longer carries the dropped rakes was
  // written: a stop in between leaves a mark without its line, which
  // recovery ignores.
  if (marks.empty()) {
    AccountsManager.QueueAdd({"CrashMarkDelete", name});
  } else {
    std::string value;
    for (const auto& m : marks) value += (value.empty() ? "" : "\n") + m;
    AccountsManager.QueueAdd({"CrashMarkUpdate", name, value});
  }
  CrashRakeMarks = std::move(marks);
}

std::function<void(const std::string& Path)>& RingCrashWriteHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

TRingGame::TCrashWrite TRingGame::WriteCrashFile(TStringList Lines) {
  const std::string path = CrashFileName();
  if (path.empty()) {
    CrashList = std::move(Lines);
    return TCrashWrite::NoFile;
  }
  // No file on disk and none to write (its removal landed, or the table
  // never wrote one): nothing changes, and no folder flush is paid for it.
  if (Lines.Count() == 0 && CrashList.Count() == 0 && !crashInPlace_) {
    crashDurable_.Clear();
    return TCrashWrite::Landed;
  }
  if (auto& hook = RingCrashWriteHook()) hook(path);
  TCrashWrite out = TCrashWrite::Failed;
  std::string error;
  try {
    if (Lines.Count() > 0) {
      WriteFileAtomic(path, CrashListBytes(SealedCrashLines(path, Lines.Lines())));
    } else {
      // Removed and its folder flushed: the marks' drop that follows must
      // not meet the file again after a power cut.
      RemoveFileDurable(path);
    }
    out = TCrashWrite::Landed;
  } catch (const TFileNotDurable& e) {
    out = TCrashWrite::InPlace;
    error = e.what();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A full disk fails every retry alike: one line for the run.
  if (!error.empty() && error != crashWriteError_)
    LogData.AddError("Error (" + error + ") saving crash list: " + path);
  crashWriteError_ = std::move(error);
  // CrashList is the file on disk: the new lines once they are there.
  if (out != TCrashWrite::Failed) CrashList = std::move(Lines);
  crashInPlace_ = out == TCrashWrite::InPlace;
  if (out == TCrashWrite::Landed) crashDurable_ = CrashList;
  return out;
}

void TRingGame::KeepCrashLines(const std::vector<std::string>& Players) {
  // A rake line stays only while its rake is carried: one whose booking was
  // committed left CrashRakes, and the marks written after this file no
  // longer name it, so its line would have the next start book it again.
  auto carried = [&](std::string_view Value) {
    const std::string_view hand = Value.substr(std::min(Value.size(), Value.find('|') + 1));
    return std::any_of(CrashRakes.begin(), CrashRakes.end(), [&](const TCrashRake& r) { return r.Hand == hand; });
  };
  TStringList lines;
  for (size_t i = 0; i < CrashList.Count(); ++i) {
    const std::string_view name = CrashList.NameView(i);
    if (name == kCrashRakeLine ? carried(CrashList.ValueView(i))
                               : std::any_of(Players.begin(), Players.end(),
                                             [&](const std::string& p) { return SameText(name, p); }))
      lines.Add(CrashList[i]);
  }
  GuardDroppingMarks(lines);
  // The marks of those settled go only after the file without them.
  if (WriteCrashFile(std::move(lines)) == TCrashWrite::Landed) SyncCrashRakeMarks();
}

TRingGame::TCloseBooking TRingGame::BookClose(const std::string& Id, bool Primary, std::vector<std::string>& Kept) {
  TCloseBooking out;
  const std::string file = CrashFileName();
  const bool marked = CrashKept() && !file.empty();
  std::vector<TCrashRake*> rakes;
  for (auto& r : CrashRakes)
    if (r.Due && !r.Booked) rakes.push_back(&r);
  TWriteGuard g(Lock);
  std::vector<DVHandle<TAccountData>> held;
  std::vector<TAccountData*> accounts;
  std::vector<std::pair<std::string, TMoney>> due;
  for (const auto& [player, amount] : VoidRefunds()) {
    auto acct = AccountList.GetKeyObject<TAccountData>(player);
    if (!acct) {
      LogData.AddError("Ring game " + Id + ": no account for " + player + "; his " + CurrToText(amount) +
                       " stay in the crash file");
      Kept.push_back(player);
      continue;
    }
    accounts.push_back(acct.get());
    held.push_back(std::move(acct));
    due.emplace_back(player, amount);
  }
  if (due.empty() && rakes.empty()) return out;
  TMoneyMove m(accounts);
  for (size_t i = 0; i < due.size(); ++i) {
    const auto& [player, amount] = due[i];
    if (amount > 0 && (!m.Credit(*accounts[i], !Primary, amount, Id) ||
                       !m.House(Primary ? hbRing : hbRing2, -amount, player + " leaves " + Id))) {
      m.Cancel();
      throw std::runtime_error("refund of " + CurrToText(amount) + " to " + player + " refused");
    }
  }
  for (auto* r : rakes) RakeLegs(m, r->Amount);
  std::vector<std::string> marks, settle;
  if (marked) {
    marks = CrashRakeMarks;
    // Settled: every seat paid, and everyone else the file on disk or a seat
    // mark names but those kept for want of an account. The close pays all
    // the table owes; a player who left during a hand since the file was
    // written is owed nothing more once its pots were paid to the winners,
    // whatever his mark would pay from that file.
    auto named = [](const std::vector<std::string>& list, std::string_view p) {
      return std::any_of(list.begin(), list.end(), [&](const std::string& x) { return SameText(x, p); });
    };
    auto add = [&](std::string_view p) {
      if (!p.empty() && p != kCrashRakeLine && !named(settle, p) && !named(Kept, p)) settle.emplace_back(p);
    };
    for (const auto& d : due) add(d.first);
    for (size_t i = 0; i < CrashList.Count(); ++i) add(CrashList.NameView(i));
    for (const auto& x : CrashRakeMarks)
      if (StartsText(kCrashSeatMark, x) && x.find('=') != std::string::npos)
        add(std::string_view(x).substr(1, x.find('=') - 1));
    for (const auto& p : settle) {
      const std::string seat = std::string(kCrashSeatMark) + p + "=", settled = "-" + p;
      std::erase_if(marks, [&](const std::string& x) { return SameText(x, settled) || StartsText(seat, x); });
      marks.push_back(settled);
    }
    for (auto* r : rakes) marks.push_back(std::string(kCrashRakeLine) + " " + r->Hand);
    m.SetCrashMarks(std::filesystem::path(file).filename().string(), marks);
  }
  if (!m.Commit()) {
    // Nothing moved: every line stays in the file for the next start.
    for (const auto& [player, amount] : due) {
      LogData.AddError("Ring game " + Id + ": refund of " + CurrToText(amount) + " to " + player +
                       " not booked (Accounts.db takes no booking); it stays in the crash file");
      Kept.push_back(player);
    }
    out.Refused = true;
    return out;
  }
  out.Queued = true;
  out.Seq = AccountsManager.QueuedSeq();
  if (marked) CrashRakeMarks = std::move(marks);
  for (const auto& p : settle)
    std::erase_if(CrashSeatMarks, [&](const TCrashSeatMark& x) { return SameText(x.Player, p); });
  for (const auto& d : due) {
    std::erase_if(CrashSeatMarks, [&](const TCrashSeatMark& x) { return SameText(x.Player, d.first); });
    out.Text += (out.Text.empty() ? "refunds " : ", ") + d.first + " " + CurrToText(d.second);
  }
  for (auto* r : rakes) {
    r->Booked = true;
    r->Due = false;
    r->Seq = out.Seq;
    out.Text += (out.Text.empty() ? "" : "; ") + std::string("rake ") + CurrToText(r->Amount) + " of hand " + r->Hand;
  }
  out.Paid = std::move(due);
  return out;
}

std::string TRingGame::CrashFileOnDisk(const std::string& Path) const {
  std::error_code ec;
  if (Path.empty() || !std::filesystem::exists(Path, ec))
    return "no crash file is on disk: the next start pays from the crash marks what the close did not write";
  std::string lines;
  for (size_t i = 0; i < CrashList.Count(); ++i) lines += (lines.empty() ? "" : ", ") + CrashList[i];
  return "crash file " + Path + " is kept as it is on disk (" + (lines.empty() ? "no lines" : lines) +
         "): the next start pays from it and the crash marks what the close did not write";
}

void TRingGame::DeleteCrashFile() {
  // Rakes asked for while the file was held back are booked now: the
  // close's refunds carry their marks, so the older file pays nobody twice.
  for (auto& r : CrashRakes)
    if (r.Due && !r.Booked) BookCarriedRake(r);
  // A rake booked moments ago stays in a file of its own until its booking
  // is committed (recovery books such a line once, by its mark): the table
  // goes on, and a later save or the next start removes the file. A rake
  // never booked goes with the file.
  const std::string path = CrashFileName();
  std::erase_if(CrashRakes,
                [&](const TCrashRake& r) { return path.empty() || !r.Booked || AccountsManager.Committed(r.Seq); });
  TStringList lines;
  for (const auto& r : CrashRakes) lines.AddPair(kCrashRakeLine, CurrToText(r.Amount) + "|" + r.Hand);
  GuardDroppingMarks(lines);
  if (path.empty()) {
    CrashList = std::move(lines);
    return;
  }
  if (WriteCrashFile(std::move(lines)) != TCrashWrite::Landed) {
    // The older file, its players' lines with it, may still be what the
    // next start reads: the close's marks, which settle them, stay until a
    // later save (the table opened again) lands.
    crashDeferred_ = true;
    return;
  }
  CrashSeatMarks.clear();
  DroppingSeatMarks.clear();
  awardUnsaved_ = false;
  SyncCrashRakeMarks();
}
