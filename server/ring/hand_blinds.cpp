// Button, blinds, straddle, antes with their own pots, the 6+ button blind
// and the moved-player rule of tournament tables. Every walk round the table
// stops after Seats steps, so no seat layout can make it loop.
#include <algorithm>

#include "server/core/clock.h"
#include "server/ring/hand_engine_impl.h"

// ---------------------------------------------------------------------------
// Ring tables: owed and dead blinds, waiting for the big blind, straddle.

bool THandEngine::Impl::OwedBlindButton() {
  // 1. Button.
  int start = st.Dealer < 1 || st.Dealer > N ? 1 : st.Dealer;
  // Set when the last hand was cancelled for too few players: starting one seat earlier lets the
  // search below land on the same button again, if that seat is playing.
  if (st.HoldButton) {
    start = Prev(start);
    st.HoldButton = false;
  }
  int b = start;
  for (int i = 0; i < N; ++i) {
    b = Next(b);
    if (S(b).Status == ssPlaying) break;
  }
  // First playing seat after from that satisfies pred. The walk takes N steps, so from itself is
  // tried last, and it is also the answer when no seat fits.
  auto seek = [&](int from, auto pred) {
    int s = from;
    for (int i = 0; i < N; ++i) {
      s = Next(s);
      if (S(s).Status == ssPlaying && pred(S(s))) return s;
    }
    return from;
  };
  bool moved = false;
  // A seat with no hands yet does not take the button while another playing seat has some; if none
  // has, it stays here.
  if (S(b).Hands == 0) {
    const int nb = seek(b, [](const THandSeat& s) { return s.Hands > 0; });
    moved = nb != b;
    b = nb;
  }
  if (S(b).OweSB || S(b).OweBB) {
    b = seek(b, [](const THandSeat& s) { return !s.OweSB && !s.OweBB; });
    moved = true;
  }
  if (!moved && S(b).WaitForBigBlind) ClearWaitForBigBlind(b, true);
  st.Dealer = b;
  out().TablePacket();
  out().Dealer(b);

  // 2. Small blind.
  int sb = 0;
  // Heads-up the button is the small blind. Its wait for the big blind has to end here, or step 4
  // would skip it and leave a single player.
  if (players == 2) {
    S(b).OweSB = true;
    if (S(b).WaitForBigBlind) ClearWaitForBigBlind(b, true);
    sb = b;
  } else {
    int s = b;
    for (int i = 0; i < N; ++i) {
      s = Next(s);
      if (s == b) break;
      THandSeat& x = S(s);
      // A seat that owes or awaits the big blind cannot come in as the small blind: it is skipped
      // for this hand and taken off the player count. One that owes the big blind now owes the
      // small one as well.
      if (x.Status == ssPlaying && (x.OweBB || x.WaitForBigBlind)) {
        if (x.OweBB) x.OweSB = true;
        x.Status = ssSkip;
        h.SeatViewChanged();
        Chat(true, lkDealerWillPlay, {x.Player}, false);
        --players;
        continue;
      }
      // The small blind passes this seat, so it owes it even when sitting out. A playing seat with
      // SitoutNextBlind is charged too, which is what step 5 looks for.
      if (x.Status != ssEmpty) {
        x.OweSB = true;
        if (x.Status == ssSitOut) SitOutButtons(s);
      }
      if (x.Status == ssPlaying && !x.SitoutNextBlind) {
        sb = s;
        break;
      }
    }
    if (sb == 0) sb = b;
    // The skips above can reduce the table to two players, in which case the button takes the
    // small blind as in the heads-up branch.
    if (players == 2) {
      sb = b;
      S(b).OweSB = true;
      S(b).OweBB = false;
    }
  }

  // 3. Big blind.
  int bb = sb;
  // Occupied seats passed on the way to the big blind are charged with it. The walk ends at a
  // playing seat that is not about to sit out, or at the button at the latest.
  for (int i = 0; i < N; ++i) {
    bb = Next(bb);
    THandSeat& x = S(bb);
    if (x.Status != ssEmpty) {
      x.OweBB = true;
      if (x.Status == ssSitOut) SitOutButtons(bb);
    }
    if ((x.Status == ssPlaying && !x.SitoutNextBlind) || bb == b) break;
  }
  st.BBPos = bb;
  // The big blind seat posts just the big blind: a small blind charged to it before is dropped, so
  // PostBlinds does not add a dead one.
  S(bb).OweSB = false;
  st.StraddlePos = 0;
  if (S(bb).WaitForBigBlind) ClearWaitForBigBlind(bb, true);

  // 4. Seats still waiting for the big blind sit this hand out.
  for (int n = 1; n <= N; ++n) {
    THandSeat& x = S(n);
    if (x.Status == ssPlaying && x.WaitForBigBlind) {
      x.Status = ssSkip;
      h.SeatViewChanged();
      --players;
    }
  }
  // 5. Sit out at the next blind.
  for (int n = 1; n <= N; ++n) {
    THandSeat& x = S(n);
    if (x.SitoutNextBlind && (x.OweSB || x.OweBB) && x.Status != ssEmpty) {
      x.SitoutNextBlind = false;
      // Seats already set to ssSkip left the count earlier, so only a seat still playing is
      // subtracted here.
      if (x.Status == ssPlaying) --players;
      SitOutNow(n);
    }
  }
  // 6. Too few.
  if (players < 2) {
    e.CancelHand();
    st.HoldButton = true;
    return false;
  }
  // 7. Heads-up: the button posts the small blind.
  if (players == 2) {
    // Steps 4 and 5 may have brought the count down to two after the blinds were placed, so both
    // are assigned afresh: small on the button, big on the other playing seat. The remaining
    // occupied seats owe a big blind.
    THandSeat& bs = S(b);
    bs.OweSB = true;
    bs.OweBB = false;
    int o = b;
    for (int i = 0; i < N; ++i) {
      o = Next(o);
      if (o != b && S(o).Status == ssPlaying) break;
    }
    st.BBPos = o;
    S(o).OweBB = true;
    S(o).OweSB = false;
    for (int n = 1; n <= N; ++n)
      if (n != b && n != o && S(n).Status != ssEmpty) S(n).OweBB = true;
    sb = b;
  }
  sbPos = sb;
  // 8. Straddle.
  if (players > 3 && set.AllowStraddle) {
    int s = st.BBPos;
    for (int i = 0; i < N; ++i) {
      s = Next(s);
      if (s == st.BBPos) break;
      // Just the first playing seat after the big blind may straddle, and only if it asked to and
      // owes no blind; the walk ends there either way.
      if (S(s).Status == ssPlaying) {
        if (S(s).Straddle && !S(s).OweSB && !S(s).OweBB) S(s).OweStraddle = true;
        break;
      }
    }
  }
  return true;
}

// Collects what the button methods marked as owed, going round from the seat after start. Heads-up
// it starts after the big blind, so the button's small blind is posted first. With N = 9 and start
// = 8 the order is 9, 1, 2 and so on, with seat 8 last.
void THandEngine::Impl::PostBlinds() {
  const int start = players == 2 ? st.BBPos : st.Dealer;
  for (int i = 1; i <= N; ++i) {
    const int n = (start + i - 1) % N + 1;
    THandSeat& s = S(n);
    if (!h.DealsIn(s) || !(s.OweSB || s.OweBB || s.OweStraddle)) continue;
    TMoney posted = 0;
    bool dead = false;
    bool straddled = false;
    if (s.OweSB) {
      const TMoney a = std::min(stakes.SmallBlind, s.Chips);
      s.Chips -= a;
      posted += a;
      // The small blind counts as a bet only from the small blind seat when it owes nothing more.
      // With blinds 1 and 2, a seat owing both with 50 chips puts 1 in the pot and 2 in front of
      // it, and keeps 47. If the small blind takes its last chip, it stays a bet.
      if ((s.OweBB || n != sbPos) && s.Chips > 0) {
        // A dead small blind goes straight into the pot.
        st.Pot[st.NPot] += a;
        s.PotChips[st.NPot] += a;
        s.Pots = st.NPot;
        dead = true;
      } else {
        s.Bet += a;
      }
    }
    if (s.OweBB && s.Chips > 0) {
      const TMoney a = std::min(stakes.BigBlind, s.Chips);
      s.Chips -= a;
      s.Bet += a;
      posted += a;
    }
    if (s.OweStraddle) {
      // A straddle is posted in full or not at all. Dropping the flag on a short stack leads to
      // the continue below, since a straddler owes no other blind.
      if (s.Chips >= 2 * stakes.BigBlind) {
        s.Chips -= 2 * stakes.BigBlind;
        s.Bet += 2 * stakes.BigBlind;
        posted += 2 * stakes.BigBlind;
        st.StraddlePos = n;
        straddled = true;
      } else {
        s.OweStraddle = false;
      }
    }
    const bool allIn = s.Chips == 0;
    TPlayerAction act = paNone;
    TLangKey key = lkHHPostsBB;
    if (straddled) {
      key = allIn ? lkHHPostsStraddleAllIn : lkHHPostsStraddle;
      act = paStraddle;
    } else if (s.OweSB && s.OweBB) {
      key = allIn ? lkHHPostsSBBBAllIn : lkHHPostsSBBB;
      act = paSBBB;
    } else if (s.OweSB) {
      key = allIn ? lkHHPostsSBAllIn : lkHHPostsSB;
      act = paSB;
    } else if (s.OweBB) {
      key = allIn ? lkHHPostsBBAllIn : lkHHPostsBB;
      act = paBB;
    } else {
      continue;  // a straddle that could not be posted
    }
    Log(key, {s.Player, Amt(posted)});
    if (straddled) {
      st.StraddleLive = true;
      out().StraddleLive();
    }
    // Cleared only now because the choice of log line and action above reads these flags. A short
    // all-in post settles the debt in full.
    s.OweSB = s.OweBB = s.OweStraddle = false;
    out().TablePacket();
    s.Action = h.SitsOut(s) ? paSit : allIn ? paAllIn : paNone;  // a tournament's sitting-out seat posts
    if (dead) out().TableBroadcast();
    out().Bet(n, s.Bet);
    out().CapBanner(n);
    out().ActionChips(n, "Bet", s.Chips, 2000, act, s.Action);
    if (allIn && set.SuspendChatAllIn) out().SuspendChat(true);
    out().Total(e.PotTotal());
    out().TablePacket();
    Sleep(waits.AfterBlind);
  }
}

// ---------------------------------------------------------------------------
// Antes: each short ante closes a pot of its own.

void THandEngine::Impl::PostAntes() {
  const TMoney ante = stakes.Ante;
  bool first = true;
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (!h.DealsIn(s)) continue;
    const TMoney a = std::min(ante, s.Chips);
    s.Bet = a;
    s.Chips -= a;
    Log(s.Chips == 0 ? lkHHPostsAnteAllIn : lkHHPostsAnte, {s.Player, Amt(a)});
    out().Bet(n, s.Bet);
    out().CapBanner(n);
    s.Action = h.SitsOut(s) ? paSit : s.Chips == 0 ? paAllIn : paNone;
    out().ActionChips(n, first ? "Bet" : "", s.Chips, 1500, paAnte, s.Action);
    first = false;
    if (s.Chips == 0 && set.SuspendChatAllIn) out().SuspendChat(true);
  }
  out().Total(e.PotTotal());
  out().TablePacket();
  for (int guard = 0; guard <= N; ++guard) {
    TMoney layer = ante;
    int with = 0;
    for (int n = 1; n <= N; ++n) {
      const THandSeat& s = S(n);
      if (h.DealsIn(s) && s.Bet > 0) {
        layer = std::min(layer, s.Bet);
        ++with;
      }
    }
    // A pot needs at least two contributors; what a single seat still has in front of it goes back
    // to it below. Posting 10, 4 and 4 makes a pot of 12 and a refund of 6.
    if (with < 2 || layer <= 0) break;
    std::vector<std::pair<int, TMoney>> lines;
    for (int n = 1; n <= N; ++n) {
      THandSeat& s = S(n);
      if (!h.DealsIn(s) || s.Bet <= 0) continue;
      s.Bet -= layer;
      st.Pot[st.NPot] += layer;
      s.PotChips[st.NPot] += layer;
      s.Pots = st.NPot;
      lines.emplace_back(n, layer);
    }
    Sleep(waits.AroundCollection);
    out().BetCollection(st.NPot, lines);
    Sleep(waits.AroundCollection);
    int still = 0;
    for (int n = 1; n <= N; ++n)
      if (S(n).Bet > 0) ++still;
    // NPot moves on only while another layer is to come and a pot is left for it, so it ends on
    // the last pot that was filled.
    if (still > 1 && st.NPot < kPotsPerBoard) {
      ++st.NPot;
    } else {
      break;
    }
  }
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (s.Bet <= 0) continue;
    s.Chips += s.Bet;
    Log(lkHHRefunded, {s.Player, Amt(s.Bet)});
    s.Bet = 0;
    out().CapBanner(n);
  }
  out().TablePacket();
}

// ---------------------------------------------------------------------------
// 6+ Hold'em: the button blind.

bool THandEngine::Impl::SixPlusButton() {
  // A tournament's sitting-out seat keeps its "Ready" offer.
  for (int n = 1; n <= N; ++n)
    if (S(n).Status == ssPlaying && !h.SitsOut(S(n))) {
      out().Clear(n);
      out().SitOut(n, true);
    }
  int d = st.Dealer < 1 || st.Dealer > N ? 1 : st.Dealer;
  const int start = d;
  int found = 0;
  for (int i = 0; i < N; ++i) {
    d = Next(d);
    THandSeat& x = S(d);
    // Prev6 was set by PostButtonBlinds for the seats dealt into the last hand, so the button goes
    // to the next of them still playing. Occupied seats passed that are not playing come to owe a
    // button blind.
    if (x.Status == ssPlaying && x.Prev6) {
      found = d;
      break;
    }
    if (d == start) break;
    if (x.Status != ssPlaying && x.Status != ssEmpty) x.OweB6 = true;
    if (x.SitoutNextBlind && x.Status != ssEmpty) {
      x.OweB6 = true;
      x.SitoutNextBlind = false;
      if (x.Status == ssPlaying) --players;
      SitOutNow(d);
    }
  }
  if (players < 2) {
    e.CancelHand();
    // With Prev6 cleared everywhere, the next attempt finds no seat from an earlier hand and falls
    // back to the choice below.
    for (int n = 1; n <= N; ++n) S(n).OweB6 = S(n).Prev6 = false;
    return false;
  }
  // No playing seat was in the last hand: the walk has come back to its starting seat, which gets
  // the button if it is playing, else the next playing seat does.
  if (found == 0) found = d;
  if (S(found).Status != ssPlaying) {
    for (int i = 0; i < N; ++i) {
      found = Next(found);
      if (S(found).Status == ssPlaying) break;
    }
  }
  st.Dealer = found;
  st.BBPos = found;
  out().TablePacket();
  out().Dealer(found);
  return true;
}

void THandEngine::Impl::PlaysAfterLines() {
  for (int n : playsAfter) {
    Log(lkDealerPlaysAfter, {S(n).Player});
    Chat(true, lkDealerPlaysAfter, {S(n).Player}, false);
  }
  // Emptied so that each list made by MovedPlayerButton is announced once.
  playsAfter.clear();
}

// Takes one ante as a blind from the button and from each dealt-in seat that owes one. It also
// records in Prev6 who is in this hand, which SixPlusButton reads for the next one; a seat not
// dealt in keeps its debt.
void THandEngine::Impl::PostButtonBlinds() {
  Sleep(waits.AroundButtonBlind);
  bool first = true;
  bool allInSeen = false;
  for (int n = 1; n <= N; ++n) {
    THandSeat& s = S(n);
    if (!h.DealsIn(s)) {
      s.Prev6 = false;
      continue;
    }
    s.Prev6 = true;
    if (n != st.Dealer && !s.OweB6) continue;
    const TMoney a = std::min(stakes.Ante, s.Chips);
    s.Bet += a;
    s.Chips -= a;
    Log(s.Chips == 0 ? lkHHPostsBB6AllIn : lkHHPostsBB6, {s.Player, Amt(a)});
    out().Bet(n, s.Bet);
    out().CapBanner(n);
    s.Action = s.Chips == 0 ? paAllIn : paNone;
    out().ActionChips(n, first ? "Bet" : "", s.Chips, 1500, paBlind, s.Action);
    first = false;
    s.OweB6 = false;
    if (s.Chips == 0) allInSeen = true;
  }
  if (allInSeen && set.SuspendChatAllIn) out().SuspendChat(true);
  out().Total(e.PotTotal());
  out().TablePacket();
  Sleep(waits.AroundButtonBlind);
}

// ---------------------------------------------------------------------------
// Tournament tables: moved players play after the button. Every dealt-in
// seat posts; the host's DealsIn leaves out the players who must wait.

bool THandEngine::Impl::MovedPlayerButton() {
  // The button: the next seated player who was not moved in; when every
  // candidate was moved, the flags are cleared and the first one keeps it.
  auto seatedAfter = [&](int from, bool skipMoved) {
    int s = from;
    int first = 0;
    for (int i = 0; i < N; ++i) {
      s = Next(s);
      if (!h.Seated(S(s))) continue;
      if (first == 0) first = s;
      if (!skipMoved || !h.Moved(s)) return s;
    }
    // Reached when no seat qualified. Clearing the flags is a side effect on the whole table:
    // nobody waits after it.
    for (int n = 1; n <= N; ++n) h.ClearMoved(n);
    return first == 0 ? from : first;
  };
  const int b = seatedAfter(st.Dealer < 1 || st.Dealer > N ? N : st.Dealer, true);
  st.Dealer = b;
  out().TablePacket();
  out().Dealer(b);
  int seated = 0;
  for (int n = 1; n <= N; ++n)
    if (h.Seated(S(n))) ++seated;
  // With more than two seated, a moved player next to the button is passed over for the small
  // blind.
  const int sb = seated == 2 ? b : seatedAfter(b, true);
  // Players moved in between the small blind and the button (inclusive)
  // play at once; the others play after the button.
  for (int s = Next(sb); s != sb; s = Next(s)) {
    // With N = 9, the button on 3 and the small blind on 5, seats 6 to 9 and 1 to 3 are cleared,
    // so only a player moved into seat 4 still waits. Heads-up, where both are the same seat, all
    // other seats are cleared.
    h.ClearMoved(s);
    if (s == b) break;
  }
  // Those still moved are named after the seat lines and the button line
  // (PlaysAfterLines).
  playsAfter.clear();
  for (int n = 1; n <= N; ++n)
    if (h.Seated(S(n)) && h.Moved(n)) playsAfter.push_back(n);
  int small = sb;
  int big = seatedAfter(sb, false);
  // This happens when only a moved player sits between button and small blind: with seats 3
  // (button), 4 (moved) and 5 taken, the seat after 5 is 3 again. Seat 5 then posts the big blind
  // and 3 the small.
  if (big == b && seated > 2) {
    // The small-blind seat posts the big blind, the button the small.
    big = sb;
    small = b;
  }
  S(small).OweSB = true;
  S(big).OweBB = true;
  st.BBPos = big;
  // PostBlinds compares against sbPos, so without it this small blind would be treated as dead
  // money.
  sbPos = small;
  h.BlindSeats(small, big);
  st.StraddlePos = 0;
  // Counted after the moved flags have settled, as they bear on who is dealt in; PostBlinds picks
  // its starting seat by this count.
  players = 0;
  for (int n = 1; n <= N; ++n)
    if (h.DealsIn(S(n))) ++players;
  return true;
}
