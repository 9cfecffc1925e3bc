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
//   6. a player listed in the file and marked refunded for it in Accounts.db
//      (accounts_db.h, RefundMarks: the refund committed, the stop came
//      before the file's rewrite) is skipped with an event line; the file's
//      marks are removed with the file's refunds.
#include "server/players/accounts/crash_recovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/money.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "shared/string_list.h"

namespace {

constexpr const char* kWorkSuffix = ".recovering";
constexpr int kFlushTimeoutMs = 30000;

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

// Pays one line; true when it counts as a refund.
bool RefundLine(const std::string& Line, const TCrashName& File, const std::string& Time) {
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
    if (!ticket.empty()) acct->AddTicket(ticket, "Crash Recovery");
    m.Commit();
  }
  acct->SaveAccount();
  LogData.AddEvent("Account", player + " crash recovery from " + File.ID + " (" + File.Kind + ") " + Time);
  return true;
}

}  // namespace

std::string CrashWorkName(const std::string& Path) { return Path + kWorkSuffix; }

int RecoverCrashFiles(const std::string& Folder, const std::function<bool()>& Flush,
                      const std::function<int(const char*, const char*)>& Rename) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(Folder, ec)) return 0;
  std::vector<std::string> files, leftovers;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.ends_with(".dat")) files.push_back(name);
    else if (name.ends_with(kWorkSuffix)) leftovers.push_back(name);
  }
  if (ec) throw std::runtime_error("Error listing crash recovery folder " + Folder + ": " + ec.message());
  for (const auto& w : leftovers)
    LogData.AddError("Crash recovery file " + w +
                     " was being recovered when the service stopped; it is not paid again, check its "
                     "refunds in the event log");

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
    const std::string work = CrashWorkName(path);
    if ((Rename ? Rename(path.c_str(), work.c_str()) : ::rename(path.c_str(), work.c_str())) != 0) {
      LogData.AddError("Crash recovery file " + name + " could not be renamed (" + std::strerror(errno) +
                       "); nothing of it was paid");
      continue;
    }
    const std::vector<std::string> marked = AccountsManager.RefundMarks(name);
    for (const auto& line : lines) {
      if (line.empty()) continue;
      const std::string player = line.substr(0, line.find('='));
      if (std::find(marked.begin(), marked.end(), player) != marked.end()) {
        LogData.AddEvent("Account", player + " crash recovery from " + file.ID + " (" + file.Kind +
                                        ") skipped: refunded before the stop");
        continue;
      }
      if (RefundLine(line, file, time)) ++refunds;
    }
    if (!marked.empty()) AccountsManager.QueueAdd({"RefundMarkDelete", name});
    if (Flush && !Flush()) {
      LogData.AddError("Crash recovery of " + name + ": the refunds were not confirmed written; " +
                       CrashWorkName(name) + " is kept and not paid again");
      continue;
    }
    if (::unlink(work.c_str()) != 0)
      LogData.AddError("Crash recovery could not delete " + CrashWorkName(name) + " (" + std::strerror(errno) +
                       "); it is not paid again");
  }
  return refunds;
}

int CrashRecovery() {
  return RecoverCrashFiles(GlobalVar.DataFolder() + "CrashProtect/",
                           [] { return AccountsManager.FlushAndWait(kFlushTimeoutMs); });
}
