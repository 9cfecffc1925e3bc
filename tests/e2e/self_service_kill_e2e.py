#!/usr/bin/env python3
"""SIGKILL while players create their own accounts (with a starting balance)
and change their passwords, again and again (the kill loop of kill_loop.py;
DV_SELF_SERVICE_KILLS rounds, 3 by default). After every restart each
account answered as created is in Accounts.db, none answered as refused is,
each stored password is the last one answered as changed (or the one still
unanswered at the kill), and players plus house are exact.
Usage: self_service_kill_e2e.py PATH/TO/DVService
Clients are npm `ws` (tests/e2e/seating_client.mjs), one driver per client
thread.
"""
import os
import shutil
import sys
import tempfile
import threading
import unittest

import kill_loop
import protocol_e2e
import seating_e2e
import seed_accounts
import served_files_e2e
import service_e2e

CLIENTS = 4


def holds_password(stored, password):
    salt, _, digest = (stored or "").partition("-")
    return digest == seed_accounts.sha256_hex(seed_accounts.sha256_hex(password + salt))


class SelfServiceKills(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_selfkill_")
        self.svc = served_files_e2e.Service(self.tmp, SitePassword="", AllowLurkers="Yes", BalanceStarting="100",
                                            AllowDupeEmails="Yes")
        self.data = self.svc.inst.data

    def tearDown(self):
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def test_every_answered_account_and_password_survives_a_kill(self):
        created = protocol_e2e.lang_text("AccountCreated")
        updated = protocol_e2e.lang_text("AccountUpdated")
        # Per player: {"made": True (answered) / False (refused) / None (unanswered),
        #              "pw": the last password answered, "pending": one sent, unanswered}
        books = {}
        rounds_seen = [0]

        def start_clients(svc):
            port = svc.port("WSPort")
            stop = threading.Event()
            # The kill's moment counts from the round's first answered
            # account: on a loaded machine the clients alone can take longer
            # to start than the 1-3 s the loop waits, and a round killed
            # before any form was answered tests nothing.
            answered = threading.Event()
            rnd = rounds_seen[0]
            rounds_seen[0] += 1

            def client(t):
                p = seating_e2e.Players(port)
                try:
                    k = 0
                    while not stop.is_set():
                        name = "S%d_%d_%d" % (rnd, t, k)
                        k += 1
                        book = books[name] = {"made": None, "pw": "p0", "pending": "p0"}
                        p.open(name)
                        if not p.step(session=name)["ok"]:
                            return
                        p.mark(name)
                        p.send(name, Response="NewAccount", Player=name, Email=name + "@example.com",
                               Hash=seed_accounts.password_hash("p0"))
                        if p.wait(name, "Message", Text=created.replace("%1%", name)) is None:
                            got = p.step(received=name)
                            if any(m.get("Command") == "Login" and m.get("Status") == "Error"
                                   for m in got.get("value") or []):
                                book["made"] = False
                            return
                        book["made"], book["pending"] = True, None
                        answered.set()
                        c = name + "/c"
                        p.open(c)
                        r = p.step(login=c, player=name, password="p0")
                        if not r["ok"] or r["value"].get("Status") != "Ok":
                            return
                        for n in (1, 2):
                            pw = "p%d" % n
                            book["pending"] = pw
                            p.mark(c)
                            p.send(c, Response="ChangeAccount", Hash=seed_accounts.password_hash(pw),
                                   Email=name + "@example.com")
                            if p.wait(c, "Message", Text=updated) is None:
                                return
                            book["pw"], book["pending"] = pw, None
                        p.step(close=c)
                        p.step(close=name)
                finally:
                    p.close()

            threads = [threading.Thread(target=client, args=(t,)) for t in range(CLIENTS)]
            for th in threads:
                th.start()
            answered.wait(90)

            def stop_clients():
                stop.set()
                for th in threads:
                    th.join(120)

            return stop_clients

        def check(i):
            stored = dict(seed_accounts.query(self.data, "SELECT Player, PasswordHash FROM Players"))
            for name, b in books.items():
                if b["made"] is True:
                    self.assertIn(name, stored, (i, name, b))
                elif b["made"] is False:
                    self.assertNotIn(name, stored, (i, name, b))
                if name in stored:
                    allowed = [pw for pw in (b["pw"], b["pending"]) if pw]
                    self.assertTrue(any(holds_password(stored[name], pw) for pw in allowed), (i, name, b))
            self.assertEqual(seed_accounts.money_totals(self.data), start_totals, i)

        self.svc.start()
        self.svc.stop()
        start_totals = seed_accounts.money_totals(self.data)
        rounds = kill_loop.kill_rounds(self.svc, "DV_SELF_SERVICE_KILLS", start_clients, check)
        made = sum(1 for b in books.values() if b["made"])
        self.assertGreater(made, 0)
        print("self-service kill loop: %d rounds, %d accounts answered as created" % (rounds, made), file=sys.stderr)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
