#!/usr/bin/env python3
"""Accounts.db held by another connection (BEGIN IMMEDIATE, as an operator's
sqlite3 shell or a backup tool holds it) while ten players send a chip
Transfer each and guests from several addresses send ResetPassword and
NewAccount: an honest player's login and table opening are answered while
the hold lasts, each within a bound far on the sound side (the store is held
until they are answered, so one that waits for it would wait past any
bound). Once the hold goes, every
Transfer answered Ok is in the file exactly once, none answered otherwise
is, and players plus house are exact.
Usage: store_hold_e2e.py PATH/TO/DVService
Clients are npm `ws` (tests/e2e/seating_client.mjs); the guests' addresses
come through the proxy header.
"""
import os
import shutil
import sqlite3
import sys
import tempfile
import threading
import time
import unittest
from decimal import Decimal

import protocol_e2e
import seating_e2e
import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e

PLAYERS = 10
GUESTS = 12
AMOUNT = 10
# A login or a table opening during the hold, at most: the hold lasts until
# both are answered (HOLD_S at the latest), so one that waits for the store
# waits past this bound however fast the machine, and a sound one, a
# fraction of a second on a quiet machine, stays far below it on a loaded one.
BOUND_S = 60
HOLD_S = 2 * BOUND_S


class StoreHold(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_hold_")
        self.svc = served_files_e2e.Service(
            self.tmp, SitePassword="", AllowDupeIPs="Yes", ProxyIPHeader="X-Forwarded-For", AllowTransfers="Yes",
            AllowPasswordRecovery="Yes", AllowNewAccounts="Yes", AllowDupeEmails="Yes", BalanceStarting="100",
            SMTPHost="127.0.0.1", SMTPPort="9", SMTPFrom="room@example.com")
        self.data = self.svc.inst.data
        self.players = None
        self.hold = None

    def tearDown(self):
        if self.hold is not None:
            self.hold.close()
        if self.players:
            self.players.close()
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def test_a_held_store_keeps_nobody_else_waiting(self):
        seed_ring_games.seed(self.data, [{
            "GameID": "Main", "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1", "BigBlind": "2",
            "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1"}])
        names = ["Payer%d" % i for i in range(PLAYERS)]
        seed_accounts.seed(self.data, [{"Player": n, "Password": "secret", "Balance": "1000",
                                        "Email": n.lower() + "@example.com"} for n in names + ["Payee", "Honest"]])
        self.svc.start()
        start_totals = seed_accounts.money_totals(self.data)
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        for i, n in enumerate(names):
            p.login(n, n, ip="10.0.1.%d" % (i + 1))
        for g in range(GUESTS):
            p.open("g%d" % g, "10.0.2.%d" % (g % 4 + 1))  # four addresses, three guests each
            self.assertTrue(p.step(session="g%d" % g)["ok"])

        # Another connection takes Accounts.db's write lock, and lets go once
        # the checks are done (HOLD_S at the latest).
        self.hold = sqlite3.connect(seed_accounts.accounts_db(self.data), isolation_level=None, timeout=service_e2e.HANG,
                                    check_same_thread=False)
        self.hold.execute("BEGIN IMMEDIATE")
        held_at = time.monotonic()
        released = threading.Event()
        lock = threading.Lock()

        def release():
            with lock:
                if not released.is_set():
                    self.hold.execute("ROLLBACK")
                    released.set()

        timer = threading.Timer(HOLD_S, release)
        timer.start()
        try:
            for n in names:
                p.mark(n)
                p.send(n, Response="Transfer", Action="Finish", Primary="Yes", Amount=str(AMOUNT), Recipient="Payee")
            for g in range(GUESTS):
                if g % 2:
                    p.send("g%d" % g, Response="ResetPassword", Player=names[g % PLAYERS])
                else:
                    p.send("g%d" % g, Response="NewAccount", Player="Guest%d" % g, Email="g%d@example.com" % g,
                           Hash=seed_accounts.password_hash("x"))
            time.sleep(1)  # the forms reach the server and wait for the file

            t0 = time.monotonic()
            p.open("h")
            r = p.step(login="h", player="Honest", password="secret")
            login_s = time.monotonic() - t0
            self.assertTrue(r["ok"] and r["value"]["Status"] == "Ok", r)
            self.assertLess(login_s, BOUND_S, "a login waited %.1f s for the held store" % login_s)
            self.assertFalse(released.is_set(), "the login was answered only once the hold ended (%.1f s)" % login_s)

            t0 = time.monotonic()
            p.mark("h")
            p.send("h", Response="OpenTable", Table="Main", Type="R")
            opened = p.wait("h", "OpenTable", timeout=BOUND_S * 1000, Table="Main")
            open_s = time.monotonic() - t0
            self.assertIsNotNone(opened, "no OpenTable answer within %d s" % BOUND_S)
            self.assertFalse(released.is_set(), "the table opened only once the hold ended (%.1f s)" % open_s)
            # The hold is real: no Transfer was answered done while it lasts.
            done = protocol_e2e.lang_text("TransferComplete")
            for n in names:
                self.assertFalse(any(m.get("Text") == done for m in p.received(n)), n)
            print("during the hold: login %.2f s, OpenTable %.2f s (held %.1f s)"
                  % (login_s, open_s, time.monotonic() - held_at), file=sys.stderr)
        finally:
            timer.cancel()
            release()

        # Every Transfer is answered once the store is free: Ok only if stored.
        answered_ok = set()
        for n in names:
            m = p.wait(n, "Message")
            self.assertIsNotNone(m, n)
            if m["Text"] == done:
                answered_ok.add(n)
            else:
                self.assertEqual(m["Text"], "Server error", (n, m))
        self.svc.stop()

        balances = dict(seed_accounts.query(self.data, "SELECT Player, Balance FROM Players"))
        for n in names:
            want = Decimal(1000 - AMOUNT) if n in answered_ok else Decimal(1000)
            self.assertEqual(Decimal(balances[n]), want, n)
        self.assertEqual(Decimal(balances["Payee"]), Decimal(1000 + AMOUNT * len(answered_ok)))
        self.assertGreater(len(answered_ok), 0)
        print("%d of %d transfers answered done" % (len(answered_ok), len(names)), file=sys.stderr)
        self.assertEqual(seed_accounts.money_totals(self.data), start_totals)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
