#!/usr/bin/env python3
"""End-to-end checks of the admin console's transport and login against a
real DVService: the start page byte for byte (AdminPath, HTTPS, ProxyWSS,
game server running or stopped), the console's files with their types, 304
and the source sum, the 404 texts; then over WebSocket (npm `ws` through
tests/e2e/admin_client.mjs, and raw sockets for the frame rules) the login
exchange with the registry and System.db afterwards, the refusals, duplicate
consoles and reconnects, a sub-administrator, dispatch and its log lines,
frame errors and the Ping.

Usage: admin_e2e.py PATH/TO/DVService
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

import service_e2e
from served_files_e2e import Service, curl, make_cert
import seed_accounts

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "s3cret pass"
SOURCES = [("AdminHtm", "text/html"), ("AJQueryMinJs", "application/javascript"), ("AdminMinCss", "text/css"),
           ("AdminMinJs", "application/javascript"), ("AManifest", "application/manifest+json")]
REGISTRY_VALUES = {"AdminHash", "AdminPath", "AdminTimeout", "AdminWhitelist", "HTTPPort", "WSPort", "SSL", "SSLKey",
                   "SSLPassword", "SSLCert", "SSLRoot", "SSLRedirect", "HTTPSPort", "WSSPort", "LocalIP"}
IMAGES = ["Checked", "Close", "CloseHover", "Drive", "Folder", "Grad16H", "Grad32H", "Grad16", "Grad20", "Grad25",
          "Grad30", "Grad35", "Grad40", "Loader", "MobileIcon", "RadioChecked", "Resize", "Unchecked"]


def npm_ready():
    if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)


def steps(scenario, timeout=600, **args):
    r = subprocess.run(["node", os.path.join(HERE, "admin_e2e_steps.mjs"), scenario, json.dumps(args)],
                       capture_output=True, text=True, timeout=timeout)
    if r.returncode != 0:
        raise AssertionError("%s failed: %s" % (scenario, r.stderr))
    return json.loads(r.stdout)


def expected_page(ws_port, ssl, crc):
    ver = "&amp;Ver=7.19&amp;Crc=" + crc
    lines = [
        '<!DOCTYPE html>',
        '<html style="width: 100%; height: 100%; overflow: hidden;">',
        '  <head>',
        '    <title>Dorvik Admin</title>',
        '    <meta charset="UTF-8">',
        '    <meta id="viewport" name="viewport" content="width=960">',
        '    <meta name="apple-mobile-web-app-capable" content="yes">',
        '    <link rel="apple-touch-icon" sizes="128x128" href="AdminImage?Name=MobileIcon">',
        '    <meta name="mobile-web-app-capable" content="yes">',
        '    <link rel="icon" sizes="128x128" href="AdminImage?Name=MobileIcon">',
        '    <link rel="manifest" href="AdminSource?Name=AManifest">',
        '    <link href="AdminSource?Name=AdminMinCss' + ver + '" rel="stylesheet" type="text/css" />',
        '    <style type="text/css">',
        '      body { font: 0.9em Arial, sans-serif; height: 100%; margin: 0; padding: 0; overflow: hidden; }',
        '      .centerpanel { position: absolute; overflow: hidden; }',
        '      #client_div { top: 0px; left: 0px; right: 0px; bottom: 0px; background: #C9BBA1 '
        'url("AdminImage?Name=Loader") no-repeat center; }',
        '      #client_div button, #client_div input, #client_div select { font-family: inherit; font-size: inherit; }',
        '      #client_div div, #client_div table, #client_div canvas { position: absolute; }',
        '    </style>',
        '    <script>',
        '      var params = {};',
        '      params.wsPort = %d;' % ws_port,
        '      params.useSSL = "%s";' % ssl,
        '    </script>',
        '    <script src="AdminSource?Name=AJQueryMinJs' + ver + '" type="text/javascript"></script>',
        '    <script src="AdminSource?Name=AdminMinJs' + ver + '" type="text/javascript"></script>',
        '  </head>',
        '  <body>',
        '    <div id="client_div" class="centerpanel"></div>',
        '    <script>if ("WebSocket" in window == false) alert("Error: this browser does not support WebSockets");'
        '</script>',
        '    <script>$(window).on("load", function(){$("#client_div").load("AdminSource?Name=AdminHtm' + ver +
        '", admin);});</script>',
        '  </body>',
        '</html>',
    ]
    assert len(lines) == 33
    return ("\r\n".join(lines) + "\r\n").encode()


class AdminService(Service):
    """One DVService with an administrator password; the port, url and start
    of the served-files tests' Service."""

    def __init__(self, tmp, admin_hash=None, **settings):
        self.inst = service_e2e.Instance(tmp)
        # The registry's AdminHash is copied into the setting at each start.
        self.inst.set_reg("AdminHash", seed_accounts.password_hash(PASSWORD) if admin_hash is None else admin_hash)
        self.inst.first_run()
        base = dict(AutoStart="Yes", SiteName="Admin Test", AutoLookup="No", KeepAlive="Yes", ProxyIPHeader="X-Real-IP")
        base.update(settings)
        # The manager's values live in the registry, the rest in System.db.
        for key in [k for k in base if k in REGISTRY_VALUES]:
            self.inst.set_reg(key, base.pop(key))
        self.inst.set_settings(**base)
        self.proc = None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            assert self.inst.stop(self.proc) == 0
        self.proc = None

    def events(self):
        return self.inst.log("EventLog").decode("utf-8", "replace")

    def errors(self):
        return self.inst.log("ErrorLog").decode("utf-8", "replace")

    def logged(self, kind, pattern, timeout=180):
        """Whether the log file shows the pattern (the log writes in batches)."""
        return service_e2e.wait_for(lambda: re.search(pattern, self.inst.log(kind).decode("utf-8", "replace")),
                                    timeout=timeout) is not None


class OneService(unittest.TestCase):
    """A test with one AdminService (self.svc) in self.tmp."""

    def tearDown(self):
        try:
            self.svc.stop()
            self.svc.inst.cleanup()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)


class Base(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_")
        self.svc = None

    def tearDown(self):
        try:
            if self.svc:
                self.svc.stop()
                self.svc.inst.cleanup()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def crc(self):
        total = sum(zlib.crc32(curl(self.svc.url("/AdminSource?Name=" + n))[2]) for n, _ in SOURCES)
        return "%08X" % (total & 0xFFFFFFFF)


class PageAndFiles(Base):
    def test_page_files_and_404_running_and_stopped(self):
        key, cert = make_cert(self.tmp)
        self.svc = AdminService(self.tmp, SSL="Yes", SSLKey=key, SSLCert=cert, SSLRedirect="No")
        ws, wss = self.svc.port("WSPort"), self.svc.port("WSSPort")
        for args, running in (((), True), (("ManualStart",), False)):
            self.svc.start(*args, running=running)
            crc = self.crc()
            status, headers, body = curl(self.svc.url("/Admin"))
            self.assertEqual(status, 200)
            self.assertEqual(body, expected_page(ws, "No", crc))
            self.assertEqual(headers["cache-control"], "no-cache, no-store, must-revalidate")
            self.assertIn("last-modified", headers)
            self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
            # HTTPS: the secure port.
            status, _, body = curl(self.svc.url("/admin", secure=True), "-k")
            self.assertEqual(body, expected_page(wss, "Yes", crc))
            # Files by name without case; 404 for others; every type.
            self.assertEqual(curl(self.svc.url("/AdminSource?Name=adminhtm"))[0], 200)
            self.assertEqual(curl(self.svc.url("/AdminImage?Name=NoSuchImage"))[0], 404)
            self.assertEqual(curl(self.svc.url("/AdminSource?Name=Manifest"))[0], 404)
            for name, mime in SOURCES + [(n, "image/png") for n in IMAGES]:
                kind = "AdminSource" if mime != "image/png" else "AdminImage"
                status, headers, _ = curl(self.svc.url("/%s?Name=%s" % (kind, name)))
                self.assertEqual((status, headers.get("content-type")), (200, mime + "; charset=utf-8"), name)
            # 304 with the Last-Modified of the first answer.
            _, headers, _ = curl(self.svc.url("/AdminSource?Name=AdminMinJs"))
            status, _, body = curl(self.svc.url("/AdminSource?Name=AdminMinJs"),
                                   "-H", "If-Modified-Since: " + headers["last-modified"])
            self.assertEqual((status, body), (304, b""))
            # Unknown admin documents, in the request's case, escaped.
            status, _, body = curl(self.svc.url("/AdMinFoo%3Cx%3E"))
            self.assertEqual((status, body), (404, b"Invalid admin command: \\AdMinFoo&lt;x&gt;"))
            self.svc.stop()

    def test_admin_path_and_proxy_wss(self):
        self.svc = AdminService(self.tmp, AdminPath="console", ProxyWSS="Yes")
        self.svc.start()
        ws, crc = self.svc.port("WSPort"), self.crc()
        self.assertEqual(curl(self.svc.url("/console"))[2], expected_page(ws, "No", crc))
        status, _, body = curl(self.svc.url("/admin"))
        self.assertEqual((status, body), (404, b"Invalid admin command: \\admin"))
        # ProxyWSS: a domain Host is secure on the plain port; localhost is not.
        self.assertEqual(curl(self.svc.url("/CONSOLE"), "-H", "Host: poker.example.test")[2],
                         expected_page(ws, "Yes", crc))
        self.assertEqual(curl(self.svc.url("/console"), "-H", "Host: localhost")[2], expected_page(ws, "No", crc))


class Login(Base):
    def start(self, admin_hash=None, **settings):
        self.svc = AdminService(self.tmp, admin_hash=admin_hash, **settings)
        self.svc.start()
        return self.svc.port("WSPort")

    def test_login_stores_no_reconnect_value(self):
        ws = self.start()
        before = self.svc.inst.setting("AdminHash")
        r = steps("login", wsPort=ws, password=PASSWORD)
        self.assertEqual(r["salt"]["UserName"], "Administrator")
        self.assertEqual(r["reply"], {"Command": "AdminLogin", "UserName": "Administrator"})
        # The NextHash is what a reconnect sends: no store keeps it. The login
        # verifier stays; AdminData.db keeps only a hash bound to it.
        self.assertEqual(r["again"]["Salt"], r["salt"]["Salt"])
        self.assertEqual(self.svc.inst.reg_value("AdminHash"), before)
        db = os.path.join(self.svc.inst.data, "System.db")
        self.assertEqual(service_e2e.sqlite(db, "SELECT Value FROM Settings WHERE Property = 'AdminHash';").strip(),
                         before)
        kept = service_e2e.sqlite(os.path.join(self.svc.inst.data, "AdminData.db"),
                                  "SELECT Value FROM Meta WHERE Name = 'Reconnect' || char(9) || 'Administrator';")
        self.assertRegex(kept.strip(), r"\A[0-9A-F]{64}\Z")
        self.assertNotIn(r["next"][9:], kept)
        self.assertTrue(self.svc.logged("EventLog", r"\|Admin\|AdminLoginRequest from A-00000001\r"))
        self.assertTrue(self.svc.logged("EventLog", r"Administrator logged into session A-0000000\d from IP 127\.0\.0\.1"))
        # No hash or inner value in any log.
        self.assertNotIn(r["next"][9:], self.svc.events() + self.svc.errors())

    def test_refusals(self):
        ws = self.start(AdminWhitelist="192.168.7.*")
        before = self.svc.inst.setting("AdminHash")
        r = steps("refusals", wsPort=ws, password=PASSWORD)
        msg = lambda name: r[name]["value"]["Message"]
        self.assertEqual(msg("empty"), ["No user name specified"])
        self.assertEqual(msg("unknown"), ["User name nobody not found"])
        self.assertGreaterEqual(r["unknown"]["ms"], 950)
        self.assertEqual(msg("proxied"), ["Your IP (10.1.2.3) is not whitelisted for admin console access"])
        self.assertTrue(self.svc.logged("ErrorLog", re.escape("Failed Admin Console login attempt from 10.1.2.3 (not in whitelist)")))
        for name in ("emptyHash", "badNext", "badNextLower"):
            self.assertEqual(msg(name), ["Invalid password hash"], name)
        self.assertEqual(self.svc.inst.setting("AdminHash"), before)
        self.svc.stop()

    def test_bad_password_max(self):
        ws = self.start(BadPasswordMax="3")
        r = steps("badPasswords", wsPort=ws)
        texts = [a["reply"]["Message"] for a in r["answers"]]
        self.assertEqual(texts[:3], [["Password is incorrect"]] * 3)
        self.assertEqual(texts[3:], [["Bad password maximum reached. Try again after 5 minutes."]] * 5)
        # The blocked logins wait for nothing: each timed beside a control on
        # its own connection, the best refusal exceeds the best control by
        # less than a quarter of the second a judged password waits (a loaded
        # machine slows the best of each alike; a wait would be in every
        # refusal).
        blocked = r["answers"][3:]
        excess = min(a["ms"] for a in blocked) - min(a["controlMs"] for a in blocked)
        print("blocked logins %s ms, controls %s ms" % ([a["ms"] for a in blocked], [a["controlMs"] for a in blocked]),
              file=sys.stderr)
        self.assertLess(excess, 250, blocked)
        # No hash check, no wait, counted by the server's own lines: the
        # second's wait goes with a judged password, logged "Failed login of";
        # the three blocked logins are logged as denied and judge nothing.
        denied = "Login denied to Administrator due to bad password max from IP 127.0.0.1"
        self.assertTrue(self.svc.logged("EventLog", "(?s)(%s.*){5}" % re.escape(denied)))
        events = self.svc.inst.log("EventLog").decode("utf-8", "replace")
        self.assertEqual(events.count(denied), 5, events)
        self.assertEqual(events.count("Failed login of Administrator from IP 127.0.0.1"), 3, events)

    def test_disabled_administrator(self):
        ws = self.start(admin_hash="")
        r = steps("disabled", wsPort=ws)
        self.assertEqual(r["salt"]["Message"], ["Administrator account is currently disabled"])
        # A login of the disabled account gets nothing, and counts and is
        # logged as a failed login like any other.
        self.assertEqual(r["after"], ["AdminMessage"])
        self.assertTrue(self.svc.logged("EventLog", "Failed login of Administrator from IP 127.0.0.1"))

    def test_duplicates_and_reconnect(self):
        ws = self.start(AdminWhitelist="192.168.7.*")
        r = steps("duplicates", wsPort=ws, password=PASSWORD)
        self.assertEqual(r["logout"]["Message"], "Your session has been terminated. Another user with this ID "
                         "(Administrator) has logged in from another location.")
        self.assertEqual(r["droppedA"], [])
        self.assertEqual(r["reconnect"]["UserName"], "Administrator")
        self.assertEqual(r["reconnect"]["SessionID"], r["cID"])
        self.assertIn("SysKey", r["initKeys"])
        self.assertIsNone(r["staleA"])
        self.assertIsNone(r["staleB"])
        self.assertIsNone(r["refused"])
        self.assertTrue(self.svc.logged("EventLog", " hash mismatch on reconnect attempt from IP 127.0.0.1"))
        self.assertTrue(self.svc.logged("EventLog", "Administrator reconnects into session " + r["cID"] + " from IP 127.0.0.1"))
        self.assertTrue(self.svc.logged("ErrorLog", re.escape("Failed Admin Console login attempt from 10.9.9.9 (not in whitelist)")))

    def test_sub_administrator(self):
        self.svc = AdminService(self.tmp)
        data = self.svc.inst.data
        seed_accounts.seed(data, [{"Player": "Clara", "Password": "pw1", "AdminProfile": "Clerk"},
                                  {"Player": "Plain", "Password": "pw2"}])
        service_e2e.sqlite(os.path.join(data, "Accounts.db"),
                           "INSERT INTO Admin (Name, Value) VALUES ('Clerk', '{\"sysAdminButton\":\"ReadOnly\"}');")
        self.svc.start()
        ws = self.svc.port("WSPort")
        r = steps("subAdmin", wsPort=ws, sub="clara", subPassword="pw1", plain="Plain")
        self.assertEqual(r["login"], {"Command": "AdminLogin", "UserName": "Clara"})
        self.assertEqual(r["profiles"]["Profiles"], ["Clerk"])
        self.assertEqual(r["refusals"], [{"Command": "AdminMessage",
                                          "Message": ["You do not have write access to the Admin feature"]}])
        self.assertEqual(r["reconnect"]["UserName"], "Clara")
        self.assertEqual(r["plain"]["Message"], ["User name Plain not found"])
        self.assertGreaterEqual(r["plainMs"], 950)
        self.svc.stop()
        # The account's stored hash is not the NextHash of its login (that
        # would make it a reconnect for whoever reads it).
        self.assertNotEqual(service_e2e.sqlite(os.path.join(data, "Accounts.db"),
                                               "SELECT PasswordHash FROM Players WHERE Player = 'Clara';").strip(),
                            r["next"])


class Store(Base):
    def test_admin_data_fresh_and_of_another_version(self):
        self.svc = AdminService(self.tmp)
        db = os.path.join(self.svc.inst.data, "AdminData.db")
        self.assertEqual(service_e2e.sqlite(db, ".tables").split(), ["Meta", "Settings"])
        self.assertEqual(service_e2e.sqlite(db, "SELECT Name, Value FROM Meta;"), "Version|7.00\n")
        service_e2e.sqlite(db, "UPDATE Meta SET Value = '6.00';")
        self.svc.start()
        self.assertTrue(self.svc.logged("ErrorLog", re.escape("Unexpected AdminData.db version found: 6.00")))
        r = steps("login", wsPort=self.svc.port("WSPort"), password=PASSWORD)
        self.assertEqual(r["reply"], {"Command": "AdminLogin", "UserName": "Administrator"})


class Views(Base):
    def setUp(self):
        super().setUp()
        self.svc = AdminService(self.tmp)
        data = self.svc.inst.data
        seed_accounts.seed(data, [{"Player": "Clara", "Password": "pw1", "AdminProfile": "Clerk"}])
        rights = '{"sysAdminButton":"ReadOnly","connID":"ReadOnly","connPlayer":"ReadOnly"}'
        service_e2e.sqlite(os.path.join(data, "Accounts.db"),
                           "INSERT INTO Admin (Name, Value) VALUES ('Clerk', '%s');" % rights)
        self.svc.start()

    def test_logs_connections_and_admin_connections(self):
        r = steps("views", wsPort=self.svc.port("WSPort"), password=PASSWORD, subPassword="pw1")
        self.assertGreater(r["eventInit"]["count"], 1)
        self.assertIn("|System|", r["eventInit"]["first"])
        self.assertTrue(r["eventInit"]["last"].endswith("|Admin|EventLogInit from %s (Administrator)" % r["adminID"]))
        self.assertEqual(len(r["connInit"]["Headers"]), 12)
        self.assertEqual([h for h, n in zip(r["connInit"]["Headers"], r["connInit"]["Numbers"]) if n == "Yes"],
                         ["Lang", "PacketsIn", "PacketsOut"])
        ai = r["adminInit"]
        self.assertEqual(ai["Headers"], ["SessionID", "Admin", "IP", "Proxy", "Connect", "Login", "LastAct"])
        self.assertEqual(ai["Numbers"], ["No"] * 7)
        self.assertEqual(ai["Count"], 2)
        rows = [ai["Values%d" % i] for i in (1, 2)]
        self.assertEqual(rows[0][:3], [r["adminID"], "Administrator", "127.0.0.1"])
        self.assertEqual((rows[1][1], rows[1][5]), ("", ""))  # at the login prompt
        # The pushed line is the log file's line.
        self.assertTrue(self.svc.logged("EventLog", re.escape(r["pushedLine"]) + "\r\n"))
        self.assertLess(r["addMs"], 10000)  # pushed by the periodic pass, not at some later refresh
        self.assertEqual(len(r["addValues"]), 12)
        self.assertEqual(r["debugUnknown"]["Message"], ["Session ID not found: S-NOPE"])
        self.assertEqual(r["debugAdminID"], r["adminID"])
        self.assertEqual(r["debugAnswer"]["Info"], ["line one", "line two"])
        self.assertEqual(r["messageAnswer"]["Message"], ["Message sent"])
        self.assertEqual(r["messaged"]["Text"], "Message from Administrator:<br><br>Hello & <b>you</b>")
        # The search text: its lines, without the bold marks.
        self.assertEqual(r["search"]["Message"], ["Clara is not logged in", "", "Ring Games", "(none)", "",
                                                  "Tournaments", "(none)"])
        self.assertEqual(r["status"]["Running"], "Yes")
        self.assertRegex(json.dumps(r["status"]), r'"CPU": \d+(\.\d)?[,}]')
        self.assertEqual(r["promptCommands"], [])
        self.assertEqual(r["terminated"]["Message"], "Your session has been terminated by Administrator")
        self.assertEqual(r["afterTerminate"], [])
        self.assertEqual(r["self"]["Message"], "Your session has been terminated by Administrator")
        self.assertIsNotNone(r["gone"], "the dropped session's row was not deleted")
        self.assertEqual(r["gone"]["ID"], r["debugAnswer"]["ID"])

    def test_a_profile_without_the_rights(self):
        r = steps("clerkViews", wsPort=self.svc.port("WSPort"), sub="Clara", subPassword="pw1")
        self.assertEqual((r["ev"]["Count"], r["ev"]["Log"]), (0, []))
        self.assertEqual(r["lines"], 0)
        values = dict(zip(r["headers"], r["add"]))
        self.assertNotEqual(values["SessionID"], "?")
        self.assertEqual(values["IP"], "?")
        self.assertEqual(values["PacketsIn"], "?")


class Terminate(Base):
    def test_three_clients(self):
        sink = service_e2e.Sink(self.tmp)
        self.addCleanup(sink.stop)
        self.svc = AdminService(self.tmp, CallbackEnable="Yes", CallbackURL=sink.url("/cb"), CallbackLogout="Yes")
        seed_accounts.seed(self.svc.inst.data, [{"Player": "Pat", "Password": "pw"}])
        self.svc.start()
        r = steps("terminate", wsPort=self.svc.port("WSPort"), password=PASSWORD, player="Pat", playerPassword="pw")
        self.assertEqual(r["login"], "Ok")
        self.assertEqual(r["kill"], ["Connection terminated by Administrator"] * 2)
        # From a stamp before the command went out: the second the server
        # holds the socket after its message cannot look shorter to a client
        # that reads the message late.
        for ms in r["closeAfter"]:
            self.assertGreaterEqual(ms, 900)
            self.assertLess(ms, 30000)
        self.assertGreaterEqual(r["commandMs"], 900)
        # One second for all of them: a second each would be fourteen at
        # least, far beyond this deadline.
        self.assertLess(r["commandMs"], 10000)
        s1, s2, s3 = r["ids"]
        self.assertEqual(set(r["dels"]), set(r["ids"] + r["more"]))
        self.assertTrue(self.svc.logged("EventLog", r"\|Logout\|Pat logged out session %s, PC " % s1))
        self.assertTrue(self.svc.logged("EventLog", r"\|Logout\|127\.0\.0\.1 logged out session %s, PC " % s2))
        # The third never logged in and closed its connection: its session
        # ends with the connection, or is terminated if the command came first.
        self.assertTrue(self.svc.logged(
            "EventLog", r"\|Connect\|IP 127\.0\.0\.1 disconnects session %s, PC |\|Logout\|127\.0\.0\.1 logged out session %s, PC "
            % (s3, s3)))
        # The logged-in player's logout reaches the callback receiver.
        self.assertTrue(service_e2e.wait_for(
            lambda: any(("Event", "Logout") in q["fields"] and ("Player", "Pat") in q["fields"]
                        for q in sink.requests()), 15), sink.requests())


class Lobby(Base):
    def test_lobby_message(self):
        self.svc = AdminService(self.tmp, LobbyChatSave="Yes", LogAdminChat="Yes")
        seed_accounts.seed(self.svc.inst.data, [{"Player": "Pat", "Password": "pw"}])
        self.svc.start()
        r = steps("lobby", wsPort=self.svc.port("WSPort"), password=PASSWORD, player="Pat", playerPassword="pw")
        self.assertEqual(r["blank"]["Message"], ["Error: No message specified"])
        self.assertEqual(r["answer"]["Message"], ["Message broadcast to lobby chat"])
        self.assertIn('Hello <all> & \\"you\\"', json.dumps(r["chat"]))
        self.assertTrue(self.svc.logged("LobbyChat", re.escape("*Admin*") + ".*Hello"))
        self.svc.stop()
        self.svc.start("ManualStart", running=False)
        r = steps("lobby", wsPort=self.svc.port("WSPort"), password=PASSWORD, stopped=True)
        self.assertEqual(r["stopped"]["Message"], ["Error: Game server is not running"])


class Idle(Base):
    def test_admin_timeout(self):
        self.svc = AdminService(self.tmp, AdminTimeout="1")
        self.svc.start()
        r = steps("idle", wsPort=self.svc.port("WSPort"), password=PASSWORD)
        self.assertEqual(r["message"], "Session exceeded idle timeout limit")
        self.assertGreaterEqual(r["ms"], 59000)
        self.assertGreaterEqual(r["count"], 2)


class Dispatch(Base):
    def test_dispatch_log_lines(self):
        self.svc = AdminService(self.tmp)
        self.svc.start()
        r = steps("dispatch", wsPort=self.svc.port("WSPort"), password=PASSWORD)
        sid = r["sessionID"]
        self.assertEqual(len(r["initLists"]), 14)
        self.assertEqual(r["foreign"], [])
        self.assertTrue(self.svc.logged("EventLog", re.escape("|Admin|AdminRightsInit from %s (Administrator)" % sid)))
        for name in ("NoSuchCommand", "SendPacket", "AccountsUpdate", "AccountsConfig", "RingGamesOnline",
                     "SystemBrowse", "SystemEditCheck"):
            self.assertTrue(self.svc.logged("ErrorLog", re.escape("Administrator (%s) unknown command: %s" % (sid, name))), name)

    def test_frames_and_ping(self):
        self.svc = AdminService(self.tmp)
        self.svc.start()
        ws = self.svc.port("WSPort")
        errors_before = self.svc.errors()
        r = steps("frames", wsPort=ws)
        self.assertEqual(r["max"], {"size": 65536, "answered": True})
        for name in ("tooLong", "unmasked", "binary", "close"):
            self.assertIsNotNone(r[name]["ms"], name)
            self.assertGreaterEqual(r[name]["ms"], 900, name)
            self.assertLess(r[name]["ms"], 10000, name)  # closed by the frame's rule, not a later Ping
        self.assertEqual(self.svc.errors(), errors_before)
        p = steps("ping", wsPort=ws)
        self.assertGreaterEqual(p["ms"], 19900)
        self.assertLess(p["ms"], 40000)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    npm_ready()
    unittest.main(verbosity=2)
