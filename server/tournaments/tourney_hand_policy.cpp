// The tournament table's answers to the hand engine inside and after a hand:
// the level's stakes and game before the deal, who of the players just moved
// in plays (stud, razz and 6+ deal them in at once), the seat under the gun,
// the hand's number, history header and cached text (the file's block, the
// tournament's own lines included), the seats that act on their own (sitting
// out or resigned), a pause that holds the turn clock, the seat that takes a
// pot whose contributors all folded, the knockout bookkeeping of the awarded
// pots, and the end of the hand (no-shows, rebuy offers, busts, bounties, the
// winner and the automatic chop, the ranking of the stacks, the statistics
// and the callbacks). The hand's phases are the engine's; nothing here deals,
// bets or pays a pot.
#include <algorithm>

#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/currency_rules.h"
#include "server/core/game_types.h"
#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/players/session/table_packets.h"
#include "server/ring/hand_cache.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_balancing.h"
#include "server/tournaments/tourney_table_impl.h"

namespace {
constexpr std::string_view kT = "T";
}  // namespace

// ---- The hand's number and header ----------------------------------------------------------

void TTourneyTableImpl::HandStarting(THandEngine& Engine) {
  {
    // From here to the cache step, every line of the file is the hand's.
    std::lock_guard g(historyMu_);
    recordHand_ = true;
    foreignLines_.clear();  // written before the hand began
    foreignPending_.store(false, std::memory_order_release);
  }
  LevelTimerPacket(false);
  if (HandCount() != 1) return;
  // The table's first hand starts the tournament's run.
  const std::string number = std::to_string(tourney_.TourneyNumber());
  Engine.LogLine(lkDealerStartingTourney, {number});
  Engine.LogTexts(TLangTexts{});
  Engine.DealerChat(lkDealerStartingTourney, {number});
}

void TTourneyTableImpl::HistoryHeader(THandEngine& Engine) {
  Engine.LogLine(lkHHHand, {hand_.HandNumber, DateTimeText(19, Clock().Wall())});
  const std::string game = CurrentGame();
  const std::string price = FormatMoneyText(CurrToText(tourney_.BuyIn()) + "+" + CurrToText(tourney_.EntryFee()),
                                            tourney_.PrimaryCurrency());
  TLangTexts games, tables;
  for (int l = 0; l < kLanguageSlots; ++l) {
    if (!Engine.SlotInUse(l)) continue;
    games[static_cast<size_t>(l)] = LangText(lkHHGame, l, {GameTypeText(game, l), price, GetHHStakes(l)});
    tables[static_cast<size_t>(l)] = LangText(lkHHTable, l, {GetTableHHID(l)});
  }
  Engine.LogTexts(games);
  Engine.LogLine(lkHHSite, {Setting::SiteName.sValue()});
  Engine.LogTexts(tables);
}

void TTourneyTableImpl::CacheHand(const std::string& HandNumber, const std::string& Text) {
  // The engine's text (Text) holds the file's block: its own lines and, in
  // their places, the tournament's (moves, rebuys, no-shows, resignations,
  // finishing places, the winner) and the players' chat. Lines of other
  // threads written after the engine's last line close it.
  std::string late;
  {
    std::lock_guard g(historyMu_);
    recordHand_ = false;
    late.swap(foreignLines_);
    foreignPending_.store(false, std::memory_order_release);
  }
  if (late.empty())
    HandCacheAdd(HandNumber, Text);
  else
    HandCacheAdd(HandNumber, Text + late);
}

bool TTourneyTableImpl::ChooseGame(THandEngine& Engine) {
  int lv = 0;
  TMoney sb = 0, bb = 0, ante = 0, bi = 0, nsb = 0, nbb = 0, nante = 0;
  std::string game;
  tourney_.GetCurrentBlinds(lv, sb, bb, ante, bi, game);
  tourney_.GetNextBlinds(nsb, nbb, nante);
  const bool gameChanged = !game.empty() && game != CurrentGame();
  if (gameChanged) {
    NewGameType(game);
    TLangTexts texts;
    for (int l = 0; l < kLanguageSlots; ++l)
      texts[static_cast<size_t>(l)] = LangText(lkDealerNewMixGame, l, {EscapeMarkup(GameTypeText(game, l))});
    Out().Chat(false, texts, false);
  }
  // Made playable: stud needs a bring-in and an ante, 6+ an ante when it
  // has no blinds, the other games both blinds. Every game keeps a big
  // blind of at least one chip (the limit bets and the minimum raise), and
  // the small blind never tops the big one.
  if (flags_.Is7Card) {
    if (bi < 1) bi = 1;
    if (ante < 1) ante = 1;
  } else if (flags_.IsHoldem6) {
    if (ante < 1 && sb < 1 && bb < 1) ante = 1;
  } else {
    if (sb < 1) sb = 1;
    if (bb < 1) bb = 2;
  }
  if (bb < 1) bb = 1;
  sb = std::clamp<TMoney>(sb, 0, bb);
  const bool newLevel = lv != level_;
  if (newLevel || sb != smallBlind_ || bb != bigBlind_ || ante != ante_ || bi != bringIn_)
    SetLevelStakes(lv, sb, bb, ante, bi, nsb, nbb, nante);
  if (newLevel) {
    // The stakes announced once, at the first hand of the level.
    const std::string a = std::to_string(ante);
    if (flags_.IsLimitGame) {
      const std::string st = std::to_string(bb) + " / " + std::to_string(2 * bb);
      if (ante > 0)
        Engine.DealerChat(lkDealerNewStakessAnte, {st, a});
      else
        Engine.DealerChat(lkDealerNewStakes, {st});
    } else {
      const std::string bl = flags_.IsHoldem6 ? "0 / 0" : std::to_string(sb) + " / " + std::to_string(bb);
      if (ante > 0)
        Engine.DealerChat(lkDealerNewBlindsAnte, {bl, a});
      else
        Engine.DealerChat(lkDealerNewBlinds, {bl});
    }
    Out().TableBanners();
  }
  if (gameChanged) Out().TableGame();
  PlayersMovedIn();
  // A new hand: the last hand's knockout bookkeeping is dropped.
  lastPotOf_.fill(0);
  for (auto& w : potWinnersOf_) w.clear();
  knocker_.fill(0);
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    startChips_[static_cast<size_t>(s)] = p ? p->Chips : 0;
    // A player who resigned sits the hand out (listed so, and folded) until
    // its end takes him out of play.
    if (p && p->Resigned) {
      TWriteGuard g(tourney_.TrnyLock());  // the player list reads the sit-out time under it
      p->SitoutStart = Clock().Wall();
    }
  }
  return true;
}

void TTourneyTableImpl::BlindSeats(int /*SmallBlind*/, int BigBlind) {
  // A player seated during the hand takes the first empty seat from the one
  // under the gun on.
  int s = BigBlind;
  for (int i = 0; i < seats_; ++i) {
    s = s >= seats_ ? 1 : s + 1;
    if (SeatPlayer(s)) break;
  }
  SetUTGPos(s);
}

void TTourneyTableImpl::PlayersMovedIn() {
  // The seated count of the hand: players just moved in who sit it out
  // count too.
  int seated = 0;
  bool settled = false;  // someone was not just moved in
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s)) {
      ++seated;
      settled = settled || !p->Moved;
    }
  seatedAtDeal_ = seated;
  // Waiting for the button only matters where the blinds go round. Stud and
  // razz have no button, and the 6+ button blind is the button's own: every
  // seated player plays this hand, those just moved in too. In 6+ the button
  // still passes the seats of players just moved in (the engine gives it to
  // a seat that played the table's last 6+ hand), unless only they are left.
  if (!flags_.Is7Card && !flags_.IsHoldem6) return;
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s)) {
      if (flags_.IsHoldem6) p->Prev6 = !p->Moved || !settled;
      p->Moved = false;
    }
}

bool TTourneyTableImpl::ActsAutomatically(const THandSeat& S) const {
  if (S.Status != ssPlaying) return true;
  if (S.SitoutStart != TDateTime{}) return true;
  const TTourneyPlayer* p = SeatedRecord(S);
  return p && p->Resigned;
}

bool TTourneyTableImpl::ForcedFold(const THandSeat& S) const { return ActsAutomatically(S); }

bool TTourneyTableImpl::OfferShow(const THandSeat& S) const {
  return !S.Show && !S.Muck && S.SitoutStart == TDateTime{};
}

void TTourneyTableImpl::PotAwarded(int Pot, int /*Board*/, const std::vector<int>& Winners) {
  // Knockouts are credited to the pot's high hands: a seat that took only
  // the low half of a hi-lo pot knocks nobody out (in razz the low is the
  // hand). Shares are still set here; an uncontested pot has none.
  std::vector<int> credited;
  for (int n : Winners) {
    TTourneyPlayer* w = SeatPlayer(n);
    if (w && !flags_.IsRazz && w->Share == 0 && w->LoShare > 0) continue;
    credited.push_back(n);
  }
  if (credited.empty()) return;
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    // A seat folded out of the hand with no pot left (a sitting-out seat
    // folded all in) counts as in the main pot.
    if (!p || std::max(p->Pots, 1) < Pot) continue;
    if (std::find(credited.begin(), credited.end(), s) != credited.end()) continue;
    if (Pot >= lastPotOf_[static_cast<size_t>(s)]) {
      lastPotOf_[static_cast<size_t>(s)] = Pot;
      potWinnersOf_[static_cast<size_t>(s)] = credited;
    }
  }
}

int TTourneyTableImpl::Knocker(int Seat) const {
  if (Seat < 1 || Seat > kMaxSeats) return 0;
  return knocker_[static_cast<size_t>(Seat)];
}

// ---- A pause during a turn ---------------------------------------------------------------

THandRun TTourneyTableImpl::TurnRunState() const {
  if (Closing()) return hrAbort;
  return tourney_.GameStatus() == tsPaused ? hrPaused : hrRunning;
}

void TTourneyTableImpl::TurnClockPaused(int /*Seat*/, bool Paused) {
  LevelTimerPacket(Paused);
  if (!Paused) return;
  // The turn stands still and nothing is served (no command, no seat, no
  // rebuy) until the pause ends or the table closes; the engine then adds
  // the pause to the turn.
  while (tourney_.GameStatus() == tsPaused && SleepTicks(10)) {
  }
}

// ---- A pot nobody left in the hand contributed to ---------------------------------------------

int TTourneyTableImpl::FoldedPotWinner(THandEngine& Engine, int Pot) {
  // Back from the big blind (stud and razz: the bring-in): the seat before
  // it, the one before that, ... and last the seat itself. A contributor is a
  // seat with chips in this pot: the eligibility marks of folded seats may
  // have been cleared by then, their chips never are.
  const int from = Engine.Is7Card() ? hand_.BringInPos : hand_.BBPos;
  if (from < 1 || from > seats_ || Pot < 1 || Pot > kPotSlots) return 0;
  int n = from;
  for (int i = 0; i < seats_; ++i) {
    n = n <= 1 ? seats_ : n - 1;
    if (TTourneyPlayer* p = SeatPlayer(n); p && p->PotChips[static_cast<size_t>(Pot)] > 0) return n;
  }
  return 0;  // nobody seated put chips in: the engine's rule returns them
}

// ---- The end of the hand -------------------------------------------------------------------

int TTourneyTableImpl::LastPositionOf(int Seat) const {
  // The button 1, the seat before it 2, ..., the seat after it the highest;
  // stud and razz count from the seat before the bring-in.
  int v = flags_.Is7Card ? hand_.BringInPos - 1 - Seat : hand_.Dealer - Seat + 1;
  if (v < 1) v += seats_;
  return v;
}

void TTourneyTableImpl::HandClosing() {
  // Before the summary block is written: its lines follow these.
  TTournament& t = tourney_;
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s)) p->LastPosition = LastPositionOf(s);
  // No-shows: ejected with their seats (the tournament keeps their chips
  // apart and refunds their entry).
  if (t.EjectNoShows()) {
    std::vector<TTourneyPlayer*> removed;
    ProcessNoShows(t, *this, removed);
    for (TTourneyPlayer* p : removed) {
      TLangTexts texts;
      LangFillArray(texts, lkDealerRemoved, {p->Player});
      LogLine(texts);
      Out().Chat(false, texts, false);
      if (tap_) tap_->FoldCards(p->SeatNum, false);  // his seat is cleared already
      SendFoldCards(p->Player, tableID_, kT, false);
    }
  }
  // Rebuys are offered to busted players before they are finished.
  if (t.RebuyPeriod() && t.MaxRebuys() != 0) OfferRebuys();
  std::vector<TTourneyPlayer*> busted;
  std::vector<int> bustedSeats;
  {
    // The stacks after this hand, published for the chop's pool (read under
    // the lock from any table) before anyone is finished.
    TWriteGuard g(t.TrnyLock());
    for (int s = 1; s <= seats_; ++s)
      if (TTourneyPlayer* p = SeatPlayer(s); p && p->Chips > 0 && !p->Resigned) p->LastChips = p->Chips;
  }
  for (int s = 1; s <= seats_; ++s) {
    TTourneyPlayer* p = SeatPlayer(s);
    if (!p || (p->Chips > 0 && !p->Resigned)) continue;
    if (p->Chips > 0) {
      // Resigned with chips: they leave play with him.
      chipsResigned_ += p->Chips;
      p->Chips = 0;
      p->KO = "[resigned]";
      TLangTexts texts;
      LangFillArray(texts, lkDealerResigned, {p->Player});
      LogLine(texts);
      Out().Chat(false, texts, false);
    } else {
      // Credit the winner of the highest pot he had a stake in; among
      // several, the highest LastPosition (the first after the button).
      const auto& w = potWinnersOf_[static_cast<size_t>(s)];
      int best = 0;
      for (int n : w)
        if (n != s && SeatPlayer(n) && (!best || LastPositionOf(n) > LastPositionOf(best))) best = n;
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
    {
      TWriteGuard g(t.TrnyLock());  // read under it by the packets and the chop
      p->LastChips = startChips_[static_cast<size_t>(s)];
    }
    busted.push_back(p);
    bustedSeats.push_back(s);
    Out().FoldCards(s, false);
    ClearSeat(s);
  }
  if (!busted.empty()) {
    SetTablePacket();
    const auto knocks = CreditBounties(busted);
    FinishPlayers(busted);
    PayBounties(knocks);
    for (TTourneyPlayer* p : busted)
      QueueCallback(TCallbackEvent("TourneyKnockout")
                        .Add("Name", t.GameID())
                        .Add("Table", std::to_string(tableNum_))
                        .Add("Player", p->Player)
                        .Add("Place", std::to_string(p->Place))
                        .Add("Bounty", p->KO)
                        .Add("Hand", hand_.HandNumber));
  }
  // The tournament's winner and the automatic chop.
  std::vector<TTourneyPlayer*> none;
  FinishHand(none);
  // These lines go out with this hand, ahead of its summary.
  bool pending = false;
  for (const auto& l : hand_.HHList) pending = pending || !l.empty();
  if (pending) engine_.SendHistory();
}

void TTourneyTableImpl::HandFinished() {
  TTournament& t = tourney_;
  // The stacks ranked; a seat left without chips sits out.
  std::vector<TTourneyPlayer*> seated;
  for (int s = 1; s <= seats_; ++s)
    if (TTourneyPlayer* p = SeatPlayer(s)) {
      if (p->Chips <= 0) p->SitoutNextHand = true;
      seated.push_back(p);
    }
  UpdateChips(t, seated);
  for (int s = 1; s <= seats_; ++s)
    if (SeatPlayer(s)) SendPlayerStats(s);
  SendObserverStats();
  SetTablePacket();
  Out().TableBroadcast();
  // Once a hand: the event is built only when it would be sent.
  if (!CallbackWanted("Hand")) return;
  QueueCallback(TCallbackEvent("Hand")
                    .Add("Hand", hand_.HandNumber)
                    .Add("Type", "Tourney")
                    .Add("Name", t.GameID())
                    .Add("Table", std::to_string(tableNum_)));
}
