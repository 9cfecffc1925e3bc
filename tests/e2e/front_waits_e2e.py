#!/usr/bin/env python3
"""Nobody waits for somebody else's wait, against a real DVService: sixteen
attackers make the server wait on them (a wrong Version: the kill message's
linger; a wrong password: the wait after it), all at one moment, round after
round, while eight logged-out players keep asking; each attack round is
followed by a control round in which the same sixteen ask something answered
at once by the same path (front_waits_e2e.mjs). Every victim and every
attacker is answered in every round, and the attackers' spread (first to
last answer) does not exceed the control rounds' by half of the 300 ms that
the shortest wait worth finding would cost: a wait slept on a thread that
serves others (an event loop or a worker) puts a whole wait between the
attackers that thread serves, in every round; a loaded machine slows attack
and control rounds alike, and the best round of each is compared. The
victims' slowest answer does not exceed the control rounds' by half of the
server's own one-second wait (the linger, the wrong password's): on a
machine at a load of 60, sixteen wrong passwords' hashing alone put some
300 ms of work before the victims' logins.

Admin connections are nobody's until they log in: 1,000 admin-path
WebSockets from one address are admitted only up to the admin quota of one
address, 4, below MaxWSConnectionsIP (the rest closed with code 4002, as
player connections are), and those admitted are closed when they have not
logged in within a minute.

A console downloads a PlayerData.db of tens of MB and stops reading it in
the middle, the server's send held by the full socket, while eight players
log in: every login (which reads the player's settings from that store)
ends while the download is held, and the file that arrives once read to the
end is a whole SQLite database with the rows of the moment the download
began.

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

ROUNDS = 6
# The excess of the best attack round over the best control round stays below
# half of the shortest wait on a serving thread this must catch (300 ms) for
# the attackers' spread, and below half of the server's one-second wait for
# the victims' slowest answer (it also carries the attack's CPU work).
BOUND_MS = {"spread": 150, "victimsWorst": 500}
# A bound on waiting that only a hung server reaches.
HANG_S = 180


def node(*args):
    if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
    return subprocess.run(["node", os.path.join(HERE, "front_waits_e2e.mjs")] + [str(a) for a in args],
                          capture_output=True, text=True, timeout=900)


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
        r = node(case, self.port, ROUNDS)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout + str(self.inst.stderr_text()[-3000:]))
        rounds = json.loads(r.stdout.strip().splitlines()[-1])
        for kind in ("attack", "control"):
            print(case, kind, [(x["spread"], x["victimsWorst"], x["ms"]) for x in rounds[kind]], file=sys.stderr)
        # They keep getting answers: every victim in every round.
        for x in rounds["attack"] + rounds["control"]:
            self.assertEqual(len(x["victimAnswers"]), 8, x)
            self.assertGreater(min(x["victimAnswers"]), 0, x)
        best = {k: {m: min(x[m] for x in rounds[k]) for m in ("spread", "victimsWorst")} for k in rounds}
        print(case, "best attack", best["attack"], "best control", best["control"], file=sys.stderr)
        for m, bound in BOUND_MS.items():
            self.assertLess(best["attack"][m] - best["control"][m], bound, (m, best, rounds))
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
        deadline = time.time() + HANG_S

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
        # Never logged in: closed after the login's minute (the bound is one
        # only a hang reaches, not a measurement), and their threads are gone.
        closed = set()
        deadline = time.time() + 60 + HANG_S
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
        self.assertTrue(service_e2e.wait_for(lambda: thread_count(self.proc.pid) <= base_threads + 2, timeout=HANG_S),
                        (thread_count(self.proc.pid), base_threads))
        # The log thread writes in batches.
        self.assertTrue(service_e2e.wait_for(
            lambda: self.inst.log("EventLog").count(b"closed: no login within 60 seconds") >= len(admitted),
            timeout=HANG_S))


def http_get_held(port, path, hold_after):
    """A GET whose reader stops after `hold_after` bytes of the body: the
    socket's small receive buffer fills and the server's send waits on it.
    Answers (socket, body so far, Content-Length)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=HANG_S)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
    s.sendall(b"GET /" + path.lstrip("/").encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    got = b""
    while b"\r\n\r\n" not in got:
        chunk = s.recv(65536)
        if not chunk:
            raise AssertionError("no answer head: %r" % got[:200])
        got += chunk
    head, _, rest = got.partition(b"\r\n\r\n")
    body = bytearray(rest)
    assert head.startswith(b"HTTP/1.1 200"), head[:200]
    length = int([l.split(b":", 1)[1] for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0])
    while len(body) < hold_after:
        chunk = s.recv(65536)
        if not chunk:
            break
        body += chunk
    return s, body, length


class SlowDownload(unittest.TestCase):
    NOTES = 40000  # about 45 MB of PlayerData.db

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

    def test_players_log_in_during_a_held_download_of_their_store(self):
        data = self.svc.inst.data
        args = json.dumps(dict(password=PASSWORD, data=data + "/"))
        node_proc = subprocess.Popen(["node", os.path.join(HERE, "front_waits_e2e.mjs"), "download",
                                      str(self.svc.port("WSPort")), "0", args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        out_file = os.path.join(self.tmp, "download.db")
        sock = None
        try:
            first = node_proc.stdout.readline()
            href = (json.loads(first or "null") or self.fail(node_proc.stderr.read()))["href"]
            # The download is under way and held in its middle: this reader
            # takes 1 MB and no more until the logins are done.
            sock, body, length = http_get_held(self.svc.port("HTTPPort"), href, 1 << 20)
            self.assertGreater(length, 4 * len(body), (length, len(body)))
            node_proc.stdin.write("go\n")
            node_proc.stdin.flush()
            logins = json.loads(node_proc.stdout.readline() or "null") or self.fail(node_proc.stderr.read())
            # Every login ended while the server still had most of the file
            # to send and could send none of it.
            self.assertEqual(len(logins["logins"]), 8, logins)
            while True:
                chunk = sock.recv(1 << 16)
                if not chunk:
                    break
                body += chunk
            self.assertEqual(len(body), length)
            body = bytes(body)
            with open(out_file, "wb") as f:
                f.write(body)
            node_proc.stdin.write("done\n")
            node_proc.stdin.flush()
            self.assertEqual(node_proc.wait(timeout=HANG_S), 0, node_proc.stderr.read())
        finally:
            if sock:
                sock.close()
            if node_proc.poll() is None:
                node_proc.kill()
                node_proc.wait()
            for f in (node_proc.stdin, node_proc.stdout, node_proc.stderr):
                f.close()
        print("download of %d bytes held after 1 MB; logins %s ms" % (length, logins["logins"]), file=sys.stderr)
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
