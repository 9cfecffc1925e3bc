#!/usr/bin/env python3
"""The HTTP API end to end: a real DVService on loopback, called with curl
through api_client.py in both reply formats; stores read with sqlite3,
JSON checked with node's JSON.parse, players as npm `ws` clients
(player_protocol.mjs), callbacks received by a local HTTP sink.

Usage: api_e2e.py PATH/TO/DVService
"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import api_client  # noqa: E402
import kill_loop  # noqa: E402
import seed_accounts  # noqa: E402
import seating_e2e  # noqa: E402
import seed_ring_games  # noqa: E402
import served_files_e2e  # noqa: E402
import service_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402

API_PW = "api-secret"
# The wait after a wrong password; refusals that judge no password owe none.
PENALTY_S = 1.0

# Every name of the command table; the families served so far.
ALL_COMMANDS = """
AccountsAdd AccountsDecBalance AccountsDecBalance2 AccountsDelete AccountsEdit AccountsGet AccountsIncBalance
AccountsIncBalance2 AccountsList AccountsNotes AccountsPassword AccountsPermission AccountsSearch AccountsSessionKey
AccountsTicket AccountsTransactions AccountsVerifyKey BlacklistAdd BlacklistDelete BlacklistEdit BlacklistGet
BlacklistList ConnectionsGet ConnectionsList ConnectionsMessage ConnectionsTerminate LogsAddEvent LogsCallback
LogsError LogsEvent LogsHandHistory LogsLobbyChat RingGamesAdd RingGamesDelete RingGamesEdit RingGamesEject
RingGamesGet RingGamesList RingGamesMessage RingGamesOffline RingGamesOnline RingGamesOpen RingGamesPause
RingGamesPlaying RingGamesResume RingGamesStart RingGamesWaiting SystemAccount SystemAccount2 SystemBalance
SystemBalance2 SystemGet SystemLobbyMessage SystemReboot SystemSet SystemStats TournamentsAdd TournamentsDelete
TournamentsEdit TournamentsGet TournamentsList TournamentsMessage TournamentsOffline TournamentsOnline
TournamentsOpen TournamentsPause TournamentsPlaying TournamentsRegister TournamentsRemoveNoShows TournamentsResults
TournamentsResume TournamentsStart TournamentsStats TournamentsUnregister TournamentsWaiting
""".split()
SERVED = {n for n in ALL_COMMANDS if n.startswith("Accounts")} | {
    "RingGamesEject", "RingGamesGet", "RingGamesList", "RingGamesMessage", "RingGamesOpen", "RingGamesPlaying",
    "RingGamesWaiting", "RingGamesAdd", "RingGamesDelete", "RingGamesEdit", "RingGamesOffline", "RingGamesOnline",
    "RingGamesPause", "RingGamesResume", "RingGamesStart", "TournamentsOffline", "TournamentsOnline",
    "TournamentsPause", "TournamentsResume", "TournamentsStart", "SystemGet", "SystemSet", "TournamentsMessage", "TournamentsOpen", "TournamentsPlaying", "TournamentsRegister",
    "TournamentsRemoveNoShows", "TournamentsResults", "TournamentsStats", "TournamentsUnregister", "TournamentsWaiting",
    "BlacklistAdd", "BlacklistDelete", "BlacklistEdit", "BlacklistGet", "BlacklistList", "ConnectionsGet",
    "ConnectionsList", "ConnectionsMessage", "ConnectionsTerminate", "LogsAddEvent", "LogsCallback", "LogsError",
    "LogsEvent", "LogsHandHistory", "LogsLobbyChat", "SystemAccount", "SystemAccount2", "SystemBalance",
    "SystemBalance2", "SystemLobbyMessage", "SystemReboot", "SystemStats"} | {
    "TournamentsAdd", "TournamentsDelete", "TournamentsEdit", "TournamentsGet", "TournamentsList"}


def node_parse(text):
    """What a browser's JSON.parse makes of a reply: the parsed value, with
    typeof of every member (arrays: of every element)."""
    script = ("let t='';process.stdin.on('data',d=>t+=d).on('end',()=>{const v=JSON.parse(t);const k={};"
              "for(const [n,x] of Object.entries(v))k[n]=Array.isArray(x)?x.map(e=>typeof e):typeof x;"
              "process.stdout.write(JSON.stringify({v,k}));});")
    r = subprocess.run(["node", "-e", script], input=text, capture_output=True, text=True, timeout=service_e2e.HANG)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


class APITest(unittest.TestCase):
    SETTINGS = {}

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_api_")
        settings = dict(SitePassword="", EnableAPI="Yes", APIHash=seed_accounts.password_hash(API_PW),
                        LogErrorDupes="0", AllowLurkers="Yes")
        settings.update(self.SETTINGS)
        self.svc = served_files_e2e.Service(self.tmp, **settings)
        self.data = self.svc.inst.data
        self.sinks = []
        self.drivers = []

    def tearDown(self):
        try:
            for d in self.drivers:
                d.close()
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

    def api(self, command, json_mode=False, **params):
        if json_mode:
            params = dict(params, JSON="yes")
        return api_client.call(self.svc.port("HTTPPort"), command, API_PW, **params)

    def ok(self, command, json_mode=False, **params):
        r = self.api(command, json_mode, **params)
        self.assertEqual(r.reply.get("Result"), "Ok", (command, r))
        return r.reply

    def error(self, command, json_mode=False, **params):
        r = self.api(command, json_mode, **params)
        self.assertEqual(r.reply.get("Result"), "Error", (command, r))
        return r.reply["Error"]

    def totals(self):
        return seed_accounts.money_totals(self.data)

    def settled_totals(self, expect):
        """The store's totals once the writer has caught up with memory."""
        self.assertTrue(wait_for(lambda: self.totals() == expect), (self.totals(), expect))

    def balance(self, player, column="Balance"):
        return Decimal(seed_accounts.player(self.data, player, column) or "0")

    def house(self, name):
        rows = seed_accounts.query(self.data, "SELECT Value FROM House WHERE Name = ?", (name,))
        return Decimal(rows[0][0]) if rows and rows[0][0] else Decimal(0)

    def restart(self, **settings):
        self.svc.stop()
        self.svc.inst.set_settings(**settings)
        self.svc.start()

    def events(self):
        return self.svc.inst.log("EventLog").decode("utf-8", "replace")

    def errors(self):
        return self.svc.inst.log("ErrorLog").decode("utf-8", "replace")

    def sink(self):
        s = service_e2e.Sink(self.tmp)
        self.sinks.append(s)
        return s

    def players(self, *names):
        """npm ws clients (seating_client.mjs) logged in as the players with
        password "secret"; answers the driver and {player: Login message}."""
        p = seating_e2e.Players(self.svc.port("WSPort"))
        self.drivers.append(p)
        logins = {}
        for n in names:
            p.open(n)
            r = p.step(login=n, player=n, password="secret")
            self.assertTrue(r["ok"], r)
            logins[n] = r["value"]
        return p, logins

    def seat_ring(self, p, table, seats, buy_in="40"):
        """Seats each player of {player: seat} at the ring table, bought in;
        waits for each one's TablesSitting."""
        ring = seating_e2e.ring
        for who, seat in seats.items():
            p.send(who, Response="OpenTable", **ring(table))
            p.send(who, Response="RequestSeat", Seat=seat, Password="", **ring(table))
            self.assertIsNotNone(p.wait(who, "Invite"), who)
            p.mark(who)
            p.send(who, Response="RSVP", BuyIn=buy_in, AutoRebuy="No", **ring(table))
            self.assertIsNotNone(p.wait(who, "TablesSitting"), who)

    def logged_in(self, player):
        return self.ok("AccountsSearch", Player=player).get("LoggedIn") == "Yes"

    @staticmethod
    def login_steps(c, player, password="secret"):
        return [{"open": c}, {"session": c}, {"login": c, "player": player, "password": password}]


class Front(APITest):
    SETTINGS = dict(EnableAPI="No", BadPasswordMax="3", ProxyIPHeader="X-Real-IP")

    def assertNoPenalty(self, reason, refusals):
        """Answered without the one-second penalty, counted by what the server
        logs: the penalty goes with a judged wrong password, logged
        "(incorrect password)"; these refusals are logged with their own
        reason and add no such line."""
        line = "Failed API attempt from 127.0.0.1 (%s)\r\n" % reason
        self.assertTrue(wait_for(lambda: self.errors().count(line) >= refusals), (line, self.errors()))
        self.assertEqual(self.errors().count(line), refusals, self.errors())
        return self.errors().count("(incorrect password)")

    def assertAnswersAtOnce(self, refusal, tries=5):
        """The refusal waits for nothing, anywhere on its path: tried in turn
        with a page the server answers at once (each from this process on a
        socket of its own, through the same front), the refusal's best try
        exceeds the page's best by less than a quarter of the penalty. A
        loaded machine slows the best of each alike; a wait would be in every
        refusal. Answers the refusals' replies."""
        port = self.svc.port("HTTPPort")
        replies, mine, page = [], [], []
        for _ in range(tries):
            r = refusal()
            replies.append(r)
            mine.append(r.seconds)
            control = api_client.call(port, path="/NoSuchPage", via_socket=True)
            self.assertGreater(control.status, 0, control)
            page.append(control.seconds)
        print("refusal %s s, page %s s" % (["%.3f" % t for t in mine], ["%.3f" % t for t in page]),
              file=sys.stderr)
        self.assertLess(min(mine) - min(page), PENALTY_S / 4, (mine, page))
        return replies

    def test_checks_bytes_and_event_lines(self):
        port = self.svc.port("HTTPPort")
        self.svc.start()
        call = api_client.call
        # Off: refused even with a wrong password, and at once.
        # More wrong passwords than BadPasswordMax: none is judged.
        for r in self.assertAnswersAtOnce(lambda: call(port, "AccountsGet", "wrong", Player="x", via_socket=True)):
            self.assertEqual(r.body, b"Result=Error\r\nError=API access is not enabled")
        self.assertEqual(self.assertNoPenalty("API not enabled", 5), 0)
        self.assertEqual(r.status, 200)
        self.assertEqual(r.content_type, "text/plain; charset=utf-8")

        self.restart(EnableAPI="Yes", APIWhitelist="10.0.0.5,10.0.0.6")
        proxied = ["X-Real-IP: 10.0.0.5"]
        r = call(port, "AccountsList", API_PW, headers=proxied)
        self.assertEqual(r.body, b"Result=Error\r\nError=Your IP (10.0.0.5) is not whitelisted for API access")
        self.assertTrue(wait_for(lambda: "Failed API attempt from 10.0.0.5 (proxy 127.0.0.1) (not in whitelist)"
                                 in self.errors()), self.errors())
        self.assertEqual(call(port, "AccountsList", API_PW).body, b"Result=Ok\r\nAccounts=0\r\n")  # loopback

        self.restart(APIWhitelist="10.0.0.6, 10.0.0.5")
        self.assertEqual(call(port, "AccountsList", API_PW, headers=proxied).body, b"Result=Ok\r\nAccounts=0\r\n")
        cases = [
            (dict(params=[("Password", API_PW)]), b"Result=Error\r\nError=Command parameter missing", "no command"),
            (dict(command="AccountsList"), b"Result=Error\r\nError=Password parameter missing", "no password"),
            (dict(params=[("Command", ""), ("Password", API_PW)]), b"Result=Error\r\nError=Invalid Command: ",
             "invalid command: "),
            (dict(params=[("command", "accountsget"), ("json", "YES"), ("password", API_PW), ("player", "x")]),
             b'{"Result":"Error","Error":"Unknown account"}', None),
            (dict(params=[("Command", "AccountsList"), ("JSON", "true"), ("Password", API_PW)]),
             b"Result=Ok\r\nAccounts=0\r\n", None),
            (dict(command="AccountsList", password=API_PW, JSON="yes"), b'{"Result":"Ok","Accounts":0}', None),
        ]
        for kwargs, body, reason in cases:
            r = call(port, **kwargs)
            self.assertEqual(r.body, body, kwargs)
            self.assertEqual((r.status, r.content_type), (200, "text/plain; charset=utf-8"))
            if reason:
                line = "Failed API attempt from 127.0.0.1 (%s)\r\n" % reason
                self.assertTrue(wait_for(lambda: line in self.errors()), (line, self.errors()))
        # POST forms too.
        self.assertEqual(call(port, "AccountsList", API_PW, post=True).body, b"Result=Ok\r\nAccounts=0\r\n")

        # Wrong passwords: one second each, counted; the fourth is blocked
        # even with the right password, and without the wait.
        for _ in range(3):
            r = call(port, "AccountsList", "nope")
            self.assertEqual(r.body, b"Result=Error\r\nError=Password is incorrect")
            self.assertGreaterEqual(r.seconds, 1.0)
        for r in self.assertAnswersAtOnce(lambda: call(port, "AccountsList", API_PW, via_socket=True)):
            self.assertEqual(r.body, b"Result=Error\r\nError=Bad password max exceeded")
        self.assertEqual(self.assertNoPenalty("bad password max", 5), 3)
        self.assertNotIn("nope", self.errors())

    def test_behind_the_proxy_one_clients_wrong_passwords_lock_out_only_that_client(self):
        port = self.svc.port("HTTPPort")
        self.svc.inst.set_settings(EnableAPI="Yes")
        self.svc.start()
        call = api_client.call
        for _ in range(3):
            r = call(port, "AccountsList", "nope", headers=["X-Real-IP: 10.0.0.5"])
            self.assertEqual(r.body, b"Result=Error\r\nError=Password is incorrect")
        blocked = b"Result=Error\r\nError=Bad password max exceeded"
        self.assertEqual(call(port, "AccountsList", API_PW, headers=["X-Real-IP: 10.0.0.5"]).body, blocked)
        # Another client of the same proxy, and a client reaching the server
        # directly from the proxy's own address, are not the guessing client.
        ok = b"Result=Ok\r\nAccounts=0\r\n"
        self.assertEqual(call(port, "AccountsList", API_PW, headers=["X-Real-IP: 10.0.0.6"]).body, ok)
        self.assertEqual(call(port, "AccountsList", API_PW).body, ok)
        # A direct client is judged by its own address.
        for _ in range(3):
            call(port, "AccountsList", "nope")
        self.assertEqual(call(port, "AccountsList", API_PW).body, blocked)
        self.assertEqual(call(port, "AccountsList", API_PW, headers=["X-Real-IP: 10.0.0.7"]).body, ok)

    def test_event_line_exemption_and_stopped_server(self):
        self.seed({"Player": "Bob", "Password": "secret"})
        self.svc.inst.set_settings(EnableAPI="Yes", LogAPIExempt="Yes")
        self.svc.start()
        self.ok("AccountsGet", Player="Bob", Log=" note ")
        self.ok("AccountsGet", Player="Bob", Log=" No ")
        self.error("AccountsGet", Player="Nobody")
        self.assertTrue(wait_for(lambda: "|API|AccountsGet from 127.0.0.1 (note)" in self.events()))
        time.sleep(1)
        self.assertEqual(self.events().count("|API|"), 1, self.events())
        self.restart(LogAPI="No")
        self.ok("AccountsGet", Player="Bob")
        time.sleep(1)
        self.assertEqual(self.events().count("|API|"), 1)
        # The game server stopped: 503.
        self.svc.stop()
        self.svc.inst.set_settings(AutoStart="No")
        self.svc.start(running=False)
        r = self.api("AccountsList")
        self.assertEqual(r.status, 503)


class Accounts(APITest):
    def test_money_moves_keep_the_totals(self):
        self.seed({"Player": "Al", "Password": "secret", "Balance": "30"},
                  {"Player": "Zed", "Password": "secret", "Balance": "30"},
                  {"Player": "Sky", "Password": "secret", "Balance": "30"},
                  {"Player": "Del", "Password": "secret", "Balance": "10", "Balance2": "5"})
        total = self.totals()
        self.svc.start()
        master, master2 = self.house("MasterAccount"), self.house("MasterAccount2")
        r = self.ok("AccountsAdd", True, Player="Neo", PW="pw1", Email="neo@x.org", Balance="100")
        self.assertEqual(r, {"Result": "Ok", "Balance": 100, "Balance2": 0})
        self.assertTrue(wait_for(lambda: self.house("MasterAccount") == master - 100))
        self.settled_totals(total)
        # Allow, Zero and Skip on a balance of 30.
        for player, negative, taken, left in (("Al", "allow", "80", "-50"), ("Zed", "ZERO", "30", "0"),
                                              ("Sky", "Skip", "0", "30")):
            r = self.api("AccountsDecBalance", Player=player, Amount="80", Negative=negative)
            self.assertEqual(r.body.decode(), "Result=Ok\r\nAmount=%s\r\nBalance=%s\r\n" % (taken, left))
        self.assertTrue(wait_for(lambda: self.house("MasterAccount") == master - 100 + 80 + 30))
        self.settled_totals(total)
        # Refusals, in order; nothing moves.
        for amount in ("-5", "abc", "0"):
            self.assertEqual(self.error("AccountsIncBalance", Player="Al", Amount=amount), "Invalid Amount")
        self.assertEqual(self.error("AccountsDecBalance", Player="Nobody", Amount="x"), "Invalid Amount")
        self.assertEqual(self.error("AccountsDecBalance", Player="Nobody", Amount="1", Negative="bad"),
                         "Unknown account")
        self.assertEqual(self.error("AccountsDecBalance", Player="Al", Amount="1", Negative="bad"),
                         "Invalid Negative")
        # Inc, and the secondary twins on Balance2 and Master2.
        self.assertEqual(self.ok("AccountsIncBalance", True, Player="al", Amount="20.5"),
                         {"Result": "Ok", "Balance": -29.5})
        self.assertEqual(self.ok("AccountsIncBalance2", True, Player="Sky", Amount="7"),
                         {"Result": "Ok", "Balance2": 7})
        self.assertEqual(self.ok("AccountsDecBalance2", True, Player="Sky", Amount="2"),
                         {"Result": "Ok", "Amount": 2, "Balance2": 5})
        self.assertTrue(wait_for(lambda: self.house("MasterAccount2") == master2 - 5))
        self.settled_totals(total)
        # Delete returns 10 and 5 to Master and Master2.
        before, before2 = self.house("MasterAccount"), self.house("MasterAccount2")
        self.assertEqual(self.api("AccountsDelete", Player="del").body, b"Result=Ok")
        self.assertTrue(wait_for(lambda: seed_accounts.player(self.data, "Del", "Player") is None))
        self.assertTrue(wait_for(lambda: (self.house("MasterAccount"), self.house("MasterAccount2"))
                                 == (before + 10, before2 + 5)))
        self.settled_totals(total)
        self.assertEqual(self.error("AccountsDelete", Player="Del"), "Unknown account")
        self.svc.stop()
        self.assertEqual(self.totals(), total)

    def test_add_edit_password_and_callback(self):
        self.seed({"Player": "Bob", "Password": "secret", "Email": "bob@x.org", "RealName": "Bob B",
                   "Avatar": "1", "FirstLogin": "0000-00-00 00:00", "LastLogin": "0000-00-00 00:00",
                   "LastReset": "0000-00-00 00:00", "LastReset2": "0000-00-00 00:00", "Suspend": "0000-00-00 00:00",
                   "Chat": "0000-00-00 00:00", "Logins": "0"})
        sink = self.sink()
        self.svc.inst.set_settings(CallbackEnable="Yes", CallbackURL=sink.url("/cb"), CallbackNewAccount="Yes")
        self.svc.start()
        self.assertEqual(self.error("AccountsAdd", Player="Ann", Email="a@x.org"),
                         "No password (or invalid hash) specified")
        self.assertEqual(self.error("AccountsAdd", Player="Ann", Email="a@x.org", PWHash="1234-ABC"),
                         "No password (or invalid hash) specified")
        stored = seed_accounts.password_hash("hashpw")
        self.assertEqual(len(stored), 73)
        self.ok("AccountsAdd", Player="Ann", Email="a@x.org", PWHash=stored)
        self.assertTrue(wait_for(lambda: seed_accounts.player(self.data, "Ann", "PasswordHash") == stored))
        self.assertEqual(self.ok("AccountsPassword", True, Player="ann", PW="hashpw"),
                         {"Result": "Ok", "Verified": "Yes"})
        self.assertEqual(self.ok("AccountsPassword", Player="Ann", PW="other")["Verified"], "No")
        self.assertEqual(self.error("AccountsPassword", Player="Ann"), "Missing PW parameter")
        self.assertEqual(self.error("AccountsPassword", Player="Nobody", PW="x"), "Unknown player")
        # The same name in another case: refused, the old account untouched.
        self.assertEqual(self.error("AccountsAdd", Player="BOB", PW="x", Email="b2@x.org", RealName="Other"),
                         "Account already exists")
        self.assertEqual(self.ok("AccountsGet", Player="bob")["RealName"], "Bob B")
        # E-mail duplicates against AllowDupeEmails (off).
        dupe = dict(PW="x", Email="bob@x.org")
        self.assertEqual(self.error("AccountsAdd", Player="Cee1", AllowDupeEmail="no", **dupe),
                         "Email address already used by another player")
        self.assertEqual(self.error("AccountsAdd", Player="Cee1", AllowDupeEmail="maybe", **dupe),
                         "Email address already used by another player")
        self.ok("AccountsAdd", Player="Cee1", AllowDupeEmail="YES", **dupe)
        self.assertTrue(wait_for(lambda: any(
            ("Event", "NewAccount") in r["fields"] and ("Player", "Cee1") in r["fields"]
            and ("Source", "API") in r["fields"] for r in sink.requests()), 15), sink.requests())
        # Edit: Player ignored, PW hashed anew, bad hash and validation refused.
        self.assertEqual(self.api("AccountsEdit", Player="bob", PW="newpw", Title="Boss").body, b"Result=Ok")
        self.assertEqual(self.ok("AccountsPassword", Player="Bob", PW="newpw")["Verified"], "Yes")
        got = self.ok("AccountsGet", True, Player="Bob")
        self.assertEqual((got["Player"], got["Title"]), ("Bob", "Boss"))
        self.assertNotIn("PW", got)
        self.assertEqual(list(got)[1:4], ["Player", "Creator", "AdminProfile"])
        self.assertEqual(self.error("AccountsEdit", Player="Bob", PWHash="zz"), "Invalid password hash")
        self.assertEqual(self.error("AccountsEdit", Player="Bob", Logins="abc"), "Logins is not a valid number")
        self.assertEqual(self.error("AccountsEdit", Player="Nobody"), "Account not found")
        self.assertTrue(wait_for(lambda: "|Account|Bob edited (*API*)" in self.events()))

    def test_list_tokens_keys_and_transactions(self):
        self.seed({"Player": "Ann", "Password": "secret", "Balance": "5"},
                  {"Player": 'Q"x\\y', "Password": "secret", "Balance": "1.5"},
                  {"Player": "Zo\u00eb", "Password": "secret"})
        self.svc.start()
        self.assertEqual(self.api("AccountsList", Players="Ann").body, b"Result=Ok\r\nAccounts=3\r\n")
        r = self.api("AccountsList", True, Fields="player,balance,pw")
        self.assertEqual(r.body.decode("utf-8"),
                         '{"Result":"Ok","Accounts":3,"Player":["Ann","Q\\"x\\\\y","Zo\u00eb"],"Balance":[5,1.50,0]}')
        parsed = node_parse(r.body.decode("utf-8"))
        self.assertEqual(parsed["v"]["Player"], ["Ann", 'Q"x\\y', "Zo\u00eb"])
        self.assertEqual(parsed["k"]["Balance"], ["number"] * 3)
        r = self.api("AccountsList", Fields="Balance,Player", Players="zo\u00eb,ann")
        self.assertEqual(r.body.decode("utf-8"),
                         "Result=Ok\r\nAccounts=2\r\nPlayer1=Ann\r\nBalance1=5\r\nPlayer2=Zo\u00eb\r\nBalance2=0\r\n")
        # Tokens.
        self.assertEqual(self.error("AccountsPermission", Player="Ann", Action="add"), "No Permission specified")
        self.assertEqual(self.error("AccountsPermission", Player="Ann", Permission="VIP"), "No Action specified")
        self.assertEqual(self.error("AccountsPermission", Player="No", Permission="VIP", Action="add"),
                         "Unknown Player specified")
        for bad in ("A" * 16, "-x"):
            self.assertEqual(self.error("AccountsPermission", Player="Ann", Permission=bad, Action="add"),
                             "Permission is invalid")
        self.ok("AccountsPermission", Player="Ann", Permission=" VIP ", Action=" ADD ")
        self.assertEqual(self.error("AccountsPermission", Player="Ann", Permission="VIP", Action="add"),
                         "Permission already assigned")
        self.assertEqual(self.ok("AccountsPermission", True, Player="Ann", Permission="-VIP", Action="query"),
                         {"Result": "Ok", "Query": "No"})
        self.assertEqual(self.ok("AccountsPermission", Player="Ann", Permission="-perm", Action="query")["Query"],
                         "Yes")
        self.ok("AccountsPermission", Player="Ann", Permission="VIP", Action="remove")
        self.assertEqual(self.error("AccountsPermission", Player="Ann", Permission="VIP", Action="remove"),
                         "Permission not found")
        self.assertEqual(self.error("AccountsPermission", Player="Ann", Permission="VIP", Action="other"),
                         "Action parameter is invalid")
        self.restart(AllowDupeTickets="Yes")
        self.ok("AccountsTicket", Player="Ann", Ticket="T1", Action="add", Log="note")
        self.restart(DBTransAPILog="No")
        self.ok("AccountsTicket", Player="Ann", Ticket="T1", Action="add", Log="note")
        self.assertEqual(self.ok("AccountsTicket", True, Player="Ann", Ticket="T1", Action="query"),
                         {"Result": "Ok", "Query": "Yes", "Count": 2})
        self.assertEqual(self.error("AccountsTicket", Player="Ann", Ticket="T2", Action="remove"), "Ticket not found")
        self.assertTrue(wait_for(lambda: seed_accounts.player(self.data, "Ann", "Tickets") == "T1, T1"))
        trans = service_e2e.sqlite(self.data + "PlayerData.db", "SELECT Source FROM Transactions "
                                   "WHERE Currency LIKE '%icket%' OR Source LIKE 'API%' ORDER BY rowid;")
        self.assertIn("API: note", trans)
        self.assertIn("API\n", trans)
        # Keys.
        keys = set()
        for _ in range(2):
            r = self.ok("AccountsSessionKey", True, Player="ann")
            self.assertEqual(r["Player"], "Ann")
            self.assertRegex(r["SessionKey"], "^[0-9A-F]{20}$")
            keys.add(r["SessionKey"])
        self.assertEqual(len(keys), 2)
        with open(os.path.join(self.data, "Accounts.db"), "rb") as f:
            db = f.read()
        for k in keys:
            self.assertNotIn(k.encode(), db)
        self.assertEqual(self.error("AccountsVerifyKey", Player="Ann", Key="x"), "Player not logged in")
        self.assertEqual(self.error("AccountsVerifyKey", Key="x"), "No Player specified")
        self.assertEqual(self.error("AccountsVerifyKey", Player="Ann"), "No Key specified")

    def test_transactions_by_date_player_and_zone(self):
        self.seed({"Player": "Ann", "Password": "secret"}, {"Player": "Bob", "Password": "secret"})
        self.svc.inst.env["TZ"] = "Asia/Kolkata"  # UTC+05:30, no daylight saving
        self.svc.start()
        self.ok("AccountsIncBalance", Player="Ann", Amount="3")
        self.ok("AccountsIncBalance", Player="Bob", Amount="4")
        self.assertTrue(wait_for(lambda: self.ok("AccountsTransactions")["Count"] == "2"))
        local = self.ok("AccountsTransactions", True, Player=" ann ", UTC="yes")
        self.assertEqual((local["Count"], local["Player"], local["Change"]), (1, ["Ann"], ["3"]))
        utc = self.ok("AccountsTransactions", True, Player="Ann", UTC="Yes")
        to_dt = lambda t: datetime.datetime.strptime(t, "%Y-%m-%d %H:%M:%S")  # noqa: E731
        self.assertEqual(to_dt(local["Date"][0]) - to_dt(utc["Date"][0]), datetime.timedelta(hours=5, minutes=30))
        # Both ends inclusive, compared as text.
        d = local["Date"][0]
        self.assertEqual(self.ok("AccountsTransactions", DateStart=d, DateEnd=d, Player="Ann")["Count"], "1")
        self.assertEqual(self.ok("AccountsTransactions", DateStart=d + "x", Player="Ann")["Count"], "0")
        r = self.api("AccountsTransactions", Player="Bob")
        self.assertRegex(r.body.decode(), "^Result=Ok\r\nCount=1\r\nDate1=[^\r]+\r\nPlayer1=Bob\r\n"
                         "Currency1=[^\r]*\r\nChange1=4\r\nBalance1=4\r\nSource1=API\r\n$")
        self.assertEqual(self.ok("AccountsTransactions", Player="Ann' OR '1'='1")["Count"], "0")


class BalanceKills(APITest):
    def test_every_acknowledged_change_survives_a_kill(self):
        """SIGKILL while eight API clients change balances (DV_API_KILLS
        times, 3 by default): after each restart every change answered Ok
        is in Accounts.db, each balance is off only by requests still
        unanswered at the kill, and players plus Master are exact."""
        import threading
        names = ["K%d" % i for i in range(8)]
        self.seed(*({"Player": n, "Password": "secret", "Balance": "1000", "Balance2": "1000"} for n in names))
        total = self.totals()
        # Per player: [answered Ok, sent but not answered] for Inc (Balance)
        # and Dec2 (Balance2), in whole chips.
        books = {n: {"inc": [0, 0], "dec": [0, 0]} for n in names}

        def start_clients(svc):
            port = svc.port("HTTPPort")
            stop = threading.Event()

            def client(name):
                k = 0
                while not stop.is_set():
                    kind = "inc" if k % 2 == 0 else "dec"
                    k += 1
                    books[name][kind][1] += 1
                    command = "AccountsIncBalance" if kind == "inc" else "AccountsDecBalance2"
                    try:
                        r = api_client.call(port, command, API_PW, Player=name, Amount="1")
                    except Exception:  # noqa: BLE001 - the kill cut the connection
                        return
                    if r.reply.get("Result") == "Ok":
                        books[name][kind][0] += 1
                        books[name][kind][1] -= 1
                    elif r.status:
                        # An answered refusal: nothing was booked.
                        books[name][kind][1] -= 1

            threads = [threading.Thread(target=client, args=(n,)) for n in names]
            for t in threads:
                t.start()

            def stop_clients():
                stop.set()
                for t in threads:
                    t.join(60)
            return stop_clients

        def check(i):
            for n in names:
                got_inc = self.balance(n) - 1000
                got_dec = 1000 - self.balance(n, "Balance2")
                ok_inc, open_inc = books[n]["inc"]
                ok_dec, open_dec = books[n]["dec"]
                self.assertTrue(ok_inc <= got_inc <= ok_inc + open_inc, (i, n, got_inc, books[n]))
                self.assertTrue(ok_dec <= got_dec <= ok_dec + open_dec, (i, n, got_dec, books[n]))
                # What the file holds is now what was booked.
                books[n]["inc"] = [int(got_inc), 0]
                books[n]["dec"] = [int(got_dec), 0]
            self.assertEqual(self.totals(), total, i)

        kill_loop.kill_rounds(self.svc, "DV_API_KILLS", start_clients, check)
        self.assertGreater(sum(b["inc"][0] for b in books.values()), 0)


class Players(APITest):
    def test_delete_refusals_verify_key_and_search(self):
        table = lambda gid, seats: {"GameID": gid, "GameType": "No Limit Hold'em", "Seats": seats,  # noqa: E731
                                    "SmallBlind": "1", "BigBlind": "2", "BuyInMin": "40", "BuyInDef": "100",
                                    "BuyInMax": "200", "SmallestChip": "1"}
        seed_ring_games.seed(self.data, [table("R1", "2"), table("R2", "6")])
        trny = json.dumps({"GameID": "T1", "AutoStart": "Yes", "StartFull": "Yes", "Seats": "9", "MaxEntrants": "9",
                           "BuyIn": "10", "EntryFee": "1"}, separators=(",", ":"))
        service_e2e.sqlite(self.data + "Tournaments.db",
                           "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');" % trny)
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "500"}
                    for n in ("Ann", "Bob", "Cy", "Dee", "Eve")])
        total = self.totals()
        self.svc.start()
        p, logins = self.players("Ann", "Bob", "Cy")
        key = logins["Ann"]["PlayerKey"]
        self.assertRegex(key, "^[0-9A-F]{20}$")
        self.ok("AccountsVerifyKey", Player="ann", Key=key)
        self.assertEqual(self.error("AccountsVerifyKey", Player="Ann", Key=key.lower()), "Player key mismatch")
        self.assertEqual(self.error("AccountsDelete", Player="Ann"), "Player currently logged in")
        # Bob and Cy fill R1's two seats; Ann sits at R2 and waits at R1.
        ring = seating_e2e.ring
        for who, gid, seat in (("Bob", "R1", "1"), ("Cy", "R1", "2"), ("Ann", "R2", "1")):
            p.send(who, Response="OpenTable", **ring(gid))
            p.send(who, Response="RequestSeat", Seat=seat, Password="", **ring(gid))
            self.assertIsNotNone(p.wait(who, "Invite"), who)
            p.mark(who)
            p.send(who, Response="RSVP", BuyIn="40", AutoRebuy="No", **ring(gid))
            self.assertIsNotNone(p.wait(who, "TablesSitting"), who)
        p.mark("Ann")
        p.send("Ann", Response="Register", Password="", **ring("R1"))
        self.assertIsNotNone(p.wait("Ann", "TablesWaiting"))
        found = self.ok("AccountsSearch", True, Player="ann")
        self.assertEqual(list(found), ["Result", "Player", "LoggedIn", "RingWaitCount", "RingPlayCount",
                                       "TrnyRegCount", "TrnyPlayCount", "RingWaitName", "RingPlayName",
                                       "RingPlayChips", "TrnyRegName", "TrnyRegChips", "TrnyPlayName",
                                       "TrnyPlayTable"])
        self.assertEqual((found["Player"], found["LoggedIn"], found["RingWaitCount"], found["RingPlayCount"],
                          found["RingWaitName"], found["RingPlayName"], found["RingPlayChips"],
                          found["TrnyPlayTable"]), ("Ann", "Yes", 1, 1, ["R1"], ["R2"], [40], []))
        text = self.api("AccountsSearch", Player="Ann").body.decode()
        self.assertIn("RingWaitCount=1\r\nRingPlayCount=1\r\nTrnyRegCount=0\r\nTrnyPlayCount=0\r\n"
                      "RingWaitName1=R1\r\nRingPlayName1=R2\r\nRingPlayChips1=40\r\n", text)
        other = self.ok("AccountsSearch", True, Player="Dee")
        self.assertEqual((other["LoggedIn"], other["RingWaitName"], other["TrnyPlayTable"]), ("No", [], []))
        # Logged out but still seated: refused as seated.
        p.send("Bob", Response="Logout")
        self.assertTrue(wait_for(lambda: not self.logged_in("Bob")))
        self.assertEqual(self.error("AccountsDelete", Player="Bob"),
                         "Player currently seated at one or more tables")
        p.send("Ann", Response="Logout")
        self.assertTrue(wait_for(lambda: not self.logged_in("Ann")))
        self.assertEqual(self.error("AccountsVerifyKey", Player="Ann", Key=key), "Player not logged in")
        # Eve is only registered in T1 (paid 11; her place at R1's waiting list
        # ends with her logout): she is deleted, her registration withdrawn
        # and refunded, and her whole balance goes back to Master.
        p.open("Eve")
        self.assertTrue(p.step(login="Eve", player="Eve", password="secret")["ok"])
        p.mark("Eve")
        p.send("Eve", Response="Register", Password="", **ring("R1"))
        self.assertIsNotNone(p.wait("Eve", "TablesWaiting"))
        p.send("Eve", Response="Register", Password="", IgnoreTicket="No", Table="T1", Type="T")
        eve = wait_for(lambda: (lambda r: r if r["TrnyRegCount"] == 1 else None)(
            self.ok("AccountsSearch", True, Player="Eve")))
        self.assertEqual((eve["TrnyRegName"], eve["TrnyRegChips"], eve["RingWaitName"]), (["T1"], [11], ["R1"]))
        p.send("Eve", Response="Logout")
        self.assertTrue(wait_for(lambda: not self.logged_in("Eve")))
        self.assertEqual(self.ok("AccountsSearch", True, Player="Eve")["TrnyRegName"], ["T1"])
        master = self.house("MasterAccount")
        self.assertEqual(self.api("AccountsDelete", Player="Eve").body, b"Result=Ok")
        self.assertTrue(wait_for(lambda: seed_accounts.player(self.data, "Eve", "Player") is None))
        self.assertTrue(wait_for(lambda: self.house("MasterAccount") == master + 500), self.house("MasterAccount"))
        self.assertEqual(self.house("TourneyAccount"), 0)
        time.sleep(1)  # no late refund brings the row back
        self.assertIsNone(seed_accounts.player(self.data, "Eve", "Player"))
        self.svc.stop()
        self.assertEqual(self.totals(), total)


class Notes(APITest):
    def rows(self):
        return service_e2e.sqlite(self.data + "PlayerData.db",
                                  "SELECT Author, Subject, Color, Chat, hex(Note) FROM Notes ORDER BY Author, Subject;")

    def note_events(self):
        return self.events().count("|API|AccountsNotes from")

    def test_round_trip_labels_and_refusals(self):
        self.seed({"Player": "Ann", "Password": "secret"})
        self.svc.start()
        data = {"Player": "ann", "Count": 2, "Label": ['L"q', "c\u0001x"], "Subject": ["Bob", "Cat"],
                "Color": ["1", "2"], "Chat": ["Yes", "No"], "Note": ["hello", 'wo"rld\u00e9']}
        as_json = lambda d: json.dumps(d, ensure_ascii=False, separators=(",", ":"))  # noqa: E731
        self.ok("AccountsNotes", Player="Ann", Action="set", Encrypted="no", Data=as_json(data))
        got = wait_for(lambda: (lambda r: r if r.get("Count") == 2 else None)(
            self.ok("AccountsNotes", True, Player="Ann", Action="get")))
        self.assertEqual(list(got)[:4], ["Result", "Player", "Count", "Encrypted"])
        self.assertEqual((got["Player"], got["Encrypted"]), ("Ann", "Yes"))
        self.assertEqual(got["Label"], ['L"q', "c\u0001x"] + [""] * 8)  # padded to ten
        self.assertEqual(got["Subject"], ["Bob", "Cat"])
        self.assertNotEqual(got["Note"][0], "hello")  # stored scrambled, handed out so
        before = self.rows()
        self.assertEqual(before.count("\n"), 3)  # the labels row and two notes
        raw = self.api("AccountsNotes", True, Player="Ann", Action="get").body.decode("utf-8")
        self.ok("AccountsNotes", Player="Ann", Action="set", Encrypted="yes", Data=raw)
        time.sleep(1)
        self.assertEqual(self.rows(), before)
        text = self.api("AccountsNotes", Player="Ann", Action="get").body.decode("utf-8")
        self.assertTrue(text.startswith("Result=Ok\r\nPlayer=Ann\r\nCount=2\r\nEncrypted=Yes\r\nLabel1=L\"q\r\n"),
                        text)
        self.assertIn("Label10=\r\nSubject1=Bob\r\nColor1=1\r\nChat1=Yes\r\nNote1=", text)
        # add keeps, set replaces.
        one = {"Player": "Ann", "Count": 1, "Subject": ["Dan"], "Color": ["3"], "Chat": ["Yes"], "Note": ["x"]}
        self.ok("AccountsNotes", Player="Ann", Action="add", Encrypted="no", Data=as_json(one))
        self.assertTrue(wait_for(lambda: self.ok("AccountsNotes", Player="Ann", Action="get")["Count"] == "3"))
        self.ok("AccountsNotes", Player="Ann", Action="set", Encrypted="no", Data=as_json(one))
        self.assertTrue(wait_for(lambda: self.ok("AccountsNotes", Player="Ann", Action="get")["Count"] == "1"))
        # The three early refusals write no event line; the later ones do.
        # The log's writer keeps the order: once a marker sent now is in the
        # file, so is every earlier line.
        self.ok("LogsAddEvent", Log="notes mark")
        self.assertTrue(wait_for(lambda: "LogsAddEvent from 127.0.0.1 (notes mark)" in self.events()), self.events())
        n = self.note_events()
        self.assertEqual(self.error("AccountsNotes", Player="Ann"), "No Action specified")
        self.assertEqual(self.error("AccountsNotes", Player="Ann", Action="add"), "Missing Encrypted parameter")
        self.assertEqual(self.error("AccountsNotes", Player="Nobody", Action="get"),
                         "Unknown account in Player parameter")
        self.assertEqual(self.error("AccountsNotes", Player="Ann", Action="set", Encrypted="no",
                                    Data=as_json(dict(one, Player="Bob"))), "Player name mismatch in Data parameter")
        self.assertEqual(self.error("AccountsNotes", Player="Ann", Action="set", Encrypted="no",
                                    Data=as_json(dict(one, Count=2))), "Array count mismatch in Data parameter")
        self.assertEqual(self.error("AccountsNotes", Player="Ann", Action="zap"), "Action parameter is invalid")
        self.assertTrue(wait_for(lambda: self.note_events() >= n + 3), (n, self.note_events()))
        time.sleep(1)
        self.assertEqual(self.note_events(), n + 3)


class Reachability(APITest):
    def test_every_name_of_the_table(self):
        self.svc.start()
        for name in ALL_COMMANDS:
            r = self.api(name)
            self.assertEqual(r.status, 200, name)
            invalid = r.body == b"Result=Error\r\nError=Invalid Command: " + name.encode()
            self.assertEqual(invalid, name not in SERVED, (name, r.body))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
