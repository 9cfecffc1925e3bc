#!/usr/bin/env python3
"""End-to-end checks of hands played at a ring table against a real DVService:
three npm `ws` bots seated at a seeded no-limit Hold'em table with rake play
hands (mostly check or call, sometimes raise or fold) while a spy watches the
table. The spy must never see another player's hole cards before they are
shown; the callback sink gets one Hand callback per hand; the service's stop
closes the table now in the middle of a hand, and Accounts.db (read with the
sqlite3 tool) shows the players' plus house balances unchanged, the rake in
the house Rake balance, and the house Ring balance back to its start.

The table keeps its production pacing (about 15-20 s a hand with three
players), so the default run plays 5 hands in at most 70 s; DV_HANDS and
DV_HANDS_SECONDS ask for a longer run. DV_HANDS_DEBUG prints the spy's packets.

Usage: hands_e2e.py PATH/TO/DVService
"""
import os
import random
import re
import shutil
import sys
import tempfile
import time
import unittest

import seating_e2e
import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e
from seating_e2e import D, house, money, totals

TABLE = "Hands"
BOTS = ("Ann", "Bob", "Cy")
HANDS_WANTED = int(os.environ.get("DV_HANDS", "5"))
PLAY_SECONDS = float(os.environ.get("DV_HANDS_SECONDS", "70"))


def ring(**more):
    return dict(Table=TABLE, Type="R", **more)


def real_cards(packet):
    """The card values of a Cards packet that name a card (1..52)."""
    return [packet.get("Card%d" % i) for i in range(1, 8) if 1 <= int(packet.get("Card%d" % i) or 0) <= 52]


def history_text(data):
    hh = [f for f in os.listdir(data + "HandHistory") if f.endswith(TABLE + ".txt")]
    assert len(hh) == 1, hh
    with open(data + "HandHistory/" + hh[0], "rb") as f:
        return f.read().decode("utf-8").replace("\r\n", "\n")


def voided_stacks(data):
    """Each player's stack at the start of the hand the close voided: the seat
    lines of the last hand before "Table closed - " in the hand-history file."""
    # The abandoned hand ends with no empty line: its lines and the close's
    # line are one block.
    text = history_text(data)
    voided = text[:text.rindex("Table closed - ")].split("\n\n")[-1]
    stacks = {}
    for line in voided.split("\n"):
        m = re.match(r"^Seat \d+: (\S+) \(([0-9.,]+)\)$", line)
        if m:
            stacks[m.group(1)] = money(m.group(2).replace(",", ""))
    assert stacks, voided
    return stacks


class Hands(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_hands_")
        self.sink = service_e2e.Sink(self.tmp)
        self.svc = served_files_e2e.Service(
            self.tmp, SitePassword="", AllowDupeIPs="Yes", CrashRecovery="Yes", ProxyIPHeader="X-Forwarded-For",
            CallbackEnable="Yes", CallbackURL=self.sink.url("/cb"), CallbackHand="Yes",
            CallbackRingGameStart="Yes", CallbackRingGameStop="Yes", CallbackRingGameLeave="Yes")
        self.data = self.svc.inst.data
        self.players = None

    def tearDown(self):
        if self.players:
            self.players.close()
        self.svc.cleanup()
        self.sink.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def callbacks(self, event):
        return [dict(r["fields"]) for r in self.sink.requests() if dict(r["fields"]).get("Event") == event]

    def test_bots_play_hands_spy_sees_no_hole_card_and_a_stop_mid_hand_voids_it(self):
        seed_ring_games.seed(self.data, [{
            "GameID": TABLE, "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1", "BigBlind": "2",
            "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1", "AllowDupeIPs": "No",
            "RakePercent": "10", "RakeCap": "3", "TurnClock": "10", "TurnWarning": "5", "BankClock": "0",
            "DisconBank": "0"}])
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": "1000"}
                                       for p in BOTS + ("Spy",)])
        self.svc.start()
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        start_total, ring0, rake0 = totals(self.data), house(self.data), house(self.data, "RakeAccount")

        p.login("spy", "Spy", ip="10.0.9.9")
        p.send("spy", Response="OpenTable", **ring())
        for i, who in enumerate(BOTS):
            p.login(who, who, ip="10.0.7.%d" % (i + 1))
            p.send(who, Response="RequestSeat", Seat=str(i + 1), Password="", **ring())
            self.assertIsNotNone(p.wait(who, "Invite"), who)
            p.mark(who)
            p.send(who, Response="RSVP", BuyIn="100", AutoRebuy="No", **ring())
            self.assertIsNotNone(p.wait(who, "TablesSitting"), who)

        # The bots answer every Buttons packet; the spy's packets are kept.
        rnd = random.Random(19)
        seen = {c: 0 for c in BOTS + ("spy",)}
        spy = []
        actions = 0

        def poll():
            nonlocal actions
            for who in BOTS:
                new = p.step(received=who, **{"from": seen[who]})["value"]
                seen[who] += len(new)
                for m in new:
                    if m.get("Command") != "Buttons" or m.get("Table") != TABLE:
                        continue
                    call, r = money(str(m.get("Call") or 0)), rnd.random()
                    if m.get("Button1") != "Fold":  # not a betting turn: Ready, Start
                        click = m.get("Button2") or m.get("Button1")
                        if click:
                            p.send(who, Response="Button", Button=click, Amount="0", **ring())
                    elif m.get("Button3") and r < 0.12:
                        p.send(who, Response="Button", Button=m["Button3"], Amount=str(m.get("MinRaise")),
                               **ring())
                    elif call > 0 and r < 0.22:
                        p.send(who, Response="Button", Button="Fold", Amount="0", **ring())
                    else:
                        p.send(who, Response="Button", Button=m.get("Button2") or "Check", Amount="0", **ring())
                    actions += 1
            new = p.step(received="spy", **{"from": seen["spy"]})["value"]
            seen["spy"] += len(new)
            spy.extend(m for m in new if m.get("Table") in (TABLE, None))

        def spy_commands(name):
            return [m for m in spy if m.get("Command") == name]

        deadline = time.time() + PLAY_SECONDS
        while time.time() < deadline and len(self.callbacks("Hand")) < HANDS_WANTED:
            poll()
            time.sleep(0.02)
        hands_done = len(self.callbacks("Hand"))
        if os.environ.get("DV_HANDS_DEBUG"):
            t0 = spy[0]["_at"] if spy else 0
            for m in spy:
                print("%6d %s" % (m["_at"] - t0, {k: v for k, v in m.items() if k not in ("_at", "Table", "Type")}))
        self.assertGreaterEqual(hands_done, 4, "hands played in %d s" % PLAY_SECONDS)

        # Close now in the middle of a hand: once a hand is dealt and someone
        # is to act, the service stops (the game server's forced stop).
        def mid_hand():
            poll()
            last_deal = max((i for i, m in enumerate(spy) if m.get("Command") == "Deal"), default=-1)
            last_award = max((i for i, m in enumerate(spy) if m.get("Command") == "PotAward"), default=-1)
            return last_deal > last_award and any(
                m.get("Command") == "HotSeat" and int(m.get("Seat") or 0) > 0 for m in spy[last_deal:])

        self.assertTrue(service_e2e.wait_for(mid_hand, 30, step=0.02), "no hand in progress to close")
        hands_before_close = len(self.callbacks("Hand"))
        self.svc.stop()

        # ---- the spy: no hole card of anyone before it is shown
        self.assertEqual(spy_commands("ECards"), [])
        self.assertEqual(spy_commands("HandHelper"), [])
        hand = []  # the spy's packets split into hands at each Deal
        for m in spy:
            if m.get("Command") == "Deal":
                hand.append([])
            if hand:
                hand[-1].append(m)
        self.assertGreaterEqual(len(hand), hands_done)
        shown_hands = 0
        for k, packets in enumerate(hand):
            for i, m in enumerate(packets):
                if m.get("Command") != "Cards" or not real_cards(m):
                    continue
                shown_hands += 1
                # Cards are shown only when nobody is left to act.
                later = [x for x in packets[i + 1:] if x.get("Command") == "HotSeat" and int(x.get("Seat") or 0) > 0]
                self.assertEqual(later, [], "hand %d: seat %s shown before the betting ended" % (k, m.get("Seat")))
        deals = [m["Seats"] for m in spy_commands("Deal")]
        self.assertTrue(all(len(d) >= 2 and set(d) <= set("123") for d in deals), deals)

        # ---- callbacks: one Hand per hand played, none for the voided one
        hands = service_e2e.wait_for(lambda: self.callbacks("Hand") if len(self.callbacks("Hand")) >= hands_before_close
                                     else None, 10)
        self.assertTrue(hands)
        numbers = [h["Hand"] for h in hands]
        self.assertEqual(len(numbers), len(set(numbers)), numbers)
        self.assertEqual(numbers, sorted(numbers, key=lambda n: int(n.split("-")[0])))
        for h in hands:
            self.assertEqual({k: h.get(k) for k in ("Type", "Name", "Table")},
                             {"Type": "Ring", "Name": TABLE, "Table": "1"})
        # The closed hand had no callback: every dealt hand but the last one did.
        self.assertEqual(len(hands), len(hand) - 1, (numbers, len(hand)))
        starts = self.callbacks("RingGameStart")
        self.assertEqual([s["Name"] for s in starts], [TABLE])
        # The table stops after hands were played: one RingGameStop. The
        # service's stop waits for the close, so it and the void's
        # RingGameLeave callbacks reach the site.
        self.assertEqual([s["Name"] for s in self.callbacks("RingGameStop")], [TABLE])

        # ---- money: rake in Rake, Ring back to its start, totals unchanged
        # PotRake shows a pot's rake so far: a hand's rake is the last value of each pot.
        rake_taken = D(0)
        for packets in hand[:-1]:
            last = {m.get("Pot"): money(str(m.get("Rake") or 0)) for m in packets if m.get("Command") == "PotRake"}
            rake_taken += sum(last.values(), D(0))
        self.assertGreater(rake_taken, 0)
        self.assertEqual(house(self.data, "RakeAccount") - rake0, rake_taken)
        self.assertEqual(house(self.data), ring0)
        self.assertEqual(totals(self.data), start_total)
        bots = sum(seating_e2e.balance(self.data, b) for b in BOTS)
        self.assertEqual(bots + rake_taken, 3 * 1000)
        # The void paid each seat his stack at the hand's start, as the hand
        # history's seat lines give it; each seated player has one leave.
        stacks = voided_stacks(self.data)
        leaves = self.callbacks("RingGameLeave")
        self.assertEqual(sorted(l["Player"] for l in leaves), sorted(stacks), (leaves, stacks))
        for l in leaves:
            self.assertEqual(money(l["Amount"]), stacks[l["Player"]], l)
            self.assertEqual(l["Name"], TABLE)
            self.assertEqual(seating_e2e.balance(self.data, l["Player"]), 900 + stacks[l["Player"]], l)
        events = self.svc.inst.log("EventLog")
        self.assertIn(("%s CloseNow (*System*)" % TABLE).encode(), events)
        print("hands: %d played, %d shown, %d actions, rake %s, stop callbacks %d, leave callbacks %d"
              % (len(hands), shown_hands, actions, rake_taken, len(self.callbacks("RingGameStop")), len(leaves)))

    def test_a_seated_table_refuses_the_game_servers_stop(self):
        # The refusal (ID + " has seated players. You must close it manually
        # before stopping the game server.") comes from StopServer without
        # force, which only the admin console asks for; the service's own stop
        # always forces. Nothing outside the console can ask it.
        self.skipTest("no path outside the admin console asks the game server to stop without force")


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
