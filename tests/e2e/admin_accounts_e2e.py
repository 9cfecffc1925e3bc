#!/usr/bin/env python3
"""End-to-end checks of the console's money commands against a real
DVService, over npm `ws` (tests/e2e/admin_client.mjs): the balance actions as
one table of cases, each checked in Accounts.db (the account's row and the
house row) with the players-plus-house totals constant; a deletion that
returns both balances, framed by Pause and Resume on a console's grid, beside
a player still seated at a ring table (a real client) that is refused; the house actions' packet and Audit lines. Then the
rest with two consoles (the administrator and a profile limited to its own
accounts) and a real player client: the creator and column rights in the
snapshot, the pushes and the answers; the editor (a duplicate, the
NewAccount callback, the defaults of a multi-edit, the stored grid layout);
deleting a logged-in player; tokens; the blacklist and the e-mail lists
(with their pushes, stores and a local SMTP receiver); the house feature
read-only.

Usage: admin_accounts_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

import kill_loop
import service_e2e
import seed_accounts
import seed_ring_games
import seating_e2e
from admin_e2e import AdminService, OneService, PASSWORD, npm_ready
from protocol_e2e import SmtpSink

HERE = os.path.dirname(os.path.abspath(__file__))


def run(ws_port, commands):
    r = subprocess.run(["node", os.path.join(HERE, "admin_accounts_steps.mjs"),
                        json.dumps({"wsPort": ws_port, "password": PASSWORD, "commands": commands})],
                       capture_output=True, text=True, timeout=2 * service_e2e.HANG)
    if r.returncode != 0:
        raise AssertionError(r.stderr)
    return json.loads(r.stdout)


def session(ws_port, consoles, commands, players=(), settle=1000, guests=()):
    r = subprocess.run(["node", os.path.join(HERE, "admin_accounts_steps.mjs"),
                        json.dumps({"wsPort": ws_port, "consoles": consoles, "commands": commands,
                                    "players": list(players), "settle": settle, "guests": list(guests)})],
                       capture_output=True, text=True, timeout=2 * service_e2e.HANG)
    if r.returncode != 0:
        raise AssertionError(r.stderr)
    return json.loads(r.stdout)


def message(reply):
    return "\n".join(reply["Message"]) if reply else None


class Money(OneService):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_acct_")
        self.svc = AdminService(self.tmp)
        self.data = self.svc.inst.data
        rows = [dict(Player="P%d" % i, Password="pw", Balance=b, Balance2=b2, Creator="Administrator")
                for i, (b, b2) in enumerate([(100, 0), (30, 0), (30, 0), (30, 0), (30, 5), (30, 0), (10, 5)], 1)]
        seed_accounts.seed(self.data, rows)
        # The seeded money came from the masters.
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount', '-260');"
                           "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount2', '-10');")
        self.svc.start()
        self.ws = self.svc.port("WSPort")

    def written(self, name, column, value):
        return service_e2e.wait_for(lambda: Decimal(seed_accounts.player(self.data, name, column) or "0")
                                    == Decimal(value))

    def house(self, name):
        rows = seed_accounts.query(self.data, "SELECT Value FROM House WHERE Name = ?", (name,))
        return Decimal(rows[0][0]) if rows else Decimal(0)

    def test_balances_delete_and_house(self):
        before = seed_accounts.money_totals(self.data)
        self.assertEqual(before, (Decimal(0), Decimal(0)))
        cases = [  # account, action, primary, amount, column, after, expected message
            ("P1", "Set", "Yes", "150", "Balance", "150", "Accounts updated: 1"),
            ("P2", "DecZero", "Yes", "80", "Balance", "0", "Accounts updated: 1"),
            ("P3", "DecSkip", "Yes", "80", "Balance", "30", "Accounts updated: 1"),
            ("P4", "Inc", "Yes", "-5", "Balance", "30", "Accounts updated: 1"),
            ("P5", "Inc", "No", "7", "Balance2", "12", "Accounts updated: 1"),
            ("P6", "Set", "Yes", "abc", "Balance", "30", "Amount is invalid: abc"),
            ("P6", "Bump", "Yes", "5", "Balance", "30", "Accounts updated: 0"),
        ]
        commands = [{"send": {"Command": "AccountsBalance", "Accounts": [a, "Nobody"], "Action": act,
                              "Primary": prim, "Amount": amt}, "reply": "AdminMessage"}
                    for a, act, prim, amt, _, _, _ in cases]
        commands.append({"send": {"Command": "AccountsDelete", "Accounts": ["P7"]},
                         "reply": "AdminMessage"})
        commands.append({"send": {"Command": "HouseAction", "Action": "DecRakeBalance", "Amount": "10"},
                         "reply": "HouseAction"})
        commands.append({"send": {"Command": "HouseAction", "Action": "LogBalances", "Amount": "x"},
                         "reply": "AdminMessage"})
        commands.append({"send": {"Command": "HouseAction", "Action": "LogBalances", "Amount": "0"},
                         "reply": "AdminMessage"})
        replies = run(self.ws, commands)
        for (a, act, _, amt, col, after, msg), reply in zip(cases, replies):
            want = msg if msg.startswith("Amount") else "Unknown account: Nobody\n" + msg
            self.assertEqual(message(reply), want, (a, act, amt))
            self.assertTrue(self.written(a, col, after), (a, col, seed_accounts.player(self.data, a, col)))
        self.assertEqual(message(replies[7]), "Account deleted: 1")
        self.assertTrue(service_e2e.wait_for(lambda: seed_accounts.player(self.data, "P7", "Balance") is None))
        # Set +50, DecZero -30, Inc2 +7, P7's 10 / 5 back: the masters mirror each.
        self.assertTrue(service_e2e.wait_for(lambda: self.house("MasterAccount") == Decimal(-260 - 50 + 30 + 10)
                                             and self.house("MasterAccount2") == Decimal(-10 - 7 + 5)),
                        (self.house("MasterAccount"), self.house("MasterAccount2")))
        self.assertEqual(seed_accounts.money_totals(self.data), before)
        self.assertEqual(replies[8]["Command"], "HouseAction")
        self.assertIn("-10.00", replies[8]["Rake"])  # in the currency's template
        self.assertEqual(message(replies[9]), "Amount is invalid: x")
        self.assertEqual(message(replies[10]), "Primary house balances recorded to event log")
        self.assertTrue(self.svc.logged("EventLog", r"\|Audit\|Total Player balance is "))

    def test_delete_refuses_a_seated_player_and_frames_the_rows(self):
        # Sid plays a tournament the console registered him for, then logs
        # out: a tournament keeps its players seated (a ring table would
        # stand him up at his logout).
        self.svc.stop()
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');"
                           % json.dumps({"GameID": "T1", "AutoStart": "Yes", "Seats": "9", "MaxEntrants": "9",
                                         "BuyIn": "30", "EntryFee": "10"}, separators=(",", ":")))
        seed_accounts.seed(self.data, [dict(Player=n, Password="secret", Balance=100, Creator="Administrator")
                                       for n in ("Sid", "Tia")])
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "UPDATE House SET Value = '-460' WHERE Name = 'MasterAccount';")
        self.svc.start()
        p = seating_e2e.Players(self.ws)
        self.addCleanup(p.close)
        p.login("Sid", "Sid")
        p.mark("Sid")
        r = run(self.ws, [{"send": {"Command": "TournamentsRegister", "Tournament": "T1", "Accounts": ["Sid", "Tia"]},
                           "reply": "AdminMessage"}])
        self.assertEqual(message(r[0]), "Players registered: 2")
        self.assertTrue(self.written("Sid", "Balance", 60) and self.written("Tia", "Balance", 60))
        run(self.ws, [{"send": {"Command": "TournamentsAction", "Action": "Start", "Tables": ["T1"]},
                       "reply": "AdminMessage", "timeout": 2000}])
        self.assertIsNotNone(p.wait("Sid", "TablesSitting", Tables=["TT1"]))
        p.send("Sid", Response="Logout")
        delete = {"send": {"Command": "AccountsDelete", "Accounts": ["Sid"]}, "reply": "AdminMessage"}
        seated = "Sid is currently seated at one or more tables (delete failed)"
        tried = []
        # Refused as logged in until the logout is through, then as seated.
        self.assertTrue(service_e2e.wait_for(lambda: tried.append(message(run(self.ws, [delete])[0]))
                                             or tried[-1] == seated + "\nAccount deleted: 0"), tried)
        self.assertEqual(set(tried[:-1]) - {"Sid is currently logged in (delete failed)\nAccount deleted: 0"}, set(),
                         tried)
        before = seed_accounts.money_totals(self.data)
        # The console has its snapshot, so the deletion's rows reach it framed.
        r = session(self.ws, {"admin": {"user": "Administrator", "password": PASSWORD}},
                    [{"send": {"Command": "AccountsInit"}, "reply": "AccountsInit"},
                     dict(delete, send={"Command": "AccountsDelete", "Accounts": ["Sid", "P7"]})], settle=2500)
        self.assertEqual(message(r["replies"][1]), seated + "\nAccount deleted: 1")
        # Sid's logout refreshes his row at the grid's next pass (once a
        # second), which may come after this console's snapshot.
        rows = [(m["Action"], m.get("ID")) for m in r["received"]["admin"] if m.get("Command") == "AccountsUpdate"
                and (m["Action"], m.get("ID")) != ("Ref", "Sid")]
        # The refusals just before may still send their own empty frame (the
        # grid's pass is once a second): the deletion's row is framed alone.
        self.assertEqual([r for r in rows if r[0] != "Pause" and r[0] != "Resume"], [("Del", "P7")], rows)
        at = rows.index(("Del", "P7"))
        self.assertEqual(rows[at - 1:at + 2], [("Pause", "*"), ("Del", "P7"), ("Resume", "*")])
        self.assertTrue(service_e2e.wait_for(lambda: self.house("MasterAccount") == Decimal(-460 + 10)
                                             and self.house("MasterAccount2") == Decimal(-10 + 5)),
                        (self.house("MasterAccount"), self.house("MasterAccount2")))
        self.assertIsNone(seed_accounts.player(self.data, "P7", "Balance"))
        self.assertEqual(Decimal(seed_accounts.player(self.data, "Sid", "Balance")), 60)
        self.assertEqual(seed_accounts.money_totals(self.data), before)


class ConsoleBalanceKills(OneService):
    """SIGKILL while four consoles change balances (DV_CONSOLE_KILLS times,
    3 by default): each console works on its own player, one command at a
    time, in turn AccountsBalance Inc, AccountsBalance DecAllow of Balance2,
    the editor setting Balance and (two of them) HouseAction IncRakeBalance
    (tests/e2e/console_money_loop.mjs). After each restart every change
    answered as made is in Accounts.db, the one still unanswered at the kill
    is there whole or not at all, players plus Master are exact and the
    house changed by the Rake increments alone."""

    NAMES = ["K0", "K1", "K2", "K3"]

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_console_kills_")
        self.svc = AdminService(self.tmp)
        self.data = self.svc.inst.data
        seed_accounts.seed(self.data, [dict(Player=n, Password="pw", Email=n + "@example.com", Balance=1000,
                                            Balance2=1000, Creator="Administrator") for n in self.NAMES])

    def state(self, name):
        return (Decimal(seed_accounts.player(self.data, name, "Balance")),
                Decimal(seed_accounts.player(self.data, name, "Balance2")))

    def whole(self):
        """Players plus every house row, in the primary currency."""
        players = sum((seed_accounts._money(b) for (b,) in seed_accounts.query(self.data, "SELECT Balance FROM Players")),
                      Decimal(0))
        return players + sum((seed_accounts._money(v) for n, v in seed_accounts.query(
            self.data, "SELECT Name, Value FROM House") if not n.endswith("2")), Decimal(0))

    def rake(self):
        rows = seed_accounts.query(self.data, "SELECT Value FROM House WHERE Name = 'RakeAccount'")
        return seed_accounts._money(rows[0][0]) if rows else Decimal(0)

    @staticmethod
    def apply(state, rake, k):
        """State (Balance, Balance2) after command k of a console (see the
        loop's script); answers (state, rake increments)."""
        kind = 2 if k % 4 == 3 and not rake else k % 4
        bal, bal2 = state
        if kind == 0:
            return (bal + 1, bal2), 0
        if kind == 1:
            return (bal, bal2 - 1), 0
        if kind == 2:
            return (Decimal(500 + k % 7), bal2), 0
        return state, 1

    def test_every_change_answered_survives_a_kill(self):
        import threading
        totals = seed_accounts.money_totals(self.data)
        base = {"whole": self.whole(), "rake": self.rake()}  # as the last round left them
        script = os.path.join(HERE, "console_money_loop.mjs")
        runs = {}  # per player: {"sent": last k sent, "done": [(k, ok)], "rake": bool}
        made = [0]

        def start_clients(svc):
            procs, readers = [], []
            for i, n in enumerate(self.NAMES):
                run = runs[n] = {"sent": None, "done": [], "rake": i % 2 == 0}
                p = subprocess.Popen(["node", script, json.dumps({"wsPort": svc.port("WSPort"), "password": PASSWORD,
                                                                  "player": n, "rake": run["rake"]})],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

                def read(p=p, run=run):
                    for line in p.stdout:
                        m = json.loads(line)
                        if "sent" in m:
                            run["sent"] = m["sent"]
                        elif "done" in m:
                            run["done"].append((m["done"], m["ok"]))
                procs.append(p)
                readers.append(threading.Thread(target=read))
                readers[-1].start()
            # The kill comes once every console is changing balances (a
            # loaded machine may take seconds for the logins).
            service_e2e.wait_for(lambda: all(r["done"] for r in runs.values()))

            def stop_clients():
                for p in procs:
                    try:
                        p.wait(60)
                    except subprocess.TimeoutExpired:
                        p.kill()
                        p.wait()
                for t in readers:
                    t.join(60)
                for p in procs:
                    p.stdout.close()
            return stop_clients

        start = {n: self.state(n) for n in self.NAMES}

        def check(i):
            rake_made, rake_open = 0, 0
            for n in self.NAMES:
                run = runs[n]
                state = start[n]
                for k, ok in run["done"]:
                    if ok:
                        state, r = self.apply(state, run["rake"], k)
                        rake_made += r
                        made[0] += 1
                pending = run["sent"] if run["sent"] is not None and (not run["done"] or run["done"][-1][0]
                                                                      != run["sent"]) else None
                got = self.state(n)
                allowed = [state]
                if pending is not None:
                    after, r = self.apply(state, run["rake"], pending)
                    allowed.append(after)
                    rake_open += r
                self.assertIn(got, allowed, (i, n, run["done"][-3:], pending))
                start[n] = got
            rake = self.rake() - base["rake"]
            self.assertTrue(rake_made <= rake <= rake_made + rake_open, (i, rake, rake_made, rake_open))
            self.assertEqual(seed_accounts.money_totals(self.data), totals, i)
            self.assertEqual(self.whole() - base["whole"], rake, i)
            base.update(whole=self.whole(), rake=self.rake())

        rounds = kill_loop.kill_rounds(self.svc, "DV_CONSOLE_KILLS", start_clients, check)
        self.assertGreater(made[0], 0)
        print("console kill loop: %d rounds, %d changes answered as made" % (rounds, made[0]), file=sys.stderr)


# The profile: its own accounts only (no "acctNonCreator"), Balance2 hidden,
# the house feature read-only, no blacklist.
CLERK_RIGHTS = {"acctPlayer": "ReadWrite", "acctCreator": "ReadOnly", "acctBalance": "ReadWrite",
                "acctDeleteButton": "ReadWrite", "acctEditButton": "ReadWrite", "acctPermissions": "ReadWrite",
                "acctHouseButton": "ReadOnly", "acctNote": "ReadWrite"}


class Consoles(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_acct2_")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.sink = service_e2e.Sink(self.tmp)
        self.addCleanup(self.sink.stop)
        self.smtp = SmtpSink(self.tmp)
        self.addCleanup(self.smtp.stop)
        self.svc = AdminService(self.tmp, CallbackEnable="Yes", CallbackURL=self.sink.url("/cb"),
                                CallbackNewAccount="Yes", SMTPHost="127.0.0.1", SMTPPort=str(self.smtp.port),
                                SMTPFrom="room@example.com")
        self.data = self.svc.inst.data
        seed_accounts.seed(self.data, [dict(Player=n, Password="pw1" if n == "Clara" else "pw", Creator="Administrator",
                                            **({"AdminProfile": "Clerk"} if n == "Clara" else {}))
                                       for n in ("Clara", "Pat", "T1", "T2", "T3")])
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT INTO Admin (Name, Value) VALUES ('Clerk', '%s');" % json.dumps(CLERK_RIGHTS))
        self.svc.start()
        self.ws = self.svc.port("WSPort")
        self.consoles = {"admin": {"user": "Administrator", "password": PASSWORD},
                         "clara": {"user": "Clara", "password": "pw1"}}

    def tearDown(self):
        self.svc.stop()
        self.svc.inst.cleanup()

    def add(self, name, **values):
        """AccountsEdit Add as the console sends it: every key of the editor's
        defaults, some replaced."""
        if not hasattr(self, "defaults"):
            r = session(self.ws, {"admin": self.consoles["admin"]},
                        [{"send": {"Command": "AccountsEditRequest", "Action": "Add"}, "reply": "AccountsEditRequest"}],
                        settle=0)["replies"][0]
            self.defaults = dict(zip(r["Key"], r["Val"]))
        pairs = dict(self.defaults, Player=name, Password="pw", Email=name.lower() + "@example.com", Avatar="1",
                     **values)
        return {"send": {"Command": "AccountsEdit", "Action": "Add", "Keys": list(pairs), "Values": list(pairs.values())}}

    @staticmethod
    def got(received, command, **match):
        return [m for m in received if m.get("Command") == command and all(m.get(k) == v for k, v in match.items())]

    def test_rights_pushes_editor_and_tokens(self):
        before = seed_accounts.money_totals(self.data)
        made = session(self.ws, {"admin": self.consoles["admin"]},
                       [dict(self.add("Own", Creator="Clara", Balance="10", Balance2="3"), reply="AccountsEditOk"),
                        dict(self.add("Other", Balance="10"), reply="AccountsEditOk")], settle=0)["replies"]
        self.assertEqual([m and m["Command"] for m in made], ["AccountsEditOk"] * 2)
        init = {"send": {"Command": "AccountsInit"}, "reply": "AccountsInit"}
        cmds = [
            dict(init, **{"as": "admin"}), dict(init, **{"as": "clara"}),
            # 2-5: the profile on another creator's account.
            {"as": "clara", "send": {"Command": "AccountsDelete", "Accounts": ["Other"]}, "reply": "AdminMessage"},
            {"as": "clara", "send": {"Command": "AccountsBalance", "Accounts": ["Other"], "Action": "Inc",
                                     "Amount": "1"}, "reply": "AdminMessage"},
            {"as": "clara", "send": {"Command": "AccountsEdit", "Action": "Edit", "Accounts": ["Other"],
                                     "Keys": ["Note"], "Values": ["x"]}, "reply": "AdminMessage"},
            {"as": "clara", "send": {"Command": "AccountsPermission", "Action": "Add", "Permission": "vip",
                                     "Accounts": ["Other"]}, "reply": "AdminMessage"},
            # 6: the editor's values for the profile.
            {"as": "clara", "send": {"Command": "AccountsEditRequest", "Action": "Edit", "Accounts": ["Own"]},
             "reply": "AccountsEditRequest"},
            # 7: a change of each account: the profile sees only its own row.
            {"as": "admin", "send": {"Command": "AccountsEdit", "Action": "Edit", "Accounts": ["Own", "Other"],
                                     "Keys": ["Note"], "Values": ["both"]}, "reply": "AccountsEditOk"},
            # 8: an edit request of two accounts returns the defaults.
            {"as": "admin", "send": {"Command": "AccountsEditRequest", "Action": "Edit",
                                     "Accounts": ["Own", "Other"]}, "reply": "AccountsEditRequest"},
            # 9-10: Add, then a duplicate.
            dict(self.add("Newbie"), reply="AccountsEditOk", **{"as": "admin"}),
            dict(self.add("newbie"), reply="AdminMessage", **{"as": "admin"}),
            # 11: the deletion of a logged-in player.
            {"as": "admin", "send": {"Command": "AccountsDelete", "Accounts": ["Pat"]}, "reply": "AdminMessage"},
            # 12-13: tokens.
            {"as": "admin", "send": {"Command": "AccountsPermission", "Action": "Add", "Permission": "good, bad one",
                                     "Accounts": ["Pat"]}, "reply": "AdminMessage"},
            {"as": "admin", "send": {"Command": "AccountsPermission", "Action": "Add", "Permission": "vip",
                                     "Accounts": ["Pat", "Nobody"]}, "reply": "AdminMessage"},
            # 14-15: three tickets given, then all removed.
            {"as": "admin", "send": {"Command": "AccountsTicket", "Action": "Add", "Ticket": "gold",
                                     "Accounts": ["T1", "T2", "T3"]}, "reply": "AdminMessage"},
            {"as": "admin", "send": {"Command": "AccountsTicket", "Action": "RemoveAll", "Ticket": "gold",
                                     "Accounts": ["T1", "T2", "T3"]}, "reply": "AdminMessage"},
            # 16: the stored grid layout.
            {"as": "admin", "send": {"Command": "AccountsGrid", "Fields": ["Balance|Yes|80", "Player|Yes|90"]},
             "reply": "AccountsGrid"},
            # 17-18: the house feature read-only.
            {"as": "clara", "send": {"Command": "HouseAction", "Action": "IncRakeBalance", "Amount": "5"},
             "reply": "AdminMessage"},
            {"as": "clara", "send": {"Command": "HouseAction", "Action": "UpdateBalances", "Amount": "0"},
             "reply": "HouseAction"},
        ]
        r = session(self.ws, self.consoles, cmds, players=[["Pat", "pw"]], settle=2500)
        rep, got = r["replies"], r["received"]
        snap_admin, snap_clara = rep[0], rep[1]
        self.assertEqual(snap_admin["Count"], 7)
        self.assertEqual(snap_clara["Count"], 1)  # only Own
        row = dict(zip(snap_clara["Fields"], snap_clara["Values1"]))
        self.assertEqual((row["Player"], row["Balance"], row["Balance2"]), ("Own", "10", "?"))
        self.assertEqual([message(x) for x in rep[2:6]],
                         ["NonCreator write access denied for: Other\nAccount deleted: 0",
                          "NonCreator write access denied for: Other\nAccounts updated: 0",
                          "NonCreator write access denied for: Other",
                          "NonCreator write accessed denied: Other\nAccounts affected: 0 of 1"])
        val = dict(zip(rep[6]["Key"], rep[6]["Val"]))
        self.assertEqual((val["Player"], val["Balance2"]), ("Own", "?"))
        # The grid: the profile receives Own's row and no row of Other.
        clara_rows = self.got(got["clara"], "AccountsUpdate", Action="Ref")
        self.assertEqual({m["ID"] for m in clara_rows}, {"Own"}, clara_rows)
        self.assertEqual(clara_rows[0]["Values"]["Balance2"], "?")
        self.assertEqual({m["ID"] for m in self.got(got["admin"], "AccountsUpdate", Action="Ref")} >= {"Own", "Other"},
                         True)
        defaults = dict(zip(rep[8]["Key"], rep[8]["Val"]))
        self.assertEqual(defaults["Note"], "")
        self.assertEqual(rep[9]["Command"], "AccountsEditOk")
        self.assertEqual(message(rep[10]), "Player newbie already exists")
        self.assertTrue(service_e2e.wait_for(lambda: any(
            ("Event", "NewAccount") in q["fields"] and ("Player", "Newbie") in q["fields"]
            and ("Source", "Admin") in q["fields"] for q in self.sink.requests())), self.sink.requests())
        self.assertEqual(message(rep[11]), "Pat is currently logged in (delete failed)\nAccount deleted: 0")
        # The piece is quoted untrimmed, and the valid one is not added either.
        self.assertEqual(message(rep[12]), 'Permission token " bad one" is invalid (15 alphanumeric characters max)')
        self.assertEqual(message(rep[13]).splitlines()[-1], "Accounts affected: 1 of 2")
        self.assertTrue(self.got(got["Pat"], "Permissions"), got["Pat"][-5:])
        self.assertEqual(seed_accounts.player(self.data, "Pat", "Permissions"), "vip")
        self.assertEqual(message(rep[15]).splitlines()[-1], "Total tickets removed: 3")
        stored = service_e2e.sqlite(os.path.join(self.data, "AdminData.db"), "SELECT * FROM Settings;")
        self.assertIn("Balance|Yes|80", stored)
        self.assertEqual(message(rep[17]), "You do not have write to the House feature")
        self.assertEqual(rep[18]["Command"], "HouseAction")
        self.assertEqual(seed_accounts.money_totals(self.data), before)
        # The next login of the administrator lays out its snapshot so.
        again = session(self.ws, {"admin": self.consoles["admin"]}, [init], settle=0)["replies"][0]
        self.assertEqual(again["Fields"][:2], ["Balance", "Player"])
        self.assertEqual(again["Widths"][:2], [80, 90])

    def test_blacklist_and_email_lists(self):
        cmds = [
            {"as": "admin", "send": {"Command": "BlacklistInit"}, "reply": "BlacklistInit"},
            {"as": "clara", "send": {"Command": "BlacklistInit"}, "reply": "BlacklistInit"},
            {"as": "admin", "send": {"Command": "BlacklistAction", "Action": "AddAccounts", "Accounts": ["Ghost"],
                                     "Note": "n"}, "wait": 800},
            {"as": "admin", "send": {"Command": "BlacklistAction", "Action": "Remove",
                                     "BLIDs": ["00000001", "00000099"]}, "reply": "AdminMessage"},
            {"as": "admin", "send": {"Command": "EMailListsInit"}, "reply": "EMailListsInit"},
            {"as": "admin", "send": {"Command": "EMailListsAction", "Action": "Add", "Name": "News",
                                     "List": ["b@x", "a@x"]}, "wait": 800},
            {"as": "admin", "send": {"Command": "EMailListsAction", "Action": "Add", "Name": "NEWS",
                                     "List": []}, "reply": "AdminMessage"},
            {"as": "admin", "send": {"Command": "EMailListsAction", "Action": "Ref", "Name": "News",
                                     "List": ["d@x", "c@x"]}, "wait": 800},
            {"as": "admin", "send": {"Command": "EMailListsSend", "Separate": "Yes", "To": "a@x, b@x",
                                     "Subject": "S1", "Body": "B"}, "reply": "AdminMessage", "timeout": 15000},
            {"as": "admin", "send": {"Command": "EMailListsSend", "Separate": "No", "To": "a@x, b@x",
                                     "Subject": "S2", "Body": "B"}, "reply": "AdminMessage", "timeout": 15000},
            # 10: a connection that never logged in: only its PC is taken.
            {"as": "admin", "send": {"Command": "BlacklistAction", "Action": "AddConnections", "IDs": ["$guest"],
                                     "Player": "Yes", "IP": "No", "PC": "Yes", "Match": "Any", "Note": "g"},
             "wait": 800},
        ]
        r = session(self.ws, self.consoles, cmds, guests=[["guest", "PC-GUEST-1"]])
        rep, got = r["replies"], r["received"]
        adds = self.got(got["admin"], "BlacklistUpdate", Action="Add")
        self.assertEqual([(m["ID"], m["Player"], m["IP"], m["PC"]) for m in adds],
                         [("00000001", "Ghost", "", ""), ("00000002", "", "", "PC-GUEST-1")])
        self.assertEqual(adds[0]["Match"], "Any")
        self.assertEqual(len(self.got(got["admin"], "BlacklistUpdate", Action="Del")), 1)
        self.assertEqual(self.got(got["clara"], "BlacklistUpdate"), [])
        self.assertEqual(message(rep[3]), 'Blacklist entry not found for ID "00000099"')
        self.assertEqual(service_e2e.sqlite(os.path.join(self.data, "Blacklist.db"),
                                            "SELECT COUNT(*) FROM Blacklist;").strip(), "1")
        self.assertEqual(message(rep[6]), 'Error: EMail list "NEWS" already exists')
        lists = self.got(got["admin"], "EMailListsUpdate")
        self.assertEqual([(m["Action"], m["List"]) for m in lists],
                         [("Add", ["a@x", "b@x"]), ("Ref", ["c@x", "d@x"])])
        self.assertIn("c@x", service_e2e.sqlite(os.path.join(self.data, "EMailLists.db"), "SELECT * FROM Emails;"))
        self.assertEqual(message(rep[8]), "Emails sent: 2")
        self.assertEqual(message(rep[9]), "Emails sent: 1")
        self.assertTrue(service_e2e.wait_for(lambda: len(self.smtp.messages()) == 3), self.smtp.messages())
        self.assertEqual(sorted(m.get("subject") for m in self.smtp.messages()), ["S1", "S1", "S2"])
        # The mail server gone: nothing sent, and the error.
        self.smtp.proc.terminate()
        self.smtp.proc.wait(10)
        r = session(self.ws, {"admin": self.consoles["admin"]},
                    [{"send": {"Command": "EMailListsSend", "Separate": "Yes", "To": "a@x", "Subject": "S3",
                               "Body": "B"}, "reply": "AdminMessage", "timeout": 30000}], settle=0)
        text = message(r["replies"][0])
        self.assertTrue(text.startswith("Emails sent: 0\nError: "), text)


# A senior sub-administrator and a help desk below him: the desk changes
# passwords, hashes, suspensions and deletes, but has no key of the admin side
# and may not read e-mail addresses.
# Both register players, load registration files and end consoles.
DESK_DESK = {k: "ReadWrite" for k in ("acctChipsRegister", "trnyNonCreator", "trnyActionButton",
                                      "aconnTerminateButton")}
FULL_RIGHTS = dict({k: "ReadWrite" for k in ("sysAdminButton", "sysDataFolder", "acctEditButton", "acctPassword",
                                               "acctPasswordHash", "acctSuspend", "acctNonCreator", "acctPlayer",
                                               "acctDeleteButton", "acctEmail", "acctAdminProfile")}, **DESK_DESK)
DESK_RIGHTS = dict({"acctEditButton": "ReadWrite", "acctPassword": "ReadWrite", "acctPasswordHash": "ReadWrite",
                    "acctSuspend": "ReadWrite", "acctNonCreator": "ReadWrite", "acctPlayer": "ReadOnly",
                    "acctDeleteButton": "ReadWrite", "sysDataFolder": "ReadOnly"}, **DESK_DESK)
# A clerk who exports lists of players but may not read their addresses.
LIST_CLERK_RIGHTS = {"sysDataFolder": "ReadWrite", "acctExportButton": "ReadWrite", "acctNonCreator": "ReadOnly",
                "acctPlayer": "ReadOnly"}


class ConsoleUsers(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_users_")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.svc = AdminService(self.tmp)
        self.data = self.svc.inst.data
        # Accounts as their form saves them: the editor's checks pass.
        form = dict(Creator="Administrator", Avatar="1", Gender="Unspecified", FirstLogin="0000-00-00 00:00",
                    LastLogin="0000-00-00 00:00", LastReset="0000-00-00 00:00", LastReset2="0000-00-00 00:00",
                    Suspend="0000-00-00 00:00", Chat="0000-00-00 00:00")
        seed_accounts.seed(self.data, [
            dict(form, Player="Boss", Password="bosspw", AdminProfile="Full", Email="boss.private@example.org"),
            dict(form, Player="Desk", Password="deskpw", AdminProfile="HelpDesk", Email="desk@example.org"),
            dict(form, Player="Pat", Password="pw", Email="pat@example.org"),
            dict(form, Player="Clerk", Password="clerkpw", AdminProfile="Clerk", Email="clerk@example.org")])
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT INTO Admin (Name, Value) VALUES ('Full', '%s'), ('HelpDesk', '%s'), ('Clerk', '%s');"
                           % (json.dumps(FULL_RIGHTS), json.dumps(DESK_RIGHTS), json.dumps(LIST_CLERK_RIGHTS)))
        self.svc.start()
        self.ws = self.svc.port("WSPort")
        self.users = {"admin": {"user": "Administrator", "password": PASSWORD},
                      "boss": {"user": "Boss", "password": "bosspw"},
                      "desk": {"user": "Desk", "password": "deskpw"}}

    def tearDown(self):
        self.svc.stop()
        self.svc.inst.cleanup()

    def test_a_help_desk_takes_over_nobody_above_him(self):
        stored = {c: seed_accounts.player(self.data, "Boss", c) for c in ("PasswordHash", "Suspend", "AdminProfile")}
        pat = seed_accounts.player(self.data, "Pat", "PasswordHash")
        taken = "0BADC0DE-" + "A" * 64

        def edit(name, key, value):
            return {"as": "desk", "send": {"Command": "AccountsEdit", "Action": "Edit", "Accounts": [name],
                                           "Keys": [key], "Values": [value]}, "reply": "AdminMessage"}
        cmds = [edit("Boss", "Password", "taken"), edit("Boss", "PasswordHash", taken),
                edit("Boss", "Suspend", "9999-99-99 99:99"),
                {"as": "desk", "send": {"Command": "AccountsDelete", "Accounts": ["Boss"]}, "reply": "AdminMessage"},
                dict(edit("Pat", "Password", "newpat"), reply="AccountsEditOk"),
                # The grid's Fields: bad text stores nothing, a crafted one only known columns.
                {"as": "desk", "send": {"Command": "AccountsGrid", "Fields": "["}, "wait": 200},
                {"as": "desk", "send": {"Command": "AccountsGrid", "Fields": '["Player|Yes|90","Nope|No"],"Evil":["x"]'},
                 "reply": "AccountsGrid"}]
        r = session(self.ws, {"desk": self.users["desk"]}, cmds, settle=0)
        rep = r["replies"]
        self.assertEqual([message(m) for m in rep[:4]],
                         ["Access denied", "Access denied", "Access denied", "Access denied for: Boss\nAccount deleted: 0"])
        self.assertIsNotNone(rep[4], [message(m) for m in r["received"]["desk"] if m["Command"] == "AdminMessage"])
        self.assertTrue(service_e2e.wait_for(lambda: seed_accounts.player(self.data, "Pat", "PasswordHash") != pat))
        self.assertEqual({c: seed_accounts.player(self.data, "Boss", c) for c in stored}, stored)
        # Boss still logs in with his own password, and not with the desk's.
        session(self.ws, {"boss": self.users["boss"]}, [], settle=0)
        with self.assertRaises(AssertionError):
            session(self.ws, {"boss": {"user": "Boss", "password": "taken"}}, [], settle=0)
        row = service_e2e.sqlite(os.path.join(self.data, "AdminData.db"),
                                 "SELECT Value FROM Settings WHERE Admin = 'Desk';").strip()
        self.assertEqual(json.loads(row), {"AcctFields": ["Player|Yes|90"]})

    def test_a_help_desk_spends_and_ends_nobody_above_him(self):
        # A registering tournament; Boss and Pat hold 1000 each, from the master.
        self.svc.stop()
        service_e2e.sqlite(os.path.join(self.data, "Tournaments.db"),
                           "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');" % json.dumps(
                               {"GameID": "T1", "AutoStart": "Yes", "Seats": "9", "MaxEntrants": "9",
                                "BuyIn": "100", "EntryFee": "0"}, separators=(",", ":")))
        db = seed_accounts.accounts_db(self.data)
        service_e2e.sqlite(db, "UPDATE Players SET Balance = '1000' WHERE Player IN ('Boss', 'Pat');"
                               "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount', '-2000');")
        self.svc.start()
        self.ws = self.svc.port("WSPort")
        os.makedirs(os.path.join(self.data, "Export"), exist_ok=True)
        with open(os.path.join(self.data, "Export", "regs.txt"), "w", encoding="utf-8") as f:
            f.write('{"FileType":"TournamentRegistrations"}\r\n{"GameID":"T1","Registrations":["Boss"]}\r\n')

        def house():
            return dict(seed_accounts.query(self.data, "SELECT Name, Value FROM House"))

        def total():
            players = sum(Decimal(v or "0") for (v,) in seed_accounts.query(self.data, "SELECT Balance FROM Players"))
            return players + sum(Decimal(v or "0") for n, v in house().items()
                                 if n in ("MasterAccount", "TourneyAccount", "EntryFeeAccount", "RingAccount",
                                          "RakeAccount"))

        self.assertEqual(total(), Decimal(0))

        def desk(send):
            return {"as": "desk", "send": send, "reply": "AdminMessage"}
        cmds = [desk({"Command": "TournamentsRegister", "Tournament": "T1", "Accounts": ["Boss"]}),
                desk({"Command": "TournamentsAction", "Action": "LoadRegs",
                      "File": os.path.join(self.data, "Export", "regs.txt")}),
                desk({"Command": "AdminConnectionsTerminate", "Connections": ["@boss", "@admin"]}),
                # The same desk registers a plain player.
                desk({"Command": "TournamentsRegister", "Tournament": "T1", "Accounts": ["Pat"]})]
        consoles = {k: self.users[k] for k in ("desk", "boss", "admin")}
        r = session(self.ws, consoles, cmds, settle=1500)
        self.assertEqual([message(m) for m in r["replies"]], [
            "Access denied for: Boss\nPlayers registered: 0",
            "Access denied for: Boss: T1\nTournaments affected: 0\nTotal registrations: 0",
            "Access denied for: Boss\nAccess denied for: Administrator",
            "Players registered: 1"])
        # Pat paid once his registration was served; Boss's money never moved.
        self.assertTrue(service_e2e.wait_for(lambda: seed_accounts.player(self.data, "Pat", "Balance") == "900"))
        self.assertEqual(seed_accounts.player(self.data, "Boss", "Balance"), "1000")
        self.assertEqual(Decimal(house().get("TourneyAccount") or "0"), Decimal(100))
        self.assertEqual(total(), Decimal(0))
        # Neither senior console was told to log out, nor closed.
        for who in ("boss", "admin"):
            self.assertNotIn("AdminLogout", [m["Command"] for m in r["received"][who]], who)
            self.assertIsNone(r["closed"][who], who)

    def test_the_email_export_leaves_out_addresses_the_user_may_not_read(self):
        out = os.path.join(self.data, "Export", "emails.txt")
        for names in ("Yes", "No"):
            r = session(self.ws, {"clerk": {"user": "Clerk", "password": "clerkpw"}},
                        [{"as": "clerk", "send": {"Command": "AccountsExportEmails", "File": out, "Overwrite": "Yes",
                                                  "Accounts": ["Boss", "Pat"], "Names": names},
                          "reply": "AdminMessage"}], settle=0)
            self.assertEqual(message(r["replies"][0]), "Emails exported: 2")
            with open(out, encoding="utf-8-sig") as f:
                text = f.read()
            self.assertNotIn("@", text, names)
            self.assertEqual("Boss" in text, names == "Yes", text)

    def test_a_deleted_or_suspended_console_user_is_logged_out_and_closed(self):
        idle = [{"as": who, "send": {"Command": cmd}, "reply": cmd}
                for who in ("boss", "desk") for cmd in ("AccountsInit", "EventLogInit")]
        cmds = idle + [
            {"as": "admin", "send": {"Command": "AccountsDelete", "Accounts": ["Boss"]}, "reply": "AdminMessage"},
            {"closed": "boss"},
            {"as": "admin", "send": {"Command": "AccountsEdit", "Action": "Edit", "Accounts": ["Desk"],
                                     "Keys": ["Suspend"], "Values": ["9999-99-99 99:99"]}, "reply": "AccountsEditOk"},
            {"closed": "desk"},
            # More pushes: none reaches either console.
            {"as": "admin", "send": {"Command": "AccountsEdit", "Action": "Edit", "Accounts": ["Pat"],
                                     "Keys": ["Password"], "Values": ["again"]}, "reply": "AccountsEditOk"}]
        r = session(self.ws, self.users, cmds, settle=1500)
        self.assertEqual(message(r["replies"][4]), "Account deleted: 1")
        for who in ("boss", "desk"):
            got = r["received"][who]
            last = [m["Command"] for m in got[-3:]]
            self.assertIsNotNone(r["closed"][who], (who, last))
            self.assertEqual(last[-1], "AdminLogout", (who, last))
            self.assertEqual([m["Command"] for m in got].count("AdminLogout"), 1, who)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    npm_ready()
    unittest.main(verbosity=2)
