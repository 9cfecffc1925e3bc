#!/usr/bin/env python3
"""Crash recovery of a tournament's crash-protection files by the real
DVService: the TReg and TRun files that the tournament code writes (the
dv_tourney_crash_writer program) are placed beside an Accounts.db seeded with
the players and the house balances that hold their money. At start-up each
player is credited his line (the event log names "Bob crash recovery from T1
(TRun)"), the ticket comes back, both files are deleted, and the sqlite3 tool
shows players plus house unchanged in total.

Usage: tourney_crash_e2e.py PATH/TO/DVService PATH/TO/dv_tourney_crash_writer
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from service_e2e import Instance, wait_for  # noqa: E402

WRITER = None
MONEY_ROWS = ("MasterAccount", "RingAccount", "TourneyAccount", "RakeAccount", "EntryFeeAccount")


sqlite = service_e2e.sqlite


def total(db):
    """Players plus house (primary currency), as the sqlite3 tool reads the file."""
    players = sqlite(db, "SELECT Balance FROM Players;").split()
    house = sqlite(db, "SELECT Value FROM House WHERE Name IN (%s);"
                   % ",".join("'%s'" % n for n in MONEY_ROWS)).split()
    return sum(Decimal(v or "0") for v in players + house)


class TourneyCrashRecovery(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_trny_crash_e2e_")
        self.inst = Instance(self.tmp)

    def tearDown(self):
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_treg_and_trun_files_are_refunded_once(self):
        inst = self.inst
        inst.first_run()
        db = seed_accounts.accounts_db(inst.data)
        seed_accounts.seed(inst.data, [{"Player": n, "Password": "secret", "Balance": "100"}
                                       for n in ("Ann", "Bob", "Cy", "Dee")])
        # The house holds what the files promise back: Ann's buy-in and the
        # two unpaid shares on the tournament balance, three entry fees.
        sqlite(db, "UPDATE House SET Value = '40' WHERE Name = 'TourneyAccount';"
                   "UPDATE House SET Value = '3' WHERE Name = 'EntryFeeAccount';"
                   "UPDATE House SET Value = '-443' WHERE Name = 'MasterAccount';")
        before = total(db)
        self.assertEqual(before, Decimal(0))

        w = subprocess.run([WRITER, inst.data], capture_output=True, timeout=service_e2e.HANG)
        self.assertEqual(w.returncode, 0, w.stderr)
        reg = os.path.join(inst.data, "CrashProtect", "TReg-P-T1.dat")
        run = os.path.join(inst.data, "CrashProtect", "TRun-P-T1.dat")
        # Each file opens with its seal, the nonce recorded in Accounts.db.
        with open(reg, "rb") as f:
            self.assertRegex(f.read(), rb"\A\xef\xbb\xbf\*Seal=[0-9A-F]{32}\r\nAnn=10\+1\r\nDee=0\+0\|VIP\r\n\Z")
        with open(run, "rb") as f:
            self.assertRegex(f.read(), rb"\A\xef\xbb\xbf\*Seal=[0-9A-F]{32}\r\nBob=15\+1\r\nCy=15\+1\r\n\Z")

        p = inst.start()
        inst.wait_started(p)
        self.assertTrue(wait_for(lambda: b"Bob crash recovery from T1 (TRun)" in inst.log("EventLog")),
                        inst.log("EventLog")[-3000:])
        self.assertTrue(wait_for(lambda: not os.path.exists(reg) and not os.path.exists(run)),
                        os.listdir(os.path.join(inst.data, "CrashProtect")))
        self.assertEqual(inst.stop(p), 0)

        events = inst.log("EventLog")
        for line in (b"Ann crash recovery from T1 (TReg)", b"Dee crash recovery from T1 (TReg)",
                     b"Cy crash recovery from T1 (TRun)"):
            self.assertIn(line, events)
        self.assertEqual(seed_accounts.player(inst.data, "Bob", "Balance"), "116")
        self.assertEqual(seed_accounts.player(inst.data, "Cy", "Balance"), "116")
        self.assertEqual(seed_accounts.player(inst.data, "Ann", "Balance"), "111")
        self.assertEqual(seed_accounts.player(inst.data, "Dee", "Balance"), "100")
        self.assertEqual(seed_accounts.player(inst.data, "Dee", "Tickets"), "VIP")
        self.assertEqual(sqlite(db, "SELECT Value FROM House WHERE Name = 'TourneyAccount';").strip(), "0")
        self.assertEqual(sqlite(db, "SELECT Value FROM House WHERE Name = 'EntryFeeAccount';").strip(), "0")
        self.assertEqual(total(db), before)

        # A second start finds nothing to pay again.
        p = inst.start()
        inst.wait_started(p)
        self.assertEqual(inst.stop(p), 0)
        self.assertEqual(seed_accounts.player(inst.data, "Bob", "Balance"), "116")
        self.assertEqual(total(db), before)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    WRITER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
