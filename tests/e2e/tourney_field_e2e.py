#!/usr/bin/env python3
"""End-to-end: a 40-player tournament at five tables of a real DVService,
played to the end by npm `ws` bots (tourney_bots.mjs): the rebuy period with
rebuys taken at the offer and asked for between hands, the add-on break (the
final table votes to end it), balancing as tables empty, and an ICM chop
agreed by the last three. A spy watches all five tables; the callback sink
gets TourneyStart, the TourneyTimer events and TourneyFinish; Accounts.db
(sqlite3) keeps players plus house constant; xxd reads the history files.

The rebuy level lasts the one minute the settings allow, so a run takes
90-250 s (a full minute of add-on break when the field still spans two
tables); DV_TOURNEY_WAIT (default 700) bounds it, DV_TOURNEY_DEBUG keeps the
folder and prints the logs.

Usage: tourney_field_e2e.py PATH/TO/DVService
"""
import os
import sys
import time
import unittest
import json
from decimal import Decimal as D

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import service_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402
from tourney_play_e2e import DEBUG, Bots, TourneyCase, balances, house, total  # noqa: E402


class TourneyField(TourneyCase):
    @staticmethod
    def tables_with_players_at_break(spy):
        """Tables whose hands went on after the add-on break began (tables
        already broken by balancing get the chat but have nobody to break)."""
        start = next(m["_at"] for m in spy if m.get("Command") == "Chat" and
                     m.get("Text", "").startswith("Add-on period now active"))
        return {m["Table"] for m in spy if m.get("Command") == "Deal" and m["_at"] > start}

    def test_forty_players_five_tables_rebuys_add_on_balancing_and_an_icm_chop(self):
        gid = "Big"
        bots = ["P%02d" % i for i in range(1, 41)]
        self.seed({"GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "8", "MaxEntrants": "40",
                   "GameType": "No Limit Hold'em", "BuyIn": "10", "EntryFee": "1", "StartingChips": "20",
                   "Blinds": "10/20/0,20/40/0,40/80/0,80/160/0,160/320/0", "LevelDuration": "1",
                   "RebuyLevels": "1", "MaxRebuys": "1", "RebuyCost": "10", "RebuyFee": "1", "Threshold": "1000",
                   "AddOnChips": "100", "PlayerChopMax": "3", "Payout": "2-40, 50.00, 30.00, 20.00", "TurnClock": "10", "TurnWarning": "5",
                   "BankClock": "0", "DisconBank": "0", "ResetSeconds": "10", "MaxRuns": "1"}, bots + ["Spy"])
        total0 = total(self.data)
        self.svc.start()
        self.assertTrue(wait_for(lambda: (gid + " opened (*Auto*)") in self.events()), self.errors()[-2000:])
        # Level 1 is the rebuy period: everybody pushes; eight bots take the
        # rebuy offered when they go broke, one asks for a rebuy between hands.
        # Everybody buys the add-on when it is offered and votes to end the
        # add-on break; the chop is asked for only after the add-on.
        roles = {b: {"allIn": 0.8, "addOn": True, "endBreak": True} for b in bots}
        for b in bots[:8]:
            roles[b]["rebuyOffer"] = "Rebuy"
        # P09 folds his way to a hand's end, then asks for his rebuy.
        roles[bots[8]].update({"rebuyAfter": 1, "allIn": 0.0, "fold": 1.0})
        self.bots = Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": 5, "bots": [
            {"name": b, "role": roles[b]} for b in bots], "spies": [{"name": "Spy", "tables": 0}]})
        self.assertTrue(wait_for(lambda: self.events().count(" joins " + gid + " - Table ") >= 40))
        for n in range(1, 6):
            self.bots.cmd(cmd="spyOpen", who="Spy", table="%s - Table %d" % (gid, n))
        limit = time.time() + int(os.environ.get("DV_TOURNEY_WAIT", "700"))
        # From ten left only three bots push (at most two busts a round of
        # hands), and once five or fewer remain (one table; three places are
        # paid) nobody does until the add-on is over: the break comes before
        # any prize is paid (a purchase after the first prize is refused),
        # with a field to buy add-ons and to chop.
        pushers = []
        while time.time() < limit and not self.callbacks("TourneyTimer"):
            alive = [b for b in bots if b not in self.finished_players(gid)]
            if len(alive) <= 5:
                break
            if len(alive) <= 10 and (not pushers or not all(b in alive for b in pushers)):
                pushers = alive[:3]
                for b in alive:
                    self.bots.cmd(cmd="role", who=b, role={"allIn": 1.0 if b in pushers else 0.0,
                                                          "fold": 0.0 if b in pushers else 1.0})
            time.sleep(0.2)
        self.bots.cmd(cmd="role", who="*", role={"allIn": 0.0, "fold": 1.0})
        self.assertTrue(wait_for(lambda: any(c.get("Timer") == "AddOnEnds" for c in self.callbacks("TourneyTimer")),
                                 limit - time.time(), step=0.2), self.callbacks("TourneyTimer"))
        # Then two bots push (three while more than five remain) and the
        # others fold, so players bust one or two at a time and the field
        # reaches the chop's three.
        self.bots.cmd(cmd="role", who="*", role={"chop": True})
        pushers = []
        while time.time() < limit and not self.callbacks("TourneyFinish"):
            alive = [b for b in bots if b not in self.finished_players(gid)]
            if len(alive) > 3 and (not pushers or not all(b in alive for b in pushers)):
                pushers = alive[:3 if len(alive) > 5 else 2]
                for b in alive:
                    self.bots.cmd(cmd="role", who=b, role={"allIn": 1.0 if b in pushers else 0.0,
                                                          "fold": 0.0 if b in pushers else 1.0})
            time.sleep(0.3)
        self.wait_finished(gid, max(1, limit - time.time()))
        got = self.bots.dump(self.tmp)
        self.svc.stop()
        events, errors = self.events(), self.errors()
        if DEBUG:
            print(errors[-3000:])
        self.assertNotIn("Tournament error", errors)
        received = got["received"]
        chats = lambda who: [m.get("Text", "") for m in received[who] if m.get("Command") == "Chat"]

        # ---- seating at five tables, each opened with the rebuy price
        first_tables = set()
        for b in bots:
            opened = [m for m in received[b] if m.get("Command") == "OpenTable"]
            self.assertTrue(opened, b)
            self.assertEqual({k: str(opened[0].get(k)) for k in ("Type", "MinChip", "RebuyFee")},
                             {"Type": "T", "MinChip": "1", "RebuyFee": "11"}, opened[0])
            first_tables.add(opened[0]["Table"])
            self.assertIn(b + " joins " + opened[0]["Table"], events)
            self.assertIn(["T" + gid], [m["Tables"] for m in received[b] if m.get("Command") == "TablesSitting"])
        self.assertEqual(first_tables, {"%s - Table %d" % (gid, n) for n in range(1, 6)})
        # Balancing moved players to other tables as tables emptied.
        moved = [b for b in bots if len({m["Table"] for m in received[b] if m.get("Command") == "OpenTable"}) > 1]
        self.assertTrue(moved, "nobody was moved")

        # ---- rebuys and the add-on
        timers = {c["Timer"]: c for c in self.callbacks("TourneyTimer")}
        rebuys, addons = int(timers["RebuyEnds"]["Count"]), int(timers["AddOnEnds"]["Count"])
        self.assertGreaterEqual(rebuys, 1, timers)
        self.assertGreaterEqual(addons, 1, timers)
        spy_chats = chats("Spy")
        self.assertEqual(len([t for t in spy_chats if t.endswith(" rebuys")]), rebuys, spy_chats)
        self.assertEqual(len([t for t in spy_chats if t.endswith(" buys add-on")]), addons)
        offered = [b for b in bots if any(m.get("Command") == "MessageAddon" for m in received[b])]
        self.assertTrue(offered)
        for b in offered:
            m = [m for m in received[b] if m.get("Command") == "MessageAddon"][0]
            self.assertIn("100 chip add-on now available.", json.dumps(m), m)
        # Asked for between hands with AddChips, from his second hand on; the
        # deal can bust him in his first hand (he then declines the offer and
        # is out), and then there was no between-hands moment to ask in. That
        # is read from his own messages (the offer came before his second
        # hand's cards), not from the order of other tables' lines, which a
        # loaded machine shuffles.
        mine = received[bots[8]]
        offer = next((i for i, m in enumerate(mine) if m.get("Command") == "Chat" and
                      m.get("Text") == bots[8] + ", you have 10 seconds to rebuy"), None)
        busted_first = offer is not None and sum(1 for m in mine[:offer] if m.get("Command") == "ECards") <= 1
        if busted_first:
            print("%s busted in his first hand: no rebuy between hands to ask for this run" % bots[8],
                  file=sys.stderr)
        else:
            self.assertIn(bots[8] + " rebuys", spy_chats)
        # Each purchase's two sides, as the event log names their sources.
        self.assertRegex(events, r"\|Account\|P\d\d -11 balance [\d.]+ \(%s rebuy\)" % gid)
        self.assertRegex(events, r"\|House\|Tourney \+10 balance [\d.]+ \(P\d\d rebuy %s\)" % gid)
        self.assertRegex(events, r"\|House\|Entry Fee \+1 balance [\d.]+ \(P\d\d rebuy %s\)" % gid)
        self.assertRegex(events, r"\|Account\|P\d\d -11 balance [\d.]+ \(%s add-on\)" % gid)
        self.assertRegex(events, r"\|House\|Tourney \+10 balance [\d.]+ \(P\d\d add-on %s\)" % gid)
        # Every table still in play at the add-on break showed the break.
        spy_all = received["Spy"]
        on_break = {m["Table"] for m in spy_all if m.get("Command") == "Chat" and
                    m.get("Text", "").startswith("Add-on period now active")}
        banners = {m["Table"] for m in spy_all if m.get("Command") == "TableBanners" and
                   m.get("Middle") == "Tournament is on break"}
        self.assertTrue(on_break)
        self.assertLessEqual(self.tables_with_players_at_break(spy_all) & on_break, banners)

        # ---- the chop ends it
        self.assertIn("All players accept chop agreement", spy_chats)
        with open(os.path.join(self.data + "TourneyResults", os.listdir(self.data + "TourneyResults")[0]),
                  "rb") as f:
            results = f.read().decode("utf-8-sig")
        self.assertIn("PlayerChop=Yes", results)
        self.assertIn("Rebuys=%d" % rebuys, results)
        self.assertIn("AddOns=%d" % addons, results)
        self.assertEqual(sorted(self.finished_players(gid).values()), list(range(1, 41)))

        # ---- the run's events
        self.assertEqual(len(self.callbacks("TourneyStart")), 1)
        self.assertEqual(len(self.callbacks("TourneyFinish")), 1)

        # ---- money: every charge and prize between players and house
        self.assertEqual(total(self.data), total0)
        self.assertEqual(house(self.data)["EntryFeeAccount"], D(40 + rebuys + addons))
        self.assertEqual(house(self.data)["TourneyAccount"], D(0), house(self.data))
        paid = sum(balances(self.data)[b] for b in bots) - 40 * D(1000)
        self.assertEqual(paid, -D(40 + rebuys + addons))

        # ---- the spy at every table; the history files
        spy = [m for m in received["Spy"] if str(m.get("Table", "")).startswith(gid + " - ")]
        self.assertGreater(self.check_spy(spy, []), 0)
        self.assertEqual(len(self.check_history_files(gid)), 5)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
