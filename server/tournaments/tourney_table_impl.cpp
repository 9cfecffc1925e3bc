// The tournament table's life, seats, queues, waits and thread (see
// tourney_table_impl.h for the design and the thread-safety rules).
#include "server/tournaments/tourney_table_impl.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

#include "platform/threads/threads.h"
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/language_keys.h"
#include "server/core/language_slots.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/session/masked_cards.h"
#include "server/players/session/session_lookups.h"
#include "server/players/session/table_packets.h"
#include "server/ring/command_pairs.h"
#include "server/ring/same_bytes.h"
#include "server/tournaments/tournament.h"
#include "shared/text_case.h"

namespace {
constexpr std::string_view kT = "T";
constexpr int kStepMs = 10;
}  // namespace

TTourneyTableErrorHook& TourneyTableErrorHook() {
  static TTourneyTableErrorHook hook;
  return hook;
}

// ---- Life --------------------------------------------------------------------------

TTourneyTableImpl::TTourneyTableImpl(TTournament& Tourney, int ATableNum)
    : tourney_(Tourney),
      tableNum_(ATableNum),
      tableID_(Tourney.GameID() + " - Table " + std::to_string(ATableNum)),
      seats_(std::clamp(Tourney.SeatsPerTable(), 2, kMaxSeats)) {
  for (auto& s : Seat_) s.store(nullptr, std::memory_order_relaxed);
  hand_.MinChip = 1;  // tournament chips are whole
  ResetTable();
  SetHHDate(DateTimeText(10, Clock().Wall()));
  NewGameType(Tourney.CurrentGame());
}

TTourneyTableImpl::~TTourneyTableImpl() {
  StopThread();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // freed by its own thread: nothing after this touches the table
    else
      thread_.join();
  }
  CloseHHFile();
}

void TTourneyTableImpl::ResetTable() {
  SetLevelStakes(0, 0, 0, 0, 0, 0, 0, 0);
  chipsResigned_ = 0;
  roundWinner_.store(0, std::memory_order_release);
  utgPos_.store(1, std::memory_order_release);
  for (int n = 0; n <= kMaxSeats; ++n) Seat_[static_cast<size_t>(n)].store(nullptr, std::memory_order_release);
  // The engine's reset: decks in order, pots and boards empty, its seats cleared.
  engine_.ResetTable();
  hand_.Dealer = seats_;  // the first button lands on seat 1
  hand_.BringInPos = 1;
  hand_.Turn = 0;
  hand_.NPot = 1;
  hand_.HandNumber.clear();
  hand_.TableHandNumber = 0;
  hand_.MinChip = 1;
  // A tournament table counts its hands from its reset and never starts a
  // "new game": its hand numbers run G-1, G-2, ... (HandCount).
  hand_.NewGame = false;
  {
    TWriteGuard g(Lock);
    FHandNumber.clear();
  }
  handNumberSeen_.clear();
  publishedHand_ = 0;
  SetOnBreak(false);
  SetOnPause(false);
  SetOnSync(false);
  NewGameType(tourney_.CurrentGame());
  SetGraphicID(tourney_.GraphicID());
}

void TTourneyTableImpl::CloseTable() {
  ResetTable();
  SetTablePacket();
  SendLevelTimer(tableID_, kT, 0, 0, true);
  SendTable(tableID_, kT, true);
  if (HHFileOpen()) {
    HandHistory("Table closed - " + DateTimeText(19, Clock().Wall()));
    HandHistory("");
  }
  CloseHHFile();
}

std::string TTourneyTableImpl::TourneyName() const { return tourney_.GameID(); }

// ---- The thread ------------------------------------------------------------------------

void TTourneyTableImpl::StartThread() {
  if (thread_.joinable()) return;  // one thread per table
  stop_.store(false, std::memory_order_release);
  {
    TWriteGuard g(Lock);
    FHasClosed = false;
  }
  // The thread holds its tournament open for its whole life.
  if (!tourney_.OpenObj()) {
    TWriteGuard g(Lock);
    FHasClosed = true;
    return;
  }
  tablePacket_.OwnerStarted();
  thread_ = std::thread([this] { ThreadBody(); });
}

void TTourneyTableImpl::StopThread() {
  stop_.store(true, std::memory_order_release);
  Wake();
}

void TTourneyTableImpl::ThreadBody() {
  threadId_.store(std::this_thread::get_id(), std::memory_order_release);
  NameThread("DV_TrnyTable (" + tableID_ + ")");
  {
    TWriteGuard g(Lock);
    FHasClosed = false;
  }
  try {
    while (!StopRequested()) {
      PlayHand();
      passes_.fetch_add(1, std::memory_order_relaxed);
      if (StopRequested()) break;
      ServePacketRequest();
      Clock().SleepMs(kStepMs);
    }
  } catch (const std::exception& e) {
    const std::string msg = e.what();
    LogData.AddError("Tournament table error for " + tableID_ + ": " + msg);
    LogData.AddError("Tournament table stack trace 7.19: " + OneLine(CurrentCallStack()));
    QueueCallback(TCallbackEvent("TourneyError")
                      .Add("Name", tourney_.GameID())
                      .Add("Table", std::to_string(tableNum_))
                      .Add("Error", msg));
    if (TourneyTableErrorHook()) TourneyTableErrorHook()(tourney_, tableNum_, msg);
  } catch (...) {
    LogData.AddError("Tournament table error for " + tableID_ + ": unknown exception");
    LogData.AddError("Tournament table stack trace 7.19: " + OneLine(CurrentCallStack()));
    QueueCallback(TCallbackEvent("TourneyError")
                      .Add("Name", tourney_.GameID())
                      .Add("Table", std::to_string(tableNum_))
                      .Add("Error", "unknown exception"));
    if (TourneyTableErrorHook()) TourneyTableErrorHook()(tourney_, tableNum_, "unknown exception");
  }
  try {
    CloseTable();
  } catch (const std::exception& e) {
    LogData.AddError("Error closing tournament table " + tableID_ + ": " + e.what());
    LogData.AddError("Tournament table close stack trace 7.19: " + OneLine(CurrentCallStack()));
  } catch (...) {
    LogData.AddError("Error closing tournament table " + tableID_ + ": unknown exception");
    LogData.AddError("Tournament table close stack trace 7.19: " + OneLine(CurrentCallStack()));
  }
  ForgetThreadName();
  threadId_.store(std::thread::id(), std::memory_order_release);
  tablePacket_.OwnerEnded([this] { WriteTablePacket(); });  // a packet reader still waiting builds in place now
  // Let go of the tournament before the last write: after HasClosed the
  // tournament may free this table (joining this thread).
  if (tourney_.ReleaseAndFree()) {
    // The list dropped the tournament while this thread held it: nobody else
    // can reach it now, and its destructor frees this table (which joins this
    // thread), so it is freed by a thread of its own.
    TTournament* t = &tourney_;
    std::thread([t] { delete t; }).detach();
  }
  TWriteGuard g(Lock);
  FHasClosed = true;
}

bool TTourneyTableImpl::HasClosed() const {
  TReadGuard g(Lock);
  return FHasClosed;
}

// ---- Locked properties -----------------------------------------------------------------

std::string TTourneyTableImpl::CurrentGame() const {
  TReadGuard g(Lock);
  return FCurrentGame;
}
std::string TTourneyTableImpl::GraphicID() const {
  TReadGuard g(Lock);
  return FGraphicID;
}
void TTourneyTableImpl::SetGraphicID(std::string_view Graphic) {
  TWriteGuard g(Lock);
  FGraphicID = std::string(Graphic);
}
bool TTourneyTableImpl::OnBreak() const {
  TReadGuard g(Lock);
  return FOnBreak;
}
bool TTourneyTableImpl::OnPause() const {
  TReadGuard g(Lock);
  return FOnPause;
}
bool TTourneyTableImpl::OnSync() const {
  TReadGuard g(Lock);
  return FOnSync;
}
void TTourneyTableImpl::SetOnBreak(bool V) {
  TWriteGuard g(Lock);
  FOnBreak = V;
}
void TTourneyTableImpl::SetOnPause(bool V) {
  TWriteGuard g(Lock);
  FOnPause = V;
}
void TTourneyTableImpl::SetOnSync(bool V) {
  TWriteGuard g(Lock);
  FOnSync = V;
}
std::string TTourneyTableImpl::HHDate() const {
  std::lock_guard g(historyMu_);
  return FHHDate;
}
void TTourneyTableImpl::SetHHDate(std::string_view Date) {
  std::lock_guard g(historyMu_);
  FHHDate = std::string(Date);
}
std::string TTourneyTableImpl::GetHandNumber() const {
  TReadGuard g(Lock);
  return FHandNumber;
}

// ---- Seats -------------------------------------------------------------------------

TTourneyPlayer* TTourneyTableImpl::SeatPlayer(int SeatNum) const {
  if (SeatNum < 1 || SeatNum > kMaxSeats) return nullptr;
  return static_cast<TTourneyPlayer*>(Seat_[static_cast<size_t>(SeatNum)].load(std::memory_order_acquire));
}

void TTourneyTableImpl::AssignSeat(int SeatNum, TTourneyPlayer* Player) {
  if (SeatNum < 1 || SeatNum > seats_) return;
  if (Player) {
    Player->Status = ssPlaying;
    Player->SeatNum = SeatNum;
  }
  Seat_[static_cast<size_t>(SeatNum)].store(Player, std::memory_order_release);
  if (Player) rebuysPending_.store(true, std::memory_order_release);  // a request he brings along
}

void TTourneyTableImpl::ClearSeat(int SeatNum) {
  if (SeatNum < 1 || SeatNum > kMaxSeats) return;
  Seat_[static_cast<size_t>(SeatNum)].store(nullptr, std::memory_order_release);
}

bool TTourneyTableImpl::SeatEmpty(int SeatNum) const { return SeatPlayer(SeatNum) == nullptr; }

int TTourneyTableImpl::GetPlayerCount() const {
  int n = 0;
  for (int s = 1; s <= seats_; ++s) n += SeatPlayer(s) != nullptr;
  return n;
}

int TTourneyTableImpl::Players(bool SeatedOnly) const {
  TReadGuard g(Lock);
  int n = GetPlayerCount();
  if (!SeatedOnly) n += static_cast<int>(PlayerQueue.size());
  return n;
}

bool TTourneyTableImpl::IsSeated(std::string_view Name) const {
  TReadGuard g(Lock);
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s); p && SameText(p->Player, Name)) return true;
  return false;
}

void TTourneyTableImpl::ClearMoved() {
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s)) p->Moved = false;
}

bool TTourneyTableImpl::PlayersQueued() const {
  TReadGuard g(Lock);
  return !PlayerQueue.empty();
}

void TTourneyTableImpl::AddNewPlayer(TTourneyPlayer* Player) {
  if (!Player) return;
  {
    TWriteGuard g(Lock);
    PlayerQueue.push_back(Player);
    playersQueued_.store(PlayerQueue.size(), std::memory_order_release);
  }
  Wake();
}

void TTourneyTableImpl::StartSitOut(THandSeat& S) {
  TWriteGuard g(tourney_.TrnyLock());  // the player list reads the sit-out time under it
  S.SitoutStart = Clock().Wall();
}

bool TTourneyTableImpl::SeatQueuedPlayer() {
  if (playersQueued_.load(std::memory_order_acquire) == 0) return false;
  TTourneyPlayer* p = nullptr;
  int seat = 0;
  {
    // His SeatNum is a placement field, read by the player packet under the
    // tournament's lock: written under it too (taken first, as the lock order
    // asks, unless balancing already holds it).
    std::optional<TWriteGuard> held;
    if (!tourney_.TrnyLock().WriteHeldByMe()) held.emplace(tourney_.TrnyLock());
    TWriteGuard g(Lock);
    if (PlayerQueue.empty()) return false;
    // The first empty seat from the seat under the gun, once round the table.
    int s = std::clamp(utgPos(), 1, seats_);
    for (int step = 0; step < seats_; ++step) {
      if (SeatPlayer(s) == nullptr) {
        seat = s;
        break;
      }
      s = s % seats_ + 1;
    }
    if (seat == 0) {
      // The tournament never queues more players than there are free seats;
      // if it does, he waits for a seat instead of overwriting one.
      if (!noSeatLogged_) {
        noSeatLogged_ = true;
        LogData.AddError("No free seat at " + tableID_ + " for " + PlayerQueue.front()->Player);
      }
      return false;
    }
    noSeatLogged_ = false;
    p = PlayerQueue.front();
    PlayerQueue.pop_front();
    playersQueued_.store(PlayerQueue.size(), std::memory_order_release);
    rebuysPending_.store(true, std::memory_order_release);  // he may bring a request from his last table
    // His fields first, then the seat: a reader that sees him sees them.
    p->SeatNum = seat;
    p->Moved = true;
    p->Status = ssPlaying;
    // His record still holds what his last pot at his old table paid him; a
    // showdown here pays every seat its share, and he may sit down in the
    // middle of one.
    p->Share = p->LoShare = 0;
    p->WonChips = false;
    Seat_[static_cast<size_t>(seat)].store(p, std::memory_order_release);
  }
  const std::string name = p->Player;
  const int last = p->TableLast;
  const bool sittingOut = p->SitoutStart != TDateTime{};
  // What the player, the watchers and the chat are told. Balancing seats
  // queued players under the tournament's lock; a session may hold its own
  // lock while it asks a game, so then the sends wait for the lock's release
  // (the tournament's notices), as every send made under that lock does.
  auto tell = [this, name, last, sittingOut] {
    // No table lock held: these read the tournament.
    LoadPlayerTable(name, tableID_, kT, ShortType(), ShortLimit(), tourney_.ShortMix(), GraphicID(),
                    tourney_.TableColorOn(), tourney_.TableColorOff(), false, tourney_.IsSitnGo(), false,
                    tourney_.PrimaryCurrency(), tourney_.CanResign(), OnBreak(),
                    tourney_.RebuyCost() + tourney_.RebuyFee(), WholeMoney(1));
    SendTableMessage(name, tableID_, kT, "");
    if (sittingOut) {
      TButtonsInfo b;
      b.Button2 = "Ready";
      SendButtons(name, tableID_, kT, b);
      SendSitOut(name, tableID_, kT, false);
    } else {
      SendSitOut(name, tableID_, kT, true);
    }
    SetTablePacket();
    SendTable(tableID_, kT, false);
    TLangTexts texts;
    if (last != 0)
      LangFillArray(texts, lkDealerMovedFrom, {name, std::to_string(last)});
    else if (tourney_.AlreadyPlayed(name) == 0)
      LangFillArray(texts, lkDealerLateRegNew, {name});
    else
      LangFillArray(texts, lkDealerLateReenter, {name});
    SystemChatTexts(texts);
    SendHistoryLine(texts);
    if (tourney_.ICMChopOK()) ICMChopUpdate();
  };
  if (tourney_.TrnyLock().WriteHeldByMe())
    tourney_.QueueNotice(std::move(tell));
  else
    tell();
  return true;
}

void TTourneyTableImpl::GetPlayerList(std::vector<TTourneyPlayer*>& SeatList) {
  while (SeatQueuedPlayer()) {
  }
  TReadGuard g(Lock);
  int s = std::clamp(utgPos(), 1, seats_);
  for (int step = 0; step < seats_; ++step) {
    if (TTourneyPlayer* p = SeatPlayer(s)) SeatList.push_back(p);
    s = s % seats_ + 1;
  }
}

void TTourneyTableImpl::GetNoShowList(std::vector<TTourneyPlayer*>& SeatList) {
  while (SeatQueuedPlayer()) {
  }
  TReadGuard g(Lock);
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s); p && p->NoShow) SeatList.push_back(p);
}

void TTourneyTableImpl::AnnounceMove(const std::string& Player, int Dest) {
  TLangTexts texts;
  LangFillArray(texts, lkDealerMovedTo, {Player, std::to_string(Dest)});
  SystemChatTexts(texts);
  SendHistoryLine(texts);
  SendHistoryLine(TLangTexts{});
}

THandSeat& TTourneyTableImpl::HandSeat(int SeatNum) {
  if (TTourneyPlayer* p = SeatPlayer(SeatNum)) [[likely]]
    return *p;
  return BlankSeat(SeatNum);
}

const TTourneyPlayer* TTourneyTableImpl::SeatedRecord(const THandSeat& S) const {
  // Only the slots are compared, never a field of S: a record of a player
  // moved away is written by the thread that moved him.
  auto at = [&](int s) { return Seat_[static_cast<size_t>(s)].load(std::memory_order_acquire) == &S; };
  const int hint = lastRecordSeat_;
  const int next = hint >= seats_ ? 1 : hint + 1;
  int found = 0;
  if (at(next)) {
    found = next;
  } else if (at(hint)) {
    found = hint;
  } else {
    for (int s = 1; s <= seats_ && found == 0; ++s)
      if (at(s)) found = s;
    if (found == 0) return nullptr;
  }
  lastRecordSeat_ = found;
  return SeatPlayer(found);
}

THandSeat& TTourneyTableImpl::BlankSeat(int SeatNum) {
  // The engine may write into what it gets, so every call hands out a blank
  // slot again; copying from one ready blank (empty strings copy without
  // allocating) costs far less than building and destroying a new one.
  static const THandSeat kBlank{};
  THandSeat& e = emptySeat_[static_cast<size_t>(std::clamp(SeatNum, 0, kMaxSeats))];
  e = kBlank;
  return e;
}

// ---- Waits ---------------------------------------------------------------------------

bool TTourneyTableImpl::Closing() const {
  if (StopRequested()) return true;
  TTrnyStatus st = tourney_.GameStatus();
  return st == tsClosed || st == tsClosing;
}

void TTourneyTableImpl::Wake() { wake_.Signal(); }

void TTourneyTableImpl::WaitStep() { wake_.WaitInSteps(kStepMs, kStepMs); }

// The hand's waits poll every 10 ms. A pass finds something to do only after
// a command, a player to seat, a chop update, a packet request or a stop, all
// of which wake the table, or when its caller's next moment (UpToMs) is due:
// while nothing is pending the step sleeps through the passes that would have
// found nothing, and the step after a pass that did work is a plain one.
void TTourneyTableImpl::WaitStep(int64_t UpToMs) {
  const bool quiet = !served_ && UpToMs > kStepMs && commandsQueued_.load(std::memory_order_acquire) == 0 &&
                     playersQueued_.load(std::memory_order_acquire) == 0 &&
                     !chopUpdatePosted_.load(std::memory_order_acquire) && !tablePacket_.Wanted() && !StopRequested();
  if (!quiet) {
    Clock().SleepMs(kStepMs);
    return;
  }
  wake_.WaitInSteps(UpToMs, kStepMs);
}

bool TTourneyTableImpl::OnTableThread() const {
  const std::thread::id id = threadId_.load(std::memory_order_acquire);
  return id == std::thread::id() || id == std::this_thread::get_id();
}

void TTourneyTableImpl::ServeQueues() {
  // Runs at every 10 ms step of every wait: a step with nothing to do reads
  // a few atomics and takes no lock.
  ServePacketRequest();
  served_ = false;
  if (chopUpdatePosted_.load(std::memory_order_acquire) && chopUpdatePosted_.exchange(false, std::memory_order_acq_rel)) {
    ICMChopUpdateNow();
    served_ = true;
  }
  // The count is read before each take: the last command's take is not
  // followed by one more lock to find the queue empty.
  while (commandsQueued_.load(std::memory_order_acquire) != 0 && ProcessPacket()) served_ = true;
  if (rebuysPending_.load(std::memory_order_acquire)) ExecuteRebuys();
  if (playersQueued_.load(std::memory_order_acquire) != 0)
    while (SeatQueuedPlayer()) served_ = true;
}

bool TTourneyTableImpl::Delay(int Milliseconds) {
  const int64_t start = Clock().NowMs();
  for (;;) {
    if (Closing()) return false;
    ServeQueues();
    WaitStep(std::max<int64_t>(Milliseconds - (Clock().NowMs() - start), kStepMs));
    if (Clock().NowMs() - start >= Milliseconds) return true;
  }
}

bool TTourneyTableImpl::SleepTicks(int Milliseconds) {
  TClock& clock = Clock();
  const int64_t start = clock.NowMs();
  for (;;) {
    if (Closing()) return false;
    ServePacketRequest();  // a watcher's table packet is not a command: served even here
    const int64_t left = Milliseconds - (clock.NowMs() - start);
    if (left <= 0) return true;
    if (!clock.IsReal()) {
      clock.SleepMs(kStepMs);
      continue;
    }
    // One wait for the rest of the time: a stop request wakes it at once,
    // so a table waiting out a break costs one wake-up per call, not ten.
    wake_.Wait(left);
  }
}

THandRun TTourneyTableImpl::RunState() const { return Closing() ? hrAbort : hrRunning; }

// ---- Commands -------------------------------------------------------------------------

void TTourneyTableImpl::QueueAdd(std::string_view Packet) {
  {
    std::lock_guard g(queueMu_);
    const size_t count = queueCount_;
    if (count >= kMaxTableQueue) {
      if (!queueDropLogged_) {
        queueDropLogged_ = true;
        LogData.AddError("Command queue full at " + tableID_ + ": command dropped");
      }
      return;
    }
    queueDropLogged_ = false;
    const size_t slots = queueSlots_.size();
    if (count == slots) {
      // Every slot taken: twice as many, the commands first in their order.
      std::vector<std::string> more(std::max<size_t>(8, 2 * slots));
      for (size_t k = 0; k < count; ++k) more[k].swap(queueSlots_[(queueFirst_ + k) % slots]);
      queueSlots_.swap(more);
      queueFirst_ = 0;
    }
    const size_t at = (queueFirst_ + count) % queueSlots_.size();
    queueSlots_[at].assign(Packet);
    queueCount_ = count + 1;
    commandsQueued_.store(queueCount_, std::memory_order_release);
  }
  Wake();
}

bool TTourneyTableImpl::QueueEmpty() const {
  std::lock_guard g(queueMu_);
  return queueCount_ == 0;
}

bool TTourneyTableImpl::QueueTake(std::string& Out) {
  std::lock_guard g(queueMu_);
  if (queueCount_ == 0) return false;
  Out.swap(queueSlots_[queueFirst_]);
  if (++queueFirst_ == queueSlots_.size()) queueFirst_ = 0;
  commandsQueued_.store(--queueCount_, std::memory_order_release);
  if (queueCount_ == 0 && queueSlots_.size() > 64) {
    std::vector<std::string>().swap(queueSlots_);
    queueFirst_ = 0;
  }
  return true;
}

std::string TTourneyTableImpl::QueueNext() {
  std::string s;
  if (!QueueTake(s)) s.clear();
  return s;
}

bool TTourneyTableImpl::ProcessPacket() {
  // The text is this command's while it runs (a command whose work waits
  // serves further ones meanwhile); its room is kept after.
  std::string cmd;
  cmd.swap(taken_);
  const bool took = QueueTake(cmd);
  if (took && !cmd.empty()) RunCommand(cmd);
  taken_.swap(cmd);
  return took;
}

void TTourneyTableImpl::RunCommand(const std::string& cmd) {
  using namespace table_command;
  // Pairs are parted by bars, and by line breaks in a text that has them:
  // such a text is read from a copy with its breaks made bars.
  std::string parted;
  std::string_view text = cmd;
  if (cmd.find('\n') != std::string::npos || cmd.find('\r') != std::string::npos) {
    parted = cmd;
    std::replace_if(parted.begin(), parted.end(), [](char C) { return C == '\r' || C == '\n'; }, '|');
    text = parted;
  }
  const TCommandPairs pairs(text);
  const std::string_view command = pairs.View(pnCommand);
  const std::string_view player = pairs.View(pnPlayer);
  // The click of every turn reads its values in place.
  if (command == "ButtonClick") {
    ProcessButtonClick(player, pairs.View(pnButton), pairs.View(pnAmount));
    return;
  }
  const std::string name(player);
  if (command == "Resign")
    ProcessResign(name);
  else if (command == "Rebuy")
    ProcessRebuy(name);
  else if (command == "AddOn")
    ProcessAddOn(name);
  else if (command == "EndBreak")
    ProcessEndBreak(name, pairs.Value(pnChecked));
  else if (command == "ICMChop")
    ProcessICMChop(name, pairs.Value(pnChecked));
  else if (command == "ICMChopSelect")
    ProcessICMChopSelect(name, pairs.Value(pnSelect));
  else if (command == "SitOut")
    ProcessSitOut(name, pairs.Value(pnBox), pairs.Value(pnChecked));
  else if (command == "Reconnect")
    ProcessReconnect(name);
}

// One load of each seat: balancing may clear a seat between two loads.
TTourneyPlayer* TTourneyTableImpl::FindSeat(std::string_view Player) const {
  auto same = [Player](const TTourneyPlayer* p) {
    return p && p->Player.size() == Player.size() && SameBytes(p->Player.data(), Player.data(), Player.size());
  };
  // A click comes nearly always from the seat on turn: that seat first (a
  // name sits at one seat of a tournament).
  if (hand_.Turn >= 1 && hand_.Turn <= seats_)
    if (TTourneyPlayer* p = SeatPlayer(hand_.Turn); same(p)) return p;
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s); same(p)) return p;
  return nullptr;
}

void TTourneyTableImpl::ProcessResign(const std::string& Player) {
  if (TTourneyPlayer* p = FindSeat(Player)) p->Resigned = true;
}
void TTourneyTableImpl::ProcessRebuy(const std::string& Player) {
  if (TTourneyPlayer* p = FindSeat(Player)) {
    p->Rebuy = "Yes";
    rebuysPending_.store(true, std::memory_order_release);
  }
}
void TTourneyTableImpl::ProcessAddOn(const std::string& Player) {
  if (TTourneyPlayer* p = FindSeat(Player)) p->AddOn = true;
}
void TTourneyTableImpl::ProcessSitOut(const std::string& Player, const std::string& Box, const std::string& Checked) {
  if (Box != "SitHand") return;
  if (TTourneyPlayer* p = FindSeat(Player)) p->SitoutNextHand = Checked == "Yes";
}

void TTourneyTableImpl::ProcessReconnect(const std::string& Player) {
  int n = 0;
  for (int s = 1; s <= seats_ && n == 0; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s); p && p->Player == Player) n = s;
  if (n == 0) return;
  TTourneyPlayer* p = SeatPlayer(n);
  // His cards first: stud shows its down cards 1, 2 and 7 in the first
  // three places.
  if (p->Cards[0] != kNoCard) {
    const THoleCards own = OwnCards(p->Cards, flags_.Is7Card);
    if (tap_) tap_->ECards(n, own, hand_.HandNumber);
    SendECards(p->Player, tableID_, kT, hand_.HandNumber, ECardValues(own), true);
  }
  if (p->SitoutStart != TDateTime{}) {
    TButtonsPacket b;
    b.Button2 = "Ready";
    Out().Buttons(n, b);
    Out().SitOut(n, false);
  } else {
    Out().SitOut(n, true);
    // The turn running resends his offer.
    if (hand_.Turn == n) p->Reconnect = true;
  }
}

// ---- Texts to the table ------------------------------------------------------------------

int TTourneyTableImpl::PlayerLang(const TTourneyPlayer& P) const {
  int l = P.Lang;
  if (l < 0) l = PlayerLanguage(P.Player);
  if (l < 0 || l >= kLanguageSlots) l = DefaultLanguage();
  return l;
}

int TTourneyTableImpl::PacketLang(int Seat) {
  const TTourneyPlayer* p = SeatPlayer(Seat);
  return p ? PlayerLang(*p) : DefaultLanguage();
}

void TTourneyTableImpl::SystemChatTexts(const TLangTexts& Texts) { Out().Chat(false, Texts, false); }

void TTourneyTableImpl::Chat(bool Dealer, const TLangTexts& Text, bool Chips, bool EmptyTitle) {
  // Dealer and system lines go to the watchers alone (never to the history
  // file): with nobody watching, nothing is built.
  if (!AnyTableWatchers()) return;
  TLangTexts names;
  if (!EmptyTitle) LangVarToArray(names, Dealer ? lkReservedDealer : lkReservedSystem);
  const std::string color = Dealer ? Setting::ChatColorDealer.sValue() : Setting::ChatColorSystem.sValue();
  SendChat(tableID_, kT, color, Chips, Text, names, "");
}

void TTourneyTableImpl::SendHistoryLine(const TLangTexts& Texts) {
  if (AnyTableWatchers()) ::SendHistory(tableID_, kT, GetHandNumber(), Texts);
  HandHistory(Texts[0]);
}

void TTourneyTableImpl::History(const std::array<std::vector<std::string>, kLanguageSlots>& Lines,
                                const std::string& /*HandNumber*/) {
  SendHistory(Lines);
}

void TTourneyTableImpl::SendHistory(const std::array<std::vector<std::string>, kLanguageSlots>& Lists) {
  if (!Watched()) return;  // the watchers' history panel only (the file is written apart)
  TLangTexts texts;
  for (size_t slot = 0; slot < Lists.size(); ++slot) {
    std::string t;
    for (const auto& l : Lists[slot]) t += l + "\r\n";
    texts[slot] = std::move(t);
  }
  ::SendHistory(tableID_, kT, GetHandNumber(), texts);
}

void TTourneyTableImpl::SendAddOnMessages() {
  const std::string chips = std::to_string(tourney_.AddOnChips());
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s))
      SendMessageAddon(p->Player, tableID_, kT, LangText(lkMessageAddOn, PlayerLang(*p), {chips}));
}

void TTourneyTableImpl::ICMChopUpdate() {
  // The refresh writes seat fields: another thread (the tournament opening
  // the offer) posts it to the table's thread, which runs it at its next pass.
  if (OnTableThread()) {
    ICMChopUpdateNow();
    return;
  }
  chopUpdatePosted_.store(true, std::memory_order_release);
  Wake();
}
