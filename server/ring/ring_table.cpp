// TRingGame: creation, the locked settings and run-time properties, start
// and stop, the seat queries, the game words and the stud helpers. The
// thread and its waits are in ring_thread.cpp, the packets in
// ring_packets.cpp, the files in ring_files.cpp.
#include "server/ring/ring_table.h"

#include "server/ring/hand_engine.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "server/core/clock.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/game_types.h"
#include "server/core/global_var.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/players/session/ring_seat_index.h"
#include "server/ring/hand_eval_high.h"
#include "server/ring/ring_sends.h"
#include "server/ring/ring_settings.h"
#include "server/ring/same_bytes.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

// Keeps a ring table's settings and status under one lock, starts and stops its thread through the
// status, and answers other threads' questions about seats and games. Setters correct a value
// under the write lock, then log or wake the table once the lock is released. StartGame fixes the
// values that hold for one opening and launches the thread. That thread works on Seat and Hand
// without the lock and copies what others may see through PublishSeats, which the seat queries
// read. The game words and the stakes derive from the name CurrentGameLocked picks.
TRingGame::TRingGame(const std::string& ID, const std::string& Source) {
  FAutoStart = true;
  FBankClock = 60;
  FSmallBlind = WholeMoney(10);
  FBigBlind = WholeMoney(20);
  FBuyInMin = WholeMoney(400);
  FBuyInDef = WholeMoney(1200);
  FBuyInMax = WholeMoney(2000);
  FCapLimit = 0;
  FSmallestChip = WholeMoney(1);
  FSeats = 10;
  FTurnClock = 30;
  FGameType = "No Limit Hold'em";
  FGameID = ID;
  FGameStatus = rsClosed;
  FHHDate = DateTimeText(10, Clock().Wall());
  // The rotation starts as the game type alone, so index 0 names a game even before SetMixedList
  // is called.
  GameList.push_back(FGameType);
  FGameListIndex = 0;
  // Cards are numbered from 1, so the full deck holds 1 to 52 in order.
  for (int i = 0; i < 52; ++i) Hand.Deck[static_cast<size_t>(i)] = i + 1;
  // The short deck holds the 36 highest card numbers: index 0 gets 17 and index 35 gets 52.
  for (int i = 0; i < 36; ++i) Hand.Deck6[static_cast<size_t>(i)] = i + 17;
  for (int s = 1; s <= kMaxSeats; ++s) ClearSeat(s);
  ClearVacated();
  if (!Source.empty()) LogData.AddEvent("Table", ID + " created (" + Source + ")");
}

TRingGame::~TRingGame() { CloseHHFile(); }

// ---- Settings ----------------------------------------------------------------------

#define DV_RING_GET(T, N)        \
  T TRingGame::N() const {       \
    TReadGuard g(Lock);          \
    return F##N;                 \
  }
// A generated setter only stores: it neither checks a range, nor logs, nor wakes the table. A
// property that needs any of these has its setter written out below.
#define DV_RING_SET(T, N)              \
  void TRingGame::Set##N(T Value) {    \
    {                                  \
      TWriteGuard g(Lock);             \
      F##N = Value;                    \
    }                                  \
  }
#define DV_RING_BOOL(N) DV_RING_GET(bool, N) DV_RING_SET(bool, N)
#define DV_RING_INT(N) DV_RING_GET(int, N) DV_RING_SET(int, N)
#define DV_RING_MONEY(N) DV_RING_GET(TMoney, N) DV_RING_SET(TMoney, N)
#define DV_RING_TEXT(N) DV_RING_GET(std::string, N) DV_RING_SET(const std::string&, N)
#include "server/ring/ring_table_props.inc"
DV_RING_GET(std::string, GameID)
DV_RING_SET(const std::string&, GameID)
DV_RING_GET(std::string, Password)
DV_RING_SET(const std::string&, Password)
DV_RING_GET(std::string, MixedList)
DV_RING_GET(std::string, GameType)
int TRingGame::Seats() const { return FSeats.load(std::memory_order_acquire); }
// StartMin and SmallestChip get only their getters here, because their setters correct the value
// first. MinChip has no setter at all: StartGame copies it from SmallestChip.
DV_RING_GET(int, StartMin)
DV_RING_GET(TMoney, SmallestChip)
DV_RING_GET(TMoney, MinChip)
DV_RING_GET(TRakeArray, RakePercent)
DV_RING_SET(const TRakeArray&, RakePercent)
DV_RING_GET(TRakeArray, RakeCap)
DV_RING_SET(const TRakeArray&, RakeCap)
TRingStatus TRingGame::GameStatus() const { return FGameStatus.load(std::memory_order_acquire); }
DV_RING_GET(std::string, GraphicID)
DV_RING_SET(const std::string&, GraphicID)
DV_RING_GET(std::string, HHDate)
DV_RING_SET(const std::string&, HHDate)
DV_RING_GET(bool, PauseAfter)
DV_RING_GET(int, GameListIndex)
DV_RING_SET(int, GameListIndex)
#undef DV_RING_BOOL
#undef DV_RING_INT
#undef DV_RING_MONEY
#undef DV_RING_TEXT
#undef DV_RING_GET
#undef DV_RING_SET

void TRingGame::SetMixedList(const std::string& Value) {
  TWriteGuard g(Lock);
  FMixedList = Value;
  GameList.clear();
  size_t start = 0;
  // The condition only guards against an empty text; the loop ends at the break after the last
  // item. With "A, B" the first pass finds the separator at 1, takes "A" and moves start to 3; the
  // second finds none, takes "B" and stops.
  while (!Value.empty()) {
    size_t at = Value.find(", ", start);
    std::string item = Value.substr(start, at == std::string::npos ? std::string::npos : at - start);
    // Empty items are dropped, so a trailing ", " adds no nameless game to the rotation.
    if (!item.empty()) GameList.push_back(item);
    if (at == std::string::npos) break;
    start = at + 2;
  }
  // GameList keeps at least one entry, even for a text made of separators only.
  if (GameList.empty()) GameList.push_back(FGameType);
  // The old index may lie past the end of the new list, so the rotation starts over.
  FGameListIndex = 0;
}

// With a rotation set, GameList stays as it is. CurrentGameLocked consults it only while the game
// type begins with "Mixed"; any other type is itself the game dealt.
void TRingGame::SetGameType(const std::string& Value) {
  TWriteGuard g(Lock);
  FGameType = Value;
  // A table without a rotation deals its game type.
  if (FMixedList.empty()) GameList.assign(1, Value);
}

void TRingGame::SetSeats(int Value) {
  // Filled under the lock and logged after it is released, so that the error log is not entered
  // while Lock is held.
  std::string note;
  {
    TWriteGuard g(Lock);
    int v = std::clamp(Value, 2, kMaxSeats);
    if (v != Value) note = "Ring game " + FGameID + ": Seats " + std::to_string(Value) + " out of range, set to " + std::to_string(v);
    FSeats = v;
    // Keeps StartMin within 2..Seats: with StartMin 8, lowering the seats to 6 makes it 6. Raising
    // the seats again does not bring the 8 back.
    if (FStartMin > v) FStartMin = v;
    // The packet is built from the seats on the table's own thread, so a setter on another thread
    // corrects just this line in place. Without a Seats line in the cache there is nothing to
    // correct.
    int at = TablePacketList.IndexOfName("Seats");
    if (at >= 0) TablePacketList[static_cast<size_t>(at)] = "Seats=" + std::to_string(v);
  }
  if (!note.empty()) LogData.AddError(note);
}

void TRingGame::SetStartMin(int Value) {
  std::string note;
  {
    TWriteGuard g(Lock);
    // The upper bound is the present seat count, so Seats must be set before StartMin when both
    // change. SetSeats keeps that count at 2 or more, as std::clamp needs a lower bound no greater
    // than the upper one.
    int v = std::clamp(Value, 2, FSeats.load());
    if (v != Value) note = "Ring game " + FGameID + ": StartMin " + std::to_string(Value) + " out of range, set to " + std::to_string(v);
    FStartMin = v;
  }
  if (!note.empty()) LogData.AddError(note);
}

void TRingGame::SetSmallestChip(TMoney Value) {
  std::string note;
  {
    TWriteGuard g(Lock);
    if (Value <= 0) {
      // The note is composed before Value is replaced, so it quotes the amount that was refused.
      note = "Ring game " + FGameID + ": SmallestChip " + CurrToText(Value) + " is not above 0, set to 1";
      Value = WholeMoney(1);
    }
    // A running table goes on with FMinChip, its copy from the start; the new value reaches that
    // copy at the next StartGame.
    FSmallestChip = Value;
  }
  if (!note.empty()) LogData.AddError(note);
}

void TRingGame::SetPauseAfter(bool Value) {
  {
    TWriteGuard g(Lock);
    FPauseAfter = Value;
  }
  // Signalled after the write lock is released, so the woken thread can read the new value without
  // waiting for this one.
  SignalWake();
}

void TRingGame::SetGameStatus(TRingStatus Value) {
  {
    TWriteGuard g(Lock);
    FGameStatus = Value;
  }
  SignalWake();
}

bool TRingGame::CompareSetGameStatus(TRingStatus Expected, TRingStatus Value) {
  {
    TWriteGuard g(Lock);
    // Nothing changed, so the table is not woken and the caller learns that its expectation was
    // out of date.
    if (FGameStatus != Expected) return false;
    FGameStatus = Value;
  }
  SignalWake();
  return true;
}

bool TRingGame::StartByCode() {
  {
    // Checked and set under one write lock: two codes entered at once start
    // the table once, and a table closed meanwhile is not revived.
    TWriteGuard g(Lock);
    if (FGameStatus != rsWaiting) return false;
    FGameStatus = rsRunning;
  }
  SignalWake();
  GuiRefresh();  // the console's grid shows the new status, as for the engine's own start
  return true;
}

// ---- Start and stop ----------------------------------------------------------------

void TRingGame::StartGame(std::string_view Source) {
  // The thread's own hold on the table, released as the thread ends; a table
  // already removed from its list is not started again. Taken before the
  // table's lock: the hold's mutex never nests inside it.
  if (!OpenObj()) return;
  // Copied under the lock, for the log line and the table broadcast that follow its release.
  std::string id;
  bool started = false;
  {
    TWriteGuard g(Lock);
    // Both tests are needed: the status may already read closed while the previous thread is still
    // finishing, and a second thread would then share Seat and Hand with it.
    if (FGameStatus == rsClosed && !threadRunning_.load(std::memory_order_acquire)) {
      std::string folder = GlobalVar.DataFolder() + "CrashProtect/";
      std::error_code ec;
      // The error_code overload does not throw on a file system error, so a folder that cannot be
      // created does not stop the table from opening.
      std::filesystem::create_directories(folder, ec);
      // The currency prefix and the escaped table name make up the file's name; escaping is needed
      // because a GameID may hold characters a file name cannot.
      CrashFile = folder + "Ring-" + (FPrimaryCurrency ? "P-" : "S-") + FileNameEscape(FGameID) + ".dat";
      // The chip is fixed for this opening, in the table's own copy and in the hand's, so a later
      // edit of SmallestChip does not change the chip under a running game.
      FMinChip = FSmallestChip;
      FGraphicID = GlobalVar.TableID();
      Hand.MinChip = FMinChip;
      // MixedHands of 0 or less means one hand per seat: 0 at a table of 9 seats gives a cap of 9.
      Hand.MixCap = FMixedHands > 0 ? FMixedHands : FSeats.load();
      // The table's thread picks its game by the hand's own index, so that index must begin where
      // the published one stands.
      Hand.GameListIndex = FGameListIndex;
      FGameStatus = rsRunning;
      id = FGameID;
      tablePacket_.OwnerStarted();
      // Set under the write lock, before the thread exists, so a second StartGame arriving now
      // fails the test above and starts no second thread.
      threadRunning_.store(true, std::memory_order_release);
      started = true;
    }
  }
  if (!started) {
    // The caller's own hold keeps the table alive past this release.
    ReleaseAndFree();
    return;
  }
  StartTableThread();
  LogData.AddEvent("Table", id + " opened (" + std::string(Source) + ")");
  RingSends()->SendTable(id, false);
}

void TRingGame::StopGameAfterHand(const std::string& Source) {
  std::string id;
  {
    TWriteGuard g(Lock);
    // A status ordered at or below rsCloseNow stays as it is, so this request cannot soften an
    // immediate close into one that waits for the hand.
    if (FGameStatus <= rsCloseNow) return;
    FGameStatus = rsCloseHand;
    id = FGameID;
  }
  SignalWake();
  LogData.AddEvent("Table", id + " CloseAfterHand (" + Source + ")");
  GuiRefresh();  // the grid shows the closing status
}

void TRingGame::StopGameNow(std::string_view Source) {
  std::string id;
  {
    TWriteGuard g(Lock);
    // A repeated call finds rsCloseNow already set and returns here, without a second log entry or
    // wake.
    if (FGameStatus <= rsCloseNow) return;
    FGameStatus = rsCloseNow;
    id = FGameID;
  }
  SignalWake();
  LogData.AddEvent("Table", id + " CloseNow (" + std::string(Source) + ")");
  GuiRefresh();  // the grid shows the closing status
}

// ---- Seat queries ------------------------------------------------------------------

bool TRingGame::FullTable() const {
  TReadGuard g(Lock);
  // Only the seats in use count, not the ten the array can hold. A reserved seat is not empty, so
  // it helps to fill the table.
  for (int s = 1; s <= FSeats; ++s)
    if (seatView_[static_cast<size_t>(s)].Status == ssEmpty) return false;
  return true;
}

int TRingGame::Players() const {
  TReadGuard g(Lock);
  int n = 0;
  // Reserved seats are counted too, although PlayerToSeat does not find a player in one.
  for (int s = 1; s <= FSeats; ++s)
    if (seatView_[static_cast<size_t>(s)].Status != ssEmpty) ++n;
  return n;
}

int TRingGame::PlayersReady() const {
  TReadGuard g(Lock);
  int n = 0;
  for (int s = 1; s <= FSeats; ++s) {
    auto st = seatView_[static_cast<size_t>(s)].Status;
    // Only ssSkip and ssPlaying count as ready; a seat in another state is occupied but left out.
    if (st == ssSkip || st == ssPlaying) ++n;
  }
  return n;
}

int TRingGame::PlayerToSeat(std::string_view Name) const {
  TReadGuard g(Lock);
  for (int s = 1; s <= FSeats; ++s) {
    const TSeatView& v = seatView_[static_cast<size_t>(s)];
    // A seat that is merely reserved for the player does not count as his, so he gets 0 until he
    // has taken it.
    if (v.Status != ssEmpty && v.Status != ssReserved && SameText(v.Player, Name)) return s;
  }
  return 0;
}

bool TRingGame::IsPlayerStraddled(std::string_view Name) const {
  TReadGuard g(Lock);
  for (int s = 1; s <= FSeats; ++s) {
    const TSeatView& v = seatView_[static_cast<size_t>(s)];
    // The first seat with the name decides, whatever its status; a reserved seat is therefore
    // matched here, unlike in PlayerToSeat.
    if (SameText(v.Player, Name)) return v.Straddle;
  }
  return false;
}

std::string TRingGame::GetHandNumber() const {
  TReadGuard g(Lock);
  return handNumberView_;
}

bool TRingGame::IsDupeIP(std::string_view IP) const {
  // Everyone who connects from the server's own machine shows a loopback address, so sharing one
  // says nothing about two players being the same person.
  if (IP == "127.0.0.1" || IP == "0:0:0:0:0:0:0:1") return false;
  TReadGuard g(Lock);
  for (int s = 1; s <= FSeats; ++s) {
    const TSeatView& v = seatView_[static_cast<size_t>(s)];
    if (!v.Player.empty() && v.IP == IP) return true;
  }
  return false;
}

namespace {

// Two texts of one length, byte for byte.
inline bool SameSized(const std::string& A, const std::string& B) { return SameBytes(A.data(), B.data(), A.size()); }

// The small blind of a fixed-limit game: SmallBet in chips, rounded to the
// nearest whole chip (ties to even), halved with integer division.
TMoney LimitSmallBlind(TMoney SmallBet, TMoney SmallestChip) {
  // Guards the division and the remainder below against a chip of 0.
  TMoney chip = SmallestChip > 0 ? SmallestChip : WholeMoney(1);
  TMoney q = SmallBet / chip, r = SmallBet % chip;
  // With a chip of 2, a bet of 5 gives q 2 and r 1, a tie that stays at the even 2; a bet of 7
  // gives q 3 and r 1, a tie that goes up to 4.
  if (2 * r > chip || (2 * r == chip && (q % 2) != 0)) ++q;
  // The halving is done in chips, so the blind is a whole number of them: with a chip of 1 a bet
  // of 5 gives 2, not 2.5.
  TMoney half = (q / 2) * chip;
  // A bet of one chip halves to 0; one chip is returned instead, so the game keeps a small blind.
  return half == 0 ? chip : half;
}

}  // namespace

// Copies names, addresses, statuses, straddles and the hand number into the view that the seat
// queries read. It reads Seat and Hand without a lock, so it belongs on the table's thread.
void TRingGame::PublishSeats() {
  // The view's only writer is this thread: it may compare without the lock,
  // and a hand's many calls that change nothing take no lock at all. The
  // statuses and the texts' lengths of every seat are compared first, in
  // one walk without a branch per seat; the texts only when all of those
  // match (a call of a hand's every turn, where nothing changed).
  auto unchanged = [this]() DV_NO_THREAD_SAFETY_ANALYSIS {
    // SameSized reads both texts over the length of the first, so equal lengths must be
    // established before it is called, here and for the seats below.
    if (handNumberView_.size() != Hand.HandNumber.size()) return false;
    unsigned differ = 0;
    for (int s = 1; s <= kMaxSeats; ++s) {
      const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
      const TSeatView& v = seatView_[static_cast<size_t>(s)];
      // Differences are gathered with a bitwise or, so every seat is examined without an early
      // exit; one nonzero result means the view is out of date.
      differ |= static_cast<unsigned>(v.Status != seat.Status) | static_cast<unsigned>(v.Straddle != seat.Straddle) |
                static_cast<unsigned>(v.Player.size() != seat.Player.size()) |
                static_cast<unsigned>(v.IP.size() != seat.IP.size());
    }
    if (differ != 0 || !SameSized(handNumberView_, Hand.HandNumber)) return false;
    for (int s = 1; s <= kMaxSeats; ++s) {
      const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
      const TSeatView& v = seatView_[static_cast<size_t>(s)];
      if (!SameSized(v.Player, seat.Player) || !SameSized(v.IP, seat.IP)) return false;
    }
    return true;
  };
  if (unchanged()) return;
  TWriteGuard g(Lock);
  std::vector<std::string> moved;  // names that left or took a seat
  for (int s = 1; s <= kMaxSeats; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    TSeatView& v = seatView_[static_cast<size_t>(s)];
    if (v.Player != seat.Player) {
      // Both the old and the new name are noted: when Ann's seat goes to Bob, the index may have
      // to drop Ann and must learn Bob.
      if (!v.Player.empty()) moved.push_back(v.Player);
      if (!seat.Player.empty()) moved.push_back(seat.Player);
      v.Player = seat.Player;
    }
    if (v.IP != seat.IP) v.IP = seat.IP;
    v.Status = seat.Status;
    v.Straddle = seat.Straddle;
  }
  if (handNumberView_ != Hand.HandNumber) handNumberView_ = Hand.HandNumber;
  // Done only once the whole view is written, because the index call searches every seat: a player
  // who moved from seat 2 to seat 5 would otherwise look absent in between. A name noted twice
  // simply gets the same answer twice.
  for (const std::string& player : moved) KeepSeatIndexLocked(player);
}

void TRingGame::KeepSeatIndexLocked(std::string_view Player) const {
  // A player still on the waiting list stays in the index after leaving a seat. The seats are
  // searched only when the list does not name him, and up to kMaxSeats rather than the seats in
  // use.
  bool present = Waiting.IndexOfName(Player) >= 0;
  for (int s = 1; s <= kMaxSeats && !present; ++s) present = SameText(seatView_[static_cast<size_t>(s)].Player, Player);
  RingSeatIndex().Set(Player, FGameID, present);
}

// ---- Game words ----------------------------------------------------------------

std::string RingShortType(const std::string& Game) {
  // A negative index, or one above 41, passes every range below and ends as "error".
  int i = GameTypeIndex(Game);
  if (i >= 0 && i <= 6) return "holdem";
  if (i >= 7 && i <= 14) return "omaha";
  if (i >= 15 && i <= 22) return "omaha5";
  if (i >= 23 && i <= 30) return "omaha6";
  // This second range shares its word with 15 to 22, so "omaha5" alone does not tell the two
  // apart.
  if (i >= 31 && i <= 38) return "omaha5";
  if (i == 39) return "razz";
  if (i == 40 || i == 41) return "stud";
  return "error";
}

std::string RingShortLimit(const std::string& Game) {
  // Only the start of the name counts: "No Limit Hold'em" contains "Limit" but does not begin with
  // it, so it is not taken for a fixed-limit game.
  if (Game.starts_with("Limit")) return "fixed";
  if (Game.starts_with("Pot")) return "pot";
  if (Game.starts_with("No")) return "no";
  if (Game.starts_with("Cap")) return "cap";
  return {};
}

std::string TRingGame::ShortType() const { return RingShortType(CurrentGame()); }
std::string TRingGame::ShortLimit() const { return RingShortLimit(CurrentGame()); }

std::string TRingGame::ShortMix() const {
  std::string out;
  try {
    TReadGuard g(Lock);
    if (!StartsText("Mixed", FGameType)) return {};
    for (const auto& game : GameList) {
      // Each game adds at most one letter, in rotation order: hold'em, omaha and razz give "hor".
      // A name of no known family adds nothing, and a failure midway returns the letters gathered
      // so far.
      std::string s = LowerCase(game);
      if (s.find("hold") != std::string::npos) out += 'h';
      else if (s.find("omaha") != std::string::npos || s.find("courchevel") != std::string::npos) out += 'o';
      else if (s.find("razz") != std::string::npos) out += 'r';
      else if (s.find("stud") != std::string::npos) out += 's';
    }
  } catch (...) {
  }
  return out;
}

// Stud and razz open with a bring-in instead of blinds, so there is no blind to straddle even when
// the setting allows it.
bool TRingGame::StraddleOk() const { return AllowStraddle() && !Is7Card(); }

std::string_view TRingGame::CurrentGameLocked() const {
  if (!StartsText("Mixed", FGameType)) return FGameType;
  // The table's thread must see the game it is dealing, and other threads the published one; the
  // caller's thread id decides which index is used.
  const bool own = std::this_thread::get_id() == tableThread_.load(std::memory_order_relaxed);
  const int index = own ? Hand.GameListIndex : FGameListIndex;
  // SetMixedList resets the published index but not the hand's, so a shortened list can leave the
  // latter past its end. The range test then yields an empty name instead of reading outside the
  // list.
  if (index >= 0 && static_cast<size_t>(index) < GameList.size()) return GameList[static_cast<size_t>(index)];
  return {};
}

template <class TFn>
auto TRingGame::WithCurrentGame(TFn&& Fn) const {
  TReadGuard g(Lock);
  // The name is a view into the table's own strings and Fn runs while the lock is held, so Fn must
  // return a value of its own and not the view.
  return Fn(CurrentGameLocked());
}

std::string TRingGame::CurrentGame() const {
  try {
    return WithCurrentGame([](std::string_view Game) { return std::string(Game); });
  } catch (...) {
    // A failed copy gives an empty name, for which the family tests below answer false.
    return {};
  }
}

int TRingGame::GameListCount() const {
  TReadGuard g(Lock);
  return static_cast<int>(GameList.size());
}

std::string TRingGame::MixedGamesJSON(int Lang) const {
  try {
    TReadGuard g(Lock);
    std::string out = "[";
    for (size_t i = 0; i < GameList.size(); ++i) {
      if (i) out += ',';
      // Only brackets and commas are added here, so the escaped text has to arrive as a complete
      // JSON string.
      out += JSONEscape(GameTypeText(GameList[i], Lang));
    }
    return out + "]";
  } catch (...) {
    return "[]";
  }
}

namespace {
bool Has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }
}  // namespace

bool TRingGame::IsHoldem() const { return Has(CurrentGame(), "Hold'em"); }
bool TRingGame::IsHoldem6() const { return IsSixPlusHoldem(CurrentGame()); }
// Courchevel counts as an Omaha game here, and IsCourchevel tells it apart.
bool TRingGame::IsOmaha() const {
  std::string g = CurrentGame();
  return Has(g, "Omaha") || Has(g, "Courchevel");
}
// The leading :: is needed: inside the class the plain name would find this method and not the
// free function.
bool TRingGame::IsCourchevel() const { return ::IsCourchevel(CurrentGame()); }
bool TRingGame::IsRazz() const { return Has(CurrentGame(), "Razz"); }
bool TRingGame::Is7Card() const {
  std::string g = CurrentGame();
  return Has(g, "Stud") || Has(g, "Razz");
}
bool TRingGame::IsHiLo() const { return Has(CurrentGame(), "Hi-Lo"); }
// Asked every hand and of every seat: the name is read in place, not copied.
bool TRingGame::IsLimitGame() const {
  return WithCurrentGame([](std::string_view Game) { return Game.starts_with("Limit"); });
}
bool TRingGame::IsCapGame() const {
  return WithCurrentGame([](std::string_view Game) { return Game.starts_with("Cap Limit"); });
}
// Looks at the table's game type, not at the game being dealt, so the answer stays the same while
// the rotation moves on.
bool TRingGame::IsMixedGame() const {
  TReadGuard g(Lock);
  return FGameType.starts_with("Mixed");
}
// The longer variants are tested first and everything else gets 4, even a game that is not Omaha,
// so the number has a meaning only when IsOmaha holds.
int TRingGame::OmahaCards() const {
  std::string g = CurrentGame();
  if (Has(g, "Omaha-6")) return 6;
  if (Has(g, "Omaha-5") || Has(g, "Courchevel")) return 5;
  return 4;
}

THandStakes TRingGame::Stakes() const {
  // CurrentAnte, CurrentSmallBlind and CurrentBigBlind in one, the game's
  // family tested once per game.
  // Asked several times a hand: one read lock for the game and the amounts.
  TStakesGame& f = stakesGame_;
  THandStakes s;
  TReadGuard g(Lock);
  // Only the family tests are remembered. The amounts are read afresh on each call, so an edited
  // blind counts at the next call even when the game is the same.
  if (const std::string_view game = CurrentGameLocked(); !f.Known || f.Game != game) {
    f.SixPlus = IsSixPlusHoldem(game);
    f.AnteGame = f.SixPlus || IsStudGame(game);
    f.Limit = game.starts_with("Limit");
    f.Game = game;
    f.Known = true;
  }
  // The ante applies in stud and six-plus games, and elsewhere only when AnteAll is on.
  s.Ante = FAnteAll || f.AnteGame ? FAnte : 0;
  // Six-plus games have no blinds. In a fixed-limit game they follow from SmallBet: with a bet of
  // 10 and a chip of 1 the small blind is 5 and the big blind 10.
  s.SmallBlind = f.SixPlus ? 0 : f.Limit ? LimitSmallBlind(FSmallBet, FSmallestChip) : FSmallBlind;
  s.BigBlind = f.SixPlus ? 0 : f.Limit ? FSmallBet : FBigBlind;
  s.SmallBet = FSmallBet;
  s.BigBet = FBigBet;
  s.BringIn = FBringIn;
  s.CapLimit = FCapLimit;
  return s;
}

TMoney TRingGame::CurrentAnte() const {
  // Fetched before the lock is taken below, because CurrentGame takes the read lock itself. The
  // name and the amount thus come from two separate holds, while Stakes reads them under one.
  std::string game = CurrentGame();
  TReadGuard g(Lock);
  if (FAnteAll || IsStudGame(game) || IsSixPlusHoldem(game)) return FAnte;
  return 0;
}

TMoney TRingGame::CurrentSmallBlind() const {
  std::string game = CurrentGame();
  TReadGuard g(Lock);
  if (IsSixPlusHoldem(game)) return 0;
  if (game.starts_with("Limit")) return LimitSmallBlind(FSmallBet, FSmallestChip);
  return FSmallBlind;
}

TMoney TRingGame::CurrentBigBlind() const {
  std::string game = CurrentGame();
  TReadGuard g(Lock);
  if (IsSixPlusHoldem(game)) return 0;
  if (game.starts_with("Limit")) return FSmallBet;
  return FBigBlind;
}

THandSettings TRingGame::Settings() const {
  THandSettings s;
  {
    TReadGuard g(Lock);
    s.TurnClock = FTurnClock;
    s.TurnWarning = FTurnWarning;
    s.BankClock = FBankClock;
    s.BankReset = FBankReset;
    s.BankSync = FBankSync;
    s.DisconBank = FDisconBank;
    s.SuspendChatAllIn = FSuspendChatAllIn;
    s.AllowStraddle = FAllowStraddle;
    s.RunItTwice = FRunItTwice;
    s.ForcedSitOut = true;
    // The table's arrays are indexed by the number of players, the hand's from 0: the entry for 2
    // players goes to index 0 and that for 10 to index 8.
    for (int n = 2; n <= 10; ++n) {
      s.RakePercent[static_cast<size_t>(n - 2)] = FRakePercent[n];
      s.RakeCap[static_cast<size_t>(n - 2)] = FRakeCap[n];
    }
  }
  // These are server-wide settings, not the table's, and are read after the table's lock has been
  // released.
  s.AutoCheck = Setting::AutoCheck.bValue();
  s.StrictLimitCap = Setting::StrictLimitCap.bValue();
  s.AllInPause = Setting::AllInPause.iValue();
  s.ShowdownSeconds = Setting::ShowdownSeconds.iValue();
  s.HandHighlight = Setting::HandHighlight.bValue();
  s.RebuySeconds = Setting::RebuySeconds.iValue();
  return s;
}

THandRun TRingGame::RunState() const {
  switch (GameStatus()) {
    case rsPaused:
      return hrPaused;
    case rsRunning:
    // A table waiting to start counts as running for the engine, so it is neither paused nor
    // aborted.
    case rsWaiting:
      return hrRunning;
    case rsCloseHand:
      return hrClosing;
    // The remaining statuses, closed and close-now among them, tell the engine to abort.
    default:
      return hrAbort;
  }
}

// ---- Stud helpers -------------------------------------------------------------------

int32_t TRingGame::StudHandValue(int SeatNo, bool AllCards) const {
  // Reads the live seat without a lock, so it is for the table's thread, as is UpCardsPaired,
  // which calls it.
  return StudCardsValue(Seat[static_cast<size_t>(SeatNo)].Cards, AllCards);
}

bool TRingGame::UpCardsPaired() const {
  int seats = Seats();
  for (int s = 1; s <= seats; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    // A seat without a first card holds no hand and is skipped before its cards are valued; the
    // first seat that qualifies settles the answer.
    if (seat.Cards[0] != kNoCard && HandCategory(StudHandValue(s, false)) >= 2) return true;
  }
  return false;
}

std::string TRingGame::Validate() const {
  try {
    // Checking a separate property table leaves this one unchanged, and applies the same rules as
    // for settings that come from a file or a request.
    TRingSettings s;
    s.LoadFrom(*this);
    return s.Validate(true);
  } catch (const std::exception& e) {
    // An exception while the settings are loaded is reported as a failed check, so the caller gets
    // a message and not an empty text that would mean valid.
    return e.what();
  }
}
