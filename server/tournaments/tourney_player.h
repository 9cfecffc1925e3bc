// TTourneyPlayer: one entrant of one run of a tournament.
//
// The tournament creates an entrant when play starts or a late registration is
// accepted, and owns it in its PlayerList (still in) or FinishedList (out)
// until the next run's reset. Tables only point at entrants from their seats
// and player queues; balancing moves the same object between tables.
//
// Chip figures (Chips, Bet, LastChips, Added and the pot shares) are the hand
// engine's 64-bit amount carrying whole tournament chips, so no stack or pot
// can overflow at any blind level.
//
// Thread safety: an entrant has no lock of its own. Its hand fields are
// written only by the thread of the table it sits at; its placement and
// bookkeeping fields only under the owning tournament's write lock (and read
// under its read lock). Fields are declared in the record's fixed order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "server/core/game_types.h"
#include "server/core/money.h"
#include "server/core/time_text.h"
#include "server/ring/cards.h"

// Whole tournament chips in the engine's 64-bit amount.
using TTrnyChips = int64_t;

// The seat's summary of the current hand (the tournament table's own record).
struct TSummaryRec {
  std::string Cards;      // true cards, "[Ah Kd]"
  std::string ShowCards;  // as the others may see them, hidden ones "??"
  TTrnyChips Net = 0;     // chips won or lost in the hand
  std::array<std::string, 6> Action;  // per language slot: how the hand ended
  bool Showdown = false;
};

class TTourneyPlayer {
 public:
  // Player and Lang set; every other field zero, empty or false.
  TTourneyPlayer(std::string APlayer, int32_t ALang) {
    Player = std::move(APlayer);
    Lang = ALang;
  }
  TTourneyPlayer(const TTourneyPlayer&) = delete;
  TTourneyPlayer& operator=(const TTourneyPlayer&) = delete;

  bool AddOn = false;
  int32_t AddOnCount = 0;
  TPlayerAction Action = paNone;
  TTrnyChips Added = 0;
  TTrnyChips Amount = 0;
  int32_t Avatar = 0;
  std::string AvatarCrc;
  TTrnyChips Bet = 0;
  TMoney Bounties = 0;
  std::string Button;
  THoleCards Cards{};
  TTrnyChips Chips = 0;
  std::string Custom;
  int32_t DisTimeBank = 0;
  bool EndBreak = false;
  int32_t FlopHands = 0;
  int32_t Flops = 0;
  std::string Gender;
  bool HadTurn = false;
  int32_t Hands = 0;
  bool ICMChop = false;
  std::string ICMResponse;
  TMoney ICMShare = 0;
  std::string KO;
  int32_t KOCount = 0;
  int32_t Lang = 0;
  TDateTime LastAction{};
  TTrnyChips LastChips = 0;
  int32_t LastPosition = 0;
  std::string Level;
  std::string Location;
  bool Moved = false;
  bool Muck = false;
  bool NoShow = false;
  TMoney OwnBounty = 0;
  TMoney PaidChips = 0;
  bool PaidTicket = false;
  int32_t Place = 0;
  std::string Player;
  int32_t Pots = 0;
  std::string RealName;
  bool Rebuy = false;
  int32_t RebuyCount = 0;
  bool Reconnect = false;
  bool Removed = false;
  bool Resigned = false;
  TTrnyChips Share = 0;
  TTrnyChips LoShare = 0;
  bool Show = false;
  std::string ShowMask;
  bool SitOutNextHand = false;
  TDateTime SitoutStart{};
  int32_t SeatNum = 0;
  TSummaryRec Summary;
  int32_t TableLast = 0;
  int32_t TableNum = 0;
  std::string TicketWon;
  int32_t TimeBank = 0;
  std::string Title;
  int32_t Wins = 0;
  TMoney Winnings = 0;
};
