#!/usr/bin/env python3
"""Nobody waits for somebody else's wait, against a real DVService: eight
logged-out players time LoginRequest -> LoginSalt alone and then beside 16
sockets that each make the server wait on them (a wrong Version: the kill
message's linger; a wrong password: the wait after it). The players' p90
under attack stays within a generous multiple of their quiet p90 (a ratio:
the figures of a loaded machine move together), and they keep getting
answers.

Usage: front_waits_e2e.py PATH/TO/DVService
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
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402

SECONDS = 6
# Under attack the p90 may grow this much over the quiet one (floored, so a
# very fast quiet run does not make the bound a measurement). A wait on a
# shared loop thread puts it near a second.
RATIO = 8
FLOOR_MS = 25


def node(*args):
    if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
    return subprocess.run(["node", os.path.join(HERE, "front_waits_e2e.mjs")] + [str(a) for a in args],
                          capture_output=True, text=True, timeout=240)


class FrontWaitsE2E(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_waits_")
        self.inst = service_e2e.Instance(self.tmp)
        self.inst.first_run()
        seed_accounts.seed(self.inst.data, [dict(Player="Victim", Password="secret"),
                                            dict(Player="Target", Password="secret")])
        self.inst.set_settings(AutoStart="Yes", AutoLookup="No", SiteName="Waits E2E", SitePassword="",
                               SameOriginPolicy="No", BadPasswordMax="0", MaxWSConnectionsIP="0")
        self.proc = self.inst.start()
        self.inst.wait_started(self.proc, names=("DV_Service", "DV_Log", "DV_Timer", "DV_GameList", "DV_Logins"))
        self.port = int(self.inst.reg_value("WSPort"))

    def tearDown(self):
        try:
            if self.proc.poll() is None:
                self.assertEqual(self.inst.stop(self.proc), 0, self.inst.stderr_text()[-3000:])
        finally:
            self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def check(self, case):
        r = node(case, self.port, SECONDS)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout + str(self.inst.stderr_text()[-3000:]))
        figures = json.loads(r.stdout.strip().splitlines()[-1])
        quiet, attack = figures["quiet"], figures["attack"]
        print(case, figures, file=sys.stderr)
        self.assertGreater(quiet["n"], 0)
        self.assertGreater(attack["n"], 0)
        self.assertLessEqual(attack["p90"], RATIO * max(quiet["p90"], FLOOR_MS), figures)

    def test_wrong_versions_cost_only_their_own_sockets(self):
        self.check("versions")

    def test_wrong_passwords_cost_only_their_own_sessions(self):
        self.check("passwords")


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
