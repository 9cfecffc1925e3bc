// The results of a tournament run: one block appended to the day's results
// file, DataFolder "TourneyResults/TR" + date + " " + escaped ID + ".txt",
// and the same block in the results cache under the run number.
//
// File: UTF-8, the byte-order mark EF BB BF written once when the file is
// created, every line ended by CR LF. Block, line by line:
//   Tournament=, Number=, Currency=Primary|Secondary, BuyIn=buy-in+fee,
//   Bounty=[ (PKO)], PrizeBonus=, MultiplyBonus=, Entrants=, Uniques=, Late=,
//   Tickets=, Removed=, Rebuys=, AddOns=, RebuyCost=cost+fee, NetBonus=,
//   AutoChop=, PlayerChop=Yes|No, Start=, one "Place<n>=" line per finished
//   player in the order they went out, ending " KO:" + who knocked him out
//   (his own name for the winner and each player of a chop),
//   Stop=[ (Abort)], an empty line.
// Runs on the tournament's thread under its write lock; nothing is written
// with TourneySave off.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "server/core/clock.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/tournaments/results_cache.h"
#include "server/tournaments/tournament.h"

namespace {

// Appends Lines (each + CR LF) to Path, writing the byte-order mark first
// when the file is new. Throws on an I/O failure.
void AppendResults(const std::string& Path, const std::vector<std::string>& Lines) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), ec);
  std::string bytes;
  for (const auto& l : Lines) bytes += l + "\r\n";
  // Results name every player: the file is the server's alone.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "ab");
  if (!f) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot open " + Path);
  }
  bool ok = true;
  if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == 0) ok = std::fwrite("\xEF\xBB\xBF", 1, 3, f) == 3;
  ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) throw std::runtime_error("cannot write " + Path);
}

}  // namespace

void TTournament::SaveResults(std::string_view Start, std::string_view Stop) {
  if (!Setting::TourneySave.bValue()) return;
  TWriteGuard g(Lock);
  std::vector<std::string> b;
  b.push_back("Tournament=" + FGameID);
  b.push_back("Number=" + std::to_string(FTourneyNumber));
  b.push_back(std::string("Currency=") + (FPrimaryCurrency ? "Primary" : "Secondary"));
  b.push_back("BuyIn=" + CurrToText(FBuyIn) + "+" + CurrToText(FEntryFee));
  b.push_back("Bounty=" + CurrToText(FBounty) + (FBounty > 0 && FPKOBounty ? " (PKO)" : ""));
  b.push_back("PrizeBonus=" + CurrToText(FPrizeBonus));
  b.push_back("MultiplyBonus=" + FMultiplyBonus);
  b.push_back("Entrants=" + std::to_string(FEntrants));
  b.push_back("Uniques=" + std::to_string(FUniques));
  b.push_back("Late=" + std::to_string(FLateEntrants));
  b.push_back("Tickets=" + std::to_string(static_cast<int64_t>(TicketPlayers.Count()) + PreviousTickets));
  b.push_back("Removed=" + std::to_string(FNoShowCount));
  b.push_back("Rebuys=" + std::to_string(FRebuyCount));
  b.push_back("AddOns=" + std::to_string(FAddOnCount));
  b.push_back("RebuyCost=" + CurrToText(FRebuyCost) + "+" + CurrToText(FRebuyFee));
  b.push_back("NetBonus=" + CurrToText(FNetBonus));
  b.push_back("AutoChop=" + FAutoChop);
  b.push_back(std::string("PlayerChop=") + (FICMChopAccepted ? "Yes" : "No"));
  b.push_back("Start=" + std::string(Start));
  for (const auto& p : FinishedList) {
    std::string l = "Place" + std::to_string(p->Place) + "=" + p->Player + " (" + CurrToText(p->Winnings);
    if (FBounty > 0) l += "+" + CurrToText(p->Bounties);
    l += ")";
    if (!p->TicketWon.empty()) l += "(" + p->TicketWon + ")";
    l += " Paid:" + CurrToText(p->PaidChips);
    if (p->PaidTicket) l += "+" + FTicket;
    if (FMaxRebuys != 0) l += " Rebuys:" + std::to_string(p->RebuyCount);
    if (FAddOnChips > 0) l += std::string(" AddOn:") + (p->AddOnCount > 0 ? "Yes" : "No");
    // Who knocked him out; the winner (and each player of a chop) carries his
    // own name there, the mark that his own bounty came back to him.
    l += " KO:" + p->KO;
    b.push_back(std::move(l));
  }
  b.push_back("Stop=" + std::string(Stop));
  b.push_back("");
  const std::string path = GlobalVar.DataFolder() + "TourneyResults/TR" + DateTimeText(10, Clock().Wall()) + " " +
                           FileNameEscape(FGameID) + ".txt";
  try {
    AppendResults(path, b);
  } catch (const std::exception& e) {
    LogData.AddError("Error saving tournament results " + path + ": " + e.what());
  }
  std::string text;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) text += "\r\n";
    text += b[i];
  }
  ResultsCacheAdd(std::to_string(FTourneyNumber), text);
}
