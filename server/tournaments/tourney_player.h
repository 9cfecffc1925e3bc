// TTourneyPlayer: one entrant of one run of a tournament.
//
// The tournament creates an entrant when play starts or a late registration is
// accepted, and owns it in its PlayerList (still in) or FinishedList (out)
// until the next run's reset. Tables only point at entrants from their seats
// and player queues; balancing moves the same object between tables.
//
// The hand fields (Player, Lang, the profile texts, Chips, Bet, LastChips,
// Added, Button, Amount, Action, Cards, the pots and shares, the clocks, the
// summary and the statistics) are the hand engine's seat record, so the one
// engine plays a tournament seat exactly as a ring seat; chips are carried
// in its 64-bit amount as whole tournament chips. The engine's Rebuy text
// holds a pending rebuy request (non-empty = pending). The fields below are
// the tournament's own, in the record's declared order.
//
// Thread safety: an entrant has no lock of its own. Its hand fields are
// written only by the thread of the table it sits at; its placement and
// bookkeeping fields only under the owning tournament's write lock (and read
// under its read lock).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "server/core/money.h"
#include "server/ring/hand_seat.h"

class TTourneyPlayer : public THandSeat {
 public:
  // Player and Lang set; every other field zero, empty or false.
  TTourneyPlayer(std::string APlayer, int32_t ALang) {
    Player = std::move(APlayer);
    Lang = ALang;
  }
  TTourneyPlayer(const TTourneyPlayer&) = delete;
  TTourneyPlayer& operator=(const TTourneyPlayer&) = delete;

  bool AddOn = false;        // an add-on request is pending
  int32_t AddOnCount = 0;    // add-ons taken
  TMoney Bounties = 0;       // bounties won
  bool EndBreak = false;     // votes to end the break early (final table)
  bool ICMChop = false;      // asks for an ICM chop
  std::string ICMResponse;   // "Accept" or "Decline"
  TMoney ICMShare = 0;       // share under the chop
  std::string KO;            // knocked out by; "[resigned]" or "[removed]"
  int32_t KOCount = 0;       // players this one knocked out
  int32_t LastPosition = 0;  // place relative to the button (or the bring-in)
  bool Moved = false;        // seated from the queue, not yet allowed into a hand
  bool NoShow = false;       // has not acted since the start
  TMoney OwnBounty = 0;      // bounty on this player's head
  bool OwnBountyOut = false; // his own bounty left the shared pool (won by himself)
  TMoney BountyDue = 0;      // bounties won and not yet paid to his account
  TMoney PaidChips = 0;      // money paid to enter (buy-in plus entry fee)
  bool PaidTicket = false;   // entered with a ticket
  int32_t Place = 0;         // finishing place
  bool Removed = false;      // ejected as a no-show
  bool Resigned = false;     // asked to leave; busted at the end of the hand
  int32_t SeatNum = 0;       // seat 1..10 at TableNum; 0 while queued
  int32_t TableLast = 0;     // table moved from, 0 = none
  int32_t TableNum = 0;      // table assigned to (1..100)
  std::string TicketWon;     // ticket won
  TMoney Winnings = 0;       // prize money won
};
