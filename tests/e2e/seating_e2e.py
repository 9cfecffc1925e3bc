#!/usr/bin/env python3
"""End-to-end checks of players at ring tables against a real DVService:
npm `ws` players (client addresses set with the ProxyIPHeader setting and an
extra handshake header) take seats, buy in, wait, leave; Accounts.db is read
with the sqlite3 tool; callbacks arrive at a local HTTP sink; the crash file
is read as the table writes it; SIGKILLs during buy-ins and leaves, and
during crash recovery itself, never change the players' plus house totals
and never pay a file twice.

The kill loop runs DV_SEATING_KILLS rounds (default 4; set it to some hundreds
for the long run).

Usage: seating_e2e.py PATH/TO/DVService
"""
import decimal
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e

HERE = os.path.dirname(os.path.abspath(__file__))
D = decimal.Decimal
BOM = b"\xef\xbb\xbf"
HOUSE = ("MasterAccount", "RingAccount", "RakeAccount", "TourneyAccount", "EntryFeeAccount")


def sql(data, query):
    return service_e2e.sqlite(data + "Accounts.db", query).strip()


def plant(data, name, body):
    """A crash file as a table writes it: its seal line first, the seal
    recorded in Accounts.db (recovery pays no file without it)."""
    seal = os.urandom(16).hex().upper()
    sql(data, "REPLACE INTO CrashMarks (Name, Value) VALUES ('%s|seal', '%s');" % (name, seal))
    with open(data + "CrashProtect/" + name, "wb") as f:
        f.write(BOM + b"*Seal=" + seal.encode() + b"\r\n" + body)


def money(text):
    return D(text) if text not in (None, "") else D(0)


def balance(data, player):
    return money(sql(data, "SELECT Balance FROM Players WHERE Player='%s'" % player))


def house(data, name="RingAccount"):
    return money(sql(data, "SELECT Value FROM House WHERE Name='%s'" % name))


def totals(data):
    """Players' balances plus every house balance, as the file has them."""
    players = sum((money(v) for v in sql(data, "SELECT Balance FROM Players").split("\n") if v), D(0))
    rows = sql(data, "SELECT Value FROM House WHERE Name IN (%s)" % ",".join("'%s'" % h for h in HOUSE))
    return players + sum((money(v) for v in rows.split("\n") if v), D(0))


class Players:
    """The node side: npm `ws` clients kept open between steps."""

    def __init__(self, port):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
        self.proc = subprocess.Popen(["node", os.path.join(HERE, "seating_client.mjs"), str(port)], cwd=HERE,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def step(self, **s):
        self.proc.stdin.write(json.dumps(s) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError("player driver ended")
        return json.loads(line)

    def open(self, c, ip=None):
        r = self.step(open=c, headers={"X-Forwarded-For": ip} if ip else {})
        assert r["ok"], r

    def login(self, c, player, ip=None):
        self.open(c, ip)
        r = self.step(login=c, player=player, password="secret")
        assert r["ok"] and r["value"]["Status"] == "Ok", r

    def send(self, c, **msg):
        self.step(send=c, msg=msg)

    def wait(self, c, command, timeout=int(service_e2e.HANG * 1000), **match):
        r = self.step(wait=c, command=command, timeout=timeout, match=match)
        return r.get("value") if r["ok"] else None

    def mark(self, c):
        self.step(mark=c)

    def received(self, c):
        return self.step(received=c)["value"]

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(10)
        except Exception:
            self.proc.kill()


def ring(table, **more):
    return dict(Table=table, Type="R", **more)


class Seating(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_seat_")
        self.sink = service_e2e.Sink(self.tmp)
        self.svc = served_files_e2e.Service(
            self.tmp, SitePassword="", AllowDupeIPs="Yes", CrashRecovery="Yes", ProxyIPHeader="X-Forwarded-For", InviteSeconds="10",
            CallbackEnable="Yes", CallbackURL=self.sink.url("/cb"), CallbackRingGameJoin="Yes",
            CallbackRingGameLeave="Yes", CallbackRingGameWait="Yes")
        self.data = self.svc.inst.data
        self.players = None
        self.immutable = None

    def tearDown(self):
        if self.immutable:
            subprocess.run(["chattr", "-i", self.immutable], capture_output=True)
        if self.players:
            self.players.close()
        self.svc.cleanup()
        self.sink.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def seed(self, tables, accounts):
        seed_ring_games.seed(self.data, tables)
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": b} for p, b in accounts])

    def start(self):
        self.svc.start()
        self.players = Players(self.svc.port("WSPort"))
        return self.players

    def table(self, gid, **more):
        t = {"GameID": gid, "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1", "BigBlind": "2",
             "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1", "AllowDupeIPs": "No"}
        t.update({k: str(v) for k, v in more.items()})
        return t

    def callbacks(self, event):
        return [dict(r["fields"]) for r in self.sink.requests() if dict(r["fields"]).get("Event") == event]

    def crash_file(self, gid):
        path = self.data + "CrashProtect/Ring-P-%s.dat" % gid
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            data = f.read()
        # The seal line (its nonce is recorded in Accounts.db) is left out.
        seal = re.match(rb"\xef\xbb\xbf\*Seal=[0-9A-F]{32}\r\n", data)
        return BOM + data[seal.end():] if seal else data

    # ---- cases

    def test_seat_buy_in_crash_file_and_leave(self):
        self.seed([self.table("Main")], [("Bob", "1000")])
        p = self.start()
        start_total = totals(self.data)
        p.login("b", "Bob", ip="10.0.0.2")
        p.send("b", Response="OpenTable", **ring("Main"))
        p.send("b", Response="RequestSeat", Seat="2", Password="", **ring("Main"))
        self.assertIsNotNone(p.wait("b", "Reserve", Player="Bob", Seat=2))
        invite = p.wait("b", "Invite")
        self.assertEqual((invite["MinBuyIn"], invite["DefBuyIn"], invite["MaxBuyIn"]), (40, 100, 200))
        p.mark("b")
        p.send("b", Response="RSVP", BuyIn="150", AutoRebuy="No", **ring("Main"))
        sitting = p.wait("b", "TablesSitting")
        self.assertIsNotNone(sitting)
        self.assertTrue(service_e2e.wait_for(lambda: balance(self.data, "Bob") == 850))
        self.assertEqual(house(self.data), 150)
        self.assertEqual(totals(self.data), start_total)
        # The table rewrites its file once the writer committed the buy-in.
        self.assertTrue(service_e2e.wait_for(lambda: self.crash_file("Main") == BOM + b"Bob=150\r\n"),
                        self.crash_file("Main"))
        p.mark("b")
        p.send("b", Response="LeaveSeat", **ring("Main"))
        self.assertIsNotNone(p.wait("b", "TablesSitting"))
        self.assertTrue(service_e2e.wait_for(lambda: balance(self.data, "Bob") == 1000))
        self.assertEqual(house(self.data), 0)
        self.assertTrue(service_e2e.wait_for(lambda: self.crash_file("Main") is None), self.crash_file("Main"))
        self.svc.stop()
        events = self.svc.inst.log("EventLog")
        self.assertIn(b"Bob joins Main", events)
        self.assertIn(b"Bob leaves Main", events)
        join = service_e2e.wait_for(lambda: self.callbacks("RingGameJoin"))
        self.assertEqual({k: join[0][k] for k in ("Name", "Player", "Amount")},
                         {"Name": "Main", "Player": "Bob", "Amount": "150"})
        leave = self.callbacks("RingGameLeave")
        self.assertEqual({k: leave[0][k] for k in ("Name", "Player", "Amount", "Net", "Expired")},
                         {"Name": "Main", "Player": "Bob", "Amount": "150", "Net": "0", "Expired": "No"})
        # The transaction ledger names the table as the source of both moves.
        trans = self.svc.inst.log("Transact") or self.svc.inst.log("Trans")
        if trans:
            self.assertIn(b"Main", trans)

    def test_buy_in_table(self):
        cases = [  # player, balance, buy-in asked, seated stack (None: not seated), message
            ("Ann", "1000", "123.456", 123, None),
            ("Cy", "50", "100", 50, None),
            ("Dee", "30", "100", None, "You do not have enough chips"),
            ("Eve", "1000", "5000", 200, None),
            ("Fay", "1000", "10", None, None),
        ]
        self.seed([self.table("Buy")], [(c[0], c[1]) for c in cases])
        p = self.start()
        start_total = totals(self.data)
        for i, (who, bal, ask, seated, msg) in enumerate(cases):
            with self.subTest(who):
                p.login(who, who, ip="10.0.1.%d" % (i + 1))
                p.send(who, Response="OpenTable", **ring("Buy"))
                p.send(who, Response="RequestSeat", Seat=str(i + 1), Password="", **ring("Buy"))
                self.assertIsNotNone(p.wait(who, "Invite"))
                p.mark(who)
                p.send(who, Response="RSVP", BuyIn=ask, AutoRebuy="No", **ring("Buy"))
                if seated is not None:
                    self.assertIsNotNone(p.wait(who, "TablesSitting"))
                    self.assertTrue(service_e2e.wait_for(
                        lambda: balance(self.data, who) == D(bal) - seated))
                else:
                    if msg:
                        m = p.wait(who, "Message")
                        self.assertIn(msg, json.dumps(m))
                    time.sleep(0.3)
                    self.assertEqual(balance(self.data, who), D(bal))
        service_e2e.wait_for(lambda: house(self.data) == 123 + 50 + 200)  # the accounts writer's next pass
        self.assertEqual(house(self.data), 123 + 50 + 200)
        self.assertEqual(totals(self.data), start_total)
        want = BOM + b"Ann=123\r\nCy=50\r\nEve=200\r\n"
        self.assertTrue(service_e2e.wait_for(lambda: self.crash_file("Buy") == want), self.crash_file("Buy"))

    def test_waiting_list_order_dupe_address_and_loopback(self):
        # Seated players are dealt hands: a short turn clock keeps a hand
        # nobody plays short, and a leave during a hand waits for its end.
        self.seed([self.table("Small", Seats=3, TurnClock=10, TurnWarning=5, BankClock=0, DisconBank=0)],
                  [(n, "1000") for n in ("Bob", "Gus", "Hal", "Ann", "Cy", "Dee", "Ivy", "Lou")])
        p = self.start()
        p.login("obs", "Lou", ip="10.9.9.9")
        p.send("obs", Response="OpenTable", **ring("Small"))
        for i, who in enumerate(("Bob", "Gus", "Hal")):
            p.login(who, who, ip="10.0.2.%d" % (i + 1))
            p.send(who, Response="OpenTable", **ring("Small"))
            p.send(who, Response="RequestSeat", Seat=str(i + 1), Password="", **ring("Small"))
            self.assertIsNotNone(p.wait(who, "Invite"))
            p.mark(who)
            p.send(who, Response="RSVP", BuyIn="100", AutoRebuy="No", **ring("Small"))
            self.assertIsNotNone(p.wait(who, "TablesSitting"))
        # Ivy shares Bob's address; Ann, Cy and Dee wait behind her.
        for who, ip in (("Ivy", "10.0.2.1"), ("Ann", "10.0.3.1"), ("Cy", "10.0.3.2"), ("Dee", "127.0.0.1")):
            p.login(who, who, ip=ip)
            p.mark(who)
            p.send(who, Response="Register", Password="", **ring("Small"))
            self.assertIsNotNone(p.wait(who, "TablesWaiting"))
        p.mark("obs")
        # Two seats free at once: one reserved per poll, in list order; Ivy is dropped.
        p.send("Gus", Response="LeaveSeat", **ring("Small"))
        p.send("Hal", Response="LeaveSeat", **ring("Small"))
        ivy = p.wait("Ivy", "Message")
        self.assertIn("A player with your IP address is already seated at Small", json.dumps(ivy))
        self.assertIsNotNone(p.wait("Ann", "Invite"))
        self.assertIsNotNone(p.wait("Cy", "Invite"))
        # The watcher's copy comes through his own paced queue, behind the
        # hand's texts: it may land after the invitation, and on a busy
        # machine both copies may come in one burst, so only their order is
        # checked here (one seat a poll is the table's own test's).
        self.assertIsNotNone(p.wait("obs", "Reserve", Player="Cy"))
        reserves = [m for m in p.received("obs") if m.get("Command") == "Reserve"]
        self.assertEqual([m["Player"] for m in reserves], ["Ann", "Cy"])
        # A seat request while Dee waits does nothing; the freed seat is hers.
        p.login("Lou2", "Lou", ip="10.9.9.8")
        p.send("Lou2", Response="OpenTable", **ring("Small"))
        p.send("Bob", Response="LeaveSeat", **ring("Small"))
        p.send("Lou2", Response="RequestSeat", Seat="1", Password="", **ring("Small"))
        self.assertIsNotNone(p.wait("Dee", "Invite"))  # 127.0.0.1 is never a duplicate
        self.assertIsNone(p.wait("Lou2", "Invite", timeout=500))
        # Lou (his second login took over his first session) joins and
        # leaves the list.
        p.mark("Lou2")
        p.send("Lou2", Response="Register", Password="", **ring("Small"))
        self.assertIsNotNone(p.wait("Lou2", "TablesWaiting"))
        p.mark("Lou2")
        p.send("Lou2", Response="Unregister", Password="", **ring("Small"))
        self.assertIsNotNone(p.wait("Lou2", "TablesWaiting"))
        # Nobody answers the invitations: after InviteSeconds (10) the
        # reservations expire on the table's sweep.
        expired = service_e2e.wait_for(
            lambda: [c for c in self.callbacks("RingGameLeave") if c.get("Expired") == "Yes"])
        self.assertTrue(expired)
        self.assertEqual({k: expired[0][k] for k in ("Name", "Amount", "Net", "Expired")},
                         {"Name": "Small", "Amount": "0", "Net": "0", "Expired": "Yes"})
        self.assertIn(expired[0]["Player"], ("Ann", "Cy", "Dee"))
        self.svc.stop()
        waits = [(c["Player"], c["Action"]) for c in self.callbacks("RingGameWait")]
        for w in (("Ann", "Join"), ("Ann", "Leave+"), ("Ivy", "Leave+"), ("Dee", "Leave+"), ("Lou", "Join"),
                  ("Lou", "Leave")):
            self.assertIn(w, waits)
        self.assertIn(b"removed from Small via expired reservation", self.svc.inst.log("EventLog"))
        # The stop closed the table: everyone paid back, Ring at 0.
        self.assertEqual(house(self.data), 0)

    def test_crash_recovery_after_a_kill_with_players_seated(self):
        self.seed([self.table("Main")], [("Bob", "1000"), ("Ann", "500")])
        p = self.start()
        start_total, ring0 = totals(self.data), house(self.data)
        for who, seat, ask in (("Bob", 1, "150"), ("Ann", 2, "42.5")):
            p.login(who, who, ip="10.0.4.%d" % seat)
            p.send(who, Response="OpenTable", **ring("Main"))
            p.send(who, Response="RequestSeat", Seat=str(seat), Password="", **ring("Main"))
            self.assertIsNotNone(p.wait(who, "Invite"))
            p.mark(who)
            p.send(who, Response="RSVP", BuyIn=ask, AutoRebuy="No", **ring("Main"))
            self.assertIsNotNone(p.wait(who, "TablesSitting"))
        self.assertTrue(service_e2e.wait_for(lambda: house(self.data) == ring0 + D("192")),
                        (house(self.data), ring0, balance(self.data, "Bob"), balance(self.data, "Ann")))
        self.assertTrue(service_e2e.wait_for(lambda: self.crash_file("Main") == BOM + b"Bob=150\r\nAnn=42\r\n"),
                        self.crash_file("Main"))
        p.close()
        self.players = None
        self.svc.proc.send_signal(signal.SIGKILL)
        self.svc.proc.wait(10)
        self.svc.proc = None
        self.svc.start()
        self.assertIsNone(self.crash_file("Main"))
        self.assertFalse(os.path.exists(self.data + "CrashProtect/Ring-P-Main.dat.recovering"))
        self.assertEqual(balance(self.data, "Bob"), 1000)
        self.assertEqual(balance(self.data, "Ann"), 500)
        self.assertEqual(house(self.data), ring0)
        self.assertEqual(totals(self.data), start_total)
        self.assertTrue(service_e2e.wait_for(
            lambda: b"Crash recovery implemented, details in Event Log" in self.svc.inst.log("ErrorLog")))
        service_e2e.wait_for(lambda: b"Ann crash recovery from Main (Ring)" in self.svc.inst.log("EventLog"))
        events = self.svc.inst.log("EventLog")
        self.assertRegex(events, rb"Bob crash recovery from Main \(Ring\) \d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
        self.assertIn(b"Ann crash recovery from Main (Ring)", events)

    def test_recovery_leaves_strays_and_unrenamable_files(self):
        self.seed([], [("Bob", "100")])
        folder = self.data + "CrashProtect/"
        os.makedirs(folder, exist_ok=True)
        with open(folder + "backup.dat", "wb") as f:
            f.write(BOM + b"Bob=5\r\n")
        plant(self.data, "Ring-P-R1.dat", b"Bob=7\r\n")
        # A folder nobody may change (immutable for root, read-only otherwise).
        if os.geteuid() == 0:
            r = subprocess.run(["chattr", "+i", folder], capture_output=True)
            if r.returncode != 0:
                self.skipTest("chattr not available: %s" % r.stderr)
            self.immutable = folder
        else:
            os.chmod(folder, 0o555)
        try:
            self.svc.start()
        finally:
            if self.immutable:
                subprocess.run(["chattr", "-i", folder], capture_output=True)
                self.immutable = None
            else:
                os.chmod(folder, 0o755)
        self.assertEqual(balance(self.data, "Bob"), 100)
        self.assertTrue(os.path.exists(folder + "Ring-P-R1.dat"))
        self.assertTrue(os.path.exists(folder + "backup.dat"))
        errors = self.svc.inst.log("ErrorLog")
        self.assertTrue(service_e2e.wait_for(
            lambda: b"Ring-P-R1.dat could not be renamed" in self.svc.inst.log("ErrorLog")))
        self.assertTrue(service_e2e.wait_for(
            lambda: b"Crash recovery ignored backup.dat" in self.svc.inst.log("ErrorLog")))
        # Writable again: the next start pays it, the stray stays.
        self.svc.stop()
        self.svc.start()
        self.assertEqual(balance(self.data, "Bob"), 107)
        self.assertFalse(os.path.exists(folder + "Ring-P-R1.dat"))
        self.assertTrue(os.path.exists(folder + "backup.dat"))

    def test_a_kill_during_recovery_never_pays_a_file_twice(self):
        names = ["P%d" % i for i in range(10)]
        self.seed([], [(n, "0") for n in names])
        folder = self.data + "CrashProtect/"
        os.makedirs(folder, exist_ok=True)
        files = {}
        for k in range(60):
            lines = "".join("%s=%d\r\n" % (n, k + 1) for n in names)
            name = "Ring-P-T%02d.dat" % k
            files[name] = (k + 1) * len(names)
            plant(self.data, name, lines.encode())
        start_total = totals(self.data)
        rnd = random.Random(5)
        for attempt in range(3):
            p = self.svc.inst.start()
            time.sleep(rnd.uniform(0.05, 0.6))
            p.send_signal(signal.SIGKILL)
            p.wait(10)
            self.assertEqual(totals(self.data), start_total)
        self.svc.start()
        self.svc.stop()
        left = set(os.listdir(folder))
        paid = sum(money(b) for b in sql(self.data, "SELECT Balance FROM Players").split("\n") if b)
        done = sum(v for n, v in files.items() if n not in left and n + ".recovering" not in left)
        kept = sum(v for n, v in files.items() if n + ".recovering" in left)
        self.assertFalse(any(n.endswith(".dat") and n in files for n in left))
        # Every file paid once at most: the deleted ones fully, a kept work file
        # at most what it holds.
        self.assertGreaterEqual(paid, done)
        self.assertLessEqual(paid, done + kept)
        self.assertEqual(totals(self.data), start_total)

    def test_kill_loop_during_buy_ins_and_leaves(self):
        rounds = int(os.environ.get("DV_SEATING_KILLS", "4"))
        who = ["K%d" % i for i in range(4)]
        self.seed([self.table("Kill")], [(n, "1000") for n in who])
        start_total = None
        rnd = random.Random(11)
        for r in range(rounds):
            self.svc.start()
            if start_total is None:
                start_total = totals(self.data)
            p = Players(self.svc.port("WSPort"))
            for i, n in enumerate(who):
                p.login(n, n, ip="10.0.5.%d" % (i + 1))
                p.send(n, Response="OpenTable", **ring("Kill"))
            deadline = time.time() + rnd.uniform(0.2, 1.2)
            while time.time() < deadline:
                n = rnd.choice(who)
                action = rnd.random()
                if action < 0.5:
                    p.send(n, Response="RequestSeat", Seat=str(rnd.randint(1, 6)), Password="", **ring("Kill"))
                    p.send(n, Response="RSVP", BuyIn=str(rnd.choice((40, 100, 200, 5000))), AutoRebuy="No",
                           **ring("Kill"))
                elif action < 0.8:
                    p.send(n, Response="LeaveSeat", **ring("Kill"))
                else:
                    p.send(n, Response="AddChips", Amount=rnd.choice(("Max", "50")), AutoRebuy="No",
                           **ring("Kill"))
                time.sleep(rnd.uniform(0, 0.02))
            self.svc.proc.send_signal(signal.SIGKILL)
            self.svc.proc.wait(10)
            self.svc.proc = None
            p.close()
            self.assertEqual(totals(self.data), start_total, "after kill %d" % r)
        # A last start recovers the last kill's file.
        self.svc.start()
        self.assertEqual(totals(self.data), start_total)
        self.svc.stop()
        self.assertEqual(totals(self.data), start_total)
        self.assertEqual(sql(self.data, "PRAGMA integrity_check"), "ok")


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
