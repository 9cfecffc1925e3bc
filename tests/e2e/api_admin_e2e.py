#!/usr/bin/env python3
"""The HTTP API's blacklist, connections, logs and system commands end to end
against a real DVService on loopback: Blacklist.db read with sqlite3 after
every step, npm ws players listed, messaged and terminated, the day logs
read back, the house books in Accounts.db, the statistics against /proc and
df, and a host restart that is only recorded.

Usage: api_admin_e2e.py PATH/TO/DVService
"""
import os
import re
import subprocess
import sys
import unittest
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import api_e2e  # noqa: E402
import service_e2e  # noqa: E402
from service_e2e import wait_for  # noqa: E402


class Admin(api_e2e.APITest):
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
        self.assertEqual(self.error("BlacklistDelete", ID="nope"), "Invalid ID")
        self.ok("BlacklistDelete", ID=key)
        self.assertEqual(self.blacklist_rows(), [])

        # Logs: the day's event log holds the lines above once the log
        # thread has written them; a Date that is not a date reads nothing.
        self.ok("LogsAddEvent", Log="marker")
        self.assertTrue(wait_for(lambda: "LogsAddEvent from 127.0.0.1 (marker)" in self.events(), 15))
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
        self.assertTrue(wait_for(lambda: self.house("MasterAccount") == Decimal(-2), 15))
        self.assertEqual(self.ok("SystemBalance", True)["House"], -2)
        self.assertTrue(wait_for(lambda: "|House|" in self.events(), 15), self.events())

        r = self.ok("SystemStats", True)
        self.assertRegex(str(self.ok("SystemStats")["CPU"]), r"^-?\d+\.\d$")
        self.assertEqual(r["Version"], "7.19")
        df = subprocess.run(["df", "-B1", "--output=avail", self.data], capture_output=True, text=True).stdout
        avail = int(df.split()[-1])
        self.assertLess(abs(r["DiskFree"] - avail), avail * 0.01 + 1)

        record = self.svc.inst.reboot_record
        self.assertEqual(self.ok("SystemReboot"), {"Result": "Ok"})
        with open(record, encoding="utf-8") as f:
            self.assertEqual(len(f.read().splitlines()), 1)
        self.assertTrue(wait_for(lambda: "SystemReboot from" in self.events(), 15))

    def test_connections_list_message_and_terminate(self):
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "10"} for n in ("Ann", "Bob")])
        sink = self.sink()
        self.svc.inst.set_settings(CallbackEnable="Yes", CallbackURL=sink.url("/cb"), CallbackLogout="Yes")
        self.svc.start()
        self.ok("ConnectionsMessage", SessionID="*", Message="nobody listens")
        p, _ = self.players("Ann", "Bob")
        r = self.ok("ConnectionsList", True, Fields="sessionid,player,lang,packetsin,packetsout")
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
        self.ok("ConnectionsTerminate", SessionID=ann)
        m = p.wait("Ann", "Message", Disconnect="Yes")
        self.assertIsNotNone(m)
        self.assertTrue(wait_for(lambda: "Ann logged out session " + ann in self.events(), 15), self.events())
        self.assertEqual(self.error("ConnectionsGet", SessionID=ann), "SessionID not found")
        self.assertFalse(self.logged_in("Ann"))
        self.assertEqual(self.ok("ConnectionsList")["Connections"], "1")
        self.assertTrue(wait_for(lambda: any(("Event", "Logout") in r["fields"] and ("Player", "Ann") in r["fields"]
                                             for r in sink.requests()), 15), sink.requests())



if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
