// The tournament table's answers to the hand engine inside and after a hand:
// the level's stakes and game before the deal, the seats that act on their
// own (sitting out or resigned), the knockout bookkeeping of the awarded pots,
// and the end of the hand (rebuy offers, busts, bounties, the winner and the
// automatic chop). The hand's phases are the engine's; nothing here deals,
// bets or pays a pot.
#include <algorithm>

#include "server/core/game_types.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_table_impl.h"

bool TTourneyTableImpl::ChooseGame(THandEngine& Engine) {
  int lv = 0;
  TMoney sb = 0, bb = 0, ante = 0, bi = 0, nsb = 0, nbb = 0, nante = 0;
  std::string game;
  tourney_.GetCurrentBlinds(lv, sb, bb, ante, bi, game);
  tourney_.GetNextBlinds(nsb, nbb, nante);
  if (!game.empty() && game != CurrentGame()) {
    NewGameType(game);
    if (hand_.TableHandNumber > 0) Engine.DealerChat(lkDealerNewMixGame, {game});
  }
  // Made playable: a level without blinds still needs a big blind of one
  // chip for the minimum bet, and the small blind never tops the big one.
  if (bb < 1) bb = 1;
  sb = std::clamp<TMoney>(sb, 0, bb);
  if (flags_.Is7Card && bi < 1) bi = 1;
  if (lv != level_ || sb != smallBlind_ || bb != bigBlind_ || ante != ante_ || bi != bringIn_)
    SetLevelStakes(lv, sb, bb, ante, bi, nsb, nbb, nante);
  // A new hand: the last hand's knockout bookkeeping is dropped.
  lastPotOf_.fill(0);
  for (auto& w : potWinnersOf_) w.clear();
  knocker_.fill(0);
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    startChips_[static_cast<size_t>(s)] = p ? p->Chips : 0;
  }
  return true;
}

bool TTourneyTableImpl::ActsAutomatically(const THandSeat& S) const {
  if (S.Status != ssPlaying) return true;
  if (S.SitoutStart != TDateTime{}) return true;
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s); p == &S) return p->Resigned;
  return false;
}

bool TTourneyTableImpl::ForcedFold(const THandSeat& S) const { return ActsAutomatically(S); }

bool TTourneyTableImpl::OfferShow(const THandSeat& S) const {
  return !S.Show && !S.Muck && S.SitoutStart == TDateTime{};
}

void TTourneyTableImpl::PotAwarded(int Pot, int /*Board*/, const std::vector<int>& Winners) {
  if (Winners.empty()) return;
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    if (!p || p->Pots < Pot) continue;
    if (std::find(Winners.begin(), Winners.end(), s) != Winners.end()) continue;
    if (Pot >= lastPotOf_[static_cast<size_t>(s)]) {
      lastPotOf_[static_cast<size_t>(s)] = Pot;
      potWinnersOf_[static_cast<size_t>(s)] = Winners;
    }
  }
}

int TTourneyTableImpl::Knocker(int Seat) const {
  if (Seat < 1 || Seat > kMaxSeats) return 0;
  return knocker_[static_cast<size_t>(Seat)];
}

void TTourneyTableImpl::HandFinished() {
  TTournament& t = tourney_;
  ++handCount_;
  // Rebuys are offered to busted players before they are finished.
  if (t.RebuyPeriod()) OfferRebuys();
  std::vector<TTourneyPlayer*> busted;
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    if (!p || (p->Chips > 0 && !p->Resigned)) continue;
    if (p->Chips > 0) {
      // Resigned with chips: his chips leave play with him.
      p->KO = "[resigned]";
    } else {
      // Credit the winner of the highest pot he had a stake in; among
      // several, the first after the button.
      const auto& w = potWinnersOf_[static_cast<size_t>(s)];
      int best = 0, bestPos = 1 << 30;
      for (int n : w) {
        const int pos = (n - hand_.Dealer - 1 + 2 * seats_) % seats_;  // the button last
        if (n != s && pos < bestPos && SeatPlayer(n)) {
          best = n;
          bestPos = pos;
        }
      }
      if (!best) {
        // No awarded pot names him (his chips went out in a pot the engine
        // settled on its own path): the biggest winner of the hand.
        TMoney gain = 0;
        for (int n = 1; n <= seats_; ++n) {
          TTourneyPlayer* q = SeatPlayer(n);
          if (!q || n == s) continue;
          const TMoney g = q->Chips - startChips_[static_cast<size_t>(n)];
          if (g > gain) {
            gain = g;
            best = n;
          }
        }
      }
      knocker_[static_cast<size_t>(s)] = best;
      if (best) p->KO = SeatPlayer(best)->Player;
    }
    // Simultaneous busts are ordered by the stack each began the hand with,
    // then by the place relative to the button.
    p->LastChips = startChips_[static_cast<size_t>(s)];
    p->LastPosition = (s - hand_.Dealer + seats_ - 1) % seats_ + 1;
    busted.push_back(p);
    FoldCards(s, false);
    ClearSeat(s);
  }
  if (!busted.empty()) SetTablePacket();
  FinishHand(busted);
}
