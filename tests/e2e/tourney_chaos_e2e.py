#!/usr/bin/env python3
"""Chaos: SIGKILL at random moments of running tournaments of a real
DVService, then a restart with CrashRecovery on. Three 5-player sit-and-gos
play side by side (npm `ws` bots): one with plain knockout bounties and an
add-on, one with progressive knockout bounties and an add-on, and one with
rebuys and an add-on (a bounty is refused in a rebuy tournament). The kill
falls in the start countdown, among the hands of the rebuy period (busts,
bounties, rebuys) or in the add-on break. After every restart the TRun and
TReg files are paid back and deleted, Accounts.db (read with the sqlite3
tool) keeps players plus house at the seeded total, and the house accounts
are checked against the last restart's, since players plus house constant
also holds when the house pays a run back twice: the Tourney account is
back where it was but for the equal shares' rounding (less than one unit a
player still in), and the Fee account never drops (the fees of players who
went out are the house's; those still in get theirs back once).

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
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import first_run_setup  # noqa: E402
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402
from tourney_play_e2e import Bots, TourneyCase, house, total  # noqa: E402

# The fields: settings beyond the common ones, and the bots' roles.
COMMON = {"AutoStart": "Yes", "StartFull": "Yes", "Seats": "5", "MaxEntrants": "5", "BuyIn": "10",
          "EntryFee": "1", "StartingChips": "200", "Blinds": "5/10/0,10/20/0,20/40/0", "LevelDuration": "1",
          "RebuyLevels": "1", "RebuyCost": "10", "RebuyFee": "1", "AddOnChips": "100", "TurnClock": "10",
          "TurnWarning": "5", "BankClock": "0", "DisconBank": "0", "ResetSeconds": "10"}
FIELDS = {
    "ChaosKO": ({"Bounty": "4", "PKOBounty": "No", "MaxRebuys": "0"}, ["Ann", "Bob", "Cy", "Dee", "Eli"]),
    "ChaosPKO": ({"Bounty": "4", "PKOBounty": "Yes", "MaxRebuys": "0"}, ["Eve", "Fay", "Gus", "Hal", "Ike"]),
    "ChaosRB": ({"MaxRebuys": "2", "Threshold": "100"}, ["Ida", "Jo", "Kim", "Lou", "Max"]),
}
# Where a kill falls, by turns: the 10 s countdown, the rebuy period's hands,
# the add-on break that follows the one-minute rebuy level.
WINDOWS = [(2.0, 12.0), (12.0, 45.0), (70.0, 85.0)]


class Chaos(TourneyCase):
    def setUp(self):
        super().setUp()
        self.fields = []  # one bot driver per field

    def tearDown(self):
        self.close_fields()
        super().tearDown()

    def check_house(self, tourney, fee, players, i):
        """The house accounts after a restart's recovery against the last
        restart's; answers them."""
        books = house(self.data)
        t, f = books.get("TourneyAccount", 0), books.get("EntryFeeAccount", 0)
        self.assertTrue(0 <= t - tourney < players, (i, tourney, books))
        self.assertGreaterEqual(f, fee, (i, books))
        return t, f

    def close_fields(self):
        for b in self.fields:
            b.close()
        self.fields = []

    def test_sigkill_during_play_and_crash_recovery_keep_the_house_accounts(self):
        """SIGKILL at random moments of three running sit-and-gos (bounties
        plain and progressive, rebuys, add-ons); each restart's crash recovery
        pays every run back from its TRun file and deletes it, and the house
        Tourney account returns to its start."""
        first_run_setup.seed_tournaments(self.data, [dict(COMMON, GameID=gid, **extra)
                                                     for gid, (extra, _) in FIELDS.items()])
        seed_accounts.seed(self.data, [{"Player": b, "Password": "secret", "Balance": "1000"}
                                       for _, bots in FIELDS.values() for b in bots])
        total0 = total(self.data)
        tourney = house(self.data).get("TourneyAccount", 0)
        fee = house(self.data).get("EntryFeeAccount", 0)
        players = sum(len(bots) for _, bots in FIELDS.values())
        files = [os.path.join(self.data, "CrashProtect", "%s-P-%s.dat" % (kind, gid))
                 for gid in FIELDS for kind in ("TRun", "TReg")]
        rng = random.Random(29)
        kills = int(os.environ.get("DV_CHAOS_KILLS", "3"))
        for i in range(kills):
            self.svc.start()
            self.assertTrue(wait_for(lambda: not any(os.path.exists(f) for f in files)), i)
            self.assertEqual(total(self.data), total0, i)
            tourney, fee = self.check_house(tourney, fee, players, i)
            for gid in FIELDS:
                self.assertTrue(wait_for(lambda: self.events().count(gid + " opened (*Auto*)") > i), (i, gid))
            for n, (gid, (_, bots)) in enumerate(FIELDS.items()):
                self.fields.append(Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": 10 * i + n, "bots": [
                    {"name": b, "role": {"allIn": 0.05, "fold": 0.3, "rebuyOffer": "Rebuy", "addOn": True}}
                    for b in bots]}))
            for gid in FIELDS:
                self.assertTrue(wait_for(lambda: self.events().count(" joins " + gid + " - Table 1") >= 5 * (i + 1)), (i, gid, self.events()[-1500:]))
            self.assertTrue(wait_for(lambda: all(os.path.exists(f) for f in files if "TRun-" in f)), i)
            low, high = WINDOWS[i % len(WINDOWS)]
            time.sleep(rng.uniform(low, high))
            self.svc.proc.kill()
            self.svc.proc.wait(10)
            self.svc.proc = None
            self.close_fields()
        # The last restart pays the last runs back.
        self.svc.start()
        self.assertTrue(wait_for(lambda: not any(os.path.exists(f) for f in files)))
        self.check_house(tourney, fee, players, kills)
        self.svc.stop()
        self.assertEqual(total(self.data), total0)
        events = self.events()
        for gid in FIELDS:
            self.assertIn("crash recovery from %s (TRun)" % gid, events)
        timers = [c.get("Timer") for c in self.callbacks("TourneyTimer")]
        print("chaos: %d kills during play; %d knockouts, %d rebuy periods ended (add-on offered), %d runs finished"
              % (kills, len(self.callbacks("TourneyKnockout")), timers.count("RebuyEnds"),
                 len(self.callbacks("TourneyFinish"))))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
