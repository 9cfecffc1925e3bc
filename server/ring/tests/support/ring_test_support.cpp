/*
 * Gives ring-table tests an isolated setting: a temporary data folder, a recorder in place of the
 * real sender, and captured console lines. SetUp installs these before the test body runs, and
 * TearDown closes the tables before it takes them away again. RecordingSends turns each send into
 * a line of text under a mutex, so table threads can write while the test reads. The free
 * functions build a table and an account with known values.
 */
#include "server/ring/tests/support/ring_test_support.h"

#include <chrono>
#include <thread>

#include "server/core/dv_object_list.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/ring/ring_table.h"

void RecordingSends::Add(std::string Line) {
  std::lock_guard<std::mutex> g(m_);
  lines_.push_back(std::move(Line));
}
// Returns a copy made under the lock, so the caller can walk it while other threads go on adding
// lines.
std::vector<std::string> RecordingSends::Lines() const {
  std::lock_guard<std::mutex> g(m_);
  return lines_;
}
bool RecordingSends::Has(const std::string& Line) const {
  std::lock_guard<std::mutex> g(m_);
  for (const auto& l : lines_)
    if (l == Line) return true;
  return false;
}
void RecordingSends::SendTable(const std::string& GameID, bool Closed) {
  Add("Table " + GameID + " Closed=" + (Closed ? "Yes" : "No"));
}
void RecordingSends::SendChat(const std::string& GameID, bool System, const TLangTexts& Text) {
  // Only slot 0 of the texts is kept, so differences in the other slots do not show in the line.
  Add("Chat " + GameID + (System ? " System " : " Dealer ") + Text[0]);
}
void RecordingSends::SendTablesWaitingRemove(const std::string& Player, const std::string& GameID) {
  Add("TablesWaitingRemove " + Player + " " + GameID);
}
void RecordingSends::SendTablesSittingRemove(const std::string& Player, const std::string& GameID) {
  Add("TablesSittingRemove " + Player + " " + GameID);
}
void RecordingSends::SendPlayerInfo(const std::string& GameID) { Add("PlayerInfo " + GameID); }
void RecordingSends::SendWaiting(const std::string& GameID, const std::string&) { Add("Waiting " + GameID); }
void RecordingSends::SendPlayerPacket(const std::string& Player, const std::string& Packet) {
  Add("Packet " + Player + " " + Packet);
}
void RecordingSends::UpdateRingGame(const std::string& GameID) { Add("UpdateRingGame " + GameID); }
void RecordingSends::RefreshRingGameList() { Add("RefreshRingGameList"); }

void RingFixture::SetUp() {
  dir_ = std::make_unique<dvtest::TempDir>();
  folder_ = dir_->Path();
  GlobalVar.SetDataFolder(folder_);
  sends_ = std::make_shared<RecordingSends>();
  SetRingSends(sends_);
  push_ = std::make_unique<dvtest::PushGuard>();
  Setting::HistorySave.SetbValue(true);
  Setting::CrashRecovery.SetbValue(true);
  Setting::LogErrorDupes.SetiValue(0);
}

void RingFixture::TearDown() {
  // Tables go first, with up to 5 seconds for them to close, because a closing table may still use
  // the sender, the console capture or the data folder, which are released below.
  RingGameList().Clear(true);
  WaitRingGamesClosed(5000);
  SetRingSends(nullptr);
  push_.reset();
  // Also resets three settings that SetUp leaves alone, so a test may change them without
  // affecting the next one.
  for (TSysVar* v : {&Setting::HistorySave, &Setting::CrashRecovery, &Setting::LogErrorDupes,
                     &Setting::ClientNetChips, &Setting::RunTwiceIcon, &Setting::AllowDupeIPs})
    v->SetsValue(v->Default());
  dir_.reset();
}

int RingFixture::ErrorsWith(const std::string& Part) const {
  int n = 0;
  // Counts lines, not occurrences: a line that contains Part twice adds one.
  for (const auto& l : (*push_)->Errors())
    if (l.find(Part) != std::string::npos) ++n;
  return n;
}

int RingFixture::EventsWith(const std::string& Part) const {
  int n = 0;
  for (const auto& l : (*push_)->Events())
    if (l.find(Part) != std::string::npos) ++n;
  return n;
}

// Polls every 2 ms against a steady clock, which changes to the system time do not disturb. The
// thread is checked before the deadline, so one that has already ended gives true even with a
// timeout of 0.
bool RingFixture::WaitThreadEnded(TRingGame& Game, int TimeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Game.ThreadRunning()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::unique_ptr<TRingGame> NewBuyInTable(const std::string& ID) {
  auto g = std::make_unique<TRingGame>(ID, "");
  g->SetPrimaryCurrency(true);
  g->SetSeats(6);
  g->SetSmallestChip(WholeMoney(1));
  g->SetBuyInMin(WholeMoney(40));
  g->SetBuyInDef(WholeMoney(100));
  g->SetBuyInMax(WholeMoney(200));
  g->Hand.MinChip = WholeMoney(1);
  return g;
}

void NewRingAccount(const std::string& Name, const std::string& Balance) {
  auto* a = new TAccountData(Name);
  TAcctSettings s;
  s.Player.Value = Name;
  s.Balance.Value = Balance;
  // The values must be copied into the account before SaveAccount, otherwise the save would not
  // include the name and balance set here.
  s.SaveTo(*a, true, "New", "");
  a->SaveAccount();
  EXPECT_TRUE(AccountList.AddKeyObject(Name, a));
}
