// The tournament-table tests' surroundings: a temporary data folder, the
// error and event lines the log pushes to the consoles, the history setting
// on, and a tournament "T1" in TournamentList with 9 seats a table playing
// No Limit Hold'em (status tsPlaying), emptied afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/core/console_push.h"
#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_table_impl.h"

namespace tabletest {

// Builds a live tournament on a fresh temporary folder and gives tests the means to fill it, wait
// on it and inspect what it wrote. TableEnv registers a LinePush before it creates the tournament,
// so log lines pushed from then on land in two lists that a test counts by substring. Entrant and
// Table then add players and tables under the tournament's lock, and FixedLevelTable combines
// them. The console push, settings and tournament list are shared by the whole process, so only
// one TableEnv should exist at a time.
class LinePush : public TConsolePush {
 public:
  void BroadcastErrorLogAdd(const std::string& Line) override { Add(errors_, Line); }
  void BroadcastEventLogAdd(const std::string& Line) override { Add(events_, Line); }
  void BroadcastAccountsUpdate(const std::string&, const std::string&) override {}
  void BroadcastAdminConnectionsUpdate(const std::string&, const std::string&) override {}
  void BroadcastConnectionsUpdate(const std::string&, const std::string&) override {}
  void BroadcastRingGamesUpdate(const std::string&, const std::string&) override {}
  void BroadcastTournamentsUpdate(const std::string&, const std::string&) override {}
  void BroadcastStatusUpdate() override {}
  void AdminIdleTimeout() override {}
  void SendRingGamesPlaying(const std::string&, const TStringList&) override {}
  void SendRingGamesWaiting(const std::string&, const TStringList&) override {}
  void SendConnectionsDebug(const std::string&, const std::string&, const std::string&) override {}
  int ErrorsWith(const std::string& Part) const { return Count(errors_, Part); }
  int EventsWith(const std::string& Part) const { return Count(events_, Part); }

 private:
  // One mutex covers both lists, since lines may arrive from a table's thread while the test is
  // counting.
  void Add(std::vector<std::string>& v, const std::string& l) {
    std::lock_guard g(m_);
    v.push_back(l);
  }
  // Counts lines, not occurrences: a line holding part twice adds 1, and an empty part matches
  // every line.
  int Count(const std::vector<std::string>& v, const std::string& part) const {
    std::lock_guard g(m_);
    int n = 0;
    for (const auto& l : v) n += l.find(part) != std::string::npos;
    return n;
  }
  mutable std::mutex m_;
  std::vector<std::string> errors_, events_;
};

// A file that cannot be opened reads as "", the same as an empty one.
inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// xxd's plain hex of a file.
inline std::string Hex(const std::string& path) {
  std::string out;
  // xxd breaks its output into lines, so tr removes the newlines to leave one unbroken string that
  // can be compared with HexOf.
  std::string cmd = "xxd -p '" + path + "' | tr -d '\\n'";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Gives lower-case digits, as xxd does. Bytes are read as unsigned char so that the shift yields
// an index from 0 to 15: 0xAF gives 10 and 15, hence "af".
inline std::string HexOf(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Matches may overlap because the search resumes one character after the last hit: "aa" is found
// twice in "aaa".
inline size_t CountOf(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Polls f to a deadline sized for a sanitizer build on a loaded machine; a
// condition that comes true returns at once.
template <class F>
bool WaitFor(F&& f, int ms = 30000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the clock, so f runs at least once even when ms is 0.
  while (!f()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class TableEnv {
 public:
  explicit TableEnv(const std::string& ID = "T1") {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char tmpl[] = "/tmp/dv_trny_table_XXXXXX";
    if (mkdtemp(tmpl)) folder_ = std::string(tmpl) + "/";
    GlobalVar.SetDataFolder(folder_);
    push_ = std::make_shared<LinePush>();
    RegisterConsolePush(push_);
    Setting::HistorySave.SetbValue(true);
    Setting::LogErrorDupes.SetiValue(0);
    t_ = new TTournament(ID, "");
    TournamentList().AddKeyObject(ID, t_);
    t_->SetGameType("No Limit Hold'em");
    t_->SetSeatsPerTable(9);
    t_->SetGameStatus(tsPlaying);
  }
  // The tournaments are closed while the push and the folder still exist, so that anything they
  // log or write on the way out has somewhere to go.
  ~TableEnv() {
    CloseTournaments();
    RegisterConsolePush(nullptr);
    // Puts back the defaults, not the values that were in force before the constructor ran.
    for (TSysVar* v : {&Setting::HistorySave, &Setting::LogErrorDupes}) v->SetsValue(v->Default());
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TTournament& T() { return *t_; }
  LinePush& Push() { return *push_; }
  const std::string& Folder() const { return folder_; }
  // An entrant owned by the tournament's list.
  TTourneyPlayer* Entrant(const std::string& Name, int64_t Chips = 1000) {
    auto p = std::make_unique<TTourneyPlayer>(Name, 0);
    p->Chips = Chips;
    // Taken before the move empties p. The player stays at the same heap address when PlayerList
    // grows, so the pointer holds for as long as the list owns him.
    TTourneyPlayer* raw = p.get();
    TWriteGuard g(t_->TrnyLock());
    t_->PlayerList.push_back(std::move(p));
    return raw;
  }
  // Table n held in the tournament's slot.
  std::shared_ptr<TTourneyTableImpl> Table(int n = 1) {
    auto tb = std::make_shared<TTourneyTableImpl>(*t_, n);
    TWriteGuard g(t_->TrnyLock());
    t_->Table[static_cast<size_t>(n)] = tb;
    // Tables follows the highest number made, not the count: Table(3) and then Table(1) leave it
    // at 3.
    t_->Tables = std::max(t_->Tables, n);
    // ActiveTables holds a bare pointer; the shared_ptr in the slot above keeps the table alive
    // behind it.
    t_->ActiveTables.push_back(tb.get());
    return tb;
  }
  // One blind level (10/20, no ante) on a two-second turn clock, and table
  // 1 with entrants P1..PSeats of Chips each in seats 1..Seats.
  std::shared_ptr<TTourneyTableImpl> FixedLevelTable(int Seats, int64_t Chips,
                                                     std::vector<TTourneyPlayer*>& Players) {
    t_->SetTurnClock(2);
    t_->SetLevel(1);
    {
      // The inner block releases the lock before Table and Entrant run, as each of them takes the
      // same lock for itself.
      TWriteGuard g(t_->TrnyLock());
      t_->SmallBlinds = {10};
      t_->BigBlinds = {20};
      t_->Antes = {0};
      // Must match the length of the three lists above, which hold one entry for each level.
      t_->MaxLevel = 1;
    }
    auto tb = Table();
    for (int s = 1; s <= Seats; ++s) {
      TTourneyPlayer* p = Entrant("P" + std::to_string(s), Chips);
      p->TableNum = 1;
      p->LastChips = Chips;
      tb->AssignSeat(s, p);
      Players.push_back(p);
    }
    return tb;
  }

 private:
  std::string folder_;
  std::shared_ptr<LinePush> push_;
  TTournament* t_ = nullptr;
};

}  // namespace tabletest
