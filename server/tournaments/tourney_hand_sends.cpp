// What the hand engine tells a tournament table's clients. The packets of a
// hand are THandPacketHost's (server/ring), sent under the table's ID with
// type "T" and the whole chips shown as whole money units; the table adds
// its own header, broadcast, game change and level timer. A test tap, when
// set, sees each call first (with the amounts in chips).
//
// Ring-only packets (rake, straddle, cap banners, the dealer's-choice picker,
// the balance and admin refreshes) are left untapped and never sent by a
// tournament hand. The players' statistics are sent at the end of the hand,
// after the tournament has ranked the stacks (tourney_hand_policy.cpp).
//
// Runs on the table's thread, with no lock of the table held.
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {
constexpr std::string_view kT = "T";
}  // namespace

void TTourneyTableImpl::LevelTimerPacket(bool Pause) {
  if (tap_) tap_->LevelTimer(level_, Pause);
  if (!AnyTableWatchers()) return;  // a broadcast to nobody: not built
  SendLevelTimer(tableID_, kT, level_, tourney_.TourneyLevelTimer(), Pause);
}

void TTourneyTableImpl::TablePacket() {
  if (tap_) tap_->TablePacket();
  SetTablePacket();
}

void TTourneyTableImpl::TableBroadcast() {
  if (tap_) tap_->TableBroadcast();
  if (Watched()) SendTable(tableID_, kT, false);  // nobody watching: the packet stays unbuilt
}

void TTourneyTableImpl::TableHeader() {
  // The engine has just drawn the hand's number: the header (read through
  // the published copy) names the hand being dealt, not the one before.
  PublishHandNumber();
  if (tap_) tap_->TableHeader();
  if (!AnyTableWatchers()) return;
  SendTableHeader(tableID_, kT);
}

void TTourneyTableImpl::TableGame() {
  if (tap_) tap_->TableGame();
  if (!AnyTableWatchers()) return;
  SendTableGame(tableID_, kT, ShortType(), ShortLimit(), false);
}

// The tap first, then the shared sender.
#define DV_TAPPED(Decl, Call)         \
  void TTourneyTableImpl::Decl {      \
    if (tap_) tap_->Call;             \
    THandPacketHost::Call;            \
  }

DV_TAPPED(TableBanners(), TableBanners())
DV_TAPPED(Dealer(int S), Dealer(S))
DV_TAPPED(HotSeat(int S), HotSeat(S))
DV_TAPPED(Bet(int S, TMoney A), Bet(S, A))
DV_TAPPED(Total(TMoney A), Total(A))
DV_TAPPED(ActionChips(int S, const std::string& Sound, TMoney Chips, int Ms, TPlayerAction A1, TPlayerAction A2),
          ActionChips(S, Sound, Chips, Ms, A1, A2))
DV_TAPPED(BetCollection(int Pot, const std::vector<std::pair<int, TMoney>>& Lines), BetCollection(Pot, Lines))
DV_TAPPED(PotAward(int Pot, int Board, const std::vector<TPotAwardLine>& Lines), PotAward(Pot, Board, Lines))
DV_TAPPED(Cards(int S, const THoleCards& Shown), Cards(S, Shown))
DV_TAPPED(FoldCards(int S, bool Ghost), FoldCards(S, Ghost))
DV_TAPPED(ECards(int S, const THoleCards& Own, const std::string& Hand), ECards(S, Own, Hand))
DV_TAPPED(HandHelper(int S, int32_t High, int32_t Low, bool SixPlus), HandHelper(S, High, Low, SixPlus))
DV_TAPPED(Deal(const std::string& Digits), Deal(Digits))
DV_TAPPED(PreFlop(TCard B1), PreFlop(B1))
DV_TAPPED(Flop(int Stage, bool Courchevel, TCard A, TCard B, TCard C), Flop(Stage, Courchevel, A, B, C))
DV_TAPPED(Turn(int Stage, TCard Card), Turn(Stage, Card))
DV_TAPPED(River(int Stage, TCard Card), River(Stage, Card))
DV_TAPPED(Street(int StreetNo, const std::array<TCard, 8>& Up), Street(StreetNo, Up))
DV_TAPPED(Buttons(int S, const TButtonsPacket& P), Buttons(S, P))
DV_TAPPED(Clear(int S), Clear(S))
DV_TAPPED(TimeLeft(int S, bool Beep, int Seconds), TimeLeft(S, Beep, Seconds))
DV_TAPPED(NextMove(int S, TMoney ToCall), NextMove(S, ToCall))
DV_TAPPED(SitOut(int S, bool Show), SitOut(S, Show))
DV_TAPPED(TableMessage(int S, const std::string& Text), TableMessage(S, Text))
DV_TAPPED(PlayerMessage(int S, TLangKey Text), PlayerMessage(S, Text))
DV_TAPPED(SuspendChat(bool Suspend), SuspendChat(Suspend))
DV_TAPPED(Replay(const TReplayRec& Rec), Replay(Rec))

#undef DV_TAPPED
