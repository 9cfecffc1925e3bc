// The tournament table: one table of a running tournament, its seats and
// its queue of players to seat, its thread, the waits between and inside
// hands, its command queue, its cached table packet and its hand-history
// file - and the second host of the one hand engine (server/ring): the
// hand's phases are the engine's; this class answers the engine's variation
// points for a tournament (whole chips, the level's stakes, moved players,
// the tournament's waits and run state).
//
// A pass of PlayHand runs the steps before a hand (day roll-over, the first
// wait, pause after hand, sync, break, balancing or the shoot-out's next
// round, sit-out requests, the start and pause waits, the seated count, the
// chop vote) and then the engine deals the hand; its end (rebuy offers,
// busts, bounties, the winner) is tourney_hand_policy.cpp's.
//
// Thread safety:
//   - The table's own thread (TTourneyTableThread) runs the hand, the
//     waits, the commands and the seating; nothing else writes the hand.
//   - Lock guards the seven locked properties, PlayerQueue,
//     TablePacket, the hand-number copy readers see and the lines of the
//     current hand (hhCache_). historyMu_ (a plain mutex, never held with
//     Lock) guards the hand-history file, its date and the lines other
//     threads wrote during a hand; the engine's lines take it only when
//     the file is written, a test watches the lines or such lines wait.
//     HandHistory may be called from any thread.
//   - A seat slot is an atomic pointer (release store, acquire load): an
//     entrant's fields are set before he is published, and a reader sees the
//     old or the new occupant. The entrants belong to the tournament and
//     outlive their seats.
//   - Lock order: the tournament's lock before the table's, never the
//     reverse: the table never holds Lock while it calls the tournament.
//   - The thread holds its tournament open for its life; the destructor
//     asks it to stop and joins it, so a table is never freed under its
//     running thread. HasClosed is the thread's last write to the table.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/core/dv_object.h"
#include "server/core/rw_lock.h"
#include "server/core/wake_signal.h"
#include "server/ring/built_on_read.h"
#include "server/ring/hand_engine.h"
#include "server/ring/hand_host.h"
#include "server/ring/hand_output_tee.h"
#include "server/ring/hand_packet_host.h"
#include "server/ring/hand_state.h"
#include "server/ring/ring_files.h"
#include "server/tournaments/tourney_player.h"
#include "server/tournaments/tourney_table.h"

class TTournament;

inline constexpr size_t kMaxTableQueue = 10000;  // commands a table's queue holds at most

// The family flags of a catalogue game name.
struct TTourneyGameFlags {
  bool Is7Card = false, IsHiLo = false, IsHoldem = false, IsHoldem6 = false, IsLimitGame = false,
       IsOmaha = false, IsRazz = false, IsCourchevel = false;
  int OmahaCards = 4;
};
// Applies a game name to the flags (OmahaCards keeps its value outside the
// Omaha family).
void ApplyGameFlags(TTourneyGameFlags& Flags, std::string_view Game);
// The family and limit words of a game name.
std::string TourneyShortType(std::string_view Game);
std::string TourneyShortLimit(std::string_view Game);
// &, <, >, " and line breaks made safe inside a markup message.
std::string EscapeMarkup(std::string_view Text);

// A test's view of a tournament table's hand: every packet the engine sends
// (THandOutput, amounts in chips) and the table's level-timer packets.
class TTourneyHandTap : public THandOutput {
 public:
  virtual void LevelTimer(int /*Level*/, bool /*Pause*/) {}
  // True for a tap that reads the Buttons packets alone (a benchmark's
  // bots): the table hands it those and nothing else, and the hand's other
  // packets do not pass it on their way.
  virtual bool ButtonsOnly() const { return false; }
};

// Called when a table thread ends by an exception (the run loop stops the run
// as a "*System*" stop would). Empty: only logged.
using TTourneyTableErrorHook = std::function<void(TTournament& Tourney, int TableNum, const std::string& Error)>;
TTourneyTableErrorHook& TourneyTableErrorHook();

class TTourneyTableImpl final : public TTourneyTable, public THandPacketHost {
 public:
  // Create: reset, the day's history date, the tournament's current game.
  TTourneyTableImpl(TTournament& Tourney, int ATableNum);
  // Destroy: stops and joins the thread, closes the history file. The
  // entrants are not freed.
  ~TTourneyTableImpl() override;
  TTourneyTableImpl(const TTourneyTableImpl&) = delete;
  TTourneyTableImpl& operator=(const TTourneyTableImpl&) = delete;

  // ---- The player side (TTourneyTableIntf).
  void QueueAdd(std::string_view Packet) override;
  std::string GetTablePacket() const override;
  void WhenTablePacketReady(std::function<void(const std::string&)> Then) const override;
  std::string GetHandNumber() const override;
  std::string GetStakesBanner() const override;
  int Players(bool SeatedOnly) const override;
  void HandHistory(std::string_view Text) override;
  std::string ShortType() const override;
  std::string ShortLimit() const override;
  std::string CurrentGame() const override;
  std::string GraphicID() const override;
  void SetGraphicID(std::string_view Graphic) override;
  bool OnBreak() const override;
  bool OnSync() const override;

  // ---- The tournament side (TTourneyTable).
  std::string GetTableID() const override { return tableID_; }
  int TableNum() const override { return tableNum_; }
  bool IsSeated(std::string_view Name) const override;
  void StartThread() override;
  void StopThread() override;
  bool HasClosed() const override;
  bool OnPause() const override;
  void GetPlayerList(std::vector<TTourneyPlayer*>& SeatList) override;
  void GetNoShowList(std::vector<TTourneyPlayer*>& SeatList) override;
  void AddNewPlayer(TTourneyPlayer* Player) override;
  void ClearSeat(int SeatNum) override;
  void AssignSeat(int SeatNum, TTourneyPlayer* Player) override;
  bool SeatEmpty(int SeatNum) const override;
  void AnnounceMove(const std::string& Player, int Dest) override;
  int RoundWinner() const override { return roundWinner_.load(std::memory_order_acquire); }
  void SetRoundWinner(int Seat) override { roundWinner_.store(Seat, std::memory_order_release); }
  void SetTablePacket() override;
  void SendAddOnMessages() override;
  void ICMChopUpdate() override;

  // ---- Life.
  void ResetTable();
  void CloseTable();
  std::string TourneyName() const;
  TTournament& Tourney() const { return tourney_; }
  bool StopRequested() const { return stop_.load(std::memory_order_acquire); }

  // ---- Seating.
  bool PlayersQueued() const;
  // Seats the first queued player; false when none was seated (no queue, or
  // no free seat: he stays queued and the table logs it once).
  bool SeatQueuedPlayer();
  void ClearMoved();
  int GetPlayerCount() const;  // occupied seats, without the lock
  TTourneyPlayer* SeatPlayer(int SeatNum) const;
  int SeatCount() const { return seats_; }

  // ---- Waits (table thread only).
  // Serves commands, rebuys and the queue in 10 ms steps; false when the
  // thread is asked to stop or the tournament is closing.
  bool Delay(int Milliseconds);
  // Sleeps, serving nothing; false when the thread is asked to stop (at
  // once) or the tournament is closing (seen at the end of the wait, or at
  // each 10 ms step on a test clock).
  bool SleepTicks(int Milliseconds);

  // ---- Commands (table thread, except QueueAdd).
  bool QueueEmpty() const;
  std::string QueueNext();
  bool ProcessPacket();  // false when the queue was empty
  void RunCommand(const std::string& Command);
  void ProcessResign(const std::string& Player);
  void ProcessRebuy(const std::string& Player);
  void ProcessAddOn(const std::string& Player);
  void ProcessSitOut(const std::string& Player, const std::string& Box, const std::string& Checked);
  // A player's session came back: his cards first, then his controls.
  void ProcessReconnect(const std::string& Player);
  // ---- Money and endings between hands (tourney_table_money.cpp,
  // tourney_finish.cpp). Table thread only.
  // Carry out the pending rebuy / add-on requests of seats out of a hand.
  void ExecuteRebuys();
  void ExecuteAddOns();
  // After a hand in the rebuy period: each busted player is offered a rebuy.
  void OfferRebuys();
  // Whether the offer shows "Double Rebuy" (not when one rebuy is the limit
  // or the threshold is below the starting stack).
  bool DoubleRebuyOffered() const;
  // The pressed button and its amount (read by the turn and the rebuy offer).
  void ProcessButtonClick(std::string_view Player, std::string_view Button, std::string_view Amount);
  void ProcessEndBreak(const std::string& Player, const std::string& Checked);
  void ClearEndBreak();
  void EndBreakUpdate();
  void ProcessICMChop(const std::string& Player, const std::string& Checked);
  void ProcessICMChopSelect(const std::string& Player, const std::string& Select);
  bool AllWantChop() const;
  void ICMChopVote();
  void HideICMChop(const std::vector<TTourneyPlayer*>& List);
  // Finished players (already removed from their seats).
  void FinishPlayers(std::vector<TTourneyPlayer*>& List);
  // A finished player's bounty and who won it (null: nobody credited, no
  // line, no payment; the money stays with the house).
  struct TBountyKnock {
    TTourneyPlayer* P;
    TTourneyPlayer* Knocker;
    TMoney Paid;
    bool Own;
  };
  // Credits the bounties of List to their knockers (BountyDue, and half the
  // bounty onto a progressive knocker's head) under the tournament's lock,
  // before the finished players leave the list: the next booking's crash
  // state then owes the knockers what they won.
  std::vector<TBountyKnock> CreditBounties(const std::vector<TTourneyPlayer*>& List);
  // Announces the bounties and pays each from the house, its crash state in
  // its commit.
  void PayBounties(const std::vector<TBountyKnock>& Knocks);
  void FinishByChop();
  // The last player of the tournament, seated here, wins: own bounty, place 1
  // with his prize and ticket, the winner line, the chop offer off, and the
  // tournament resetting. False when he does not sit at this table.
  bool FinishWinner();
  // The end of a hand's money steps: busted players finished, the winner,
  // the automatic chop. Busted: the players already removed from their seats.
  void FinishHand(std::vector<TTourneyPlayer*>& Busted);
  // Before a hand: the chop offer refreshed and, when all ask, the vote.
  // True when the vote was accepted and the table finished by the chop.
  bool ChopBeforeHand();
  // Test seams: run at each step of a rebuy offer's and a chop vote's wait.
  std::function<void(TTourneyPlayer&)> OnRebuyOffer;
  std::function<void()> OnChopVoteStep;
  // Commands, rebuys and queued players, once.
  void ServeQueues();

  // ---- Packets and history.
  void SendObserverStats();
  void SendPlayerStats(int SeatNum);
  void SendHistory(const std::array<std::vector<std::string>, kLanguageSlots>& Lists);
  void CloseHHFile();
  void ClearSummary(int SeatNum);
  std::string GetHHStakes(int Lang) const;
  std::string GetTableHHID(int Lang) const;
  std::string HHDate() const;
  void SetHHDate(std::string_view Date);
  bool HHFileOpen() const;
  std::vector<std::string> HHCacheLines() const;

  // ---- Games.
  void NewGameType(const std::string& GT);
  TTourneyGameFlags GameFlags() const { return flags_; }

  // ---- Between-hand state (locked properties).
  void SetOnBreak(bool V);
  void SetOnPause(bool V);
  void SetOnSync(bool V);

  // ---- The hand.
  // One pass of the table's thread.
  void PlayHand() { engine_.PlayHand(); }
  // The steps before a hand; false ends the pass without a hand.
  bool BeforeHand();
  THandState& Hand() { return hand_; }
  THandEngine& Engine() { return engine_; }
  int Level() const { return level_; }
  // The level's stakes as the table plays them (the hand's level step).
  void SetLevelStakes(int Lv, TMoney SB, TMoney BB, TMoney Ante, TMoney BI, TMoney NextSB, TMoney NextBB,
                      TMoney NextAnte);
  int utgPos() const { return utgPos_.load(std::memory_order_acquire); }
  void SetUTGPos(int Seat) { utgPos_.store(Seat, std::memory_order_release); }

  // ---- THandHost: the tournament's answers to the engine.
  int Seats() const override { return seats_; }
  THandSeat& HandSeat(int Seat) override;
  const std::atomic<THandSeat*>* SeatSlots() override { return Seat_.data(); }
  THandSeat& EmptySeat(int Seat) override { return BlankSeat(Seat); }
  [[gnu::noinline]] THandSeat& BlankSeat(int Seat);  // an empty seat's blank record
  // The seated player whose record S is (a record the engine read from the
  // seat slots), null for an empty seat's blank or a player no longer seated
  // here.
  const TTourneyPlayer* SeatedRecord(const THandSeat& S) const;
  std::string CurrentGameForHand() const;
  THandStakes Stakes() const override;
  THandSettings Settings() const override;
  THandWaits Waits() const override;
  TButtonRule ButtonRule() const override { return brMovedPlayers; }
  TAmountUnit AmountUnit() const override;
  std::string GameID() const override { return tableID_; }
  THandRun RunState() const override;
  void ProcessQueue() override { ServeQueues(); }
  void WaitStep(int64_t UpToMs) override;
  bool HandPrologue() override;
  bool DealsIn(const THandSeat& S) const override;
  bool Seated(const THandSeat& S) const override { return !S.Player.empty(); }
  bool Moved(int Seat) const override;
  void ClearMoved(int Seat) override;
  void HandStartStacks(THandSeat& /*S*/) override {}  // the tournament keeps LastChips and Added
  void HandEndStacks(THandSeat& /*S*/) override {}    // UpdateChips records them after the hand
  void OnDealtIn(THandSeat& /*S*/) override {}
  void StartSitOut(THandSeat& S) override;
  bool FoldSittingOutAtRoundEnd() const override { return true; }
  bool ClearPotsOfFoldedSeats() const override;
  void HistoryFileLine(const std::string& Line) override { WriteHHLine(Line, THHWriter::Engine); }
  void CacheHand(const std::string& HandNumber, const std::string& Text) override;
  // The hand's packets (tourney_hand_sends.cpp).
  void Chat(bool Dealer, const TLangTexts& Text, bool Chips, bool EmptyTitle = false) override;
  void History(const std::array<std::vector<std::string>, kLanguageSlots>& Lines,
               const std::string& HandNumber) override;
  void TablePacket() override;
  // The hand's packets go to the session side under the table ID and Type
  // "T" (THandPacketHost).
  std::string_view PacketType() const override { return "T"; }
  TCard PacketCom7() override { return hand_.Com7; }
  TMoney PacketMoney(TMoney Chips) const override { return WholeMoney(Chips); }
  int PacketLang(int Seat) override;
  void TableBroadcast() override;
  void TableHeader() override;
  void TableGame() override;
  // The LevelTimer packet of the table's level (pause flag as given).
  void LevelTimerPacket(bool Pause);
  // Test seam: sees every packet of the hand once the table has sent it.
  // Set before the table's thread starts (or on the thread running
  // PlayHand); null: none.
  void SetHandTap(TTourneyHandTap* Tap);
  // The Buttons packet, also to a tap that reads those alone.
  void Buttons(int Seat, const TButtonsPacket& P) override;
  // Where the table's hand packets go: itself, or the tee to the tap.
  THandOutput& Out() { return engine_.Out(); }
  // The hand number drawn; the first hand of the table starts the
  // tournament, and the level timer runs again.
  void HandStarting(THandEngine& Engine) override;
  // HHHand, HHGame (buy-in + fee), HHSite, HHTable.
  void HistoryHeader(THandEngine& Engine) override;
  bool SitsOut(const THandSeat& S) const override { return S.SitoutStart != TDateTime{}; }
  // The player's session answers the turn clock's ping: a player whose page
  // is open is not taken for disconnected when his clock runs out.
  int64_t SendPing(const std::string& Player, bool Send) override;
  // A paused tournament holds the turn clock (serving nothing), not the
  // other waits of a hand; a closing one ends the hand.
  THandRun TurnRunState() const override;
  void TurnClockPaused(int Seat, bool Paused) override;
  // A pot whose contributors all folded: the nearest one back from the big
  // blind (stud: the bring-in).
  int FoldedPotWinner(THandEngine& Engine, int Pot) override;
  // Hands dealt at this table since its reset.
  int HandCount() const { return hand_.TableHandNumber; }
  // Chips that left play with players who resigned with chips (table thread).
  TMoney ChipsResigned() const { return chipsResigned_; }
  // The level's stakes and game before each hand (tourney_hand_policy.cpp).
  bool ChooseGame(THandEngine& Engine) override;
  // The seat under the gun, where seating during the hand begins.
  void BlindSeats(int SmallBlind, int BigBlind) override;
  // The hand's seated count, reported in its summary.
  int SummaryPlayers(int /*Players*/) const override { return seatedAtDeal_; }
  // Sitting-out and resigned seats act on their own: they fold (bring in
  // at the stud bring-in) at their turn.
  bool ActsAutomatically(const THandSeat& S) const override;
  bool ForcedFold(const THandSeat& S) const override;
  // No show offer while sitting out.
  bool OfferShow(const THandSeat& S) const override;
  // Knockout bookkeeping: the winners of each pot and the pots each seat was in.
  void PotAwarded(int Pot, int Board, const std::vector<int>& Winners) override;
  // The end of a hand: no-shows, rebuy offers, busts, knockouts and the
  // endings before the summary block; the stacks, statistics and callback after.
  void HandClosing() override;
  void HandFinished() override;
  // Whether the engine deals the hand once the steps before it pass.
  // Tests that drive only the steps between hands switch it off.
  bool DealsHands() const { return dealsHands_; }
  void SetDealsHands(bool V) { dealsHands_ = V; }
  // The safety net of a wait between hands that only a change ends (5 s).
  // Tests raise it far above their deadlines, so a wake that never came
  // cannot pass for one that came late on a slow machine. Set before
  // StartThread.
  void SetWakeBoundMs(int Ms) { wakeBoundMs_ = Ms; }
  // The seat credited with knocking out the player at Seat in the last
  // hand (0 none); kept until the next hand starts.
  int Knocker(int Seat) const;

  // ---- Test seams.
  // Runs inside a pass after the steps before a hand (a test throws here to
  // exercise the thread's error path).
  std::function<void()> OnHandStep;
  // Sees each line the hand-history file is given, in the file's order, as
  // it is written (under the history's mutex: it must not write history).
  // Set before the table's thread starts.
  std::function<void(std::string_view Line)> OnHistoryLine;
  // Counts passes of the table's thread.
  int64_t Passes() const { return passes_.load(std::memory_order_relaxed); }
  uint64_t Wakes() const { return wake_.Wakes(); }  // the thread's waits so far

 private:
  void ThreadBody();
  // Whether a session watches the table: a broadcast to nobody is not built.
  bool Watched() const;
  // The table packet (tourney_table_packets.cpp): built on the table's
  // thread when read while marked out of date (tablePacket_); another
  // thread's read asks for it (ServePacketRequest, at each step of the
  // table's waits).
  void WriteTablePacket();
  void ServePacketRequest();
  // Who writes a hand-history line: the engine (its line already ends
  // hand_.HHCache), the table's thread itself, or another thread.
  enum class THHWriter { Engine, Table, Other };
  void WriteHHLine(std::string_view Text, THHWriter Who);
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"  // the host's WaitStep(ms) stays the engine's
#endif
  void WaitStep();  // one 10 ms step (wakes early on a command or a new player)
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  void Wake() override;
  bool WaitForWake();  // a break, sync or pause wait: until woken (tourney_table_host.cpp)
  bool Closing() const;
  bool OnTableThread() const;  // the table's thread, or no thread running  // stop asked, or the tournament closing or closed
  void SystemChatTexts(const TLangTexts& Texts);
  void SendHistoryLine(const TLangTexts& Texts);
  TTourneyPlayer* FindSeat(std::string_view Player) const;
  int LastPositionOf(int Seat) const;      // place in the order of play of the hand just dealt
  int PlayerLang(const TTourneyPlayer& P) const;
  void LogLine(const TLangTexts& Texts);  // HHList and the hand history
  bool PurchaseMoney(TTourneyPlayer& P, bool AddOn);
  // Moved players of a game without blinds to wait for play at once; the
  // seated count noted (tourney_hand_policy.cpp).
  void PlayersMovedIn();
  void ICMChopUpdateNow();
  std::atomic<bool> chopUpdatePosted_{false};  // ICMChopUpdate asked from another thread

  TTournament& tourney_;
  const int tableNum_;
  const std::string tableID_;
  const int seats_;

  mutable TRWLock Lock;
  // Locked properties.
  DV_GUARDED_BY(Lock) std::string FCurrentGame;
  DV_GUARDED_BY(Lock) std::string FGraphicID;
  DV_GUARDED_BY(Lock) bool FHasClosed = true;
  DV_GUARDED_BY(Lock) bool FOnBreak = false, FOnPause = false, FOnSync = false;
  mutable std::mutex historyMu_;
  std::string FHHDate;        // guarded by historyMu_
  THandHistoryFile hhFile_;  // guarded by historyMu_
  DV_GUARDED_BY(Lock) std::string FHandNumber;            // readers' copy of the hand number
  DV_GUARDED_BY(Lock) std::vector<std::string> hhCache_;  // lines of the current hand (HandHistory callers)
  // The hand cache's text is the engine's (hand_.HHCache, the table's
  // thread alone writes it), which must hold every line the file is given
  // from the hand's start to its cache step, in the file's order: the
  // table's own lines are appended to it, and lines other threads write
  // meanwhile (tournament chat, a shoot-out's moves) wait here until the
  // table's next line takes them in before its own, so the engine's lines
  // take no lock while nothing waits and no file is written.
  bool recordHand_ = false;                 // guarded by historyMu_
  std::string foreignLines_;                // guarded by historyMu_
  std::atomic<bool> foreignPending_{false};  // foreignLines_ not empty
  DV_GUARDED_BY(Lock) std::deque<TTourneyPlayer*> PlayerQueue;
  // The command queue has a plain mutex of its own (every command passes it
  // twice), never held with Lock. Its texts sit in a circle of slots, each
  // slot keeping its room (a taken text leaves the taker's old one there),
  // so a queued command allocates nothing once warm; a flood's grown circle
  // is let go once drained.
  mutable std::mutex queueMu_;
  std::vector<std::string> queueSlots_;  // guarded by queueMu_
  size_t queueFirst_ = 0;                // the oldest command's slot; guarded by queueMu_
  size_t queueCount_ = 0;                // guarded by queueMu_ (commandsQueued_ mirrors it)
  bool queueDropLogged_ = false;         // guarded by queueMu_
  std::string taken_;                    // the command being carried out (table thread)
  // The next command into Out (its old text kept for reuse); false when none.
  bool QueueTake(std::string& Out);
  std::string TablePacket_;  // guarded by Lock (built in place by lambdas the lock checking cannot follow)
  DV_GUARDED_BY(Lock) std::string stakesBanner_;
  DV_GUARDED_BY(Lock) bool noSeatLogged_ = false;

  // Seats 1..10 (0 unused).
  // Seats 1..10 (0 unused), each a TTourneyPlayer or null; the engine reads
  // them in place (SeatSlots).
  std::array<std::atomic<THandSeat*>, kMaxSeats + 1> Seat_{};
  // What the engine sees at an empty seat (never written by a player).
  std::array<THandSeat, kMaxSeats + 1> emptySeat_{};
  // The seat SeatedRecord last found (the engine's thread): the engine asks
  // about the seats in turn, so that seat and the next are looked at first.
  mutable int lastRecordSeat_ = 1;

  // The hand (table thread).
  THandState hand_;
  THandEngine engine_{*this, hand_};
  TTourneyGameFlags flags_;        // table thread
  std::string shortType_;          // ShortType of the game (table thread)
  DV_GUARDED_BY(Lock) TTourneyGameFlags lockedFlags_;  // the same, guarded by Lock (readers on other threads)
  int level_ = 0;
  TMoney smallBlind_ = 0, bigBlind_ = 0, ante_ = 0, bringIn_ = 0;
  TMoney nextSB_ = 0, nextBB_ = 0, nextAnte_ = 0;
  TMoney chipsResigned_ = 0;
  TTourneyHandTap* tap_ = nullptr;
  std::unique_ptr<THandOutputTee> tee_;  // this table, then tap_
  TTourneyHandTap* buttonsTap_ = nullptr;  // tap_ when it reads the Buttons packets alone
  bool dealsHands_ = true;
  int wakeBoundMs_ = 5000;
  // Knockout bookkeeping of the hand (table thread): per seat, the highest
  // pot awarded in which he held a stake, and that pot's winners.
  std::array<int, kMaxSeats + 1> lastPotOf_{};
  std::array<std::vector<int>, kMaxSeats + 1> potWinnersOf_{};
  std::array<int, kMaxSeats + 1> knocker_{};
  std::array<TMoney, kMaxSeats + 1> startChips_{};  // stacks at the deal
  int seatedAtDeal_ = 0;                             // seated players at the deal
  std::atomic<int> roundWinner_{0};
  std::atomic<int> utgPos_{1};  // seat under the gun (the hand sets it after the blinds)

  // The thread.
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> passes_{0};
  std::atomic<std::thread::id> threadId_{};
  TBuiltOnRead tablePacket_;  // TablePacket_'s build on read
  std::string handNumberSeen_;  // the hand number last copied to FHandNumber (table thread)
  int publishedHand_ = 0;       // hand_.TableHandNumber at the last PublishHandNumber (table thread)
  void PublishHandNumber();     // FHandNumber from the hand (table thread)
  // Work waiting for the table's passes, so an idle pass checks counters
  // instead of taking the lock: commands in TableQueue and players in
  // PlayerQueue (changed under Lock), and whether a seat may hold a rebuy
  // request not yet carried out.
  std::atomic<size_t> commandsQueued_{0};
  std::atomic<size_t> playersQueued_{0};
  std::atomic<bool> rebuysPending_{true};
  TWakeSignal wake_;
  bool served_ = false;  // the last ServeQueues carried out work (table thread)
};
