#!/usr/bin/env python3
"""End-to-end checks of the browser client's protocol layer in headless
Chromium (playwright-core, /usr/bin/chromium), driven by
client_protocol_browser.mjs:

- against the scripted server (scripted_ws_server.mjs: the page, the joined
  client script and the player protocol spoken by npm `ws`): login frames and
  the stored NextHash, login by session key with the page's tables, Ping and
  Pong, StartNow under "response", masked cards from the vectors, a frame of
  invalid JSON, close code 4002 before the lobby, reconnecting through a relay
  that is cut (retries after 1 s, then every 10 s), and the dispatcher's speed;
- against a real DVService: the first frame is Session; a second tab over
  MaxWSConnectionsIP 1 gets 4002 and does not retry; and, once the server
  answers the player protocol, login with the NextHash stored (sqlite3), login
  by ?SessionKey=, the page's tables, reconnect through a relay and StartNow.
  Those skip, saying why, while the server does not answer Session.

A missing chromium fails: these tests are the client's proof.
Usage: client_protocol_e2e.py PATH/TO/DVService
"""
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import service_e2e  # noqa: E402
import served_files_e2e  # noqa: E402

BROWSER = os.path.join(HERE, "client_protocol_browser.mjs")
VECTORS = os.path.join(HERE, "..", "..", "server", "web", "client", "tests", "masked_vectors.json")


def sha(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest().upper()


def ensure_browser():
    if not os.path.exists("/usr/bin/chromium"):
        raise AssertionError("chromium is not installed (scripts/install-deps.sh installs it)")
    if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)


def start(scenario, url=None, env=None):
    args = ["node", BROWSER, scenario] + ([url] if url else [])
    return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=dict(os.environ, **(env or {})))


def finish(proc, timeout=900):
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    lines = [line for line in out.splitlines() if line.startswith("{")]
    if proc.returncode != 0 or not lines:
        raise AssertionError("browser run failed (%s): %s %s" % (proc.returncode, out[-2000:], err[-2000:]))
    return json.loads(lines[-1])


def sent(socket):
    return [json.loads(f["payload"]) for f in socket["sent"]]


def received(socket):
    out = []
    for f in socket["received"]:
        try:
            out.append(json.loads(f["payload"]))
        except ValueError:
            out.append({"raw": f["payload"]})
    return out


class ScriptedServerTest(unittest.TestCase):
    """The client against the scripted server: every scenario runs once, the long ones side by side."""

    @classmethod
    def setUpClass(cls):
        ensure_browser()
        cls.results = {}
        long_runs = {name: start(name) for name in ("reconnect", "close_4002")}
        for name in ("login", "session_key_tables", "ping_startnow", "masked", "bad_json", "perf"):
            cls.results[name] = finish(start(name))
        for name, proc in long_runs.items():
            cls.results[name] = finish(proc)

    def result(self, name):
        r = self.results[name]
        self.assertEqual(r["errors"], [], name)
        return r

    def test_login_frames_and_the_stored_next_hash(self):
        r = self.result("login")
        frames = sent(r["sockets"][0])
        self.assertEqual([f["Response"] for f in frames], ["Session", "LoginRequest", "Login"])
        first = frames[0]
        self.assertEqual((first["PNum"], first["ID"], first["Version"]), (1, "", "7.19"))
        self.assertRegex(first["PC"], r"^[0-9A-F]{8}$")
        self.assertEqual([f["PNum"] for f in frames], [1, 2, 3])
        login = frames[2]
        self.assertEqual(login["Hash"], sha("s3cr\u00e9t" + "1A2B3C4D"))
        self.assertRegex(login["NextHash"], r"^[0-9A-F]{8}-[0-9A-F]{64}$")
        salt, digest = login["NextHash"].split("-")
        self.assertEqual(digest, sha(sha("s3cr\u00e9t" + salt)))
        self.assertEqual(r["stored"], login["NextHash"])
        self.assertEqual(r["state"]["eSeed"], login["NextHash"])
        self.assertTrue(r["state"]["loggedIn"])

    def test_session_key_login_opens_the_page_tables(self):
        r = self.result("session_key_tables")
        frames = sent(r["sockets"][0])
        self.assertEqual(frames[1], {"Response": "Login", "ID": "0000002A", "PNum": 2, "Player": "bob",
                                     "SessionKey": "KEY42"})
        self.assertEqual([(f["Response"], f["Table"], f["Type"], f["Seat"]) for f in frames[2:-1]],
                         [("OpenTable", "A", "R", 0), ("OpenTable", "B", "R", 0)])
        self.assertEqual(frames[-1]["Response"], "Pong")  # the server's later Ping: nothing came between
        self.assertEqual(r["state"]["eSeed"], "KEY42")

    def test_ping_and_start_now(self):
        r = self.result("ping_startnow")
        frames = [f for f in r["serverFrames"]]
        names = [f.get("Response", f.get("response")) for f in frames]
        self.assertEqual(names, ["Session", "Pong", "StartNow"])  # one Pong: "No" got no answer
        start_now = frames[2]
        self.assertNotIn("Response", start_now)
        self.assertEqual((start_now["response"], start_now["Table"], start_now["Checked"], start_now["PNum"]),
                         ("StartNow", "Sunday", "Yes", 3))

    def test_masked_cards_from_the_vectors(self):
        r = self.result("masked")
        self.assertEqual(len(r["cards"]), 4)
        for case in r["cards"]:
            self.assertEqual(case["got"], case["want"])
        self.assertEqual(r["cards"][2]["got"], [0, 0, 0, 0])  # the byte that unmasks to 60
        for case in r["helpers"]:
            self.assertEqual(case["got"], case["want"])
        self.assertEqual(r["history"]["1-1"][0], "Dealt to carol [As 2c]")

    def test_invalid_json_is_logged_and_the_next_message_handled(self):
        r = self.result("bad_json")
        lines = r["state"]["lines"]
        self.assertTrue(any(l.split(" ", 2)[1] == "ERR" and l.endswith('{"Command": "Permissions", oops') for l in lines),
                        lines)
        self.assertTrue(any(l.endswith("ERR Command: NoSuchCommand  Error: Unknown command") for l in lines), lines)
        self.assertEqual(r["state"]["permissions"], ["P1", "P2"])
        for l in lines:
            self.assertRegex(l, r"^\d\d:\d\d:\d\d\.\d{3} (MSG|ERR|CON) ")

    def test_close_4002_before_the_lobby_shows_its_text_and_never_retries(self):
        r = self.result("close_4002")
        self.assertEqual(r["state"]["connectText"], "Too many connections from your address")
        self.assertEqual([c["code"] for c in r["retry"]["closes"]], [4002])
        self.assertEqual(r["retry"]["timers"], [])  # its close scheduled no retry
        self.assertEqual(len(r["sockets"]), 1)
        self.assertEqual(r["connections"], 1)

    def check_retries(self, r):
        """The retries after the cut: the page scheduled the first 1 s after
        the drop and each next one 10 s after a refused try (read from the
        timers it set, which a loaded machine fires late but never sooner);
        the relay refused two tries and the third got through."""
        a, retry = r["attempts"], r["retry"]
        self.assertEqual(len(a), 2, a)
        timers = retry["timers"]
        self.assertEqual([(t["kind"], t["ms"]) for t in timers], [("timeout", 1000), ("timeout", 10000), ("timeout", 10000)],
                         retry)
        self.assertEqual(len(retry["closes"]), 3, retry)  # the cut and the two refusals
        self.assertTrue(all(t["firedAt"] is not None for t in timers), retry)
        for prev, cur in zip(timers, timers[1:]):
            self.assertLessEqual(prev["firedAt"], cur["setAt"], retry)  # each on the close of the try before
        # Never sooner than scheduled, as the relay saw them.
        self.assertGreaterEqual(a[0], 700, a)
        self.assertGreaterEqual(a[1] - a[0], 9000, a)

    def test_reconnect_through_a_cut_relay(self):
        r = self.result("reconnect")
        self.check_retries(r)
        frames = r["serverFrames"]
        before = [f for f in frames if f["conn"] == 0]
        after = [f for f in frames if f["conn"] != 0]
        self.assertEqual(after[0]["Response"], "Reconnect")
        self.assertEqual(after[0]["ID"], "0000002A")
        self.assertEqual(after[0]["PNum"], before[-1]["PNum"] + 1)
        self.assertEqual(after[0]["Player"], "dave")
        self.assertEqual(after[0]["PWHash"], sha(r["state"]["eSeed"] + "0000002A"))
        # RefreshTables: the open table asks for its state again, numbering going on.
        self.assertEqual((after[1]["Response"], after[1]["Table"], after[1]["PNum"]), ("OpenTable", "R1", after[0]["PNum"] + 1))
        self.assertEqual(r["state"]["connectText"], "")

    def test_dispatcher_takes_ten_thousand_messages(self):
        # The timings are printed as figures, not asserted: speed is shown by
        # measurement, and a loaded CI machine must not fail the suite.
        r = self.result("perf")
        p = r["perf"]
        print("\n10,000 table messages through the dispatcher into a shown table: %s ms (5 runs), then one "
              "frame's drawing: %.1f ms; into the minimised table: %s ms (3 runs), its redraw when restored: %.1f ms; "
              "held and released: %.1f ms; send 1,000: %.1f ms, 10,000: %.1f ms"
              % (", ".join("%.1f" % x for x in p["runsMs"]), p["paintMs"],
                 ", ".join("%.1f" % x for x in p["hiddenRunsMs"]), p["restoreMs"],
                 p["heldAndReleasedMs"], p["send1kMs"], p["send10kMs"]))
        self.assertEqual(p["errors"], 0)
        self.assertEqual(p["held"], 10000)


def seed_account(data, player, password):
    salt = "1A2B3C4D"
    db = sqlite3.connect(os.path.join(data, "Accounts.db"))
    with db:
        db.execute("REPLACE INTO Players (Player, PasswordHash) VALUES (?, ?)",
                   (player, salt + "-" + sha(sha(password + salt))))
    db.close()


def stored_hash(data, player):
    db = sqlite3.connect(os.path.join(data, "Accounts.db"))
    row = db.execute("SELECT PasswordHash FROM Players WHERE Player = ?", (player,)).fetchone()
    db.close()
    return row[0] if row else None


class RealServiceTest(unittest.TestCase):
    """The client against DVService on loopback."""

    def setUp(self):
        ensure_browser()
        self.tmp = tempfile.mkdtemp(prefix="dv_client_proto_")
        self.svc = None

    def tearDown(self):
        try:
            if self.svc and self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
        finally:
            if self.svc:
                self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def page(self, query=""):
        q = "SitePassword=" + urllib.parse.quote(served_files_e2e.SITE_PASSWORD) + ("&" + query if query else "")
        return self.svc.url("/?" + q)

    def test_first_frame_and_a_second_tab_over_the_address_limit(self):
        self.svc = served_files_e2e.Service(self.tmp, MaxWSConnectionsIP="1")
        self.svc.start()
        r = finish(start("real_second_tab", self.page()))
        self.assertEqual(r["errors"], [])
        first = sent(r["first"]["sockets"][0])[0]
        self.assertEqual((first["Response"], first["PNum"], first["ID"], first["Version"]), ("Session", 1, "", "7.19"))
        self.assertEqual(first["SitePassword"], served_files_e2e.SITE_PASSWORD)
        self.assertRegex(first["PC"], r"^[0-9A-F]{8}$")
        # The second tab: refused with 4002 before any lobby; its page text
        # shows; its close scheduled no retry, and no new socket came in 15 s.
        self.assertEqual(len(r["sockets"]), 1, r["sockets"])
        self.assertEqual([c["code"] for c in r["retry"]["closes"]], [4002])
        self.assertEqual(r["retry"]["timers"], [])
        self.assertIn("MSG WebSocket Closed (code 4002)", "\n".join(r["state"]["lines"]))
        p = served_files_e2e.params_of(served_files_e2e.page_lines(self.svc.page()[2]))
        page_text = served_files_e2e.js_values([p["params.connectError4002"]])[0]
        self.assertEqual(r["state"]["connectText"], page_text)

    # The tests below need the server's player protocol (Session, LoginRequest,
    # Login, Reconnect). They run as soon as the server answers Session.
    protocol_answers = None  # learnt by the first probe of this run

    def protocol_service(self):
        if RealServiceTest.protocol_answers is False:
            self.skipTest("the server does not answer the player protocol yet (no Session command came back)")
        self.svc = served_files_e2e.Service(self.tmp)
        self.svc.start()
        self.svc.stop()  # the stores now exist; accounts are seeded while stopped
        seed_account(self.svc.inst.data, "Alice", "pa55\u00e9")
        self.svc.start()
        probe = finish(start("real_page", self.page()))
        got = [m.get("Command") for s in probe.get("sockets", []) for m in received(s)]
        RealServiceTest.protocol_answers = "Session" in got
        if not RealServiceTest.protocol_answers:
            self.skipTest("the server does not answer the player protocol yet (no Session command came back)")

    def session_key(self, player):
        """A single-use session key for the player. Keys are made by the API
        (they are not stored in Accounts.db), which this harness cannot call yet."""
        self.skipTest("session keys come from the API, which the e2e harness does not drive yet")

    def test_login_stores_the_next_hash(self):
        self.protocol_service()
        r = finish(start("real_page", self.page("LoginName=Alice&LoginPassword=" + urllib.parse.quote("pa55\u00e9")),
                         env={"WAIT_LOGIN": "1"}))
        self.assertEqual(r["errors"], [])
        frames = sent(r["sockets"][0])
        self.assertEqual([f["Response"] for f in frames[:3]], ["Session", "LoginRequest", "Login"])
        self.assertEqual(frames[2]["Hash"], sha("pa55\u00e9" + "1A2B3C4D"))
        next_hash = frames[2]["NextHash"]
        self.assertTrue(service_e2e.wait_for(lambda: stored_hash(self.svc.inst.data, "Alice") == next_hash))

    def test_login_by_session_key_opens_the_page_tables(self):
        self.protocol_service()
        key = self.session_key("Alice")
        r = finish(start("real_page", self.page("LoginName=Alice&SessionKey=" + key + "&TableName=A|B&TableDelimiter=|&TableType=R"),
                         env={"WAIT_LOGIN": "1"}))
        self.assertEqual(r["errors"], [])
        frames = sent(r["sockets"][0])
        self.assertEqual(frames[1]["SessionKey"], key)
        self.assertEqual([(f["Response"], f["Table"], f["Seat"]) for f in frames[2:4]], [("OpenTable", "A", 0), ("OpenTable", "B", 0)])

    def test_reconnect_through_a_relay(self):
        self.protocol_service()
        r = finish(start("real_reconnect", self.page("LoginName=Alice&LoginPassword=" + urllib.parse.quote("pa55\u00e9")),
                         env={"RELAY_TO": str(self.svc.port("WSPort"))}))
        self.assertEqual(r["errors"], [])
        ScriptedServerTest.check_retries(self, r)
        before, after = sent(r["sockets"][0]), sent(r["sockets"][-1])
        self.assertEqual(after[0]["Response"], "Reconnect")
        self.assertEqual(after[0]["ID"], before[1]["ID"])
        self.assertEqual(after[0]["PNum"], before[-1]["PNum"] + 1)
        self.assertIn("RefreshTables", [m.get("Command") for m in received(r["sockets"][-1])])

    def test_start_now_reaches_the_handler(self):
        self.protocol_service()
        r = finish(start("real_page", self.page("LoginName=Alice&LoginPassword=" + urllib.parse.quote("pa55\u00e9")),
                         env={"WAIT_LOGIN": "1", "AFTER_LOGIN": "StartNow"}))
        self.assertEqual(r["errors"], [])
        frames = sent(r["sockets"][0])
        self.assertEqual([f.get("response", f.get("Response")) for f in frames[-2:]], ["StartNow", "TableInfo"])
        # The TableInfo after it logs its error once StartNow was handled.
        self.assertTrue(service_e2e.wait_for(lambda: b'TableInfo error: "NoSuchTable" (R) not found' in self.svc.inst.log("ErrorLog")))
        errors = self.svc.inst.log("ErrorLog")
        self.assertNotIn(b"Out of sequence", errors)
        self.assertNotIn(b"ProcessPacket error", errors)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
