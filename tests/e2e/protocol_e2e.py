#!/usr/bin/env python3
"""End-to-end checks of the player protocol against a real DVService: session
start and login with the client's hash exchange, the refusal tables in their
check order, a second login elsewhere, reconnect, the self-service handlers
with a real SMTP sink and the HTTP callback sink, money totals read from
Accounts.db, and the stop with many clients.

Usage: protocol_e2e.py PATH/TO/DVService
Clients are npm `ws` (tests/e2e/protocol_steps.mjs); accounts come from
seed_accounts.py while the service is stopped. Each case owns its folder,
ports and processes and stops them.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from decimal import Decimal

import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e
from served_files_e2e import IMAGES, SOUNDS, SITE_PASSWORD, crc_hex, curl

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SMTP_SINK = os.path.join(ROOT, "platform", "mail", "tests", "support", "smtp_sink.py")


def run_script(script, *args, timeout=service_e2e.HANG):
    """Runs a node module given as text beside the clients it imports, under
    a name of its own: two runs at once never share the file."""
    fd, path = tempfile.mkstemp(prefix=".case_", suffix=".mjs", dir=HERE)
    with os.fdopen(fd, "w") as f:
        f.write(script)
    try:
        return subprocess.run(["node", path, *map(str, args)], capture_output=True, text=True, timeout=timeout,
                              cwd=HERE)
    finally:
        os.remove(path)


def lang_text(key):
    """The default text of a language key, as the server's text table has it."""
    for name in sorted(os.listdir(os.path.join(ROOT, "server", "core"))):
        if not name.startswith("language_texts"):
            continue
        with open(os.path.join(ROOT, "server", "core", name), encoding="utf-8") as f:
            m = re.search(r'\{"%s",\s*"((?:[^"\\]|\\.)*)"' % re.escape(key), f.read())
            if m:
                return m.group(1).encode("latin-1", "backslashreplace").decode("unicode_escape")
    raise KeyError(key)


class SmtpSink:
    """platform/mail's aiosmtpd sink: the port on its first line, messages recorded."""

    def __init__(self, tmp):
        self.record = os.path.join(tmp, "smtp.txt")
        # The system interpreter carries the distribution's aiosmtpd.
        python = sys.executable  # the one interpreter every test runs under
        self.proc = subprocess.Popen([python, SMTP_SINK, self.record], stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())

    def messages(self):
        out, cur = [], None
        if not os.path.exists(self.record):
            return out
        with open(self.record, encoding="utf-8") as f:
            for line in f:
                cols = line.rstrip("\n").split("\t")
                if cols[0] == "M":
                    cur = {}
                elif cols[0] == "E" and cur is not None:
                    out.append(cur)
                    cur = None
                elif cur is not None and len(cols) >= 2:
                    val = cols[1].replace("\\n", "\n").replace("\\r", "\r").replace("\\t", "\t")
                    cur.setdefault(cols[0], val)
        return out

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class SilentSmtp:
    """A mail server that takes connections and never says a word."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.done = False
        self.first_drop = None  # time.time() when the server first gave up on a connection
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        self.sock.settimeout(0.1)
        while not self.done:
            try:
                c = self.sock.accept()[0]
            except OSError:
                continue
            self.held.append(c)
            threading.Thread(target=self._watch, args=(c,), daemon=True).start()

    def _watch(self, c):
        try:
            while c.recv(4096):
                pass
        except OSError:
            return
        if not self.done and self.first_drop is None:
            self.first_drop = time.time()

    def accepted(self):
        return len(self.held)

    def stop(self):
        if self.done:
            return
        self.done = True
        self.thread.join()
        self.sock.close()
        for c in self.held:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.close()


class Protocol(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_proto_")
        self.svc = served_files_e2e.Service(self.tmp, SitePassword="", AllowLurkers="Yes")
        self.data = self.svc.inst.data
        self.sinks = []

    def tearDown(self):
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
            for s in self.sinks:
                s.stop()
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- helpers

    def seed(self, *rows):
        seed_accounts.seed(self.data, rows)

    def settings(self, **values):
        self.svc.inst.set_settings(**values)

    def steps(self, steps, timeout=service_e2e.HANG):
        r = subprocess.run(["node", os.path.join(HERE, "protocol_steps.mjs"), str(self.svc.port("WSPort")),
                            json.dumps(steps)], capture_output=True, text=True, timeout=timeout, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)

    def login_steps(self, c, player, password="secret", **opts):
        return [{"open": c}, {"session": c}, dict({"login": c, "player": player, "password": password}, **opts)]

    def commands(self, msgs):
        return [m.get("Command") for m in msgs]

    def totals(self):
        return seed_accounts.money_totals(self.data)

    # ---- cases

    def test_seeded_account_loads_and_logs_in_with_packets_in_order(self):
        self.seed({"Player": "Bob", "Password": "secret", "RealName": "Bob B", "Logins": "4"})
        sink = service_e2e.Sink(self.tmp)
        self.sinks.append(sink)
        self.settings(CallbackEnable="Yes", CallbackURL=sink.url("/cb"), CallbackLogin="Yes",
                      CallbackLogout="Yes")
        self.svc.start()
        images = crc_hex(sum(__import__("zlib").crc32(curl(self.svc.url("/Image?Name=" + n))[2])
                             for n, *_ in IMAGES))
        sounds = crc_hex(sum(__import__("zlib").crc32(curl(self.svc.url("/Sound?Name=" + n))[2])
                             for n, _ in SOUNDS))
        out = self.steps(self.login_steps("a", "Bob") + [{"quiet": 300}, {"send": "a", "msg": {"Response": "Logout"}},
                                                         {"closed": "a"}])
        res = out["results"]
        self.assertNotIn("error", res[2], res)
        got = out["received"]["a"]
        cmds = self.commands(got)
        # Session: Language, Session, then (lurkers on) the two lobby lists.
        self.assertEqual(cmds[:4], ["Language", "Session", "RingGameLobby", "TournamentLobby"])
        session = got[1]
        self.assertEqual(list(session)[:8], ["Command", "ID", "Site", "Email", "Web", "AudioCrc", "ImageCrc",
                                             "Avatars"])
        self.assertEqual(list(session)[-5:-1], ["RemoveAbout", "BackgroundGraphic", "BackgroundLink",
                                                "BackgroundTile"])
        self.assertEqual(session["ImageCrc"], images)
        self.assertEqual(session["AudioCrc"], sounds)
        login_at = cmds.index("Login")
        self.assertEqual(cmds[login_at:login_at + 7], ["Login", "PlayerSettings", "PlayerNotes", "TablesSitting",
                                                       "TablesWaiting", "RingGameLobby", "TournamentLobby"])
        self.assertIn("LoginSalt", cmds[:login_at])
        self.assertEqual(got[login_at]["Status"], "Ok")
        self.assertEqual(got[login_at]["Player"], "Bob")
        self.svc.stop()
        self.assertEqual(seed_accounts.player(self.data, "Bob", "PasswordHash"), res[2]["next"])
        self.assertEqual(seed_accounts.player(self.data, "Bob", "Logins"), "5")
        self.assertRegex(seed_accounts.player(self.data, "Bob", "LastLogin"), r"^\d{4}-\d\d-\d\d \d\d:\d\d$")
        reqs = service_e2e.wait_for(lambda: sink.requests() if len(sink.requests()) >= 2 else None) or []
        fields = [dict(r["fields"]) for r in reqs]
        self.assertIn({"Event": "Login", "Player": "Bob", "SessionID": session["ID"]},
                      [{k: f.get(k) for k in ("Event", "Player", "SessionID")} for f in fields])
        self.assertIn({"Event": "Logout", "Player": "Bob"},
                      [{k: f.get(k) for k in ("Event", "Player")} for f in fields])

    def test_session_refusals_in_order(self):
        self.settings(SitePassword="pw")
        self.svc.start()
        out = self.steps([
            {"open": "pw"}, {"raw": "pw", "msg": {"Response": "Session", "PNum": "2", "Version": "1", "SitePassword": "x"}},
            {"closed": "pw"},
            {"open": "ver"}, {"raw": "ver", "msg": {"Response": "Session", "PNum": "2", "Version": "1", "SitePassword": "pw"}},
            {"closed": "ver"},
            {"open": "pn"}, {"raw": "pn", "msg": {"Response": "Session", "PNum": "2", "Version": "7.19", "SitePassword": "pw"}},
            {"closed": "pn"},
        ])
        rec = out["received"]
        self.assertEqual(rec["pw"][-1]["Text"], lang_text("SitePWIncorrect"))
        self.assertEqual(rec["pw"][-1]["Disconnect"], "Yes")
        self.assertEqual(rec["ver"][-1]["Text"], lang_text("MessageMismatch"))
        self.assertEqual(rec["pn"], [])
        for i in (2, 5, 8):
            self.assertNotIn("error", out["results"][i])
        self.assertGreaterEqual(out["results"][8]["ms"], 800)
        self.assertIn(b"Connection denied to 127.0.0.1 due to client/server version mismatch (1/7.19)",
                      self.svc.inst.log("ErrorLog") or b"x")

    def test_login_refusal_table(self):
        self.seed({"Player": "Bob", "Password": "secret"},
                  {"Player": "Sus", "Password": "secret", "Suspend": "9999-99-99 99:99"},
                  {"Player": "Key", "Password": "secret"},
                  {"Player": "Val", "Password": "secret", "ValCode": "ABCD1234"})
        # Validation needs a mail server configured (the auto start checks it).
        self.settings(BadPasswordMax="2", ValidateEmails="Yes", SMTPHost="127.0.0.1", SMTPPort="9",
                      SMTPFrom="room@example.com")
        self.blacklist(("Evil", "", "", "Any"))
        self.seed({"Player": "Evil", "Password": "secret"})
        self.svc.start()
        before = seed_accounts.player(self.data, "Bob", "PasswordHash")
        steps = []
        cases = [
            ("banned", {"player": "Evil"}, lang_text("AccountBanned")),
            ("nobody", {"player": "Nobody"}, lang_text("MessageUnknownPlayer").replace("%1%", "Nobody")),
            ("sus", {"player": "Sus"}, lang_text("AccountSuspended")),
            ("sus2", {"player": "Sus"}, lang_text("AccountSuspended")),
            ("sus3", {"player": "Sus"}, lang_text("AccountSuspended")),
            ("sus4", {"player": "Sus"}, lang_text("AccountSuspended")),
            ("sus5", {"player": "Sus"}, lang_text("AccountSuspended")),
            ("key", {"player": "Key", "sessionKey": "WRONG"}, lang_text("AccountKeyExpired")),
            ("crlf", {"player": "Bob", "nextHash": before[:72] + "\r\n"}, lang_text("AccountBadPW")),
            ("wrong", {"player": "Bob", "password": "nope"}, lang_text("AccountBadPW")),
            ("noval", {"player": "Val"}, lang_text("AccountNoVal")),
            ("badval", {"player": "Val", "valCode": "ABCD0000"}, lang_text("AccountBadVal")),
            ("wrong2", {"player": "Bob", "password": "nope"}, lang_text("AccountBadPW")),
            ("guard", {"player": "Bob"}, lang_text("MessageMaxLoginAttempts")),
        ]
        for name, opts, _ in cases:
            opts = dict(opts)
            steps += [{"open": name}, {"session": name},
                      dict({"login": name, "password": opts.pop("password", "secret")}, **opts)]
        out = self.steps(steps)
        login = {}
        for i, (name, _, text) in enumerate(cases):
            r = login[name] = out["results"][3 * i + 2]
            self.assertNotIn("error", r, name)
            self.assertEqual((r["value"]["Status"], r["value"]["Text"]), ("Error", text), name)
        self.assertGreaterEqual(login["wrong"]["ms"], 1000)  # the wrong password waits
        # Other refusals count no guess: with BadPasswordMax 2 the suspended
        # logins (or any refusal before "wrong") would have made "wrong" the
        # guard's refusal; only "wrong" and "wrong2" count, and "guard" is
        # refused.
        # Nor do they wait, anywhere on their path: each suspended login is
        # timed beside its own LoginRequest (answered at once, same
        # connection), and the best refusal exceeds the best control by less
        # than a quarter of the second a wrong password waits. A loaded
        # machine slows the best of each alike; a wait would be in every
        # refusal.
        sus = [login[n] for n in ("sus", "sus2", "sus3", "sus4", "sus5")]
        print("suspended logins %s ms, their LoginRequests %s ms" % ([r["ms"] for r in sus],
                                                                     [r["saltMs"] for r in sus]), file=sys.stderr)
        self.assertLess(min(r["ms"] for r in sus) - min(r["saltMs"] for r in sus), 250, sus)
        # The hash holding CR LF changed nothing.
        self.svc.stop()
        self.assertEqual(seed_accounts.player(self.data, "Bob", "PasswordHash"), before)

    def blacklist(self, *entries):
        """Blacklist rows (Player, IP, PC, Match), written while the service is stopped."""
        import sqlite3
        db = sqlite3.connect(os.path.join(self.data, "Blacklist.db"))
        with db:
            for player, ip, pc, match in entries:
                db.execute("INSERT INTO Blacklist (Date, Player, IP, PC, Match, Note) VALUES (?, ?, ?, ?, ?, ?)",
                           ("2026-01-01 00:00", player, ip, pc, match, "e2e"))
        db.close()

    def test_session_keys_and_the_blacklisted_machine(self):
        self.seed({"Player": "Bob", "Password": "secret"})
        self.blacklist(("", "", "BADPC", "Any"))
        self.settings(RequireSessionKeys="Yes")
        self.svc.start()
        out = self.steps([
            {"open": "bl"}, {"session": "bl", "pc": "BADPC"},
            {"open": "h"}, {"session": "h"}, {"login": "h", "player": "Bob", "password": "secret"},
            {"open": "e"}, {"session": "e"}, {"login": "e", "player": "Bob", "password": "secret", "sessionKey": ""},
        ])
        self.assertEqual(out["received"]["bl"][-1]["Text"], lang_text("AccountBanned"))
        self.assertEqual(out["received"]["bl"][-1]["Disconnect"], "Yes")
        self.assertEqual(out["results"][4]["value"]["Text"], lang_text("AccountNoKey"))
        # An empty key is no key: the same refusal, not a match with anything.
        self.assertEqual(out["results"][7]["value"]["Text"], lang_text("AccountNoKey"))

    def test_wrong_reconnect_leaves_the_old_connection_served(self):
        self.seed({"Player": "Bob", "Password": "secret"})
        self.svc.start()
        script = r"""
import { PlayerClient } from './player_protocol.mjs';
const port = Number(process.argv[2]);
const a = await PlayerClient.open(port);
const s = await a.session();
await a.login('Bob', 'secret');
const c = await PlayerClient.open(port);
c.id = s.ID; c.pnum = 50;
c.send({ Response: 'Reconnect', Player: 'Bob', ReconKey: 'WRONG', PWHash: 'x' });
await c.waitClosed();
const ping = await a.waitFor('Ping', { timeout: 30000, from: a.received.length });
process.stdout.write(JSON.stringify({ wrong: c.received.map((m) => m.Text), ping: ping.Pong, open: !a.closed }),
                     () => process.exit(0));
"""
        r = run_script(script, self.svc.port("WSPort"))
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        self.assertEqual(out, {"wrong": [lang_text("MessageConnectionError")], "ping": "No", "open": True})

    def test_duplicate_address_and_machine(self):
        self.seed({"Player": "Bob", "Password": "secret"}, {"Player": "Ann", "Password": "secret"})
        self.settings(ProxyIPHeader="X-Forwarded-For")
        self.svc.start()
        hdr = {"X-Forwarded-For": "10.7.7.7"}
        out = self.steps([
            {"open": "a", "headers": hdr}, {"session": "a"}, {"login": "a", "player": "Bob", "password": "secret"},
            {"open": "b", "headers": hdr}, {"session": "b"}, {"login": "b", "player": "Ann", "password": "secret"},
            {"open": "c"}, {"session": "c", "pc": "SAME"}, {"login": "c", "player": "Bob", "password": "secret"},
            {"open": "d"}, {"session": "d", "pc": "SAME"}, {"login": "d", "player": "Ann", "password": "secret"},
        ])
        self.assertEqual(out["results"][2]["value"]["Status"], "Ok")
        self.assertEqual(out["results"][5]["value"]["Text"], lang_text("AccountDupeIP"))
        self.assertEqual(out["results"][8]["value"]["Status"], "Ok")
        self.assertEqual(out["results"][11]["value"]["Text"], lang_text("AccountDupePC"))

    def test_second_login_elsewhere_and_reconnect(self):
        self.seed({"Player": "Bob", "Password": "secret"})
        self.svc.start()
        out = self.steps([
            {"open": "a"}, {"session": "a"}, {"login": "a", "player": "Bob", "password": "secret"},
            {"open": "b"}, {"session": "b"}, {"login": "b", "player": "Bob", "password": "secret"},
            {"closed": "a"},
            {"login": "b", "player": "Bob", "password": "secret"},
            {"quiet": 300},
        ])
        self.assertNotIn("error", out["results"][6])
        self.assertEqual(out["results"][7]["value"]["Status"], "Ok")
        self.assertNotIn("Message", self.commands(out["received"]["a"]))
        # b is still served after its repeated login.
        self.assertEqual(out["received"]["b"][-1].get("Command") is not None, True)

    def test_reconnect_before_and_after_login_and_a_wrong_key(self):
        self.seed({"Player": "Bob", "Password": "secret"})
        self.svc.start()
        # The reconnecting client needs the first one's ID, key and seed:
        # one node run keeps them in its clients.
        script = r"""
import { PlayerClient, sha256Hex } from './player_protocol.mjs';
const port = Number(process.argv[2]);
const out = {};
const a = await PlayerClient.open(port);
const s = await a.session();
const b = await PlayerClient.open(port);
b.id = s.ID; b.pnum = 5;
b.send({ Response: 'Reconnect', Player: '', ReconKey: s.ReconKey });
out.guest = (await b.waitFor('RefreshTables')).Command;
const { login, next } = await b.login('Bob', 'secret');
out.login = login.Status;
const c = await PlayerClient.open(port);
c.id = s.ID; c.pnum = 50;
c.send({ Response: 'Reconnect', Player: 'Bob', ReconKey: 'WRONG', PWHash: 'x' });
const closed = await c.waitClosed(5000);
out.wrong = c.received.map((m) => m.Text);
const d = await PlayerClient.open(port);
d.id = s.ID; d.pnum = 100;
d.send({ Response: 'Reconnect', Player: 'Bob', ReconKey: s.ReconKey, PWHash: sha256Hex(next + s.ID) });
out.after = (await d.waitFor('RefreshTables')).Command;
// The previous connection keeps no session now; the new one is served.
d.send({ Response: 'LogoutRequest' });
out.served = (await d.waitFor('LogoutRequest')).Message;
process.stdout.write(JSON.stringify(out));
process.exit(0);
"""
        r = run_script(script, self.svc.port("WSPort"))
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        self.assertEqual(out["guest"], "RefreshTables")
        self.assertEqual(out["login"], "Ok")
        self.assertEqual(out["wrong"], [lang_text("MessageConnectionError")])
        self.assertEqual(out["after"], "RefreshTables")
        self.assertEqual(out["served"], "Ok")

    def test_refused_reconnects_freeze_nobody(self):
        """A bare connection's Reconnect with the largest packet number, for
        every session ID: refused, and every real player is still served,
        chats at his table and reconnects with his own proof. Balance's
        money members arrive as JSON numbers."""
        self.seed({"Player": "Bob", "Password": "secret", "Balance": "1000"},
                  {"Player": "Ann", "Password": "secret", "Balance": "12.5"})
        seed_ring_games.seed(self.data, [{"GameID": "Main", "GameType": "No Limit Hold'em", "Seats": "6"}])
        self.svc.start()
        r = subprocess.run(["node", os.path.join(HERE, "reconnect_freeze.mjs"), str(self.svc.port("WSPort")), "Main"],
                           capture_output=True, text=True, timeout=service_e2e.HANG, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        self.assertTrue(out["forgedClosed"], out)
        self.assertEqual(out["forgedTexts"],
                         sorted([lang_text("MessageConnectionError"), lang_text("MessageSessionExpired")]))
        money = {k: "number" for k in ("Available", "Available2", "InPlay", "InPlay2", "Total", "Total2")}
        for name in ("Bob", "Ann"):
            self.assertEqual(out["players"][name],
                             {"balance": money, "chat": "still here", "reconnect": "RefreshTables", "after": "Ok"},
                             name)

    def test_self_service_mail_codes_and_form_rules(self):
        smtp = SmtpSink(self.tmp)
        self.sinks.append(smtp)
        sink = service_e2e.Sink(self.tmp)
        self.sinks.append(sink)
        self.seed({"Player": "Bob", "Password": "secret", "ValCode": "ABCD1234", "Email": "bob@example.com"})
        self.settings(ValidateEmails="Yes", SMTPHost="127.0.0.1", SMTPPort=str(smtp.port), SMTPFrom="room@example.com",
                      SiteName="Room", CallbackEnable="Yes", CallbackURL=sink.url("/cb"), CallbackNewAccount="Yes")
        self.svc.start()
        hashed = seed_accounts.password_hash("pw2")
        out = self.steps([
            {"open": "a"}, {"session": "a"},
            {"send": "a", "msg": {"Response": "NewAccount", "Player": "Carl", "Hash": hashed,
                                  "Email": "carl@example.com", "RealName": "Carl"}},
            {"wait": "a", "command": "ValidateAccount"},
            {"quiet": 1500},
            {"login": "a", "player": "Carl", "password": "pw2"},
            {"send": "a", "msg": {"Response": "ResetPassword", "Player": "Bob"}},
            {"quiet": 500},
        ])
        # The mail thread sends the code; the reset sent none (the quiet steps).
        msgs = service_e2e.wait_for(lambda: smtp.messages()) or []
        self.assertEqual(len(msgs), 1, msgs)
        self.assertEqual(msgs[0]["subject"], "Room - Carl " + lang_text("ValCodeSubject"))
        code = re.search(r"[0-9A-F]{8}", msgs[0]["body"]).group(0)
        self.assertEqual(msgs[0]["body"].strip(), lang_text("ValCodeActivate").replace("%1%", code))
        self.assertEqual(out["results"][5]["value"]["Text"], lang_text("AccountNoVal"))
        texts = [m.get("Text") for m in out["received"]["a"] if m.get("Command") == "Message"]
        self.assertIn(lang_text("ValCodeDisabled2"), texts)
        out2 = self.steps([
            {"open": "b"}, {"session": "b"}, {"login": "b", "player": "Carl", "password": "pw2", "valCode": code},
            {"send": "b", "msg": {"Response": "ChangeAccount", "RealName": "Evil\r\nName", "Email": "carl@example.com"}},
            {"wait": "b", "command": "Message"},
        ])
        self.assertEqual(out2["results"][2]["value"]["Status"], "Ok")
        self.assertEqual(out2["results"][4]["value"]["Text"], "Invalid line terminator character in RealName")
        reqs = service_e2e.wait_for(lambda: sink.requests() or None) or []
        self.assertIn(("Player", "Carl"), reqs[0]["fields"])
        self.assertIn(("Source", "Client"), reqs[0]["fields"])
        self.svc.stop()
        self.assertEqual(seed_accounts.player(self.data, "Bob", "ValCode"), "ABCD1234")
        self.assertEqual(seed_accounts.player(self.data, "Carl", "RealName"), "Carl")

    def test_resets_against_a_mail_server_that_never_greets_delay_no_login(self):
        """16 clients ask password resets while the mail server accepts and
        never greets: each is answered (the flood beyond its address's share
        at once, with the error text), and another player's login goes
        through in the meantime, well inside the server's 15 s mail time-out."""
        silent = SilentSmtp()
        self.sinks.append(silent)
        self.seed({"Player": "Bob", "Password": "secret", "Email": "bob@example.com"},
                  {"Player": "Ann", "Password": "secret"})
        self.settings(AllowPasswordRecovery="Yes", SMTPHost="127.0.0.1", SMTPPort=str(silent.port),
                      SMTPFrom="room@example.com")
        self.svc.start()
        flood = ["r%d" % i for i in range(16)]
        steps = [{"open": c} for c in flood] + [{"session": c} for c in flood]
        steps += [{"send": c, "msg": {"Response": "ResetPassword", "Player": "Bob"}} for c in flood]
        steps += [{"quiet": 300}, {"open": "ann"}, {"session": "ann"},
                  {"login": "ann", "player": "Ann", "password": "secret"}, {"quiet": 0},
                  {"quiet": 2000}]
        out = self.steps(steps)
        res = out["results"]
        first = len(flood) * 3 + 1  # the "open ann" step
        self.assertEqual(res[first + 2].get("value", {}).get("Status"), "Ok", res[first + 2])
        # The login is answered before the mail sender gives up on the
        # silent server (its reply time-out): one that waited for the mail
        # would come after that. An order of two events, not a measure.
        took = res[first + 3]["at"] - res[first]["at"]
        self.assertIsNotNone(service_e2e.wait_for(lambda: silent.first_drop), "the mail sender never gave up")
        answered = (out["started"] + res[first + 3]["at"]) / 1000.0
        self.assertLess(answered, silent.first_drop,
                        "the login (%d ms) was answered after the mail time-out" % took)
        # Those beyond the address's share were told at once; the others wait
        # for their turn at the mail server.
        texts = [m.get("Text") for c in flood for m in out["received"][c] if m.get("Command") == "Message"]
        self.assertGreaterEqual(len(texts), 13, texts)
        self.assertEqual(set(texts), {lang_text("ValCodeError")})
        self.assertGreater(silent.accepted(), 0)
        silent.stop()  # the send in flight fails at once: the stop waits for nothing

    def test_money_tables_keep_the_totals(self):
        self.seed({"Player": "Bob", "Password": "secret", "Balance": "50"},
                  {"Player": "Ann", "Password": "secret", "Balance": "10", "ChipsAccept": "Yes"})
        seed_accounts.query(self.data, "UPDATE House SET Value = '1000' WHERE Name = 'MasterAccount'")
        self.svc.inst.set_settings(AllowTransfers="Yes", AllowBalanceResets="Yes", BalanceStarting="100",
                                   AllowSuspend="Yes", TicketsMenu="Yes")
        db = __import__("sqlite3").connect(seed_accounts.accounts_db(self.data))
        with db:
            db.execute("UPDATE House SET Value = '1000' WHERE Name = 'MasterAccount'")
        db.close()
        before = self.totals()
        self.svc.start()
        tx = lambda amount, action="Finish", to="Ann": {"send": "a", "msg": {
            "Response": "Transfer", "Action": action, "Recipient": to, "Amount": amount}}
        out = self.steps(self.login_steps("a", "Bob") + [
            tx("0"), tx("-5"), tx("60"), tx("5", to="bob"), tx("5", to="Zed"), tx("12.5", "Confirm"), tx("12.5"),
            {"send": "a", "msg": {"Response": "BalanceReset"}},
            {"send": "a", "msg": {"Response": "Tickets"}},
            {"send": "a", "msg": {"Response": "Suspend", "Minutes": "0"}},
            {"quiet": 800},
            {"send": "a", "msg": {"Response": "Transactions", "Days": "0"}},
            {"wait": "a", "command": "Transactions"},
        ])
        tr = out["results"][-1]["value"]
        self.assertEqual(tr["Source"][:2], ["Transfer to Ann", "Reset"])
        self.assertEqual(tr["Count"], 2)
        texts = [m.get("Text") or m.get("Message") for m in out["received"]["a"]
                 if m.get("Command") in ("Message", "Transfer")]
        want = [lang_text("TransferInvalid"), lang_text("TransferInvalid"), lang_text("TransferExceeds"),
                lang_text("TransferYourself"), lang_text("TransferNoAccount").replace("%1%", "Zed")]
        self.assertEqual(texts[:5], want)
        self.assertIn(lang_text("TransferComplete"), texts)
        self.assertIn(lang_text("SuspendCleared"), texts)
        self.assertIn(lang_text("MessageNoTickets"), texts)
        self.svc.stop()
        self.assertEqual(self.totals(), before)
        self.assertEqual(Decimal(seed_accounts.player(self.data, "Ann", "Balance")), Decimal("22.50"))
        # The reset took Bob from 37.50 to the starting 100 out of the house.
        self.assertEqual(Decimal(seed_accounts.player(self.data, "Bob", "Balance")), Decimal("100"))

    def test_stop_tells_every_client_and_takes_about_a_second(self):
        self.settings(MaxSessions="1000")
        self.svc.start()
        script = r"""
import { PlayerClient } from './player_protocol.mjs';
const port = Number(process.argv[2]);
const n = Number(process.argv[3]);
const cs = [];
for (let i = 0; i < n; i++) { const c = await PlayerClient.open(port); await c.session(); cs.push(c); }
process.stdout.write('ready\n');
await Promise.all(cs.map((c) => c.waitClosed(30000).catch(() => null)));
const texts = cs.map((c) => (c.received.find((m) => m.Disconnect === 'Yes') || {}).Text || '');
process.stdout.write(JSON.stringify(texts) + '\n');
process.exit(0);
"""
        fd, path = tempfile.mkstemp(prefix=".case_", suffix=".mjs", dir=HERE)  # a name of its own
        with os.fdopen(fd, "w") as f:
            f.write(script)
        try:
            p = subprocess.Popen(["node", path, str(self.svc.port("WSPort")), "200"], stdout=subprocess.PIPE,
                                 text=True, cwd=HERE)
            self.assertEqual(p.stdout.readline().strip(), "ready")
            t0 = time.time()
            self.svc.stop()
            elapsed = time.time() - t0
            texts = json.loads(p.stdout.readline())
            p.wait(30)
        finally:
            os.remove(path)
        self.assertEqual(texts, [lang_text("MessageTerminated")] * 200)
        # One shared second for the kill messages, not one per client (that
        # would be minutes); the bound is a deadline for a loaded machine.
        sys.stderr.write("stop with 200 clients: %.2f s\n" % elapsed)
        self.assertLess(elapsed, 45.0)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
