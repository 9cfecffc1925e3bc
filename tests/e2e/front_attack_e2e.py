#!/usr/bin/env python3
"""Replays, against a real DVService, what attacking the front from outside
found, and checks each is answered as it should be and leaves nothing behind:

- bodies: a 16 MB body on a path that takes none, and on the player form, is
  refused with 413 before it is read; many such connections at once add no
  lasting memory;
- smuggling: a Transfer-Encoding not ending in chunked is 400 and closes the
  connection, so its body is never answered as a request of its own;
- the interim 100-continue answer, and "Connection: keep-alive" to HTTP/1.0;
- slow clients: a request whose header or body, and a WebSocket frame, come
  a byte at a time (each byte well within the per-read time-out) are ended
  by the whole-request and whole-frame deadlines, shortened for this run
  with DV_FRONT_DEADLINES_MS, while the client is still sending;
- admission: a connection for an admin path counts at the limits like any
  other, from before any login (MaxHTTPConnectionsIP 1); a
  WebSocket connection is an admin one by its request line alone, so a
  header line starting "GET /admin" exempts nobody (MaxWSConnectionsIP 2);
- error texts carrying client input (/avatar?Player=<60 KB>) are cut, and
  every one of a burst reaches the error log file;
- descriptors: the soft open-file limit is the hard one; with the limit
  lowered just past what the service holds, a flood of connections is cut
  at the reserve kept for the stores and logs: the extra ones are closed at
  once (the plain HTTP listener answers its 429), the service answers again
  once the flood ends, and the error log is written all along;
then the process's threads and descriptors return to their baseline, and a
second round of the attacks adds next to no resident memory.

Usage: front_attack_e2e.py PATH/TO/DVService
"""
import base64
import os
import resource
import select
import socket
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import service_e2e  # noqa: E402


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def fd_count(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def thread_count(pid):
    return len(os.listdir("/proc/%d/task" % pid))


# The whole-request and whole-frame deadlines of this run, and the pace of a
# slow client: a byte every DRIBBLE_S, far within the per-read time-outs
# (60 s HTTP, 10 s WebSocket), so only the deadlines can end it; a slow
# client sends for five deadlines, so a loaded machine ends it in time.
DEADLINE_MS = 4000
DRIBBLE_S = 0.2
# A bound on waiting that only a hung server reaches.
HANG_S = 180


def dribble(s, head, slow):
    """Sends head at once, then slow a byte at a time. True when the server
    closed the connection before the last byte was due."""
    try:
        s.sendall(head)
        for b in slow:
            r, _, _ = select.select([s], [], [], DRIBBLE_S)
            if r and not s.recv(4096):
                return True
            s.sendall(bytes([b]))
        return False
    except OSError:  # reset or broken pipe: closed by the server
        return True
    finally:
        s.close()


def ws_text(payload):
    """A masked WebSocket text frame (payload under 126 bytes)."""
    key = os.urandom(4)
    return bytes([0x81, 0x80 | len(payload)]) + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


def ws_handshake(port, path, extra=b""):
    key = base64.b64encode(os.urandom(16))
    host = b"127.0.0.1:%d" % port
    return (b"GET " + path + b" HTTP/1.1\r\nHost: " + host + b"\r\nOrigin: http://" + host +
            b"\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
            b"Sec-WebSocket-Key: " + key + b"\r\n" + extra + b"\r\n")


class FrontAttack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="dv-attack-")
        cls.inst = service_e2e.Instance(cls.tmp)
        p = cls.inst.start()  # the first start writes System.db
        cls.inst.wait_started(p)
        cls.inst.stop(p)
        cls.inst.set_settings(KeepAlive="Yes", MaxHTTPConnectionsIP="1", AutoStart="Yes",
                              SiteName="Attack Test")
        cls.inst.set_settings(MaxWSConnectionsIP="2")
        cls.proc = cls.inst.start(env={"DV_FRONT_DEADLINES_MS": "%d,%d" % (DEADLINE_MS, DEADLINE_MS)})
        cls.inst.wait_started(cls.proc)
        cls.port = int(cls.inst.reg_value("HTTPPort"))
        cls.ws_port = int(cls.inst.reg_value("WSPort"))
        ok = service_e2e.wait_for(lambda: cls.ask(b"GET /image?Name=none HTTP/1.1\r\nHost: x\r\n\r\n")
                                  .startswith(b"HTTP/1.1 404"), timeout=HANG_S)
        assert ok, "the game server did not come up"
        time.sleep(1.0)
        cls.base = (rss_kb(cls.proc.pid), thread_count(cls.proc.pid), fd_count(cls.proc.pid))

    @classmethod
    def tearDownClass(cls):
        cls.inst.stop(cls.proc)
        import shutil
        shutil.rmtree(cls.tmp, ignore_errors=True)

    next_source = 0

    @classmethod
    def connect(cls, same_source=False, port=None, source=None):
        # Each connection from its own loopback source address, since the
        # per-address limit is 1 here (the admission cases use one address).
        if not same_source and source is None:
            FrontAttack.next_source += 1
        n = FrontAttack.next_source
        src = source or ("127.0.0.1" if same_source else "127.1.%d.%d" % (n // 250, n % 250 + 1))
        return socket.create_connection(("127.0.0.1", port or cls.port), timeout=10, source_address=(src, 0))

    @classmethod
    def ask(cls, data, s=None, wait=HANG_S):
        own = s is None
        try:
            if own:
                s = cls.connect()
            s.sendall(data)
            s.settimeout(wait)
            out = b""
            while True:
                try:
                    chunk = s.recv(65536)
                except socket.timeout:
                    break
                if not chunk:
                    break
                out += chunk
                if b"\r\n\r\n" in out and (own is False or cls.complete(out)):
                    break
            return out
        except OSError:
            return b""
        finally:
            if own and s is not None:
                s.close()

    @staticmethod
    def complete(out):
        # A whole answer with a length need not wait for the connection to
        # be kept alive and time out.
        head, _, body = out.partition(b"\r\n\r\n")
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                return len(body) >= int(line.split(b":")[1])
        return False

    def test_bodies_are_refused_before_they_are_read(self):
        socks = []
        for i in range(30):
            for path in (b"/image", b"/"):
                s = self.connect()
                s.sendall(b"POST " + path + b" HTTP/1.1\r\nHost: x\r\nContent-Length: 16000000\r\n\r\n" +
                          b"x" * 65536)
                socks.append(s)
        for s in socks:
            s.settimeout(HANG_S)
            head = s.recv(64)
            self.assertTrue(head.startswith(b"HTTP/1.1 413"), head)
            s.close()

    def test_smuggled_request_is_never_answered(self):
        out = self.ask(b"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n"
                       b"GET /image?Name=none HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertTrue(out.startswith(b"HTTP/1.1 400"), out)
        self.assertEqual(out.count(b"HTTP/1.1 "), 1, out)

    def test_interim_answer_and_http10_keep_alive(self):
        s = self.connect()
        s.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n")
        s.settimeout(HANG_S)
        self.assertTrue(s.recv(1024).startswith(b"HTTP/1.1 100 Continue\r\n\r\n"))
        s.close()
        out = self.ask(b"GET /image?Name=none HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
        self.assertIn(b"Connection: keep-alive\r\n", out)

    def test_admin_paths_count_at_the_http_limits(self):
        player = self.connect(same_source=True)  # holds the one HTTP connection of this address
        player.sendall(b"GET /image?Name=none HTTP/1.1\r\nHost: x\r\n\r\n")
        player.settimeout(HANG_S)
        self.assertTrue(player.recv(4096).startswith(b"HTTP/1.1 404"))
        admin = self.connect(same_source=True)
        admin.sendall(b"GET /admin HTTP/1.1\r\nHost: x\r\n\r\n")
        admin.settimeout(HANG_S)
        first = admin.recv(65536)
        self.assertTrue(first.startswith(b"HTTP/1.1 429"), first)
        admin.close()
        player.close()
        # With the address's connection gone, the admin page is served.
        def served():
            s = self.connect(same_source=True)
            s.sendall(b"GET /admin HTTP/1.1\r\nHost: x\r\n\r\n")
            s.settimeout(HANG_S)
            try:
                return s.recv(65536).startswith(b"HTTP/1.1 200")
            finally:
                s.close()
        self.assertTrue(service_e2e.wait_for(served, timeout=HANG_S, step=0.3))

    def test_slow_clients_are_ended_by_the_deadlines(self):
        # Three slow clients at once, each sending far longer than a deadline.
        slow = b"x" * int(5 * DEADLINE_MS / 1000 / DRIBBLE_S)
        ws = self.connect(port=self.ws_port)
        ws.sendall(ws_handshake(self.ws_port, b"/"))
        ws.settimeout(HANG_S)
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = ws.recv(4096)
            self.assertTrue(chunk, answer)
            answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 101"), answer)
        cases = {
            "header": (self.connect(), b"GET /image?Name=none HTTP/1.1\r\nHost: x\r\nX-Slow: ", slow),
            "body": (self.connect(), b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % len(slow),
                     slow),
            # A masked text frame of len(slow) bytes: its head at once, the rest slowly.
            "frame": (ws, bytes([0x81, 0x80 | len(slow), 1, 2, 3, 4]), slow),
        }
        ended = {}
        threads = [threading.Thread(target=lambda k=k, c=c: ended.__setitem__(k, dribble(*c)))
                   for k, c in cases.items()]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(ended, {"header": True, "body": True, "frame": True})

    def test_a_header_line_never_makes_a_websocket_admin(self):
        # MaxWSConnectionsIP is 2: of four connections from one address, two
        # are refused with close code 4002, whatever a later header line says
        # (which two depends on the order their threads reach admission).
        close = b"\x88\x02" + (4002).to_bytes(2, "big")
        socks = []
        for i in range(4):
            s = self.connect(port=self.ws_port, source="127.2.0.1")
            s.sendall(ws_handshake(self.ws_port, b"/", b"GET /admin HTTP/1.1\r\n"))
            socks.append(s)
        answers = [b""] * len(socks)
        deadline = time.time() + HANG_S
        # Read until two refusals came, then a little longer for a third.
        while time.time() < deadline and sum(close in a for a in answers) < 2:
            readable, _, _ = select.select(socks, [], [], 0.2)
            for s in readable:
                i = socks.index(s)
                try:
                    chunk = s.recv(4096)
                except OSError:
                    chunk = b""
                answers[i] += chunk or b"\0"  # a close without a frame would show as no refusal
        time.sleep(0.3)
        for i, s in enumerate(socks):
            s.setblocking(False)
            try:
                answers[i] += s.recv(4096)
            except OSError:
                pass
            s.close()
        for out in answers:
            self.assertTrue(out.startswith(b"HTTP/1.1 101"), out)
        self.assertEqual(sorted(close in out for out in answers), [False, False, True, True], answers)

    def test_error_texts_are_cut_and_none_is_lost(self):
        for i in range(60):
            name = ("P%03d" % i) + "A" * 60000
            out = self.ask(("GET /avatar?Player=%s HTTP/1.1\r\nHost: x\r\n\r\n" % name).encode())
            self.assertTrue(out.startswith(b"HTTP/1.1 404"), out[:40])
        def logged():  # the log thread writes once a second
            return [l for l in self.inst.log("ErrorLog").split(b"\r\n") if b"Custom avatar error" in l]
        service_e2e.wait_for(lambda: len(logged()) >= 60, timeout=HANG_S)
        lines = logged()
        self.assertEqual(len(lines), 60)
        self.assertTrue(all(len(l) < 2200 for l in lines), max(len(l) for l in lines))

    def test_descriptors_past_the_reserve_are_refused_and_the_log_still_written(self):
        pid = self.proc.pid
        held = fd_count(pid)
        # The service's reserve for a limit; the limit taken is the first
        # whose connection share leaves room for 60 connections beyond what
        # the service holds, so the flood below runs into the reserve.
        def reserve(limit):
            return min(max(256, limit // 20), limit // 2)
        limit = held + 60
        while limit - reserve(limit) < held + 60:
            limit += 1
        saved = resource.prlimit(pid, resource.RLIMIT_NOFILE)
        flood = []
        try:
            # Only the soft limit (the one that counts) is lowered: the hard
            # one could not be raised back.
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (limit, saved[1]))
            # Each flood connection opens a player session at once: the ones
            # the service takes hold their descriptors until this test closes
            # them (no deadline ends a session), so the probe below meets the
            # reserve however late a loaded machine brings it.
            hello = ws_text(b'{"Response":"Session","PC":"flood","Version":"7.19","Language":"0",'
                            b'"SitePassword":"","PNum":"1"}')
            def flood_one():
                s = self.connect(port=self.ws_port)
                try:
                    s.sendall(ws_handshake(self.ws_port, b"/") + hello)
                except OSError:
                    pass  # already closed: one past the share
                flood.append(s)
                return s

            for i in range(120):
                flood_one()
            # Every flood connection is either taken (its handshake answered)
            # or closed at once, past the share: waited for one by one, with
            # a bound only a hang reaches.
            def taken(s):
                got = b""
                while not got.startswith(b"HTTP/1.1 101"):
                    r, _, _ = select.select([s], [], [], HANG_S)
                    self.assertTrue(r, "a flood connection neither answered nor closed: %r" % got[:80])
                    try:
                        chunk = s.recv(4096)
                    except OSError:
                        return False
                    if not chunk:
                        return False
                    got += chunk
                return True

            closed = sum(1 for s in flood if not taken(s))
            self.assertGreater(closed, 30)
            self.assertLess(closed, 120)
            self.assertLessEqual(fd_count(pid), limit - reserve(limit) + 8)

            # The plain HTTP listener says why (unasked: the answer comes at
            # once, before any request is read). A descriptor below the reserve
            # that the service held for a moment during the flood (a log or
            # store file) may be free again when the probe comes: the probe is
            # then taken like any connection, answered nothing and closed at
            # its request deadline. A flood connection then takes that
            # descriptor for good, and the probe is made again: each try fills
            # one such hole, and the table is full below the reserve once
            # none is left.
            def probe():
                out = b""
                with self.connect() as s:
                    s.settimeout(HANG_S)
                    try:
                        while True:
                            chunk = s.recv(4096)
                            if not chunk:
                                break
                            out += chunk
                    except OSError:
                        pass
                return out

            out = probe()
            holes = 0
            while not out and holes < 20:
                holes += 1
                taken(flood_one())
                out = probe()
            print("descriptors freed below the reserve during the flood: %d" % holes, file=sys.stderr)
            self.assertTrue(out.startswith(b"HTTP/1.1 429 Too Many Requests"), out[:80])
            self.assertIn(b"Exceeded Max HTTP Connections", out)
            # The log thread still gets its file, with one line for the lot.
            mark = b"Connections refused: open files down to the reserve of %d kept from the limit of %d" % (
                reserve(limit), limit)
            self.assertTrue(service_e2e.wait_for(lambda: mark in self.inst.log("ErrorLog"), timeout=HANG_S))
            self.assertEqual(self.inst.log("ErrorLog").count(mark), 1)
        finally:
            for s in flood:
                s.close()
            resource.prlimit(pid, resource.RLIMIT_NOFILE, saved)
        # Responsive again once the flood is gone.
        self.assertTrue(service_e2e.wait_for(
            lambda: self.ask(b"GET /image?Name=none HTTP/1.1\r\nHost: x\r\n\r\n").startswith(b"HTTP/1.1 404"),
            timeout=HANG_S))

    def test_open_file_limit_is_the_hard_one(self):
        with open("/proc/%d/limits" % self.proc.pid) as f:
            row = [l for l in f if l.startswith("Max open files")][0].split()
        self.assertEqual(row[3], row[4], row)

    def test_zz_resources_return_to_their_baseline(self):
        rss, threads, fds = self.base
        ok = service_e2e.wait_for(lambda: thread_count(self.proc.pid) <= threads + 1 and
                                  fd_count(self.proc.pid) <= fds + 1, timeout=HANG_S)
        self.assertTrue(ok, (thread_count(self.proc.pid), threads, fd_count(self.proc.pid), fds))
        # The allocator keeps what the first round of attacks made it take
        # (far more so under AddressSanitizer), so growth from the start is
        # no measure of a leak; a second round on top of the first is: what
        # is kept is reused, and only what leaks grows again.
        first = rss_kb(self.proc.pid)
        self.test_bodies_are_refused_before_they_are_read()
        for i in range(60):
            self.ask(("GET /avatar?Player=%s HTTP/1.1\r\nHost: x\r\n\r\n" % ("Q" * 60000)).encode())
        ok = service_e2e.wait_for(lambda: fd_count(self.proc.pid) <= fds + 1, timeout=HANG_S)
        self.assertTrue(ok, (fd_count(self.proc.pid), fds))
        again = rss_kb(self.proc.pid)
        print("resident memory: %d KB at start, %d KB after the attacks, %d KB after a second round"
              % (rss, first, again), file=sys.stderr)
        with open("/proc/%d/maps" % self.proc.pid) as f:
            sanitized = "libasan" in f.read()
        if not sanitized:  # AddressSanitizer's allocator keeps freed memory
            self.assertLess(again - first, 24 * 1024)

if __name__ == "__main__":
    service_e2e.DVSERVICE = sys.argv.pop(1)
    unittest.main(verbosity=2)
