// The senders of THandPacketHost: each packet of a hand to the session side's
// table packet senders (server/players/session/table_packets.h). Each first
// asks whether anybody could receive it at all (no lock, no case folding), so
// a table nobody watches (bots, a benchmark, a quiet night) builds no text;
// what a receiver gets, and its order, do not change.
#include "server/ring/hand_packet_host.h"

#include <array>

#include "server/core/currency_rules.h"
#include "server/core/language_table.h"
#include "server/players/session/masked_cards.h"
#include "server/players/session/table_packets.h"

// Turns the events of a hand into packets for clients, stamping each with the table's GameID() and
// PacketType(). Senders take one of two paths. Packets for the whole table are gated by
// AnyTableWatchers() and addressed by table, while packets for one seat are gated by
// AnyPlayerSessions() and addressed by the player name that SeatName() finds, so an empty seat
// gets nothing. Bets, pots and stacks pass through PacketMoney(), which lets the derived table
// choose the unit. The class keeps no state of its own between calls.
uint32_t THandPacketHost::LanguageSlotsInUse() const { return AnyTableWatchers() ? 0x3Fu : 1u; }
// The showdown asks this before it builds chat copies of its lines. Answering false drops the chat
// text alone, and the history lines are still written.
bool THandPacketHost::ChatReachesAnybody() const { return AnyTableWatchers(); }
bool THandPacketHost::HandHelperReachesAnybody() const { return AnyPlayerSessions(); }

std::string THandPacketHost::SeatName(int Seat) {
  // Seats count from 1. The range is checked before HandSeat() is touched, and the empty name
  // tells the senders below to skip the packet.
  if (Seat < 1 || Seat > Seats()) return {};
  return HandSeat(Seat).Player;
}

void THandPacketHost::TableBanners() {
  if (!AnyTableWatchers()) return;
  SendTableBanners(GameID(), PacketType());
}
void THandPacketHost::Dealer(int Seat) {
  if (!AnyTableWatchers()) return;
  SendDealer(GameID(), PacketType(), Seat);
}
void THandPacketHost::HotSeat(int Seat) {
  if (!AnyTableWatchers()) return;
  SendHotSeat(GameID(), PacketType(), Seat);
}
void THandPacketHost::SpecialSeat(int Seat) {
  if (!AnyTableWatchers()) return;
  SendSpecialSeat(GameID(), PacketType(), Seat);
}
void THandPacketHost::Bet(int Seat, TMoney Amount) {
  if (!AnyTableWatchers()) return;
  // The packet function takes the amount before the seat, the reverse of this method's own order.
  SendBet(GameID(), PacketType(), PacketMoney(Amount), Seat);
}
void THandPacketHost::Total(TMoney Amount) {
  if (!AnyTableWatchers()) return;
  SendTotal(GameID(), PacketType(), PacketMoney(Amount));
}

void THandPacketHost::ActionChips(int Seat, const std::string& Sound, TMoney Chips, int TimeMs,
                                  TPlayerAction Action1, TPlayerAction Action2) {
  if (!AnyTableWatchers()) return;
  // The arguments are reordered here: sound and time first, then chips and seat. Seat and TimeMs
  // are both int, so take care when editing this call.
  SendActionChips(GameID(), PacketType(), Sound, TimeMs, PacketMoney(Chips), Seat, Action1, Action2);
}

void THandPacketHost::BetCollection(int Pot, const std::vector<std::pair<int, TMoney>>& Lines) {
  if (!AnyTableWatchers()) return;
  std::string text;
  // One CRLF-ended line for each contributor, in the order of Lines: entries for seats 1 and 3
  // give a "Seat1=" line and then a "Seat3=" line.
  for (const auto& [seat, amount] : Lines) text += "Seat" + std::to_string(seat) + "=" + CurrToText(PacketMoney(amount)) + "\r\n";
  SendBetCollection(GameID(), PacketType(), Pot, text);
}

void THandPacketHost::PotRake(int Pot, TMoney Value, TMoney TotalAmount, TMoney Rake) {
  if (!AnyTableWatchers()) return;
  SendPotRake(GameID(), PacketType(), Pot, PacketMoney(Value), PacketMoney(TotalAmount), PacketMoney(Rake));
}

void THandPacketHost::PotAward(int Pot, int Board, const std::vector<TPotAwardLine>& Lines) {
  if (!AnyTableWatchers()) return;
  std::string text;
  for (const auto& l : Lines) {
    // A seat's amount line comes first and its mask line, if it has one, directly after. An
    // uncontested pot is awarded with an empty mask, so it sends the amount alone.
    text += "Seat" + std::to_string(l.Seat) + "=" + CurrToText(PacketMoney(l.Amount)) + "\r\n";
    // The packet takes each line's value as JSON: the mask is a text of 0s and
    // 1s and goes quoted (bare, "000111..." is no JSON number and the browser
    // drops the whole award).
    if (!l.Mask.empty()) text += "Mask" + std::to_string(l.Seat) + "=\"" + l.Mask + "\"\r\n";
  }
  SendPotAward(GameID(), PacketType(), Pot, Board, text);
}

void THandPacketHost::StraddleLive() {
  if (!AnyTableWatchers()) return;
  // The flag is fixed at true: this sender can only announce a live straddle, not take one back.
  SendStraddleLive(GameID(), PacketType(), true);
}

void THandPacketHost::Cards(int Seat, const THoleCards& Shown) {
  if (!AnyTableWatchers()) return;
  // This goes to the whole table, so Shown must already be cut down to what everybody may see; the
  // showdown applies the player's show mask first. A player's private cards go through ECards()
  // instead.
  std::array<int, 7> cards{};
  for (size_t i = 0; i < 7; ++i) cards[i] = Shown[i];
  SendCards(GameID(), PacketType(), cards, PacketCom7(), Seat);
}

void THandPacketHost::FoldCards(int Seat, bool Ghost) {
  if (!AnyPlayerSessions()) return;
  if (std::string p = SeatName(Seat); !p.empty()) SendFoldCards(p, GameID(), PacketType(), Ghost);
}

void THandPacketHost::ECards(int Seat, const THoleCards& Own, const std::string& HandNumber) {
  if (!AnyPlayerSessions()) return;
  // Own holds the seat's hidden cards, so the packet is addressed by player name and not by table.
  // With no name there is nobody to send to.
  std::string p = SeatName(Seat);
  if (p.empty()) return;
  SendECards(p, GameID(), PacketType(), HandNumber, ECardValues(Own), false);
}

void THandPacketHost::HandHelper(int Seat, int32_t High, int32_t Low, bool SixPlus) {
  if (!AnyPlayerSessions()) return;
  // The casts keep the bits of a negative value, so -1 goes out as 4294967295.
  if (std::string p = SeatName(Seat); !p.empty())
    SendHandHelper(p, GameID(), PacketType(), static_cast<uint32_t>(High), static_cast<uint32_t>(Low), SixPlus);
}

void THandPacketHost::Deal(const std::string& SeatDigits) {
  if (!AnyTableWatchers()) return;
  // One character stands for one seat, with '0' for seat 10: "1370" gives 1, 3, 7, 10. The order
  // is kept and characters other than digits are skipped.
  std::vector<int> seats;
  for (char c : SeatDigits)
    if (c >= '0' && c <= '9') seats.push_back(c == '0' ? 10 : c - '0');
  SendDeal(GameID(), PacketType(), seats);
}

void THandPacketHost::PreFlop(TCard Board1) {
  if (!AnyTableWatchers()) return;
  SendPreFlop(GameID(), PacketType(), Board1);
}
void THandPacketHost::Flop(int Stage, bool Courchevel, TCard A, TCard B, TCard C) {
  if (!AnyTableWatchers()) return;
  SendFlop(GameID(), PacketType(), Stage, Courchevel, A, B, C);
}
void THandPacketHost::Turn(int Stage, TCard Card) {
  if (!AnyTableWatchers()) return;
  SendTurn(GameID(), PacketType(), Stage, Card);
}
void THandPacketHost::River(int Stage, TCard Card) {
  if (!AnyTableWatchers()) return;
  SendRiver(GameID(), PacketType(), Stage, Card);
}

void THandPacketHost::Street(int StreetNo, const std::array<TCard, 8>& UpCards) {
  if (!AnyTableWatchers()) return;
  // All eight entries are copied index for index, so a card keeps its position in the packet.
  std::array<int, 8> cards{};
  for (size_t i = 0; i < 8; ++i) cards[i] = UpCards[i];
  SendStreet(GameID(), PacketType(), StreetNo, cards);
}

void THandPacketHost::Buttons(int Seat, const TButtonsPacket& P) {
  if (!AnyPlayerSessions()) return;
  std::string p = SeatName(Seat);
  if (p.empty()) return;
  // Fields are copied by hand, money through PacketMoney() and the rest as it is. A field added to
  // TButtonsPacket reaches clients only once it is copied here too.
  TButtonsInfo b;
  b.Button1 = P.Button1;
  b.Button2 = P.Button2;
  b.Button3 = P.Button3;
  b.Button4 = P.Button4;
  b.Preflop = P.Preflop;
  b.BringIn = PacketMoney(P.BringIn);
  b.Call = PacketMoney(P.Call);
  b.MinRaise = PacketMoney(P.MinRaise);
  b.MaxRaise = PacketMoney(P.MaxRaise);
  b.IncRaise = PacketMoney(P.IncRaise);
  b.Multiple = PacketMoney(P.Multiple);
  b.BB = PacketMoney(P.BB);
  b.Bet = PacketMoney(P.Bet);
  b.Pot = PacketMoney(P.Pot);
  b.TimeBank = P.TimeBank;
  SendButtons(p, GameID(), PacketType(), b);
}

void THandPacketHost::Clear(int Seat) {
  if (!AnyPlayerSessions()) return;
  // The showdown sends this to the winner once the offer to show or muck is over.
  if (std::string p = SeatName(Seat); !p.empty()) SendClear(p, GameID(), PacketType());
}

void THandPacketHost::TimeLeft(int Seat, bool Beep, int Seconds) {
  if (!AnyTableWatchers()) return;
  // Unlike the buttons, the clock goes to all watchers of the table. Seconds comes before Beep in
  // this call.
  SendTimeLeft(GameID(), PacketType(), Seat, Seconds, Beep);
}

void THandPacketHost::NextMove(int Seat, TMoney ToCall) {
  if (!AnyPlayerSessions()) return;
  if (std::string p = SeatName(Seat); !p.empty()) SendNextMove(p, GameID(), PacketType(), PacketMoney(ToCall));
}

void THandPacketHost::SitOut(int Seat, bool Show) {
  if (!AnyPlayerSessions()) return;
  if (std::string p = SeatName(Seat); !p.empty()) SendSitOut(p, GameID(), PacketType(), Show);
}

void THandPacketHost::TableMessage(int Seat, const std::string& Text) {
  if (!AnyPlayerSessions()) return;
  // Text goes out as given, so the caller must already have it in the right language;
  // PlayerMessage() takes a key and looks the text up.
  if (std::string p = SeatName(Seat); !p.empty()) SendTableMessage(p, GameID(), PacketType(), Text);
}

void THandPacketHost::PlayerMessage(int Seat, TLangKey Text) {
  if (!AnyPlayerSessions()) return;
  // The text is looked up only once a player is found, in the slot PacketLang() gives for that
  // seat, which a derived table may override.
  if (std::string p = SeatName(Seat); !p.empty())
    SendPlayerMessage(p, LangText(Text, PacketLang(Seat)), GameID(), PacketType());
}

void THandPacketHost::SuspendChat(bool Suspend) {
  if (!AnyTableWatchers()) return;
  SendSuspendChat(GameID(), PacketType(), Suspend);
}

void THandPacketHost::Replay(const TReplayRec& Rec) {
  if (!AnyTableWatchers()) return;
  SendReplay(GameID(), PacketType(), Rec);
}
