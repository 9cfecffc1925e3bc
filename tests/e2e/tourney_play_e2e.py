#!/usr/bin/env python3
"""End-to-end tournaments played to the end against a real DVService, by npm
`ws` bots on the shared protocol client (tourney_bots.mjs): a 6-player
sit-and-go with progressive bounties (one bot sitting out from the start, one
resigning), and a multi-table tournament with rebuys, an add-on, balancing and
an agreed ICM chop. A spy watches the tables and must never receive another
player's hole card before it is shown; a callback sink gets the Hand,
TourneyKnockout, TourneyStart, TourneyTimer and TourneyFinish events;
Accounts.db (read with the sqlite3 tool) keeps players plus house constant;
xxd shows the hand-history files' bytes, and every hand's summary nets add up
to minus its rake (none here), also when a pot's winner resigns the moment
its lines reach him; the results file names no knocker for the winner.

Fast settings keep each game short: 1-minute levels, steep blinds, small
stacks, 10-second turn clocks (bots answer at once), no showdown pause.

Usage: tourney_play_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from decimal import Decimal as D

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import first_run_setup  # noqa: E402
import hand_summaries  # noqa: E402
import seed_accounts  # noqa: E402
import served_files_e2e  # noqa: E402
import service_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402

HOUSE = ("MasterAccount", "RingAccount", "RakeAccount", "TourneyAccount", "EntryFeeAccount")
BOM = b"\xef\xbb\xbf"
DEBUG = bool(os.environ.get("DV_TOURNEY_DEBUG"))


def sql(data, query):
    # The service's writer may hold the file a moment: wait for it.
    return subprocess.run(["sqlite3", "-cmd", ".timeout 10000", data + "Accounts.db", query], capture_output=True,
                          text=True, check=True).stdout.strip()


def money(text):
    return D(text) if text not in (None, "") else D(0)


def balances(data):
    rows = [r.split("|") for r in sql(data, "SELECT Player, Balance FROM Players ORDER BY Player").split("\n") if r]
    return {r[0]: money(r[1]) for r in rows}


def house(data):
    rows = [r.split("|") for r in sql(data, "SELECT Name, Value FROM House").split("\n") if r]
    return {r[0]: money(r[1]) for r in rows if r[0] in HOUSE}


def total(data):
    return sum(balances(data).values(), D(0)) + sum(house(data).values(), D(0))


def xxd(path):
    """The file's bytes as the xxd tool dumps them."""
    hexed = subprocess.run(["xxd", "-p", path], capture_output=True, text=True, check=True).stdout
    return bytes.fromhex(hexed.replace("\n", ""))


def real_cards(packet):
    """The card values of a Cards/ECards packet that name a card (1..52)."""
    return [int(packet.get("Card%d" % i) or 0) for i in range(1, 8) if 1 <= int(packet.get("Card%d" % i) or 0) <= 52]


class Bots:
    """tourney_bots.mjs: the bots and spies, driven by lines on stdin."""

    def __init__(self, port, config):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
        self.proc = subprocess.Popen(["node", os.path.join(HERE, "tourney_bots.mjs"), str(port), json.dumps(config)],
                                     cwd=HERE, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = json.loads(self.proc.stdout.readline() or '{"ready": false, "error": "bots ended"}')
        if not ready.get("ready"):
            raise AssertionError("bots did not start: %r" % ready)

    def cmd(self, **c):
        self.proc.stdin.write(json.dumps(c) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError("bot driver ended")
        return json.loads(line)

    def dump(self, tmp):
        path = os.path.join(tmp, "bots-%d.json" % time.time_ns())
        assert self.cmd(cmd="dump", file=path)["ok"]
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def close(self):
        try:
            self.proc.stdin.write(json.dumps({"cmd": "quit"}) + "\n")
            self.proc.stdin.close()
            self.proc.wait(10)
        except Exception:
            self.proc.kill()
            self.proc.wait(10)
        self.proc.stdout.close()


class TourneyCase(unittest.TestCase):
    """A DVService with the callback sink, seeded per test; the shared checks."""

    SETTINGS = dict(SitePassword="", AllowDupeIPs="Yes", CrashRecovery="Yes", CallbackEnable="Yes",
                    CallbackHand="Yes", CallbackTourneyKnockout="Yes", CallbackTourneyStart="Yes",
                    CallbackTourneyFinish="Yes", CallbackTourneyTimer="Yes", CallbackTourneyRegister="Yes",
                    TourneyStartSeconds="10", ShowdownSeconds="0", AllInPause="0", ChopSeconds="10",
                    HistorySave="Yes", AutoCheck="Yes")

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_trny_play_")
        self.sink = service_e2e.Sink(self.tmp)
        self.svc = served_files_e2e.Service(self.tmp, CallbackURL=self.sink.url("/cb"), **self.SETTINGS)
        self.data = self.svc.inst.data
        self.bots = None

    def tearDown(self):
        if self.bots:
            self.bots.close()
        if self.svc.proc and self.svc.proc.poll() is None:
            self.svc.proc.kill()
            self.svc.proc.wait(10)
        self.svc.cleanup()
        self.sink.stop()
        self.sink.proc.stdout.close()
        if DEBUG:
            print("kept", self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- helpers
    def seed(self, tourney, players, balance="1000"):
        first_run_setup.seed_tournaments(self.data, [tourney])
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": balance} for p in players])

    def callbacks(self, event):
        return [dict(r["fields"]) for r in self.sink.requests() if dict(r["fields"]).get("Event") == event]

    def events(self):
        return self.svc.inst.log("EventLog").decode("utf-8", "replace")

    def errors(self):
        return self.svc.inst.log("ErrorLog").decode("utf-8", "replace")

    def wait_finished(self, gid, seconds):
        ok = wait_for(lambda: self.callbacks("TourneyFinish"), seconds, step=0.25)
        if not ok:
            if DEBUG and self.bots:
                self.bots.dump(self.tmp)
            self.fail("%s did not finish in %d s; events tail:\n%s\nerrors tail:\n%s"
                      % (gid, seconds, self.events()[-3000:], self.errors()[-2000:]))

    def history_files(self, gid):
        folder = self.data + "HandHistory"
        # A new day's file is first written as ".txt.tmp" and renamed: only
        # the finished names count.
        return sorted(os.path.join(folder, n) for n in os.listdir(folder)
                      if gid in n and n.endswith(".txt")) if os.path.isdir(folder) else []

    def check_spy(self, spy, hands_seen_by):
        """The spy never receives ECards/HandHelper, and a Cards packet with
        real cards only once nobody is left to act in that hand."""
        self.assertEqual([m for m in spy if m.get("Command") in ("ECards", "HandHelper")], [])
        by_table = {}
        for m in spy:
            by_table.setdefault(m.get("Table"), []).append(m)
        shown = 0
        for tbl, packets in by_table.items():
            hand = []
            for m in packets:
                if m.get("Command") == "Deal":
                    hand.append([])
                if hand:
                    hand[-1].append(m)
            for k, packets_of_hand in enumerate(hand):
                for i, m in enumerate(packets_of_hand):
                    if m.get("Command") != "Cards" or not real_cards(m):
                        continue
                    shown += 1
                    # Betting turns until the pots are awarded (a rebuy offer
                    # after the hand also moves the hot seat).
                    rest = packets_of_hand[i + 1:]
                    awards = [n for n, x in enumerate(rest) if x.get("Command") == "PotAward"]
                    rest = rest[:awards[0]] if awards else rest
                    later = [x for x in rest if x.get("Command") == "HotSeat" and int(x.get("Seat") or 0) > 0]
                    self.assertEqual(later, [], "%s hand %d: seat %s shown before the betting ended"
                                     % (tbl, k, m.get("Seat")))
        return shown

    def check_history_files(self, gid):
        files = self.history_files(gid)
        self.assertTrue(files, os.listdir(self.data))
        for path in files:
            raw = xxd(path)
            self.assertTrue(raw.startswith(BOM), raw[:16])
            self.assertEqual(raw.count(BOM), 1, path)
            body = raw[len(BOM):]
            self.assertNotIn(b"\n", body.replace(b"\r\n", b""), path)
            self.assertTrue(body.endswith(b"\r\n"), body[-40:])
            # Every hand's summary: the nets add up to minus its rake.
            text = body.decode("utf-8")
            self.assertTrue(hand_summaries.summaries(text), path)
            self.assertEqual(hand_summaries.unbalanced(text), [], path)
        return files

    def finished_players(self, gid):
        """Players the tables announced as finished, from the history files."""
        out = {}
        for path in self.history_files(gid):
            with open(path, "rb") as f:
                for line in f.read().decode("utf-8", "replace").split("\r\n"):
                    if " finishes tournament in place #" in line:
                        out[line.split(" finishes")[0]] = int(line.split("#")[1].split()[0])
        return out



class SitAndGo(TourneyCase):
    def test_a_pot_winner_who_resigns_right_after_the_pot_keeps_his_win_in_the_summary(self):
        gid = "Quit"
        bots = ["Ann", "Bob", "Cy"]
        self.seed({"GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "3", "MaxEntrants": "3",
                   "GameType": "No Limit Hold'em", "BuyIn": "10", "EntryFee": "1", "StartingChips": "1000",
                   "Blinds": "10/20/0", "LevelDuration": "10", "TurnClock": "10", "TurnWarning": "5",
                   "BankClock": "0", "DisconBank": "0", "CanResign": "Yes", "MaxRuns": "1"}, bots)
        self.svc.start()
        self.assertTrue(wait_for(lambda: (gid + " opened (*Auto*)") in self.events(), 30), self.errors()[-2000:])
        # Everyone calls every hand down; Ann resigns as soon as she has won a pot.
        self.bots = Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": 5, "bots": [
            {"name": b, "role": {"resignOnWin": b == "Ann"}} for b in bots]})

        def resigns():
            return [s["msg"] for s in self.bots.dump(self.tmp)["sent"].get("Ann", [])
                    if s["msg"].get("Response") == "ResignTournament"]
        self.assertTrue(wait_for(resigns, 240, step=0.5), self.events()[-3000:])
        self.assertEqual(len(resigns()), 1, resigns())

        def won():
            # Her last hand is the one on whose pot (won or split) she resigned.
            files = self.history_files(gid)
            text = b"".join(xxd(f) for f in files).decode("utf-8-sig") if files else ""
            hands = [h for h in hand_summaries.summaries(text) if any(p == "Ann" for p, _, _ in h[1])]
            return (text, hands[-1]) if hands and any(p == "Ann" and n > 0 for p, n, _ in hands[-1][1]) else None

        self.assertTrue(wait_for(won, 30, step=0.25), self.events()[-3000:])
        text, (rake, seats) = won()
        self.svc.stop()
        self.assertEqual(rake, 0)
        self.assertEqual(sorted(p for p, _, _ in seats), bots, text)
        self.assertEqual(hand_summaries.unbalanced(text), [], text)
        for player, net, how in seats:
            self.assertTrue(how.startswith("Showdown with "), (player, net, how))

    def test_sit_and_go_with_progressive_bounties_a_sitter_and_a_resigner(self):
        gid = "SnG"
        bots = ["Ann", "Bob", "Cy", "Dee", "Eve", "Fay"]
        self.seed({"GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "6", "MaxEntrants": "6",
                   "GameType": "No Limit Hold'em", "BuyIn": "10", "EntryFee": "1", "Bounty": "4",
                   "PKOBounty": "Yes", "StartingChips": "40", "Blinds": "10/20/0,20/40/0,40/80/0,80/160/0",
                   "LevelDuration": "1", "TurnClock": "10", "TurnWarning": "5", "BankClock": "0",
                   "DisconBank": "0", "CanResign": "Yes", "ResetSeconds": "10", "MaxRuns": "1"}, bots + ["Spy"])
        total0 = total(self.data)
        self.svc.start()
        self.assertTrue(wait_for(lambda: (gid + " opened (*Auto*)") in self.events(), 30), self.errors()[-2000:])
        # Eve never presses Ready: she is dealt in sitting out, posts and folds.
        # Fay folds to every bet and resigns with chips at her first hand.
        roles = {"Ann": {"allIn": 0.7}, "Bob": {"allIn": 0.5}, "Cy": {"allIn": 0.5, "fold": 0.2},
                 "Dee": {"allIn": 0.6}, "Eve": {"sitOut": True}, "Fay": {"fold": 1.0, "resignAfter": 1}}
        self.bots = Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": 11, "bots": [
            {"name": b, "role": roles[b]} for b in bots], "spies": [{"name": "Spy", "tables": 1}]})
        self.wait_finished(gid, int(os.environ.get("DV_TOURNEY_WAIT", "150")))
        # The last hand's callbacks and the results reach the sink and the files.
        wait_for(lambda: len(self.callbacks("TourneyKnockout")) >= 5)
        got = self.bots.dump(self.tmp)
        self.svc.stop()
        events, errors = self.events(), self.errors()
        if DEBUG:
            print(events[-4000:])
            print(errors[-3000:])
        self.assertNotIn("Tournament error", errors)

        # ---- seating: every bot's table opened as a tournament table
        for b in bots:
            opened = [m for m in got["received"][b] if m.get("Command") == "OpenTable"]
            self.assertTrue(opened, b)
            self.assertEqual({k: str(opened[0].get(k)) for k in ("Table", "Type", "MinChip", "RebuyFee", "CanResign")},
                             {"Table": gid + " - Table 1", "Type": "T", "MinChip": "1", "RebuyFee": "0",
                              "CanResign": "Yes"}, opened[0])
            sitting = [m["Tables"] for m in got["received"][b] if m.get("Command") == "TablesSitting"]
            self.assertIn(["T" + gid], sitting, b)
            self.assertIn(b + " joins " + gid + " - Table 1", events)

        # ---- the spy: no hole card of anyone before it is shown
        spy = [m for m in got["received"]["Spy"] if m.get("Table") == gid + " - Table 1"]
        places = {}
        for m in spy:
            t = m.get("Text", "") if m.get("Command") == "Chat" else ""
            if " finishes tournament in place #" in t:
                places[t.split(" finishes")[0]] = int(t.split("#")[1].split()[0])
        self.assertEqual(sorted(places.values()), [1, 2, 3, 4, 5, 6], places)
        winner = [p for p, n in places.items() if n == 1][0]
        self.assertNotEqual(winner, "Eve")
        shown = self.check_spy(spy, [])
        self.assertGreater(shown, 0)

        # ---- money: bounties paid from the house, players plus house constant
        self.assertEqual(total(self.data), total0)
        bal = balances(self.data)
        self.assertEqual(house(self.data)["EntryFeeAccount"], D(6))
        # The pool and every bounty went back to the players, except the
        # bounty on Fay's head: she resigned, nobody knocked her out, and it
        # stays with the house tournament balance.
        self.assertEqual(house(self.data)["TourneyAccount"], D(4), house(self.data))
        paid_out = sum(bal[b] for b in bots) - 6 * (D(1000) - D(11))
        self.assertEqual(paid_out, D(56), bal)
        self.assertGreater(bal[winner], D(1000) - D(11))
        # The winner is paid his own bounty back, announced as "own".
        bounty_lines = [m["Text"] for m in spy if m.get("Command") == "Chat" and " bounty" in m.get("Text", "")]
        self.assertTrue(any(l.endswith("for own bounty") and l.startswith(winner + " wins ") for l in bounty_lines),
                        bounty_lines)

        # ---- files: the hand-history file as xxd shows it, and the results
        files = self.check_history_files(gid)
        with open(files[0], "rb") as f:
            hh = f.read().decode("utf-8-sig")
        self.assertIn(winner + " finishes tournament in place #1", hh)
        results = os.listdir(self.data + "TourneyResults")
        self.assertTrue(results, "no results file")
        def places_text():
            text = b"".join(xxd(os.path.join(self.data, "TourneyResults", n)) for n in results)
            return [l for l in text.decode("utf-8-sig").split("\r\n") if l.startswith("Place")]
        self.assertTrue(wait_for(lambda: len(places_text()) == 6), (results, places_text()))
        places_text = places_text()
        # Nobody knocked the winner out: his KO is his own name (his own
        # bounty came back to him); each other place names its knocker.
        self.assertEqual([l for l in places_text if l.startswith("Place1=")],
                         [l for l in places_text if l.startswith("Place1=" + winner + " (") and l.endswith(" KO:" + winner)])
        for l in places_text:
            if not l.startswith("Place1="):
                self.assertRegex(l, r" KO:(%s|\[resigned\])$" % "|".join(bots), l)

        # ---- the end: five busts and a winner, each knockout with its hand
        kos = self.callbacks("TourneyKnockout")
        hands = self.callbacks("Hand")
        numbers = [h["Hand"] for h in hands]
        print("hands %d, knockouts %s" % (len(hands), [(k["Player"], k["Place"], k["Bounty"], k["Hand"]) for k in kos]))
        self.assertEqual(sorted(int(k["Place"]) for k in kos), [2, 3, 4, 5, 6], kos)
        self.assertEqual(len({k["Player"] for k in kos}), 5, kos)
        for k in kos:
            self.assertEqual((k["Name"], k["Table"]), (gid, "1"), k)
        resigned = [k for k in kos if k["Player"] == "Fay"]
        self.assertEqual([k["Bounty"] for k in resigned], ["[resigned]"], kos)
        self.assertIn("Fay resigned from tournament", events + "".join(
            m.get("Text", "") for m in got["received"]["Spy"] if m.get("Command") == "Chat"))
        self.assertEqual({k["Player"]: int(k["Place"]) for k in kos}, {p: n for p, n in places.items() if n > 1})
        for k in kos:
            if k["Bounty"] != "[resigned]":
                self.assertIn(k["Bounty"], bots, k)
                self.assertNotEqual(k["Bounty"], k["Player"], k)
        # One Hand callback per hand played, numbered G-n; the busts name hands of the run.
        self.assertEqual(len(numbers), len(set(numbers)), numbers)
        for h in hands:
            self.assertEqual({k: h.get(k) for k in ("Type", "Name", "Table")},
                             {"Type": "Tourney", "Name": gid, "Table": "1"}, h)
        deals = [m for m in spy if m.get("Command") == "Deal"]
        self.assertEqual(len(hands), len(deals), (numbers, len(deals)))
        for k in kos:
            self.assertIn(k["Hand"], numbers, k)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
