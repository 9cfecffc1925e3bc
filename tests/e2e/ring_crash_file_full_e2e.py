#!/usr/bin/env python3
"""A ring table's crash file that cannot be written while Accounts.db still
takes bookings, then kill -9, end to end against a real DVService.

The data folder is a small tmpfs of the test's own and its CrashProtect
folder a smaller one (mounted in a private mount namespace: the test runs
itself again under `unshare -m` as root, and is skipped, saying why, where
the machine refuses that; as ring_disk_full_e2e does). The Logs folder is
bound from the test's temporary folder, so the ErrorLog keeps every line.

Three npm `ws` players sit down at a paused 1/2 table with 10 % rake and
100 each and call every hand down. The table plays one hand, whose file and
rake land, and pauses after it. Then the disk fills: the crash folder alone,
or the whole disk once Accounts.db and PlayerData.db are warm (their
write-ahead logs have room that a checkpoint freed, which the next commits
reuse, so bookings land while every new crash file fails on the full
folder). Then, the table resumed: a hand whose crash file fails; a top-up by
that hand's loser, whose stack changed in it; a raked hand; a leave; the
API's RingGamesEject of another player; the top-up seen committed in
Accounts.db (read with the sqlite3 tool); then kill -9, the disk freed, a
restart (its crash recovery runs) and a clean stop. Read from Accounts.db:
every player at his balance before the round minus his buy-in plus his stack
in the crash file that was on disk when the disk filled (the hands since
never landed: their void pays that file, the top-up comes back whole), the
house Ring row at its start, Rake at its start plus the rake of the hand
that landed, players plus house unchanged, no crash mark or file left.

DV_CRASH_FILE_FULL_ROUNDS sets the number of rounds (2 by default: the crash
folder full, then the whole disk; more go round again).

Usage: ring_crash_file_full_e2e.py PATH/TO/DVService
Clients: npm `ws` (seating_client.mjs) and curl (api_client.py).
"""
import decimal
import os
import sys
import unittest

import seating_e2e
import service_e2e
from raked_table_e2e import money
from ring_disk_full_e2e import SmallDiskCase, fill, in_private_mounts, mount, small_data_folder

D = decimal.Decimal
TABLE = "Tight"
NAMES = ("Ann", "Bob", "Cat")
BUY_IN = D(100)
TOP_UP = D(20)
MODES = ("crash folder full", "whole disk full")
DISK_MB = 24
CRASH_KB = 256
INSIDE = "DV_CRASH_FILE_FULL_NAMESPACE"  # set once the test runs in its own mount namespace
SAVE_FAILED = ") saving crash list: "
FATAL = "FATAL DATABASE ERROR"
# What a warm store's write-ahead log holds after its checkpoint: room for
# every commit of a round (about 2 MB of pages).
WARM = ("CREATE TABLE Warm(x); INSERT INTO Warm VALUES (zeroblob(2000000)); DROP TABLE Warm;"
        " PRAGMA wal_checkpoint(RESTART);")


class CrashFileFull(SmallDiskCase):
    TABLE = TABLE
    NAMES = NAMES
    CHIP = "0.01"
    PREFIX = "dv_crash_file_full_"
    maxDiff = None

    def setUp(self):
        super().setUp()
        small_data_folder(self, DISK_MB, ("Logs",))
        self.crash = self.data + "CrashProtect"
        mount("-t", "tmpfs", "-o", "size=%dk,mode=0700" % CRASH_KB, "tmpfs", self.crash)
        self.mounts.append(self.crash)
        self.fillers = []

    def stacks(self):
        return {n: money(v) for n, v in self.crash_lines().items()}

    def fill(self, folder):
        path = os.path.join(folder, "filler")
        fill(path)
        self.fillers.append(path)
        self.assertEqual(os.statvfs(folder).f_bavail, 0, "the filler left room in " + folder)

    def play_round(self, mode):
        """One round up to the kill; answers the crash file on disk when the
        disk filled."""
        ledger, logged, rake = self.ledger(), len(self.svc.errors()), self.books()["rake"]
        balances = self.books()["players"]
        self.api("RingGamesPause", Name=TABLE, Now="Yes")
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        self.seen = {w: 0 for w in NAMES}
        self.sit_down(NAMES, BUY_IN, "10.0.9")
        # A hand that lands: its file and its rake written, then the table
        # pauses after it.
        self.api("RingGamesResume", Name=TABLE)
        landed = self.last_pot(NAMES, self.seen)
        self.api("RingGamesPause", Name=TABLE, Now="No")

        def settled():
            return (self.stacks() == landed and self.marks() == [] and
                    not any(k.startswith("*Rake") for k in self.raw_lines()) and
                    self.books()["rake"] == rake + len(NAMES) * BUY_IN - sum(landed.values()) and
                    self.ledger() >= ledger + len(NAMES))
        self.assertTrue(service_e2e.wait_for(settled),
                        (self.raw_lines(), landed, self.marks(), self.books(), self.ledger(), ledger))
        on_disk = self.stacks()

        if mode == "whole disk full":
            for store in ("Accounts.db", "PlayerData.db"):
                service_e2e.sqlite(self.data + store, WARM)
            self.fill(self.data)
        self.fill(self.crash)
        self.assertNotIn(SAVE_FAILED, self.svc.errors()[logged:])

        # The hand whose file fails, and a top-up by its loser.
        self.api("RingGamesResume", Name=TABLE)
        failed = self.last_pot(NAMES, self.seen)
        self.assertTrue(service_e2e.wait_for(lambda: SAVE_FAILED in self.svc.errors()[logged:]),
                        "the crash file did not fail")
        loser = min(NAMES, key=lambda n: failed[n])
        self.assertNotEqual(failed[loser], landed[loser])
        p.send(loser, Response="AddChips", Amount=str(TOP_UP), AutoRebuy="No", **self.ring())
        # A raked hand, then a leave and a removal.
        self.last_pot(NAMES, self.seen)
        leaver, ejected = [n for n in NAMES if n != loser]
        p.send(leaver, Response="LeaveSeat", **self.ring())
        self.api("RingGamesEject", Name=TABLE, Player=ejected)

        def gone():
            reply = self.api("RingGamesPlaying", Name=TABLE)
            names = " ".join(str(v) for v in reply.values())
            return leaver not in names and ejected not in names
        # A leave waits for a file without the leaver, which cannot land:
        # either way, the kill comes once the table has seen both moves.
        service_e2e.wait_for(gone, 15)
        # The top-up was charged and committed before the kill (the hand
        # after it was dealt with it): the restart's paying it back whole is
        # then recovery's doing, not a top-up that never happened.
        topped = balances[loser] - BUY_IN - TOP_UP
        committed = lambda: seating_e2e.balance(self.data, loser) == topped  # noqa: E731
        self.assertTrue(service_e2e.wait_for(committed, 300, step=0.2), "%s's top-up not in Accounts.db: %s, %s due" % (
            loser, seating_e2e.balance(self.data, loser), topped))
        self.assertEqual(self.stacks(), on_disk, "a crash file landed on the full disk")
        # The stores took every booking all along (a warm write-ahead log on
        # the full disk): only the crash files failed.
        self.assertNotIn(FATAL, self.svc.errors()[logged:])
        return on_disk, landed, failed, loser

    def raw_lines(self):
        try:
            with open(self.crash + "/Ring-P-%s.dat" % TABLE, "rb") as f:
                text = f.read().decode("utf-8-sig")
        except OSError:
            return []
        return [line.split("=", 1)[0] for line in text.split("\r\n") if "=" in line]

    def test_a_crash_file_that_never_landed_is_paid_once_after_a_kill(self):
        rounds = int(os.environ.get("DV_CRASH_FILE_FULL_ROUNDS", str(len(MODES))))
        failures = []
        for i in range(rounds):
            mode = MODES[i % len(MODES)]
            before = self.books()
            self.svc.start()
            on_disk, landed, failed, loser = self.play_round(mode)
            self.svc.proc.kill()
            self.svc.proc.wait(10)
            self.svc.proc = None
            self.players.close()
            self.players = None
            for f in self.fillers:
                os.unlink(f)  # the disk has room again
            self.fillers = []
            self.svc.start()  # crash recovery
            self.svc.stop()
            after = self.books()
            # The hand that landed: its rake is what the stacks lost.
            rake = len(NAMES) * BUY_IN - sum(on_disk.values())
            want = {n: before["players"][n] - BUY_IN + on_disk[n] for n in NAMES}
            wrong = self.books_wrong(after, want, {"ring": before["ring"], "rake": before["rake"] + rake,
                                                   "total": before["total"]})
            label = "round %d, %s: on disk %s, after the failed hand %s, top-up by %s" % (
                i, mode, on_disk, failed, loser)
            print(label + ("\n  WRONG: " + "; ".join(wrong) if wrong else ""), file=sys.stderr)
            if wrong:
                failures.append(label + ": " + "; ".join(wrong))
        self.assertEqual(failures, [])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    SmallDiskCase.REFUSED = in_private_mounts(__file__, INSIDE)
    unittest.main(verbosity=2)
