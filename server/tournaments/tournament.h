// TTournament: one tournament of the server - its definition (the settings
// the administrator edits), the state of the run in progress, the entrants
// and tables of that run, the cached packets and the command queue its own
// thread drains - and the unit's globals: TournamentList (the core's),
// TournamentUpdateQueue (the core's console queue) and the Tournaments.db lock
// (tournaments_db.h).
//
// Thread safety: connection threads, the consoles, the API, the timer, the
// tournament's own thread and its tables' threads all reach a tournament.
//   - Every property reader takes Lock for reading and every writer for
//     writing, for the one field it touches; texts are handed out as copies.
//   - Lock guards every F-field and every working field below. The working
//     fields have no accessors: the tournament's own run code (and the table
//     engine, through its methods) takes TrnyLock() for writing around a whole
//     step and reads and writes them inside; the lock is re-entrant for its
//     writer, also for reading, so the properties may be used inside.
//   - Lock order: the list's mutex, then a tournament's lock, then one of its
//     tables' locks (never the reverse), then an account's or a session's.
// Invariants:
//   1. Once written, 2 <= SeatsPerTable <= 10 and 0 <= MaxEntrants <=
//      100 * SeatsPerTable, whatever a stored row or a caller hands the
//      writers (so no seat or table array can be overrun).
//   2. Table[n] is set only for 1 <= n <= Tables <= 100; ActiveTables refers
//      only to tables held in Table.
//   3. GameQueue never holds more than kMaxGameQueue commands.
//   4. GameList is never empty.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/core/money.h"
#include "server/core/tournament_services.h"
#include "server/core/wake_signal.h"
#include "server/tournaments/tourney_player.h"
#include "server/tournaments/tourney_table.h"
#include "server/tournaments/tourney_props.h"
#include "shared/string_list.h"

class TLogData;
class TMoneyMove;

inline constexpr int kMaxTables = 100;
inline constexpr int kMaxPrizePlaces = 1000;
inline constexpr size_t kMaxGameQueue = 10000;

struct THandSettings;

// What a Register command came to, for the one who asked (its Answer key).
// Everything but Entered moved nothing.
enum class TRegisterOutcome : uint8_t {
  Entered,       // charged and on the registration list, or seated
  Offline,       // closing, or in its last run
  AlreadyIn,     // on the registration list, or still in the run
  PlayedMax,     // his entries of this run are used up
  NoAccount,     // no account of that name (deleted since the ask)
  CannotBuyIn,   // a required ticket missing, or the balance short
  StoreRefused,  // Accounts.db takes no booking
  NoSeat,        // a late entry, and no table has a free seat
};

class TTournament : public TTournamentIntf {
 public:
  // A closed tournament named ID with every field zero, empty or false and
  // the run reset done. A non-empty Source logs, under "Table",
  // ID + " created (" + Source + ")".
  TTournament(std::string_view ID, std::string_view Source);
  ~TTournament() override;

  // ---- Locked properties (tourney_props.h).
#define DV_TRNY_DECL_RW(Type, Name) \
  Type Name() const;                \
  void Set##Name(Type Value);
#define DV_TRNY_DECL_VRW(Type, Name) \
  Type Name() const override;        \
  void Set##Name(Type Value);
#define DV_TRNY_DECL_VSW(Type, Name) \
  Type Name() const;                 \
  void Set##Name(Type Value) override;
#define DV_TRNY_DECL_VRWS(Type, Name) \
  Type Name() const override;         \
  void Set##Name(Type Value) override;
#define DV_TRNY_DECL_AVRW(Type, Name) DV_TRNY_DECL_VRW(Type, Name)
#define DV_TRNY_DECL_CW(Type, Name) DV_TRNY_DECL_RW(Type, Name)
#define DV_TRNY_DECL_RO(Type, Name) Type Name() const;
#define DV_TRNY_DECL(Kind, Type, Name) DV_TRNY_DECL_##Kind(Type, Name)
  DV_TRNY_PROPS(DV_TRNY_DECL)
  // The hand's turn clocks and all-in chat switch (TurnClock, TurnWarning,
  // BankClock, BankReset, BankSync, DisconBank, SuspendChatAllIn) into S
  // under one hold of the lock: a table asks them a few times a hand.
  void TurnSettings(THandSettings& S) const;
#undef DV_TRNY_DECL

  // Sets GameStatus to Value only when it is Expected; answers whether it did.
  // Lets two threads race to close or start a run without either undoing the
  // other's step.
  bool CompareSetGameStatus(TTrnyStatus Expected, TTrnyStatus Value);

  // The lock of every field (for the run code's larger steps).
  TRWLock& TrnyLock() const DV_RETURN_CAPABILITY(Lock) { return Lock; }

  // ---- Command queue (table-command texts for the tournament's thread).
  // Appends under the write lock; beyond kMaxGameQueue commands the command
  // is dropped and the first drop since the queue last had room is logged.
  void QueueAdd(std::string_view Packet) override;
  // The same; false when the command was dropped (the queue full).
  bool QueueCommand(std::string_view Packet);
  bool QueueEmpty() const;
  // Removes and answers the oldest command; "" when there is none.
  std::string QueueNext();
  // Takes back a command not yet served (the exact text); answers whether it
  // was still queued. Once taken back the thread never sees it.
  bool QueueTakeBack(std::string_view Packet);
  // A Register command with "Answer=<key>" has its outcome kept under that
  // key until TakeRegisterAnswer collects it; nothing while it is not
  // served. Its asker collects it unless the command was never served, so
  // no key is left behind.
  void SetRegisterAnswer(const std::string& Key, TRegisterOutcome Outcome);
  std::optional<TRegisterOutcome> TakeRegisterAnswer(const std::string& Key);

  // ---- Registration questions (any thread; read lock).
  // Registration for the coming run is not open yet.
  bool PreRegistration() const override;
  // Whether the player paid money for his entry (not a ticket-only entry).
  bool PlayerPaid(std::string_view Player) const override;
  // Entries of this name (exact) among the players out of this run.
  int AlreadyPlayed(std::string_view Name) const;
  // A player of this name (exact) is still in the run.
  bool AlreadyPlaying(std::string_view Name) const;
  int WaitCount() const override;
  // The language slot stored with a registered player, 0 when not registered.
  int WaitLanguage(std::string_view Name) const override;
  // 1-based place on the registration list, 0 when not registered.
  int WaitPosition(std::string_view Name) const override;
  // Registered players whose start-now vote begins with "Yes".
  int WaitStarters() const;
  // With TNum != 0: TNum when that table exists and seats Name, else 0; with
  // TNum 0: the first table 1..Tables that seats him, else 0.
  int IsSeated(std::string_view Name, int TNum) const override;
  // The table ID of the first table seating Name, else "".
  std::string SeatedTable(std::string_view Name) const override;

  // ---- Counts (any thread; read lock).
  int PlayersRemaining() const override;
  int TablesRemaining() const override;
  int GetTableCount() const override;
  std::shared_ptr<TTourneyTableIntf> GetTable(int TableNum) const override;
  TTourneyTableHandle GetTourneyTable(int TableNum) const;
  // StartFull and the SitAndGoTab setting.
  bool IsSitnGo() const override;
  // "[" + the players at each table slot 1..Tables, joined by "," + "]".
  std::string PlayerCounts() const override;

  // ---- The core's walks (tourney_thread.cpp).
  // Opens a closed tournament: table 1, the levels, tsRegistering and its
  // thread. Nothing while the status is not tsClosed or the previous thread
  // is still alive (checked and set under the write lock).
  void StartGame(std::string_view Source) override;
  // Refunds the registrations and sets tsClosing; the thread ends the run.
  // Nothing when closed.
  void StopGame(std::string_view Source) override;
  // LoadFrom a fresh property table and Validate; the intf's form is strict.
  std::string Validate(bool VStrict) const;
  std::string Validate() const override { return Validate(true); }

  // ---- The schedule tick's calls.
  // StartTime += RecurMinutes (one interval, even if still past), the row
  // saved to Tournaments.db and the lobby line rebuilt; nothing when the
  // tournament does not recur or has no start time.
  void SetNextStartTime() override;
  // Refunds and removes every registration. Registration is not built yet:
  // nobody can be on the list, so there is nothing to refund.
  void UnregisterPlayers() override;
  // Rebuilds the six lobby lines under the write lock; after it, "Ref" on
  // TournamentUpdateQueue and the lobby lists' notice (tourney_packets.cpp).
  void SetLobbyPacket() override;
  // Posts "Event=TourneyTimer" with Name, Number, Timer and Count.
  void TimerCallback(std::string_view Timer, int Count) override;

  // ---- Cached packets (read lock; copies).
  std::string ShortMix() const override;
  std::string GetInfoPacket(std::string_view Table, int Lang) const override;
  std::string GetLobbyPacket(int Lang) const override;
  std::string GetPlayerPacket() const override;
  std::string GetWaitPacket() const override;

  // ---- Packets (tourney_packets.cpp). Every builder holds the write lock for
  // its whole rebuild; what it tells consoles, sessions and the lobby lists
  // is queued as a notice and sent by FlushNotices after the lock.
  // TakeLock false: the caller holds the write lock already.
  void SetInfoPacket(bool TakeLock) DV_NO_THREAD_SAFETY_ANALYSIS;  // a lock taken on request
  void SetPlayerPacket();
  void SetWaitPacket(bool TakeLock) DV_NO_THREAD_SAFETY_ANALYSIS;
  // SetLobbyPacket, SetPlayerPacket, SetWaitPacket(true); not the TableInfo.
  void UpdatePackets();
  // Copies of the console and API lists (Name=Value lines, plain values).
  std::string GetWaiting() const;
  std::string GetPlayerInfo() const;
  std::string GetStatusInfo() const;
  // The player's rank from PlayerRank; 0 when he is not listed.
  int GetPlayerRank(std::string_view Player) const;

  // Runs, in the order they were queued, the notices queued under the lock
  // (pushes, session packets, table chat, list-manager notices). Does nothing
  // while the calling thread holds the write lock: the outermost holder calls
  // it after releasing (every builder here does so itself when it took the
  // lock). One notice runs at a time, so a later text never overtakes an
  // earlier one.
  void FlushNotices();
  // Queues a notice for FlushNotices. REQUIRES: the write lock.
  void QueueNotice(std::function<void()> Notice);

  // ---- Levels and the clock (tourney_levels.cpp).
  // The level arrays and MaxLevel from the Blinds setting.
  void ParseBlinds();
  // The current level, its blinds, ante, the bring-in (BB * BringInPercent
  // div 100) and the game played now; zeros and "" without levels.
  void GetCurrentBlinds(int& Lv, TMoney& SB, TMoney& BB, TMoney& Ante, TMoney& BI, std::string& CG) const;
  // The next level's blinds; the last level repeats.
  void GetNextBlinds(TMoney& NextSB, TMoney& NextBB, TMoney& NextAnte) const;
  // Mixed: the rotation's current game; else GameType; "" on a bad index.
  std::string CurrentGame() const;
  // The rotation's next entry (wrapping).
  void NextGame();
  // Seconds left in the level (pauses excluded), never below 0.
  int TourneyLevelTimer() const;
  // Seconds of play since the start (pauses excluded).
  int TourneyRunTimer() const;

  // ---- Prizes, payouts and files (tourney_prizes.cpp, tourney_results.cpp,
  // tourney_crash_files.cpp).
  // TakeLock false: the caller holds the write lock.
  void CalcPrizePool(bool TakeLock) DV_NO_THREAD_SAFETY_ANALYSIS;
  // One rebuy / add-on while its period is open; false when closed.
  bool AddRebuy();
  bool AddAddOn();
  // Pays a finished player Amount (and Ticket), marking his TRun line paid
  // out in the same booking. Called inside the caller's write lock, held
  // until he has left the player list; see FlushNotices.
  void PayPrize(std::string_view Player, std::string_view Ticket, TMoney Amount);
  // Settles a run stopped with players still in.
  void AbortRun();
  // The run's block appended to the day's results file and cached.
  void SaveResults(std::string_view Start, std::string_view Stop);
  // Rewrites (or removes) the TReg and TRun crash-protection files.
  void SaveCrashRegList();
  void SaveCrashRunList();
  // Deletes the TRun file (in order with the rewrites).
  void DeleteCrashRunFile();
  // Writes the newest waiting rewrite of each file whose bookings are
  // committed (the tournament's thread, at each pass of its queue; never
  // waits).
  void TidyCrashFiles();
  // The close's last word on the files: waits a bounded time for the
  // bookings behind a waiting rewrite, writes it, or logs the file kept.
  void FinishCrashFiles();
  // The final-table graphic switch once late registration ends (or payouts
  // start): clears FinalAfterLate and gives the first active table the
  // final-table graphic. REQUIRES: the write lock.
  void FinalAfterLateSwitch();

  // ---- The thread and the run (tourney_thread.cpp, tourney_run.cpp,
  // tourney_commands.cpp). Everything but the questions and TableError runs
  // on the tournament's own thread.
  // Whether the tournament's thread is alive (set by StartGame, cleared as
  // the thread's last act before it lets go of the tournament).
  bool ThreadAlive() const;
  // One run, from registration to the reset or the close.
  void RunTournament();
  // Waits Ms while serving the queue; answers whether still open.
  bool Delay(uint32_t Ms);
  // The run state emptied before a run (the overflow's ticket marks kept).
  void ResetRun();
  void TakeBreak(bool RebuyEnds);
  void EndRebuyPeriod();
  bool AllTablesOnBreak() const;
  bool AllTablesPaused() const;
  bool AllTablesSynced() const;
  // Executes the oldest command of the queue (nothing when empty).
  void ProcessPacket();
  // Every queued command, in order.
  void ServeQueue();
  // The close at the end of the thread: refunds, lists emptied, tables
  // freed, packets rebuilt, tsClosed.
  void CloseTourney();
  // A table's thread failed: the run stops as a "*System*" stop would.
  void TableError(int TableNum, const std::string& Error);
  // Wakes the tournament's thread from its wait (queue, status, requests).
  void SignalRun();
  // Wakes every table's thread from its wait (a status change). Takes the
  // read lock.
  void WakeTables();
  // One wait of the tournament's thread: at most Ms, less when signalled.
  // On a test clock it is a plain SleepMs(Ms).
  void WaitRun(int64_t Ms);

  // ---- The ICM chop (tourney_icm.cpp).
  // Each player's expected prize under the Independent Chip Model, exact over
  // every finishing order. Stacks[0..Players-1] in chips, largest first;
  // Prizes[0..Places-1] in money units. False (Equities untouched) for
  // Players outside 2..10, Places outside 1..Players, a stack below 1, a
  // total beyond 2^53 chips, or a prize negative or not finite.
  static bool IcmEquities(int Players, int Places, const int64_t* Stacks, const double* Prizes,
                          double* Equities);
  // The vote's order: more chips first.
  static bool CompareChipsDesc(const TTourneyPlayer* A, const TTourneyPlayer* B);
  // Sorts SeatList, sets each player's ICMShare (whole MinPrize units, the
  // chip leader taking the rest) and sends each his offer. False when no offer
  // can be made. Called from the table's thread; takes the write lock.
  bool ICMChopCalc(const std::string& TableID, std::vector<TTourneyPlayer*>& SeatList);

  // ---- Working fields, guarded by Lock (see the header note).
  std::vector<TMoney> Antes DV_GUARDED_BY(Lock);
  std::vector<TTourneyTable*> ActiveTables DV_GUARDED_BY(Lock);  // not owning; held by Table
  std::vector<TMoney> BigBlinds DV_GUARDED_BY(Lock);
  TMoney ChopChips DV_GUARDED_BY(Lock) = 0;
  int32_t ChopCount DV_GUARDED_BY(Lock) = 0;
  TMoney ChopPool DV_GUARDED_BY(Lock) = 0;
  TMoney ChopRemaining DV_GUARDED_BY(Lock) = 0;
  std::string CrashRegFile DV_GUARDED_BY(Lock);
  std::string CrashRunFile DV_GUARDED_BY(Lock);
  TStringList CrashRegList DV_GUARDED_BY(Lock);
  // CrashRegList changed and the TReg file not yet rewritten: a burst of
  // queued registrations rewrites it once, at the burst's last command.
  bool CrashRegPending DV_GUARDED_BY(Lock) = false;
  // What registration bookings changed since the TReg file was last
  // rewritten, one mark per player ("+" + his TReg line: charged; "-" +
  // his name: refunded), each with the rewrite number current at the
  // booking: every rewrite numbered above it shows the change. The marks go
  // to Accounts.db with every registration booking (TMoneyMove::
  // SetCrashMarks), so a stop between a booking's commit and the rewrite is
  // settled by crash recovery exactly once; a mark goes once a later
  // rewrite is on disk.
  std::vector<std::pair<std::string, uint64_t>> RegCrashMarks DV_GUARDED_BY(Lock);
  // The TRun file's marks are its whole state instead (kCrashStateMark,
  // crash_recovery.h): every booking of a running tournament carries the
  // line of every player still owed something, as the books stand after it,
  // so whatever the file shows at a stop, recovery pays what was committed.
  // The file then never waits for the writer.
  // Replaces Player's mark by Mark and writes the file's marks with Move.
  // REQUIRES: the write lock, held from before the change the mark stands
  // for until it is made (a rewrite built in between would drop the mark).
  void SetRegCrashMark(TMoneyMove& Move, const std::string& Player, const std::string& Mark) {
    SetCrashMark(false, Move, Player, Mark);
  }
  void SetRunCrashMark(TMoneyMove& Move, const std::string& Player, const std::string& Mark) {
    SetCrashMark(true, Move, Player, Mark);
  }
  void SetCrashMark(bool Run, TMoneyMove& Move, const std::string& Player, const std::string& Mark) {
    SetCrashMarks(Run, Move, {{Player, Mark}});
  }
  // Many players' marks at once: (player, mark) pairs.
  void SetCrashMarks(bool Run, TMoneyMove& Move, const std::vector<std::pair<std::string, std::string>>& Marks);
  // The entrants move from the TReg file to the TRun file, which are two
  // rewrites: the TRun file is written first, and this commit, before it,
  // marks every player in the list out of the TReg file and charged for the
  // TRun file, so a stop at any point pays each of them back exactly once.
  // REQUIRES: the write lock, held since the list was built.
  void MarkEntrantsRunning();
  // Player's TRun line with the given share (plus his unpaid bounties).
  // REQUIRES: the lock.
  std::string CrashRunLine(const TTourneyPlayer& P, TMoney Share) const DV_REQUIRES_SHARED(Lock);
  // The TRun state into Move: a line for every listed player except those
  // Extra marks "-" + name (paid out by Move), and the "+" lines of Extra
  // for entrants not listed yet. REQUIRES: the write lock, held since the
  // change Move books was made.
  void SetRunState(TMoneyMove& Move, const std::vector<std::pair<std::string, std::string>>& Extra = {});
  // The same with the lines given (a run whose list is already emptied).
  void SetRunStateLines(TMoneyMove& Move, const std::vector<std::string>& Lines);
  // Lines of finished players whose payment Accounts.db did not take: every
  // later TRun state keeps them for the next start to pay.
  std::vector<std::string> KeptRunLines DV_GUARDED_BY(Lock);

  std::vector<std::unique_ptr<TTourneyPlayer>> FinishedList DV_GUARDED_BY(Lock);
  TStringList GameList DV_GUARDED_BY(Lock);
  int32_t GameListIndex DV_GUARDED_BY(Lock) = 0;
  std::deque<std::string> GameQueue DV_GUARDED_BY(Lock);
  std::map<std::string, TRegisterOutcome> RegisterAnswers DV_GUARDED_BY(Lock);
  std::jthread GameThread;
  std::array<TStringList, 6> InfoPacket DV_GUARDED_BY(Lock);
  std::array<TStringList, 6> LobbyPacket DV_GUARDED_BY(Lock);
  int32_t MaxLevel DV_GUARDED_BY(Lock) = 0;
  TMoney MinPrize DV_GUARDED_BY(Lock) = 0;
  std::vector<std::unique_ptr<TTourneyPlayer>> PlayerList DV_GUARDED_BY(Lock);
  // The player lists (the lobby's PlayerInfo packet, the consoles' and the
  // API's list, the ranks): SetPlayerPacket takes the rows they show, and
  // the texts are written from them at their first read after it
  // (WritePlayerTexts). playerTextsMu_ guards the rows, the texts and the
  // mark; it is taken with Lock held (for reading or writing), never the
  // reverse.
  struct TPlayerRow {
    std::string Player;
    int64_t Rank = 0, TableNum = 0, SeatNum = 0, LastChips = 0, Away = 0;
    int RebuyCount = 0, AddOnCount = 0;
    bool Finished = false, Removed = false, NoShow = false;
  };
  mutable std::mutex playerTextsMu_;
  std::vector<TPlayerRow> playerRows_;  // the first playerRowCount_ are the list's
  size_t playerRowCount_ = 0;
  std::string playerGameID_, playerElapsed_;
  bool playerSnG_ = false;
  struct TStatusRow {
    int64_t Level = 0, LevelSeconds = 0, Entrants = 0, LateRegs = 0, Playing = 0, Removed = 0, Rebuys = 0,
            AddOns = 0, Smallest = 0, Average = 0, Largest = 0, Payouts = 0;
  };
  TStatusRow playerStatus_;
  TMoney playerPrizePool_ = 0;
  std::vector<TMoney> playerPrizes_;  // Payout1.. of the status list
  mutable bool playerTextsDirty_ = false;
  mutable TStringList StatusInfo;
  mutable TStringList PlayerInfo;
  mutable TStringList PlayerPacket;
  mutable TStringList PlayerRank;
  // The texts from the rows when marked. REQUIRES: playerTextsMu_.
  void WritePlayerTexts() const;
  int32_t PreviousTickets DV_GUARDED_BY(Lock) = 0;
  TMoney PrizePool DV_GUARDED_BY(Lock) = 0;
  int32_t PrizePlaces DV_GUARDED_BY(Lock) = 0;
  std::array<TMoney, kMaxPrizePlaces + 1> Prizes DV_GUARDED_BY(Lock){};  // 1..1000
  std::vector<TMoney> SmallBlinds DV_GUARDED_BY(Lock);
  std::array<TTourneyTableHandle, kMaxTables + 1> Table DV_GUARDED_BY(Lock);  // 1..100
  int32_t Tables DV_GUARDED_BY(Lock) = 0;
  TStringList TicketPlayers DV_GUARDED_BY(Lock);  // sorted without case, duplicates ignored
  TStringList TicketPrizes DV_GUARDED_BY(Lock);
  TStringList Waiting DV_GUARDED_BY(Lock);  // name=vote|lang
  TStringList WaitPacket DV_GUARDED_BY(Lock);

  // Adds a name to TicketPlayers in its sorted place unless present.
  // REQUIRES: the write lock.
  void AddTicketPlayer(std::string_view Name) DV_REQUIRES(Lock);

 protected:
  // The player-list rebuild's writers of the read-only stack figures.
  void SetStackAverage(int64_t Value);
  void SetStackLargest(int64_t Value);
  void SetStackSmallest(int64_t Value);

 private:
#define DV_TRNY_MIRROR_RW(Type, Name)
#define DV_TRNY_MIRROR_VRW(Type, Name)
#define DV_TRNY_MIRROR_VSW(Type, Name)
#define DV_TRNY_MIRROR_VRWS(Type, Name)
#define DV_TRNY_MIRROR_CW(Type, Name)
#define DV_TRNY_MIRROR_RO(Type, Name)
#define DV_TRNY_MIRROR_AVRW(Type, Name) std::atomic<Type> F##Name##Mirror{Type{}};
#define DV_TRNY_FIELD(Kind, Type, Name) \
  Type F##Name DV_GUARDED_BY(Lock){};   \
  DV_TRNY_MIRROR_##Kind(Type, Name)
  DV_TRNY_PROPS(DV_TRNY_FIELD)
#undef DV_TRNY_FIELD
#undef DV_TRNY_MIRROR_RW
#undef DV_TRNY_MIRROR_VRW
#undef DV_TRNY_MIRROR_VSW
#undef DV_TRNY_MIRROR_VRWS
#undef DV_TRNY_MIRROR_CW
#undef DV_TRNY_MIRROR_RO
#undef DV_TRNY_MIRROR_AVRW
  // Queues the consoles' grid row of a changed status (no lock held).
  void StatusShown();
  // Stores GameStatus and its mirror; Lock held for writing.
  void StoreGameStatus(TTrnyStatus Value) DV_REQUIRES(Lock) {
    FGameStatus = Value;
    FGameStatusMirror.store(Value, std::memory_order_release);
  }
  bool queueDropLogged_ DV_GUARDED_BY(Lock) = false;
  bool threadAlive_ DV_GUARDED_BY(Lock) = false;
  std::string runStartText_ DV_GUARDED_BY(Lock);  // the run's start time text
  // The error path of the thread body (logs, TourneyError, the run settled).
  void RunFailed(const std::string& Message);
  // Stops every table's thread and waits up to 10 s for them; tables 2..
  // freed (or abandoned when still running), table 1 kept when closed.
  void StopRunTables();
  // The run's wake-up: signalled by SignalRun, waited on by WaitRun.
  TWakeSignal wake_;
  std::vector<std::function<void()>> notices_ DV_GUARDED_BY(Lock);
  std::recursive_mutex noticeRun_;  // held while notices run; never taken under Lock
  // Crash-file rewrites: each takes a number under Lock when its lines are
  // built; the file work runs under crashWrite_ (never held while taking
  // Lock) and skips a rewrite older than the one already on disk.
  DV_GUARDED_BY(Lock) uint64_t regBuilt_ = 0, runBuilt_ = 0;
  uint64_t regWritten_ = 0, runWritten_ = 0;  // guarded by crashWrite_
  std::mutex crashWrite_;
  // The equal share of the prize money and bounties still to pay among the
  // players in, cut to the prize unit. REQUIRES: the lock.
  TMoney UnpaidShare() const DV_REQUIRES_SHARED(Lock);
  // The same as if the players named in Out were no longer listed.
  TMoney UnpaidShareWithout(const std::vector<std::string>& Out) const DV_REQUIRES_SHARED(Lock);
  // The TRun marks last queued hold lines a start would pay (false: an empty
  // state, one written while CrashRecovery was off, or marks that went stale
  // when it was switched off): unless true, the marks may go with the file.
  bool runMarksKept_ DV_GUARDED_BY(Lock) = false;
  // This tournament queued TRun marks that have not been dropped since.
  bool runMarksQueued_ DV_GUARDED_BY(Lock) = false;
  // CrashRecovery as the TReg file, and the TRun file or marks, were last
  // built under.
  bool regOn_ DV_GUARDED_BY(Lock) = true;
  bool runOn_ DV_GUARDED_BY(Lock) = true;
  // Follows a switch of CrashRecovery since the last pass: off, both files
  // and their marks go; on, the TRun marks and both files are written
  // afresh. The tournament's thread (TidyCrashFiles); takes the lock.
  void FollowCrashSetting();
  // Answers whether this rewrite reached the disk (false: failed, or a
  // later one was there first).
  // Seq: the accounts writer's number of the last booking the lines show
  // (the rewrite waits in crashPending_ until it is committed).
  bool WriteCrashList(bool Run, uint64_t Number, const std::string& Path, const std::vector<std::string>& Lines,
                      uint64_t Seq);
  // Rewrites built before their bookings were committed, oldest first.
  struct TPendingRewrite {
    bool Run = false;
    uint64_t Number = 0, Seq = 0;
    std::string Path;
    std::vector<std::string> Lines;
  };
  std::vector<TPendingRewrite> crashPending_;  // guarded by crashWrite_
  // Drops the marks that the TReg (Run: TRun) rewrite Number on disk made
  // needless. Takes the write lock.
  void PruneCrashMarks(bool Run, uint64_t Number);
  // Deletes the TRun marks once the file is gone and the state they hold is
  // empty (a state with lines stays: recovery pays it).
  void DropRunStateWhenEmpty();
};

#undef DV_TRNY_DECL_RW
#undef DV_TRNY_DECL_VRW
#undef DV_TRNY_DECL_VSW
#undef DV_TRNY_DECL_VRWS
#undef DV_TRNY_DECL_CW
#undef DV_TRNY_DECL_RO

// Empties TournamentList with force: every tournament freed, held or not.
// REQUIRES: every tournament and table thread has ended (service end, tests).
void CloseTournaments();
