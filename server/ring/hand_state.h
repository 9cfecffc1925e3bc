// The hand state of a table: everything the hand engine keeps between the
// steps of one hand (and the few values that live across hands: button,
// hand counters, the mixed-game rotation). The host table owns one THandState
// and hands it to its THandEngine; its packets read it.
//
// Numbering: seats 1..Seats (the host's Seats()), pots 1..18 (see
// hand_seat.h), CardPtr from 1. Boards use the evaluators' 0-based
// TBoardCards: Board[0..4] is the first board, Board2 the second board of a
// hand run twice.
//
// Thread safety: written only by the table's own thread. Other threads read
// the table through the host's cached packets, which the engine refreshes
// after each visible change (THandOutput::TablePacket).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/core/random_source.h"
#include "server/core/time_text.h"
#include "server/ring/cards.h"
#include "server/ring/hand_seat.h"

struct THandState {
  // Button and positions.
  int32_t Dealer = 1;         // button seat
  int32_t BBPos = 0;          // big-blind seat of the hand
  int32_t StraddlePos = 0;    // straddling seat, 0 = none
  bool StraddleLive = false;  // a straddle was posted this hand
  bool HoldButton = false;    // the button stays at the next hand (hand cancelled at the blinds)
  int32_t BringInPos = 1;     // stud bring-in seat
  int32_t Turn = 0;           // seat to act, 0 = none

  // Streets and betting.
  int32_t Street = 3;         // 3 first round; stud 3..7
  bool PreFlop = false;       // first betting round running
  bool PreTurn = false;       // small bets still in force (flop games)
  TMoney CurrentBet = 0;      // highest bet of the round
  TMoney LastRaise = 0;       // size of the last full raise
  int32_t NRaises = 0;        // raises in the current round
  bool PartialRaise = false;  // the last raise was incomplete
  bool IsBringIn = false;     // stud bring-in turn
  bool CanDoubleBet = false;  // fourth-street double bet offered
  bool DoubleBet = false;     // and taken

  // Cards.
  TCardDeck Deck{};           // 52 codes
  TCardDeck6 Deck6{};         // 36 codes of the 6+ deck (17..52)
  int32_t CardPtr = 1;        // next card to deal, from 1
  TBoardCards Board{};        // first board
  TBoardCards Board2{};       // second board (run it twice)
  TCard Com7 = kNoCard;       // stud seventh-street shared card

  // Pots.
  TPotArray Pot{};            // 1..9 first board, 10..18 second
  TPotArray Raked{};          // rake of each pot, same layout
  int32_t NPot = 1;           // current pot, from 1
  int32_t Dealt = 0;          // seats dealt in (rake table index)
  // Every pot of the hand is paid and its rake handed to the house: from
  // here to the next deal the stacks are the players' own, nothing of the
  // hand would be voided any more.
  bool PotsPaid = false;
  TMoney MinChip = 1;         // the table's smallest chip (host sets it at start)

  // Hand numbering and game.
  bool NewGame = true;            // next hand starts a new game
  int32_t TableHandNumber = 0;    // hands since the table last started (ring) or hand count (tournament)
  std::string HandNumber;         // global number "-" TableHandNumber
  int32_t MixedHandCount = 0;     // hands since the rotation began
  int32_t MixCap = 1;             // hands per game of the rotation
  int32_t MixedChooser = 0;       // seat that chose the last dealer's-choice game
  int32_t GameListIndex = 0;      // entry of the game list being dealt on a mixed table
  TDateTime LastPlayerInfo{};     // last refresh of the player packet

  // Hand history.
  std::array<std::vector<std::string>, kLanguageSlots> HHList;  // pending lines per slot
  TLangTexts HandEnds;                                           // current street name per slot
  // The whole hand's slot-0 text so far, every line ended by "\r\n": the
  // hand cache's text as it grows (one buffer, kept from hand to hand).
  std::string HHCache;

  // Seats whose player left during the hand, 1..10 (0 unused).
  std::array<TVacated, kMaxSeats + 1> Vacated;
  // Set by whoever fills a record of Vacated: while it is false they are all
  // empty, and clearing them (three times a hand) touches none of them.
  bool VacatedUsed = false;
};

// Empties Vacated[1..10], field by field in place (a field added to TVacated
// is cleared there too), when VacatedUsed says one was filled.
void ClearVacated(THandState& State);
