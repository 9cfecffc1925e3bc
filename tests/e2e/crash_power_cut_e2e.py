#!/usr/bin/env python3
"""A power cut after a crash file's removal, end to end against a real
DVService.

A killed process keeps every change it made to a folder; a power cut keeps
only what the folder's last flush made durable. The test models that with a
small preloaded library of its own (power_cut_shim.c, built here with the C
compiler and loaded into DVService with LD_PRELOAD): on every flush (fsync)
of the CrashProtect folder it copies the folder as it then is to a side
folder, and it lists every rename and removal there. After a kill -9 the
test puts the crash folder back as its last flush left it: what the disk
holds after a power cut at that moment. Accounts.db is taken as it is (its
commits are durable). Then the service starts (its crash recovery runs) and
stops.

Cases, each with nothing at stake when the plug is pulled unless said:
- a player sits down with 100 and leaves (the table's file is removed);
- a player registers for a tournament and unregisters (its TReg file is
  removed);
- a heads-up sit-and-go runs to its end (the TReg file goes at the start, the
  TRun file at the end);
- a control: a player sits down and leaves, then another sits down at
  another table, whose file's write flushes the folder (he is at his table
  at the cut: his 100 are owed back);
- two players sit down with 100 each at a paused table, which the API's
  RingGamesOffline takes offline at once (the close removes the file).
Read from Accounts.db with the sqlite3 tool: every player and the house
Ring, Rake, Tourney and EntryFee rows as owed, no crash mark or file left.

Usage: crash_power_cut_e2e.py PATH/TO/DVService
Clients: npm `ws` (seating_client.mjs, tourney_bots.mjs), curl (api_client.py);
cc (the shim), ldd.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

import crash_switch_e2e
import seating_e2e
import seed_ring_games
import service_e2e
from crash_switch_e2e import BUY_IN, HU_FEE, CrashCase

HERE = os.path.dirname(os.path.abspath(__file__))
SHIM = os.path.join(HERE, "power_cut_shim.c")
OTHER = "Other"
REG = "Reg"
CASES = ("ring leave", "tourney register and unregister", "sit-and-go end", "control: a later flush",
         "table offline")


def build_shim(out):
    cc = next((c for c in ("cc", "gcc", "clang") if shutil.which(c)), None)
    if cc is None:
        raise AssertionError("no C compiler to build the power-cut shim")
    subprocess.run([cc, "-shared", "-fPIC", "-O1", "-o", out, SHIM, "-ldl", "-lpthread"], check=True)


def preload(shim):
    """LD_PRELOAD for the service: an AddressSanitizer runtime the program
    links comes first, as that runtime requires, then the shim."""
    r = subprocess.run(["ldd", service_e2e.DVSERVICE], capture_output=True, text=True)
    asan = re.search(r"\S*libasan\.so\S*\s+=>\s+(\S+)", r.stdout)
    return ":".join(([asan.group(1)] if asan else []) + [shim])


class PowerCut(CrashCase):
    TABLE = "Cut"
    PREFIX = "dv_power_cut_"

    def setUp(self):
        super().setUp()
        seed_ring_games.seed(self.data, [{
            "GameID": OTHER, "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1", "BigBlind": "2",
            "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1"}])
        self.heads_up("HU")
        crash_switch_e2e.first_run_setup.seed_tournaments(self.data, [{
            "GameID": REG, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "9", "MaxEntrants": "9",
            "GameType": "No Limit Hold'em", "BuyIn": "10", "EntryFee": "1"}])
        self.shim = os.path.join(self.tmp, "power_cut_shim.so")
        build_shim(self.shim)
        self.crash = os.path.realpath(self.data + "CrashProtect")

    def start_watched(self, snaps):
        env = self.svc.inst.env
        saved = dict(env)
        env.update(LD_PRELOAD=preload(self.shim), DV_POWER_CUT_DIR=self.crash, DV_POWER_CUT_SNAPS=snaps)
        try:
            self.svc.start()
        finally:
            env.clear()
            env.update(saved)

    def cut_power(self, snaps):
        """kill -9, then the crash folder as its last flush left it. Answers
        that flush's number and the renames and removals after it."""
        self.kill()
        flushes = [int(n) for n in os.listdir(snaps) if n.isdigit()]
        self.assertTrue(flushes, "the shim copied nothing: not loaded?")
        last = max(flushes)
        with open(os.path.join(snaps, "ops.log"), encoding="utf-8") as f:
            ops = f.read().splitlines()
        lost = ops[ops.index("flush %d" % last) + 1:]
        for name in os.listdir(self.crash):
            os.unlink(os.path.join(self.crash, name))
        for name in os.listdir(os.path.join(snaps, str(last))):
            shutil.copy2(os.path.join(snaps, str(last), name), os.path.join(self.crash, name))
        return last, lost

    def sit(self, who, table, seat, subnet):
        p = self.players
        p.login(who, who, ip="%s.%d" % (subnet, seat))
        ring = seating_e2e.ring(table)
        p.send(who, Response="OpenTable", **ring)
        p.send(who, Response="RequestSeat", Seat=str(seat), Password="", **ring)
        self.assertIsNotNone(p.wait(who, "Invite"), who)
        p.mark(who)
        p.send(who, Response="RSVP", BuyIn=str(BUY_IN), AutoRebuy="No", **ring)
        self.assertIsNotNone(p.wait(who, "TablesSitting"), who)

    def file_of(self, name):
        path = os.path.join(self.crash, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            text = f.read().decode("utf-8-sig")
        return {k: v for k, v in (line.split("=", 1) for line in text.split("\r\n") if "=" in line)
                if not k.startswith("*")}

    def settled(self, balances, files):
        """Waits until Accounts.db shows balances, the crash folder exactly
        the files given (name -> {line name: value}), and no crash mark is
        left."""
        def done():
            return (all(seating_e2e.balance(self.data, n) == v for n, v in balances.items()) and
                    self.crash_files() == sorted(files) and
                    all(self.file_of(f) == lines for f, lines in files.items()) and self.marks() == [])
        self.assertTrue(service_e2e.wait_for(done, 90),
                        (self.books(), self.crash_files(), self.marks(), balances, files))

    def play(self, case):
        """Plays the case up to the cut; answers the balances owed after it."""
        before = self.books()["players"]
        if case == "sit-and-go end":
            return dict(before, **self.run_heads_up("HU"))
        p = self.console()
        ring_file = "Ring-P-%s.dat" % self.TABLE
        if case in ("ring leave", "control: a later flush"):
            self.sit("Ann", self.TABLE, 1, "10.0.11")
            self.settled({"Ann": before["Ann"] - BUY_IN}, {ring_file: {"Ann": "100"}})
            p.send("Ann", Response="LeaveSeat", **seating_e2e.ring(self.TABLE))
            self.settled({"Ann": before["Ann"]}, {})
            if case == "control: a later flush":
                self.sit("Bob", OTHER, 1, "10.0.12")
                self.settled({"Bob": before["Bob"] - BUY_IN}, {"Ring-P-%s.dat" % OTHER: {"Bob": "100"}})
        elif case == "tourney register and unregister":
            p.login("Cy", "Cy", ip="10.0.13.1")
            t = dict(Table=REG, Type="T", Password="")
            p.send("Cy", Response="Register", IgnoreTicket="No", **t)
            self.settled({"Cy": before["Cy"] - 11}, {"TReg-P-%s.dat" % REG: {"Cy": "10+1"}})
            p.send("Cy", Response="Unregister", **t)
            self.settled({"Cy": before["Cy"]}, {})
        elif case == "table offline":
            self.api("RingGamesPause", Name=self.TABLE, Now="Yes")
            self.sit("Ann", self.TABLE, 1, "10.0.14")
            self.sit("Bob", self.TABLE, 2, "10.0.14")
            self.settled({"Ann": before["Ann"] - BUY_IN, "Bob": before["Bob"] - BUY_IN},
                         {ring_file: {"Ann": "100", "Bob": "100"}})
            self.api("RingGamesOffline", Name=self.TABLE, Now="Yes")
            self.settled({"Ann": before["Ann"], "Bob": before["Bob"]}, {})
        return before

    def test_every_removal_survives_a_power_cut(self):
        failures = []
        for i, case in enumerate(CASES):
            before = self.books()
            snaps = os.path.join(self.tmp, "snaps-%d" % i)
            self.start_watched(snaps)
            want = self.play(case)
            self.drop_clients()
            last, lost = self.cut_power(snaps)
            rows = {r: before[r] for r in ("ring", "rake", "tourney", "fee", "total")}
            if case == "sit-and-go end":
                rows["fee"] += 2 * HU_FEE
            label = "round %d, %s: the cut keeps flush %d, undoes %s" % (i, case, last, lost or "nothing")
            wrong = self.recover_and_judge(label, want, rows)
            if wrong:
                failures.append(wrong)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
