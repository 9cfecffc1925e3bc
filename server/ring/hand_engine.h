// The hand engine: plays one hand of any game family on a table host.
//
// One engine serves ring and tournament tables. The phases of a hand (the
// start checks, button and blinds, antes and bring-in, dealing and streets,
// betting rounds with the turn clock, gathering into pots with rake, the
// showdown with hi-lo splits and odd chips, the hand-history text, summary,
// replay and hand cache) are written once here and reach the table only
// through THandHost: its seats, its stakes and settings, its command queue,
// its packets (THandOutput) and its side effects. Where the two kinds of
// table differ, the host answers a virtual or a policy value; the engine
// never asks which kind of table it plays on.
//
// Pacing: every pause goes through the process clock (server/core/clock.h).
// A "sleep" waits and serves nothing; a "delay" (Delay) serves the host's
// command queue every 10 ms, so clicks, seats and rebuys take effect between
// two steps of a hand. With a TManualClock installed a whole hand with all its
// specified pauses plays at once.
//
// Money: every amount is TMoney in the table's unit; amounts computed by
// division are whole multiples of THandState::MinChip. Chips are never
// created or lost: after every hand the seats' stacks plus the rake booked
// equal the stacks at its start plus the chips added.
//
// Thread safety: a THandEngine, its host and its state belong to the table's
// own thread. Commands from other threads reach them only through the host's
// queue, which the engine drains inside its waits (ProcessQueue); the
// Process* command methods below are called from there.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/ring/hand_host.h"
#include "server/ring/hand_state.h"

// The ring table's settings that decide the amounts in force.
struct TRingStakeSettings {
  TMoney SmallBlind = 0, BigBlind = 0, SmallBet = 0, BigBet = 0;
  TMoney Ante = 0;
  bool AnteAll = false;
  TMoney BringIn = 0;
  TMoney SmallestChip = 1;
  TMoney CapLimit = 0;  // cap-limit tables only
};
// CurrentAnte, CurrentSmallBlind, CurrentBigBlind, bring-in and bets of a
// ring table for the game being dealt.
THandStakes RingStakesInForce(const TRingStakeSettings& Settings, std::string_view Game);

class THandEngine {
 public:
  THandEngine(THandHost& Host, THandState& State);
  ~THandEngine();
  THandEngine(const THandEngine&) = delete;
  THandEngine& operator=(const THandEngine&) = delete;

  // --- The hand ------------------------------------------------------------
  // One call plays one hand, or returns after a short pass that finds too few
  // players. Returns early (hand unfinished, nothing paid) when a tested wait
  // reports the table closing now.
  void PlayHand();
  // Ends a hand that cannot be played (DealerHandCancelled).
  void CancelHand();
  // The only wait that serves the command queue. Answers whether the table may
  // go on (the run state is not hrAbort).
  bool Delay(int Ms);
  // A plain pause on the clock.
  void Sleep(int Ms);

  // --- Table set-up (host calls) ---------------------------------------------
  void ResetTable();       // button 1, pots and boards empty, every seat cleared, decks in order
  void ClearSeat(int Seat);  // every hand field cleared, banks refilled from the settings
  // The player of a seat leaves during the hand: keeps his pot chips and
  // summary in Vacated so the pots and the summary still know him; the seat is
  // then the host's to clear.
  // REQUIRES: the seat holds no cards and no bet. A player still in the hand
  // is marked ssRemove instead; the engine lets him go through
  // THandHost::LeaveNow (out of the hand at a round's end) or UnseatPlayer
  // (after the hand), where the host calls this first.
  void VacateSeat(int Seat);

  // --- Table commands (executed by the host's queue on the table thread) -----
  void ProcessButtonClick(std::string_view Player, std::string_view Button, std::string_view Amount);
  void ProcessSitOut(const std::string& Player, const std::string& Box, const std::string& Checked);
  void ProcessStraddle(const std::string& Player, const std::string& Checked);
  void ProcessMixedChoice(const std::string& Player, const std::string& Choice);

  // --- Game rotation (the ring host's ChooseGame calls this) -----------------
  // The mixed rotation at the start of a hand: every MixCap hands the next
  // game of GameList, or, with DealerChoice, the next playing seat picks one
  // (GamesJSON(lang) is the list offered in the chooser's language). Sets
  // State.GameListIndex; answers false when fewer than two players are left.
  bool MixedRotation(int GameListCount, bool DealerChoice, const std::function<std::string(int)>& GamesJSON);

  // --- Hand-history text ----------------------------------------------------
  // Writes one line in the six slots: HHList, the history file and HHCache.
  void LogLine(TLangKey Key, std::initializer_list<std::string_view> Values);
  void LogTexts(const TLangTexts& Texts);
  // Whether LogTexts keeps slot Lang's text (slot 0 always): a host need not
  // build the others.
  bool SlotInUse(int Lang) const;
  void SendHistory();  // History packet of the pending lines, then they are cleared
  void DealerChat(TLangKey Key, std::initializer_list<std::string_view> Values, bool Chips = false);
  void SystemChat(TLangKey Key, std::initializer_list<std::string_view> Values);

  // --- Amounts and queries ------------------------------------------------
  TMoney CurrentAnte() const;
  TMoney AmountToPlay() const;     // what a seat needs to be dealt in
  TMoney PotTotal() const;         // Pot[1..9] plus every seat's bet
  TMoney RakeTotal() const;        // Raked[1..9]
  int EligibleCount(int Pot) const;  // seats in the hand with Pots >= Pot
  // Pot k goes back to its contributors in proportion to their chips in it
  // (the default for a pot with no eligible seat).
  void RefundPotToContributors(int Pot);
  // The game being dealt, as its family.
  bool IsHoldem() const, IsHoldem6() const, IsOmaha() const, IsCourchevel() const, IsRazz() const,
      Is7Card() const, IsHiLo() const, IsLimitGame() const, IsCapGame() const;
  int OmahaCards() const;

  // --- Test seams -----------------------------------------------------------
  // Deals these cards first at the next hand (the shuffle still runs and
  // numbers the hand; the listed cards are moved to the top of the deck).
  void StackDeck(std::vector<TCard> Cards) { stacked_ = std::move(Cards); }

  THandHost& Host() { return host_; }
  THandState& State() { return st_; }
  // Where the hand's packets go: the host, or a decorator of it
  // (THandOutputTee) that a test or a benchmark watches through. Set only
  // while no hand is being played; null restores the host.
  void SetOutput(THandOutput* Output) { output_ = Output; }
  THandOutput& Out() { return output_ != nullptr ? *output_ : host_; }

 private:
  struct Impl;
  THandHost& host_;
  THandState& st_;
  THandOutput* output_ = nullptr;
  std::vector<TCard> stacked_;
  std::unique_ptr<Impl> impl_;  // the working values of the hand being played
  friend struct Impl;
};
