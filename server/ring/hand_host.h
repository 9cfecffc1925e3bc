// The table a hand is played on, as the hand engine sees it: every point
// where a ring table and a tournament table differ is one virtual here (a
// call) or one field of a policy value (THandStakes, THandSettings,
// THandWaits). The engine's phases name no table type; a ring table and a
// tournament table are two hosts of the same engine.
//
// A host implements the pure virtuals (the seats, the game, the stakes, the
// command queue and the run state) and overrides the defaults that differ for
// it. Defaults are the ring table's behaviour where the behaviour is a plain
// rule on the engine's own data (who is dealt in, the hand-start stacks, the
// uncontested winner), and "nothing" where it is a side effect (callbacks,
// bookings, files).
//
// Thread safety: every virtual is called on the table's own thread, from
// inside THandEngine::PlayHand or a command the engine executes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "server/core/money.h"
#include "server/ring/hand_output.h"
#include "server/ring/hand_seat.h"

class THandEngine;

// The amounts in force for the hand being dealt (already resolved for the
// game: a ring table derives them from its settings with RingStakesInForce,
// a tournament from its level). 0 means "none".
struct THandStakes {
  TMoney Ante = 0;        // CurrentAnte (also the 6+ button blind)
  TMoney SmallBlind = 0;  // CurrentSmallBlind
  TMoney BigBlind = 0;    // CurrentBigBlind
  TMoney SmallBet = 0;    // fixed-limit small bet
  TMoney BigBet = 0;      // fixed-limit big bet
  TMoney BringIn = 0;     // stud and razz
  TMoney CapLimit = 0;    // cap-limit games: most a seat may put in the pots
};

// Rake by the number of players dealt in, 2..10 (index 0 is 2 players).
// Named apart from the core's TRakeArray (rake_text.h), which the ring
// table's settings use, so that both can be seen in one file.
using THandRakeArray = std::array<TMoney, 9>;

// Settings the engine reads; the host fills them from its table settings and
// the system settings. Features a host lacks are switched off here (a
// tournament: no rake, no straddle, no run it twice, RebuySeconds 0).
struct THandSettings {
  int32_t TurnClock = 20;       // seconds per turn
  int32_t TurnWarning = 10;     // seconds left at the warning
  int32_t BankClock = 0;        // time bank seconds
  int32_t BankReset = 0;        // hands between time-bank refills (0 never)
  bool BankSync = false;        // the first Buttons packet shows no time bank
  int32_t DisconBank = 0;       // disconnect bank seconds
  bool AutoCheck = false;       // a timed-out seat with nothing to call checks
  bool StrictLimitCap = false;  // heads-up keeps the fixed-limit cap
  int32_t AllInPause = 0;       // seconds before each street of an all-in run-out
  int32_t ShowdownSeconds = 0;  // pause after each contested pot
  bool HandHighlight = false;   // PotAward carries winning-card masks
  bool SuspendChatAllIn = false;
  int32_t RebuySeconds = 0;     // bust wait after a hand (0 none)
  bool AllowStraddle = false;
  bool RunItTwice = false;      // the table offers run it twice
  bool ForcedSitOut = true;     // short stacks are sat out before the hand (ring)
  bool RakeLines = true;        // each paid pot logs its rake and contributors (ring)
  THandRakeArray RakePercent{};     // percent, in money units (5% = WholeMoney(5))
  THandRakeArray RakeCap{};
};

// The table of waits (milliseconds). A "delay" serves the command queue, a
// "sleep" does not. The defaults are the ring table's.
struct THandWaits {
  int32_t Start = 100;               // delay at the start of every call
  int32_t AfterButton = 1500;        // sleep after the button line
  int32_t AfterAntes = 500;          // sleep after the antes
  int32_t AfterBlind = 500;          // sleep after each posted blind
  int32_t AroundButtonBlind = 500;   // sleep before and after the 6+ button blinds (tournament 0)
  int32_t AroundCollection = 500;    // sleep before and after each BetCollection
  int32_t DealPerSeatHoldem = 50;    // after the hole cards: Seats x this + DealBase
  int32_t DealPerSeatStud = 75;
  int32_t DealPerSeatOmaha = 100;
  int32_t DealBase = 1000;
  int32_t AfterFirstRoundSleep = 500;  // after the first betting round
  int32_t AfterFirstRoundDelay = 500;
  int32_t AfterRoundSleep = 500;       // after every later betting round
  int32_t AfterRoundDelay = 500;
  int32_t ShowOrMuck = 4000;           // the uncontested winner's offer
  int32_t AfterShow = 2000;
  int32_t ShowdownStep = 500;          // after shown cards, each announced hand, each pot
  int32_t AfterLastPot = 1000;
  int32_t EndOfHand = 1000;
  int32_t FoldShow = 2000;             // a fold that shows cards
  int32_t EndOfRound = 0;              // delay at the end of every betting round (tournament 500)
};

// How the button moves and the blinds are found.
enum TButtonRule {
  brOwedBlinds,    // ring: owed and dead blinds, waiting for the big blind, straddle, HoldButton
  brMovedPlayers,  // tournament: moved players play after the button
};

// What the host's run state allows.
enum THandRun {
  hrPaused,   // the table is paused: waits serve the queue without end
  hrRunning,  // play on
  hrClosing,  // finish this hand, then stop (waits still run)
  hrAbort,    // close now: the next tested wait ends the hand unfinished
};

class THandHost : public THandOutput {
 public:
  ~THandHost() override = default;

  // --- The table ---------------------------------------------------------
  virtual int Seats() const = 0;                  // seats in use, 2..10
  virtual THandSeat& HandSeat(int Seat) = 0;      // REQUIRES: 1 <= Seat <= Seats()
  // The seat records as one array indexed by seat number (element 0 unused,
  // HandSeat(n) is element n), for a host whose records stay where they are
  // for the table's whole life (ring: its Seat array). The engine then reads
  // seats there rather than through HandSeat in its inner loops. nullptr (the
  // default): every access goes through HandSeat, for a host whose seat n may
  // be another record after a command (a tournament seats and moves entrants
  // inside its waits).
  virtual THandSeat* SeatRecords() { return nullptr; }
  // For a host whose seat n may become another record while a hand runs
  // (a tournament seats and moves entrants inside its waits, from other
  // threads too): its seat slots, element n the record seated at n or null
  // for an empty seat, read by the engine in place of HandSeat; an empty
  // seat's record comes from EmptySeat. Used when SeatRecords is nullptr;
  // nullptr (the default): every access goes through HandSeat.
  virtual const std::atomic<THandSeat*>* SeatSlots() { return nullptr; }
  virtual THandSeat& EmptySeat(int Seat) { return HandSeat(Seat); }
  // The engine changed what the host may publish of its seats for other
  // threads: a seat's status or straddle wish, a whole seat, or the hand
  // number (ring: the published seat view is compared with the seats again
  // at the next table packet only after this, not at its every one).
  virtual void SeatViewChanged() {}
  virtual std::string CurrentGame() const = 0;    // the game being dealt (a catalogue name)
  virtual THandStakes Stakes() const = 0;         // amounts in force for CurrentGame()
  virtual THandSettings Settings() const = 0;
  virtual THandWaits Waits() const { return THandWaits{}; }
  virtual TButtonRule ButtonRule() const { return brOwedBlinds; }
  // What the table's amounts count (ring: money; tournament: whole chips):
  // the texts of the history and the replay record's amounts follow it.
  virtual TAmountUnit AmountUnit() const { return TAmountUnit::Money; }
  std::string AmountText(TMoney Amount) const { return AmountUnitText(Amount, AmountUnit()); }
  virtual std::string GameID() const { return std::string(); }
  // The language slots anybody at the table reads (bit l for slot l). The
  // engine writes the texts of the other slots as empty: slot 0 is always
  // written (the file and the hand cache). Default: all six.
  virtual uint32_t LanguageSlotsInUse() const { return 0x3F; }
  // A mixed table (the dealer says which game of the rotation is dealt, and
  // MixedHandCount grows with every completed hand).
  virtual bool IsMixedTable() const { return false; }
  // An event worth the server's event log (a zero-amount bet taken as a fold,
  // a pot returned to its contributors).
  virtual void LogEvent(const std::string& /*Text*/) {}

  // --- Run state and the command queue -------------------------------------
  virtual THandRun RunState() const = 0;
  // The run state a player's turn clock sees (default RunState). A
  // tournament pauses its turns only: its other waits run through a pause.
  virtual THandRun TurnRunState() const { return RunState(); }
  // Executes every queued table command (ring: ProcessQueue with the waiting
  // list and rebuys; tournament: seating, commands, rebuys). Called at every
  // 10 ms pass of every delay and of the turn clock.
  virtual void ProcessQueue() = 0;
  // One step of those passes' waits: 10 ms. A host that is signalled on
  // every command and status change may instead wait up to UpToMs (the time
  // until the pass's caller has anything due) while nothing is pending, and
  // return as soon as it is signalled: the passes it skips would have found
  // nothing to do, so the packets and their order stay those of 10 ms steps.
  virtual void WaitStep(int64_t UpToMs);
  // The longest such step in a pause, where only a signal ends the wait.
  static constexpr int64_t kPausedStepMs = 1000;
  // The turn clock is held while paused (ring: TimeLeft 0; tournament:
  // LevelTimer pauses). Paused is true when the pause begins, false at its end.
  // The pause's length, waits inside the call included, is added to the turn.
  virtual void TurnClockPaused(int /*Seat*/, bool /*Paused*/) {}
  // Ping of the turn clock: with Send the player's session is pinged; answers
  // the stamp of the last message handled from it.
  virtual int64_t SendPing(const std::string& /*Player*/, bool /*Send*/) { return 0; }

  // --- Before the hand ----------------------------------------------------
  // Ring steps before the first wait: day roll of the history file, reset of
  // an empty mixed table, pause after hand. Tournament: its pause, sync,
  // break and balancing steps. False ends the call without a hand.
  virtual bool HandPrologue() { return true; }
  virtual void RemoveExpiredSeats() {}
  // Is the seat dealt into the hand that starts? (ring: ssPlaying;
  // tournament: every seated player who was not moved in).
  virtual bool DealsIn(const THandSeat& S) const { return S.Status == ssPlaying; }
  // Start gate with the number of players found: ring steps for fewer than
  // two players, waiting tables and StartMin; false ends the call.
  virtual bool StartGate(int /*Players*/) { return true; }
  // Game rotation before the hand (ring: mixed rotation and dealer's choice,
  // THandEngine::MixedRotation; tournament: the level's game). False cancels
  // the hand (too few players left).
  virtual bool ChooseGame(THandEngine& /*Engine*/) { return true; }
  // The hand-start stacks of a seat (ring: LastChips := Chips, Added := 0;
  // a tournament keeps its own).
  virtual void HandStartStacks(THandSeat& S) {
    S.LastChips = S.Chips;
    S.Added = 0;
  }
  // The stacks at the end of the hand, before HandFinished (ring: the
  // hand-start stack is forgotten; a tournament ranks its stacks by it and
  // records the new ones itself).
  virtual void HandEndStacks(THandSeat& S) { S.LastChips = 0; }
  // A new game begins (after a start, a cancelled hand or a stop): ring
  // restarts the hand counter and says DealerStartingNewGame.
  virtual void NewGameStarted(THandEngine& /*Engine*/) {}
  // The hand number is drawn and TableHeader sent; the dealer has not yet
  // announced the hand (tournament: its first hand starts the tournament).
  // Lines logged here open the hand's history.
  virtual void HandStarting(THandEngine& /*Engine*/) {}
  // The hand-history header lines (HHHand, HHGame, HHSite, HHTable), written
  // with THandEngine::LogLine after the hand number is known.
  virtual void HistoryHeader(THandEngine& /*Engine*/) {}
  // The moved-player button rule (tournament): a player moved in from another
  // table plays only once the button has passed him. Seated: the seat holds
  // a player (ring default: any status but ssEmpty).
  virtual bool Seated(const THandSeat& S) const { return S.Status != ssEmpty; }
  virtual bool Moved(int /*Seat*/) const { return false; }
  virtual void ClearMoved(int /*Seat*/) {}
  // The moved-player rule found the blinds' seats (tournament: the seat
  // under the gun follows the big blind).
  virtual void BlindSeats(int /*SmallBlind*/, int /*BigBlind*/) {}
  // The seat's line of the history header says "sitting out" (ring: its
  // status; tournament: sitting-out players are dealt in and say so).
  virtual bool SitsOut(const THandSeat& S) const { return S.Status == ssSitOut; }
  // A seat is dealt in (ring clears SitoutStart; the tournament keeps it).
  virtual void OnDealtIn(THandSeat& S) { S.SitoutStart = TDateTime{}; }
  // A seat's turn timed out: it sits out from now (the tournament writes the
  // time under its own lock, which other tables' player lists read it under).
  virtual void StartSitOut(THandSeat& S);

  // --- During the hand ----------------------------------------------------
  // The seat acts on its own this turn (ring: any status but ssPlaying folds
  // at once; tournament: sitting-out seats fold, or bring in).
  virtual bool ActsAutomatically(const THandSeat& S) const { return S.Status != ssPlaying; }
  // Checked at every pass of the turn clock: the seat can no longer act and
  // folds (or brings in) now (ring: it left or sat out).
  virtual bool ForcedFold(const THandSeat& S) const { return S.Status != ssPlaying; }
  // Fold seats that sit out at the end of a round while someone plays
  // (tournament); ring: false.
  virtual bool FoldSittingOutAtRoundEnd() const { return false; }
  // At the end of a round, do seats out of the hand lose their pot
  // eligibility (Pots := 0)? Ring: always. Tournament: only while some
  // occupied seat still plays, so folded seats keep their Pots when all sit out.
  virtual bool ClearPotsOfFoldedSeats() const { return true; }
  // A seat left the hand's betting (ring: ssRemove leaves now).
  virtual void LeaveNow(int /*Seat*/) {}
  // The run-it-twice vote with the cards both runs still need; the engine
  // asks only when the table offers run it twice. False: once.
  virtual bool RunItTwiceVote(int /*CardsToCome*/) { return false; }

  // --- Showdown and money --------------------------------------------------
  // The uncontested winner of pot k among the eligible seats (default: the
  // one eligible seat still in the hand).
  virtual int UncontestedWinner(THandEngine& Engine, int Pot);
  // A pot every contributor of which has folded: the seat that takes it,
  // paid as an uncontested pot without the show offer (tournament: the
  // nearest contributor back from the big blind). 0 (default): none, the
  // pot goes to PotWithoutEligibleSeat.
  virtual int FoldedPotWinner(THandEngine& /*Engine*/, int /*Pot*/) { return 0; }
  // A pot with no eligible seat (default: back to its contributors in
  // proportion, logged).
  virtual void PotWithoutEligibleSeat(THandEngine& Engine, int Pot);
  // Offer show or muck to the uncontested winner?
  virtual bool OfferShow(const THandSeat& S) const { return !S.Show && !S.Muck; }
  // A contributor's share of a pot's rake, for his statistics.
  virtual void CreditRake(const std::string& /*Player*/, int /*Dealt*/, TMoney /*PotSum*/, TMoney /*Chips*/,
                          TMoney /*Raked*/) {}
  // Pot k of board b was paid to these seats (knockout bookkeeping).
  virtual void PotAwarded(int /*Pot*/, int /*Board*/, const std::vector<int>& /*Winners*/) {}
  // The hand's rake R > 0 moves to the house (ring: Ring -> Rake in one
  // paired commit). Called once per finished hand.
  virtual void BookRake(TMoney /*Rake*/) {}
  // The pots are paid and the hand's summary lines and replay record are
  // made from the seats as the hand left them, but not yet written: lines
  // the host logs here come before the summary block in the history (a
  // tournament's no-shows, busts, finishing places and chop). Seats the host
  // clears here still appear in the summary and the replay.
  virtual void HandClosing() {}
  // The players figure of the summary line, given the players of the hand
  // (a tournament reports every seated player, those sitting it out after
  // a move included).
  virtual int SummaryPlayers(int Players) const { return Players; }

  // --- Hand history -------------------------------------------------------
  // A slot-0 line for the table's hand-history file ("" = blank line). The
  // engine keeps the hand's cached text itself.
  virtual void HistoryFileLine(const std::string& /*Line*/) {}
  // The finished hand's whole text for the hand cache (ring: HandCacheAdd).
  virtual void CacheHand(const std::string& /*HandNumber*/, const std::string& /*Text*/) {}

  // --- After the hand -----------------------------------------------------
  // First hand after a start (ring: RingGameStart callback).
  virtual void FirstHandStarted() {}
  // The table stopped dealing after hands were played (ring: RingGameStop).
  virtual void GameStopped() {}
  // Fewer than two players: the once-a-minute refresh of the idle table.
  virtual void IdleRefresh() {}
  // The seat in ssRemove leaves after the hand (ring: ProcessUnseatPlayer).
  virtual void UnseatPlayer(int /*Seat*/) {}
  // Crash-protection list as the hand's last pot is paid (before the pause
  // and the summary; the state's PotsPaid is set). PendingRake (>= 0) is
  // what BookRake books next: the list carries it until that booking is
  // safely in the accounts, so a stop between the two books it at recovery.
  virtual void SaveHandCrashList(TMoney /*PendingRake*/) {}
  // The hand is complete (ring: Hand callback; tournament: busts, ends).
  virtual void HandFinished() {}
  // A close during the waits after the last pot was paid still finishes the
  // hand (ring: the close then pays the stacks after the award, so the
  // history and the statistics must have the hand). Default: the hand ends
  // where the close found it.
  virtual bool FinishesPaidHand() const { return false; }
};
