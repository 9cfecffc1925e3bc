#!/usr/bin/env python3
"""End-to-end checks of the tournament's thread through the real DVService:
an auto-start tournament seeded into Tournaments.db goes online with the game
server ("T1 opened (*Auto*)", a thread "DV_Trny (T1)"), and the service stop
closes it ("T1 closed (*System*)") and ends its thread before the process
exits cleanly. The first-run set-up's sit-and-go passes the auto start's
validation. Seen as an operator sees it: the event log, the error log and the
process's thread names.

Usage: tourney_run_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import service_e2e  # noqa: E402
from service_e2e import Instance, wait_for  # noqa: E402


def sqlite(path, sql):
    r = subprocess.run(["sqlite3", path], input=sql, capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise AssertionError("sqlite3 failed: " + r.stderr)
    return r.stdout


class TourneyRunTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_trny_run_e2e_")
        self.inst = Instance(self.tmp)
        self.inst.first_run()
        shutil.rmtree(os.path.join(self.inst.data, "Logs"), ignore_errors=True)

    def tearDown(self):
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def seed(self, gid, **values):
        values["GameID"] = gid
        js = json.dumps({k: str(v) for k, v in values.items()}, separators=(",", ":")).replace("'", "''")
        sqlite(self.inst.data + "Tournaments.db",
               "INSERT INTO Games (GameID, Settings) VALUES ('%s', '%s');" % (gid, js))

    def test_auto_start_opens_and_service_stop_closes(self):
        inst = self.inst
        self.seed("T1", AutoStart="Yes", StartFull="Yes", Seats="9", MaxEntrants="9", BuyIn="10", EntryFee="1")
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site")
        p = inst.start()
        inst.wait_started(p)
        self.assertTrue(wait_for(lambda: b"T1 opened (*Auto*)" in inst.log("EventLog")), inst.log("ErrorLog"))
        self.assertTrue(wait_for(lambda: "DV_Trny (T1)" in " ".join(inst.threads(p)) or
                                 any(n.startswith("DV_Trny") for n in inst.threads(p))), inst.threads(p))
        self.assertEqual(inst.stop(p), 0)
        events = inst.log("EventLog").decode("utf-8")
        self.assertIn("T1 closed (*System*)", events)
        self.assertNotIn("Tournament error", inst.log("ErrorLog").decode("utf-8"))

    def test_first_run_sit_and_go_passes_the_auto_start(self):
        inst = self.inst
        with open(os.path.join(HERE, "..", "..", "scripts", "first_run_tournaments.json"), encoding="utf-8") as f:
            rows = json.load(f)
        for row in rows:
            gid = row.pop("GameID")
            self.seed(gid, **row)
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site")
        p = inst.start()
        inst.wait_started(p)
        self.assertTrue(wait_for(lambda: b"Sit and Go opened (*Auto*)" in inst.log("EventLog")),
                        inst.log("ErrorLog"))
        self.assertNotIn(b"Autostart error", inst.log("ErrorLog"))
        self.assertEqual(inst.stop(p), 0)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
