#!/usr/bin/env python3
"""End-to-end checks of the ring tables against a real DVService:
RingGames.db as the sqlite3 tool sees it, tables seeded while the service is
stopped (missing keys on their defaults, unknown keys ignored, a clamped seat
count and a row that cannot load, each with its error line), the ring lobby
list that a logged-in npm `ws` client receives, the close with "*System*" at
the stop, the stderr echo of the log lines, and the first-run set-up that
scripts/run.sh performs (six tables on a fresh registry root and data folder,
nothing changed on a second run).

Usage: ring_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e
from served_files_e2e import curl

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SETUP = os.path.join(ROOT, "scripts", "first_run_setup.py")


def steps(port, items, timeout=2 * service_e2e.HANG):
    r = subprocess.run(["node", os.path.join(HERE, "protocol_steps.mjs"), str(port), json.dumps(items)],
                       capture_output=True, text=True, timeout=timeout, cwd=HERE)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def lobby_of(port, player="Ann", password="secret"):
    out = steps(port, [{"open": "a"}, {"session": "a"}, {"login": "a", "player": player, "password": password},
                       # the full list (an update of the tables' queued IDs may come first, in their order)
                       {"wait": "a", "command": "RingGameLobby", "where": {"Clear": "Yes"}}])
    for r in out["results"]:
        assert "error" not in r, r
    return out["results"][-1]["value"]


sqlite = service_e2e.sqlite


class RingTables(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_ring_")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_seeded_tables_reach_the_lobby_list(self):
        svc = served_files_e2e.Service(self.tmp, SitePassword="")
        try:
            data = svc.inst.data
            db = data + "RingGames.db"
            self.assertEqual(sqlite(db, ".schema"),
                             "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);\n"
                             "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);\n")
            self.assertEqual(sqlite(db, "SELECT Name, Value FROM Meta"), "Version|7.00\n")
            seed_ring_games.seed(data, [
                {"GameID": "Alpha", "GameType": "Limit Razz", "Seats": "8", "Ante": "1", "BringIn": "5",
                 "SmallBet": "10", "BigBet": "20", "BuyInMin": "100", "BuyInDef": "200", "BuyInMax": "500",
                 "Bogus": "ignored"},
                {"GameID": "Bravo"},
                {"GameID": "Charlie", "Seats": "12"},
                {"GameID": "Delta", "MixedHands": "1.5"},
                {"GameID": "Echo", "AutoStart": "No"},
            ])
            seed_accounts.seed(data, [{"Player": "Ann", "Password": "secret", "Balance": "1000"}])
            svc.start()
            lobby = lobby_of(svc.port("WSPort"))
            self.assertEqual(lobby["Count"], 3)
            self.assertEqual(lobby["ID"], ["Alpha", "Bravo", "Charlie"])
            self.assertEqual(lobby["Seats"], [8, 9, 10])
            self.assertEqual(lobby["GameIndex"], [39, 2, 2])
            self.assertEqual(lobby["StakesLo"], [10, 10, 10])
            self.assertEqual(lobby["StakesHi"], [20, 20, 20])
            self.assertEqual(lobby["Ante"], [1, 0, 0])
            self.assertEqual(lobby["BuyinMin"], [100, 400, 400])
            self.assertEqual(lobby["BuyinMax"], [500, 2000, 2000])
            self.assertEqual(lobby["Players"], [0, 0, 0])
            self.assertEqual(lobby["Waiting"], [0, 0, 0])
            self.assertEqual(lobby["Password"], ["No", "No", "No"])
            self.assertEqual(lobby["Primary"], ["Yes", "Yes", "Yes"])
            # The log thread writes its files once a second.
            self.assertTrue(service_e2e.wait_for(
                lambda: b"Ring game Charlie: Seats 12 out of range, set to 10" in svc.inst.log("ErrorLog")))
            self.assertTrue(service_e2e.wait_for(
                lambda: b"Error loading ring game Delta from RingGames.db: " in svc.inst.log("ErrorLog")))
            stderr = svc.inst.stderr_text()
            self.assertIn(b"|System|Game server started\n", stderr)
            self.assertIn(b"Ring game Charlie: Seats 12 out of range, set to 10\n", stderr)
            svc.stop()
            events = svc.inst.log("EventLog")
            for t in (b"Alpha", b"Bravo", b"Charlie"):
                self.assertIn(t + b" opened (*Auto*)", events)
                self.assertIn(t + b" CloseNow (*System*)", events)
            self.assertNotIn(b"Echo opened", events)
            # Status is never stored; the rows are as seeded.
            self.assertEqual(seed_ring_games.game_ids(data), ["Alpha", "Bravo", "Charlie", "Delta", "Echo"])
        finally:
            svc.cleanup()

    def test_first_run_setup_then_a_second_run_changes_nothing(self):
        inst = service_e2e.Instance(self.tmp)
        try:
            env = dict(inst.env)
            r = subprocess.run([sys.executable, SETUP, service_e2e.DVSERVICE], env=env, capture_output=True,
                               text=True, timeout=2 * service_e2e.HANG)
            self.assertEqual(r.returncode, 0, r.stderr)
            port = inst.reg_value("HTTPPort")
            # The instance keeps the service on loopback (LocalIP): the address printed is that one.
            self.assertIn("open http://127.0.0.1:%s/ , create an account, take a seat" % port, r.stdout)
            data = inst.data
            self.assertEqual(seed_ring_games.setting(data, "SiteName"), "Dorvik 7")
            self.assertEqual(seed_ring_games.setting(data, "AutoStart"), "Yes")
            self.assertEqual(seed_ring_games.setting(data, "BalanceStarting"), "10000")
            ids = seed_ring_games.game_ids(data)
            self.assertEqual(len(ids), 6)
            seed_accounts.seed(data, [{"Player": "Ann", "Password": "secret", "Balance": "10000"}])
            p = inst.start()
            inst.wait_started(p, names=("DV_Service", "DV_Log", "HTTP Listening", "DV_Timer"))
            code = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                                   "http://127.0.0.1:%s/" % port], capture_output=True, text=True).stdout
            self.assertEqual(code, "200")
            lobby = lobby_of(int(inst.reg_value("WSPort")))
            self.assertEqual(lobby["Count"], 6)
            self.assertEqual(sorted(lobby["ID"]), sorted(ids))
            self.assertEqual(inst.stop(p), 0)

            # The operator changes a setting and a table; a second run keeps both.
            seed_ring_games.set_settings(data, {"SiteName": "My Room"})
            seed_ring_games.seed(data, [{"GameID": "Razz", "GameType": "Limit Razz", "Seats": "7", "Ante": "1",
                                         "BringIn": "5", "SmallBet": "10", "BigBet": "20"}])
            before = sqlite(data + "RingGames.db", "SELECT GameID, Settings FROM Games ORDER BY GameID")
            r = subprocess.run([sys.executable, SETUP, service_e2e.DVSERVICE], env=env, capture_output=True,
                               text=True, timeout=2 * service_e2e.HANG)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertNotIn("First run", r.stdout)
            self.assertEqual(seed_ring_games.setting(data, "SiteName"), "My Room")
            self.assertEqual(sqlite(data + "RingGames.db", "SELECT GameID, Settings FROM Games ORDER BY GameID"),
                             before)
        finally:
            inst.cleanup()


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
