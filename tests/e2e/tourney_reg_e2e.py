#!/usr/bin/env python3
"""End-to-end checks of registration messages through the real DVService,
with npm ws clients: a player who registers twice is told he is already on
the waiting list and is charged once; an unregistration of a player who is
not registered is told so and moves no money; a registration with too little
money is refused with the buy-in text and charges nothing. Balances and the
house rows read with sqlite3; players plus house unchanged.

Usage: tourney_reg_e2e.py PATH/TO/DVService
"""
import os
import sys
import unittest
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
import tourney_run_e2e as base  # noqa: E402
from service_e2e import wait_for  # noqa: E402


class TourneyRegMessages(base.TourneyClients):
    # Only this file's test runs here; the run loop's own file runs its tests.
    test_register_unregister_kill_and_stop = None
    test_schedule_tick_cancels_a_short_field = None
    test_kill_during_registration_keeps_the_totals = None

    def test_twice_not_registered_and_short_balance(self):
        seed_accounts.seed(self.data, [{"Player": "Poor", "Password": "secret", "Balance": "5"}])
        svc = self.svc
        total0 = self.total()
        svc.start()
        self.assertTrue(wait_for(lambda: b"T1 opened (*Auto*)" in svc.inst.log("EventLog")),
                        svc.inst.log("ErrorLog")[-2000:])
        reg = {"Response": "Register", "Table": "T1", "Type": "T", "Password": "", "IgnoreTicket": "No"}
        unreg = {"Response": "Unregister", "Table": "T1", "Type": "T", "Password": ""}
        steps = []
        for n in ("Ann", "Bob", "Poor"):
            steps += [{"open": n}, {"session": n}, {"login": n, "player": n, "password": "secret"}]
        steps += [{"send": "Ann", "msg": reg}, {"quiet": 500}, {"send": "Ann", "msg": reg}, {"quiet": 500},
                  {"send": "Bob", "msg": unreg}, {"quiet": 500}, {"send": "Poor", "msg": reg}, {"quiet": 1000}]
        out = self.steps(steps)
        texts = {n: [m.get("Text", "") for m in out["received"][n] if m.get("Command") == "Message"]
                 for n in ("Ann", "Bob", "Poor")}
        self.assertIn("You are registered for T1 in position 1 of 9.", texts["Ann"], texts)
        self.assertIn("You are already in the waiting list for T1", texts["Ann"], texts)
        self.assertIn("You are not in the waiting list for T1", texts["Bob"], texts)
        self.assertIn("You do not have enough chips in your account to meet the buy-in requirement.",
                      texts["Poor"], texts)
        self.assertTrue(wait_for(lambda: self.balances().get("Ann") == Decimal(89)), self.balances())
        self.assertEqual(self.balances()["Bob"], Decimal(100))
        self.assertEqual(self.balances()["Poor"], Decimal(5))
        self.assertEqual(self.house("TourneyAccount"), Decimal(10))
        self.assertEqual(self.house("EntryFeeAccount"), Decimal(1))
        self.assertEqual(self.total(), total0)
        svc.stop()
        self.assertEqual(self.balances()["Ann"], Decimal(100))
        self.assertEqual(self.total(), total0)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
