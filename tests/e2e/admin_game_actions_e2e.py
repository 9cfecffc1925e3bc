#!/usr/bin/env python3
"""The console's ring table actions and views end to end, against a real
DVService with real seated players (npm `ws`: tests/e2e/admin_client.mjs for
two consoles, tests/e2e/player_protocol.mjs for the players):
- the actions as one table of cases over real tables: a paused table
  refuses Online, a running one refuses Resume, the two absent-table texts,
  PauseAfter on a table closing after its hand; the seated players receive
  the system chat and the banners;
- the view: Playing and Waiting on Open, a later change pushed to the
  opening console only, nothing after Close; Unseat queues the removal and
  the player leaves the seat;
- with the game server stopped, "Game server is not running".

Usage: admin_game_actions_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import seed_accounts
import seed_ring_games
import service_e2e
from admin_accounts_e2e import run as console
from admin_e2e import AdminService, PASSWORD, npm_ready

HERE = os.path.dirname(os.path.abspath(__file__))


def table(gid, **more):
    # A long turn clock keeps a hand nobody plays in progress.
    t = {"GameID": gid, "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1", "BigBlind": "2",
         "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1", "AllowDupeIPs": "Yes",
         "TurnClock": "60", "AutoStart": "Yes"}
    t.update(more)
    return t


WATCH_RIGHTS = {"ringViewButton": "ReadWrite", "ringNonCreator": "ReadWrite", "ringActionButton": "ReadWrite"}


class RingActions(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_act_")
        self.svc = AdminService(self.tmp, AllowDupeIPs="Yes")
        self.data = self.svc.inst.data
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": "1000"}
                                       for p in ("Ann", "Bob", "Cy", "Dee")] +
                           [{"Player": "Eve", "Password": "secret", "AdminProfile": "Watch"}])
        # The second console: a profile that may watch and unseat at every table.
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT INTO Admin (Name, Value) VALUES ('Watch', '%s');" % json.dumps(WATCH_RIGHTS))
        seed_ring_games.seed(self.data, [table("Run"), table("View", TurnClock="10", TurnWarning="5", BankClock="0", DisconBank="0"),
                                         table("Idle")])

    def tearDown(self):
        try:
            if self.svc.proc:
                self.svc.stop()
            self.svc.inst.cleanup()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def test_actions_chat_and_views_with_seated_players(self):
        self.svc.start()
        r = subprocess.run(["node", os.path.join(HERE, "admin_game_actions_steps.mjs"),
                            json.dumps({"wsPort": self.svc.port("WSPort"), "password": PASSWORD})],
                           capture_output=True, text=True, timeout=180)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        cases = [  # step, the console's lines (None: the action went through, nothing answered)
            ("pause", None),
            ("onlinePaused", ["Ring game is paused: Run"]),
            ("resume", None),
            ("resumeRunning", ["Ring game is not paused: Run"]),
            ("onlineGone", ["Ring game Gone not found"]),
            ("pauseGone", ["Ring game not found: Gone"]),
            ("offlineAfter", None),
            ("pauseAfterClosing", None),
            ("offlineAfterAgain", ["Ring game Run is already closing after current hand"]),
            ("unseat", ["Cy has been queued for removal from View"]),
            ("unseatDee", ["Dee has been queued for removal from View"]),
        ]
        for step, lines in cases:
            with self.subTest(step):
                self.assertEqual(out[step], lines)
        self.assertEqual(out["pausedChat"], "Game has been paused by the Administrator")
        self.assertEqual(out["resumedChat"], "Game has been restarted by the Administrator")
        self.assertEqual(out["pausedBanners"], {"Command": "TableBanners", "Table": "Run", "Type": "R",
                                                "Left": "NL Hold'em", "Middle": "Table is on pause", "Right": "1/2"})
        # The view: numbers for Chips and Nets; Cy's removal at the hand's end
        # pushed to the watching console, never to the other one.
        self.assertEqual(out["playing"], {"Command": "RingGamesPlaying", "Table": "View", "Count": 2,
                                          "Players": ["Cy", "Dee"], "Chips": [100, 100], "Nets": [0, 0]})
        self.assertEqual(out["waiting"], {"Command": "RingGamesWaiting", "Table": "View", "Count": 0, "Players": []})
        pushed = out["pushed"]
        self.assertIsNotNone(pushed)
        self.assertEqual((pushed["Players"], pushed["Count"]), (["Dee"], 1))
        self.assertTrue(all(isinstance(v, int) for v in pushed["Chips"] + pushed["Nets"]), pushed)
        self.assertEqual(out["cyLeft"], {"Command": "TablesSitting", "Tables": []})
        self.assertNotIn("RingGamesPlaying", out["otherConsole"])
        self.assertNotIn("RingGamesWaiting", out["otherConsole"])
        # After Close: Dee leaves, and the console hears nothing of it.
        self.assertEqual(out["deeLeft"], {"Command": "TablesSitting", "Tables": []})
        self.assertEqual([c for c in out["afterClose"] if c.startswith("RingGames")], [])

    def test_a_stopped_game_server(self):
        self.svc.start("ManualStart", running=False)
        r = console(self.svc.port("WSPort"), [
            {"send": {"Command": "RingGamesAction", "Action": "PauseNow", "Tables": ["Run"]}, "reply": "AdminMessage"}])
        self.assertEqual(r[0]["Message"], ["Game server is not running"])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    npm_ready()
    unittest.main(verbosity=2)
