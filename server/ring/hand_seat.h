// The seat record of the hand engine, the per-seat hand summary and the
// record kept for a seat whose player left during the hand.
//
// One seat type serves both kinds of table: a ring table keeps an array of
// these records (TRingGameSeat is this type); a tournament entrant, owned by
// the tournament and moved between tables, derives from it and adds its own
// fields. The engine reads and writes only the fields declared here and
// reaches a seat through THandHost::HandSeat, so it never needs to know which
// host owns the record.
//
// Arrays follow the table's numbering where the numbers are part of the
// rules: pots are 1..18 (index 0 unused; 1..9 the first board, 10..18 the
// same pots of the second board of a hand run twice). Cards use the
// evaluators' 0-based THoleCards (Cards[0] is the first hole card).
//
// Thread safety: written only by the table's own thread (the hand engine and
// the table commands it executes inside its waits). Other threads see seats
// only through the host's cached packets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "server/core/game_types.h"
#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/core/time_text.h"
#include "server/ring/cards.h"

inline constexpr int kMaxSeats = 10;
inline constexpr int kPotsPerBoard = 9;
inline constexpr int kPotSlots = 18;  // 1..9 first board, 10..18 second board

// Per-pot amounts, indexed 1..18 (0 unused).
using TPotArray = std::array<TMoney, kPotSlots + 1>;

// How the hand engine sees a seat.
enum TRingSeatStatus { ssEmpty, ssReserved, ssSkip, ssPlaying, ssRemove, ssSitOut };

// The seat's summary of the current hand.
struct TSummaryRec {
  std::string Cards;      // "[" + card texts joined by " "; "]" added at the showdown
  std::string ShowCards;  // the same with "??" for cards the others did not see
  TMoney Net = 0;         // net result of the hand
  TLangTexts Action;      // per language slot: how the hand ended for the seat
  bool Showdown = false;  // the seat showed down
};
// Clears every field in place (a field added above is cleared there too).
void ClearSummaryRec(TSummaryRec& Summary);

// A seat whose player left during the hand, kept so that the pots and the
// summary still know him. Filled by the host when the player leaves
// (THandEngine::VacateSeat does it for the host).
struct TVacated {
  bool DealtIn = false;
  std::string Player;
  TMoney Stack = 0;
  int32_t Avatar = 0;
  std::string AvatarCrc;
  TPotArray PotChips{};
  TSummaryRec Summary;
};

// One seat. Field names are the table's own; see the comment of each.
struct THandSeat {
  TPlayerAction Action = paNone;  // badge: last action in the round, paAllIn, paSit, paWait
  TMoney Added = 0;               // chips added during the hand; 0 after the statistics
  TMoney Amount = 0;              // amount of the last button click, a multiple of MinChip
  TMoney AutoRebuy = 0;           // -1 rebuy automatically, 0 no (ring)
  int32_t Avatar = 0;
  std::string AvatarCrc;
  TMoney Bet = 0;                 // chips in front of the seat this betting round
  TMoney BustAdd = 0;             // rebuy bookkeeping (ring)
  bool BustWait = false;          // offered "Add Chips", "Sitout", "Leave" after going broke
  std::string Button;             // last button pressed; the turn consumes and clears it
  THoleCards Cards{};             // Cards[0..6]; stud: 0, 1 and 6 down, 2..5 up
  TMoney Chips = 0;               // the stack
  int32_t Choice = -1;            // dealer's-choice answer, -1 none
  std::string Custom;
  bool DealtIn = false;           // dealt into the current hand
  int32_t DisTimeBank = 0;        // seconds left in the disconnect bank
  int32_t Flops = 0;              // hands in which the seat saw a flop
  int32_t FlopHands = 0;          // hands dealt in flop games
  std::string Gender;
  bool HadTurn = false;           // acted this round since the last full raise
  int32_t Hands = 0;              // hands dealt to the seat
  std::string IP;
  int32_t Lang = 0;               // language slot 0..5
  int64_t LastAction = 0;         // stamp returned by the ping at three seconds
  TMoney LastChips = 0;           // stack when the hand began; 0 between hands
  std::string Level;
  std::string Location;
  bool Muck = false;              // mucked an uncontested winning hand
  bool OweB6 = false;             // owes the 6+ button blind
  bool OweBB = false;
  bool OweSB = false;
  bool OweStraddle = false;       // posts a straddle this hand
  TMoney Net = 0;                 // running net result at this table
  std::string Player;             // empty = nobody
  TPotArray PotChips{};           // chips in each pot 1..18
  int32_t Pots = 0;               // highest pot the seat is in; 0 = not in the hand
  bool Prev6 = false;             // dealt into the previous 6+ hand
  std::string RealName;
  std::string Rebuy;              // pending rebuy request (ring)
  int32_t RebuyCount = 0;
  bool Reconnect = false;         // reconnected during his turn
  bool RunTwice = false;          // agrees to run it twice
  TMoney Share = 0;               // high (or only) winnings from the pot being paid
  TMoney LoShare = 0;             // low winnings from the pot being paid
  bool Show = false;              // the seat's cards are being shown
  std::string ShowMask;           // cards the player chose to show
  bool SitoutNextBlind = false;
  bool SitoutNextHand = false;
  TDateTime SitoutStart{};        // when sitting out began; epoch = not
  TDateTime StartTime{};          // when the player sat down
  TRingSeatStatus Status = ssEmpty;
  bool Straddle = false;          // the player wants to straddle
  TSummaryRec Summary;
  int32_t TimeBank = 0;           // seconds left in the time bank
  std::string Title;
  bool WaitForBigBlind = false;
  int32_t Wins = 0;               // hands in which the seat won chips

  // Engine-private marks of one showdown (not part of the table's record).
  bool WonChips = false;
  bool Announced[2] = {false, false};
};

// The ring table's seat record is the engine's seat.
using TRingGameSeat = THandSeat;

// True when the seat still holds cards (folding clears them).
inline bool InHand(const THandSeat& s) { return s.Cards[0] != kNoCard; }
// The seat's chips in pots 1..9.
TMoney SeatPotChips(const THandSeat& s);
