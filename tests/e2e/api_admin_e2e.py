#!/usr/bin/env python3
"""The HTTP API's blacklist, connections, logs and system commands end to end
against a real DVService on loopback: Blacklist.db read with sqlite3 after
every step and a machine blocked before and after a restart, npm ws players
(and a connection that never logged in) listed, messaged and terminated, the
day logs read back (slices, the callback log parsed as JSON by node), hand
histories by file and from the cache of hands tournament bots played, the
house books in Accounts.db, settings read and changed (System.db, a
console's push), lobby chat, the statistics against /proc and df, and a host
restart that is only recorded.

Usage: api_admin_e2e.py PATH/TO/DVService
"""
import datetime
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import unittest
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import api_client  # noqa: E402
import first_run_setup  # noqa: E402
import api_e2e  # noqa: E402
import seed_accounts  # noqa: E402
import protocol_e2e  # noqa: E402
import service_e2e  # noqa: E402
import tourney_play_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402


class Admin(api_e2e.APITest):
    def session_received(self, pc):
        """What a ws client gets for its Session from machine pc."""
        r = subprocess.run(["node", os.path.join(HERE, "protocol_steps.mjs"), str(self.svc.port("WSPort")),
                            json.dumps([{"open": "c"}, {"session": "c", "pc": pc}, {"quiet": 300}])],
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)["received"]["c"]

    def console(self, password, key):
        """A logged-in admin console (admin_client.mjs) that prints the first
        SystemUpdate of key; answers its process once it is logged in."""
        c = subprocess.Popen(["node", os.path.join(HERE, "admin_system_steps.mjs"), "watchSetting",
                              json.dumps(dict(wsPort=self.svc.port("WSPort"), password=password, key=key))],
                             cwd=HERE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready = json.loads(c.stdout.readline() or "null")
        if ready != {"ready": True}:
            c.kill()
            self.fail(c.communicate()[1])
        return c

    def blacklist_rows(self):
        db = os.path.join(self.data, "Blacklist.db")
        out = subprocess.run(["sqlite3", db, "SELECT Player, IP, PC, Match, Note FROM Blacklist"],
                             capture_output=True, text=True, check=True).stdout
        return out.splitlines()

    def test_blacklist_steps_and_logs(self):
        self.svc.start()
        self.assertEqual(self.error("BlacklistAdd", Note="only a note"), "No blacklist parameters specified")
        self.ok("BlacklistAdd", PC="PC-X", Note="n")
        self.assertEqual(self.blacklist_rows(), ["||PC-X|All|n"])
        for json_mode in (False, True):
            r = self.ok("BlacklistList", json_mode, Fields="id,pc,match")
            ids = r["ID"] if json_mode else [r["ID1"]]
            self.assertEqual((r.get("PC") if json_mode else [r["PC1"]]), ["PC-X"])
        key = ids[0]
        self.ok("BlacklistEdit", ID=key, Match="any")
        self.assertEqual(self.blacklist_rows(), ["||PC-X|any|n"])
        self.assertEqual(self.ok("BlacklistGet", True, ID=key)["Match"], "any")
        # "any" in lower case still blocks the machine, also once Blacklist.db
        # is all the new process knows of it.
        for restarted in (False, True):
            if restarted:
                self.restart()
            banned = self.session_received("PC-X")[-1]
            self.assertEqual((banned.get("Text"), banned.get("Disconnect")),
                             (protocol_e2e.lang_text("AccountBanned"), "Yes"), (restarted, banned))
            other = self.session_received("PC-Y")
            self.assertIn("Session", [m.get("Command") for m in other])
            self.assertNotIn(protocol_e2e.lang_text("AccountBanned"), [m.get("Text") for m in other])
        self.assertEqual(self.error("BlacklistDelete", ID="nope"), "Invalid ID")
        self.ok("BlacklistDelete", ID=key)
        self.assertEqual(self.blacklist_rows(), [])

        # Logs: the day's event log holds the lines above once the log
        # thread has written them; a Date that is not a date reads nothing.
        self.ok("LogsAddEvent", Log="marker")
        self.assertTrue(wait_for(lambda: "LogsAddEvent from 127.0.0.1 (marker)" in self.events()))
        r = self.ok("LogsEvent", True)
        self.assertGreaterEqual(int(r["Files"]), 1)
        self.assertEqual(r["Date"], sorted(r["Date"]))
        day = r["Date"][-1]
        for date in ("1999-01-01", "../x"):
            self.assertEqual(self.error("LogsEvent", Date=date), "Event log file not found")
        r = self.ok("LogsEvent", True, Date=day, Start="-200", Count="200")
        self.assertIn("LogsAddEvent from 127.0.0.1 (marker)", " ".join(r["Data"]))

    def test_house_accounts_stats_and_restart(self):
        self.svc.start()
        self.ok("SystemAccount", Account="Master", Action="Set", Amount="3")
        self.assertEqual(self.ok("SystemAccount", True, Account="master", Action="get"),
                         {"Result": "Ok", "Balance": 3, "Change": 0})
        self.assertEqual(self.ok("SystemAccount", True, Account="Master", Action="Dec", Amount="5"),
                         {"Result": "Ok", "Balance": -2, "Change": -5})
        self.assertEqual(self.error("SystemAccount", Account="Master", Action="Inc", Amount="x"),
                         "Invalid Amount parameter")
        self.assertTrue(wait_for(lambda: self.house("MasterAccount") == Decimal(-2)))
        self.ok("SystemAccount", Account="Rake", Action="Set", Amount="40")
        self.assertEqual(self.ok("SystemAccount", True, Account="Rake", Action="Set", Amount="100"),
                         {"Result": "Ok", "Balance": 100, "Change": 60})
        self.ok("SystemAccount", Account="Rake", Action="Set", Amount="0")
        # Refusals in order: the account, then the action, then the amount.
        for params, text in ((dict(Account="Bank", Action="Nope", Amount="x"), "Invalid Account parameter"),
                             (dict(Account="Master", Action="Nope", Amount="x"), "Invalid Action parameter"),
                             (dict(Account="Master", Action="Set"), "Invalid Amount parameter")):
            self.assertEqual(self.error("SystemAccount", **params), text)
        self.assertEqual(self.error("SystemAccount2", Account="Master", Action="Get"), "Invalid Account parameter")
        self.assertEqual(self.ok("SystemAccount2", True, Account="master2", Action="Get")["Balance"], 0)
        self.assertEqual(self.ok("SystemBalance", True)["House"], -2)
        self.assertTrue(wait_for(lambda: "|House|" in self.events()), self.events())

        r = self.ok("SystemStats", True)
        tasks = len(os.listdir("/proc/%d/task" % self.svc.proc.pid))
        self.assertLessEqual(abs(r["Threads"] - tasks), 2, (r["Threads"], tasks))  # a pool may add or drop one
        self.assertRegex(str(self.ok("SystemStats")["CPU"]), r"^-?\d+\.\d$")
        self.assertEqual(r["Version"], "7.19")
        df = subprocess.run(["df", "-B1", "--output=avail", self.data], capture_output=True, text=True).stdout
        avail = int(df.split()[-1])
        self.assertLess(abs(r["DiskFree"] - avail), avail * 0.01 + 1)

        record = self.svc.inst.reboot_record
        self.assertEqual(self.ok("SystemReboot"), {"Result": "Ok"})

        def asked():
            if not os.path.exists(record):
                return []
            with open(record, encoding="utf-8") as f:
                return f.read().split("\n")[:-1]  # whole lines only
        self.assertTrue(wait_for(lambda: asked()))
        self.assertEqual(len(asked()), 1)
        self.assertTrue(wait_for(lambda: "SystemReboot from" in self.events()))

    def stats_poller(self):
        """A thread asking SystemStats (JSON) as fast as one client can; its
        answers land in the list returned, 503s and refused connections are
        left out. Ends when the event returned is set."""
        url = "http://127.0.0.1:%d/api?%s" % (self.svc.port("HTTPPort"), urllib.parse.urlencode(
            dict(Command="SystemStats", Password=api_e2e.API_PW, JSON="yes")))
        answers, done = [], threading.Event()

        def poll():
            while not done.is_set():
                try:
                    with urllib.request.urlopen(url, timeout=30) as r:
                        answers.append(json.loads(r.read()))
                except (OSError, ValueError):  # not listening yet, or 503 while stopped
                    time.sleep(0.002)
        t = threading.Thread(target=poll, daemon=True)
        t.start()
        self.addCleanup(t.join, 60)
        self.addCleanup(done.set)
        return answers, done

    def assertNoZeroFigures(self, answers):
        zero = [(a.get("Threads"), a.get("Memory")) for a in answers if not a.get("Threads") or not a.get("Memory")]
        self.assertEqual(zero, [], "%d of %d answers" % (len(zero), len(answers)))

    def test_stats_are_true_from_the_first_answer(self):
        # A start: every answer from the very first carries the process's
        # threads and memory, not a figure nobody measured yet.
        answers, done = self.stats_poller()
        self.svc.proc = self.svc.inst.start()
        self.assertTrue(wait_for(lambda: answers), self.svc.inst.log("ErrorLog"))
        first = time.monotonic()
        self.assertTrue(wait_for(lambda: len(answers) >= 20 and time.monotonic() > first + 2))
        done.set()
        self.assertNoZeroFigures(answers)
        self.assertEqual(answers[0]["Version"], "7.19")
        self.svc.stop()

        # The console's status as soon as it can log in, with the game server
        # not started, and the API through a start, a stop and a start of the
        # game server.
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash("console pw"))
        self.svc.start("ManualStart", running=False)
        answers, done = self.stats_poller()
        r = subprocess.run(["node", os.path.join(HERE, "admin_system_steps.mjs"), "statusAndRestart",
                            json.dumps(dict(wsPort=self.svc.port("WSPort"), password="console pw"))],
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        seen = json.loads(r.stdout)
        first_status = seen["first"]
        self.assertEqual(first_status["running"], "No", seen)
        self.assertGreater(first_status["threads"], 0, seen)
        self.assertGreater(first_status["memory"], 0, seen)
        self.assertEqual([s["command"] for s in seen["steps"]], ["ServerStart", "ServerStop", "ServerStart"])
        self.assertTrue(all(s["threads"] > 0 and s["memory"] > 0 for s in seen["steps"]), seen)
        self.assertTrue(wait_for(lambda: len(answers) >= 10))
        done.set()
        self.assertNoZeroFigures(answers)

    def test_connections_list_message_and_terminate(self):
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "10"} for n in ("Ann", "Bob")])
        sink = self.sink()
        self.svc.inst.set_settings(CallbackEnable="Yes", CallbackURL=sink.url("/cb"), CallbackLogout="Yes",
                                   CallbackLogin="Yes", CallbackFileSave="Yes")
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash("console pw"))
        self.svc.start()
        self.ok("ConnectionsMessage", SessionID="*", Message="nobody listens")
        p, _ = self.players("Ann", "Bob")
        console = self.console("console pw", "NoSuchKey")  # an admin connection is no player session
        r = self.ok("ConnectionsList", True, Fields="sessionid,player,lang,packetsin,packetsout")
        console.kill()
        console.communicate()
        self.assertEqual(r["Connections"], 2)
        self.assertEqual(sorted(r["Player"]), ["Ann", "Bob"])
        self.assertTrue(all(isinstance(x, int) for x in r["Lang"] + r["PacketsIn"] + r["PacketsOut"]), r)
        ann = r["SessionID"][r["Player"].index("Ann")]
        self.assertEqual(self.ok("ConnectionsGet", True, SessionID=ann)["Player"], "Ann")

        p.mark("Ann")
        self.ok("ConnectionsMessage", SessionID=ann, Message="  hello  ")
        m = p.wait("Ann", "Message")
        self.assertIsNotNone(m)
        self.assertEqual((m.get("Title"), m.get("Text")), ("Message", "hello"))

        p.mark("Ann")
        r = self.api("ConnectionsTerminate", SessionID=ann)
        self.assertEqual(r.body, b"Result=Ok")
        self.assertGreaterEqual(r.seconds, 0.9)  # the kill message's second before the socket closes
        m = p.wait("Ann", "Message", Disconnect="Yes")
        self.assertIsNotNone(m)
        self.assertTrue(wait_for(lambda: "Ann logged out session " + ann in self.events()), self.events())
        self.assertEqual(self.error("ConnectionsGet", SessionID=ann), "SessionID not found")
        self.assertFalse(self.logged_in("Ann"))
        self.assertEqual(self.ok("ConnectionsList")["Connections"], "1")
        logouts = lambda: [r for r in sink.requests() if ("Event", "Logout") in r["fields"]]  # noqa: E731
        self.assertTrue(wait_for(lambda: any(("Player", "Ann") in r["fields"] for r in logouts())),
                        sink.requests())

        # A connection that never logged in: its address stands for the name,
        # and no callback goes out.
        p.open("anon")
        self.assertTrue(p.step(session="anon", pc="PC-ANON")["ok"])
        r = self.ok("ConnectionsList", True, Fields="sessionid,player")
        anon = r["SessionID"][r["Player"].index("")]
        self.ok("ConnectionsTerminate", SessionID=anon)
        self.assertIsNotNone(p.wait("anon", "Message", Disconnect="Yes"))
        self.assertTrue(wait_for(lambda: "127.0.0.1 logged out session %s, PC PC-ANON" % anon in self.events()),
                        self.events())
        time.sleep(1.5)
        self.assertEqual(len(logouts()), 1, logouts())


        # The callback log's lines are JSON objects, and LogsCallback hands
        # them on as objects a browser parses.
        day = datetime.date.today().isoformat()
        self.assertTrue(wait_for(lambda: self.api("LogsCallback", Date=day).reply.get("Result") == "Ok"))
        r = self.api("LogsCallback", True, Date=day)
        parsed = api_e2e.node_parse(r.body.decode("utf-8"))
        self.assertGreaterEqual(parsed["v"]["Count"], 3, parsed)  # two logins, a logout
        self.assertEqual(set(parsed["k"]["Data"]), {"object"}, parsed)
        self.assertIn("Logout", [d.get("Event") for d in json.loads(r.body)["Data"]])

    def test_log_slices_and_hand_histories(self):
        logs = os.path.join(self.data, "Logs")
        os.makedirs(logs, exist_ok=True)
        with open(os.path.join(logs, "EventLog2020-01-02.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbf" + b"".join(b"L%d\r\n" % i for i in range(1, 7)))
        hh = os.path.join(self.data, "HandHistory")
        os.makedirs(hh, exist_ok=True)
        with open(os.path.join(hh, "HH2026-01-02 A%3AB.txt"), "wb") as f:
            f.write(b"Hand #7-1\r\nBob wins\r\n")
        self.svc.start()
        all6 = ["L%d" % i for i in range(1, 7)]
        cases = [  # Start, Count -> reported Start, lines
            ({}, 0, all6),
            (dict(Start="-2", Count="2"), 4, ["L5", "L6"]),
            (dict(Start="-10", Count="3"), 3, ["L4", "L5", "L6"]),
            (dict(Start="-2", Count="0"), 0, all6),
            (dict(Start="2", Count="2"), 2, ["L3", "L4"]),
            (dict(Start="5", Count="10"), 5, ["L6"]),
            (dict(Start="9", Count="2"), 9, []),
            (dict(Start="x", Count="y"), 0, all6),
        ]
        for params, start, lines in cases:
            r = self.ok("LogsEvent", True, Date="2020-01-02", **params)
            self.assertEqual((r["Start"], r["Count"], r["Data"]), (start, len(lines), lines), params)
            body = self.api("LogsEvent", Date="2020-01-02", **params).body
            self.assertEqual(body, ("Result=Ok\r\nStart=%d\r\nCount=%d\r\n" % (start, len(lines))
                                    + "".join(l + "\r\n" for l in lines)).encode(), params)

        # A table named "A:B": listed by its name, and found by it.
        self.assertEqual(self.api("LogsHandHistory").body, b"Result=Ok\r\nFiles=1\r\nDate1=2026-01-02\r\nName1=A:B\r\n")
        self.assertEqual(self.api("LogsHandHistory", True).body,
                         b'{"Result":"Ok","Files":1,"Date":["2026-01-02"],"Name":["A:B"]}')
        r = self.ok("LogsHandHistory", True, Date="2026-01-02", Name="A:B")
        self.assertEqual(r["Data"], ["Hand #7-1", "Bob wins"])
        for date in ("2026-01-03", "../HandHistory/x"):
            self.assertEqual(self.error("LogsHandHistory", Date=date, Name="A:B"), "Hand history file not found")
        # A hand number asks the cache, even beside a Date and Name that name a file.
        self.assertEqual(self.error("LogsHandHistory", Hand="7-1", Date="2026-01-02", Name="A:B"),
                         "Hand not found in cache")

    def test_a_hand_number_reads_the_cache_before_any_file(self):
        gid = "Cache"
        bots = ["Ann", "Bob", "Cy"]
        first_run_setup.seed_tournaments(self.data, [{
            "GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "3", "MaxEntrants": "3",
            "GameType": "No Limit Hold'em", "BuyIn": "10", "EntryFee": "0", "StartingChips": "5000",
            "Blinds": "10/20/0", "LevelDuration": "10", "TurnClock": "10", "TurnWarning": "5", "BankClock": "0",
            "DisconBank": "0", "MaxRuns": "1"}])
        self.seed(*[{"Player": b, "Password": "secret", "Balance": "100"} for b in bots])
        self.svc.inst.set_settings(AllowDupeIPs="Yes", TourneyStartSeconds="10", ShowdownSeconds="0",
                                   AllInPause="0", HistorySave="Yes", AutoCheck="Yes")
        self.svc.start()
        table = tourney_play_e2e.Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": 3, "bots": [
            {"name": b, "role": {"fold": 0.3}} for b in bots], "spies": []})
        self.addCleanup(table.close)
        folder = os.path.join(self.data, "HandHistory")

        def first_hand():
            # A day's first file is written as ".txt.tmp" and renamed.
            for n in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
                if not n.endswith(".txt"):
                    continue
                with open(os.path.join(folder, n), encoding="utf-8", errors="replace") as f:
                    m = re.search(r"Hand #(\d+-\d+)", f.read())
                if m:
                    return n, m.group(1)
            return None

        self.assertTrue(wait_for(first_hand), self.errors()[-2000:])
        name, hand = first_hand()
        date, table_name = name[2:12], name[13:-4]
        # The file takes the hand's lines as they come; the cache the whole
        # hand once it ends.
        self.assertTrue(wait_for(lambda: self.api("LogsHandHistory", Hand=hand).reply.get("Result") == "Ok"))
        # With a hand number, the Date and Name beside it are not read.
        for date_given in (date, "1999-01-01"):
            r = self.ok("LogsHandHistory", True, Hand=hand, Date=date_given, Name=table_name)
            self.assertIn("Hand #" + hand, " ".join(r["Data"]), r)
            self.assertNotIn("Start", r)
        r = self.ok("LogsHandHistory", True, Date=date, Name=table_name, Count="1")
        self.assertEqual(r["Start"], 0)

    def test_arrays_spaced_as_callers_write_them(self):
        # json.dumps puts a blank after every comma: the elements still arrive
        # without it and without their quotes.
        self.seed({"Player": "Ann", "Password": "secret"})
        self.svc.start()
        data = json.dumps({"Player": "Ann", "Count": 2, "Subject": ["a b", "c"], "Color": ["1", "2"],
                           "Chat": ["Yes", "No"], "Note": ["n1", "n2"]})
        self.ok("AccountsNotes", Player="Ann", Action="Set", Encrypted="No", Data=data)
        notes = lambda: self.ok("AccountsNotes", True, Player="Ann", Action="Get")  # noqa: E731
        # The answer comes once the notes are stored: a Get right after reads them.
        r = notes()
        self.assertEqual(r["Count"], 2, r)
        self.assertEqual((r["Subject"], r["Color"], r["Chat"]), (["a b", "c"], ["1", "2"], ["Yes", "No"]), r)

    def test_settings_lobby_chat_and_the_api_password(self):
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash("console pw"))
        self.seed({"Player": "Ann", "Password": "secret"},
                  {"Player": "Cy", "Password": "secret", "ChatColor1": "#123456", "Title": "Boss"})
        self.svc.inst.set_settings(LobbyChatSave="Yes", LogAdminChat="Yes", ChatTitle="Yes")
        self.svc.start()
        self.assertEqual(self.ok("SystemGet", Property="apipath"), {"Result": "Ok", "Value": "api"})
        every = self.ok("SystemGet", True, Property="*")
        self.assertNotIn("", every)
        self.assertEqual(every["APIPath"], "api")
        self.assertGreater(len(every), 200)

        list_color = self.svc.inst.setting("ClientColorList")
        for prop, text in (("LogAPI", "Property is read-only from API"), ("AdminPath", "Property is read-only"),
                           ("Language2", "Property is read-only"), ("NoSuch", "Invalid System Property")):
            self.assertEqual(self.error("SystemSet", Property=prop, Value="x"), text)
        self.assertEqual(self.error("SystemSet", Property="ClientColorList", Value="#12345"),
                         "List color must be in HTML color format: #RRGGBB")
        self.assertEqual(self.error("SystemSet", Property="MaxSessions", Value="-1"),
                         "Value for Max sessions must be from 0 to 1000000")
        self.assertEqual(self.svc.inst.setting("ClientColorList"), list_color)  # the refused value never stored

        # A console sees the change the API makes.
        console = self.console("console pw", "SiteDescription")
        try:
            text = ("ab\r\n" + "é" * 600)
            self.ok("SystemSet", Property="SiteDescription", Value=text)
            pushed = json.loads(console.stdout.readline() or "null")
        finally:
            console.kill()
            console.communicate()
        self.assertEqual(pushed and pushed.get("Key"), "SiteDescription")
        self.assertEqual(self.svc.inst.setting("SiteDescription"), "ab " + "é" * 497)
        self.ok("SystemSet", Property="ChatFilter", Value="Zeta\n\nalpha")
        self.assertEqual(self.svc.inst.setting("ChatFilter").split(), ["alpha", "zeta"])
        r = api_client.call(self.svc.port("HTTPPort"), params=[("Value", "First"), ("Command", "SystemSet"),
                                                               ("Password", api_e2e.API_PW), ("Property", "SiteName")])
        self.assertEqual(r.body, b"Result=Ok")
        self.assertEqual(self.svc.inst.setting("SiteName"), "First")

        # Lobby chat: the house speaks as ReservedAdmin, a player in his own
        # colour, one without a colour in ChatColorPlayer.
        p, _ = self.players("Ann")
        for params, line in ((dict(), (protocol_e2e.lang_text("ReservedAdmin"), "#FF0000", "")),
                             (dict(Player="cy"), ("Cy", "#123456", "Boss")),
                             (dict(Player="Ann"), ("Ann", "#0000FF", ""))):
            p.mark("Ann")
            self.ok("SystemLobbyMessage", Message="hi all", **params)
            m = p.wait("Ann", "LobbyChat")
            self.assertIsNotNone(m, params)
            self.assertEqual((m["Player"], m["Color"], m["Title"], m["Text"]), line + ("hi all",))
        self.assertEqual(self.error("SystemLobbyMessage", Message="x", Player="Nobody"),
                         "Account not found for Nobody")
        day = datetime.date.today().isoformat()
        chat = lambda: self.svc.inst.log("LobbyChat").decode("utf-8", "replace")  # noqa: E731
        self.assertTrue(wait_for(lambda: "*Admin*" in chat() and chat().count("hi all") == 3), chat())
        # a lobby line is written without a title, as the console's message writes it
        self.assertIn(" *Admin*: hi all", chat())
        self.assertNotIn("[Lobby]", chat())
        self.assertIn(day, self.ok("LogsLobbyChat", True)["Date"])

        # A new API password: the next request needs it; the old one costs its
        # second and is refused.
        self.ok("SystemSet", Property="APIHash", Value="newpw")
        old = self.api("SystemGet", Property="SiteName")
        self.assertEqual(old.reply.get("Result"), "Error", old)
        self.assertGreaterEqual(old.seconds, 0.9)
        r = api_client.call(self.svc.port("HTTPPort"), "SystemGet", "newpw", Property="SiteName")
        self.assertEqual(r.body, b"Result=Ok\r\nValue=First\r\n")


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
