// TRingGame: one ring (cash) table. It holds the table's settings, its ten
// seats and hand state, its waiting list, its command queue, the packets that
// other threads read, and its hand-history and crash-protection file state.
// Every table lives in RingGameList under its GameID; a started table runs
// its own thread, "DV_Ring (<GameID>)", which plays hand after hand until the
// table is told to close, then closes it (refunds, waiting list emptied,
// crash file deleted) and ends.
//
// The table is the hand engine's ring host (THandHost): the engine plays on
// its seats and hand state and reaches the clients through the THandOutput
// senders implemented here.
//
// Thread safety.
//   - Lock (the DVObject reader/writer lock, re-entrant for its writer)
//     guards: every setting and run-time property (F* fields), GameList, the
//     waiting list, the rathole list, the cached packets,
//     the published seat view (seatView_, handNumberView_) and the
//     hand-history handle. Every accessor takes it; no accessor sends,
//     logs or takes another object's lock while holding it, except CloseTable,
//     which books the refunds under it (account, then house locks inside).
//   - The command queue has a mutex of its own (queueMu_), held only to put
//     a text in or take one out, with no other lock taken inside it.
//   - The seats (Seat), the hand state (Hand), CrashList and CrashFile's use
//     belong to the table's own thread and are written without Lock. Other
//     threads see seats only through the published view (PublishSeats) and
//     the cached packets.
//   - QueueAdd and every status change signal wake_ so a waiting table
//     reacts at once.
//   - The table packet is built from the seats and the hand, so only on the
//     table's thread (or with no thread running): SetTablePacket marks it
//     (a watched table builds at once), GetTablePacket on another thread
//     asks the table's thread and waits (bounded) for the build it runs at
//     its next step (TBuiltOnRead).
//   - The status, the seat count and the queue's length are atomics written
//     under Lock, read without it (every 10 ms step of a hand reads them).
// Invariants: (1) at most one table thread runs per table (threadRunning_);
// (2) the thread holds an opened reference for its whole life, so the table
// is freed only after its thread ended; (3) the queue holds at most
// kRingQueueMax commands.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "server/core/money.h"
#include "server/core/rake_text.h"
#include "server/core/ring_game_services.h"
#include "server/core/wake_signal.h"
#include "server/players/session/ring_table_intf.h"
#include "server/ring/built_on_read.h"
#include "server/ring/hand_engine.h"
#include "server/ring/hand_host.h"
#include "server/ring/hand_packet_host.h"
#include "server/ring/hand_seat.h"
#include "server/ring/hand_state.h"
#include "server/ring/rathole.h"
#include "server/ring/ring_files.h"
#include "shared/string_list.h"

inline constexpr size_t kRingQueueMax = 10000;

class THandEngine;
class TMoneyMove;
class TAccountData;

class TRingGame : public TRingTableIntf, public THandPacketHost {
 public:
  // The table with Create's own defaults (closed). A non-empty Source logs
  // ID + " created (" + Source + ")" in category Table.
  TRingGame(const std::string& ID, const std::string& Source);
  // Closes the hand-history file.
  ~TRingGame() override;

  // ---- Settings: getters take the read lock, setters the write lock. ----
  std::string GameID() const override;
  TRingStatus GameStatus() const override;
  std::string Password() const override;
#define DV_RING_BOOL(N) bool N() const; void Set##N(bool Value);
#define DV_RING_INT(N) int N() const; void Set##N(int Value);
#define DV_RING_MONEY(N) TMoney N() const; void Set##N(TMoney Value);
#define DV_RING_TEXT(N) std::string N() const; void Set##N(const std::string& Value);
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"  // some override the host's
#endif
#include "server/ring/ring_table_props.inc"
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#undef DV_RING_BOOL
#undef DV_RING_INT
#undef DV_RING_MONEY
#undef DV_RING_TEXT
  void SetGameID(const std::string& Value);
  // A table without a rotation deals its game type alone.
  std::string GameType() const;
  void SetGameType(const std::string& Value);
  void SetPassword(const std::string& Value);
  // Also rebuilds GameList (split at ", "; GameType alone when empty) and sets
  // GameListIndex to 0.
  std::string MixedList() const;
  void SetMixedList(const std::string& Value);
  // Kept in 2..10, with StartMin lowered to it; writes the Seats line of the
  // cached table packet.
  int Seats() const override;
  void SetSeats(int Value);
  // Kept in 2..Seats.
  int StartMin() const override;
  void SetStartMin(int Value);
  // 0 or less becomes 1 (logged).
  TMoney SmallestChip() const;
  void SetSmallestChip(TMoney Value);
  // The smallest chip in force, copied from SmallestChip by StartGame.
  TMoney MinChip() const override;
  // The settings loaded into a fresh property table and validated strictly.
  std::string Validate() const override;
  TRakeArray RakePercent() const;
  void SetRakePercent(const TRakeArray& Value);
  TRakeArray RakeCap() const;
  void SetRakeCap(const TRakeArray& Value);

  // ---- Run-time properties. ----
  void SetGameStatus(TRingStatus Value);
  // Sets Value only while the status is still Expected (one write lock), so
  // a change the table's own thread made meanwhile is never overwritten.
  bool CompareSetGameStatus(TRingStatus Expected, TRingStatus Value);
  bool StartByCode() override;
  std::string GraphicID() const override;
  void SetGraphicID(const std::string& Value);
  std::string HHDate() const;
  void SetHHDate(const std::string& Value);
  bool PauseAfter() const;
  void SetPauseAfter(bool Value);
  int GameListIndex() const;
  void SetGameListIndex(int Value);

  // ---- Start and stop. ----
  // Starts a closed table whose previous thread has ended; else nothing.
  void StartGame(std::string_view Source) override;
  void StopGameAfterHand(const std::string& Source);
  void StopGameNow(std::string_view Source) override;
  // Whether the table's thread is still running.
  bool ThreadRunning() const { return threadRunning_.load(std::memory_order_acquire); }

  // ---- Seat queries (read lock, from the published seat view). ----
  bool FullTable() const override;
  int Players() const override;
  int PlayersReady() const;
  int PlayerToSeat(std::string_view Name) const override;
  bool IsPlayerStraddled(std::string_view Name) const override;
  std::string GetHandNumber() const override;
  // False for the loopback addresses; else whether a seated player has IP.
  bool IsDupeIP(std::string_view IP) const override;

  // ---- Game words and the current game. ----
  std::string ShortType() const override;
  std::string ShortLimit() const override;
  std::string ShortMix() const override;
  bool StraddleOk() const override;
  std::string CurrentGame() const override;
  int GameListCount() const;
  std::string MixedGamesJSON(int Lang) const;
  bool IsHoldem() const;
  bool IsHoldem6() const;
  bool IsOmaha() const;
  bool IsCourchevel() const;
  bool IsRazz() const;
  bool Is7Card() const;
  bool IsHiLo() const;
  bool IsLimitGame() const;
  bool IsCapGame() const;
  bool IsMixedGame() const;
  int OmahaCards() const;
  TMoney CurrentAnte() const;
  TMoney CurrentSmallBlind() const;
  TMoney CurrentBigBlind() const;

  // ---- Command queue (any thread). ----
  // Appends a command; beyond kRingQueueMax it is dropped (noted once in the
  // error log until the queue drains).
  void QueueAdd(std::string_view Packet) override;
  bool QueueEmpty() const;
  std::string QueueNext();
  int QueueCount() const;

  // ---- Waiting list (read lock). ----
  int WaitPosition(std::string_view Name) const override;
  int WaitLanguage(std::string_view Name) const override;
  std::string GetWaiting() const;
  // Appends a waiting-list line (name "=" IP "|" slot); the seating commands use it.
  void WaitAdd(const std::string& Name, const std::string& IP, int Lang);

  // ---- Cached packets. ----
  void UpdatePackets();
  void SetTablePacket();
  void MarkTablePacket(bool Publish);  // SetTablePacket, publishing the seats or not
  void SetPlayerPacket();
  void SetWaitPacket();
  void SetBalancePacket();
  void SetLobbyPacket();
  std::string GetTablePacket() const override;
  void WhenTablePacketReady(std::function<void(const std::string&)> Then) const override;
  std::string GetPlayerPacket() const override;
  std::string GetPlayerInfo() const;
  std::string GetWaitPacket() const override;
  std::string GetBalancePacket() const override;
  std::string GetLobbyPacket(int Lang) const override;
  std::string GetInfoPacket(int Lang) const override;
  std::string GetStakesBanner() const override;
  // The history's stakes words (table thread, or a table without one).
  std::string GetHHStakes(int Lang) const;
  void SendPlayerStats(int SeatNo);
  void SendCapBanner(int SeatNo);
  // The PlayerStats lines of a seat in its language (built, not sent).
  std::vector<std::string> PlayerStatsLines(int SeatNo) const;

  // ---- Files. ----
  void HandHistory(std::string_view Text) override;
  void CloseHHFile();
  // Rebuilds the crash-protection lines from the seats (what a void would
  // pay each player) and replaces or deletes the file. Seat is accepted for
  // the callers' sake; every seat is written.
  void SaveCrashList(int SeatNo);
  // Between hands: saves the list again once a booked rake it carries is
  // committed, so the file drops it (or goes) without anyone waiting.
  void TidyCrashFile();
  // The file is held back for the writer or carries a booked rake: a later
  // save is due once the writer caught up (table thread).
  bool CrashFileOwed() const;
  // Whatever of this table's crash protection a start could still pay: a
  // file on disk (or one whose removal is not yet flushed), a rake line,
  // seat or close marks in Accounts.db. While it is, the table keeps
  // protecting as with CrashRecovery on, even after the setting went off,
  // until its removal lands and the marks' drop is queued (table thread).
  bool CrashInPlay() const;
  // The table marks its moves and keeps its file: CrashRecovery on, or
  // something still in play after it went off.
  bool CrashKept() const;
  // The close's removal of the file (a booked rake not known committed
  // keeps a file of its own).
  void DeleteCrashFile();
  std::string CrashFileName() const;
  // The list also carries the rakes not yet surely booked (kCrashRakeLine,
  // crash_recovery.h).
  std::vector<std::string> HHCacheLines() const;  // table thread or stopped table

  // ---- The table thread's own work. ----
  // One pass of the table loop: one hand through the engine, or, at a
  // waiting table with nobody seated and nothing queued, its waiting steps.
  void PlayHand();
  // The wait that executes queued commands; false once the table closes now.
  bool Delay(int Ms);
  void ProcessQueue() override;
  // Every command and status change signals the table (QueueAdd and the
  // status setters), so a quiet step waits for a signal or UpToMs.
  void WaitStep(int64_t UpToMs) override;
  void ResetTable();
  void ClearSeat(int SeatNo);
  void ClearSummary(int SeatNo);
  void ClearVacated();
  // Publishes Player, Status, IP and Straddle of every seat and HandNumber
  // for the other threads' seat queries.
  void PublishSeats();
  // What a void close would pay each player now: seats by the rule
  // LastChips + Added during a hand, else Chips; leavers their pot chips.
  // Once the last pot is paid (Hand.PotsPaid), each seat's Chips and
  // nothing for the leavers: the hand is over.
  std::vector<std::pair<std::string, TMoney>> VoidRefunds() const;
  // Runs the thread's close (public for the thread body only).
  void CloseTable();

  int32_t StudHandValue(int SeatNo, bool AllCards) const;
  bool UpCardsPaired() const;

  // ---- THandHost. ----
  THandSeat& HandSeat(int SeatNo) override { return Seat[static_cast<size_t>(SeatNo)]; }
  THandSeat* SeatRecords() override { return Seat.data(); }
  THandStakes Stakes() const override;
  THandSettings Settings() const override;
  THandRun RunState() const override;
  void SaveHandCrashList(TMoney PendingRake) override;
  bool IsMixedTable() const override { return IsMixedGame(); }
  void LogEvent(const std::string& Text) override;
  // The turn clock's ping: the stamp of the last message handled from the
  // player's session (milliseconds), the session pinged when Send.
  int64_t SendPing(const std::string& Player, bool Send) override;
  bool StartGate(int PlayersFound) override;
  bool ChooseGame(THandEngine& E) override;
  void HistoryHeader(THandEngine& E) override;
  void HistoryFileLine(const std::string& Line) override;
  void CacheHand(const std::string& HandNumber, const std::string& Text) override;
  void FirstHandStarted() override;
  void GameStopped() override;
  void IdleRefresh() override;
  void HandFinished() override;
  bool FinishesPaidHand() const override { return true; }
  void BookRake(TMoney Rake) override;
  // THandOutput: the table packets of a hand go to the session side's senders
  // through THandPacketHost; these are the ring table's own.
  void TableHeader() override;
  void TableGame() override;
  void MixedChoice(int SeatNo, const std::string& GamesJSON, int Preselect) override;
  void Chat(bool IsDealer, const TLangTexts& Text, bool Chips, bool EmptyTitle) override;
  void History(const std::array<std::vector<std::string>, kLanguageSlots>& Lines,
               const std::string& HandNumber) override;
  std::string_view PacketType() const override { return "R"; }
  TCard PacketCom7() override { return Hand.Com7; }
  // The engine's table packets: the seat view is compared with the seats
  // only when something it shows may have changed since it was last
  // published (SeatViewChanged), not at each of a hand's many packets.
  void TablePacket() override;
  void SeatViewChanged() override { seatViewStale_ = true; }
  void PlayerPacket() override { SetPlayerPacket(); }
  void BalancePacket() override { SetBalancePacket(); }
  void PlayerStats(int SeatNo) override { SendPlayerStats(SeatNo); }
  void CapBanner(int SeatNo) override;
  void GuiRefresh() override;
  void TableBroadcast() override;
  // Steps 1-3 of a pass: the day roll-over of the hand-history file, the
  // reset of an empty mixed table's rotation, the pause after the hand.
  bool HandPrologue() override;
  // MixedHandCount, GameListIndex and MixedChooser back to 0.
  void ResetGameRotation();

  // The seats 1..10 (0 unused) and the hand state: the table thread's, or
  // a test's while the table is closed and its thread has ended.
  std::array<TRingGameSeat, kMaxSeats + 1> Seat;
  THandState Hand;
  // The hand engine playing on Seat and Hand (after Hand: it keeps a reference).
  THandEngine Engine{*this, Hand};


  // ---- Table commands and seating (ring_commands.cpp, ring_seating.cpp,
  // rathole.cpp); table thread only. A handler finds the player's seat by
  // exact name among seats 1..Seats, the first match winning. ----
  // Executes one command text ("Command=...|Player=...|..."); an unknown
  // command or an empty text does nothing.
  void DispatchCommand(const std::string& Packet);
  // The seat 1..Seats of Player (exact name), 0 when none.
  int SeatOfPlayer(std::string_view Player) const;
  void ProcessReconnect(const std::string& Player);
  void ProcessRunItTwice(const std::string& Player, const std::string& Checked);
  bool RunItTwiceVote(int CardsToCome) override;
  void ProcessSeatRequest(const std::string& Player, int SeatNo, const std::string& IP);
  void ProcessRegister(const std::string& Player, const std::string& IP, int Lang);
  void ProcessUnregister(const std::string& Player, int Lang);
  void ProcessSeatPlayer(const std::string& Player, const std::string& AutoRebuy, int Lang, TMoney BuyIn);
  void ProcessUnseatPlayer(const std::string& Player);
  void ProcessAddChips(const std::string& Player, const std::string& Amount, const std::string& AutoRebuy);
  void RemoveExpiredSeats() override;
  void AddRathole(int SeatNo);
  // The buy-in limits offered to Player; true (and *Entry filled) when a
  // rathole record raised them.
  bool RatholeBuyIn(const std::string& Player, TMoney& Min, TMoney& Def, TMoney& Max, TRathole* Entry);
  void CreditRake(const std::string& Player, int Dealt, TMoney Total, TMoney Chips, TMoney Rake) override;
  void UnseatPlayer(int SeatNo) override;
  void LeaveNow(int SeatNo) override;
  // The hand engine that applies the engine's own commands (ButtonClick,
  // SitOut, Straddle, MixedChoice): the table's Engine.
  THandEngine& CommandEngine() { return Engine; }

  // Called by the command dispatcher for commands it does not know yet.
  void ProcessPacket(const std::string& Packet);

 private:
  void StartTableThread();
  void ProcessWaitingList();
  void ExecuteRebuys();
  // What a rewrite of the crash file did: Landed (on disk as CrashList says,
  // the folder flushed), Failed (nothing changed: the older file stays),
  // InPlace (the new file replaced the old one, which a killed process no
  // longer finds, but the folder's flush failed, so a power cut may bring
  // the old one back), or NoFile (the table has no crash file: it never
  // opened). CrashList becomes Lines unless the write Failed.
  enum class TCrashWrite { Landed, Failed, InPlace, NoFile };
  TCrashWrite WriteCrashFile(TStringList Lines);
  // Who writes a hand-history line: the engine (its line is already at the
  // end of HHCache), the table thread itself, or another thread (table chat
  // from a session), which never touches HHCache.
  enum class THHWriter { Engine, Table, Other };
  // Appends one line to the hand-history file and keeps HHCache in the
  // file's order (see foreignLines_).
  void WriteHHLine(std::string_view Text, THHWriter Who);
  // The TableCapBanner packet with Text to Player.
  void SendCapBannerText(const std::string& Player, const std::string& Text);
  // Rewrites the crash file with the lines of Players (and the rakes) alone.
  void KeepCrashLines(const std::vector<std::string>& Players);
  void SignalWake();
  // Waits for a signal or Ms on the clock in force.
  void WaitWake(int64_t Ms);
  bool Idle() const;  // nobody seated and nothing queued
  void ThreadBody();
  void BuildTablePacketLocked() DV_REQUIRES(Lock);
  // The game being dealt, as CurrentGame answers it (valid while Lock is
  // held), and Fn of it under the read lock.
  std::string_view CurrentGameLocked() const DV_REQUIRES_SHARED(Lock);
  template <class TFn>
  auto WithCurrentGame(TFn&& Fn) const;
  // The table packet: marked out of date by SetTablePacket, built on the
  // table's thread when read (tablePacket_; served at every step of the
  // table's waits and passes), as are the seat packets an edit on another
  // thread asked for (seatPacketsAsked_).
  void WriteTablePacket();
  void ServePacketRequest();
  // The player and balance packets' texts from the seats as last taken
  // (SetPlayerPacket, SetBalancePacket), written when first read.
  struct TPlayerLine {
    std::string Player;
    int Seat = 0;
    TMoney Chips = 0, Net = 0;
    TDateTime SitoutStart{};
  };
  void TakePlayerLines(std::vector<TPlayerLine>& Out) DV_REQUIRES(Lock);
  void WritePlayerTextsLocked() const DV_REQUIRES(Lock);
  void WriteBalanceTextLocked() const DV_REQUIRES(Lock);
  // Tells the players' index whether this table's published seats or
  // waiting list still name Player (ring_seat_index.h).
  void KeepSeatIndexLocked(std::string_view Player) const DV_REQUIRES(Lock);
  bool OnTableThread() const;  // the table's thread, or no thread running
  bool Watched() const;        // a session has the table open

  // ---- Guarded by Lock. ----
  DV_GUARDED_BY(Lock) bool FAllowDupeIPs = false, FAllowStraddle = false, FAnteAll = false, FAutoStart = true, FBankSync = false,
       FPrimaryCurrency = false, FPrivateGame = false, FRunItTwice = false, FSitoutRelaxed = false,
       FSuspendChatAllIn = false;
  DV_GUARDED_BY(Lock) TMoney FAnte = 0, FBigBet = 0, FBigBlind = 0, FBringIn = 0, FBuyInDef = 0, FBuyInMax = 0, FBuyInMin = 0,
         FCapLimit = 0, FSmallBet = 0, FSmallBlind = 0, FSmallestChip = 0;
  DV_GUARDED_BY(Lock) int FBankClock = 0, FBankReset = 0, FDisconBank = 0, FMixedHands = 0, FRatholeMinutes = 0,
      FSitoutMinutes = 0, FStartCode = 0, FStartMin = 0, FTurnClock = 0, FTurnWarning = 0;
  DV_GUARDED_BY(Lock) std::string FCreator, FDescription, FGameID, FGameType, FMixedList, FNote, FPassword, FPermObserverChat,
      FPermPlayerChat, FPermObserve, FPermPlay, FPermVisible, FTableColorOff, FTableColorOn, FTableGraphic;
  DV_GUARDED_BY(Lock) TRakeArray FRakePercent, FRakeCap;
  // Written under Lock; read without it too (every 10 ms step of a hand asks
  // for the status, the seat count and the queue), as atomics.
  std::atomic<TRingStatus> FGameStatus{rsClosed};
  DV_GUARDED_BY(Lock) std::string FGraphicID, FHHDate;
  DV_GUARDED_BY(Lock) THandHistoryFile hhFile_;
  DV_GUARDED_BY(Lock) bool FPauseAfter = false;
  DV_GUARDED_BY(Lock) int FGameListIndex = 0;
  DV_GUARDED_BY(Lock) std::vector<std::string> GameList;
  std::atomic<int> FSeats{10};
  // The command queue: a ring of texts under a mutex of its own (a leaf:
  // nothing else is taken while it is held), held only to put a text in or
  // take one out. Taken texts are swapped with the table thread's own
  // (taken_), so a slot's text and taken_ keep their capacity and a command
  // costs no allocation once the table has seen a few.
  mutable std::mutex queueMu_;
  std::vector<std::string> queueRing_;  // guarded by queueMu_
  size_t queueHead_ = 0;                // guarded by queueMu_
  bool queueDropNoted_ = false;         // guarded by queueMu_
  std::atomic<size_t> queued_{0};       // the texts in the ring; written under queueMu_
  std::string taken_;                   // table thread only: the last command's text, for its capacity
  // Swaps the oldest command's text into Into (any thread); false when none.
  bool QueueTake(std::string& Into);
  DV_GUARDED_BY(Lock) TStringList Waiting;
  std::atomic<size_t> waitingCount_{0};  // Waiting.Count(), written under Lock
  DV_GUARDED_BY(Lock) TRatholeList RatholeList;
  DV_GUARDED_BY(Lock) TStringList TablePacketList, WaitPacketList;
  // Written on first read after a change (any reader, under the write lock).
  DV_GUARDED_BY(Lock) mutable TStringList PlayerPacketList, PlayerInfoList, BalancePacketList;
  DV_GUARDED_BY(Lock) std::array<TStringList, 6> LobbyPacketList;
  // What the player packet, the consoles' player lines and the balance
  // packet are written from: the seated players as they stood when the
  // packet was set (a hand's end, a seat's change), with the table's name,
  // the clock and the net chips setting of that moment. The texts are written from these when
  // first read after a change (the *Stale_ flags), so a hand nobody reads
  // them after costs a copy of nine names and numbers, not the texts; a
  // reader always gets the texts of the last set.
  DV_GUARDED_BY(Lock) std::vector<TPlayerLine> playerLines_, balanceLines_;
  DV_GUARDED_BY(Lock) std::string playerLinesTable_;
  DV_GUARDED_BY(Lock) TDateTime playerLinesAt_{};
  DV_GUARDED_BY(Lock) bool playerLinesNet_ = false;
  DV_GUARDED_BY(Lock) mutable bool playerTextsStale_ = false, balanceTextStale_ = false;
  struct TSeatView {
    std::string Player, IP;
    TRingSeatStatus Status = ssEmpty;
    bool Straddle = false;
  };
  DV_GUARDED_BY(Lock) std::array<TSeatView, kMaxSeats + 1> seatView_;
  DV_GUARDED_BY(Lock) std::string handNumberView_;
  DV_GUARDED_BY(Lock) std::string CrashFile;
  DV_GUARDED_BY(Lock) TMoney FMinChip = WholeMoney(1);

  // ---- Table thread only. ----
  // The family of the game Stakes() last read (a hand reads it a few times):
  // the tests on its name are made once per game.
  struct TStakesGame {
    std::string Game;
    bool Known = false, SixPlus = false, AnteGame = false, Limit = false;
  };
  mutable TStakesGame stakesGame_;
  TStringList CrashList;
  // The rakes the crash list carries (kCrashRakeLine): from the save at the
  // end of the hand until its booking (BookRake, which commits the mark
  // "*Rake " + hand in CrashMarks with it) is committed (Seq: the accounts
  // writer's number of the booking, AccountsManager.Committed). Recovery
  // books a carried rake without its mark and skips one with it, so a file
  // may keep a booked rake as long as it likes: the table never waits for
  // the writer to drop one, a later save (TidyCrashFile) does.
  struct TCrashRake {
    std::string Hand;
    TMoney Amount = 0;
    bool Booked = false;
    uint64_t Seq = 0;
    bool Due = false;  // BookRake asked while the file carrying it was not yet on disk
  };
  std::vector<TCrashRake> CrashRakes;
  std::vector<std::string> CrashRakeMarks;  // the file's marks (rakes and seats) as last queued
  // A seat's money move (buy-in, rebuy, leave, refund at the close) commits
  // the mark kCrashSeatMark + player "=" Before "|" After (crash_recovery.h)
  // with it: the file on disk shows Before for him until it is rewritten,
  // his due after the move is After. Pending until a file reflecting the
  // move is written; then its drop is queued (Seq as for the rakes) and,
  // until that drop is committed, a new file showing Before for him again
  // waits for the writer first, so recovery never mistakes it.
  struct TCrashSeatMark {
    std::string Player;
    TMoney Before = 0, After = 0;
    uint64_t Seq = 0;  // dropping: the writer's number of the queued drop (0: not queued yet)
    uint64_t BookSeq = 0;  // pending: the writer's number of the latest booking carrying it
  };
  std::vector<TCrashSeatMark> CrashSeatMarks;    // pending: the file does not show them yet
  std::vector<TCrashSeatMark> DroppingSeatMarks;  // reflected on disk, drop maybe not committed
  // Adds Player's mark (his line moves by Delta) to the move M before it
  // commits. File: CrashFileName() (passed in: callers may hold Lock).
  void MarkSeatMove(TMoneyMove& M, const std::string& Player, TMoney Delta, const std::string& File);
  // MarkSeatMove, then M's commit; a commit Accounts.db did not take leaves
  // the marks as they were (and M undone): false.
  bool CommitSeatMove(TMoneyMove& M, const std::string& Player, TMoney Delta, const std::string& File);
  // Pays Chips from the house Ring balance back to Player with his mark;
  // false (nothing moved) when refused. File as for MarkSeatMove.
  bool RefundSeat(TAccountData& Acct, const std::string& Player, TMoney Chips, const std::string& File);
  bool RefundSeat(TAccountData& Acct, const std::string& Player, TMoney Chips) {
    return RefundSeat(Acct, Player, Chips, CrashFileName());
  }
  // The file about to be written holds Lines: a dropping mark whose player
  // would show his Before again waits for the writer first.
  void GuardDroppingMarks(const TStringList& Lines);
  // Whether a file of Lines would show a player's Before while the drop of
  // his mark is not yet committed (the file must not land yet).
  bool DropNotLanded(const TStringList& Lines);
  // DropNotLanded, or a pending mark's booking not yet committed.
  bool FileMustWait(const TStringList& Lines);
  // A file of Lines would show a pending mark's player at its Before again
  // (he lost back to it in a hand the file on disk predates): the file on
  // disk with the pending moves applied is written in its place, the marks
  // go, and the new file waits for their drop (DropNotLanded). True when
  // the new file must wait.
  bool ReflectPendingMarks(const TStringList& Lines);
  // The last save kept the older file on disk (FileMustWait), or its write
  // did not land: the table's next step saves again.
  bool crashDeferred_ = false;
  // The error of the last crash-file write that failed, logged once for a
  // run of failures with the same error ("" once a write landed).
  std::string crashWriteError_;
  // The stacks after the last pot are not on disk yet (the save at the
  // award waits for the writer): the file still shows the hand's start. A
  // leave now would take a stack the file does not know; it waits as a
  // leave during the hand does (ssRemove) and is carried out once the file
  // is written (leavesHeld_).
  bool awardUnsaved_ = false;
  // The last write put the file in place but could not flush its folder: a
  // power cut may still bring back the older file, so the moves marked
  // against the file (leaves, removals, top-ups) wait, as for the award,
  // until a save lands whole.
  bool crashInPlace_ = false;
  // The file as the last write that landed whole left it: what a power cut
  // brings back while crashInPlace_.
  TStringList crashDurable_;
  // CrashRecovery as the last save read it: a switch either way is acted
  // on at the table's next step, not only at the next seat's or hand's save.
  bool crashSeenOn_ = false;
  bool leavesHeld_ = false;
  // The close's booking (BookClose) not yet known committed: the writer's
  // number of it (0: none). Until it is, the file on disk stays as it is.
  uint64_t closeSeq_ = 0;
  // What a close booked in its one transaction.
  struct TCloseBooking {
    std::vector<std::pair<std::string, TMoney>> Paid;  // each seat settled, and his refund
    bool Queued = false;                               // Accounts.db took it
    bool Refused = false;                              // it had moves and Accounts.db took none
    uint64_t Seq = 0;                                  // the writer's number of it
    std::string Text;                                  // its refunds and rakes, for the error log
  };
  // Books the close: every seat's due (VoidRefunds) back to its player and
  // the rakes still due, with the mark "-" + player of each seat paid, in
  // one booking. A player without an account, or every one when Accounts.db
  // takes no booking (Refused: the file on disk then stays whole), goes to
  // Kept (his line stays).
  TCloseBooking BookClose(const std::string& Id, bool Primary, std::vector<std::string>& Kept);
  // The error log's words on the crash file Path as a close leaves it.
  std::string CrashFileOnDisk(const std::string& Path) const;
  // Carries out the leaves held for the award's file once it is on disk.
  void ReleaseHeldLeaves();
  // The rake's two legs (house Ring to Rake) into M; throws when refused.
  void RakeLegs(TMoneyMove& M, TMoney Rake);
  // Books a carried rake with its mark; false when Accounts.db took no booking.
  bool BookCarriedRake(TCrashRake& R);
  // Books the carried rakes BookRake asked for, once the file carries them.
  void BookDueRakes();
  // A file reflecting the pending marks (of Player alone when not empty) is on disk.
  void SeatMarksWritten(const std::string& Player);
  // Queues the marks of the booked rakes still carried, when they changed;
  // only after a file without the others was written.
  void SyncCrashRakeMarks();
  // Queues the file's marks as one row (its removal when empty).
  void QueueCrashMarks(std::vector<std::string> marks);
  // Queues Marks when they changed, then numbers the drops now in the queue.
  void QueueMarksNumberDrops(std::vector<std::string> Marks);
  // Rebuilds the lobby line and the packets after a seat change; Broadcast
  // also sends the table packet (Closed "No").
  void SeatChanged(bool Broadcast);
  void OfferSeat(int SeatNo, const std::string& Player);
  TMoney RoundToChip(TMoney Amount) const;

  // Some seat may have an automatic rebuy or a rebuy request (table thread
  // only): set by the commands that ask, cleared by a rebuy pass that
  // found none.
  bool rebuysAsked_ = true;
  // A seat's status, straddle wish, name or IP, or the hand number, may
  // differ from the published view (table thread only; the engine's table
  // packet publishes and clears it).
  bool seatViewStale_ = true;

  // ---- Wake signal. ----
  TWakeSignal wake_;
  // The last ProcessQueue executed a command: the next step is 10 ms, so
  // what the command changed (a seat that left folds) is seen at the next
  // pass as with plain steps. Table thread only.
  bool queueWorked_ = false;
  int64_t idleJitterMs_ = 0;    // table thread only
  // The running table thread: it reads the game being dealt from its own
  // hand state, which the rotation changes before the published index.
  std::atomic<std::thread::id> tableThread_{};
  // HHCache belongs to the thread playing the hand. Lines other threads
  // write during a hand (table chat) wait here, in the order the file got
  // them, until that thread's next line takes them in before its own, under
  // the same hold of Lock as the file writes, so the cached hand is the
  // file's block. Lines between hands are not cached.
  DV_GUARDED_BY(Lock) std::string foreignLines_;
  DV_GUARDED_BY(Lock) bool cachingHand_ = false;
  std::atomic<bool> foreignPending_{false};  // foreignLines_ not empty
  std::atomic<bool> threadRunning_{false};
  // TablePacketList's build on read.
  TBuiltOnRead tablePacket_;
  // The player and balance packets, asked of the table's thread by an edit
  // made on another thread (they are built from the seats).
  std::atomic<bool> seatPacketsAsked_{false};
};

// The game's family word for the client: "holdem", "omaha", "omaha5",
// "omaha6", "razz", "stud" or "error", by catalogue index.
std::string RingShortType(const std::string& Game);
// "fixed", "pot", "no", "cap" or "" by the name's first word.
std::string RingShortLimit(const std::string& Game);

// Waits at most TimeoutMs until every ring-table thread has ended.
void WaitRingGamesClosed(int TimeoutMs);
// The number of ring-table threads still running.
int RunningRingThreads();
