#!/usr/bin/env python3
"""Accounts.db as an operator's tools leave it, end to end against a real
DVService: a stop while another process (a sqlite3 connection holding
BEGIN IMMEDIATE) keeps the file busy ends within its bound, names in the
ErrorLog what it leaves unwritten, loses nothing answered Ok and lands
nothing still waiting; a file holding two spellings of one name ("Dan" and
"dan") lists one, names the pair in the ErrorLog and keeps the other's name
taken, so a player's NewAccount and the API's AccountsAdd of "dan" after
"Dan" is deleted are refused as taken and the game server goes on; a new
row the file refuses (a hand edit put its key there) is refused alone, its
starting balance undone, and the game server goes on.

Usage: accounts_store_faults_e2e.py PATH/TO/DVService
Clients: curl (api_client.py) and npm `ws` (seating_client.mjs).
"""
import os
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import unittest
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import api_e2e  # noqa: E402
import protocol_e2e  # noqa: E402
import seating_e2e  # noqa: E402
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402

# The stop waits 30 s for a busy store; a loaded machine and a sanitized
# build get generous room beyond it. The hold lasts well past both.
STOP_DEADLINE_S = 120
HOLD_S = 200


class AccountsStoreFaults(api_e2e.APITest):
    def hold_file(self):
        """Another process's write lock on Accounts.db, as an operator's shell holds it."""
        db = sqlite3.connect(seed_accounts.accounts_db(self.data), isolation_level=None, timeout=service_e2e.HANG,
                             check_same_thread=False)
        db.execute("BEGIN IMMEDIATE")
        return db

    def raw_api(self, command, **params):
        """An API call that may wait as long as the stop takes: its reply, or
        None when the connection closed without one."""
        import urllib.parse
        q = urllib.parse.urlencode(dict(Command=command, Password=api_e2e.API_PW, **params))
        r = subprocess.run(["curl", "-sS", "--max-time", str(STOP_DEADLINE_S + 30),
                            "http://127.0.0.1:%d/api?%s" % (self.svc.port("HTTPPort"), q)],
                           capture_output=True, timeout=STOP_DEADLINE_S + 60)
        return r.stdout.decode("utf-8", "replace") or None

    def test_a_stop_while_another_process_holds_the_file_ends_in_bounded_time(self):
        self.svc.start()  # Accounts.db is made at the first start
        self.svc.stop()
        self.seed({"Player": "Al", "Balance": "100", "Password": "pw"},
                  {"Player": "Bo", "Balance": "40", "Password": "pw"})
        before = self.totals()
        self.svc.start()
        # Answered Ok before the hold: in the file, and it stays there.
        self.ok("AccountsIncBalance", Player="Al", Amount="10")
        held = self.hold_file()
        answers = {}

        def waiting(player, amount):
            answers[player] = self.raw_api("AccountsIncBalance", Player=player, Amount=amount)

        clients = [threading.Thread(target=waiting, args=("Al", "5")),
                   threading.Thread(target=waiting, args=("Bo", "7"))]
        try:
            for c in clients:
                c.start()
            # Both bookings queued, waiting for the file: a booking is in
            # memory once it is handed to the writer, before the file holds it.
            def queued():
                return [self.ok("AccountsGet", Player=p, Fields="Balance")["Balance"] for p in ("Al", "Bo")]
            self.assertTrue(wait_for(lambda: queued() == ["115", "47"]), queued())
            proc = self.svc.proc
            t0 = time.monotonic()
            proc.send_signal(signal.SIGTERM)
            try:
                code = proc.wait(STOP_DEADLINE_S)
            except subprocess.TimeoutExpired:
                self.fail("the stop did not end in %d s while Accounts.db was held" % STOP_DEADLINE_S)
            stopped_in = time.monotonic() - t0
            self.svc.proc = None
            self.assertEqual(code, 0)
            for c in clients:
                c.join(60)
        finally:
            held.execute("ROLLBACK")
            held.close()
        # What was still waiting was answered an error (or its connection
        # closed), never Ok.
        for player in ("Al", "Bo"):
            self.assertNotIn("Result=Ok", answers.get(player) or "", (player, answers, stopped_in))
        print("stopped in %.1f s" % stopped_in, file=sys.stderr)
        errors = self.svc.inst.log("ErrorLog").decode("utf-8", "replace")
        lines = [ln for ln in errors.splitlines()
                 if "Accounts.db is locked by another process: the service stops with" in ln]
        self.assertEqual(len(lines), 1, errors)
        self.assertIn("changes unwritten", lines[0])
        self.assertIn("PlayerUpdate Al", lines[0])
        self.assertIn("PlayerUpdate Bo", lines[0])
        self.assertIn("HouseUpdate MasterAccount", lines[0])
        # Nothing answered Ok is lost, nothing answered an error landed, and
        # players plus house stay exact.
        self.assertEqual(self.balance("Al"), Decimal("110"))
        self.assertEqual(self.balance("Bo"), Decimal("40"))
        self.assertEqual(self.totals(), before)
        # The next start reads the file as the stop left it.
        self.svc.start()
        self.assertEqual(self.ok("AccountsGet", Player="Al", Fields="Balance")["Balance"], "110")
        self.settled_totals(before)

    def test_two_spellings_of_one_name_keep_the_name_taken(self):
        self.svc.start()
        self.svc.stop()
        self.seed({"Player": "Dan", "Balance": "50", "Password": "pw"},
                  {"Player": "dan", "Balance": "30", "Password": "pw"})
        before = self.totals()
        self.svc.start()
        pair = 'Accounts.db holds two accounts of one name, "Dan" and "dan"'
        self.assertTrue(wait_for(lambda: pair in self.svc.inst.log("ErrorLog").decode("utf-8", "replace")))
        self.ok("AccountsDelete", Player="Dan")
        # The player's own form: refused as taken.
        taken = protocol_e2e.lang_text("AccountDupeName").replace("%1%", "dan")
        p = seating_e2e.Players(self.svc.port("WSPort"))
        try:
            p.open("c")
            self.assertTrue(p.step(session="c")["ok"])
            p.mark("c")
            p.send("c", Response="NewAccount", Player="dan", Email="dan@example.com",
                   Hash=seed_accounts.password_hash("p0"))
            got = []

            def refused():
                got.extend(p.step(received="c").get("value") or [])
                return any(taken in str(m) for m in got)

            self.assertTrue(wait_for(refused), got)
        finally:
            p.close()
        # The console's and the API's creation: the same.
        self.assertEqual(self.error("AccountsAdd", Player="dan", PW="pw1", Email="d@x.org"),
                         "Account already exists")
        self.assertEqual(self.error("AccountsAdd", Player="DAN", PW="pw1", Email="d@x.org"),
                         "Account already exists")
        # A row the file refuses (one a hand edit put there while the server
        # runs) is refused alone: that creation answers "Server error" with
        # its starting balance undone, and the next one is made.
        seed_accounts.seed(self.data, [{"Player": "zed", "Balance": "0"}])
        self.assertEqual(self.error("AccountsAdd", Player="zed", PW="pw1", Email="z@x.org", Balance="10"),
                         "Server error")
        # The game server goes on: the API answers, nothing fatal was logged,
        # and the hidden row is as it was.
        self.ok("AccountsAdd", Player="Eve", PW="pw1", Email="e@x.org", Balance="5")
        refused = "Accounts.db refused a change (code 1555): PlayerInsert zed"
        self.assertTrue(wait_for(lambda: refused in self.svc.inst.log("ErrorLog").decode("utf-8", "replace")))
        errors = self.svc.inst.log("ErrorLog").decode("utf-8", "replace")
        self.assertNotIn("FATAL DATABASE ERROR", errors)
        events = self.svc.inst.log("EventLog").decode("utf-8", "replace")
        self.assertNotIn("Game server stopped", events.rpartition("Game server started")[2])
        self.settled_totals((before[0], before[1]))
        self.assertEqual(seed_accounts.query(self.data, "SELECT Player, Balance FROM Players WHERE Player = 'dan'"),
                         [("dan", "30")])
        self.assertEqual(self.balance("Eve"), Decimal("5"))
        self.assertEqual(self.balance("zed"), Decimal("0"))
        self.svc.stop()


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
