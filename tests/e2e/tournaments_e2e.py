#!/usr/bin/env python3
"""End-to-end checks of Tournaments.db through the real DVService: a fresh data
folder gets the file with Meta, Games and version 7.00; rows seeded with the
sqlite3 tool load at the next start (defaults for missing settings, unknown
names ignored, one tournament per name without regard to case, a bad row
logged with its GameID and skipped, the row's name winning over the JSON's, a
stored seat count kept in range); a file of another version is reported and
left byte for byte; an auto-start tournament that breaks a rule stops the
game server's start (curl then gets 503), and an expired start time only
warns. What the server loaded is seen the way an operator sees it: through
the auto start's validation of every auto-start tournament, the error log and
the event log.

Usage: tournaments_e2e.py PATH/TO/DVService
"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service_e2e  # noqa: E402
from service_e2e import Instance, wait_for  # noqa: E402


sqlite = service_e2e.sqlite


def settings_json(**values):
    return json.dumps(values, separators=(",", ":")).replace("'", "''")


class TournamentsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_trny_e2e_")
        self.inst = Instance(self.tmp)
        self.db = self.inst.data + "Tournaments.db"

    def tearDown(self):
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def seed(self, *rows):
        sql = "".join("INSERT INTO Games (GameID, Settings) VALUES ('%s', '%s');\n" % (gid, js) for gid, js in rows)
        sqlite(self.db, sql)

    def run_auto_start(self):
        """Starts with the game server's auto start on; answers (errors, events, http code)."""
        inst = self.inst
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site")
        p = inst.start()
        inst.wait_started(p)
        done = wait_for(lambda: b"Autostart error" in inst.log("ErrorLog") or
                        b"Game server started" in inst.log("EventLog"))
        self.assertTrue(done, inst.log("ErrorLog"))
        code = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                               "http://127.0.0.1:%s/" % inst.reg_value("HTTPPort")],
                              capture_output=True, text=True).stdout
        self.assertEqual(inst.stop(p), 0)
        return inst.log("ErrorLog").decode("utf-8"), inst.log("EventLog").decode("utf-8"), code

    def fresh(self):
        self.inst.first_run()
        # Start every case from empty logs.
        shutil.rmtree(os.path.join(self.inst.data, "Logs"), ignore_errors=True)

    def test_fresh_data_folder_creates_the_file(self):
        self.inst.first_run()
        self.assertEqual(sqlite(self.db, "SELECT Name, Value FROM Meta;"), "Version|7.00\n")
        self.assertEqual(sqlite(self.db, ".tables").split(), ["Games", "Meta"])
        self.assertEqual(sqlite(self.db, "SELECT COUNT(*) FROM Games;"), "0\n")

    def test_seeded_rows_load_at_the_next_start(self):
        self.fresh()
        bad_clock = dict(AutoStart="Yes", TurnClock="5")
        self.seed(("Abc", settings_json(GameID="Abc", AutoStart="Yes", Nonsense="x", Bounty="1500")),
                  ("ABC", settings_json(GameID="ABC", **bad_clock)),
                  ("Bad", settings_json(GameID="Bad", Seats="x", **bad_clock)),
                  ("Row", settings_json(GameID="Json", AutoStart="Yes", Bounty="1500.01")))
        errors, events, code = self.run_auto_start()
        # "Abc" validated (its bounty equals the default buy-in 1500; the unknown
        # name was ignored); "ABC" never loaded; "Bad" was skipped; "Row" loaded
        # under its row's name with the default buy-in.
        self.assertIn("Autostart error: Error in tournament Row: Bounty cannot exceed the Buy-in value", errors)
        self.assertNotIn("Error in tournament ABC", errors)
        self.assertIn("Error loading tournament Bad from Tournaments.db: 'x' is not a valid integer value", errors)
        self.assertIn("Tournaments.db row Row holds the name Json; loaded as Row", errors)
        self.assertNotIn("created (", events)  # loading logs no creation
        self.assertEqual(code, "503")
        # With the one bad row gone the remaining tournaments let the server start.
        sqlite(self.db, "DELETE FROM Games WHERE GameID = 'Row';")
        shutil.rmtree(os.path.join(self.inst.data, "Logs"), ignore_errors=True)
        errors, events, code = self.run_auto_start()
        self.assertNotIn("Autostart error", errors)
        self.assertIn("Game server started", events)
        self.assertEqual(code, "200")

    def test_another_version_is_reported_and_left_alone(self):
        self.fresh()
        self.seed(("T1", settings_json(GameID="T1")))
        sqlite(self.db, "UPDATE Meta SET Value = '6.00' WHERE Name = 'Version';")
        before = subprocess.run(["sha256sum", self.db], capture_output=True, text=True).stdout.split()[0]
        p = self.inst.start()
        self.inst.wait_started(p)
        self.assertTrue(wait_for(lambda: b"Unexpected Tournaments.db version found: 6.00" in self.inst.log("ErrorLog")))
        self.assertIsNone(p.poll())  # the service runs on
        self.assertEqual(self.inst.stop(p), 0)
        after = subprocess.run(["sha256sum", self.db], capture_output=True, text=True).stdout.split()[0]
        self.assertEqual(before, after)

    def test_auto_start_validation_refuses_the_start(self):
        self.fresh()
        self.seed(("T1", settings_json(GameID="T1", AutoStart="Yes", TurnClock="5")),
                  ("Wide", settings_json(GameID="Wide", AutoStart="Yes", Seats="12", MaxEntrants="20")))
        errors, events, code = self.run_auto_start()
        self.assertIn("Autostart error: Error in tournament T1: Turn Clock must be from 10 to 120 seconds", errors)
        self.assertIn("Tournament Wide: Seats 12 is out of range 2 to 10, set to 10", errors)
        self.assertNotIn("Game server started", events)
        self.assertEqual(code, "503")
        # Without T1, Wide (seats kept at 10, 20 entrants) validates and the server starts.
        sqlite(self.db, "DELETE FROM Games WHERE GameID = 'T1';")
        shutil.rmtree(os.path.join(self.inst.data, "Logs"), ignore_errors=True)
        errors, events, code = self.run_auto_start()
        self.assertNotIn("Autostart error", errors)
        self.assertIn("Game server started", events)

    def test_expired_start_time_only_warns(self):
        self.fresh()
        self.seed(("Past", settings_json(GameID="Past", AutoStart="Yes", StartTime="2020-01-01 10:00")))
        errors, events, code = self.run_auto_start()
        self.assertIn("Autostart error: Warning: you have an expired Start Time set in one or more tournaments.",
                      errors)
        self.assertIn("Game server started", events)
        self.assertEqual(code, "200")

    def test_recurring_start_is_written_back(self):
        # At its start minute a closed recurring tournament moves its start time
        # on by one interval and writes its row: the row as SaveToDB writes it.
        self.fresh()
        now = datetime.datetime.now(datetime.timezone.utc).replace(second=0, microsecond=0)
        start = (now + datetime.timedelta(minutes=1)).strftime("%Y-%m-%d %H:%M")
        self.seed(("Daily", settings_json(GameID="Daily", AutoStart="No", StartTime=start, RecurMinutes="1440",
                                          Note='say "hi"')))
        inst = self.inst
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site")
        p = inst.start()
        inst.wait_started(p, names=("DV_Service", "DV_Timer"))
        query = "SELECT Settings FROM Games WHERE GameID = 'Daily';"
        moved = wait_for(lambda: '"StartTime":"%s"' % start not in sqlite(self.db, query), step=1)
        self.assertEqual(inst.stop(p), 0)
        self.assertTrue(moved, inst.log("ErrorLog"))
        pairs = json.loads(sqlite(self.db, query), object_pairs_hook=list)
        self.assertEqual(len(pairs), 74)
        self.assertTrue(all(isinstance(v, str) for _, v in pairs))
        names = [n for n, _ in pairs]
        self.assertEqual(names[:5], ["GameID", "Creator", "Description", "AutoStart", "GameType"])
        self.assertEqual(names[-3:], ["TableColorOn", "TableColorOff", "Note"])
        self.assertNotIn("Status", names)
        values = dict(pairs)
        self.assertEqual(values["GameID"], "Daily")
        self.assertEqual(values["Note"], 'say "hi"')
        self.assertEqual(values["BuyIn"], "1500")
        self.assertEqual(values["StartTime"], (now + datetime.timedelta(minutes=1, days=1)).strftime("%Y-%m-%d %H:%M"))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
