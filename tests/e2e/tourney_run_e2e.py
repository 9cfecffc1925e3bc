#!/usr/bin/env python3
"""End-to-end checks of the tournament's thread through the real DVService:
an auto-start tournament seeded into Tournaments.db goes online with the game
server ("T1 opened (*Auto*)", a thread "DV_Trny (T1)"), and the service stop
closes it ("T1 closed (*System*)") and ends its thread before the process
exits cleanly. The first-run set-up's sit-and-go passes the auto start's
validation. With npm ws clients and a callback receiver: three players
register (each told his position), one unregisters; the balances, the TReg
file and the events show it; a SIGKILL and a restart refund the file; a
SIGTERM with players registered refunds them ("<name> unregisters from T1").
Seen as an operator sees it: the event log, the error log, the process's
thread names, sqlite3 and xxd.

Usage: tourney_run_e2e.py PATH/TO/DVService
"""
import datetime
import http.server
import json
import os
import re
import random
import time
import threading
from decimal import Decimal
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import service_e2e  # noqa: E402
from service_e2e import Instance, wait_for  # noqa: E402
import seed_accounts  # noqa: E402
import served_files_e2e  # noqa: E402

MONEY_ROWS = ("MasterAccount", "RingAccount", "TourneyAccount", "RakeAccount", "EntryFeeAccount")


sqlite = service_e2e.sqlite


class TourneyRunTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_trny_run_e2e_")
        self.inst = Instance(self.tmp)
        self.inst.first_run()
        shutil.rmtree(os.path.join(self.inst.data, "Logs"), ignore_errors=True)

    def tearDown(self):
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def seed(self, gid, **values):
        values["GameID"] = gid
        js = json.dumps({k: str(v) for k, v in values.items()}, separators=(",", ":")).replace("'", "''")
        sqlite(self.inst.data + "Tournaments.db",
               "INSERT INTO Games (GameID, Settings) VALUES ('%s', '%s');" % (gid, js))

    def test_auto_start_opens_and_service_stop_closes(self):
        inst = self.inst
        self.seed("T1", AutoStart="Yes", StartFull="Yes", Seats="9", MaxEntrants="9", BuyIn="10", EntryFee="1")
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site")
        p = inst.start()
        inst.wait_started(p)
        self.assertTrue(wait_for(lambda: b"T1 opened (*Auto*)" in inst.log("EventLog")), inst.log("ErrorLog"))
        self.assertTrue(wait_for(lambda: "DV_Trny (T1)" in " ".join(inst.threads(p)) or
                                 any(n.startswith("DV_Trny") for n in inst.threads(p))), inst.threads(p))
        self.assertEqual(inst.stop(p), 0)
        events = inst.log("EventLog").decode("utf-8")
        self.assertIn("T1 closed (*System*)", events)
        self.assertNotIn("Tournament error", inst.log("ErrorLog").decode("utf-8"))

    def test_first_run_sit_and_go_passes_the_auto_start(self):
        inst = self.inst
        with open(os.path.join(HERE, "..", "..", "scripts", "first_run_tournaments.json"), encoding="utf-8") as f:
            rows = json.load(f)
        for row in rows:
            gid = row.pop("GameID")
            self.seed(gid, **row)
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site")
        p = inst.start()
        inst.wait_started(p)
        self.assertTrue(wait_for(lambda: b"Sit and Go opened (*Auto*)" in inst.log("EventLog")),
                        inst.log("ErrorLog"))
        self.assertNotIn(b"Autostart error", inst.log("ErrorLog"))
        self.assertEqual(inst.stop(p), 0)


class Receiver:
    """A local HTTP sink for the callbacks: every POST body kept."""

    def __init__(self):
        bodies = self.bodies = []

        class H(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                n = int(self.headers.get("Content-Length") or 0)
                bodies.append(self.rfile.read(n).decode("utf-8", "replace"))
                self.send_response(200)
                self.end_headers()
                self.wfile.write(b"OK")

            def log_message(self, *a):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def events(self, kind):
        return [b for b in self.bodies if "Event=" + kind in b]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class TourneyClients(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_trny_clients_e2e_")
        self.recv = Receiver()
        self.svc = served_files_e2e.Service(
            self.tmp, SitePassword="", CallbackEnable="Yes",
            CallbackURL="http://127.0.0.1:%d/cb" % self.recv.port, CallbackTourneyRegister="Yes",
            CallbackTourneyUnregister="Yes", CallbackTourneyCancel="Yes", CrashRecovery="Yes")
        self.data = self.svc.inst.data
        self.db = seed_accounts.accounts_db(self.data)
        seed_accounts.seed(self.data, [{"Player": n, "Password": "secret", "Balance": "100"}
                                       for n in ("Ann", "Bob", "Cy")])
        js = json.dumps({"GameID": "T1", "AutoStart": "Yes", "StartFull": "Yes", "Seats": "9",
                         "MaxEntrants": "9", "BuyIn": "10", "EntryFee": "1"}, separators=(",", ":"))
        sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');" % js)
        self.treg = os.path.join(self.data, "CrashProtect", "TReg-P-T1.dat")

    def tearDown(self):
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.proc.kill()
                self.svc.proc.wait(10)
            self.recv.stop()
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def steps(self, steps, timeout=2 * service_e2e.HANG):
        r = subprocess.run(["node", os.path.join(HERE, "protocol_steps.mjs"), str(self.svc.port("WSPort")),
                            json.dumps(steps)], capture_output=True, text=True, timeout=timeout, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    def register_steps(self, players, unregister=()):
        steps = []
        for n in players:
            steps += [{"open": n}, {"session": n}, {"login": n, "player": n, "password": "secret"},
                      {"send": n, "msg": {"Response": "Register", "Table": "T1", "Type": "T", "Password": "",
                                          "IgnoreTicket": "No"}},
                      {"quiet": 300}]
        steps.append({"quiet": 700})
        for n in unregister:
            steps += [{"send": n, "msg": {"Response": "Unregister", "Table": "T1", "Type": "T", "Password": ""}},
                      {"quiet": 1000}]
        return steps

    def balances(self):
        rows = sqlite(self.db, "SELECT Player, Balance FROM Players ORDER BY Player;").split()
        return {r.split("|")[0]: Decimal(r.split("|")[1] or "0") for r in rows}

    def house(self, name):
        return Decimal(sqlite(self.db, "SELECT Value FROM House WHERE Name = '%s';" % name).strip() or "0")

    def total(self):
        return sum(self.balances().values()) + sum(self.house(n) for n in MONEY_ROWS)

    def test_register_unregister_kill_and_stop(self):
        svc = self.svc
        total0 = self.total()
        svc.start()
        self.assertTrue(wait_for(lambda: b"T1 opened (*Auto*)" in svc.inst.log("EventLog")),
                        svc.inst.log("ErrorLog")[-2000:])
        out = self.steps(self.register_steps(["Ann", "Bob", "Cy"], unregister=["Cy"]))
        # The lobby's tournament list shows the sit-and-go's status.
        lobby = [json.dumps(m) for m in out["received"]["Ann"] if m.get("Command") == "TournamentLobby"]
        self.assertTrue(any("@ starts when full" in l for l in lobby), lobby)
        texts = {n: [m.get("Text", "") for m in out["received"][n] if m.get("Command") == "Message"]
                 for n in ("Ann", "Bob", "Cy")}
        for k, n in enumerate(("Ann", "Bob", "Cy")):
            self.assertIn("You are registered for T1 in position %d of 9." % (k + 1), texts[n],
                          (out["results"], [[m.get("Command") for m in out["received"][x]] for x in texts],
                           self.balances(), os.listdir(os.path.join(self.data, "CrashProtect")),
                           svc.inst.log("ErrorLog")[-1500:]))
        # The writer's last pass: the balances reach the file.
        self.assertTrue(wait_for(lambda: self.balances().get("Ann") == Decimal(89) and
                                 self.balances().get("Cy") == Decimal(100)), self.balances())
        self.assertEqual(self.balances()["Bob"], Decimal(89))
        self.assertEqual(self.house("TourneyAccount"), Decimal(20))
        self.assertEqual(self.house("EntryFeeAccount"), Decimal(2))
        self.assertEqual(self.total(), total0)
        # The tournament rewrites its file once the writer committed the bookings.
        xxd = lambda: bytes.fromhex(
            subprocess.run(["xxd", "-p", self.treg], capture_output=True, text=True).stdout.replace("\n", ""))
        # (the first line is the file's seal, recorded in Accounts.db)
        self.assertTrue(wait_for(lambda: re.fullmatch(rb"\xef\xbb\xbf\*Seal=[0-9A-F]{32}\r\nAnn=10\+1\r\nBob=10\+1\r\n",
                                                      xxd())), xxd())
        self.assertTrue(wait_for(lambda: self.recv.events("TourneyRegister") and
                                 self.recv.events("TourneyUnregister")), self.recv.bodies)

        # SIGKILL with two registered; the restart refunds the TReg file.
        svc.proc.kill()
        svc.proc.wait(10)
        svc.proc = None
        svc.start()
        self.assertTrue(wait_for(lambda: not os.path.exists(self.treg)))
        self.assertTrue(wait_for(lambda: self.balances().get("Ann") == Decimal(100) and
                                 self.balances().get("Bob") == Decimal(100)), self.balances())
        self.assertEqual(self.house("TourneyAccount"), Decimal(0))
        self.assertEqual(self.total(), total0)

        # SIGTERM with players registered: closed, each unregistered and refunded.
        self.assertTrue(wait_for(lambda: svc.inst.log("EventLog").count(b"T1 opened (*Auto*)") >= 2))
        self.steps(self.register_steps(["Ann", "Bob"]))
        self.assertTrue(wait_for(lambda: self.balances().get("Bob") == Decimal(89)), self.balances())
        svc.stop()
        events = svc.inst.log("EventLog").decode("utf-8")
        self.assertIn("T1 closed (*System*)", events)
        for n in ("Ann", "Bob"):
            self.assertIn(n + " unregisters from T1", events)
        self.assertEqual(self.balances(), {"Ann": Decimal(100), "Bob": Decimal(100), "Cy": Decimal(100)})
        self.assertEqual(self.total(), total0)
        self.assertFalse(os.path.exists(self.treg))

    def test_schedule_tick_cancels_a_short_field(self):
        """On the real minute: MinPlayers 3 with 2 registered, a start time
        recurring daily. The tick cancels the start, refunds both, tells the
        receiver, and moves the start time a day on."""
        svc = self.svc
        total0 = self.total()
        now = datetime.datetime.utcnow()
        start = (now + datetime.timedelta(minutes=2 if now.second > 40 else 1)).replace(second=0, microsecond=0)
        start_text = start.strftime("%Y-%m-%d %H:%M")
        js = json.dumps({"GameID": "T1", "AutoStart": "Yes", "StartFull": "No", "Seats": "9", "MaxEntrants": "9",
                         "BuyIn": "10", "EntryFee": "1", "MinPlayers": "3", "RecurMinutes": "1440",
                         "StartTime": start_text}, separators=(",", ":"))
        sqlite(self.data + "Tournaments.db", "REPLACE INTO Games (GameID, Settings) VALUES ('T1', '%s');" % js)
        svc.start()
        self.assertTrue(wait_for(lambda: b"T1 opened (*Auto*)" in svc.inst.log("EventLog")))
        self.steps(self.register_steps(["Ann", "Bob"]))
        self.assertTrue(wait_for(lambda: self.balances().get("Bob") == Decimal(89)), self.balances())
        self.assertTrue(wait_for(lambda: b"T1 did not meet min player requirement (2/3)" in
                                 svc.inst.log("EventLog")), svc.inst.log("EventLog")[-2000:])
        self.assertTrue(wait_for(lambda: self.recv.events("TourneyCancel")), self.recv.bodies)
        self.assertTrue(wait_for(lambda: self.balances().get("Ann") == Decimal(100) and
                                 self.balances().get("Bob") == Decimal(100)), self.balances())
        svc.stop()
        settings = json.loads(sqlite(self.data + "Tournaments.db", "SELECT Settings FROM Games WHERE GameID='T1';"))
        self.assertEqual(settings["StartTime"], (start + datetime.timedelta(days=1)).strftime("%Y-%m-%d %H:%M"))
        self.assertEqual(self.total(), total0)

    def test_kill_during_registration_keeps_the_totals(self):
        """SIGKILL at random moments of registration (DV_KILL_LOOPS times,
        3 by default, 20 for the full run): after each restart the TReg file
        is refunded and players plus house equal the seeded total."""
        svc = self.svc
        total0 = self.total()
        rng = random.Random(7)
        loops = int(os.environ.get("DV_KILL_LOOPS", "3"))
        for i in range(loops):
            svc.start()
            self.assertTrue(wait_for(lambda: b"T1 opened (*Auto*)" in svc.inst.log("EventLog")))
            node = subprocess.Popen(["node", os.path.join(HERE, "protocol_steps.mjs"), str(svc.port("WSPort")),
                                     json.dumps(self.register_steps(["Ann", "Bob", "Cy"]))],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=HERE)
            time.sleep(rng.uniform(0.2, 1.6))
            svc.proc.kill()
            svc.proc.wait(10)
            svc.proc = None
            node.kill()
            node.wait(10)
            # The restart's crash recovery refunds whatever the file held.
            svc.start()
            self.assertTrue(wait_for(lambda: not os.path.exists(self.treg)), i)
            svc.stop()
            self.assertEqual(self.total(), total0, i)
            self.assertEqual(self.balances(), {"Ann": Decimal(100), "Bob": Decimal(100), "Cy": Decimal(100)}, i)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
