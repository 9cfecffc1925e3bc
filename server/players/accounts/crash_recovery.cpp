// Crash recovery.
//
// While money sits on a ring table or in a tournament, the table or
// tournament keeps a crash-protection file in the data folder's
// "CrashProtect/" folder naming each player and what must go back to him.
// A file found at start is the trace of an improper shutdown; this pays it.
//
// File name: kind "Ring" | "TReg" | "TRun", "-", a currency letter ("S" in
// either case = secondary, any other letter primary), "-", the table's or
// tournament's ID with the file-name escaping ("%" + two hex digits), ".dat".
// Any other ".dat" file is logged and left alone.
// Content: UTF-8 lines (a byte-order mark allowed), each Player "=" Value:
//   Ring:        Amount ["|" Ticket]
//   TReg, TRun:  Amount ["+" Fee] ["|" Ticket]
// Amount and Fee are money texts; the ticket is the trimmed text after the
// first "|" (at most 99 characters); the fee the trimmed text after the first
// "+" (at most 99 characters).
//
// Each valid line is one paired booking (money_move.h): the player's credit
// (Amount + Fee, "Crash Recovery") and the house debits of what the house
// held for him (Ring, or Tourney and entry fee, "Crash recovery from " + ID)
// reach Accounts.db in one transaction, with the returned ticket in the same
// row.
//
// No file is ever paid twice:
//   1. the file is read first (a file that cannot be read raises and ends the
//      start-up, untouched, so the next start tries again);
//   2. it is renamed to its work name (CrashWorkName) in the same folder; a
//      failed rename is logged and nothing of it is paid;
//   3. the refunds are booked;
//   4. the work file is deleted only after the accounts writer reports them
//      committed;
//   5. a work file found at start (a stop between 2 and 4) is never paid
//      again: it is logged for the operator and kept;
//   6. the file's marks in Accounts.db (accounts_db.h, CrashMarks: money
//      moves committed before a stop that came before the file's rewrite):
//      a line of a player marked refunded ("-") is skipped with an event
//      line; a player marked charged ("+" line) without a line in the file is
//      paid that line, also when there is no file. Each payment removes the
//      player's marks in its own booking, so none is paid twice whatever the
//      moment of a stop; the rest of a file's marks go once it is paid;
//   7. a ring file's rake line (kCrashRakeLine, crash_recovery.h) is a rake
//      saved with the stacks but perhaps not booked: without the mark
//      "*Rake " + hand it is booked from the house Ring account to Rake
//      (its mark in the same commit); with it, skipped. It is nobody's
//      refund. A file without such a line recovers as it always did;
//   8. a ring seat's mark (kCrashSeatMark, crash_recovery.h) is a buy-in,
//      rebuy or refund committed before the file's rewrite: a player whose
//      line (none = 0) still shows the mark's Before is paid its After
//      instead (nothing when After is 0); any other line is paid as it
//      stands. A marked player without a file is paid After when Before is 0;
//   9. marks holding kCrashStateMark (crash_recovery.h) are the file's whole
//      state, committed with every booking: the file's lines are not paid,
//      each "+" line of the marks is, as in 6;
//  10. a file is paid only when its first line is the seal (kCrashSealLine,
//      crash_recovery.h) recorded for its name in Accounts.db: any other is
//      logged as an error, left in place and not paid, its marks kept. Seal
//      records are removed once read (a table writing after the start draws
//      a new one). A seal lives as long as its name, across the removals
//      of its file: what keeps a removed file from being paid after a power
//      cut is that its writers flush the removal (RemoveFileDurable) before
//      the marks that depended on it go, and that recovery flushes the
//      folder before it reads which files are missing.
#include "server/players/accounts/crash_recovery.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/money.h"
#include "shared/sha256.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "shared/string_list.h"

namespace {

constexpr const char* kWorkSuffix = ".recovering";
constexpr int kFlushTimeoutMs = 30000;
// A seal drawn by a file's first write is waited on this long.
constexpr int kSealFlushMs = 5000;

// The seals drawn by this process, by file name. A leaf mutex.
std::mutex g_sealMu;
std::map<std::string, std::string> g_seals;

bool EndsWith(const std::string& Text, std::string_view Tail) {
  return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

std::string Trim(std::string_view t) {
  size_t b = t.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = t.find_last_not_of(" \t\r\n");
  return std::string(t.substr(b, e - b + 1));
}

struct TCrashName {
  std::string Kind;  // Ring, TReg, TRun
  bool Secondary = false;
  std::string ID;  // decoded
};

bool ParseCrashName(const std::string& Name, TCrashName& Out) {
  if (Name.size() < 12 || !Name.ends_with(".dat")) return false;
  std::string kind = Name.substr(0, 4);
  if (kind != "Ring" && kind != "TReg" && kind != "TRun") return false;
  if (Name[4] != '-' || Name[6] != '-') return false;
  const char c = Name[5];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  Out.Kind = kind;
  Out.Secondary = c == 'S' || c == 's';
  Out.ID = PercentDecode(std::string_view(Name).substr(7, Name.size() - 11));
  return true;
}

std::string FileTimeText(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return "0000-00-00 00:00:00";
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string NowText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// A file's marks (accounts_db.h, CrashMarks).
struct TFileMarks {
  std::string Name;                // the file's name
  std::vector<std::string> Marks;  // "-" + player, "+" + line, kCrashSeatMark + player "=" Before "|" After
  bool Refunded(const std::string& Player) const {
    return std::find(Marks.begin(), Marks.end(), "-" + Player) != Marks.end();
  }
  // A ring seat's mark of Player: false without one (or an unreadable one).
  bool SeatMark(const std::string& Player, TMoney& Before, TMoney& After) const {
    const std::string prefix = kCrashSeatMark + Player + "=";
    for (const auto& m : Marks) {
      if (m.size() <= prefix.size() || m.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string value = m.substr(prefix.size());
      const size_t bar = value.find('|');
      if (bar == std::string::npos) return false;
      Before = TextToCurr(value.substr(0, bar), WholeMoney(-1));
      After = TextToCurr(value.substr(bar + 1), WholeMoney(-1));
      return Before >= 0 && After >= 0;
    }
    return false;
  }
  // The marks are the file's whole state (kCrashStateMark).
  bool State() const { return std::find(Marks.begin(), Marks.end(), kCrashStateMark) != Marks.end(); }
  // Drops every mark of Player.
  void Drop(const std::string& Player) {
    std::erase_if(Marks, [&](const std::string& m) {
      return m == "-" + Player || (m.size() > Player.size() + 1 && (m[0] == '+' || m[0] == kCrashSeatMark[0]) &&
                                   m.compare(1, Player.size(), Player) == 0 && m[Player.size() + 1] == '=');
    });
  }
};

// Pays one line; true when it counts as a refund. With Marks, the player's
// marks are dropped in the same booking.
bool RefundLine(const std::string& Line, const TCrashName& File, const std::string& Time,
                TFileMarks* Marks = nullptr) {
  const size_t eq = Line.find('=');
  const std::string player = Line.substr(0, eq);
  if (eq == std::string::npos) {
    LogData.AddError("Invalid crash recovery file entry found for player " + player + " in " + File.ID);
    return false;
  }
  std::string value = Line.substr(eq + 1), ticket, feeText = "0";
  if (size_t bar = value.find('|'); bar != std::string::npos) {
    ticket = Trim(std::string_view(value).substr(bar + 1, 99));
    value.erase(bar);
  }
  const bool ring = File.Kind == "Ring";
  if (!ring) {
    if (size_t plus = value.find('+'); plus != std::string::npos) {
      feeText = Trim(std::string_view(value).substr(plus + 1, 99));
      value.erase(plus);
    }
  }
  const TMoney bad = WholeMoney(-1);
  const TMoney amount = TextToCurr(value, bad), fee = TextToCurr(feeText, bad);
  if (amount < 0 || fee < 0) {
    LogData.AddError("Invalid crash recovery file entry found for player " + player + " in " + File.ID);
    return false;
  }
  auto acct = AccountList.GetKeyObject<TAccountData>(player);
  if (!acct) {
    LogData.AddError("Unknown player " + player + " found in crash recovery file for " + File.ID);
    return false;
  }
  const bool second = File.Secondary;
  const std::string houseSource = "Crash recovery from " + File.ID;
  {
    TMoneyMove m({acct.get()});
    if (amount + fee > 0 && !m.Credit(*acct, second, amount + fee, "Crash Recovery")) {
      m.Commit();
      LogData.AddError("Invalid crash recovery file entry found for player " + player + " in " + File.ID);
      return false;
    }
    if (ring) {
      if (amount > 0) m.House(second ? hbRing2 : hbRing, -amount, houseSource);
    } else {
      if (amount > 0) m.House(second ? hbTourney2 : hbTourney, -amount, houseSource);
      if (fee > 0) m.House(second ? hbFee2 : hbFee, -fee, houseSource);
    }
    // Inside the move, so the ticket lands in the same row as the credit.
    if (!ticket.empty()) {
      acct->AddTicket(ticket, "Crash Recovery");
      m.Touch(*acct);
    }
    if (Marks) {
      Marks->Drop(player);
      m.SetCrashMarks(Marks->Name, Marks->Marks);
    }
    m.Commit();
  }
  acct->SaveAccount();
  LogData.AddEvent("Account", player + " crash recovery from " + File.ID + " (" + File.Kind + ") " + Time);
  return true;
}

// Books a ring file's carried rake (Value: Amount "|" hand) unless the
// file's marks show it booked before the stop.
void BookCarriedRake(const std::string& Value, const TCrashName& File, TFileMarks* Marks) {
  const size_t bar = Value.find('|');
  const std::string hand = bar == std::string::npos ? std::string() : Trim(std::string_view(Value).substr(bar + 1));
  const TMoney amount = TextToCurr(Value.substr(0, bar), WholeMoney(-1));
  if (amount <= 0 || hand.empty()) {
    LogData.AddError("Invalid crash recovery rake entry " + Value + " in " + File.ID);
    return;
  }
  const std::string mark = std::string(kCrashRakeLine) + " " + hand;
  if (Marks && std::find(Marks->Marks.begin(), Marks->Marks.end(), mark) != Marks->Marks.end()) {
    LogData.AddEvent("Account", "Rake " + CurrToText(amount) + " of hand " + hand + " from " + File.ID +
                                    " was booked before the stop");
    return;
  }
  const std::string source = "Crash recovery from " + File.ID;
  TMoneyMove m;
  if (!m.House(File.Secondary ? hbRing2 : hbRing, -amount, source) ||
      !m.House(File.Secondary ? hbRake2 : hbRake, amount, source)) {
    m.Cancel();
    LogData.AddError("Crash recovery could not book the rake of hand " + hand + " from " + File.ID);
    return;
  }
  if (Marks) {
    Marks->Marks.push_back(mark);
    m.SetCrashMarks(Marks->Name, Marks->Marks);
  }
  m.Commit();
  LogData.AddEvent("Account",
                   "Rake " + CurrToText(amount) + " of hand " + hand + " from " + File.ID + " booked at crash recovery");
}

// Pays the charge marks ("+" lines) of players without a line in the file
// (Listed); answers the number paid.
int PayChargeMarks(TFileMarks& Marks, const TCrashName& File, const std::string& Time,
                   const std::vector<std::string>& Listed) {
  std::vector<std::string> lines;
  for (const auto& m : Marks.Marks) {
    if (m.size() > 1 && m[0] == '+') lines.push_back(m.substr(1));
    // A seat's buy-in committed before his line was first written.
    TMoney before = 0, after = 0;
    const std::string player = m.substr(1, m.find('=') == std::string::npos ? 0 : m.find('=') - 1);
    if (File.Kind == "Ring" && m.size() > 1 && m[0] == kCrashSeatMark[0] && !player.empty() &&
        Marks.SeatMark(player, before, after) && before == 0 && after > 0)
      lines.push_back(player + "=" + CurrToText(after));
  }
  int paid = 0;
  for (const auto& line : lines) {
    const std::string player = line.substr(0, line.find('='));
    if (std::find(Listed.begin(), Listed.end(), player) != Listed.end()) continue;
    LogData.AddEvent("Account", player + " crash recovery from " + File.ID + " (" + File.Kind +
                                    ") paid from its charge mark");
    if (RefundLine(line, File, Time, &Marks)) ++paid;
  }
  return paid;
}

}  // namespace

std::string CrashWorkName(const std::string& Path) { return Path + kWorkSuffix; }

std::string CrashSeal(const std::string& Name, bool* New) {
  std::lock_guard g(g_sealMu);
  auto [it, added] = g_seals.try_emplace(Name);
  if (added) {
    // From the system's source, not the shuffle's: a seal drawn between two
    // deals changes no deal.
    unsigned char bytes[16] = {};
    for (size_t got = 0; got < sizeof bytes;) {
      const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
      if (n > 0) got += static_cast<size_t>(n);
      else if (errno != EINTR) throw std::runtime_error("getrandom failed for a crash file seal");
    }
    it->second = BytesToHex(bytes, sizeof bytes);
    AccountsManager.QueueAdd({"CrashMarkUpdate", Name + kCrashSealRow, it->second});
  }
  if (New) *New = added;
  return it->second;
}

std::vector<std::string> SealedCrashLines(const std::string& Path, std::vector<std::string> Lines) {
  bool added = false;
  const std::string seal = CrashSeal(std::filesystem::path(Path).filename().string(), &added);
  // A file written before any move drew its seal: its record goes first.
  if (added && !AccountsManager.FlushAndWait(kSealFlushMs))
    LogData.AddError("Crash protection record of " + Path + " not confirmed written");
  Lines.insert(Lines.begin(), std::string(kCrashSealLine) + "=" + seal);
  return Lines;
}

int RecoverCrashFiles(const std::string& Folder, const std::function<bool()>& Flush,
                      const std::function<int(const char*, const char*)>& Rename) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files, leftovers;
  // No folder: no file, but marks of files never written may still be due.
  if (fs::is_directory(Folder, ec)) {
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string name = it->path().filename().string();
      if (name.ends_with(".dat")) files.push_back(name);
      else if (name.ends_with(kWorkSuffix)) leftovers.push_back(name);
    }
    if (ec) throw std::runtime_error("Error listing crash recovery folder " + Folder + ": " + ec.message());
    // The listing must be what a power cut leaves: a removal or rename the
    // last process made but never flushed (it was killed before its own
    // flush) could otherwise come back after this start paid the marks and
    // ended the seal of a file it did not find, and be read as new.
    const int dfd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0) {
      const std::string error = std::strerror(errno);
      if (dfd >= 0) ::close(dfd);
      throw std::runtime_error("Error flushing crash recovery folder " + Folder + ": " + error);
    }
    ::close(dfd);
  }
  ec.clear();
  for (const auto& w : leftovers)
    LogData.AddError("Crash recovery file " + w +
                     " was being recovered when the service stopped; it is not paid again, check its "
                     "refunds in the event log");

  std::vector<TFileMarks> marks;
  std::map<std::string, std::string> seals;  // file name -> its recorded seal
  for (auto& [name, lines] : AccountsManager.CrashMarks()) {
    if (EndsWith(name, kCrashSealRow)) {
      seals[name.substr(0, name.size() - std::string_view(kCrashSealRow).size())] = lines.empty() ? "" : lines[0];
      continue;
    }
    marks.push_back({name, std::move(lines)});
  }

  auto marksOf = [&](const std::string& Name) -> TFileMarks* {
    for (auto& m : marks)
      if (m.Name == Name) return &m;
    return nullptr;
  };

  int refunds = 0;
  for (const auto& name : files) {
    TCrashName file;
    const std::string path = Folder + name;
    if (!ParseCrashName(name, file)) {
      LogData.AddError("Crash recovery ignored " + name + " (not a crash-protection file name)");
      continue;
    }
    const std::string time = FileTimeText(path);
    TStringList lines;
    if (!lines.LoadFromFile(path))
      throw std::runtime_error("Error reading crash recovery file " + path + ": " + std::strerror(errno));
    // Only a file the server wrote is paid: its seal matches the record.
    const auto seal = seals.find(name);
    if (lines.Count() == 0 || seal == seals.end() || seal->second.empty() ||
        lines[0] != std::string(kCrashSealLine) + "=" + seal->second) {
      LogData.AddError("Crash recovery file " + name +
                       " has no matching record in Accounts.db (not written by this server): it is left in "
                       "place and not paid");
      if (TFileMarks* fm = marksOf(name)) fm->Name.clear();  // kept for the operator, with the file
      continue;
    }
    lines.Delete(0);
    const std::string work = CrashWorkName(path);
    if ((Rename ? Rename(path.c_str(), work.c_str()) : ::rename(path.c_str(), work.c_str())) != 0) {
      LogData.AddError("Crash recovery file " + name + " could not be renamed (" + std::strerror(errno) +
                       "); nothing of it was paid");
      continue;
    }
    TFileMarks* fm = marksOf(name);
    std::vector<std::string> listed;
    const bool state = fm && fm->State();
    for (const auto& line : lines) {
      if (line.empty()) continue;
      if (state) {
        LogData.AddEvent("Account", line.substr(0, line.find('=')) + " crash recovery from " + file.ID + " (" +
                                        file.Kind + ") paid from its crash marks, not its file");
        continue;
      }
      const std::string player = line.substr(0, line.find('='));
      if (file.Kind == "Ring" && player == kCrashRakeLine && line.find('=') != std::string::npos) {
        BookCarriedRake(line.substr(line.find('=') + 1), file, fm);
        continue;
      }
      listed.push_back(player);
      if (fm && fm->Refunded(player)) {
        LogData.AddEvent("Account", player + " crash recovery from " + file.ID + " (" + file.Kind +
                                        ") skipped: refunded before the stop");
        continue;
      }
      TMoney before = 0, after = 0;
      if (file.Kind == "Ring" && fm && fm->SeatMark(player, before, after) &&
          TextToCurr(line.substr(line.find('=') == std::string::npos ? line.size() : line.find('=') + 1),
                     WholeMoney(-1)) == before) {
        // The file predates his committed buy-in, rebuy or refund.
        if (after == 0) {
          LogData.AddEvent("Account", player + " crash recovery from " + file.ID + " (" + file.Kind +
                                          ") skipped: refunded before the stop");
          continue;
        }
        LogData.AddEvent("Account", player + " crash recovery from " + file.ID + " (" + file.Kind + ") paid " +
                                        CurrToText(after) + " from its crash mark");
        if (RefundLine(player + "=" + CurrToText(after), file, time, fm)) ++refunds;
        continue;
      }
      if (RefundLine(line, file, time, fm)) ++refunds;
    }
    if (fm) {
      refunds += PayChargeMarks(*fm, file, time, listed);
      AccountsManager.QueueAdd({"CrashMarkDelete", name});
      fm->Name.clear();  // done
    }
    AccountsManager.QueueAdd({"CrashMarkDelete", name + kCrashSealRow});
    if (Flush && !Flush()) {
      LogData.AddError("Crash recovery of " + name + ": the refunds were not confirmed written; " +
                       CrashWorkName(name) + " is kept and not paid again");
      continue;
    }
    if (::unlink(work.c_str()) != 0)
      LogData.AddError("Crash recovery could not delete " + CrashWorkName(name) + " (" + std::strerror(errno) +
                       "); it is not paid again");
  }
  // Marks of files not found (a charge committed before the file's first
  // rewrite): their charge marks are paid. A file kept unpaid above (its
  // rename failed) keeps its marks for the next start.
  bool more = false;
  for (auto& fm : marks) {
    if (fm.Name.empty() || std::find(files.begin(), files.end(), fm.Name) != files.end()) continue;
    TCrashName file;
    if (!ParseCrashName(fm.Name, file)) {
      LogData.AddError("Crash recovery ignored the marks of " + fm.Name + " (not a crash-protection file name)");
    } else {
      refunds += PayChargeMarks(fm, file, NowText(), {});
    }
    AccountsManager.QueueAdd({"CrashMarkDelete", fm.Name});
    more = true;
  }
  // The seals of files not found: nothing to match any more.
  for (const auto& [name, seal] : seals)
    if (std::find(files.begin(), files.end(), name) == files.end()) {
      AccountsManager.QueueAdd({"CrashMarkDelete", name + kCrashSealRow});
      more = true;
    }
  if (more && Flush && !Flush())
    LogData.AddError("Crash recovery: the refunds of the crash marks were not confirmed written");
  {
    // Every table and tournament starts after this and draws a new seal
    // (the bookings above drew some whose records are gone again).
    std::lock_guard g(g_sealMu);
    g_seals.clear();
  }
  return refunds;
}

int CrashRecovery() {
  return RecoverCrashFiles(GlobalVar.DataFolder() + "CrashProtect/",
                           [] { return AccountsManager.FlushAndWait(kFlushTimeoutMs); });
}
