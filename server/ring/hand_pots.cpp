// Money in the middle: bets gathered into a main pot and side pots in
// layers, uncalled bets returned, rake taken from each pot as it grows (by
// the number of players dealt in, capped per hand, none when the first
// betting round ends the hand), the run-it-twice split, and the showdown:
// uncontested pots with the offer to show or muck, contested pots with every
// hand shown, high and low halves, splits and odd chips, winning-card masks.
//
// Every pot is paid exactly: the shares of a pot add up to it (whole
// smallest chips; the odd chips go one at a time in seat order after the
// button, at stud from the bring-in seat), and a pot with no eligible seat
// goes to the host's rule (by default back to its contributors).
#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "server/core/clock.h"
#include "server/core/xml_text.h"
#include "server/ring/card_mask.h"
#include "server/ring/hand_engine_impl.h"
#include "server/ring/hand_text.h"

// ---------------------------------------------------------------------------
// Gathering.

TMoney THandEngine::Impl::PotLayerSize() {
  // The answer is the most that any one seat puts into the current pot in one pass of
  // GatherBets(). It depends on how many seats still in the hand have a bet out: one, several or
  // none.
  int live = 0;
  TMoney liveBet = 0;
  for (int n = 1; n <= N; ++n)
    if (InHand(S(n)) && S(n).Bet > 0) {
      ++live;
      // Holds the last live bet found, so it is meaningful only when live ends at 1.
      liveBet = S(n).Bet;
    }
  if (live == 1) {
    // With a live bet of 100 against folded bets of 20 and 50 the layer is 50: the pot takes 50 +
    // 20 + 50 = 120, and the other 50 of the live bet stays out as uncalled.
    TMoney folded = 0;
    for (int n = 1; n <= N; ++n)
      if (!InHand(S(n))) folded = std::max(folded, S(n).Bet);
    // A lone live bettor matches no more than the folded bets, and the
    // folded bets no more than he put in.
    if (folded > 0) return std::min(folded, liveBet);
    return liveBet;
  }
  if (live > 1) {
    // The smallest all-in bet sets the layer, so that seat's bet is used up exactly and what
    // others bet beyond it falls to a later pot. Bets of 30 (all-in), 100 and 100 give a layer of
    // 30. Zero means none found yet.
    TMoney allIn = 0;
    for (int n = 1; n <= N; ++n) {
      const THandSeat& s = S(n);
      if (InHand(s) && s.Bet > 0 && s.Chips <= 0 && (allIn == 0 || s.Bet < allIn)) allIn = s.Bet;
    }
    if (allIn > 0) return allIn;
    // With nobody all-in, the smallest live bet is the part that all live bettors can match.
    TMoney least = 0;
    for (int n = 1; n <= N; ++n) {
      const THandSeat& s = S(n);
      if (InHand(s) && s.Bet > 0 && (least == 0 || s.Bet < least)) least = s.Bet;
    }
    return least;
  }
  return 0;  // only folded bets are left: they go back as uncalled
}

void THandEngine::Impl::GatherBets() {
  // Each pass moves one layer, until fewer than two bettors remain. The guard bounds the loop
  // whatever the bets are: at N = 10 it allows 23 passes.
  for (int guard = 0; guard <= 2 * N + 2 && BettorCount() >= 2; ++guard) {
    for (int n = 1; n <= N; ++n) {
      const THandSeat& s = S(n);
      // A live seat with no chips and no bet left, whose last money went into the current pot, can
      // win nothing beyond it, so the pot is closed and a new one opened. The test comes before
      // the layer is taken, which also closes a pot for a seat that went all-in on an earlier
      // street. At kPotsPerBoard no new pot opens and later layers join the last one.
      if (s.Chips <= 0 && s.Bet <= 0 && InHand(s) && s.Pots == st.NPot && st.Pot[st.NPot] > 0) {
        if (st.NPot < kPotsPerBoard) ++st.NPot;
        break;
      }
    }
    const TMoney layer = PotLayerSize();
    if (layer <= 0) break;
    std::vector<std::pair<int, TMoney>>& lines = collected;
    lines.clear();
    for (int n = 1; n <= N; ++n) {
      THandSeat& s = S(n);
      if (s.Bet <= 0) continue;
      // A seat with less than the layer gives all it has. With bets of 30 (all-in), 100 and 100,
      // the first pass makes a pot of 90 and the second, at a layer of 70, a side pot of 140.
      const TMoney a = std::min(layer, s.Bet);
      s.Bet -= a;
      st.Pot[st.NPot] += a;
      s.PotChips[st.NPot] += a;
      // Pots is the highest pot the seat has reached; the showdown lets a live seat contend for
      // pot k only when Pots is at least k.
      s.Pots = st.NPot;
      lines.emplace_back(n, a);
    }
    if (lines.empty()) break;
    out().TablePacket();
    Sleep(waits.AroundCollection);
    out().BetCollection(st.NPot, lines);
    Sleep(waits.AroundCollection);
    if (!(st.PreFlop && InHandCount() < 2)) {
      // RakePot() answers true only when the rake changed, so no packet goes out otherwise. By
      // then the pot shown is already net of rake.
      if (RakePot(st.NPot)) out().PotRake(st.NPot, st.Pot[st.NPot], e.PotTotal(), e.RakeTotal());
    }
  }
  // What no layer took goes back to the stacks, for folded seats as well as live ones.
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (s.Bet <= 0) continue;
    s.Chips += s.Bet;
    // Logged before the bet is cleared, as the line reads its amount from s.Bet.
    Log(lkHHRefunded, {s.Player, Amt(s.Bet)});
    e.SendHistory();
    s.Bet = 0;
    if (InHand(s)) s.Pots = std::max(s.Pots, st.NPot);
    s.Action = paNone;
    out().Bet(n, 0);
    out().CapBanner(n);
    out().ActionChips(n, "", s.Chips, 0, paNone, paNone);
    out().Total(e.PotTotal());
  }
}

bool THandEngine::Impl::RakePot(int k) {
  // The rake tables start at two players, hence the index D - 2. Any count outside 2 to 10 takes
  // no rake.
  const int D = st.Dealt;
  if (D < 2 || D > 10) return false;
  const TMoney pct = set.RakePercent[D - 2];
  if (pct == 0) return false;
  // The cap covers the whole hand, so what lower pots already paid counts against it.
  TMoney prior = 0;
  for (int i = 1; i < k; ++i) prior += st.Raked[i];
  // The rake is worked out afresh from the gross pot each time, with the earlier rake added back,
  // so raking the same pot again as it grows does not charge it twice.
  const TMoney old = st.Raked[k];
  // Percent is in money units (5% = 50000): gross x pct / (100 x unit), in
  // 128 bits, down to a whole smallest chip.
  const __int128 gross = static_cast<__int128>(st.Pot[k] + old);
  // At 5%, a gross of 2000000 gives 2000000 x 50000 / 1000000 = 100000.
  TMoney rake = static_cast<TMoney>(gross * pct / (static_cast<__int128>(100) * kMoneyUnit));
  rake = RoundChip(rake);
  const TMoney capAmount = set.RakeCap[D - 2];
  // With a cap of 30000 and 20000 already taken, a rake of 25000 is cut to 10000. The max keeps it
  // from going below zero, and a cap of 0 means no cap.
  if (capAmount > 0 && prior + rake > capAmount) rake = std::max<TMoney>(0, capAmount - prior);
  st.Raked[k] = rake;
  if (rake != old) {
    // Only the difference moves: if the rake goes from 100 to 160 the pot drops by 60, so pot plus
    // rake still equals the gross.
    st.Pot[k] += old - rake;
    return true;
  }
  return false;
}

void THandEngine::Impl::SplitForRunTwice() {
  // Falls back to 1 so that the divisions below never divide by zero.
  const TMoney chip = st.MinChip > 0 ? st.MinChip : 1;
  auto half = [&](TPotArray& a, int k) {
    // The second board gets the smaller half in whole chips and the first keeps the rest: 1500
    // with a chip of 100 splits into 800 and 700. The second half is stored kPotsPerBoard places
    // up, where Showdown() looks for it. Call this once a hand, as a second call would halve the
    // first board's pots again.
    const TMoney second = (a[k] / chip / 2) * chip;
    a[k + kPotsPerBoard] = second;
    a[k] -= second;
  };
  for (int k = 1; k <= st.NPot; ++k) {
    half(st.Pot, k);
    half(st.Raked, k);
    // Each contribution is rounded by itself, so the halves need not add up to the half pot. The
    // showdown therefore credits rake against a sum it builds from PotChips.
    for (int n = 1; n <= N; ++n) half(S(n).PotChips, k);
    for (int v = 1; v <= kMaxSeats; ++v) half(st.Vacated[v].PotChips, k);
  }
}

// ---------------------------------------------------------------------------
// Names and masks.

TLangTexts THandEngine::Impl::PotNames(int k, int which) {
  // The index is the half of the pot: 0 for the whole, 1 for high, 2 for low. All three tables
  // must keep that order.
  static const TLangKey single[] = {lkDealerPot, lkDealerPotHi, lkDealerPotLo};
  static const TLangKey mainPot[] = {lkDealerMainPot, lkDealerMainPotHi, lkDealerMainPotLo};
  static const TLangKey side[] = {lkDealerSidePot, lkDealerSidePotHi, lkDealerSidePotLo};
  TLangTexts t;
  for (int l = 0; l < kLanguageSlots; ++l) {
    if (!Used(l)) continue;
    // A lone pot is simply the pot. Otherwise pot 1 is the main pot and side pots are numbered
    // from 1, so k = 3 is side pot 2.
    if (st.NPot == 1)
      t[l] = LangText(single[which], l);
    else if (k == 1)
      t[l] = LangText(mainPot[which], l);
    else
      t[l] = LangText(side[which], l) + " " + std::to_string(k - 1);
  }
  return t;
}

std::string THandEngine::Impl::PotName(int k, int which) { return PotNames(k, which)[0]; }

std::string THandEngine::Impl::WinMask(int n, const TBoardCards& b, int32_t value, bool low) {
  // The meaning of value depends on the game: for razz the showdown passes the low value, for the
  // others the high one. An empty mask means nothing to highlight.
  const THandSeat& s = S(n);
  if (razz) return RazzCardMask(s.Cards, st.Com7, value);
  if (stud) return low ? std::string() : StudCardMask(s.Cards, st.Com7, value);
  if (omaha) return low ? std::string() : OmahaCardMask(b, s.Cards.data(), omahaCards, value);
  return HoldemCardMask(b, s.Cards[0], s.Cards[1], holdem6, value);
}

// ---------------------------------------------------------------------------
// The showdown.

bool THandEngine::Impl::Showdown() {
  // Announce a line built per slot to the history and, when asked, as
  // dealer chat (names escaped in the chat copy only).
  // values(l) answers the slot's values as an array of views.
  auto announce = [&](TLangKey k, const auto& values, bool chat, bool chips) {
    // The values are views, so the strings behind them must outlive this call; callers keep names
    // and amounts in locals for that reason.
    chat = chat && out().ChatReachesAnybody();
    TLangTexts& talk = chatTexts;
    for (int l = 0; l < kLanguageSlots; ++l) {
      talk[l].clear();
      if (!Used(l)) continue;
      const auto v = values(l);
      LangAppend(NewLine(l), k, l, std::span<const std::string_view>(v));
      if (chat) LangAppend(talk[l], k, l, TChatValues(v).Span());
    }
    const std::string& line = st.HHList[0].back();  // slot 0 is always in use
    AppendCacheLine(st.HHCache, line);
    h.HistoryFileLine(line);
    if (chat) out().Chat(true, talk, chips);
  };

  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    s.Announced[0] = s.Announced[1] = false;
    s.WonChips = false;
    // The bracket closes the card list before any hand is copied into ShowCards. Running the
    // showdown twice for one hand would close it twice.
    if (!s.Summary.Cards.empty()) {
      s.Summary.Cards += "]";
      s.Summary.ShowCards += "]";
    }
    if (InHand(s) && s.DealtIn)
      for (int l = 0; l < kLanguageSlots; ++l)
        if (Used(l)) {
          // This is the default for a live seat; if it shows its hand in a contested pot below,
          // the hand's text replaces it.
          s.Summary.Action[l].clear();
          LangAppend(s.Summary.Action[l], lkHHWithoutShowdown, l);
        }
  }
  for (int v = 1; v <= kMaxSeats; ++v) {
    TVacated& x = st.Vacated[v];
    if (!x.Summary.Cards.empty()) {
      x.Summary.Cards += "]";
      x.Summary.ShowCards += "]";
    }
  }
  // The run counts as double only when the second board is complete to its fifth card.
  const bool twice = runFrom > 0 && st.Board2[4] != kNoCard;
  if (twice) SplitForRunTwice();
  const int boards = twice ? 2 : 1;

  for (int b = 1; b <= boards; ++b) {
    const TBoardCards& board = b == 1 ? st.Board : st.Board2;
    const int off = b == 1 ? 0 : kPotsPerBoard;
    if (b == 2) {
      Log(lkHHRunTwice, {});
      if (runFrom <= 2) {
        // runFrom is the position of the first card dealt anew. In courchevel the list starts at
        // the second card at the earliest, which leaves two cards to print; a run from card 4 logs
        // turn and river, and from card 5 the river alone.
        const int first = courchevel ? std::max(runFrom, 2) : runFrom;
        Log(lkHHFlop, {CardList(board.data() + first - 1, 3 - (first - 1))});
      }
      if (runFrom <= 4) Log(lkHHTurn, {CardText(board[3])});
      Log(lkHHRiver, {CardText(board[4])});
    }
    // Pots are settled from the last side pot down to the main pot. The host's rule for a pot
    // nobody can win relies on this, since a lower pot that receives the money has not been paid
    // yet.
    for (int k = st.NPot; k >= 1; --k) {
      const int idx = k + off;
      handTotal += st.Pot[idx];
      handRake += st.Raked[idx];
      TMoney sum = 0;
      std::string who;
      // Builds the "player: chips, player: chips" text of the rake line together with the total.
      // Players who left their seat count too, as their chips are still in the pot.
      auto contributor = [&](const std::string& player, TMoney chips) {
        if (chips <= 0) return;
        sum += chips;
        if (!who.empty()) who += ", ";
        who += player;
        who += ": ";
        who += Amt(chips);
      };
      for (int n = 1; n <= N; ++n)
        if (S(n).DealtIn) contributor(S(n).Player, S(n).PotChips[idx]);
      for (int v = 1; v <= kMaxSeats; ++v)
        if (st.Vacated[v].DealtIn) contributor(st.Vacated[v].Player, st.Vacated[v].PotChips[idx]);
      // A separate pass, because each credit needs the finished sum.
      for (int n = 1; n <= N; ++n)
        if (S(n).DealtIn && S(n).PotChips[idx] > 0)
          h.CreditRake(S(n).Player, st.Dealt, sum, S(n).PotChips[idx], st.Raked[idx]);
      for (int v = 1; v <= kMaxSeats; ++v)
        if (st.Vacated[v].DealtIn && st.Vacated[v].PotChips[idx] > 0)
          h.CreditRake(st.Vacated[v].Player, st.Dealt, sum, st.Vacated[v].PotChips[idx], st.Raked[idx]);
      for (int n = 1; n <= N; ++n) S(n).Share = S(n).LoShare = 0;
      const TMoney potAmount = st.Pot[idx];
      const std::string rakeLine = Amt(st.Raked[idx]);
      // Eligibility is asked by k and not idx: it follows the seats and is the same on both
      // boards.
      const int eligible = e.EligibleCount(k);

      // A pot every contributor of which folded goes to the host's seat
      // for it, paid as an uncontested pot; with none, to the host's rule.
      const int folded = eligible == 0 ? h.FoldedPotWinner(e, idx) : 0;
      if (eligible == 0 && (folded < 1 || folded > N)) {
        // Whatever the host's rule moves into a lower pot is counted there.
        const TMoney lowerPot = idx > 1 ? st.Pot[idx - 1] : 0;
        const TMoney lowerRake = idx > 1 ? st.Raked[idx - 1] : 0;
        h.PotWithoutEligibleSeat(e, idx);
        // If pot 2 holds 50 and the host moves it into a pot 1 of 100, the 50 is taken off here,
        // and pot 1 then adds 150, so the hand total stays 150.
        if (idx > 1) {
          handTotal -= st.Pot[idx - 1] - lowerPot;
          handRake -= st.Raked[idx - 1] - lowerRake;
        }
        continue;
      }
      if (eligible <= 1) {
        // One contender, or the host's folded seat, takes the whole pot with no hands compared.
        const int w = eligible == 0 ? folded : h.UncontestedWinner(e, k);
        if (w < 1 || w > N) {
          h.PotWithoutEligibleSeat(e, idx);
          continue;
        }
        THandSeat& s = S(w);
        const TLangTexts names = PotNames(k, 0);
        const std::string amount = Amt(potAmount);
        announce(lkDealerWins, [&](int l) { return std::array<std::string_view, 3>{s.Player, names[l], amount}; },
                 true, true);
        if (set.RakeLines) Log(lkHHRakePlayers, {rakeLine, Amt(sum), who});
        if (InHand(s) && h.OfferShow(s)) {
          // Cleared first, so an earlier press cannot answer the new offer.
          s.Button.clear();
          TButtonsPacket bp;
          bp.Button1 = "Muck";
          bp.Button3 = "Show";
          out().Buttons(w, bp);
          // Until he answers: a closing table ends the offer at once (the
          // next tested wait ends the hand).
          DelayUntil(waits.ShowOrMuck, [&s] { return s.Button == "Muck" || s.Button == "Show"; });
          if (s.Button == "Muck") {
            s.Muck = true;
          } else if (s.Button == "Show") {
            s.Show = true;
            out().TablePacket();
            // Only the cards the player's mask lets through reach the packet, the summary and the
            // chat.
            const THoleCards shown = ApplyShowMask(s.Cards, s.ShowMask);
            std::string text = CardsText(shown);
            s.Summary.ShowCards = text;
            out().Cards(w, shown);
            announce(lkDealerShows, [&](int) { return std::array<std::string_view, 2>{s.Player, text}; }, true,
                     false);
            // Stopping here leaves this pot in st.Pot, since the payout comes further down. The
            // caller learns from false that the hand ended early.
            if (!TestedDelay(waits.AfterShow)) {
              e.SendHistory();
              return false;
            }
          }
          s.Button.clear();
          out().Clear(w);
        }
        out().PotAward(k, b, {TPotAwardLine{w, potAmount, std::string()}});
        Sleep(waits.ShowdownStep);
        // Stack and pot change together with no wait in between, so a stop at the next tested wait
        // finds the pot already paid.
        s.Chips += potAmount;
        st.Pot[idx] = 0;
        s.WonChips = true;
        out().TablePacket();
        out().ActionChips(w, "", s.Chips, 0, s.Action, s.Action);
        h.PotAwarded(k, b, {w});
        if (b == boards && k == 1) PotsPaid();
        if (!TestedDelay(waits.ShowdownStep)) {
          e.SendHistory();
          return false;
        }
        continue;
      }

      // Contested.
      SetHandEnds(lkHHEndShowdown);
      const TLangTexts names = PotNames(k, 0);
      if (stud) {
        announce(lkHHShowDown7, [&](int l) { return std::array<std::string_view, 1>{names[l]}; }, false, false);
      } else {
        const std::string cards = CardList(board.data(), 5);
        announce(lkHHShowDown, [&](int l) { return std::array<std::string_view, 2>{names[l], cards}; }, false,
                 false);
      }
      // All live hands are turned up, even those that have no part in this side pot.
      for (int n = 1; n <= N; ++n) {
        THandSeat& s = S(n);
        if (!InHand(s)) continue;
        s.Show = true;
        s.Summary.ShowCards = s.Summary.Cards;
        out().Cards(n, s.Cards);
      }
      out().TablePacket();
      if (!TestedDelay(waits.ShowdownStep)) {
        e.SendHistory();
        return false;
      }
      std::array<int32_t, kMaxSeats + 1> hi, lo;
      // Neutral starting values: 0 loses to any real high, and kNoLowValue marks a hand with no
      // low.
      hi.fill(0);
      lo.fill(kNoLowValue);
      for (int n = 1; n <= N; ++n) {
        hi[n] = HighValue(n, board);
        lo[n] = LowValue(n, board);
      }
      for (int n = 1; n <= N; ++n) {
        THandSeat& s = S(n);
        // A seat is announced once per board, at the highest contested pot it has a part in, and
        // not again for the lower ones.
        if (!InHand(s) || s.Pots < k || s.Announced[b - 1]) continue;
        s.Announced[b - 1] = true;
        // Refilled for every seat shown: their buffers are kept.
        TLangTexts& high = shownHigh;
        TLangTexts& low = shownLow;
        for (int l = 0; l < kLanguageSlots; ++l) {
          high[l].clear();
          low[l].clear();
          if (!Used(l)) continue;
          if (!razz) AppendHandValueText(high[l], hi[n], true, holdem6, l);
          if (hilo || razz) low[l] = LowHandText(lo[n], l);
        }
        const std::string cards = CardsText(s.Cards);
        for (int l = 0; l < kLanguageSlots; ++l) {
          if (!Used(l)) continue;
          std::string text;
          if (hilo && !razz)
            text = LangText(lkHHShowdownHiLo, l, {high[l], low[l]});
          else if (razz)
            text = low[l];
          else
            text = high[l];
          // The first board's text replaces the default and the second board's is added after a
          // bar.
          if (b == 2)
            s.Summary.Action[l] += " | " + text;
          else
            s.Summary.Action[l] = text;
        }
        s.Summary.Showdown = true;
        if (hilo && !razz)
          announce(lkDealerShowsHandHiLo,
                   [&](int l) { return std::array<std::string_view, 4>{s.Player, cards, high[l], low[l]}; }, true,
                   false);
        else if (razz)
          announce(lkDealerShowsHandRazz,
                   [&](int l) { return std::array<std::string_view, 3>{s.Player, cards, low[l]}; }, true, false);
        else
          announce(lkDealerShowsHand,
                   [&](int l) { return std::array<std::string_view, 3>{s.Player, cards, high[l]}; }, true, false);
        if (!TestedDelay(waits.ShowdownStep)) {
          e.SendHistory();
          return false;
        }
      }
      // Only seats with a part in this pot count: the largest high value wins, and the smallest
      // low.
      int32_t bestHi = 0, bestLo = kNoLowValue;
      for (int n = 1; n <= N; ++n) {
        if (!InHand(S(n)) || S(n).Pots < k) continue;
        bestHi = std::max(bestHi, hi[n]);
        bestLo = std::min(bestLo, lo[n]);
      }
      const TMoney chip = st.MinChip > 0 ? st.MinChip : 1;
      TMoney highPart = potAmount, lowPart = 0;
      if (razz) {
        highPart = 0;
        lowPart = potAmount;
      } else if (hilo && bestLo != kNoLowValue) {
        // The low half is rounded down to whole chips and the high half keeps the rest: 2500 with
        // a chip of 100 gives 1200 low and 1300 high. When nobody has a low, the high hand plays
        // for it all.
        lowPart = (potAmount / chip / 2) * chip;
        highPart = potAmount - lowPart;
      }
      // Odd chips go in seat order from the seat after the button (stud:
      // from the bring-in seat); a remainder below one chip goes with the
      // first odd chip, so the shares always add up to the part.
      const int first = stud ? st.BringInPos : Next(st.Dealer);
      auto divide = [&](TMoney part, bool low) -> std::vector<int> {
        std::vector<int> winners;
        // Winners are collected in seat order from first, so the front of the list is first in
        // line for odd chips.
        int n = first;
        for (int i = 0; i < N; ++i, n = Next(n)) {
          const THandSeat& s = S(n);
          if (!InHand(s) || s.Pots < k) continue;
          if (low ? lo[n] == bestLo : hi[n] == bestHi) winners.push_back(n);
        }
        if (winners.empty() || part <= 0) return winners;
        const TMoney W = static_cast<TMoney>(winners.size());
        const TMoney units = part / chip;
        const TMoney rest = part % chip;  // below one chip: goes with the first odd chip
        // For 1050 among three winners with a chip of 100 there are 10 units and a rest of 50:
        // each gets 300, and the first gets the odd 100 and the 50. That makes 450 + 300 + 300 =
        // 1050.
        for (int w : winners) (low ? S(w).LoShare : S(w).Share) += (units / W) * chip;
        const TMoney odd = units % W;
        for (TMoney i = 0; i < odd; ++i) (low ? S(winners[i]).LoShare : S(winners[i]).Share) += chip;
        (low ? S(winners[0]).LoShare : S(winners[0]).Share) += rest;
        return winners;
      };
      if (!razz) {
        const std::vector<int> winners = divide(highPart, false);
        // The pot is called the high half only when a low part is really paid.
        const TLangTexts pname = PotNames(k, lowPart > 0 ? 1 : 0);
        for (int w : winners) {
          THandSeat& s = S(w);
          // With more winners than chips some shares are zero, and those seats are not announced.
          if (s.Share <= 0) continue;
          TLangTexts cat;
          for (int l = 0; l < kLanguageSlots; ++l)
            if (Used(l)) cat[l] = HandCategoryText(hi[w], l, holdem6);
          const std::string share = Amt(s.Share);
          announce(winners.size() == 1 ? lkDealerWinsHand : lkDealerSplits,
                   [&](int l) { return std::array<std::string_view, 4>{s.Player, pname[l], share, cat[l]}; }, true,
                   true);
        }
      }
      if (hilo || razz) {
        if (bestLo == kNoLowValue) {
          announce(lkDealerNoLow, [&](int) { return std::array<std::string_view, 0>{}; }, true, false);
        } else {
          const std::vector<int> winners = divide(lowPart, true);
          // In razz the low hand plays for the whole pot, so it keeps the plain pot name.
          const TLangTexts pname = PotNames(k, razz ? 0 : 2);
          for (int w : winners) {
            THandSeat& s = S(w);
            if (s.LoShare <= 0) continue;
            TLangTexts lowText;
            for (int l = 0; l < kLanguageSlots; ++l)
              if (Used(l)) lowText[l] = LowHandText(lo[w], l);
            const std::string share = Amt(s.LoShare);
            announce(winners.size() == 1 ? lkDealerWinsHand : lkDealerSplits,
                     [&](int l) { return std::array<std::string_view, 4>{s.Player, pname[l], share, lowText[l]}; },
                     true, true);
          }
        }
      }
      if (set.RakeLines) Log(lkHHRakePlayers, {rakeLine, Amt(sum), who});
      std::vector<TPotAwardLine> award;
      std::vector<int> paid;
      for (int n = 1; n <= N; ++n) {
        THandSeat& s = S(n);
        if (s.Share + s.LoShare <= 0) continue;
        // High and low shares are merged, so a seat that wins both gets one award line.
        TPotAwardLine line{n, s.Share + s.LoShare, std::string()};
        // A seat that won only the low half of a split pot gets no mask.
        if (set.HandHighlight && (s.Share > 0 || razz))
          line.Mask = razz ? WinMask(n, board, lo[n], false) : WinMask(n, board, hi[n], false);
        award.push_back(line);
        paid.push_back(n);
      }
      out().PotAward(k, b, award);
      Sleep(waits.ShowdownStep);
      // The shares add up to potAmount, so the pot is emptied just as the stacks are credited. The
      // wait before this is not a tested one and cannot end the hand with the award sent but
      // unpaid.
      st.Pot[idx] = 0;
      for (int n : paid) {
        THandSeat& s = S(n);
        s.Chips += s.Share + s.LoShare;
        out().ActionChips(n, "", s.Chips, 0, s.Action, s.Action);
        s.WonChips = true;
      }
      out().TablePacket();
      h.PotAwarded(k, b, paid);
      // The main pot of the last board comes last in both loops, so the pots above it are settled
      // by now.
      if (b == boards && k == 1) PotsPaid();
      e.Delay(set.ShowdownSeconds * 1000);
    }
  }
  // True means that no tested wait ended the hand and both loops ran to their end.
  return true;
}
