#!/usr/bin/env python3
"""End-to-end checks of the console's file commands against a real DVService,
over npm `ws` (tests/e2e/admin_client.mjs), with the files on disk read byte
for byte and the stores read with sqlite3:

- accounts: the AccountSettings export (BOM, CR LF, the exact header, 42
  keys), a delete and a re-import that brings the account back owned by the
  importer with its balance taken from the house (players plus house
  constant), the refusals, the e-mail list, and a notes round trip that
  leaves PlayerData.db's rows as they were;
- ring games and tournaments: export, delete, import (the importer's), and a
  second export identical to the first but for the creator;
- blinds and payout files (no BOM, CR LF) and their loading;
- registrations: saved, refunded by going offline, loaded back: each player
  registered once and charged once, players plus house constant.

Usage: admin_files_e2e.py PATH/TO/DVService
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
from decimal import Decimal

import service_e2e
import seed_accounts
import seed_ring_games
from admin_e2e import AdminService, OneService, PASSWORD, npm_ready

HERE = os.path.dirname(os.path.abspath(__file__))
BOM = b"\xef\xbb\xbf"
HOUSE = ("MasterAccount", "RingAccount", "TourneyAccount", "RakeAccount", "EntryFeeAccount")


def run(ws_port, commands, user=None, password=None):
    """Each command: (message, [reply Commands]) -> the replies' lists; as
    the Administrator, or as user with password."""
    args = {"wsPort": ws_port, "password": PASSWORD, "commands": [{"send": m, "replies": r} for m, r in commands]}
    if user:
        args.update(user=user, userPassword=password)
    res = subprocess.run(["node", os.path.join(HERE, "admin_files_steps.mjs"), json.dumps(args)],
                         capture_output=True, text=True, timeout=2 * service_e2e.HANG)
    if res.returncode != 0:
        raise AssertionError(res.stderr)
    return json.loads(res.stdout)


def msg(reply):
    return "\n".join(reply["Message"]) if reply else None


def scramble(text):
    """A note text as PlayerData.db stores it."""
    raw = bytes(b ^ ((i + 1) % 256) for i, b in enumerate(text.encode("utf-8")))
    b64 = base64.b64encode(raw).decode()
    return "\r\n".join(b64[i:i + 76] for i in range(0, len(b64), 76))


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Files(OneService):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_files_")
        self.svc = AdminService(self.tmp)
        self.data = self.svc.inst.data
        # Rows as the editor saves them: an import checks every field as the editor does.
        zero = "0000-00-00 00:00"
        rows = [dict(Player=p, Password="pw", Balance=100, Creator="Administrator", Email=p + "@example.com",
                     Avatar="1", FirstLogin=zero, LastLogin=zero, Suspend=zero, Chat=zero, LastReset=zero,
                     LastReset2=zero) for p in ("Ann", "Bob", "Cy")]
        seed_accounts.seed(self.data, rows)
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount', '-300');")
        seed_ring_games.seed(self.data, [{"GameID": "R1", "Creator": "Administrator", "Seats": "6", "AutoStart": "No",
                                          "Description": "Caf\u00e9 \"one\"", "SmallBlind": "5", "BigBlind": "10"}])
        trny = {"GameID": "T1", "Creator": "Bob", "AutoStart": "No", "BuyIn": "10", "EntryFee": "1", "Description": "a\u0001b"}
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');"
                           % json.dumps(trny, separators=(",", ":")).replace("'", "''"))
        # Cy's notes: labels as a client stores them (with "é" and U+0001), two notes.
        labels = json.dumps(["", "caf\u00e9", "a\u0001b"] + [""] * 8, separators=(",", ":"), ensure_ascii=False)
        notes = [("*labels*", "0", "Yes", scramble(labels)), ("Bob", "3", "No", scramble("long " * 30)),
                 ("Dee", "1", "Yes", scramble("short"))]
        service_e2e.sqlite(self.data + "PlayerData.db", "".join(
            "INSERT INTO Notes (Author, Subject, Color, Chat, Note) VALUES ('Cy', '%s', '%s', '%s', '%s');"
            % n for n in notes))
        self.svc.start()
        self.ws = self.svc.port("WSPort")

    def accounts(self, sql, args=()):
        return seed_accounts.query(self.data, sql, args)

    def totals(self):
        """Players plus every primary house balance, from the file."""
        players = sum(Decimal(b or "0") for (b,) in self.accounts("SELECT Balance FROM Players"))
        house = sum(Decimal(v or "0") for (v,) in self.accounts(
            "SELECT Value FROM House WHERE Name IN (%s)" % ",".join("?" * len(HOUSE)), HOUSE))
        return players + house

    def balance_is(self, name, value):
        return service_e2e.wait_for(
            lambda: Decimal(seed_accounts.player(self.data, name, "Balance") or "-1") == Decimal(value))

    def notes(self):
        return service_e2e.sqlite(self.data + "PlayerData.db",
                                  "SELECT Author, Subject, Color, Chat, Note FROM Notes ORDER BY Author, Subject")

    def test_account_files(self):
        before = self.totals()
        self.assertEqual(before, 0)
        f = self.data + "Export/acc.txt"
        notes_before = self.notes()
        r = run(self.ws, [
            ({"Command": "AccountsExport", "File": f, "Accounts": ["Ann", "Bob", "Nobody"]}, ["AdminMessage"]),
            ({"Command": "AccountsDelete", "Accounts": ["Ann"]}, ["AdminMessage"]),
            ({"Command": "AccountsImport", "File": f}, ["AdminMessage"]),
            ({"Command": "AccountsExport", "File": f, "Accounts": ["Ann"]}, ["AdminMessage"]),
            ({"Command": "AccountsExport", "File": self.data + "Accounts.db", "Overwrite": "Yes",
              "Accounts": ["Ann"]}, ["AdminMessage"]),
            ({"Command": "AccountsExportEmails", "File": self.data + "Export/mail.txt", "Names": "Yes",
              "Accounts": ["Ann", "Cy"]}, ["AdminMessage"]),
            ({"Command": "AccountsExportNotes", "File": self.data + "Export/notes.txt", "Accounts": ["cy"]},
             ["AdminMessage"]),
            ({"Command": "AccountsImportNotes", "File": self.data + "Export/notes.txt", "Replace": "Yes"},
             ["AdminMessage"]),
        ])
        self.assertEqual(msg(r[0][0]), "Player account not found: Nobody\nAccounts exported: 2")
        self.assertEqual(msg(r[1][0]), "Account deleted: 1")
        self.assertEqual(msg(r[2][0]), "Error importing \"Bob\": Account already exists\nAccounts imported: 1")
        self.assertEqual(msg(r[3][0]), "You did not give permission to overwrite existing file")
        self.assertEqual(msg(r[4][0]), "Cannot overwrite database (.db) files")
        self.assertEqual(msg(r[5][0]), "Emails exported: 2")
        self.assertEqual(msg(r[6][0]), "Accounts exported: 1")
        self.assertEqual(msg(r[7][0]), "Accounts affected: 1")

        data = read(f)
        lines = data.split(b"\r\n")
        self.assertTrue(data.startswith(BOM + b'{"FileType":"AccountSettings","Version":"7.19"}\r\n'), data[:80])
        self.assertEqual(lines[-1], b"")
        self.assertEqual(len(lines), 4)
        record = json.loads(lines[1].decode())
        self.assertEqual(len(record), 42)
        self.assertEqual(list(record)[:3], ["Player", "Creator", "AdminProfile"])
        self.assertTrue(all(isinstance(v, str) for v in record.values()))
        # Ann is back, the importer's, with her 100 taken from the master again.
        self.assertTrue(self.balance_is("Ann", 100))
        self.assertEqual(seed_accounts.player(self.data, "Ann", "Creator"), "Administrator")
        self.assertTrue(service_e2e.wait_for(lambda: self.totals() == before), self.totals())
        self.assertEqual(read(self.data + "Export/mail.txt"),
                         BOM + b"Ann <Ann@example.com>\r\nCy <Cy@example.com>\r\n")
        exported = read(self.data + "Export/notes.txt").decode("utf-8")
        self.assertIn('"Label":["caf\u00e9","a\\u0001b",', exported)
        self.assertTrue(service_e2e.wait_for(lambda: self.notes() == notes_before),
                        (self.notes(), notes_before))

    def test_game_files(self):
        ring, trny = self.data + "Export/ring.txt", self.data + "Export/trny.txt"
        blinds, payout = self.data + "Export/blinds.txt", self.data + "Export/payout.txt"
        r = run(self.ws, [
            ({"Command": "RingGamesExport", "File": ring, "Tables": ["R1"]}, ["AdminMessage"]),
            ({"Command": "TournamentsExport", "File": trny, "Tables": ["T1"]}, ["AdminMessage"]),
            ({"Command": "RingGamesDelete", "Tables": ["R1"]}, ["AdminMessage"]),
            ({"Command": "TournamentsDelete", "Tables": ["T1"]}, ["AdminMessage"]),
            ({"Command": "RingGamesImport", "File": trny}, ["AdminMessage"]),
            ({"Command": "RingGamesImport", "File": ring}, ["AdminMessage"]),
            ({"Command": "TournamentsImport", "File": trny}, ["AdminMessage"]),
            ({"Command": "RingGamesExport", "File": ring + "2", "Tables": ["R1"]}, ["AdminMessage"]),
            ({"Command": "TournamentsExport", "File": trny + "2", "Tables": ["T1"]}, ["AdminMessage"]),
            ({"Command": "BlindsExport", "File": blinds, "Blinds": "10/20/0, 15/30/0"}, ["AdminMessage"]),
            ({"Command": "BlindsImport", "File": blinds}, ["BlindsImport", "AdminMessage"]),
            ({"Command": "PayoutExport", "File": payout, "Payout": "2-4, 100.00|5-7, 65.00, 35.00"},
             ["AdminMessage"]),
            ({"Command": "PayoutImport", "File": payout}, ["PayoutImport", "AdminMessage"]),
        ])
        self.assertEqual(msg(r[0][0]), "Ring games exported: 1")
        self.assertEqual(msg(r[1][0]), "Tournaments exported: 1")
        self.assertEqual(msg(r[4][0]), "Invalid ring game import file")
        self.assertEqual(msg(r[5][0]), "Ring Games imported: 1")
        self.assertEqual(msg(r[6][0]), "Tournaments imported: 1")
        self.assertEqual(read(ring + "2"), read(ring))
        self.assertEqual(read(trny + "2"), read(trny).replace(b'"Creator":"Bob"', b'"Creator":"Administrator"'))
        self.assertTrue(read(ring).startswith(BOM + b'{"FileType":"RingGameSettings","Version":"7.19"}\r\n'))
        self.assertIn('"Description":"Caf\u00e9 \\"one\\""', read(ring).decode())
        self.assertIn('"Creator":"Bob"', read(trny).decode())
        self.assertEqual(len(json.loads(read(trny).split(b"\r\n")[1])), 74)
        rows = service_e2e.sqlite(self.data + "Tournaments.db", "SELECT GameID FROM Games")
        self.assertEqual(rows.strip(), "T1")
        self.assertIn('"Creator":"Administrator"',
                      service_e2e.sqlite(self.data + "Tournaments.db", "SELECT Settings FROM Games"))
        self.assertIn('"Seats":"6"', service_e2e.sqlite(seed_ring_games.ring_games_db(self.data),
                                                        "SELECT Settings FROM Games WHERE GameID = 'R1'"))
        self.assertEqual(read(blinds), b"10/20/0\r\n15/30/0\r\n")
        self.assertEqual(r[10][0]["Blinds"], "10/20/0, 15/30/0")
        self.assertEqual(msg(r[10][1]), "Blinds loaded from " + blinds)
        self.assertEqual(read(payout), b"2-4, 100.00\r\n5-7, 65.00, 35.00\r\n")
        self.assertEqual(r[12][0]["Payout"], "2-4, 100.00|5-7, 65.00, 35.00")

    def test_registration_files(self):
        before = self.totals()
        regs = self.data + "Export/regs.txt"
        r = run(self.ws, [
            ({"Command": "TournamentsAction", "Action": "Online", "Tables": ["T1"]}, []),
            ({"Command": "TournamentsRegister", "Tournament": "T1", "Accounts": ["Ann", "Bob", "Nobody"]},
             ["AdminMessage"]),
        ])
        self.assertEqual(msg(r[1][0]), "Player cannot meet the buy-in requirement: Nobody\nPlayers registered: 2")
        self.assertTrue(self.balance_is("Ann", 89) and self.balance_is("Bob", 89))
        r = run(self.ws, [
            ({"Command": "TournamentsAction", "Action": "SaveRegs", "File": regs, "Tables": ["T1", "Gone"]},
             ["AdminMessage"]),
            ({"Command": "TournamentsAction", "Action": "OfflineNow", "Tables": ["T1"]}, []),
        ])
        self.assertEqual(msg(r[0][0]), "Gone not found\nTournaments with registrations saved: 1")
        self.assertEqual(read(regs), BOM + b'{"FileType":"TournamentRegistrations","Version":"7.19"}\r\n'
                                         b'{"GameID":"T1","Registrations":["Ann","Bob"]}\r\n')
        self.assertTrue(self.balance_is("Ann", 100) and self.balance_is("Bob", 100))
        with open(regs, "ab") as f:
            f.write(b'{"GameID":"Elsewhere","Registrations":["Cy"]}\r\n'
                    b'{"GameID":"T1","Registrations":["ann","Cy","Cy"]}\r\n')
        answer = None
        end = time.time() + service_e2e.HANG
        while True:  # until the stopped run's thread has ended and Online opens it again
            r = run(self.ws, [({"Command": "TournamentsAction", "Action": "Online", "Tables": ["T1"]}, []),
                              ({"Command": "TournamentsAction", "Action": "LoadRegs", "File": regs},
                               ["AdminMessage"])])
            answer = msg(r[1][0])
            if "Tournament is offline" not in answer or time.time() > end:
                break
            time.sleep(1)
        self.assertEqual(answer, "Tournament not found: Elsewhere\n"
                                 "Player already registered: ann\nPlayer already registered: Cy: T1\n"
                                 "Tournaments affected: 1\nTotal registrations: 3")
        for p in ("Ann", "Bob", "Cy"):
            self.assertTrue(self.balance_is(p, 89), (p, seed_accounts.player(self.data, p, "Balance")))
        time.sleep(1)  # nothing more is taken later
        for p in ("Ann", "Bob", "Cy"):
            self.assertEqual(Decimal(seed_accounts.player(self.data, p, "Balance")), 89)
        self.assertTrue(service_e2e.wait_for(lambda: self.totals() == before), self.totals())


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    npm_ready()
    unittest.main(verbosity=2)
