// One betting round and one seat's turn: who acts, what each may do, how big
// a bet or raise may be, when the round is over, and the turn clock with its
// warning, the time bank, the disconnect bank and the time-out.
//
// Sizes of the games that are not fixed-limit: the minimum raise-to is
// CurrentBet + max(LastRaise, one big blind) (the ante in 6+), never below
// CurrentBet + one smallest chip; no-limit allows Chips + Bet; pot-limit
// Pot + 2 x Call + Bet (the client's pot amount); cap-limit also at most
// CapLimit minus the seat's chips in the pots. Every maximum is at most the
// raise cap, and a maximum below the minimum lowers the minimum (a short
// all-in raise).
#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>

#include "server/core/clock.h"
#include "server/ring/hand_engine_impl.h"

namespace {
constexpr TMoney kUnlimited = std::numeric_limits<TMoney>::max();
// The sounds' and the buttons' texts are kept, not made for every action
// (and, kept here rather than in the functions, are not guarded at every
// turn).
const std::string kNoSound, kBetSound = "Bet", kCheckSound = "Check";
const std::string kBringName = "Bring", kFoldName = "Fold", kCallName = "Call", kCheckName = "Check",
                  kRaiseName = "Raise", kBetName = "Bet";
}  // namespace

THandEngine::Impl::TRoundWalk THandEngine::Impl::WalkRound(int seat) {
  // One walk of the seats, without a branch per seat (their outcomes differ
  // from seat to seat and would be mispredicted every turn), for what the
  // round asks before every turn:
  // - done: every seat that can still bet has matched M, the largest bet in
  //   front of any seat, and, with two or more such seats, every seat in the
  //   hand has had its turn (M and the smallest bet among the seats that can
  //   still bet are taken together: every bet is at most M);
  // - the view of seat's turn: the raise cap (unlimited while another seat
  //   in the hand has chips, else the largest bet among the others in the
  //   hand, all of them all in), the bets in front of every seat for the pot,
  //   and whether every other playing seat that can still bet has matched the
  //   bet, with fewer than two such seats (a show on a fold);
  // - the seats due a NextMove: the other playing seats in the hand with
  //   chips that have not had their turn (bit n for seat n).
  // Seats and bets change only between turns, so the view taken here is the
  // one the turn starts with.
  TRoundWalk w;
  TMoney M = 0;
  TMoney least = std::numeric_limits<TMoney>::max();
  int found = 0;
  bool allHadTurn = true;
  const bool capped = cap && stakes.CapLimit > 0;
  const TMoney capLimit = stakes.CapLimit;
  TMoney largest = 0;
  bool anyChips = false, matched = true;
  int count = 0;
  uint32_t due = 0;
  const TMoney current = st.CurrentBet;
  TMoney bets = 0;
  EachSeat([&](int n, const THandSeat& s) {
    const TMoney bet = s.Bet;
    M = std::max(M, bet);
    bets += bet;
    // A folded seat's bet counts for M and the pot only (the seats out of
    // the hand stay out for the round: this branch is seldom mispredicted).
    if (!InHand(s)) return;
    const bool chips = s.Chips > 0;
    allHadTurn = allHadTurn & s.HadTurn;
    least = std::min(least, chips ? bet : std::numeric_limits<TMoney>::max());
    found += chips ? 1 : 0;
    const bool other = n != seat;
    anyChips = anyChips | (other & chips);
    largest = std::max(largest, other ? bet : TMoney{0});  // largest starts at 0
    const bool counts = other & (s.Status == ssPlaying) & chips;
    matched = matched & (!counts | (bet >= current));
    count += counts ? 1 : 0;
    due |= static_cast<uint32_t>(counts & !s.HadTurn) << n;
  });
  if (capped) {
    // A seat at the cap can bet no more: taken again, out of the walk (a
    // call per seat there would keep its sums out of registers).
    least = std::numeric_limits<TMoney>::max();
    found = 0;
    EachSeat([&](int, const THandSeat& s) {
      if (!InHand(s) || s.Chips <= 0 || SeatPotChips(s) + s.Bet >= capLimit) return;
      least = std::min(least, s.Bet);
      ++found;
    });
  }
  w.View.Bets = bets;
  w.Done = !(found > 0 && least != M) && (found < 2 || allHadTurn);
  w.View.RaiseCap = anyChips ? kUnlimited : largest;
  w.View.OthersMatched = matched && count < 2;
  w.Due = due;
  return w;
}

void THandEngine::Impl::SendNextMoves(int seat, uint32_t due) {
  // The seats after the one on turn, round the table to the seat before it.
  const uint32_t upTo = seat >= 1 && seat <= N ? (uint32_t{2} << seat) - 1 : 1u;
  for (const uint32_t part : {due & ~upTo, due & upTo})
    for (uint32_t rest = part; rest != 0; rest &= rest - 1) {
      const int n = std::countr_zero(rest);
      const THandSeat& s = S(n);
      out().NextMove(n, std::min(st.CurrentBet - s.Bet, s.Chips));
    }
}

bool THandEngine::Impl::AllInShowdown() {
  int in = 0, withChips = 0;
  for (int n = 1; n <= N; ++n) {
    const THandSeat& s = S(n);
    if (s.Status != ssPlaying || !InHand(s)) continue;
    ++in;
    if (s.Chips > 0) ++withChips;
  }
  return in >= 2 && withChips <= 1;
}

void THandEngine::Impl::ApplyFold(int n) {
  THandSeat& s = S(n);
  if (s.Show) {
    const THoleCards shown = ApplyShowMask(s.Cards, s.ShowMask);
    s.Summary.ShowCards = CardsText(shown);
    if (!s.Summary.ShowCards.empty() && s.Summary.ShowCards.back() == ']') s.Summary.ShowCards.pop_back();
    out().Cards(n, shown);
    out().ActionChips(n, "", s.Chips, 0, paFold, s.Action);
    TestedDelay(waits.FoldShow);
    s.Show = false;
  }
  s.Cards.fill(kNoCard);
  out().FoldCards(n, true);
  for (int l = 0; l < kLanguageSlots; ++l)
    if (Used(l)) {
      s.Summary.Action[l].clear();
      LangAppend(s.Summary.Action[l], lkHHFolded, l, {st.HandEnds[l]});
    }
  out().Cards(n, THoleCards{});
}

int THandEngine::Impl::BettingRound() {
  int count = InHandCount();
  st.IsBringIn = st.CanDoubleBet = st.DoubleBet = false;
  if (stud) {
    st.LastRaise = 0;
    st.CurrentBet = 0;
    if (st.Street == 3) {
      st.IsBringIn = true;
      st.BringInPos = razz ? RazzBringInSeat() : StudBringInSeat();
      st.Turn = Prev(st.BringInPos);
    } else {
      st.Turn = Prev(StudFirstToAct());
      if (!razz && !hilo && st.Street == 4 && UpCardsPaired()) {
        st.CanDoubleBet = true;
        Chat(true, lkDealerStudPair, {}, false);
      }
    }
  } else if (holdem6) {
    st.LastRaise = stakes.Ante;
    st.Turn = st.Dealer;
    st.CurrentBet = st.PreFlop ? stakes.Ante : 0;
  } else {
    st.LastRaise = stakes.BigBlind;
    if (st.PreFlop) {
      if (st.StraddlePos != 0) {
        st.CurrentBet = 2 * stakes.BigBlind;
        st.Turn = st.StraddlePos;
      } else {
        st.CurrentBet = stakes.BigBlind;
        st.Turn = st.BBPos;
      }
    } else {
      st.CurrentBet = 0;
      st.Turn = st.Dealer;
    }
  }
  // Bets already in front of the seats (blinds) set the bet to match.
  EachSeat([&](int, THandSeat& s) {
    st.CurrentBet = std::max(st.CurrentBet, s.Bet);
    s.HadTurn = false;
  });
  st.PartialRaise = false;
  st.NRaises = 0;
  for (auto& l : st.HHList) l.clear();

  for (int guard = 0; guard < 100000 && count >= 2; ++guard) {
    // Seats out of the hand are passed on the way to the next seat in it,
    // with one walk for all of them: marking their turn changes nothing the
    // walk looks at, so the round is over before each of them exactly when
    // it is over before that seat.
    int n = Next(st.Turn);
    for (int i = 1; i < N && !InHand(S(n)); ++i) n = Next(n);
    if (!InHand(S(n))) n = Next(st.Turn);  // nobody in the hand: seat by seat
    const TRoundWalk walk = WalkRound(n);
    if (walk.Done) break;
    for (int passed = Next(st.Turn); passed != n; passed = Next(passed)) S(passed).HadTurn = true;
    st.Turn = n;
    THandSeat& s = S(n);
    if (InHand(s) && s.Chips > 0) {
      SendNextMoves(n, walk.Due);
      out().TablePacket();
      out().HotSeat(n);
      TMoney amount = -1;
      TPlayerAction taken = paFold;
      bool folded = false;
      if (!h.ActsAutomatically(s)) {
        amount = PlayerTurn(walk.View, folded);
        taken = s.Action;
      } else if (st.IsBringIn) {
        // An automatic action at the bring-in is a bring-in.
        amount = std::min(stakes.BringIn, s.Chips);
        Log(amount == s.Chips ? lkHHBringsInAllIn : lkHHBringsIn, {s.Player, Amt(amount)});
        e.SendHistory();
        taken = amount == s.Chips ? paAllIn : paBringIn;
      } else {
        Log(lkHHFolds, {s.Player});
        e.SendHistory();
        taken = paFold;
        folded = true;
      }
      if (amount < 0) folded = true;
      st.IsBringIn = false;
      if (aborted || h.RunState() == hrAbort) {
        aborted = true;
        return count;
      }
      std::reference_wrapper<const std::string> sound = kNoSound;
      if (!folded) {
        s.Bet += amount;
        out().Bet(n, s.Bet);
        out().CapBanner(n);
        st.CurrentBet = std::max(st.CurrentBet, s.Bet);
        s.Chips -= amount;
        out().Total(e.PotTotal());
        sound = amount > 0 ? kBetSound : kCheckSound;
      } else {
        ApplyFold(n);
        if (aborted) return count;
        --count;
        taken = paFold;
      }
      s.Action = taken == paAllIn ? paAllIn : paNone;
      if (h.SitsOut(s)) s.Action = paSit;
      out().ActionChips(n, sound, s.Chips, 2000, taken, s.Action);
      if (s.Chips == 0 && !folded && set.SuspendChatAllIn) out().SuspendChat(true);
      if (timedOut) {
        timedOut = false;
        h.StartSitOut(s);
        SitOutButtons(n);
        out().SitOut(n, false);
      }
      out().TablePacket();
    }
    s.HadTurn = true;
  }
  if (h.FoldSittingOutAtRoundEnd()) {
    // While someone plays, seats that sit out are folded at the round's end.
    bool someonePlays = false;
    for (int n = 1; n <= N; ++n) someonePlays = someonePlays || (InHand(S(n)) && !h.ActsAutomatically(S(n)));
    for (int n = 1; someonePlays && n <= N; ++n) {
      THandSeat& s = S(n);
      if (!InHand(s) || !h.ActsAutomatically(s)) continue;
      Log(lkHHFolds, {s.Player});
      e.SendHistory();
      s.Show = false;
      ApplyFold(n);
      --count;
      out().ActionChips(n, "", s.Chips, 2000, paFold, paSit);
    }
  }
  GatherBets();
  const bool clearPots = h.ClearPotsOfFoldedSeats();
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (InHand(s)) continue;
    if (clearPots) s.Pots = 0;
    if (s.Status == ssRemove) h.LeaveNow(n);
  }
  if (AllInShowdown()) {
    for (int n = 1; n <= N; ++n) {
      THandSeat& s = S(n);
      if (!InHand(s)) continue;
      s.Show = true;
      s.Summary.ShowCards = s.Summary.Cards;
      out().Cards(n, s.Cards);
    }
  }
  st.Turn = 0;
  out().TablePacket();
  out().HotSeat(0);
  if (waits.EndOfRound > 0) TestedDelay(waits.EndOfRound);
  return count;
}

// ---------------------------------------------------------------------------
// One seat's turn.

TMoney THandEngine::Impl::PlayerTurn(const TTurnView& view, bool& folded) {
  const int n = st.Turn;
  THandSeat& s = S(n);
  folded = false;
  const TMoney bringIn = st.IsBringIn ? stakes.BringIn : 0;
  const TMoney toCall = std::min(st.CurrentBet - s.Bet, s.Chips);
  const TMoney raiseCap = view.RaiseCap;
  TMoney pot = view.Bets;
  for (int k = 1; k <= kPotsPerBoard; ++k) pot += st.Pot[k];
  const TMoney stack = s.Chips + s.Bet;
  TMoney minTo = 0, maxTo = 0;
  if (limit) {
    minTo = s.Bet + toCall;
    if (stud && st.Street == 3 && toCall == stakes.BringIn && st.LastRaise == 0) minTo = 0;
    TMoney step;
    if (stud)
      step = (st.Street > 4 || st.DoubleBet) ? stakes.BigBet : stakes.SmallBet;
    else
      step = st.PreTurn ? stakes.SmallBet : stakes.BigBet;
    minTo += step;
    if (st.CanDoubleBet) {
      maxTo = std::min({minTo - stakes.SmallBet + stakes.BigBet, stack, raiseCap});
      if (maxTo < minTo) minTo = maxTo;
    } else {
      const TMoney m = std::min(stack, raiseCap);
      if (m >= minTo)
        maxTo = minTo;
      else
        minTo = maxTo = m;
    }
  } else {
    minTo = st.CurrentBet + std::max(st.LastRaise, Unit());
    minTo = std::max(minTo, st.CurrentBet + st.MinChip);
    if (potLimit)
      maxTo = std::min(pot + 2 * toCall + s.Bet, stack);
    else
      maxTo = stack;
    if (cap && stakes.CapLimit > 0) maxTo = std::min(maxTo, stakes.CapLimit - SeatPotChips(s));
    maxTo = std::min(maxTo, raiseCap);
    if (maxTo < minTo) minTo = maxTo;
  }
  bool mayRaise = !(st.PartialRaise && s.HadTurn) && toCall < minTo - s.Bet;
  if (limit && st.NRaises == 3 && !(BettorCount() == 2 && !set.StrictLimitCap)) mayRaise = false;

  s.Button.clear();
  s.Amount = 0;
  s.Show = false;
  s.ShowMask.clear();
  s.Action = paNone;
  out().Clear(n);
  s.Reconnect = false;
  s.LastAction = 0;
  const bool othersMatched = view.OthersMatched;

  // The packet is kept from turn to turn: a button's name is copied into it
  // only when it differs from the one it holds (most turns offer the
  // buttons of the turn before).
  std::array<const std::string*, 4> names{};
  if (st.IsBringIn) {
    names[0] = &kBringName;
  } else {
    names[0] = &kFoldName;
    names[1] = toCall > 0 ? &kCallName : &kCheckName;
  }
  if (mayRaise) {
    names[2] = (toCall > 0 || (st.PreFlop && !st.IsBringIn)) ? &kRaiseName : &kBetName;
    if (st.CanDoubleBet && minTo < maxTo) names[3] = names[2];
  } else {
    minTo = maxTo = 0;
  }
  TButtonsPacket& b = turnButtons;
  std::string* const buttons[4] = {&b.Button1, &b.Button2, &b.Button3, &b.Button4};
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == turnButtonNames[i]) continue;
    if (names[i] != nullptr)
      *buttons[i] = *names[i];
    else
      buttons[i]->clear();
    turnButtonNames[i] = names[i];
  }
  b.Preflop = st.PreFlop;
  b.BringIn = bringIn;
  b.Call = toCall;
  b.MinRaise = minTo;
  b.MaxRaise = maxTo;
  b.IncRaise = limit ? maxTo - minTo : Unit();
  b.Multiple = st.MinChip;
  b.BB = limit ? 0 : Unit();
  b.Bet = limit ? 0 : s.Bet;
  b.Pot = limit ? 0 : pot;
  b.TimeBank = set.BankSync ? 0 : s.TimeBank;
  out().Buttons(n, b);

  // The clock.
  enum { kNone, kFold, kCall, kBring, kRaise } outcome = kNone;
  TMoney Q = 0;
  int secondsLeft = set.TurnClock;
  bool bank = false, dis = false, reconnectUsed = false;
  int64_t lastSecond = Clock().NowMs();
  auto timeLeft = [&](bool beep, int secs) { out().TimeLeft(n, beep, secs); };
  while (outcome == kNone) {
    // Nothing but a command, a status change or the next second changes a
    // pass: the step may last until that second is due.
    h.WaitStep(lastSecond + 1000 - Clock().NowMs());
    if (Clock().NowMs() - lastSecond > 999) {
      lastSecond += 1000;
      --secondsLeft;
      if (secondsLeft == set.TurnWarning && !bank && !dis) {
        if (s.TimeBank > 0) {
          TButtonsPacket again = b;
          again.TimeBank = s.TimeBank;
          out().Buttons(n, again);
        }
        timeLeft(true, set.TurnWarning);
        Chat(true, lkDealerSecondsAct, {s.Player, std::to_string(set.TurnWarning)}, false);
      }
      if (secondsLeft == 3) s.LastAction = h.SendPing(s.Player, true);
      if (bank && s.TimeBank <= 0) bank = false;
      if (dis && s.DisTimeBank <= 0) bank = dis = false;
      if (secondsLeft == 0 && s.DisTimeBank > 0 && !dis) {
        if (h.SendPing(s.Player, false) == s.LastAction) {
          dis = true;
          timeLeft(false, s.DisTimeBank + secondsLeft);
          Chat(true, lkDealerDisconnect, {s.Player}, false);
        }
      }
      if (secondsLeft == 0 && (bank || dis)) {
        ++secondsLeft;
        int32_t& from = dis ? s.DisTimeBank : s.TimeBank;
        --from;
        if (from == set.TurnWarning) {
          timeLeft(true, set.TurnWarning);
          Chat(true, lkDealerSecondsAct, {s.Player, std::to_string(set.TurnWarning)}, false);
        }
      }
      if (secondsLeft < 1) {
        if (st.IsBringIn) {
          outcome = kBring;
        } else if (toCall == 0 && set.AutoCheck) {
          outcome = kCall;
        } else {
          s.Status = ssSitOut;
          h.SeatViewChanged();
          timedOut = true;  // the round sends the sit-out packets
          Log(lkDealerHasTimedOut, {s.Player});
          e.SendHistory();
          Chat(true, lkDealerHasTimedOut, {s.Player}, false);
          outcome = kFold;
        }
        break;
      }
    }
    // Every pass.
    if (h.ForcedFold(s)) {
      outcome = st.IsBringIn ? kBring : kFold;
      break;
    }
    const THandRun run = h.TurnRunState();
    if (run == hrAbort) {
      aborted = true;
      folded = true;
      return -1;
    }
    if (run == hrPaused) {
      timeLeft(false, 0);
      const int64_t p0 = Clock().NowMs();
      h.TurnClockPaused(n, true);
      while (h.TurnRunState() == hrPaused) {
        h.ProcessQueue();
        h.WaitStep(THandHost::kPausedStepMs);
      }
      lastSecond += Clock().NowMs() - p0;
      h.TurnClockPaused(n, false);
    }
    h.ProcessQueue();
    if (s.Reconnect) {
      s.Reconnect = false;
      dis = false;
      if (bank) {
        timeLeft(false, s.TimeBank + secondsLeft);
        out().Clear(n);
      } else if (!reconnectUsed && secondsLeft < set.TurnWarning) {
        reconnectUsed = true;
        secondsLeft = set.TurnWarning;
        timeLeft(false, secondsLeft);
      }
      TButtonsPacket again = b;
      again.TimeBank = 0;
      out().Buttons(n, again);
    }
    if (s.Button.empty()) continue;
    const std::string clicked = std::move(s.Button);
    s.Button.clear();
    const std::string_view button = clicked;
    if (IsWord(button, "Time") && !bank) {
      bank = true;
      timeLeft(false, s.TimeBank + secondsLeft);
      Chat(true, lkDealerHasActivated, {s.Player}, false);
    } else if (IsWord(button, "Fold") && !st.IsBringIn) {
      if (othersMatched && s.ShowMask.find('u') != std::string::npos) s.Show = true;
      outcome = kFold;
    } else if ((IsWord(button, "Check") || IsWord(button, "Call")) && !st.IsBringIn) {
      outcome = kCall;
    } else if (IsWord(button, "Bring") && st.IsBringIn) {
      outcome = kBring;
    } else if ((IsWord(button, "Bet") || IsWord(button, "Raise")) && !b.Button3.empty()) {
      Q = s.Amount;
      if (Q <= 0) {
        h.LogEvent("\"" + clicked + "\" with no amount from " + s.Player + " in hand " + st.HandNumber +
                   " taken as a fold");
        outcome = kFold;
        continue;
      }
      if (st.CanDoubleBet) {
        if (Q < maxTo) {
          Q = minTo;
        } else if (Q == maxTo) {
          st.CanDoubleBet = false;
          st.DoubleBet = true;
        }
      }
      Q = std::clamp(Q, minTo, maxTo);
      Q = std::min(Q, stack);
      outcome = Q > 0 ? kRaise : kFold;
    }
  }

  out().TimeLeft(n, false, 0);
  out().Clear(n);
  const bool bringing = st.IsBringIn;
  switch (outcome) {
    case kFold:
    case kNone:
      folded = true;
      if (s.Show) {
        const THoleCards shown = ApplyShowMask(s.Cards, s.ShowMask);
        Log(lkDealerShowsFold, {s.Player, CardsText(shown)});
        Chat(true, lkDealerShowsFold, {s.Player, CardsText(shown)}, false);
      } else {
        Log(lkHHFolds, {s.Player});
      }
      s.Action = paFold;
      e.SendHistory();
      return -1;
    case kBring: {
      const TMoney r = std::min(bringIn > 0 ? bringIn : stakes.BringIn, s.Chips);
      const bool all = r == s.Chips;
      Log(all ? lkHHBringsInAllIn : lkHHBringsIn, {s.Player, Amt(r)});
      s.Action = all ? paAllIn : paBringIn;
      e.SendHistory();
      return r;
    }
    case kCall: {
      const bool all = toCall > 0 && toCall == s.Chips;
      if (toCall > 0) {
        Log(all ? lkHHCallsAllIn : lkHHCalls, {s.Player, Amt(toCall)});
        s.Action = all ? paAllIn : paCall;
      } else {
        Log(lkHHChecks, {s.Player});
        s.Action = paCheck;
      }
      e.SendHistory();
      return toCall;
    }
    case kRaise: {
      const TMoney r = Q - s.Bet;
      const bool all = r == s.Chips;
      if (toCall > 0 || (st.PreFlop && !bringing)) {
        Log(all ? lkHHRaisesAllIn : lkHHRaises, {s.Player, Amt(Q)});
        s.Action = all ? paAllIn : paRaise;
        ++st.NRaises;
      } else {
        Log(all ? lkHHBetsAllIn : lkHHBets, {s.Player, Amt(r)});
        s.Action = all ? paAllIn : paBet;
      }
      const TMoney size = Q - st.CurrentBet;
      st.PartialRaise = limit ? size * 2 < st.LastRaise : size < st.LastRaise;
      if (!st.PartialRaise) {
        for (int i = 1; i <= N; ++i) S(i).HadTurn = false;
        st.LastRaise = size;
      }
      e.SendHistory();
      return r;
    }
  }
  return -1;
}
