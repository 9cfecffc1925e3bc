#!/usr/bin/env python3
"""End-to-end checks of the console's commands for the server itself against a
real DVService (npm `ws` through tests/e2e/admin_client.mjs, curl and sqlite3):
information, start and stop, the settings editor's refusals and edits with
System.db afterwards and the push to a second console, the colour theme,
the file browser of a data-folder-only profile, the thread list, the vacuum
of the nine stores (also while tournament bots play) with their integrity
afterwards, a download streamed by curl until its console disconnects, and a
slow download of AdminData.db that holds a grid save until it ends.

Usage: admin_system_e2e.py PATH/TO/DVService
"""
import datetime
import json
import os
import subprocess
import sys
import time
import unittest

import seed_accounts
import seed_ring_games
import service_e2e
import tourney_play_e2e
from admin_e2e import AdminService, Base, PASSWORD, npm_ready
from seating_e2e import Players
from served_files_e2e import curl

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import first_run_setup  # noqa: E402

STORES = ["Accounts.db", "AdminData.db", "Blacklist.db", "EMailLists.db", "Language.db", "PlayerData.db",
          "RingGames.db", "System.db", "Tournaments.db"]


class System(Base):
    def test_server_settings_threads_vacuum_and_download(self):
        npm_ready()
        self.svc = AdminService(self.tmp)
        data = self.svc.inst.data
        # A second console: a profile that may read the site description only.
        seed_accounts.seed(data, [{"Player": "Clara", "Password": "pw1", "AdminProfile": "Reader"}])
        service_e2e.sqlite(os.path.join(data, "Accounts.db"),
                           """INSERT INTO Admin (Name, Value) VALUES ('Reader', '{"sysSiteDescription":"ReadOnly"}');""")
        sink = service_e2e.Sink(self.tmp, get_body="IP=203.0.113.7")
        self.addCleanup(sink.stop)
        self.svc.inst.env["DV_LOOKUP_URL"] = sink.url("/ip")
        self.svc.start()
        logs = os.path.join(data, "Logs") + "/"
        event_log = sorted(n for n in os.listdir(logs) if n.startswith("EventLog"))[-1]
        args = dict(wsPort=self.svc.port("WSPort"), password=PASSWORD, sub="Clara", subPassword="pw1", logs=logs, eventLog=event_log, stores=STORES)
        p = subprocess.Popen(["node", os.path.join(HERE, "admin_system_steps.mjs"), "system", json.dumps(args)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            r = json.loads(p.stdout.readline() or "null") or self.fail(p.stderr.read())
            self.assertEqual(r["info"]["Version"], "7.19")
            self.assertEqual(r["info"]["Is64Bit"], "Yes")
            self.assertEqual(r["info"]["SessionID"], r["sessionID"])
            self.assertEqual(r["startRunning"], ["Poker server is already online"])
            self.assertEqual(r["editHTTPPort"], ["This property can only be changed in the service manager"])
            self.assertEqual(r["editLanguage2"], ["This property cannot be changed while game server is online"])
            self.assertEqual(r["unknown"], ["System setting not found"])
            self.assertEqual(len(r["maxRunning"]), 1)
            self.assertEqual(r["pick"]["Pick"], ["Min", "2½bb", "3bb", "3½bb", "4bb", "4½bb", "5bb", "5½bb", "6bb",
                                                 "Pot", "Max"])
            self.assertEqual(r["pushed"]["Key"], "SiteDescription")
            self.assertEqual(r["pushedValue"], "Chars: 500")
            self.assertEqual(r["notPushed"], [])  # MaxSessions: the reader may not read it
            self.assertEqual(r["readerStop"], ["You do not have write access to the Stop feature"])
            self.assertEqual(self.svc.inst.setting("SiteDescription"), "é" * 500)
            self.assertGreater(r["init"], 200)
            names = r["threads"]["names"]
            self.assertEqual(r["threads"]["count"], len(names))
            self.assertTrue(all(i.isdigit() for i in r["threads"]["ids"]))
            self.assertIn("DV_GUI", names)
            self.assertIn("DV_Log", names)
            self.assertIn("WebSocket Admin (Administrator - %s - 127.0.0.1)" % r["sessionID"], names)
            self.assertEqual(r["vacuum"], ["RingGames.db successfully vacuumed", "Unknown database: x.db",
                                           "Unknown database: ringgames.db"])
            self.assertEqual(r["vacuumAll"], [n + " successfully vacuumed" for n in STORES])
            for n in STORES:
                self.assertEqual(service_e2e.sqlite(os.path.join(data, n), "PRAGMA integrity_check;").strip(), "ok", n)
            self.assertEqual(r["missing"], ["File not found: " + logs + "none.txt"])
            self.assertIsNone(r["dotdot"])
            self.assertEqual(r["download"]["Name"], event_log)
            href = "/" + r["download"]["HRef"]
            self.assertRegex(href, r"^/AdminDownload\?Key=[0-9A-F]{20}$")
            self.assertIsNone(r["stop"])  # a clean stop answers nothing
            self.assertEqual(r["otherStatus"]["Running"], "No")
            self.assertIsNone(r["maxStopped"])
            self.assertEqual(self.svc.inst.setting("MaxSessions"), "-5")
            self.assertEqual(r["stopOffline"], ["Poker server is already offline"])
            self.assertIsNone(r["lookup"])
            self.assertEqual(self.svc.inst.setting("InternetURL"), "203.0.113.7")
            for _ in range(2):
                status, _, body = curl(self.svc.url(href))[:3]
                self.assertEqual(status, 200)
                with open(logs + event_log, "rb") as f:
                    self.assertTrue(body.startswith(f.read(60)), body[:60])
            self.assertTrue(self.svc.logged("EventLog", r"Administrator downloaded .*" + event_log))
            p.stdin.write("\n")
            p.stdin.flush()
            p.wait(timeout=service_e2e.HANG)
            self.assertTrue(service_e2e.wait_for(lambda: curl(self.svc.url(href))[0] == 404))
            sink.proc.terminate()
            sink.proc.wait(10)
            r = json.loads(subprocess.run(["node", os.path.join(HERE, "admin_system_steps.mjs"), "lookupFails",
                                           json.dumps(args)], capture_output=True, text=True, timeout=2 * service_e2e.HANG).stdout)
            self.assertEqual(len(r["lookup"]), 1)
            self.assertEqual(self.svc.inst.setting("InternetURL"), "203.0.113.7")
        finally:
            if p.poll() is None:
                p.kill()
            p.communicate()

    def test_editor_texts_colour_theme_and_browser(self):
        npm_ready()
        self.svc = AdminService(self.tmp)
        data = self.svc.inst.data.rstrip("/") + "/"
        parent, base = os.path.split(data.rstrip("/"))
        neighbour = os.path.join(parent, base + "2") + "/"  # shares the data folder's prefix
        os.makedirs(neighbour)
        with open(neighbour + "secret.txt", "w") as f:
            f.write("s")
        os.symlink("/etc", data + "out")
        with open(data + "Export/mine.txt", "w") as f:
            f.write("m")
        seed_accounts.seed(data, [{"Player": "Clara", "Password": "pw1", "AdminProfile": "Clerk"}])
        service_e2e.sqlite(data + "Accounts.db", """INSERT INTO Admin (Name, Value) VALUES ('Clerk',
            '{"sysSiteDescription":"ReadOnly","sysDataFolder":"ReadOnly","sysDownload":"ReadOnly"}');""")
        self.svc.start()
        logs = data + "Logs/"
        event_log = sorted(n for n in os.listdir(logs) if n.startswith("EventLog"))[-1]
        args = dict(wsPort=self.svc.port("WSPort"), password=PASSWORD, sub="Clara", subPassword="pw1", data=data,
                    parent=parent + "/", neighbour=neighbour, neighbourName=base + "2", logs=logs, eventLog=event_log, exportName="mine.txt")
        r = subprocess.run(["node", os.path.join(HERE, "admin_system_steps.mjs"), "themeAndBrowse", json.dumps(args)],
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = json.loads(r.stdout)
        self.assertEqual(r["readText"], ["You do not have read or write access to this property"])
        self.assertEqual(r["writeText"], ["You do not have write access to this property"])
        self.assertEqual(r["maxRunning"], ["Value for Max sessions must be from 0 to 1000000"])
        self.assertEqual(self.svc.inst.setting("ChatFilter").split(), ["alpha", "zeta"])

        # The colour theme: unchanged stores and pushes nothing; a change is
        # stored and pushed; a bad colour and a missing right each give a line
        # and keep the old value.
        get = r["themeGet"]
        self.assertEqual((get["Count"], get["Setting"][0], get["Setting"][15]),
                         (16, "Background color", "Button disabled text color"))
        self.assertEqual(r["unchanged"], {"text": None, "pushed": []})
        self.assertEqual(r["changed"], {"text": None, "pushed": ["ClientColorList"]})
        self.assertEqual(r["bad"], {"text": ["ClientColorList: List color must be in HTML color format: #RRGGBB"],
                                    "pushed": ["ClientColorBackground"]})
        self.assertEqual(r["reader"]["text"],
                         ["ClientColorBackgroundText: You do not have read or write access to this property"])
        self.assertEqual(self.svc.inst.setting("ClientColorList"), "#010203")
        self.assertEqual(self.svc.inst.setting("ClientColorBackground"), "#ABCDEF")
        self.assertNotEqual(self.svc.inst.setting("ClientColorBackgroundText"), "#FEDCBA")

        # The browser of a data-folder-only profile never leaves the folder.
        self.assertEqual(r["start"]["Path"], data)
        self.assertNotIn("..", r["start"]["Name"])
        self.assertNotIn("\\", r["start"]["Name"])
        self.assertIn("Logs", r["start"]["Name"])
        self.assertEqual(r["climbs"], [data] * 4)
        # Outside and climbing names send nothing; the stores and the logs are
        # the Administrator's; the Export folder is everyone's who browses.
        self.assertEqual(r["answered"], [["Access denied"]] * 3 + ["mine.txt"])
        self.assertEqual((r["adminRoot"]["Path"], r["adminRoot"]["Name"], r["adminRoot"]["Size"]),
                         ("", ["/"], ["<drive>"]))

    def test_a_slow_download_of_admin_data_holds_a_grid_save(self):
        npm_ready()
        self.svc = AdminService(self.tmp)
        data = self.svc.inst.data.rstrip("/") + "/"
        # Far more than the socket buffers on both ends can take, so the
        # server streams at the reader's pace for seconds.
        buffers = sum(int(open("/proc/sys/net/ipv4/tcp_%s" % n).read().split()[2]) for n in ("wmem", "rmem"))
        rate = 4 << 20
        service_e2e.sqlite(data + "AdminData.db", "INSERT INTO Settings (Admin, Value) VALUES ('Padding', "
                           "hex(randomblob(%d)));" % ((buffers + 6 * rate) // 2))
        size = os.path.getsize(data + "AdminData.db")
        self.svc.start()
        p = subprocess.Popen(["node", os.path.join(HERE, "admin_system_steps.mjs"), "saveDuringDownload",
                              json.dumps(dict(wsPort=self.svc.port("WSPort"), password=PASSWORD, data=data,
                                              name="AdminData.db"))],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            d = json.loads(p.stdout.readline() or "null") or self.fail(p.stderr.read())
            out = os.path.join(self.tmp, "download.db")
            start = time.time()
            curl_proc = subprocess.Popen(["curl", "-sS", "--limit-rate", str(rate), "-o", out,
                                          self.svc.url("/" + d["HRef"])])
            # The save goes in once the stream is under way (curl may take
            # seconds to start on a busy machine).
            self.assertTrue(service_e2e.wait_for(lambda: os.path.exists(out) and os.path.getsize(out) > 0))
            p.stdin.write("\n")
            p.stdin.flush()
            self.assertEqual(curl_proc.wait(60), 0)
            ended = time.time()
            r = json.loads(p.stdout.readline() or "null") or self.fail(p.stderr.read())
        finally:
            if p.poll() is None:
                p.kill()
            p.communicate()
        self.assertEqual(os.path.getsize(out), size)
        self.assertEqual(service_e2e.sqlite(out, "PRAGMA integrity_check;").strip(), "ok")
        # The save waited for the stream: answered seconds after it was sent,
        # and no earlier than what the socket buffers still held when the
        # server wrote its last bytes.
        self.assertGreater(ended - start, 5)
        self.assertGreater(r["answered"] - r["sent"], 2000)
        self.assertGreater(r["answered"] / 1000.0, ended - buffers / rate - 1.5)
        self.assertIn("AcctFields", service_e2e.sqlite(data + "AdminData.db",
                                                       "SELECT Value FROM Settings WHERE Admin = 'Administrator';"))

    def test_all_nine_vacuum_while_bots_play(self):
        npm_ready()
        self.svc = AdminService(self.tmp, SitePassword="", AllowDupeIPs="Yes", TourneyStartSeconds="10",
                                ShowdownSeconds="0", AllInPause="0", HistorySave="Yes", AutoCheck="Yes")
        data = self.svc.inst.data.rstrip("/") + "/"
        gid = "Vac"
        bots = ["Ann", "Bob", "Cy", "Dee"]
        first_run_setup.seed_tournaments(data, [{
            "GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "4", "MaxEntrants": "4",
            "GameType": "No Limit Hold'em", "BuyIn": "10", "EntryFee": "1", "StartingChips": "5000",
            "Blinds": "10/20/0,20/40/0", "LevelDuration": "10", "TurnClock": "10", "TurnWarning": "5",
            "BankClock": "0", "DisconBank": "0", "MaxRuns": "1"}])
        seed_accounts.seed(data, [{"Player": b, "Password": "secret", "Balance": "1000"} for b in bots])
        total0 = tourney_play_e2e.total(data)
        self.svc.start()
        table = tourney_play_e2e.Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": 5, "bots": [
            {"name": b, "role": {"fold": 0.1}} for b in bots], "spies": []})
        self.addCleanup(table.close)
        history = data + "HandHistory"
        # A day's first file is written as ".txt.tmp" and renamed: only the
        # finished names count.
        played = lambda: sum(os.path.getsize(os.path.join(history, n)) for n in os.listdir(history)  # noqa: E731
                             if gid in n and n.endswith(".txt")) if os.path.isdir(history) else 0
        self.assertTrue(service_e2e.wait_for(lambda: played() > 0), self.svc.errors()[-2000:])
        for _ in range(2):
            before = played()
            r = json.loads(subprocess.run(["node", os.path.join(HERE, "admin_system_steps.mjs"), "vacuum", json.dumps(
                dict(wsPort=self.svc.port("WSPort"), password=PASSWORD, stores=STORES))],
                capture_output=True, text=True, timeout=2 * service_e2e.HANG).stdout)
            self.assertEqual(r["lines"], [n + " successfully vacuumed" for n in STORES])
            for n in STORES:
                self.assertEqual(service_e2e.sqlite(data + n, "PRAGMA integrity_check;").strip(), "ok", n)
            # The hands went on meanwhile.
            self.assertTrue(service_e2e.wait_for(lambda: played() > before))
        table.close()
        self.svc.stop()
        self.assertEqual(tourney_play_e2e.total(data), total0)  # players and house: nothing made or lost

    def test_a_seated_player_refuses_the_stop(self):
        npm_ready()
        self.svc = AdminService(self.tmp, SitePassword="", AllowDupeIPs="Yes")
        data = self.svc.inst.data
        seed_ring_games.seed(data, [{"GameID": "Main", "GameType": "No Limit Hold'em", "Seats": "6",
                                     "SmallBlind": "1", "BigBlind": "2", "BuyInMin": "40", "BuyInDef": "100",
                                     "BuyInMax": "200", "SmallestChip": "1", "AllowDupeIPs": "Yes"}])
        seed_accounts.seed(data, [{"Player": "Bob", "Password": "secret", "Balance": "1000"}])
        self.svc.start()
        players = Players(self.svc.port("WSPort"))
        self.addCleanup(players.close)
        players.login("b", "Bob")
        players.send("b", Response="OpenTable", Table="Main", Type="R")
        players.send("b", Response="RequestSeat", Seat="2", Password="", Table="Main", Type="R")
        self.assertIsNotNone(players.wait("b", "Invite"))
        players.mark("b")  # the login's own TablesSitting is not the seat's
        players.send("b", Response="RSVP", BuyIn="100", AutoRebuy="No", Table="Main", Type="R")
        self.assertIsNotNone(players.wait("b", "TablesSitting"))
        r = json.loads(subprocess.run(["node", os.path.join(HERE, "admin_system_steps.mjs"), "stopRefused",
                                       json.dumps(dict(wsPort=self.svc.port("WSPort"), password=PASSWORD))],
                                      capture_output=True, text=True, timeout=2 * service_e2e.HANG).stdout)
        self.assertEqual(r["order"], ["StatusUpdate", "AdminMessage"])
        self.assertEqual(r["text"], ["Main has seated players. You must close it manually before stopping the game "
                                     "server."])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
