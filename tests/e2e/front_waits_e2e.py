#!/usr/bin/env python3
"""Nobody waits for somebody else's wait, against a real DVService: eight
logged-out players time LoginRequest -> LoginSalt alone and then beside 16
sockets that each make the server wait on them (a wrong Version: the kill
message's linger; a wrong password: the wait after it). The figures are
printed; the players keep getting answers, their p90 under attack within a
deadline far below the wait of queueing behind the attackers.

Admin connections are nobody's until they log in: 1,000 admin-path
WebSockets from one address are admitted only up to the admin quota of one
address, 4, below MaxWSConnectionsIP (the rest closed with code 4002, as
player connections are), and those admitted are closed when they have not
logged in within a minute.

A console downloads a PlayerData.db of tens of MB slowly (curl
--limit-rate) while eight players log in: every login (which reads the
player's settings from that store) ends well within the download, and the
file that arrives is a whole SQLite database with the rows of the moment
the download began.

Usage: front_waits_e2e.py PATH/TO/DVService
"""
import base64
import json
import os
import resource
import select
import socket
import sqlite3
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from admin_e2e import PASSWORD, AdminService  # noqa: E402

SECONDS = 6
# The victims' round trips are speed figures, printed and not judged; the
# check is a deadline far from the fault on both sides. Sixteen attackers
# each hold a second's wait after every try: were those waits on a thread
# the victims' requests share, a victim's request would queue behind them
# all, some 16 s; on its own thread it takes milliseconds, and a loaded
# two-core machine running the sanitizer build still answers in under two
# seconds.
DEADLINE_MS = 8000


def node(*args):
    if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
    return subprocess.run(["node", os.path.join(HERE, "front_waits_e2e.mjs")] + [str(a) for a in args],
                          capture_output=True, text=True, timeout=240)


class ServiceCase(unittest.TestCase):
    """A DVService with the game server started and these settings; its WSPort."""

    def start_service(self, accounts=(), **settings):
        self.tmp = tempfile.mkdtemp(prefix="dv_waits_")
        self.inst = service_e2e.Instance(self.tmp)
        self.inst.first_run()
        seed_accounts.seed(self.inst.data, [dict(Player=p, Password="secret") for p in accounts])
        self.inst.set_settings(AutoStart="Yes", AutoLookup="No", SiteName="Waits E2E", SitePassword="",
                               SameOriginPolicy="No", **settings)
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


class FrontWaitsE2E(ServiceCase):
    def setUp(self):
        self.start_service(accounts=("Victim", "Target"), BadPasswordMax="0", MaxWSConnectionsIP="0")

    def check(self, case):
        r = node(case, self.port, SECONDS)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout + str(self.inst.stderr_text()[-3000:]))
        figures = json.loads(r.stdout.strip().splitlines()[-1])
        quiet, attack = figures["quiet"], figures["attack"]
        print(case, figures, file=sys.stderr)
        self.assertGreater(quiet["n"], 0)
        self.assertGreater(attack["n"], 0)
        self.assertLessEqual(attack["p90"], DEADLINE_MS, figures)
        # The attack ended nothing: the service is still there.
        self.assertIsNone(self.proc.poll(), self.inst.stderr_text()[-3000:])

    def test_wrong_versions_cost_only_their_own_sockets(self):
        self.check("versions")

    def test_wrong_passwords_cost_only_their_own_sessions(self):
        self.check("passwords")


def ws_handshake(port, path):
    key = base64.b64encode(os.urandom(16))
    host = b"127.0.0.1:%d" % port
    return (b"GET " + path + b" HTTP/1.1\r\nHost: " + host + b"\r\nOrigin: http://" + host +
            b"\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
            b"Sec-WebSocket-Key: " + key + b"\r\n\r\n")


def thread_count(pid):
    return len(os.listdir("/proc/%d/task" % pid))


class AdminAdmission(ServiceCase):
    SOCKETS = 1000
    ADMITTED = 8  # the admin connections one address may hold before a login

    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        self.start_service(MaxWSConnections="100", MaxWSConnectionsIP="20")

    def test_admin_websockets_count_at_the_limits_and_must_log_in(self):
        base_threads = thread_count(self.proc.pid)
        refusal = b"\x88\x02" + (4002).to_bytes(2, "big")
        socks = []
        for _ in range(self.SOCKETS):
            s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            s.sendall(ws_handshake(self.port, b"/admin"))
            socks.append(s)
        got = {s: b"" for s in socks}
        ended = set()
        deadline = time.time() + 60

        def refused(s):
            return refusal in got[s]

        # Every refusal comes within a generous deadline; the admitted stay open.
        while time.time() < deadline and sum(1 for s in socks if refused(s) or s in ended) < self.SOCKETS - self.ADMITTED:
            readable, _, _ = select.select([s for s in socks if s not in ended], [], [], 0.5)
            for s in readable:
                try:
                    chunk = s.recv(65536)
                except OSError:
                    chunk = b""
                if chunk:
                    got[s] += chunk
                else:
                    ended.add(s)
        refused_n = sum(1 for s in socks if refused(s))
        self.assertEqual(refused_n, self.SOCKETS - self.ADMITTED, "refused %d, ended %d" % (refused_n, len(ended)))
        admitted = [s for s in socks if not refused(s)]
        self.assertEqual(len(admitted), self.ADMITTED)
        for s in admitted:
            self.assertTrue(got[s].startswith(b"HTTP/1.1 101"), got[s][:200])
            self.assertNotIn(s, ended)
        for s in socks:
            if refused(s):
                s.close()
        # Never logged in: closed after the login's minute (a deadline for
        # a loaded machine, not a measurement), and their threads are gone.
        closed = set()
        deadline = time.time() + 150
        while time.time() < deadline and len(closed) < len(admitted):
            readable, _, _ = select.select([s for s in admitted if s not in closed], [], [], 1.0)
            for s in readable:
                try:
                    chunk = s.recv(65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    closed.add(s)
        self.assertEqual(len(closed), len(admitted))
        for s in admitted:
            s.close()
        self.assertTrue(service_e2e.wait_for(lambda: thread_count(self.proc.pid) <= base_threads + 2, timeout=30),
                        (thread_count(self.proc.pid), base_threads))
        # The log thread writes in batches.
        self.assertTrue(service_e2e.wait_for(
            lambda: self.inst.log("EventLog").count(b"closed: no login within 60 seconds") >= len(admitted),
            timeout=30))


class SlowDownload(unittest.TestCase):
    NOTES = 40000  # about 45 MB of PlayerData.db
    RATE = "3M"    # bytes a second: the download lasts about 15 s

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_download_")
        self.svc = AdminService(self.tmp)
        data = self.svc.inst.data
        db = sqlite3.connect(os.path.join(data, "PlayerData.db"))
        with db:
            db.executemany("INSERT INTO Notes (Author, Subject, Color, Chat, Note) VALUES (?, ?, '1', 'Yes', ?)",
                           (("Writer%d" % (i % 50), "S%06d" % i, os.urandom(512).hex()) for i in range(self.NOTES)))
        db.close()
        seed_accounts.seed(data, [dict(Player="P%d" % k, Password="secret") for k in range(1, 9)])
        self.svc.inst.set_settings(SameOriginPolicy="No", SitePassword="")
        self.svc.start()

    def tearDown(self):
        try:
            self.svc.stop()
        finally:
            self.svc.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_players_log_in_during_a_slow_download_of_their_store(self):
        data = self.svc.inst.data
        args = json.dumps(dict(password=PASSWORD, data=data + "/"))
        node_proc = subprocess.Popen(["node", os.path.join(HERE, "front_waits_e2e.mjs"), "download",
                                      str(self.svc.port("WSPort")), "0", args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        out_file = os.path.join(self.tmp, "download.db")
        dl = None
        try:
            first = node_proc.stdout.readline()
            href = (json.loads(first or "null") or self.fail(node_proc.stderr.read()))["href"]
            started = time.time()
            dl = subprocess.Popen(["curl", "-sS", "--limit-rate", self.RATE, "-o", out_file,
                                   self.svc.url("/" + href.lstrip("/"))], stderr=subprocess.PIPE)
            time.sleep(1.0)  # the transfer is under way
            node_proc.stdin.write("go\n")
            node_proc.stdin.flush()
            logins = json.loads(node_proc.stdout.readline() or "null") or self.fail(node_proc.stderr.read())
            logged_in = time.time()
            self.assertIsNone(dl.poll(), "the download ended before the logins did")
            self.assertEqual(dl.wait(timeout=180), 0, dl.stderr.read())
            took = time.time() - started
            node_proc.stdin.write("done\n")
            node_proc.stdin.flush()
            self.assertEqual(node_proc.wait(timeout=30), 0, node_proc.stderr.read())
        finally:
            if node_proc.poll() is None:
                node_proc.kill()
                node_proc.wait()
            for f in (node_proc.stdin, node_proc.stdout, node_proc.stderr, dl.stderr if dl else None):
                if f:
                    f.close()
        print("download %.1f s, logins %s ms, all in by %.1f s" % (took, logins["logins"], logged_in - started),
              file=sys.stderr)
        # Generous for a loaded machine, and far below the download's time.
        self.assertLess(max(logins["logins"]), 5000, logins)
        self.assertGreater(took, 10)
        db = sqlite3.connect(out_file)
        try:
            # one plain file, whatever form the store keeps on the server
            self.assertEqual(db.execute("PRAGMA journal_mode").fetchone()[0], "delete")
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            self.assertEqual(db.execute("SELECT COUNT(*) FROM Notes").fetchone()[0], self.NOTES)
        finally:
            db.close()
        self.assertTrue(self.svc.logged("EventLog", "Administrator downloaded .*PlayerData.db"))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
