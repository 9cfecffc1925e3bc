// What the hand engine tells the table's clients: one virtual per packet or
// table message of a hand. The engine never builds a packet itself; the host
// table implements these by calling the real packet senders with its own
// table ID and packet Type ("R" at ring tables, "T" at tournament tables).
// Every method has an empty default, so a host overrides what it sends and a
// test host records them all.
//
// Seats are 1..Seats; a seat argument of 0 means "none" where the packet has
// that meaning (HotSeat 0). Amounts are the table's chip unit (TMoney).
//
// Thread safety: called only from the table's own thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/core/game_types.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/core/replay_record.h"
#include "server/ring/cards.h"

// The Buttons packet of one seat: up to four button texts ("" = absent) and
// the betting figures the client's raise box uses.
struct TButtonsPacket {
  std::string Button1, Button2, Button3, Button4;
  bool Preflop = false;
  TMoney BringIn = 0;
  TMoney Call = 0;
  TMoney MinRaise = 0;
  TMoney MaxRaise = 0;
  TMoney IncRaise = 0;
  TMoney Multiple = 0;  // the smallest chip
  TMoney BB = 0;
  TMoney Bet = 0;
  TMoney Pot = 0;
  int32_t TimeBank = 0;
};

// One winner line of a PotAward packet: the seat's winnings from the pot and,
// with HandHighlight, its winning-card mask ("" = no Mask line).
struct TPotAwardLine {
  int32_t Seat = 0;
  TMoney Amount = 0;
  std::string Mask;
};

class THandOutput {
 public:
  virtual ~THandOutput() = default;

  // Table-wide state.
  virtual void TablePacket() {}      // rebuild the cached table packet after a visible change
  virtual void TableBroadcast() {}   // the Table broadcast (lobby line of the table)
  virtual void TableHeader() {}
  virtual void TableBanners() {}
  virtual void TableGame() {}        // game changed (mixed tables)
  virtual void GuiRefresh() {}       // the admin consoles' line of the table ("Ref")
  virtual void PlayerPacket() {}
  virtual void BalancePacket() {}
  virtual void PlayerStats(int /*Seat*/) {}
  // Cap tables: the seat's cap banner; other tables the empty TableCapBanner.
  virtual void CapBanner(int /*Seat*/) {}

  // Positions.
  virtual void Dealer(int /*Seat*/) {}
  virtual void HotSeat(int /*Seat*/) {}
  virtual void SpecialSeat(int /*Seat*/) {}

  // Chips.
  virtual void Bet(int /*Seat*/, TMoney /*Bet*/) {}
  virtual void Total(TMoney /*Total*/) {}
  // Sound ("Bet", "Check" or ""), the seat's chips, how long Action1 shows,
  // Action1 the action just taken, Action2 the seat's lasting badge.
  virtual void ActionChips(int /*Seat*/, const std::string& /*Sound*/, TMoney /*Chips*/, int /*TimeMs*/,
                           TPlayerAction /*Action1*/, TPlayerAction /*Action2*/) {}
  virtual void BetCollection(int /*Pot*/, const std::vector<std::pair<int, TMoney>>& /*Lines*/) {}
  virtual void PotRake(int /*Pot*/, TMoney /*Value*/, TMoney /*Total*/, TMoney /*Rake*/) {}
  // Board 1 or 2.
  virtual void PotAward(int /*Pot*/, int /*Board*/, const std::vector<TPotAwardLine>& /*Lines*/) {}
  virtual void StraddleLive() {}

  // Cards.
  virtual void Cards(int /*Seat*/, const THoleCards& /*Shown*/) {}  // all zero: no cards
  virtual void FoldCards(int /*Seat*/, bool /*Ghost*/) {}
  virtual void ECards(int /*Seat*/, const THoleCards& /*Own*/, const std::string& /*HandNumber*/) {}
  virtual void HandHelper(int /*Seat*/, int32_t /*High*/, int32_t /*Low*/, bool /*SixPlus*/) {}
  virtual void Deal(const std::string& /*SeatDigits*/) {}
  virtual void PreFlop(TCard /*Board1*/) {}
  virtual void Flop(int /*Stage*/, bool /*Courchevel*/, TCard, TCard, TCard) {}
  virtual void Turn(int /*Stage*/, TCard) {}
  virtual void River(int /*Stage*/, TCard) {}
  // Street 3..7 and the up card of seats 1..8 (53 face down, 0 none).
  virtual void Street(int /*Street*/, const std::array<TCard, 8>& /*UpCards*/) {}

  // A player's controls.
  virtual void Buttons(int /*Seat*/, const TButtonsPacket& /*Packet*/) {}
  virtual void Clear(int /*Seat*/) {}
  virtual void TimeLeft(int /*Seat*/, bool /*Beep*/, int /*Seconds*/) {}
  virtual void NextMove(int /*Seat*/, TMoney /*ToCall*/) {}
  virtual void SitOut(int /*Seat*/, bool /*Show*/) {}
  virtual void TableMessage(int /*Seat*/, const std::string& /*Text*/) {}
  virtual void PlayerMessage(int /*Seat*/, TLangKey /*Text*/) {}
  virtual void MixedChoice(int /*Seat*/, const std::string& /*GamesJSON*/, int /*Preselect*/) {}
  virtual void SuspendChat(bool /*Suspend*/) {}

  // Texts. Dealer chat (Dealer true) or system chat, six language slots; the
  // Chips flag marks announcements of winnings. An all-empty text with
  // EmptyTitle is the blank separator line.
  virtual void Chat(bool /*Dealer*/, const TLangTexts& /*Text*/, bool /*Chips*/, bool /*EmptyTitle*/ = false) {}
  // The pending hand-history lines of the six slots.
  virtual void History(const std::array<std::vector<std::string>, kLanguageSlots>& /*Lines*/,
                       const std::string& /*HandNumber*/) {}
  virtual void Replay(const TReplayRec& /*Rec*/) {}

  // Whether a Chat or a HandHelper could reach anybody now. The engine
  // builds a chat line's texts and evaluates the seats' hands for the hand
  // helper only then; a host that sends every one of them (a test's
  // recorder) keeps the default.
  virtual bool ChatReachesAnybody() const { return true; }
  virtual bool HandHelperReachesAnybody() const { return true; }
};
