// What the hand engine tells a tournament table's clients. The packets of a
// hand are THandPacketHost's (server/ring), sent under the table's ID with
// type "T" and the whole chips shown as whole money units; the table adds
// its own header, broadcast, game change and level timer. A test tap, when
// set, sees each packet after the table has sent it (with the amounts in
// chips): the engine and the table send through a THandOutputTee of the
// table and the tap (Out()).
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

void TTourneyTableImpl::SetHandTap(TTourneyHandTap* Tap) {
  tap_ = Tap;
  buttonsTap_ = Tap != nullptr && Tap->ButtonsOnly() ? Tap : nullptr;
  tee_ = Tap != nullptr && buttonsTap_ == nullptr ? std::make_unique<THandOutputTee>(*this, *Tap) : nullptr;
  engine_.SetOutput(tee_.get());
}

void TTourneyTableImpl::Buttons(int Seat, const TButtonsPacket& P) {
  THandPacketHost::Buttons(Seat, P);
  if (buttonsTap_ != nullptr) buttonsTap_->Buttons(Seat, P);
}

void TTourneyTableImpl::LevelTimerPacket(bool Pause) {
  if (tap_) tap_->LevelTimer(level_, Pause);
  if (!AnyTableWatchers()) return;  // a broadcast to nobody: not built
  SendLevelTimer(tableID_, kT, level_, tourney_.TourneyLevelTimer(), Pause);
}

void TTourneyTableImpl::TablePacket() {
  // SetTablePacket on the engine's own thread (the table's, or none running).
  tablePacket_.Mark();
  // The number changes only with the table's count of hands (drawn at
  // TableHeader, which publishes it): a compare of two counts at the
  // hand's many marks.
  if (hand_.TableHandNumber != publishedHand_) PublishHandNumber();
}

void TTourneyTableImpl::TableBroadcast() {
  if (Watched()) SendTable(tableID_, kT, false);  // nobody watching: the packet stays unbuilt
}

void TTourneyTableImpl::TableHeader() {
  // The engine has just drawn the hand's number: the header (read through
  // the published copy) names the hand being dealt, not the one before.
  PublishHandNumber();
  if (!AnyTableWatchers()) return;
  SendTableHeader(tableID_, kT);
}

void TTourneyTableImpl::TableGame() {
  if (!AnyTableWatchers()) return;
  SendTableGame(tableID_, kT, ShortType(), ShortLimit(), false);
}
