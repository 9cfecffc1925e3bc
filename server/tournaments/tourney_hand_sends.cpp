// What the hand engine tells a tournament table's clients: every packet of a
// hand goes to the session side's senders with the table's ID and type "T".
// Chips are whole; the packets carry them as money of whole units (1500
// chips travel as 1500.00), as every tournament packet does. A test tap, when
// set, sees each call first (with the amounts in chips).
//
// Ring-only packets (rake, straddle, cap banners, the dealer's-choice picker,
// the balance and admin refreshes) are left at the engine's empty defaults.
// The players' statistics are sent at the end of the hand, after the
// tournament has ranked the stacks (tourney_hand_policy.cpp).
//
// Runs on the table's thread, with no lock of the table held.
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/players/session/masked_cards.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {
constexpr std::string_view kT = "T";

std::string SeatLines(const std::vector<std::pair<int, TMoney>>& Lines) {
  std::string text;
  for (const auto& [seat, amount] : Lines)
    text += "Seat" + std::to_string(seat) + "=" + CurrToText(WholeMoney(amount)) + "\r\n";
  return text;
}
}  // namespace

std::string TTourneyTableImpl::SeatName(int SeatNo) const {
  TTourneyPlayer* p = SeatPlayer(SeatNo);
  return p ? p->Player : std::string();
}

void TTourneyTableImpl::LevelTimerPacket(bool Pause) {
  if (tap_) tap_->LevelTimer(level_, Pause);
  SendLevelTimer(tableID_, kT, level_, tourney_.TourneyLevelTimer(), Pause);
}

void TTourneyTableImpl::TablePacket() {
  if (tap_) tap_->TablePacket();
  SetTablePacket();
}

void TTourneyTableImpl::TableBroadcast() {
  if (tap_) tap_->TableBroadcast();
  SendTable(tableID_, kT, false);
}

void TTourneyTableImpl::TableHeader() {
  if (tap_) tap_->TableHeader();
  SendTableHeader(tableID_, kT);
}

void TTourneyTableImpl::TableBanners() {
  if (tap_) tap_->TableBanners();
  SendTableBanners(tableID_, kT);
}

void TTourneyTableImpl::TableGame() {
  if (tap_) tap_->TableGame();
  SendTableGame(tableID_, kT, ShortType(), ShortLimit(), false);
}

void TTourneyTableImpl::Dealer(int SeatNo) {
  if (tap_) tap_->Dealer(SeatNo);
  SendDealer(tableID_, kT, SeatNo);
}

void TTourneyTableImpl::HotSeat(int SeatNo) {
  if (tap_) tap_->HotSeat(SeatNo);
  SendHotSeat(tableID_, kT, SeatNo);
}

void TTourneyTableImpl::Bet(int SeatNo, TMoney Amount) {
  if (tap_) tap_->Bet(SeatNo, Amount);
  SendBet(tableID_, kT, WholeMoney(Amount), SeatNo);
}

void TTourneyTableImpl::Total(TMoney Amount) {
  if (tap_) tap_->Total(Amount);
  SendTotal(tableID_, kT, WholeMoney(Amount));
}

void TTourneyTableImpl::ActionChips(int SeatNo, const std::string& Sound, TMoney Chips, int TimeMs,
                                    TPlayerAction Action1, TPlayerAction Action2) {
  if (tap_) tap_->ActionChips(SeatNo, Sound, Chips, TimeMs, Action1, Action2);
  SendActionChips(tableID_, kT, Sound, TimeMs, WholeMoney(Chips), SeatNo, Action1, Action2);
}

void TTourneyTableImpl::BetCollection(int Pot, const std::vector<std::pair<int, TMoney>>& Lines) {
  if (tap_) tap_->BetCollection(Pot, Lines);
  SendBetCollection(tableID_, kT, Pot, SeatLines(Lines));
}

void TTourneyTableImpl::PotAward(int Pot, int Board, const std::vector<TPotAwardLine>& Lines) {
  if (tap_) tap_->PotAward(Pot, Board, Lines);
  std::string text;
  for (const auto& l : Lines) {
    text += "Seat" + std::to_string(l.Seat) + "=" + CurrToText(WholeMoney(l.Amount)) + "\r\n";
    // A JSON text: the mask's 0s and 1s are no number.
    if (!l.Mask.empty()) text += "Mask" + std::to_string(l.Seat) + "=\"" + l.Mask + "\"\r\n";
  }
  SendPotAward(tableID_, kT, Pot, Board, text);
}

void TTourneyTableImpl::Cards(int SeatNo, const THoleCards& Shown) {
  if (tap_) tap_->Cards(SeatNo, Shown);
  std::array<int, 7> cards{};
  for (size_t i = 0; i < 7; ++i) cards[i] = Shown[i];
  SendCards(tableID_, kT, cards, hand_.Com7, SeatNo);
}

void TTourneyTableImpl::FoldCards(int SeatNo, bool Ghost) {
  if (tap_) tap_->FoldCards(SeatNo, Ghost);
  const std::string p = SeatName(SeatNo);
  if (!p.empty()) SendFoldCards(p, tableID_, kT, Ghost);
}

void TTourneyTableImpl::ECards(int SeatNo, const THoleCards& Own, const std::string& HandNumber) {
  if (tap_) tap_->ECards(SeatNo, Own, HandNumber);
  const std::string p = SeatName(SeatNo);
  if (p.empty()) return;
  std::array<int, 6> cards{};
  for (size_t i = 0; i < 6; ++i) cards[i] = Own[i];
  SendECards(p, tableID_, kT, HandNumber, cards, false);
}

void TTourneyTableImpl::HandHelper(int SeatNo, int32_t High, int32_t Low, bool SixPlus) {
  if (tap_) tap_->HandHelper(SeatNo, High, Low, SixPlus);
  const std::string p = SeatName(SeatNo);
  if (!p.empty())
    SendHandHelper(p, tableID_, kT, static_cast<uint32_t>(High), static_cast<uint32_t>(Low), SixPlus);
}

void TTourneyTableImpl::Deal(const std::string& SeatDigits) {
  if (tap_) tap_->Deal(SeatDigits);
  std::vector<int> seats;
  for (char c : SeatDigits)
    if (c >= '0' && c <= '9') seats.push_back(c == '0' ? 10 : c - '0');
  SendDeal(tableID_, kT, seats);
}

void TTourneyTableImpl::PreFlop(TCard Board1) {
  if (tap_) tap_->PreFlop(Board1);
  SendPreFlop(tableID_, kT, Board1);
}

void TTourneyTableImpl::Flop(int Stage, bool Courchevel, TCard A, TCard B, TCard C) {
  if (tap_) tap_->Flop(Stage, Courchevel, A, B, C);
  SendFlop(tableID_, kT, Stage, Courchevel, A, B, C);
}

void TTourneyTableImpl::Turn(int Stage, TCard Card) {
  if (tap_) tap_->Turn(Stage, Card);
  SendTurn(tableID_, kT, Stage, Card);
}

void TTourneyTableImpl::River(int Stage, TCard Card) {
  if (tap_) tap_->River(Stage, Card);
  SendRiver(tableID_, kT, Stage, Card);
}

void TTourneyTableImpl::Street(int StreetNo, const std::array<TCard, 8>& UpCards) {
  if (tap_) tap_->Street(StreetNo, UpCards);
  std::array<int, 8> cards{};
  for (size_t i = 0; i < 8; ++i) cards[i] = UpCards[i];
  SendStreet(tableID_, kT, StreetNo, cards);
}

void TTourneyTableImpl::Buttons(int SeatNo, const TButtonsPacket& P) {
  if (tap_) tap_->Buttons(SeatNo, P);
  const std::string p = SeatName(SeatNo);
  if (p.empty()) return;
  TButtonsInfo b;
  b.Button1 = P.Button1;
  b.Button2 = P.Button2;
  b.Button3 = P.Button3;
  b.Button4 = P.Button4;
  b.Preflop = P.Preflop;
  b.BringIn = WholeMoney(P.BringIn);
  b.Call = WholeMoney(P.Call);
  b.MinRaise = WholeMoney(P.MinRaise);
  b.MaxRaise = WholeMoney(P.MaxRaise);
  b.IncRaise = WholeMoney(P.IncRaise);
  b.Multiple = WholeMoney(1);  // chips are whole
  b.BB = WholeMoney(P.BB);
  b.Bet = WholeMoney(P.Bet);
  b.Pot = WholeMoney(P.Pot);
  b.TimeBank = P.TimeBank;
  SendButtons(p, tableID_, kT, b);
}

void TTourneyTableImpl::Clear(int SeatNo) {
  if (tap_) tap_->Clear(SeatNo);
  const std::string p = SeatName(SeatNo);
  if (!p.empty()) SendClear(p, tableID_, kT);
}

void TTourneyTableImpl::TimeLeft(int SeatNo, bool Beep, int Seconds) {
  if (tap_) tap_->TimeLeft(SeatNo, Beep, Seconds);
  SendTimeLeft(tableID_, kT, SeatNo, Seconds, Beep);
}

void TTourneyTableImpl::NextMove(int SeatNo, TMoney ToCall) {
  if (tap_) tap_->NextMove(SeatNo, ToCall);
  const std::string p = SeatName(SeatNo);
  if (!p.empty()) SendNextMove(p, tableID_, kT, WholeMoney(ToCall));
}

void TTourneyTableImpl::SitOut(int SeatNo, bool Show) {
  if (tap_) tap_->SitOut(SeatNo, Show);
  const std::string p = SeatName(SeatNo);
  if (!p.empty()) SendSitOut(p, tableID_, kT, Show);
}

void TTourneyTableImpl::TableMessage(int SeatNo, const std::string& Text) {
  if (tap_) tap_->TableMessage(SeatNo, Text);
  const std::string p = SeatName(SeatNo);
  if (!p.empty()) SendTableMessage(p, tableID_, kT, Text);
}

void TTourneyTableImpl::PlayerMessage(int SeatNo, TLangKey Text) {
  if (tap_) tap_->PlayerMessage(SeatNo, Text);
  if (TTourneyPlayer* p = SeatPlayer(SeatNo)) SendPlayerMessage(p->Player, LangText(Text, PlayerLang(*p)), tableID_, kT);
}

void TTourneyTableImpl::SuspendChat(bool Suspend) {
  if (tap_) tap_->SuspendChat(Suspend);
  SendSuspendChat(tableID_, kT, Suspend);
}

void TTourneyTableImpl::Replay(const TReplayRec& Rec) {
  if (tap_) tap_->Replay(Rec);
  SendReplay(tableID_, kT, Rec);
}
