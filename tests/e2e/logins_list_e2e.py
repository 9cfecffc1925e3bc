#!/usr/bin/env python3
"""The logins list a new visitor gets is the room as it is, against a real
DVService: in each of 20 rounds (DV_LOGINS_ROUNDS for more) one player logs
out and another is terminated from the console (through the API every fourth
round) at the same moment, and half a second later a new visitor's full
Logins packet names only the player who stayed, with Total 1; that player's
own list, built from the changes, ends the same. Clients are npm `ws`
(tests/e2e/logins_list_e2e.mjs).

Usage: logins_list_e2e.py PATH/TO/DVService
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
import served_files_e2e  # noqa: E402
import service_e2e  # noqa: E402

ADMIN_PW = "console pass"
API_PW = "api pass"
ROUNDS = int(os.environ.get("DV_LOGINS_ROUNDS", "20"))


class LoginsList(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_logins_")
        self.svc = served_files_e2e.Service(self.tmp, SitePassword="", AllowLurkers="Yes", AllowDupeIPs="Yes",
                                            AllowDupePCs="Yes", EnableAPI="Yes",
                                            APIHash=seed_accounts.password_hash(API_PW))
        # The registry's AdminHash is copied into the setting at each start.
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash(ADMIN_PW))
        seed_accounts.seed(self.svc.inst.data, [{"Player": p, "Password": "secret"} for p in ("Keeper", "Leaver", "Gone")])

    def tearDown(self):
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def test_a_new_visitor_never_gets_a_player_who_left(self):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
        self.svc.start()
        self.svc.inst.wait_started(self.svc.proc, names=("DV_Logins",))
        r = subprocess.run(["node", os.path.join(HERE, "logins_list_e2e.mjs"), str(self.svc.port("WSPort")),
                            str(self.svc.port("HTTPPort")), ADMIN_PW, API_PW, str(ROUNDS)],
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG + 10 * ROUNDS, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        self.assertEqual(len(out["rounds"]), ROUNDS)
        wrong = [x for x in out["rounds"] if x["players"] != ["Keeper"] or x["total"] != 1]
        self.assertEqual(wrong, [], "%d of %d rounds gave a visitor a false room" % (len(wrong), ROUNDS))
        self.assertEqual([x["api"] for x in out["rounds"] if x["by"] == "API"], ["Result=Ok"] * (ROUNDS // 4))
        self.assertEqual((out["kept"], out["keptTotal"]), (["Keeper"], 1))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
