#!/usr/bin/env python3
"""A small group's first tournament, from a fresh data folder made by the
first-run set-up (scripts/first_run_setup.py, as scripts/run.sh runs it):
its heads-up sit-and-go (two seats, starts when full) starts with two
players, the bot Ann and Bob in headless Chromium. Bob lets his clock run
out with his page open: the table does not take him for disconnected (no
"Disconnect protection activated for Bob"), sits him out with the Ready
offer, keeps that offer through the hands played for him, and deals him in
at his next hand once he presses it, also when he presses it in the very
hand he timed out in.

Usage: client_tourney_sitout_e2e.py PATH/TO/DVService
Browser: tests/e2e/client_tourney_sitout.mjs.
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import seed_accounts
import seed_ring_games
import service_e2e

HERE = os.path.dirname(os.path.abspath(__file__))
SETUP = os.path.join(HERE, "..", "..", "scripts", "first_run_setup.py")
TOURNEY = "Heads-up Sit and Go"


def table_hand(hand):
    """The table's own count of a hand number "global-table"."""
    return int(str(hand).rsplit("-", 1)[-1])


class HeadsUpSitOut(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True)
        self.tmp = tempfile.mkdtemp(prefix="dv_sitout_")
        self.inst = service_e2e.Instance(self.tmp)

    def tearDown(self):
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def play(self, mode=""):
        r = subprocess.run([sys.executable, SETUP, service_e2e.DVSERVICE], env=dict(self.inst.env),
                           capture_output=True, text=True, timeout=service_e2e.HANG)
        self.assertEqual(r.returncode, 0, r.stderr)
        data = self.inst.data
        db = sqlite3.connect(os.path.join(data, "Tournaments.db"))
        try:
            rows = dict(db.execute("SELECT GameID, Settings FROM Games"))
            self.assertIn("Sit and Go", rows)  # the six-seat one stays
            hu = json.loads(rows[TOURNEY])
            self.assertEqual((hu["Seats"], hu["MaxEntrants"], hu["StartFull"]), ("2", "2", "Yes"))
            # A shorter clock than the table's 30 seconds keeps the test short.
            hu.update(TurnClock="10", TurnWarning="5")
            if mode == "atonce":  # a third player keeps the hand going after the time-out
                hu.update(Seats="3", MaxEntrants="3")
            with db:
                db.execute("UPDATE Games SET Settings = ? WHERE GameID = ?", (json.dumps(hu), TOURNEY))
        finally:
            db.close()
        # Both players come from this machine's address.
        seed_ring_games.set_settings(data, {"AllowDupeIPs": "Yes"})
        seed_accounts.seed(data, [{"Player": p, "Password": "secret", "Balance": "1000"} for p in ("Ann", "Bob", "Cy")])
        p = self.inst.start()
        self.inst.wait_started(p, names=("DV_Service", "DV_Log", "HTTP Listening", "DV_Timer"))
        r = subprocess.run(["node", os.path.join(HERE, "client_tourney_sitout.mjs"),
                            "http://127.0.0.1:%s" % self.inst.reg_value("HTTPPort"), self.inst.reg_value("WSPort"),
                            TOURNEY, mode], capture_output=True, text=True, timeout=5 * service_e2e.HANG, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertEqual(self.inst.stop(p), 0)
        self.assertEqual(out["errors"], [], out)
        return out

    def test_heads_up_sit_and_go_timed_out_player_comes_back_with_ready(self):
        out = self.play()
        self.assertIn("Bob has timed out", out["chat"], out)
        self.assertNotIn("Disconnect protection activated for Bob", out["chat"], out)
        self.assertEqual(out["readyMissing"], [], out)
        self.assertEqual(out["lineWhileOut"], "Sitting Out", out)
        self.assertLessEqual(table_hand(out["backHand"]), table_hand(out["readyHand"]) + 1, out)
        events = self.inst.log("EventLog").decode("utf-8", "replace")
        for who in ("Ann", "Bob"):
            self.assertIn("%s joins %s - Table 1" % (who, TOURNEY), events)

    def test_ready_pressed_in_the_hand_of_the_time_out_deals_him_in_next(self):
        # Pressed while the others play on: the next hand must not sit him
        # out again without a word (no Ready, the sit-out box shown).
        out = self.play("atonce")
        self.assertLessEqual(table_hand(out["backHand"]), table_hand(out["readyHand"]) + 1, out)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: client_tourney_sitout_e2e.py PATH/TO/DVService")
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
