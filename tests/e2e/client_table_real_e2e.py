#!/usr/bin/env python3
"""The player client's table window against a real DVService: two Chromium
players (persistent contexts with their own profile folders) sit at a
heads-up table seeded into RingGames.db while the service is stopped, buy in
through the invitation dialog and play hands to the end through the table
window's buttons. Checked per table: the player to act sees Fold, Call and
Raise with the raise box; a raise sends an amount within MinRaise..MaxRaise
and a multiple of Multiple (at the no-limit table, the amount dragged on the
slider, pressed after the turn clock's warning); the other player sees the
bet chips at that seat's bet point and the pot plate; pots are awarded and
the stacks change; money is neither made nor lost (sqlite3 after the stop).

Usage: client_table_real_e2e.py PATH/TO/DVService
Browsers: tests/e2e/client_table_real.mjs. Screenshots into $DV_TABLE_SHOTS
when set.
"""
import json
import re
import os
import sqlite3
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = {"Seats": "2", "SmallBlind": "1", "BigBlind": "2", "SmallBet": "2", "BigBet": "4", "BuyInMin": "40",
        "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1", "TurnClock": "120", "AllowDupeIPs": "Yes"}
# table name, its settings, whether the game has a raise box (no- and pot-limit)
# (a turn clock of two minutes: on two loaded cores the browsers' clicks can
# take longer than a short turn; Heads NL waits for its turn's warning, which
# comes 10 s before the end, so its turn is shorter)
TABLES = [
    ("Heads NL", {"GameType": "No Limit Hold'em", "TurnClock": "60"}, True),
    ("Heads Stud", {"GameType": "Limit Stud", "Ante": "1", "BringIn": "1"}, False),
    ("Heads O8", {"GameType": "Pot Limit Omaha Hi-Lo"}, True),
    ("Heads Courchevel", {"GameType": "Pot Limit Courchevel"}, True),
    ("Heads Twice", {"GameType": "No Limit Hold'em", "RunItTwice": "Yes"}, True),
    ("Heads Mixed", {"GameType": "Mixed", "MixedList": "Limit Hold'em, Limit Stud", "MixedHands": "1",
                     "Ante": "1", "BringIn": "1"}, False),
]


def money_total(data):
    """Players' balances (both currencies) plus every house balance: the
    chips on the tables sit in the house's Ring balances while seated."""
    db = sqlite3.connect("file:%sAccounts.db?mode=ro" % data, uri=True, timeout=10)
    try:
        dec = lambda v: Decimal(str(v)) if v not in (None, "") else Decimal(0)
        players = sum((dec(a) + dec(b) for a, b in db.execute("SELECT Balance, Balance2 FROM Players")), Decimal(0))
        house = sum((dec(v) for (n, v) in db.execute("SELECT Name, Value FROM House") if n.endswith(("Account", "Account2"))), Decimal(0))
        return players + house
    finally:
        db.close()


def money_rows(data):
    db = sqlite3.connect("file:%sAccounts.db?mode=ro" % data, uri=True, timeout=10)
    try:
        return (list(db.execute("SELECT Player, Balance, Balance2 FROM Players")), list(db.execute("SELECT Name, Value FROM House")))
    finally:
        db.close()


class RealTableCase(unittest.TestCase):
    """A started-on-demand DVService with the game server on, for browsers
    at its tables; playwright-core installed when missing."""

    def setUp(self):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True)
        self.tmp = tempfile.mkdtemp(prefix="dv_table_")
        self.svc = served_files_e2e.Service(self.tmp, SitePassword="", AllowDupeIPs="Yes", InviteSeconds="30")
        self.data = self.svc.inst.data

    def tearDown(self):
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)


class TableReal(RealTableCase):
    def drive(self, table, opts, timeout):
        """Two players in Chromium at table (client_table_real.mjs with opts,
        screenshots into $DV_TABLE_SHOTS when set); the service is stopped
        after, and the driver's report answered once it saw no error."""
        if os.environ.get("DV_TABLE_SHOTS"):
            os.makedirs(os.environ["DV_TABLE_SHOTS"], exist_ok=True)
            opts["shots"] = os.environ["DV_TABLE_SHOTS"]
        r = subprocess.run(["node", os.path.join(HERE, "client_table_real.mjs"),
                            "http://127.0.0.1:%d" % self.svc.port("HTTPPort"), table, json.dumps(opts)],
                           capture_output=True, text=True, timeout=timeout, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout.strip().splitlines()[-1])
        self.svc.stop()
        self.assertEqual(out["errors"], [], out)
        return out

    def play(self, name, settings, raise_box):
        row = dict(BASE, GameID=name, **settings)
        seed_ring_games.seed(self.data, [row])
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": "1000"} for p in ("alice", "bob")])
        before = money_total(self.data)
        self.svc.start()
        opts = {"hands": 2, "seconds": 600, "noRaise": not raise_box, "chat": name == "Heads NL", "warning": name == "Heads NL"}
        out = self.drive(name, opts, 900)
        # no avatar asked for before a seat's index is known (an empty checksum)
        self.assertEqual([u for u in out["avatars"] if re.search(r"[?&]Crc=(&|$)", u)], [], out["avatars"])
        self.assertGreaterEqual(out["awards"], 2, out)
        self.assertTrue(any(out["chips"][s] != float(out["buyIn"][s]) for s in ("1", "2")), out)
        self.assertIsNotNone(out["totalSeen"], out)
        if raise_box:
            self.assertTrue(any(s.endswith("Fold,Call,Raise+box") for s in out["buttonsSeen"]), out["buttonsSeen"])
            rz = out["raise"]
            self.assertEqual(rz["button"], "Raise")
            amount = Decimal(rz["amount"])
            self.assertTrue(Decimal(str(rz["min"])) <= amount <= Decimal(str(rz["max"])), rz)
            self.assertEqual(amount % Decimal(str(rz["multiple"])), 0, rz)
            if opts["warning"]:
                self.check_warning(rz)
            saw = out["otherSaw"]
            self.assertEqual(Decimal(saw["amount"]), amount)
            self.assertLessEqual(abs(saw["point"][0] - saw["expected"][0]), 1, saw)
            self.assertLessEqual(abs(saw["point"][1] - saw["expected"][1]), 1, saw)
        self.assertEqual(money_total(self.data), before, money_rows(self.data))
        if opts["chat"]:
            self.check_chat(out["chat"])
        return out

    def test_add_chips_at_the_maximum_says_why(self):
        """Seated at the table's maximum, the player presses OK in Add Chips:
        the answer, in front, says why with the dialog's own texts, and no
        AddChips goes to the server."""
        seed_ring_games.seed(self.data, [dict(BASE, GameID="Heads Full", GameType="No Limit Hold'em", BuyInDef="200")])
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": "1000"} for p in ("alice", "bob")])
        self.svc.start()
        opts = {"hands": 1, "seconds": 120, "noRaise": True, "addChipsFull": True}
        out = self.drive("Heads Full", opts, 900)
        ac = out["addChips"]
        self.assertEqual(ac["stack"], 200, ac)
        self.assertRegex(ac["maximum"], r"^Maximum .*200", ac)
        self.assertEqual(ac["title"], "Add Chips", ac)
        self.assertEqual(ac["lines"], ["Invalid amount", ac["maximum"]], ac)
        self.assertEqual(ac["asked"], 0, ac)

    def test_replay_ends_on_the_table_stacks(self):
        """Hands that hand chips back (a fold that returns the bettor's excess,
        an all-in over a shorter stack): each hand's replay, at its last step,
        shows every seat with the stack the table showed once the hand was
        paid, which is the record's start stack plus its net."""
        seed_ring_games.seed(self.data, [dict(BASE, GameID="Heads Back", GameType="No Limit Hold'em")])
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": "1000"} for p in ("alice", "bob")])
        before = money_total(self.data)
        self.svc.start()
        opts = {"hands": 2, "seconds": 600, "noRaise": True, "replay": True}
        out = self.drive("Heads Back", opts, 900)
        for who in ("alice", "bob"):
            hands = out["replays"][who]
            self.assertTrue(any(h["refunded"] and not h["allIn"] for h in hands), (who, hands))
            self.assertTrue(any(h["refunded"] and h["allIn"] for h in hands), (who, hands))
            for h in hands:
                self.assertTrue(h["head"].startswith("#" + h["hand"] + " "), h)
                k, n = h["step"].split()[0].split("/")
                self.assertEqual(k, n, h)  # the viewer rests on the hand's last step
                self.assertEqual(sorted(h["last"]), sorted(h["record"]), h)
                for p, chips in h["last"].items():
                    self.assertEqual(Decimal(str(chips)), Decimal(str(h["table"][p])), (who, p, h))
                    rec = h["record"][p]
                    self.assertEqual(Decimal(str(rec["start"])) + Decimal(str(rec["net"])), Decimal(str(chips)), (who, p, h))
        self.assertEqual(money_total(self.data), before, money_rows(self.data))

    def check_warning(self, rz):
        """The raise chosen by the slider stays through the turn clock's
        warning (the turn's Buttons sent again with the time bank) and is
        what the press sends."""
        w = rz["warning"]
        self.assertIsNotNone(w, rz)
        chosen = w["chosen"]
        self.assertEqual(chosen["button"], "Raise to " + chosen["box"], w)
        self.assertGreater(Decimal(chosen["box"]), Decimal(str(rz["min"])), w)
        self.assertEqual(Decimal(chosen["slider"]), Decimal(chosen["box"]), w)
        self.assertRegex(w["timeBank"], r"\d", w)
        self.assertEqual(w["after"], chosen)
        self.assertEqual(Decimal(rz["amount"]), Decimal(chosen["box"]), rz)

    def check_chat(self, chat):
        """The server names its dealer by the language text "Dealer": alice's
        felt shows those lines in the dealer colour with their markup
        rendered; bob, once he ticked "Mute dealer chat", receives them and
        shows none of them; alice's chat with markup shows at bob's as the
        text she typed."""
        alice, bob = chat["alice"], chat["bob"]
        for who in (alice, bob):
            speakers = [c["player"] for c in who["received"]]
            self.assertIn("Dealer", speakers)
            self.assertNotIn("ReservedDealer", speakers)
        dealer = [l for l in alice["lines"] if l["who"] == "Dealer"]
        self.assertTrue(dealer, alice["lines"])
        for l in dealer:
            self.assertEqual(l["color"], "rgb(0, 0, 0)", l)  # ChatColorDealer's default
            self.assertNotIn("&amp;", l["text"])
        self.assertGreater(bob["mutedAt"], 0)
        before = [c for c in bob["received"] if c["player"] == "Dealer" and c["at"] < bob["mutedAt"]]
        after = [c for c in bob["received"] if c["player"] == "Dealer" and c["at"] >= bob["mutedAt"]]
        self.assertTrue(after, "no dealer line came while muted")
        # (a line is drawn in the frame after it arrives: one that came just
        # before the mute is drawn muted, so at most the earlier ones show)
        self.assertLessEqual(len([l for l in bob["lines"] if l["who"] == "Dealer"]), len(before), bob["lines"])
        typed = "<b>bold</b> &amp; <img src=x onerror=window.__pwned=1>"
        said = [l for l in bob["lines"] if l["who"] == "alice"]
        self.assertEqual([l["text"] for l in said], [typed], bob["lines"])
        self.assertEqual(said[0]["tags"], 0)
        self.assertFalse(bob["pwned"] or alice["pwned"])


PLATES = {
    2: [(627, 192), (72, 192)],
    3: [(608, 102), (350, 341), (92, 102)],
    4: [(608, 102), (608, 282), (92, 282), (92, 102)],
    5: [(608, 102), (608, 282), (350, 341), (92, 282), (92, 102)],
    6: [(468, 52), (627, 192), (468, 341), (231, 341), (72, 192), (231, 52)],
    7: [(608, 102), (627, 192), (608, 282), (350, 341), (92, 282), (72, 192), (92, 102)],
    8: [(468, 52), (608, 102), (608, 282), (468, 341), (231, 341), (92, 282), (92, 102), (231, 52)],
    9: [(468, 52), (608, 102), (627, 192), (608, 282), (350, 341), (92, 282), (72, 192), (92, 102), (231, 52)],
    10: [(468, 52), (608, 102), (627, 192), (608, 282), (468, 341), (231, 341), (92, 282), (72, 192), (92, 102),
         (231, 52)],
}


class ObserverGeometry(unittest.TestCase):
    """An observer opens real tables of 2 to 10 seats; the plates read from
    the page after scaling sit at the table's places within 1 pixel."""

    def test_plates_of_every_seat_count(self):
        tmp = tempfile.mkdtemp(prefix="dv_table_geo_")
        svc = served_files_e2e.Service(tmp, SitePassword="", AllowLurkers="Yes")
        try:
            ids = ["Geo %d" % n for n in range(2, 11)]
            seed_ring_games.seed(svc.inst.data, [dict(BASE, GameID="Geo %d" % n, GameType="No Limit Hold'em", Seats=str(n))
                                                 for n in range(2, 11)])
            seed_accounts.seed(svc.inst.data, [{"Player": "carol", "Password": "secret"}])
            svc.start()
            r = subprocess.run(["node", os.path.join(HERE, "client_table_real.mjs"),
                                "http://127.0.0.1:%d" % svc.port("HTTPPort"), "--observe", ",".join(ids)],
                               capture_output=True, text=True, timeout=300, cwd=HERE)
            self.assertEqual(r.returncode, 0, r.stderr)
            out = json.loads(r.stdout.strip().splitlines()[-1])
            self.assertEqual(out["errors"], [], out)
            for n in range(2, 11):
                t = out["tables"]["Geo %d" % n]
                self.assertEqual(t["seats"], n)
                self.assertEqual(len(t["plates"]), n)
                for k, (x, y, place) in enumerate(t["plates"]):
                    want = PLATES[n][place - 1]
                    self.assertLessEqual(abs(x - want[0]) * t["sx"], 1, (n, k, x, y, want))
                    self.assertLessEqual(abs(y - want[1]) * t["sy"], 1, (n, k, x, y, want))
            svc.stop()
        finally:
            if svc.proc and svc.proc.poll() is None:
                svc.stop()
            svc.cleanup()
            shutil.rmtree(tmp, ignore_errors=True)


def make(name, settings, raise_box):
    def case(self):
        self.play(name, settings, raise_box)
    case.__name__ = "test_" + name.lower().replace(" ", "_")
    return case


for _name, _settings, _box in TABLES:
    setattr(TableReal, "test_" + _name.lower().replace(" ", "_"), make(_name, _settings, _box))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: client_table_real_e2e.py PATH/TO/DVService")
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    service_e2e.run_tests(__name__)
