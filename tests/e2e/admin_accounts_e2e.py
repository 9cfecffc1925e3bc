#!/usr/bin/env python3
"""End-to-end checks of the console's money commands against a real
DVService, over npm `ws` (tests/e2e/admin_client.mjs): the balance actions as
one table of cases, each checked in Accounts.db (the account's row and the
house row) with the players-plus-house totals constant; a deletion that
returns both balances; the house actions' packet and Audit lines.

Usage: admin_accounts_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

import service_e2e
import seed_accounts
from admin_e2e import AdminService, PASSWORD, npm_ready

HERE = os.path.dirname(os.path.abspath(__file__))


def run(ws_port, commands):
    r = subprocess.run(["node", os.path.join(HERE, "admin_accounts_steps.mjs"),
                        json.dumps({"wsPort": ws_port, "password": PASSWORD, "commands": commands})],
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise AssertionError(r.stderr)
    return json.loads(r.stdout)


def message(reply):
    return "\n".join(reply["Message"]) if reply else None


class Money(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_acct_")
        self.svc = AdminService(self.tmp)
        self.data = self.svc.inst.data
        rows = [dict(Player="P%d" % i, Password="pw", Balance=b, Balance2=b2, Creator="Administrator")
                for i, (b, b2) in enumerate([(100, 0), (30, 0), (30, 0), (30, 0), (30, 5), (30, 0), (10, 5)], 1)]
        seed_accounts.seed(self.data, rows)
        # The seeded money came from the masters.
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount', '-260');"
                           "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount2', '-10');")
        self.svc.start()
        self.ws = self.svc.port("WSPort")

    def tearDown(self):
        try:
            self.svc.stop()
            self.svc.inst.cleanup()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def written(self, name, column, value):
        return service_e2e.wait_for(lambda: Decimal(seed_accounts.player(self.data, name, column) or "0")
                                    == Decimal(value), timeout=10)

    def house(self, name):
        rows = seed_accounts.query(self.data, "SELECT Value FROM House WHERE Name = ?", (name,))
        return Decimal(rows[0][0]) if rows else Decimal(0)

    def test_balances_delete_and_house(self):
        before = seed_accounts.money_totals(self.data)
        self.assertEqual(before, (Decimal(0), Decimal(0)))
        cases = [  # account, action, primary, amount, column, after, expected message
            ("P1", "Set", "Yes", "150", "Balance", "150", "Accounts updated: 1"),
            ("P2", "DecZero", "Yes", "80", "Balance", "0", "Accounts updated: 1"),
            ("P3", "DecSkip", "Yes", "80", "Balance", "30", "Accounts updated: 1"),
            ("P4", "Inc", "Yes", "-5", "Balance", "30", "Accounts updated: 1"),
            ("P5", "Inc", "No", "7", "Balance2", "12", "Accounts updated: 1"),
            ("P6", "Set", "Yes", "abc", "Balance", "30", "Amount is invalid: abc"),
            ("P6", "Bump", "Yes", "5", "Balance", "30", "Accounts updated: 0"),
        ]
        commands = [{"send": {"Command": "AccountsBalance", "Accounts": [a, "Nobody"], "Action": act,
                              "Primary": prim, "Amount": amt}, "reply": "AdminMessage"}
                    for a, act, prim, amt, _, _, _ in cases]
        commands.append({"send": {"Command": "AccountsDelete", "Accounts": ["P7"]},
                         "reply": "AdminMessage"})
        commands.append({"send": {"Command": "HouseAction", "Action": "DecRakeBalance", "Amount": "10"},
                         "reply": "HouseAction"})
        commands.append({"send": {"Command": "HouseAction", "Action": "LogBalances", "Amount": "x"},
                         "reply": "AdminMessage"})
        commands.append({"send": {"Command": "HouseAction", "Action": "LogBalances", "Amount": "0"},
                         "reply": "AdminMessage"})
        replies = run(self.ws, commands)
        for (a, act, _, amt, col, after, msg), reply in zip(cases, replies):
            want = msg if msg.startswith("Amount") else "Unknown account: Nobody\n" + msg
            self.assertEqual(message(reply), want, (a, act, amt))
            self.assertTrue(self.written(a, col, after), (a, col, seed_accounts.player(self.data, a, col)))
        self.assertEqual(message(replies[7]), "Account deleted: 1")
        self.assertTrue(service_e2e.wait_for(lambda: seed_accounts.player(self.data, "P7", "Balance") is None,
                                             timeout=10))
        # Set +50, DecZero -30, Inc2 +7, P7's 10 / 5 back: the masters mirror each.
        self.assertTrue(service_e2e.wait_for(lambda: self.house("MasterAccount") == Decimal(-260 - 50 + 30 + 10)
                                             and self.house("MasterAccount2") == Decimal(-10 - 7 + 5), timeout=10),
                        (self.house("MasterAccount"), self.house("MasterAccount2")))
        self.assertEqual(seed_accounts.money_totals(self.data), before)
        self.assertEqual(replies[8]["Command"], "HouseAction")
        self.assertIn("-10.00", replies[8]["Rake"])  # in the currency's template
        self.assertEqual(message(replies[9]), "Amount is invalid: x")
        self.assertEqual(message(replies[10]), "Primary house balances recorded to event log")
        self.assertTrue(self.svc.logged("EventLog", r"\|Audit\|Total Player balance is "))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    npm_ready()
    unittest.main(verbosity=2)
