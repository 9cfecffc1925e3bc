#!/usr/bin/env python3
"""End-to-end checks of hands played at a ring table against a real DVService:
four npm `ws` bots seated at a seeded no-limit Hold'em table with rake play
hands (mostly check or call, sometimes raise or fold) while a spy watches the
table. The spy must never see another player's hole cards before they are
shown; the callback sink gets one Hand callback per hand. Then one scripted
hand: the first to act folds and rebuys to the maximum, the small blind folds
and leaves the table, and once the flop is out the service's stop closes the
table now. Accounts.db and PlayerData.db (read with the sqlite3 tool) and the
event log show the players' plus house balances unchanged, each raked hand's
rake moved from Ring to Rake with its sources, the house Ring balance back
to its start, and the void rule paid exactly: every player of the voided
hand ends with his buy-in's remainder plus his stack at that hand's start
(the rebuy returned, the leaver's blind returned). Another table's players
all leave the moment a pot's lines reach them, in the pause before the
summary: the summary keeps each one's true net and showdown, the nets add up
to minus the rake, and each balance moves by its nets.

The table keeps its production pacing (about 20-25 s a hand with four
players), so the default run plays 4 hands in at most 110 s, then the
scripted one; DV_HANDS and DV_HANDS_SECONDS ask for a longer run. DV_HANDS_DEBUG prints the spy's packets.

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
from decimal import ROUND_FLOOR

import hand_summaries
import seating_e2e
import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e
from seating_e2e import D, house, money, totals

TABLE = "Hands"
BOTS = ("Ann", "Bob", "Cy", "Dee")
BIG_BLIND = 2
BUY_IN, BUY_IN_MAX, BALANCE = 100, 200, 1000
HANDS_WANTED = int(os.environ.get("DV_HANDS", "4"))
PLAY_SECONDS = float(os.environ.get("DV_HANDS_SECONDS", "110"))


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


def transactions(data, player):
    """(Change, Source) of a player's rows in PlayerData.db, oldest first."""
    out = service_e2e.sqlite(data + "PlayerData.db",
                             "SELECT Change || char(9) || Source FROM Transactions WHERE Player='%s' ORDER BY rowid;"
                             % player)
    return [tuple(l.split("\t")) for l in out.splitlines() if l]


def house_moves(events, name, source):
    """The amounts of the event log's House lines of one balance and source."""
    pattern = r"%s ([-+][0-9.]+) balance -?[0-9.]+ \(%s\)" % (re.escape(name), re.escape(source))
    return [D(a) for a in re.findall(pattern, events.decode("utf-8", "replace"))]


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
            p.send(who, Response="OpenTable", **ring())
            p.send(who, Response="RequestSeat", Seat=str(i + 1), Password="", **ring())
            self.assertIsNotNone(p.wait(who, "Invite"), who)
            p.mark(who)
            p.send(who, Response="RSVP", BuyIn="100", AutoRebuy="No", **ring())
            self.assertIsNotNone(p.wait(who, "TablesSitting"), who)

        # The bots answer every Buttons packet; the spy's packets are kept.
        rnd = random.Random(19)
        seen = {c: 0 for c in BOTS + ("spy",)}
        spy = []
        bot_seen = {who: [] for who in BOTS}
        actions = 0
        # The scripted hand: its Deal number (as the spy counts them), whether
        # its flop is out, who folded and rebought, who folded and left. The
        # spy is read first on every pass, so a turn is never taken for a
        # hand whose Deal the spy has not counted yet (the deal and the flop
        # come seconds before the turns they lead to).
        table = {"deals": 0, "flop": False}
        script = {"deal": None, "rebuyer": None, "leaver": None}

        def scripted_turn(who, m, call):
            if table["flop"]:
                return m.get("Button2") or "Check"
            if script["rebuyer"] is None and call >= BIG_BLIND:
                script["rebuyer"] = who
                p.send(who, Response="Button", Button="Fold", Amount="0", **ring())
                p.send(who, Response="AddChips", Amount="Max", AutoRebuy="No", **ring())
                return None
            if script["leaver"] is None and 0 < call < BIG_BLIND:
                script["leaver"] = who
                p.send(who, Response="Button", Button="Fold", Amount="0", **ring())
                p.send(who, Response="LeaveSeat", **ring())
                return None
            return m.get("Button2") or "Check"

        def poll():
            nonlocal actions
            new = p.step(received="spy", **{"from": seen["spy"]})["value"]
            seen["spy"] += len(new)
            for m in new:
                if m.get("Table") not in (TABLE, None):
                    continue
                spy.append(m)
                if m.get("Command") == "Deal":
                    table["deals"] += 1
                    table["flop"] = False
                elif m.get("Command") == "Flop":
                    table["flop"] = True
            for who in BOTS:
                new = p.step(received=who, **{"from": seen[who]})["value"]
                seen[who] += len(new)
                bot_seen[who] += [m for m in new if m.get("Table") == TABLE]
                for m in new:
                    if m.get("Command") != "Buttons" or m.get("Table") != TABLE:
                        continue
                    call, r = money(str(m.get("Call") or 0)), rnd.random()
                    if m.get("Button1") == "Fold" and table["deals"] == script["deal"]:
                        click = scripted_turn(who, m, call)
                        if click:
                            p.send(who, Response="Button", Button=click, Amount="0", **ring())
                    elif m.get("Button1") != "Fold":  # not a betting turn: Ready, Start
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
        self.assertGreaterEqual(hands_done, min(HANDS_WANTED, 4), "hands played in %d s" % PLAY_SECONDS)

        # The scripted hand is the next one dealt. Close now in its middle:
        # once the rebuy and the leave are done and the flop is out with
        # someone to act, the service stops (the game server's forced stop).
        script["deal"] = table["deals"] + 1

        def mid_hand():
            poll()
            if script["leaver"] is None or script["rebuyer"] is None:
                return False
            last_deal = max((i for i, m in enumerate(spy) if m.get("Command") == "Deal"), default=-1)
            after = spy[last_deal:]
            flops = [i for i, m in enumerate(after) if m.get("Command") == "Flop"]
            return bool(flops) and not any(m.get("Command") == "PotAward" for m in after) and any(
                m.get("Command") == "HotSeat" and int(m.get("Seat") or 0) > 0 for m in after[flops[0]:])

        self.assertTrue(service_e2e.wait_for(mid_hand, step=0.02),
                        "no scripted hand reached its flop: %s" % script)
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
        # The header names the hand being dealt: every packet that names its
        # hand (a player's own cards, the replay) names the last header's.
        for who, packets in list(bot_seen.items()) + [("spy", spy)]:
            header, named = None, 0
            for m in packets:
                if m.get("Command") == "TableHeader":
                    header = m.get("Hand")
                elif m.get("Command") in ("ECards", "Replay"):
                    named_hand = m["Hand"] if m["Command"] == "ECards" else m["Data"]["Hand"]
                    self.assertEqual(named_hand, header, "%s: %s" % (who, m["Command"]))
                    named += 1
            self.assertGreater(named, 0, who)
        deals = [m["Seats"] for m in spy_commands("Deal")]
        self.assertTrue(all(len(d) >= 2 and set(d) <= set("1234") for d in deals), deals)

        # ---- callbacks: one Hand per hand played, none for the voided one
        hands = service_e2e.wait_for(lambda: self.callbacks("Hand") if len(self.callbacks("Hand")) >= hands_before_close
                                     else None)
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
        self.assertEqual(bots + rake_taken, len(BOTS) * BALANCE)
        # The rake moved from Ring to Rake, each hand's in one pair of House
        # lines: Ring with the source "Rake " + the table, Rake with the table.
        events = self.svc.inst.log("EventLog")
        out_of_ring = house_moves(events, "Ring", "Rake " + TABLE)
        into_rake = house_moves(events, "Rake", TABLE)
        self.assertEqual(len(out_of_ring), len(into_rake))
        self.assertEqual([-a for a in out_of_ring], into_rake)
        self.assertEqual(sum(into_rake, D(0)), rake_taken)
        # The void rule: each seat of the voided hand gets his stack at the
        # hand's start (the hand history's seat lines) plus what he added
        # since; a player who left during it gets back what he left in the
        # pots. So every player of that hand ends with the remainder of his
        # balance after the buy-in plus that stack.
        stacks = voided_stacks(self.data)
        rebuyer, leaver = script["rebuyer"], script["leaver"]
        text = history_text(self.data)
        self.assertEqual(sorted(stacks), sorted(BOTS), (script, text[-3000:]))
        for b in BOTS:
            self.assertEqual(seating_e2e.balance(self.data, b), BALANCE - BUY_IN + stacks[b], b)
        leaves = self.callbacks("RingGameLeave")
        self.assertTrue(all(l["Name"] == TABLE for l in leaves), leaves)
        paid = {b: [money(l["Amount"]) for l in leaves if l["Player"] == b] for b in BOTS}
        # The rebuy tops the stack up to the maximum in whole chips (the
        # smallest chip is 1); the close pays the stack plus the rebuy.
        need = D(BUY_IN_MAX) - stacks[rebuyer]
        added = need.to_integral_value(rounding=ROUND_FLOOR)
        self.assertGreater(added, 0)
        self.assertEqual(paid[rebuyer], [stacks[rebuyer] + added], paid)
        self.assertEqual(paid[leaver], [stacks[leaver] - 1, D(1)], paid)  # the small blind comes back
        for b in set(BOTS) - {leaver, rebuyer}:
            self.assertEqual(paid[b], [stacks[b]], paid)
        # The account side with its sources (PlayerData.db), the house side
        # in the event log.
        rows = [(money(c), source) for c, source in transactions(self.data, rebuyer)]
        self.assertIn((-need, TABLE + " rebuy"), rows)
        self.assertEqual(rows[-1], (stacks[rebuyer] + added, TABLE))
        rows = [(money(c), source) for c, source in transactions(self.data, leaver)]
        self.assertEqual(rows[-2:], [(stacks[leaver] - 1, TABLE), (D(1), TABLE)])
        self.assertEqual(house_moves(events, "Ring", rebuyer + " rebuy " + TABLE), [added])
        self.assertEqual(house_moves(events, "Ring", leaver + " leaves " + TABLE), [1 - stacks[leaver], D(-1)])
        self.assertIn(("%s CloseNow (*System*)" % TABLE).encode(), events)
        print("hands: %d played, %d shown, %d actions, rake %s, stop callbacks %d, leave callbacks %d"
              % (len(hands), shown_hands, actions, rake_taken, len(self.callbacks("RingGameStop")), len(leaves)))

    def test_players_who_leave_right_after_the_pot_keep_their_results_in_the_summary(self):
        # Three players call every hand down; as soon as the pot's lines of
        # a hand dealt to all three reach them (the pause after the last pot,
        # before the summary is written) every one of them leaves, the
        # winner too.
        seed_ring_games.seed(self.data, [{
            "GameID": TABLE, "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "5", "BigBlind": "10",
            "BuyInMin": "100", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1", "RakePercent": "10",
            "RakeCap": "3", "TurnClock": "10", "TurnWarning": "5", "BankClock": "0", "DisconBank": "0"}])
        bots = BOTS[:3]
        seed_accounts.seed(self.data, [{"Player": b, "Password": "secret", "Balance": "1000"} for b in bots])
        self.svc.start()
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        start_total = totals(self.data)
        for i, who in enumerate(bots):
            p.login(who, who, ip="10.0.7.%d" % (i + 1))
            p.send(who, Response="OpenTable", **ring())
            p.send(who, Response="RequestSeat", Seat=str(i + 1), Password="", **ring())
            self.assertIsNotNone(p.wait(who, "Invite"), who)
            p.send(who, Response="RSVP", BuyIn="100", AutoRebuy="No", **ring())
            self.assertIsNotNone(p.wait(who, "TablesSitting"), who)
        seen = {who: 0 for who in bots}
        dealt = {who: "" for who in bots}
        left = set()

        def play():
            for who in set(bots) - left:
                new = p.step(received=who, **{"from": seen[who]})["value"]
                seen[who] += len(new)
                for m in new:
                    if m.get("Table") != TABLE:
                        continue
                    if m.get("Command") == "Deal":
                        dealt[who] = str(m.get("Seats"))
                    if (m.get("Command") == "History" and len(dealt[who]) == 3
                            and any(" wins " in l for l in m.get("Text") or [])):
                        p.send(who, Response="LeaveSeat", **ring())
                        left.add(who)
                        break
                    if m.get("Command") == "Buttons":
                        click = m.get("Button2") or m.get("Button1")
                        if click:
                            p.send(who, Response="Button", Button=click, Amount="0", **ring())
            return left == set(bots)

        self.assertTrue(service_e2e.wait_for(play, step=0.02), "left: %s" % sorted(left))
        # The summary of the hand all three left, written after the pause: the
        # file is written as a hand goes, so every hand begun has its summary
        # once that one is in (an earlier hand of three is no sign of it).
        def all_summed():
            text = history_text(self.data)
            done = hand_summaries.summaries(text)
            return (len(done) == len(re.findall(r"^\ufeff?Hand #", text, re.M))
                    and len(done[-1][1]) == 3)
        self.assertTrue(service_e2e.wait_for(all_summed))
        text = history_text(self.data)
        rake, seats = hand_summaries.summaries(text)[-1]
        self.assertEqual(rake, 3, text)
        self.assertEqual(hand_summaries.unbalanced(text), [], text)
        self.assertEqual(sorted(s[0] for s in seats), sorted(bots), text)
        self.assertEqual(sum(s[1] for s in seats), -rake, text)
        winners = [s for s in seats if s[1] > 0]
        self.assertTrue(winners, text)
        for player, net, how in seats:
            self.assertTrue(how.startswith("Showdown with "), (player, net, how))
        # Each was paid his stack: his balance moved by his nets, the rake went to the house.
        nets = {b: sum(n for _, hand in hand_summaries.summaries(text) for p, n, _ in hand if p == b) for b in bots}
        paid = lambda: {b: seating_e2e.balance(self.data, b) - BALANCE for b in bots}  # noqa: E731
        self.assertTrue(service_e2e.wait_for(lambda: paid() == nets), (paid(), nets))
        self.assertEqual(totals(self.data), start_total)

    def test_a_seated_table_refuses_the_game_servers_stop(self):
        # The refusal (ID + " has seated players. You must close it manually
        # before stopping the game server.") comes from StopServer without
        # force, which only the admin console asks for; the service's own stop
        # always forces. Nothing outside the console can ask it.
        self.skipTest("no path outside the admin console asks the game server to stop without force")


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
