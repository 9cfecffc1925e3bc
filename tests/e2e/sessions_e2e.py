#!/usr/bin/env python3
"""Player sessions end to end: DVService with the game server auto-started,
talked to by the npm `ws` client through tests/e2e/player_protocol.mjs:
MaxSessions 1 refuses a second Session with close code 4003 once a player
holds the first; a session that gets nothing else receives
{"Command":"Ping","Pong":"No"} after 20 s and not before; a lobby-chat flood
fills a player's queue at 500, drops the rest and keeps texts again as the
queue sends (the first drop no later than 500 plus the texts the queue sent
while the flood was read, which the API's ConnectionsList counts).

Sessions and sockets that hold nothing: 520 Sessions opened and closed
without a login leave nothing that refuses the next player; WebSockets that
send no Session are closed after the session deadline; with MaxWSConnections
full of players and 64 admin-path sockets without a login from another
address (of which only a few are admitted), the Administrator's console
still logs in.

A full door refuses no newcomer while strangers hold it: 40 admin-path
sockets from four addresses that never log in and reopen whenever they are
closed, and 100 player sockets from five addresses that never send a Session
holding MaxWSConnections 100, each keep nobody out: the operator's console
and a player log in every time, and the strangers that gave way were closed
with 4001.

Usage: sessions_e2e.py PATH/TO/DVService
"""
import base64
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402

PASSWORD = "console pass"
API_PASSWORD = "api pass"


def node(case, port, *more):
    if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
    return subprocess.run(["node", os.path.join(HERE, "sessions_e2e.mjs"), case, str(port), *more],
                          capture_output=True, text=True, timeout=240)


def admin_handshake(port, path=b"/admin"):
    key = base64.b64encode(os.urandom(16))
    host = b"127.0.0.1:%d" % port
    return (b"GET " + path + b" HTTP/1.1\r\nHost: " + host + b"\r\nOrigin: http://" + host +
            b"\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
            b"Sec-WebSocket-Key: " + key + b"\r\n\r\n")


def masked_text(text):
    """One masked text frame from a client."""
    data, mask = text.encode(), os.urandom(4)
    head = b"\x81" + (bytes([0x80 | len(data)]) if len(data) < 126 else b"\xfe" + len(data).to_bytes(2, "big"))
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


class Holders(threading.Thread):
    """WebSocket sockets that never speak after their handshake, `each` from
    every address of `addresses`, reopened as soon as the server closes one
    (or `pause` seconds later); with `say`, each sends that one text after its
    handshake and then nothing. Counts the close codes the server sent them
    and the sockets opened."""

    def __init__(self, port, path, addresses, each, pause=0.0, say=None):
        super().__init__(daemon=True)
        self.port, self.path, self.pause, self.say = port, path, pause, say
        self.slots = [a for a in addresses for _ in range(each)]
        self.codes = {}
        self.opened = 0
        self.stopping = threading.Event()
        self.lock = threading.Lock()

    def open(self, address):
        s = socket.socket()
        s.bind((address, 0))
        s.connect(("127.0.0.1", self.port))
        s.sendall(admin_handshake(self.port, self.path) + (masked_text(self.say) if self.say else b""))
        self.opened += 1
        return s

    def run(self):
        socks = {self.open(a): (a, b"") for a in self.slots}
        due = []  # (time, address) of the sockets to reopen
        while not self.stopping.is_set():
            now = time.monotonic()
            for _, address in [d for d in due if d[0] <= now]:
                socks[self.open(address)] = (address, b"")
            due = [d for d in due if d[0] > now]
            for s in select.select(list(socks), [], [], 0.05 if due else 0.2)[0]:
                address, got = socks[s]
                try:
                    data = s.recv(65536)
                except OSError:
                    data = b""
                got += data
                at = got.find(b"\x88\x02")
                if data and at < 0:
                    socks[s] = (address, got[-4:])
                    continue
                if at >= 0 and len(got) >= at + 4:
                    code = int.from_bytes(got[at + 2:at + 4], "big")
                    with self.lock:
                        self.codes[code] = self.codes.get(code, 0) + 1
                del socks[s]
                s.close()
                if self.pause:
                    due.append((time.monotonic() + self.pause, address))
                else:
                    socks[self.open(address)] = (address, b"")
        for s in socks:
            s.close()

    def stop(self):
        self.stopping.set()
        self.join(30)


class SessionsE2E(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_sessions_")
        self.inst = service_e2e.Instance(self.tmp)
        self.inst.first_run()
        self.proc = None

    def tearDown(self):
        try:
            if self.proc is not None and self.proc.poll() is None:
                # A clean stop: sessions dropped, threads joined, nothing leaked.
                self.assertEqual(self.inst.stop(self.proc), 0, self.inst.stderr_text()[-3000:])
        finally:
            self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_service(self, env=None, **settings):
        base = dict(AutoStart="Yes", AutoLookup="No", SiteName="Sessions E2E", SitePassword="",
                    SameOriginPolicy="No")
        base.update(settings)
        self.inst.set_settings(**base)
        self.proc = self.inst.start(env=env)
        self.inst.wait_started(self.proc, names=("DV_Service", "DV_Log", "DV_Timer", "DV_GameList", "DV_Logins"))
        return int(self.inst.reg_value("WSPort"))

    def test_max_sessions_refuses_with_4003(self):
        seed_accounts.seed(self.inst.data, [{"Player": "First", "Password": "secret"}])
        port = self.run_service(MaxSessions="1")
        r = node("maxsessions", port)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)

    def test_sessions_without_a_login_do_not_refuse_the_next_player(self):
        port = self.run_service(MaxSessions="500", MaxWSConnectionsIP="0")
        r = node("nologin", port)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)

    def test_sockets_without_a_session_are_closed(self):
        port = self.run_service(env={"DV_FRONT_DEADLINES_MS": "120000,20000,2000"}, MaxWSConnectionsIP="0")
        r = node("idle", port)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        print(r.stdout.strip())

    def test_a_console_logs_in_beside_full_limits(self):
        self.inst.set_reg("AdminHash", seed_accounts.password_hash(PASSWORD))
        port = self.run_service(MaxWSConnections="20", MaxWSConnectionsIP="0")
        # Admin-path sockets without a login from one other address: only a
        # few are admitted, the rest refused at once (4002: this address).
        refusal = b"\x88\x02" + (4002).to_bytes(2, "big")
        socks = []
        for _ in range(64):
            s = socket.socket()
            s.bind(("127.0.0.2", 0))
            s.connect(("127.0.0.1", port))
            s.sendall(admin_handshake(port))
            socks.append(s)
        got = {s: b"" for s in socks}
        refused = lambda: sum(1 for s in socks if refusal in got[s])  # noqa: E731
        deadline = time.time() + 60
        while time.time() < deadline and refused() < 64 - 8:
            for s in select.select(socks, [], [], 0.5)[0]:
                try:
                    got[s] += s.recv(65536) or b""
                except OSError:
                    pass
        self.assertEqual(refused(), 64 - 8)
        r = node("console", port, PASSWORD)
        for s in socks:
            s.close()
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)

    def test_strangers_holding_the_admin_path_keep_the_operator_out_no_more(self):
        self.inst.set_reg("AdminHash", seed_accounts.password_hash(PASSWORD))
        port = self.run_service(MaxWSConnectionsIP="0")
        holders = Holders(port, b"/admin", ["127.0.0.%d" % a for a in range(2, 6)], 10)
        holders.start()
        try:
            time.sleep(3)  # the door is full: 32 admitted, the rest refused and reopening
            r = node("operator", port, PASSWORD, "10")
        finally:
            holders.stop()
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        print(r.stdout.strip(), holders.codes)
        self.assertGreaterEqual(holders.codes.get(4001, 0), 10, holders.codes)

    def test_silent_sockets_holding_the_connection_limit_keep_no_player_out(self):
        seed_accounts.seed(self.inst.data, [{"Player": "Holder", "Password": "secret"}])
        port = self.run_service(MaxWSConnections="100", MaxWSConnectionsIP="0")
        holders = Holders(port, b"/", ["127.0.0.%d" % a for a in range(2, 7)], 20)
        holders.start()
        try:
            time.sleep(3)
            r = node("player", port, "5")
        finally:
            holders.stop()
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        print(r.stdout.strip(), holders.codes)
        self.assertGreaterEqual(holders.codes.get(4001, 0), 5, holders.codes)

    def test_queue_holds_500_and_drops_the_rest(self):
        rows = [{"Player": name, "Password": "secret"} for name in ["Victim"] + ["S%d" % k for k in range(1, 9)]]
        seed_accounts.seed(self.inst.data, rows)
        port = self.run_service(LobbyChat="Yes", ChatFloodMax="0", MaxWSConnectionsIP="0", LobbyChatSave="No",
                                EnableAPI="Yes", APIHash=seed_accounts.password_hash(API_PASSWORD))
        r = node("queue", port, self.inst.reg_value("HTTPPort"), API_PASSWORD)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        print(r.stdout.strip())

    def test_ping_after_twenty_seconds_of_silence(self):
        port = self.run_service()
        r = node("ping", port)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        print(r.stdout.strip())


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
