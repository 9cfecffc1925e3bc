#!/usr/bin/env python3
"""Chaos: SIGKILL at random moments of a running tournament of a real
DVService (npm `ws` bots playing a 4-player sit-and-go; the moment falls in
the start countdown or between and inside hands), then a restart with
CrashRecovery on: the TRun file is paid back and deleted, and Accounts.db
(read with the sqlite3 tool) keeps players plus house at the seeded total.

DV_CHAOS_KILLS sets the number of kills (3 by default; 30 for the full run).

Usage: tourney_chaos_e2e.py PATH/TO/DVService
"""
import os
import random
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import service_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402
from tourney_play_e2e import Bots, TourneyCase, total  # noqa: E402


class Chaos(TourneyCase):
    def test_sigkill_during_play_and_crash_recovery_keep_the_totals(self):
        """SIGKILL at random moments of a running sit-and-go (DV_CHAOS_KILLS
        times, 3 by default, 30 for the full run): each restart's crash
        recovery pays the running players back from the TRun file and deletes
        it, and players plus house stay at the seeded total."""
        gid = "Chaos"
        bots = ["Ann", "Bob", "Cy", "Dee"]
        self.seed({"GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "4", "MaxEntrants": "4",
                   "BuyIn": "10", "EntryFee": "1", "StartingChips": "100", "Blinds": "5/10/0,10/20/0",
                   "LevelDuration": "1", "TurnClock": "10", "TurnWarning": "5", "BankClock": "0",
                   "DisconBank": "0", "ResetSeconds": "10"}, bots)
        total0 = total(self.data)
        trun = os.path.join(self.data, "CrashProtect", "TRun-P-%s.dat" % gid)
        treg = os.path.join(self.data, "CrashProtect", "TReg-P-%s.dat" % gid)
        rng = random.Random(29)
        kills = int(os.environ.get("DV_CHAOS_KILLS", "3"))
        for i in range(kills):
            self.svc.start()
            self.assertTrue(wait_for(lambda: not os.path.exists(trun) and not os.path.exists(treg), 30), i)
            self.assertEqual(total(self.data), total0, i)
            self.assertTrue(wait_for(lambda: self.events().count(gid + " opened (*Auto*)") > i, 30), i)
            self.bots = Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": i, "bots": [
                {"name": b, "role": {"allIn": 0.2, "fold": 0.3}} for b in bots]})
            self.assertTrue(wait_for(lambda: self.events().count(" joins " + gid + " - Table 1") >= 4 * (i + 1), 30),
                            (i, self.events()[-1500:]))
            self.assertTrue(wait_for(lambda: os.path.exists(trun), 10), i)
            time.sleep(rng.uniform(2.0, 30.0))  # the 10 s countdown, then hands
            self.svc.proc.kill()
            self.svc.proc.wait(10)
            self.svc.proc = None
            self.bots.close()
            self.bots = None
        # The last restart pays the last run back.
        self.svc.start()
        self.assertTrue(wait_for(lambda: not os.path.exists(trun) and not os.path.exists(treg), 30))
        self.svc.stop()
        self.assertEqual(total(self.data), total0)
        events = self.events()
        self.assertIn("crash recovery from %s (TRun)" % gid, events)
        print("chaos: %d kills during play" % kills)



if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
