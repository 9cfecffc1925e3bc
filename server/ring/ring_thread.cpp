// The ring table's thread "DV_Ring (<GameID>)" and everything it runs: the
// table loop, the wait that executes queued commands (Delay), the command
// queue, the table resets and the close.
//
// Threads: one detached thread per started table. It takes an opened hold on
// its table before it starts and drops it as its very last act, so a table
// deleted from RingGameList meanwhile is freed by the thread. A global count
// of running table threads lets the service stop wait for every close.
//
// Waiting: a table with somebody seated waits in steps of at most 10 ms, so
// its commands run at the engine's waiting points as the rules pace them. A
// table with nobody seated has nothing that time can change; it waits until
// QueueAdd or a status change signals it (or the wait ends), so an idle
// table costs no CPU while a command still runs at once.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/threads/threads.h"
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/ring/ring_command_observer.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_table.h"
#include "server/ring/same_bytes.h"
#include "shared/text_case.h"

namespace {

// Never destroyed: a detached table thread may still be leaving them while
// the process exits.
std::mutex& ThreadsMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::condition_variable& ThreadsCv() {
  static auto* cv = new std::condition_variable;
  return *cv;
}
constexpr int64_t kIdleWaitMs = 5000;
// How often a table whose crash file waits for the accounts writer looks
// again (the writer commits within a few of these).
constexpr int64_t kTidyStepMs = 50;
// How long a closing table waits for its refunds to be written before it
// deletes its crash file (it keeps the file when they are not).
constexpr int kCloseFlushMs = 5000;

int& ThreadsRunning() {
  static int n = 0;
  return n;
}

std::string OneLine(std::string text) {
  for (size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;) {
    size_t end = text.find_first_not_of("\r\n", at);
    text.replace(at, (end == std::string::npos ? text.size() : end) - at, " - ");
    at += 3;
  }
  return text;
}

std::mutex& ObserverMutex() {
  static std::mutex m;
  return m;
}
TRingCommandObserver& Observer() {
  static TRingCommandObserver o;
  return o;
}
// Whether an observer is installed: a table's every command reads it
// without the mutex (there is none outside tests and benchmarks).
std::atomic<bool> observed{false};

}  // namespace

void SetRingCommandObserver(TRingCommandObserver Fn) {
  std::lock_guard<std::mutex> g(ObserverMutex());
  observed.store(static_cast<bool>(Fn), std::memory_order_release);
  Observer() = std::move(Fn);
}

int RunningRingThreads() {
  std::lock_guard<std::mutex> g(ThreadsMutex());
  return ThreadsRunning();
}

void WaitRingGamesClosed(int TimeoutMs) {
  std::unique_lock<std::mutex> g(ThreadsMutex());
  ThreadsCv().wait_for(g, std::chrono::milliseconds(std::max(0, TimeoutMs)), [] { return ThreadsRunning() == 0; });
}

// ---- Wake signal -------------------------------------------------------------------

void TRingGame::SignalWake() { wake_.Signal(); }

// Any signal since the last wake ended returns at once: none is lost between
// a look at the queue and this wait.
void TRingGame::WaitWake(int64_t Ms) { wake_.Wait(Ms); }

bool TRingGame::Idle() const {
  TReadGuard g(Lock);
  // A waiting list is served one seat per poll, so it keeps the table awake.
  if (!QueueEmpty() || Waiting.Count() > 0) return false;
  for (int s = 1; s <= FSeats; ++s)
    if (seatView_[static_cast<size_t>(s)].Status != ssEmpty) return false;
  return true;
}

// ---- The thread ----------------------------------------------------------------------

void TRingGame::StartTableThread() {
  {
    std::lock_guard<std::mutex> g(ThreadsMutex());
    ++ThreadsRunning();
  }
  std::thread([this] { ThreadBody(); }).detach();
}

void TRingGame::ThreadBody() {
  const std::string id = GameID();
  idleJitterMs_ = static_cast<int64_t>(std::hash<std::string>{}(id) % 1000);
  tableThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  NameThread("DV_Ring (" + id + ")");
  try {
    UpdatePackets();
    auto playing = [this] {
      TRingStatus st = GameStatus();
      return st == rsPaused || st == rsRunning || st == rsWaiting;
    };
    while (playing()) {
      ServePacketRequest();
      const std::string handBefore = Hand.HandNumber;  // each hand dealt draws a new one
      PlayHand();
      TidyCrashFile();
      if (!playing()) break;
      // Nothing that time alone changes happens at a table without players:
      // it sleeps until a command, a status change or a packet reader
      // signals it. Tables started together (the auto start) would wake
      // together: each sleeps a little longer or shorter by its own number.
      ServePacketRequest();
      if (Idle()) {
        // The last player's leave may still wait for its booking before the
        // file can go: the file is tidied as soon as the writer committed it,
        // not after the idle sleep.
        WaitWake(CrashFileOwed() ? kTidyStepMs : kIdleWaitMs + idleJitterMs_);
      } else {
        Clock().SleepMs(25);
        // Players but no hand (too few of them ready): what the next pass
        // could find comes with a command, a seat or a status change, which
        // wake the table; the clock's own steps (a reservation's or a
        // sit-out's end, the idle refresh) are seconds and minutes apart.
        if (Hand.HandNumber == handBefore) WaitStep(THandHost::kPausedStepMs);
      }
    }
  } catch (const std::exception& e) {
    std::string msg = e.what();
    LogData.AddError("Ring game error for " + id + ": " + msg);
    LogData.AddError("Ring game error stack trace 7.19: " + OneLine(CurrentCallStack()));
    QueueCallback(TCallbackEvent("RingGameError").Add("Name", id).Add("Error", msg));
  } catch (...) {
    LogData.AddError("Ring game error for " + id + ": unknown exception");
    LogData.AddError("Ring game error stack trace 7.19: " + OneLine(CurrentCallStack()));
    QueueCallback(TCallbackEvent("RingGameError").Add("Name", id).Add("Error", "unknown exception"));
  }
  try {
    CloseTable();
  } catch (const std::exception& e) {
    LogData.AddError("Error closing ring game " + id + ": " + e.what());
    LogData.AddError("Ring game close stack trace 7.19: " + OneLine(CurrentCallStack()));
  } catch (...) {
    LogData.AddError("Error closing ring game " + id + ": unknown exception");
    LogData.AddError("Ring game close stack trace 7.19: " + OneLine(CurrentCallStack()));
  }
  // A packet reader waiting now is served here, before threadRunning_ turns
  // false (a test that owns its table destroys it as soon as it sees that);
  // one arriving from here on waits out the bound and builds in place, and
  // one that does not wait builds in place at once.
  ServePacketRequest();
  tablePacket_.OwnerEnded([this] { WriteTablePacket(); });
  ForgetThreadName();
  tableThread_.store(std::thread::id(), std::memory_order_relaxed);
  threadRunning_.store(false, std::memory_order_release);
  // The thread's hold is its last use of the table.
  if (ReleaseAndFree()) delete this;
  std::lock_guard<std::mutex> g(ThreadsMutex());
  --ThreadsRunning();
  ThreadsCv().notify_all();
}

// ---- One pass -------------------------------------------------------------------------

bool TRingGame::HandPrologue() {
  // Day roll-over: the next hand-history line opens the new day's file.
  std::string today = DateTimeText(10, Clock().Wall());
  if (today != HHDate()) {
    SetHHDate(today);
    CloseHHFile();
  }
  if (IsMixedGame() && Hand.MixedHandCount > 0 && Players() == 0) ResetGameRotation();
  if (PauseAfter()) {
    SetPauseAfter(false);
    SetGameStatus(rsPaused);
    TLangTexts text;
    LangFillArray(text, lkDealerGamePaused, {});
    RingSends()->SendChat(GameID(), true, text);
    TableBanners();
    GuiRefresh();
  }
  return true;
}

void TRingGame::ResetGameRotation() {
  Hand.MixedHandCount = 0;
  Hand.GameListIndex = 0;
  Hand.MixedChooser = 0;
  SetGameListIndex(0);
  TableBanners();
  TableGame();
}

void TRingGame::PlayHand() {
  // A table that already went to waiting with nobody seated and nothing
  // queued has no hand to look for: its pass is the waiting steps alone.
  if (Idle() && Hand.TableHandNumber == 0 && GameStatus() != rsRunning) {
    if (HandPrologue()) Delay(100);
    return;
  }
  // Seats written between passes (a test's, a benchmark's) are compared at
  // the hand's first table packet.
  seatViewStale_ = true;
  Engine.PlayHand();
  PublishSeats();
}

bool TRingGame::Delay(int Ms) {
  while (GameStatus() == rsPaused) {
    ProcessQueue();
    WaitStep(Idle() ? kIdleWaitMs : kPausedStepMs);
  }
  // With nobody seated and nothing queued nobody watches the pacing: the
  // wait ends at once and the thread's idle sleep takes over.
  if (Idle()) return GameStatus() > rsCloseNow;
  const int64_t start = Clock().NowMs();
  while (GameStatus() > rsCloseNow) {
    ProcessQueue();
    int64_t left = Ms - (Clock().NowMs() - start);
    if (left <= 0) break;
    WaitStep(left);
  }
  return GameStatus() > rsCloseNow;
}

// A hand's waits poll every 10 ms. A pass finds something to do only after a
// command, a status change, a waiting-list entry or when its caller's next
// moment (UpToMs) is due; commands and status changes signal the table, so
// while nothing else is pending the step sleeps through the passes that would
// have found nothing. That keeps a table at about one wake a second instead
// of a hundred while a player thinks, and answers a command at once.
void TRingGame::WaitStep(int64_t UpToMs) {
  // A file held back for the writer is saved at the waits' steps
  // (ExecuteRebuys): they stay short until it is.
  if (crashDeferred_) UpToMs = std::min(UpToMs, kTidyStepMs);
  // Commands were just served: the caller looks at their effects at once
  // and comes back, and the wait after that is a quiet one. Sleeping a step
  // here would cost every answer at every table one more wake-up. A test
  // clock keeps its 10 ms steps (its tests count on them).
  if (queueWorked_ && Clock().IsReal()) {
    queueWorked_ = false;
    return;
  }
  const bool quiet = !queueWorked_ && UpToMs > 10 && QueueEmpty() &&
                     waitingCount_.load(std::memory_order_acquire) == 0 && !tablePacket_.Wanted() &&
                     !seatPacketsAsked_.load(std::memory_order_acquire);
  if (!quiet) {
    Clock().SleepMs(10);
    return;
  }
  wake_.WaitInSteps(UpToMs, 10);
}

// ---- Queue ----------------------------------------------------------------------------

void TRingGame::QueueAdd(std::string_view Packet) {
  bool dropped = false;
  {
    std::lock_guard<std::mutex> g(queueMu_);
    const size_t n = queued_.load(std::memory_order_relaxed);
    if (n >= kRingQueueMax) {
      if (queueDropNoted_) return;
      queueDropNoted_ = dropped = true;
    } else {
      if (n == queueRing_.size()) {
        // A full ring: a larger one with the texts in their order from its start.
        std::vector<std::string> grown(std::max<size_t>(8, 2 * n));
        for (size_t i = 0; i < n; ++i) grown[i].swap(queueRing_[(queueHead_ + i) % n]);
        queueRing_.swap(grown);
        queueHead_ = 0;
      }
      size_t at = queueHead_ + n;
      if (at >= queueRing_.size()) at -= queueRing_.size();
      queueRing_[at].assign(Packet);
      queued_.store(n + 1, std::memory_order_release);
    }
  }
  if (dropped) {
    LogData.AddError("Ring game " + GameID() + ": command queue full (" + std::to_string(kRingQueueMax) +
                     " commands), commands dropped");
    return;
  }
  SignalWake();
}

bool TRingGame::QueueEmpty() const { return queued_.load(std::memory_order_acquire) == 0; }

int TRingGame::QueueCount() const { return static_cast<int>(queued_.load(std::memory_order_acquire)); }

bool TRingGame::QueueTake(std::string& Into) {
  std::lock_guard<std::mutex> g(queueMu_);
  const size_t n = queued_.load(std::memory_order_relaxed);
  if (n == 0) return false;
  Into.swap(queueRing_[queueHead_]);
  if (++queueHead_ == queueRing_.size()) queueHead_ = 0;
  queued_.store(n - 1, std::memory_order_release);
  if (n == 1) {
    // A drained queue notes the next overflow again; a ring a flood grew
    // is let go.
    queueDropNoted_ = false;
    if (queueRing_.size() > 64) {
      std::vector<std::string>().swap(queueRing_);
      queueHead_ = 0;
    }
  }
  return true;
}

std::string TRingGame::QueueNext() {
  std::string p;
  if (!QueueTake(p)) p.clear();
  return p;
}

void TRingGame::ProcessQueue() {
  ServePacketRequest();
  queueWorked_ = false;
  while (!QueueEmpty()) {
    // The text is the command's own while it runs (a command whose work
    // waits takes further ones meanwhile); its capacity is kept after.
    std::string p;
    p.swap(taken_);
    const bool run = QueueTake(p) && !p.empty();
    if (run) {
      queueWorked_ = true;
      ProcessPacket(p);
    }
    taken_.swap(p);
    if (!run) break;
  }
  ProcessWaitingList();
  ExecuteRebuys();
}

void TRingGame::ProcessPacket(const std::string& Packet) {
  if (observed.load(std::memory_order_acquire)) {
    TRingCommandObserver fn;
    {
      std::lock_guard<std::mutex> g(ObserverMutex());
      fn = Observer();
    }
    if (fn) fn(*this, Packet);
  }
  DispatchCommand(Packet);
}

// ---- Resets ----------------------------------------------------------------------------

void TRingGame::ClearSeat(int SeatNo) { Engine.ClearSeat(SeatNo); }

void TRingGame::ClearSummary(int SeatNo) { ClearSummaryRec(Seat[static_cast<size_t>(SeatNo)].Summary); }

void TRingGame::ClearVacated() { ::ClearVacated(Hand); }

void TRingGame::ResetTable() {
  Engine.ResetTable();
  // Seats beyond the count in use (a count lowered since) are cleared too.
  for (int s = Seats() + 1; s <= kMaxSeats; ++s) ClearSeat(s);
}

// ---- Refunds and the close --------------------------------------------------------------

std::vector<std::pair<std::string, TMoney>> TRingGame::VoidRefunds() const {
  std::vector<std::pair<std::string, TMoney>> out;
  // Every pair of a full table's names is compared after every hand (the
  // crash file): ASCII names without the case folding's call.
  auto add = [&out](const std::string& name, TMoney amount) {
    for (auto& [n, a] : out)
      if (SameName(n, name)) {
        a += amount;
        return;
      }
    out.emplace_back(name, amount);
  };
  // Once the last pot is paid the hand is over for the money: each seat
  // holds its stack after the award (and what it added since), and those
  // who left took theirs, their chips in the pots paid to the winners.
  const bool paid = Hand.PotsPaid;
  const int seats = Seats();
  for (int s = 1; s <= seats; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    if (seat.Player.empty() || seat.Status == ssEmpty) continue;
    // During a hand the hand is void: the stack it began with plus what was
    // added to it since; between hands the stack.
    add(seat.Player, seat.LastChips > 0 && !paid ? seat.LastChips + seat.Added : seat.Chips);
  }
  for (int s = 1; s <= kMaxSeats && !paid; ++s) {
    const TVacated& v = Hand.Vacated[static_cast<size_t>(s)];
    if (v.Player.empty()) continue;
    TMoney inPots = 0;
    for (int k = 1; k <= kPotSlots; ++k) inPots += v.PotChips[static_cast<size_t>(k)];
    if (inPots > 0) add(v.Player, inPots);
  }
  return out;
}

void TRingGame::CloseTable() {
  struct Leave {
    std::string Player;
    TMoney Amount = 0, Net = 0;
  };
  std::string id;
  bool primary;
  std::vector<std::string> waiters;
  {
    TWriteGuard g(Lock);
    id = FGameID;
    primary = FPrimaryCurrency;
    for (size_t i = 0; i < Waiting.Count(); ++i) waiters.push_back(Waiting.Names(i));
    Waiting.Clear();
    waitingCount_.store(0, std::memory_order_release);
    for (const std::string& w : waiters) KeepSeatIndexLocked(w);
    RatholeList.Clear();
  }
  std::map<std::string, TMoney> nets;
  for (int s = 1; s <= kMaxSeats; ++s)
    if (!Seat[static_cast<size_t>(s)].Player.empty())
      nets[FoldCase(Seat[static_cast<size_t>(s)].Player)] = Seat[static_cast<size_t>(s)].Net;

  // The whole close is one booking: every seat's refund, the rake of the
  // hands whose file never reached the disk, and the mark "-" + player of
  // each seat paid (recovery reads him as settled, whatever line the file on
  // disk shows). The file may be older than the award, hands older even
  // while a buy-in waited for the writer: refunds booked one by one against
  // it would leave a stop in between paying some players the award and the
  // others the file. One transaction leaves the file and its older marks
  // (nothing of the close) or every player settled, the rakes booked.
  std::vector<Leave> leaves;
  std::vector<std::string> kept;
  const std::string crashFile = CrashFileName();
  // Read before the booking: a file still in play after CrashRecovery went
  // off is closed as one kept (its marks, the wait for the writer).
  const bool filed = CrashKept() && !crashFile.empty();
  const TCloseBooking booking = BookClose(id, primary, kept);
  for (const auto& [player, amount] : booking.Paid) {
    auto net = nets.find(FoldCase(player));
    leaves.push_back({player, amount, net == nets.end() ? 0 : net->second});
  }
  // An earlier close not yet known written (the table opened again
  // meanwhile) holds the file on disk just as well, and so does a seat's
  // move not yet committed: the file on disk still shows that player as he
  // was before it, and only that line pays him if the move never lands.
  const bool movesPending = std::any_of(CrashSeatMarks.begin(), CrashSeatMarks.end(), [](const TCrashSeatMark& m) {
    return !AccountsManager.Committed(m.BookSeq);
  });
  const bool pending =
      booking.Queued || (closeSeq_ != 0 && !AccountsManager.Committed(closeSeq_)) || movesPending;
  // A close Accounts.db took nothing of settles nobody: the file on disk,
  // every line of it, is all that pays the next start.
  const bool written = !filed || (!booking.Refused && (!pending || AccountsManager.FlushAndWait(kCloseFlushMs)));
  if (!written) {
    // Left for the next start: the file as it is on disk, and the close's
    // booking, which recovery finds written (everybody settled) or not (the
    // file and the marks before it pay).
    if (booking.Queued) closeSeq_ = booking.Seq;
    const std::string what = booking.Refused ? std::string("Accounts.db takes no booking")
                             : !booking.Text.empty() ? booking.Text
                             : closeSeq_ != 0      ? std::string("the booking of its earlier close")
                                                   : std::string("the bookings of its seats' moves");
    LogData.AddError("Ring game " + id + ": its close is not known written to Accounts.db (" + what + "); " +
                     CrashFileOnDisk(crashFile));
  } else if (!kept.empty()) {
    closeSeq_ = 0;
    KeepCrashLines(kept);
    LogData.AddError("Ring game " + id + ": crash file " + crashFile + " kept for " + std::to_string(kept.size()) +
                     " unpaid players");
  }

  // Packets and callbacks after the lock. A table that dealt hands since it
  // started reports its stop however it closes (now, in the middle of a
  // hand, or after one), before its players' leaves.
  if (Hand.TableHandNumber > 0) {
    GameStopped();
    Hand.TableHandNumber = 0;
  }
  auto sends = RingSends();
  for (const auto& w : waiters) {
    sends->SendTablesWaitingRemove(w, id);
    QueueCallback(TCallbackEvent("RingGameWait").Add("Name", id).Add("Player", w).Add("Action", "Leave"));
  }
  for (const auto& l : leaves) {
    sends->SendTablesSittingRemove(l.Player, id);
    QueueCallback(TCallbackEvent("RingGameLeave")
                      .Add("Name", id)
                      .Add("Player", l.Player)
                      .Add("Amount", CurrToText(l.Amount))
                      .Add("Net", CurrToText(l.Net))
                      .Add("Expired", "No"));
  }

  ResetTable();
  awardUnsaved_ = false;
  leavesHeld_ = false;
  if (written && kept.empty()) {
    closeSeq_ = 0;
    DeleteCrashFile();
  }

  if (GameStatus() == rsCloseNow) {
    TLangTexts text;
    LangFillArray(text, lkDealerHandCancelled, {});
    sends->SendChat(id, true, text);
    bool open;
    {
      TReadGuard g(Lock);
      open = hhFile_.IsOpen();
    }
    if (open) {
      HandHistory("Table closed - " + DateTimeText(19, Clock().Wall()));
      HandHistory("");
    }
  }
  TLangTexts text;
  LangFillArray(text, lkDealerThisTableClose, {});
  sends->SendChat(id, true, text);

  SetGameStatus(rsClosed);
  RingGameUpdateQueue.QueueAdd("Ref", id);
  PublishSeats();
  SetLobbyPacket();
  SetPlayerPacket();
  SetWaitPacket();
  SetBalancePacket();
  SetTablePacket();
  sends->SendTable(id, true);
  sends->RefreshRingGameList();
  CloseHHFile();
}
