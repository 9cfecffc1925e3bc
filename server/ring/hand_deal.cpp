// Decks, hole cards and the streets of every game family: Hold'em (and 6+
// from the 36-card deck), Omaha with 4, 5 or 6 cards, Courchevel with its
// first board card before the betting, stud and razz third to seventh street
// with the shared seventh card when the deck runs short, the all-in pause
// and the second board of a hand run twice. No card is burnt.
#include <algorithm>
#include <stdexcept>

#include "server/ring/hand_engine_impl.h"
#include "server/ring/hand_eval_high.h"
#include "server/ring/hand_eval_low.h"
#include "server/ring/hand_eval_omaha.h"

namespace {
// " " and the card's text, appended (the summary's card lists grow a card at
// a time).
void AppendSpacedCard(std::string& out, TCard card) {
  out += ' ';
  AppendCardText(out, card);
}
}  // namespace

// CardPtr is the 1-based place of the next card, so it stands at size + 1 once the deck is used
// up. Dealing past that throws; callers that could run short count the cards left first, as
// StudSeventh and MaybeVote do.
TCard THandEngine::Impl::DealCard() {
  const int size = holdem6 ? 36 : 52;
  if (st.CardPtr < 1 || st.CardPtr > size)
    throw std::runtime_error("CardPtr out of range (" + std::to_string(st.CardPtr) + ") in DealCard function");
  const TCard c = holdem6 ? st.Deck6[st.CardPtr - 1] : st.Deck[st.CardPtr - 1];
  ++st.CardPtr;
  return c;
}

int32_t THandEngine::Impl::HighValue(int n, const TBoardCards& b) {
  const THandSeat& s = S(n);
  if (!InHand(s)) return 0;
  // LoadFamily sets stud for razz as well, so razz must be tested before stud, here and in
  // LowValue.
  if (razz) return 0;
  if (stud) return StudCardsValue(s.Cards, true);
  if (omaha) return OmahaHandValue(b, s.Cards.data(), omahaCards);
  return HoldemHandValue(b, s.Cards[0], s.Cards[1], holdem6);
}

int32_t THandEngine::Impl::LowValue(int n, const TBoardCards& b) {
  const THandSeat& s = S(n);
  if (!InHand(s)) return kNoLowValue;
  if (razz) return RazzCardsValue(s.Cards, true);
  if (stud) {
    if (!hilo) return kNoLowValue;
    // Marking ranks drops pairs, and the upward scan then takes the five lowest. Ranks 1, 2, 2, 4,
    // 6, 7, 8 leave 1, 2, 4, 6, 7, packed highest first as 0x76421, so a plain integer comparison
    // looks at the top card first and the smaller value is the better low.
    bool have[9] = {};
    for (TCard c : s.Cards) {
      const int r = LowRank(c);
      if (r >= 1 && r <= 8) have[r] = true;
    }
    int ranks[5];
    int got = 0;
    for (int r = 1; r <= 8 && got < 5; ++r)
      if (have[r]) ranks[got++] = r;
    if (got < 5) return kNoLowValue;
    return ranks[4] * 0x10000 + ranks[3] * 0x1000 + ranks[2] * 0x100 + ranks[1] * 0x10 + ranks[0];
  }
  if (!hilo || !omaha) return kNoLowValue;
  return OmahaLowHandValue(b, s.Cards.data(), omahaCards);
}

void THandEngine::Impl::HandHelpers(const TBoardCards& board) {
  // The seats' hands are evaluated only for a receiver of the helpers.
  if (!out().HandHelperReachesAnybody()) return;
  for (int n = 1; n <= N; ++n) {
    if (!InHand(S(n))) continue;
    const int32_t hi = HighValue(n, board);
    // 0 marks a seat with no high hand to report, except in razz, where HighValue is 0 for every
    // seat and only the low counts.
    if (hi == 0 && !razz) continue;
    int32_t lo = 0;
    if (razz)
      lo = LowValue(n, board);
    else if (hilo && (!stud || st.Street >= 5))
      lo = LowValue(n, board);
    out().HandHelper(n, hi, lo, holdem6);
  }
}

void THandEngine::Impl::DealHoleCards() {
  st.Dealt = 0;
  auto firstCard = [&](THandSeat& s, TCard c, bool flop) {
    s.Cards[0] = c;
    ++s.Hands;
    if (flop) ++s.FlopHands;
    ++st.Dealt;
    s.DealtIn = true;
    h.OnDealtIn(s);
    s.Summary.Cards.assign(1, '[');
    AppendCardText(s.Summary.Cards, c);
    s.Summary.ShowCards.assign("[??");
  };
  auto laterCard = [&](THandSeat& s, int p, TCard c) {
    s.Cards[p] = c;
    AppendSpacedCard(s.Summary.Cards, c);
    s.Summary.ShowCards += " ??";
  };
  if (stud) {
    for (int n = 1; n <= N; ++n)
      if (h.DealsIn(S(n))) firstCard(S(n), DealCard(), false);
    for (int n = 1; n <= N; ++n)
      if (h.DealsIn(S(n))) laterCard(S(n), 1, DealCard());
  } else {
    if (!h.DealsIn(S(st.Dealer))) throw std::runtime_error("Status error for button position");
    const int count = omaha ? omahaCards : 2;
    for (int p = 0; p < count; ++p) {
      // Each round starts from the button and gives one card per seat, so a seat's hole cards are
      // not neighbours in the deck.
      int n = st.Dealer;
      for (int i = 0; i < N; ++i) {
        n = Next(n);
        THandSeat& s = S(n);
        if (!h.DealsIn(s)) continue;
        if (p == 0)
          firstCard(s, DealCard(), true);
        else
          laterCard(s, p, DealCard());
      }
    }
  }
  Log(lkHHHoleCards, {std::to_string(st.Dealt)});
  e.SendHistory();
  std::string digits;
  const TBoardCards empty{};
  const bool helpers = out().HandHelperReachesAnybody();
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (!h.DealsIn(s) || !InHand(s)) continue;
    digits += static_cast<char>('0' + n % 10);
    out().ECards(n, OwnCards(s.Cards, stud), st.HandNumber);
    if (helpers) out().HandHelper(n, HighValue(n, empty), razz ? LowValue(n, empty) : 0, holdem6);
  }
  out().TablePacket();
  out().Deal(digits);
  if (courchevel) {
    st.Board[0] = DealCard();
    HandHelpers(st.Board);
    out().TablePacket();
    out().PreFlop(st.Board[0]);
    Log(lkHHPreFlop, {CardText(st.Board[0])});
    e.SendHistory();
  }
  SetHandEnds(lkHHEndPreFlop);
  st.Street = 3;
  if (stud) StudStreet(3);
}

// The street must be 3 to 6, because it indexes both tables from 3. Its card goes to Cards[street
// - 1], so third street fills index 2, the card StudBringInSeat compares.
void THandEngine::Impl::StudStreet(int street) {
  st.Street = street;
  static const TLangKey ends[] = {lkHHEndStreet3, lkHHEndStreet4, lkHHEndStreet5, lkHHEndStreet6};
  static const TLangKey lines[] = {lkHH3rdStreet, lkHH4thStreet, lkHH5thStreet, lkHH6thStreet};
  SetHandEnds(ends[street - 3]);
  Log(lines[street - 3], {});
  e.SendHistory();
  std::array<TCard, 8> up{};
  const TBoardCards empty{};
  const bool helpers = out().HandHelperReachesAnybody();
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (!InHand(s)) continue;
    const TCard c = DealCard();
    s.Cards[street - 1] = c;
    // The packet has eight places; a higher seat still gets its card, but writing it here would
    // overrun the array.
    if (n <= 8) up[n - 1] = c;
    AppendSpacedCard(s.Summary.Cards, c);
    AppendSpacedCard(s.Summary.ShowCards, c);
    if (helpers) {
      const int32_t lo = razz ? LowValue(n, empty) : (hilo && street >= 5) ? LowValue(n, empty) : 0;
      out().HandHelper(n, HighValue(n, empty), lo, false);
    }
    Log(lkHHDealt, {s.Player, "[" + CardText(c) + "]"});
  }
  e.SendHistory();
  out().TablePacket();
  out().Street(street, up);
}

void THandEngine::Impl::StudSeventh() {
  st.Street = 7;
  SetHandEnds(lkHHEndRiver);
  const int in = InHandCount();
  // 53 - CardPtr is the number of cards left. At CardPtr 50 it is 3, so four seats in the hand
  // share one card, while three seats get one each. The count has to come before the first deal,
  // since every deal moves CardPtr.
  st.Com7 = (53 - st.CardPtr) < in ? DealCard() : kNoCard;
  Log(lkHHRiver, {st.Com7 ? CardText(st.Com7) : std::string()});
  e.SendHistory();
  std::array<TCard, 8> up{};
  const TBoardCards empty{};
  const bool helpers = out().HandHelperReachesAnybody();
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (!InHand(s)) continue;
    const TCard c = st.Com7 ? st.Com7 : DealCard();
    s.Cards[6] = c;
    // The table packet carries only a hidden card; the real one goes out through ECards below.
    if (n <= 8) up[n - 1] = kHiddenCard;
    AppendSpacedCard(s.Summary.Cards, c);
    if (st.Com7) {
      AppendSpacedCard(s.Summary.ShowCards, c);
    } else {
      s.Summary.ShowCards += " ??";
    }
    out().ECards(n, OwnCards(s.Cards, true), st.HandNumber);
    if (helpers) out().HandHelper(n, HighValue(n, empty), (hilo || razz) ? LowValue(n, empty) : 0, false);
  }
  out().TablePacket();
  if (st.Com7)
    out().River(0, st.Com7);
  else
    out().Street(7, up);
}

// With fewer than two seats in the hand holding chips there is no betting on the coming streets,
// as a lone stack has nobody to bet against.
bool THandEngine::Impl::AllInPauseDue() {
  if (limit || cap) return false;
  int withChips = 0;
  for (int n = 1; n <= N; ++n)
    if (InHand(S(n)) && S(n).Chips > 0) ++withChips;
  return withChips < 2;
}

// runFrom also remembers the vote: 0 is not asked yet, -1 is refused or not possible, and a
// positive value is the first board place of the second run. PlayHand sets it back to 0, so the
// question is settled once a hand.
void THandEngine::Impl::MaybeVote(int cardsToCome, int from) {
  if (runFrom != 0) return;
  bool agreed = false;
  if (set.RunItTwice && !limit && !cap) {
    // The deck must hold both runs.
    const int size = holdem6 ? 36 : 52;
    if (size - st.CardPtr + 1 >= cardsToCome) agreed = h.RunItTwiceVote(cardsToCome);
  }
  if (agreed) {
    runFrom = from;
    stage = 1;
  } else {
    runFrom = -1;
  }
}

// Returns false only when the hand is aborted. True also covers a hand that ends early because
// fewer than two seats are left, in which case the remaining streets are not dealt.
bool THandEngine::Impl::FlopStreets() {
  struct TStreet {
    int cardsToCome;  // what both runs would still need (the vote)
    int runFrom;      // the second run's first card when agreed here
    TLangKey ends, line;
    int from, to;     // board places dealt, 0-based, to exclusive
  };
  const TStreet streets[] = {
      {10, courchevel ? 2 : 1, lkHHEndFlop, lkHHFlop, courchevel ? 1 : 0, 3},
      {4, 4, lkHHEndTurn, lkHHTurn, 3, 4},
      {2, 5, lkHHEndRiver, lkHHRiver, 4, 5},
  };
  int left = InHandCount();
  for (const TStreet& street : streets) {
    if (left < 2) return true;
    if (AllInPauseDue()) {
      MaybeVote(street.cardsToCome, street.runFrom);
      Sleep(set.AllInPause * 1000);
    }
    SetHandEnds(street.ends);
    if (street.to == 3)
      for (int n = 1; n <= N; ++n)
        if (InHand(S(n))) ++S(n).Flops;
    for (int i = street.from; i < street.to; ++i) st.Board[i] = DealCard();
    HandHelpers(st.Board);
    out().TablePacket();
    if (street.to == 3)
      out().Flop(stage, courchevel, st.Board[0], st.Board[1], st.Board[2]);
    else if (street.to == 4)
      out().Turn(stage, st.Board[3]);
    else
      out().River(stage, st.Board[4]);
    Log(street.line, {CardList(st.Board.data() + street.from, street.to - street.from)});
    e.SendHistory();
    left = BettingRound();
    if (aborted) return false;
    if (street.to == 3) st.PreTurn = false;
    Sleep(waits.AfterRoundSleep);
    if (!TestedDelay(waits.AfterRoundDelay)) return false;
  }
  // The second run waits until the first board is complete and has no betting rounds, since it was
  // agreed when fewer than two seats had chips.
  if (runFrom > 0 && left >= 2) SecondBoard();
  return true;
}

// Places before runFrom are copied from the first board, and the rest are dealt onwards from the
// same deck. With runFrom 4 the flop is copied and not sent again, and places 4 and 5 are new;
// with runFrom 2, in Courchevel, only the first card is shared.
void THandEngine::Impl::SecondBoard() {
  stage = 2;
  for (int p = 1; p <= 5; ++p) st.Board2[p - 1] = p < runFrom ? st.Board[p - 1] : kNoCard;
  for (int p = runFrom; p <= 3; ++p) st.Board2[p - 1] = DealCard();
  if (runFrom <= 2) {
    Sleep(set.AllInPause * 1000);
    HandHelpers(st.Board2);
    out().Flop(2, courchevel, st.Board2[0], st.Board2[1], st.Board2[2]);
  }
  if (runFrom == 5) {
    st.Board2[3] = st.Board[3];
  } else {
    st.Board2[3] = DealCard();
    Sleep(set.AllInPause * 1000);
    HandHelpers(st.Board2);
    out().Turn(2, st.Board2[3]);
  }
  st.Board2[4] = DealCard();
  Sleep(set.AllInPause * 1000);
  HandHelpers(st.Board2);
  out().River(2, st.Board2[4]);
}

// ---------------------------------------------------------------------------
// Stud order.

int THandEngine::Impl::StudBringInSeat() {
  int best = 0;
  for (int n = 1; n <= N; ++n) {
    const THandSeat& s = S(n);
    if (!InHand(s)) continue;
    const TCard up = s.Cards[2];
    if (razz) {
      // Subtracting 52 puts an ace at 0 or below, under every other card number, so that it counts
      // low in razz. The highest up card then brings it in; in the other stud games the lowest
      // card number does.
      auto key = [](TCard c) { return CardRank(c) == 14 ? c - 52 : c; };
      if (best == 0 || key(up) > key(S(best).Cards[2])) best = n;
    } else if (best == 0 || up < S(best).Cards[2]) {
      best = n;
    }
  }
  // A seat with no chips left cannot post, so the duty passes to the next seat in the hand with an
  // up card and chips. If there is none, the first choice stands.
  if (best != 0 && S(best).Chips <= 0) {
    int n = best;
    for (int i = 0; i < N; ++i) {
      n = Next(n);
      if (InHand(S(n)) && S(n).Cards[2] != kNoCard && S(n).Chips > 0) return n;
    }
  }
  return best == 0 ? 1 : best;
}

int THandEngine::Impl::RazzBringInSeat() { return StudBringInSeat(); }

// Razz looks for the lowest value, the other stud games for the highest. The strict comparisons
// leave a tie with the lower seat number, and seat 1 is the fallback when nobody is in the hand.
int THandEngine::Impl::StudFirstToAct() {
  int best = 0;
  int32_t bestValue = 0;
  for (int n = 1; n <= N; ++n) {
    const THandSeat& s = S(n);
    if (!InHand(s)) continue;
    if (razz) {
      const int32_t v = RazzCardsValue(s.Cards, false);
      if (best == 0 || v < bestValue) {
        best = n;
        bestValue = v;
      }
    } else {
      const int32_t v = StudCardsValue(s.Cards, false);
      if (best == 0 || v > bestValue) {
        best = n;
        bestValue = v;
      }
    }
  }
  return best == 0 ? 1 : best;
}

// Tests the same value that StudFirstToAct compares in stud; one seat in the hand reaching the
// threshold is enough, and seats out of the hand do not count.
bool THandEngine::Impl::UpCardsPaired() {
  for (int n = 1; n <= N; ++n) {
    const THandSeat& s = S(n);
    if (!InHand(s)) continue;
    if (StudCardsValue(s.Cards, false) >= 0x200000) return true;
  }
  return false;
}
