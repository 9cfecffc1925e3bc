/*
 * Holds a tournament's shared state behind one re-entrant read/write lock and gives other threads
 * their ways in. Macros generate most property accessors; the hand-written setters clamp or
 * normalise what they are given. A change travels in two steps: the value is stored under the
 * lock, then the run's thread, and for some properties the tables' threads, are signalled to look
 * again. Commands take the same path through a bounded queue that the run's thread drains.
 * ResetRun empties the state of one run, while the cached packet readers hand out copies, so
 * callers never hold references into guarded data.
 */
#include "server/tournaments/tournament.h"

#include <algorithm>

#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/game_types.h"
#include "server/core/gui_update.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/ring/hand_host.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

// The properties whose change the tournament's thread must see at once (its
// waits end early on them): status, the start and reset requests, the pause
// and last-run requests, the break's early end and the start conditions.
constexpr bool RunWakes(std::string_view Name) {
  // The strings are compared at compile time with the property names the setter macros stringize.
  // Renaming a property without changing its string here still compiles, but its setter then stops
  // waking the run.
  return Name == "GameStatus" || Name == "StartReason" || Name == "StopReset" || Name == "PauseAfterHand" ||
         Name == "LastGame" || Name == "EndBreakEarly" || Name == "StartFull" || Name == "StartMin";
}

// The properties whose change ends a table's wait (breaks, syncs, pauses).
constexpr bool TableWakes(std::string_view Name) { return Name == "GameStatus" || Name == "PauseAfterHand"; }

// The properties the consoles' tournament grid shows at once (its row is
// refreshed on every change, also when no lobby line is rebuilt).
constexpr bool GridShows(std::string_view Name) { return Name == "GameStatus"; }

// Compared as text, so it has the same 16-character layout that SetNextStartTime writes back into
// the start time.
constexpr std::string_view kNoStartTime = "0000-00-00 00:00";

// The vote and language slot of a registration line "name=vote|lang".
std::string_view VotePart(std::string_view value) { return value.substr(0, value.find('|')); }
// "Yes|3" gives 3; "Yes" without a bar, or text after the bar that is not a number, gives 0.
int LangPart(std::string_view value) {
  size_t bar = value.find('|');
  if (bar == std::string_view::npos) return 0;
  return TrnyIntValue(value.substr(bar + 1)).value_or(0);
}

}  // namespace

TTournament::TTournament(std::string_view ID, std::string_view Source) {
  FGameID = std::string(ID);
  // Added before ResetRun so that the list has its one entry, and index 0 is valid, from the
  // start.
  GameList.Add(FGameType);  // the current game type (empty until the settings come)
  ResetRun();
  if (!Source.empty())
    LogData.AddEvent("Table", std::string(ID) + " created (" + std::string(Source) + ")");
}

TTournament::~TTournament() {
  // Tables are the run's; the players and lists go with the object.
  if (GameThread.joinable()) {
    GameThread.request_stop();
    // The run's own thread may be the one that destroys the object. A thread cannot join itself,
    // so it is detached in that case; any other thread waits here until the run has ended, because
    // the run uses these members.
    if (GameThread.get_id() == std::this_thread::get_id())
      GameThread.detach();
    else
      GameThread.join();
  }
}

// ---- Properties ---------------------------------------------------------------------

#define DV_TRNY_GET(Type, Name)         \
  Type TTournament::Name() const {      \
    TReadGuard g(Lock);                 \
    return F##Name;                     \
  }
// The inner block releases the lock before the wake-ups, so a woken thread finds the new value
// stored and need not wait for this writer. For properties outside the two wake lists the calls
// are compiled out.
#define DV_TRNY_SET(Type, Name)             \
  void TTournament::Set##Name(Type Value) { \
    {                                       \
      TWriteGuard g(Lock);                  \
      F##Name = std::move(Value);           \
    }                                       \
    if constexpr (RunWakes(#Name)) SignalRun(); \
    if constexpr (TableWakes(#Name)) WakeTables(); \
  }
#define DV_TRNY_DEF_RW(Type, Name) DV_TRNY_GET(Type, Name) DV_TRNY_SET(Type, Name)
#define DV_TRNY_DEF_VRW(Type, Name) DV_TRNY_DEF_RW(Type, Name)
#define DV_TRNY_DEF_VSW(Type, Name) DV_TRNY_DEF_RW(Type, Name)
#define DV_TRNY_DEF_VRWS(Type, Name) DV_TRNY_DEF_RW(Type, Name)
// Readers take the atomic mirror and never touch the lock. The mirror is stored while the write
// lock is still held, so racing writers leave field and mirror with the same last value. Code that
// writes such a field directly must store the mirror too, as StoreGameStatus does.
#define DV_TRNY_DEF_AVRW(Type, Name)                                      \
  Type TTournament::Name() const { return F##Name##Mirror.load(std::memory_order_acquire); } \
  void TTournament::Set##Name(Type Value) {                                \
    {                                                                      \
      TWriteGuard g(Lock);                                                 \
      F##Name = Value;                                                     \
      F##Name##Mirror.store(Value, std::memory_order_release);             \
    }                                                                      \
    if constexpr (RunWakes(#Name)) SignalRun();                            \
    if constexpr (TableWakes(#Name)) WakeTables();                         \
    if constexpr (GridShows(#Name)) StatusShown();                         \
  }
// Only the reader is generated for this kind; its setter must be written by hand, as those that
// clamp or normalise are below.
#define DV_TRNY_DEF_CW(Type, Name) DV_TRNY_GET(Type, Name)
// A setter is defined here although the header's macro declares only the reader, so each property
// of this kind needs its own setter declaration in the class, as the protected stack setters have.
#define DV_TRNY_DEF_RO(Type, Name) DV_TRNY_GET(Type, Name) DV_TRNY_SET(Type, Name)
#define DV_TRNY_DEF(Kind, Type, Name) DV_TRNY_DEF_##Kind(Type, Name)
DV_TRNY_PROPS(DV_TRNY_DEF)
#undef DV_TRNY_DEF

void TTournament::TurnSettings(THandSettings& S) const {
  // A single guard makes the seven values belong to the same moment; between separate reader calls
  // a setter could slip in.
  TReadGuard g(Lock);
  S.TurnClock = FTurnClock;
  S.TurnWarning = FTurnWarning;
  S.BankClock = FBankClock;
  S.BankReset = FBankReset;
  S.BankSync = FBankSync;
  S.DisconBank = FDisconBank;
  S.SuspendChatAllIn = FSuspendChatAllIn;
}
#undef DV_TRNY_DEF_RW
#undef DV_TRNY_DEF_VRW
#undef DV_TRNY_DEF_VSW
#undef DV_TRNY_DEF_VRWS
#undef DV_TRNY_DEF_CW
#undef DV_TRNY_DEF_AVRW
#undef DV_TRNY_DEF_RO
#undef DV_TRNY_GET
#undef DV_TRNY_SET

void TTournament::SetMixedList(std::string Value) {
  TWriteGuard g(Lock);
  // Copied, not moved: the loop below still reads Value through a view.
  FMixedList = Value;
  GameList.Clear();
  // Items are separated by ", " exactly (the normalised form).
  std::string_view rest = Value;
  while (!rest.empty()) {
    size_t at = rest.find(", ");
    std::string_view item = rest.substr(0, at);
    // Empty items are dropped: "A, , B" gives A and B. "A,B" without the space stays one item.
    if (!item.empty()) GameList.Add(std::string(item));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 2);
  }
  // Keeps the list from ever being empty, which code indexing the rotation relies on.
  if (GameList.Empty()) GameList.Add(FGameType);
  // The old index may lie beyond the end of the new list.
  GameListIndex = 0;
}

// Rewrites the list with exactly ", " between trimmed items. Empty items are kept, so later ones
// hold their position: " A,,B " becomes "A, , B".
void TTournament::SetPayoutTickets(std::string Value) {
  std::string joined;
  std::string_view rest = Value;
  bool first = true;
  for (;;) {
    size_t at = rest.find(',');
    std::string item = Trim(rest.substr(0, at));
    if (!first) joined += ", ";
    joined += item;
    first = false;
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  // A trailing empty item leaves a space at the end: "A," is joined as "A, " and trimmed back to
  // "A,".
  joined = Trim(joined);
  TWriteGuard g(Lock);
  FPayoutTickets = std::move(joined);
}

void TTournament::SetSeatsPerTable(int32_t Value) {
  // Out-of-range values are corrected and logged, not refused: 12 is stored as 10, and 0 as 2.
  int32_t v = std::clamp<int32_t>(Value, 2, 10);
  TWriteGuard g(Lock);
  if (v != Value)
    LogData.AddError("Tournament " + FGameID + ": Seats " + std::to_string(Value) + " is out of range 2 to 10, set to " +
                     std::to_string(v));
  FSeatsPerTable = v;
}

void TTournament::SetMaxEntrants(int32_t Value) {
  TWriteGuard g(Lock);
  // The ceiling depends on the seats stored at this moment, so a caller changing both must set the
  // seats first: with 6 seats, 1000 entrants are cut to 600, with 10 they fit. Seats still at 0,
  // before their first write, count as 2, a ceiling of 200.
  int32_t seats = std::clamp<int32_t>(FSeatsPerTable, 2, 10);
  int32_t v = std::clamp<int32_t>(Value, 0, kMaxTables * seats);
  if (v != Value)
    LogData.AddError("Tournament " + FGameID + ": Max entrants " + std::to_string(Value) + " is out of range 0 to " +
                     std::to_string(kMaxTables * seats) + ", set to " + std::to_string(v));
  FMaxEntrants = v;
  SignalRun();
}

bool TTournament::CompareSetGameStatus(TTrnyStatus Expected, TTrnyStatus Value) {
  {
    TWriteGuard g(Lock);
    // Test and store share one write hold, so of two threads closing the same status only the
    // first gets true. The loser changes nothing and wakes nobody.
    if (FGameStatus != Expected) return false;
    StoreGameStatus(Value);
  }
  SignalRun();
  WakeTables();
  StatusShown();
  return true;
}

void TTournament::StatusShown() { TournamentUpdateQueue.QueueAdd("Ref", GameID()); }

void TTournament::WakeTables() {
  // Under the read lock, which keeps the slots' tables alive; a table's wake
  // takes only its own wake mutex, never held while taking this lock.
  TReadGuard g(Lock);
  // Slot 0 is unused because table numbers start at 1, hence the inclusive bound.
  for (int n = 1; n <= kMaxTables; ++n)
    if (const auto& t = Table[static_cast<size_t>(n)]) t->Wake();
}

// ---- Run reset ----------------------------------------------------------------------

void TTournament::ResetRun() {
  // Fields are assigned directly, not through their setters, so clearing the requests wakes no
  // thread. The settings, the status, the registration list, the table slots and the queued
  // commands are not cleared here.
  TWriteGuard g(Lock);
  FLastGame = false;
  ActiveTables.clear();
  PlayerList.clear();
  {
    // The packet and the console list keep the last run's lines until the
    // next set; the ranks go now.
    std::lock_guard t(playerTextsMu_);
    // Rows still waiting to be written are turned into texts first. Otherwise the next read would
    // do it after the Clear below and bring the finished run's ranks back.
    WritePlayerTexts();
    PlayerRank.Clear();
  }
  FinishedList.clear();
  TicketPrizes.Clear();
  // Registrations kept for this run keep their ticket marks (a ticket entry
  // refunded later must not be paid back in money).
  PruneTicketPlayers(*this);
  PreviousTickets = 0;
  FNoShowCount = 0;
  FEntrants = 0;
  FUniques = 0;
  FLateEntrants = 0;
  FNoShowChips = 0;
  FNoShowTickets = 0;
  PrizePool = 0;
  PrizePlaces = 0;
  ChopChips = 0;
  ChopCount = 0;
  ChopPool = 0;
  ChopRemaining = 0;
  FRebuyCount = 0;
  FAddOnCount = 0;
  FStartMinutes = 0;
  FTourneyNumber = 0;
  Prizes.fill(0);
  FTrnyStart = 0;
  FPauseTime = 0;
  GameListIndex = 0;
  FMoneyPaid = false;
  FICMChopOK = false;
  FICMChopAccepted = false;
  FRebuyPeriod = false;
  FAddOnPeriod = false;
  FLateRegPeriod = false;
  FFinalAfterLate = false;
  FEjectNoShows = false;
  FStopReset = false;
  FStartReason = srNone;
  // Takes the lock again for reading, which its writer may do. It depends on the status as well as
  // the start time, so it is worked out afresh for each run.
  FPreRegPeriod = PreRegistration();
  FNextBreak = -1;
}

// ---- Command queue ------------------------------------------------------------------

void TTournament::QueueAdd(std::string_view Packet) { QueueCommand(Packet); }

bool TTournament::QueueCommand(std::string_view Packet) {
  std::string dropped;
  {
    TWriteGuard g(Lock);
    if (GameQueue.size() < kMaxGameQueue) {
      GameQueue.emplace_back(Packet);
      // Room again re-arms the log. With the queue full, the first dropped command is logged and
      // later ones are dropped silently, until one has been accepted and the queue overflows anew.
      queueDropLogged_ = false;
    } else if (queueDropLogged_) {
      return false;
    } else {
      queueDropLogged_ = true;
      // The ID is copied under the lock so the error can be logged after its release; it also
      // marks this call as the drop to report.
      dropped = FGameID;
    }
  }
  SignalRun();
  if (dropped.empty()) return true;
  LogData.AddError("Tournament " + dropped + " command queue is full (" + std::to_string(kMaxGameQueue) +
                   "); commands dropped");
  return false;
}

bool TTournament::QueueEmpty() const {
  TReadGuard g(Lock);
  return GameQueue.empty();
}

std::string TTournament::QueueNext() {
  TWriteGuard g(Lock);
  if (GameQueue.empty()) return {};
  std::string s = std::move(GameQueue.front());
  GameQueue.pop_front();
  return s;
}

bool TTournament::QueueTakeBack(std::string_view Packet) {
  TWriteGuard g(Lock);
  // Of several equal texts the oldest is removed. False means the thread has already taken the
  // command, so its outcome has to come through the register answer.
  auto it = std::find(GameQueue.begin(), GameQueue.end(), Packet);
  if (it == GameQueue.end()) return false;
  GameQueue.erase(it);
  return true;
}

void TTournament::SetRegisterAnswer(const std::string& Key, TRegisterOutcome Outcome) {
  TWriteGuard g(Lock);
  RegisterAnswers[Key] = Outcome;
}

std::optional<TRegisterOutcome> TTournament::TakeRegisterAnswer(const std::string& Key) {
  // A write lock, because collecting an answer also removes it: a second call with the same key
  // finds nothing.
  TWriteGuard g(Lock);
  auto it = RegisterAnswers.find(Key);
  if (it == RegisterAnswers.end()) return std::nullopt;
  const TRegisterOutcome outcome = it->second;
  RegisterAnswers.erase(it);
  return outcome;
}

// ---- Registration questions ---------------------------------------------------------

bool TTournament::PreRegistration() const {
  TReadGuard g(Lock);
  // Without a start time there is nothing to count back from, and 0 minutes sets no limit, so
  // registration is not held back.
  if (FStartTime == kNoStartTime || FRegMinutes == 0) return false;
  // With -1 the clock plays no part: registration is held back in every status but tsRegistering.
  if (FRegMinutes == -1) return FGameStatus != tsRegistering;
  TDateTime start;
  if (!TryTextToDateTime(FStartTime, start)) return false;
  // With a 20:00 start and 30 minutes this is true until 19:30 and false from 19:30 on.
  return Clock().Wall() < start - std::chrono::minutes(FRegMinutes);
}

bool TTournament::PlayerPaid(std::string_view Player) const {
  TReadGuard g(Lock);
  if (TicketPlayers.IndexOf(Player) < 0) return true;
  // A player on the ticket list counts as having paid only when the ticket is required and not
  // funded; one who is not on the list has always paid.
  return FTicketRequired && !FTicketFunded;
}

int TTournament::AlreadyPlayed(std::string_view Name) const {
  TReadGuard g(Lock);
  int n = 0;
  for (const auto& p : FinishedList)
    if (p->Player == Name) ++n;
  return n;
}

bool TTournament::AlreadyPlaying(std::string_view Name) const {
  TReadGuard g(Lock);
  for (const auto& p : PlayerList)
    if (p->Player == Name) return true;
  return false;
}

int TTournament::WaitCount() const {
  TReadGuard g(Lock);
  return static_cast<int>(Waiting.Count());
}

int TTournament::WaitLanguage(std::string_view Name) const {
  TReadGuard g(Lock);
  int i = Waiting.IndexOfName(Name);
  return i < 0 ? 0 : LangPart(Waiting.ValueView(static_cast<size_t>(i)));
}

int TTournament::WaitPosition(std::string_view Name) const {
  TReadGuard g(Lock);
  // A missing name has index -1, so adding 1 gives both the 1-based place and the 0 for "not
  // registered".
  return Waiting.IndexOfName(Name) + 1;
}

int TTournament::WaitStarters() const {
  TReadGuard g(Lock);
  int n = 0;
  for (size_t i = 0; i < Waiting.Count(); ++i)
    if (VotePart(Waiting.ValueView(i)).starts_with("Yes")) ++n;
  return n;
}

int TTournament::IsSeated(std::string_view Name, int TNum) const {
  TReadGuard g(Lock);
  if (TNum != 0) {
    if (TNum < 1 || TNum > Tables || !Table[static_cast<size_t>(TNum)]) return 0;
    return Table[static_cast<size_t>(TNum)]->IsSeated(Name) ? TNum : 0;
  }
  for (int n = 1; n <= Tables; ++n)
    if (Table[static_cast<size_t>(n)] && Table[static_cast<size_t>(n)]->IsSeated(Name)) return n;
  return 0;
}

std::string TTournament::SeatedTable(std::string_view Name) const {
  TReadGuard g(Lock);
  for (int n = 1; n <= Tables; ++n)
    if (Table[static_cast<size_t>(n)] && Table[static_cast<size_t>(n)]->IsSeated(Name))
      return Table[static_cast<size_t>(n)]->GetTableID();
  return {};
}

// Stops at the first name that sorts after the new one and inserts before it: "bob" goes between
// "Anna" and "Carl", while "ANNA" is already present and changes nothing. A name that sorts last
// is appended.
void TTournament::AddTicketPlayer(std::string_view Name) {
  size_t i = 0;
  for (; i < TicketPlayers.Count(); ++i) {
    int c = CompareText(TicketPlayers[i], Name);
    if (c == 0) return;
    if (c > 0) break;
  }
  TicketPlayers.Insert(i, std::string(Name));
}

// ---- Counts ---------------------------------------------------------------------------

int TTournament::PlayersRemaining() const {
  TReadGuard g(Lock);
  return static_cast<int>(PlayerList.size());
}

int TTournament::TablesRemaining() const {
  TReadGuard g(Lock);
  return static_cast<int>(ActiveTables.size());
}

int TTournament::GetTableCount() const {
  TReadGuard g(Lock);
  // The number of slots, some of which may be empty; TablesRemaining counts the active tables.
  return Tables;
}

TTourneyTableHandle TTournament::GetTourneyTable(int TableNum) const {
  // A counted copy taken under the read lock: the slot may be refilled or
  // emptied by the run while the caller still uses the table.
  TReadGuard g(Lock);
  // Both a number out of range and an emptied slot give a null handle, so callers must test it.
  if (TableNum < 1 || TableNum > Tables) return {};
  return Table[static_cast<size_t>(TableNum)];
}

std::shared_ptr<TTourneyTableIntf> TTournament::GetTable(int TableNum) const { return GetTourneyTable(TableNum); }

bool TTournament::IsSitnGo() const { return StartFull() && Setting::SitAndGoTab.bValue(); }

std::string TTournament::PlayerCounts() const {
  TReadGuard g(Lock);
  std::string s = "[";
  for (int n = 1; n <= Tables; ++n) {
    if (n > 1) s += ",";
    const auto& t = Table[static_cast<size_t>(n)];
    // An empty slot is written as 0 so each position still matches its table number: 9 players, no
    // table, 7 players gives "[9,0,7]".
    s += std::to_string(t ? t->Players(false) : 0);
  }
  return s + "]";
}

// ---- The core's walks -------------------------------------------------------------------

void TTournament::SetNextStartTime() {
  std::string next;
  {
    TWriteGuard g(Lock);
    if (FRecurMinutes == 0 || FStartTime == kNoStartTime) return;
    TDateTime start;
    if (!TryTextToDateTime(FStartTime, start)) return;
    // One interval from the stored start, not from now: 20:00 with 90 minutes becomes 21:30. The
    // start is read and replaced under the same write hold, so two calls at once advance it twice
    // instead of losing a step.
    next = DateTimeText(16, start + std::chrono::minutes(FRecurMinutes));
    FStartTime = next;
  }
  // The row is written outside the tournament's lock (the file's lock comes
  // after it, never with it held).
  TTrnySettings s;
  s.LoadFrom(*this);
  // A failed save is only logged: the start time in memory has already moved on, and the lobby
  // line is rebuilt to show it.
  if (!s.SaveToDB()) LogData.AddError("Error saving the next start time of tournament " + s.GameID.Value);
  SetLobbyPacket();
}


void TTournament::TimerCallback(std::string_view Timer, int Count) {
  // Asked first, so that an unwanted event costs no lock and no copies.
  if (!CallbackWanted("TourneyTimer")) return;
  std::string id;
  int64_t number = 0;
  {
    TReadGuard g(Lock);
    // Name and number are read under one hold, so they belong to the same run.
    id = FGameID;
    number = FTourneyNumber;
  }
  QueueCallback(TCallbackEvent("TourneyTimer")
                    .Add("Name", id)
                    .Add("Number", static_cast<long long>(number))
                    .Add("Timer", Timer)
                    .Add("Count", static_cast<long long>(Count)));
}

// ---- Cached packets -------------------------------------------------------------------

std::string TTournament::GetInfoPacket(std::string_view TableName, int Lang) const {
  TStringList p;
  {
    TReadGuard g(Lock);
    // An unknown language falls back to slot 0, which also keeps the index inside the six packets.
    if (Lang < 0 || Lang > 5) Lang = 0;
    p = InfoPacket[static_cast<size_t>(Lang)];
  }
  if (p.Empty()) return {};
  // The table name goes into this caller's copy; the cached packet is shared by every table and
  // stays unchanged.
  p.SetValue("Table", JSONEscape(TableName));
  return p.Text();
}

std::string TTournament::GetLobbyPacket(int Lang) const {
  TReadGuard g(Lock);
  if (Lang < 0 || Lang > 5) Lang = 0;
  return LobbyPacket[static_cast<size_t>(Lang)].Text();
}

std::string TTournament::GetPlayerPacket() const {
  TReadGuard g(Lock);
  // Other readers may hold the tournament's lock at the same time, and this read may have to write
  // the cached texts, so they need a mutex of their own. It is taken after the tournament's lock,
  // never before it.
  std::lock_guard t(playerTextsMu_);
  WritePlayerTexts();
  return PlayerPacket.Text();
}

std::string TTournament::GetWaitPacket() const {
  TReadGuard g(Lock);
  return WaitPacket.Text();
}

std::string TTournament::Validate(bool VStrict) const {
  TTrnySettings s;
  s.LoadFrom(*this);
  return s.Validate(VStrict);
}

// ---- Unit end ---------------------------------------------------------------------------

void CloseTournaments() { TournamentList().Clear(true); }
