// The API's house-account, lobby-chat, statistics and host-restart commands.
// House accounts change only through AdminHouseChange, the console's
// routine too, which logs the "House" line and answers once Accounts.db has
// the row.
#include <sys/statvfs.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/process/host_reboot.h"
#include "server/admin/account_money.h"
#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/api_reply.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/money.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/version.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/stored_money.h"
#include "server/players/lobby/lobby_packets.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

// ---- House accounts.

struct THouseName {
  // Matched without case against the Account parameter, and also sent as the field name by
  // HouseBalances, so changing a spelling here changes the reply.
  const char* Name;
  THouseBalance Which;
};
// Row order matters in both tables: HouseBalances pairs row i with slot i of ReadAll, so the rows
// must follow the order in which the balances are read.
constexpr std::array<THouseName, 5> kPrimary = {
    {{"Master", hbMaster}, {"Ring", hbRing}, {"Rake", hbRake}, {"Tourney", hbTourney}, {"EntryFee", hbFee}}};
constexpr std::array<THouseName, 5> kSecondary = {{{"Master2", hbMaster2},
                                                   {"Ring2", hbRing2},
                                                   {"Rake2", hbRake2},
                                                   {"Tourney2", hbTourney2},
                                                   {"EntryFee2", hbFee2}}};

// The parser's default for a text that is not a number: never an amount.
constexpr TMoney kNoAmount = -9999999999999 * kMoneyUnit;

// The five house balances and the players' total of one currency, in one
// locked read.
std::array<TMoney, 6> ReadAll(bool Second) {
  // Slots 0 to 4 take the house balances and slot 5 the players' total, for either currency.
  std::array<TMoney, 6> b{};
  if (Second)
    HouseAccounts.GetAll2(b[0], b[1], b[2], b[3], b[4], b[5]);
  else
    HouseAccounts.GetAll(b[0], b[1], b[2], b[3], b[4], b[5]);
  return b;
}

// Shared body of SystemAccount and SystemAccount2; Names decides which currency's accounts can be
// reached. Account, Action and Amount are checked in that order before anything changes, so a
// refused request leaves the balance alone.
void HouseAccount(const std::array<THouseName, 5>& Names, const TStringList& P, const std::string& IPText, bool JSON,
                  std::string& Reply) {
  const std::string account = P.Values("Account");
  const THouseName* which = nullptr;
  for (const THouseName& n : Names)
    if (SameText(account, n.Name)) which = &n;
  if (which == nullptr) return APIErrorReply(JSON, "Invalid Account parameter", Reply);
  const std::string action = AsciiLower(P.Values("Action"));
  if (action != "get" && action != "set" && action != "inc" && action != "dec")
    return APIErrorReply(JSON, "Invalid Action parameter", Reply);
  TMoney amount = 0, balance = 0, change = 0;
  if (action != "get") {
    // Amount is read only for the changing actions; "get" ignores it. Text that does not parse
    // comes back as kNoAmount and is refused, so it cannot pass for a zero.
    amount = TextToCurr(P.Values("Amount"), kNoAmount);
    if (amount == kNoAmount) return APIErrorReply(JSON, "Invalid Amount parameter", Reply);
  }
  // The remainder picks the currency and the half picks the slot: a Which of 3 gives 3 % 2 = 1,
  // the second currency, and 3 / 2 = 1, the slot of "Ring2".
  if (action == "get") {
    // The balances alternate by currency in THouseBalance.
    balance = ReadAll(which->Which % 2 != 0)[which->Which / 2];
  } else {
    // "set" passes the amount with the flag on; "inc" and "dec" pass a signed difference, so "dec"
    // with 5 arrives as -5.
    const TAdminHouseResult r = AdminHouseChange(which->Which, action == "set", action == "dec" ? -amount : amount, "API");
    // An amount out of range is the caller's error, while a change that was not stored is reported
    // as the server's. Balance and Change are taken from the result only after both tests.
    if (!r.InRange) return APIErrorReply(JSON, "Invalid Amount parameter", Reply);
    if (!r.Stored) return APIErrorReply(JSON, "Server error", Reply);
    change = r.Change;
    balance = r.Balance;
  }
  TAPIFields f(JSON);
  // For "get" the change still holds its initial 0, so the reply has the same two fields for every
  // action.
  f.AddRaw("Balance", StoredMoneyText(balance));
  f.AddRaw("Change", StoredMoneyText(change));
  APIDone(P, IPText, f, Reply);
}

void SystemAccount(const TStringList& P, const std::string& I, bool J, std::string& R) {
  HouseAccount(kPrimary, P, I, J, R);
}
void SystemAccount2(const TStringList& P, const std::string& I, bool J, std::string& R) {
  HouseAccount(kSecondary, P, I, J, R);
}

// Works on one ReadAll result, so the five balances, their sum and the players' total all describe
// the same moment.
void HouseBalances(bool Second, const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::array<TMoney, 6> b = ReadAll(Second);
  const std::string suffix = Second ? "2" : "";
  const auto& names = Second ? kSecondary : kPrimary;
  TAPIFields f(JSON);
  TMoney house = 0;
  for (size_t i = 0; i < 5; ++i) {
    f.AddRaw(names[i].Name, StoredMoneyText(b[i]));
    // Only the five house slots are summed. Balances of 10, 20, 30, 0 and 5 give a House of 65;
    // the players' money in slot 5 is reported apart.
    house += b[i];
  }
  // The account names of the second table already end in "2"; only these two totals need the
  // suffix added.
  f.AddRaw("House" + suffix, StoredMoneyText(house));
  f.AddRaw("Players" + suffix, StoredMoneyText(b[5]));
  APIDone(P, IPText, f, Reply);
}

void SystemBalance(const TStringList& P, const std::string& I, bool J, std::string& R) { HouseBalances(false, P, I, J, R); }
void SystemBalance2(const TStringList& P, const std::string& I, bool J, std::string& R) { HouseBalances(true, P, I, J, R); }

// ---- Lobby chat.

void SystemLobbyMessage(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  // Trimmed first, so a message of blanks alone counts as missing.
  const std::string message = Trim(P.Values("Message"));
  if (message.empty()) return APIErrorReply(JSON, "Missing Message Property", Reply);
  // These defaults serve a request without Player: the line is spoken by "*Admin*" in the admin
  // color and without a title.
  std::string speaker = "*Admin*", title, color = Setting::ChatColorAdmin.sValue();
  if (const std::string player = Trim(P.Values("Player")); !player.empty()) {
    auto a = AccountList.GetKeyObject<TAccountData>(player);
    if (!a) return APIErrorReply(JSON, "Account not found for " + player, Reply);
    // The account's own spelling of the name is shown, not the one typed in the request.
    speaker = a->Player();
    if (Setting::ChatTitle.bValue()) title = Trim(a->Title());
    color = a->ChatColor1();
    // A player with a blank chat color gets the default player color, not the admin color set
    // above.
    if (Trim(color).empty()) color = Setting::ChatColorPlayer.sValue();
  }
  // The lobby chat log carries no title for a lobby line, as the console's
  // message writes it.
  if (Setting::LobbyChatSave.bValue() && Setting::LogAdminChat.bValue()) LogData.AddChat("", speaker, message);
  // Sending does not depend on the two log settings tested above; they decide only whether the
  // line is also logged.
  SendLobbyChat(speaker, message, color, title);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// ---- Statistics and the host restart.

long long DiskFree(const std::string& Folder) {
  struct statvfs s {};
  // A failed query gives -1, which SystemStats passes on as DiskFree; 0 would read as a full disk.
  if (statvfs(Folder.c_str(), &s) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize. Both are
  // widened before multiplying: 1,000,000 blocks of 4096 bytes make 4,096,000,000, more than a
  // 32-bit int holds.
  return static_cast<long long>(s.f_bavail) * static_cast<long long>(s.f_frsize);
}

void SystemStats(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  char cpu[32];
  std::snprintf(cpu, sizeof cpu, "%.1f", GlobalVar.CPUPercent());
  // The clock is read once and the UTC text is derived from this one, so LocalTime and UTCTime
  // cannot fall on different seconds.
  const std::string local = DateTimeText(19, Now());
  TAPIFields f(JSON);
  f.AddRaw("Logins", std::to_string(GlobalVar.Logins()));
  f.AddRaw("FilledSeats", std::to_string(GlobalVar.FilledSeats()));
  f.AddRaw("RunningRing", std::to_string(GlobalVar.RunningRing()));
  f.AddRaw("RunningTrny", std::to_string(GlobalVar.RunningTrny()));
  f.AddRaw("Memory", std::to_string(GlobalVar.Memory()));
  f.AddRaw("Threads", std::to_string(GlobalVar.Threads()));
  f.AddRaw("CPU", cpu);
  f.AddRaw("UpSeconds", std::to_string(GlobalVar.UpSeconds()));
  f.Add("UpTime", GlobalVar.UpTime(), JSON);
  f.Add("LocalTime", local, JSON);
  f.Add("UTCTime", LocalToUTCText(local, 19), JSON);
  f.AddRaw("DiskFree", std::to_string(DiskFree(GlobalVar.DataFolder())));
  f.Add("Version", kDVVersion, JSON);
  APIDone(P, IPText, f, Reply);
}

void SystemReboot(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAPIFields f(JSON);
  // The reply is filled in before the restart is requested, so it does not wait for the outcome.
  APIDone(P, IPText, f, Reply);
  // The reply stays Ok whatever the system answers; a refusal is logged.
  if (std::string error; !RequestHostReboot(error)) LogData.AddError("SystemReboot error: " + error);
}

}  // namespace

void RegisterAPISystemMisc() {
  SetAPIHandler("SystemAccount", SystemAccount);
  SetAPIHandler("SystemAccount2", SystemAccount2);
  SetAPIHandler("SystemBalance", SystemBalance);
  SetAPIHandler("SystemBalance2", SystemBalance2);
  SetAPIHandler("SystemLobbyMessage", SystemLobbyMessage);
  SetAPIHandler("SystemReboot", SystemReboot);
  SetAPIHandler("SystemStats", SystemStats);
}
