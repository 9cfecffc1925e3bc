#!/usr/bin/env python3
"""A seat's money move lost with Accounts.db's writer on a full disk, end to
end against a real DVService.

The data folder is a small tmpfs of the test's own, mounted in a private
mount namespace (the test runs itself again under `unshare -m` as root, and
is skipped, saying why, where the machine refuses that). Its CrashProtect
and Logs folders are bound from the test's temporary folder, so they keep
room while the data folder is full: the ErrorLog then has every line, and the
close's choice of what to leave in the crash file is what lands on disk (on
one full disk that rewrite would fail too and hide it).

Three npm `ws` players sit down at a paused 1/2 table (no hand is dealt)
with 100 each; once their buy-ins are written and the crash file shows all
three, a filler file takes every free block of the data folder. Then one
player moves: he leaves his seat, the API's RingGamesEject or the console's
RingGamesUnseat removes him, or he tops up; or, alone at the table, he
leaves. The move's commit fails ("FATAL DATABASE ERROR ... database or disk
is full"), the writer ends for good and the game server stops itself
("Game server stopped: ..."), closing the table, whose close Accounts.db can
no longer take. Then the filler goes (the disk has room again), the service
is stopped with SIGTERM, started again (its crash recovery pays the file) and
stopped. Read from Accounts.db: every player back at 1000 (the refund and the
top-up never happened; the file on disk shows everyone as he sat down), the
house Ring row at its start, players plus house unchanged, no crash mark and
no crash file left.

DV_DISK_FULL_ROUNDS sets the number of rounds (5 by default, each case once;
more go round again).

Usage: ring_disk_full_e2e.py PATH/TO/DVService
Clients: npm `ws` (seating_client.mjs) and curl (api_client.py).
"""
import decimal
import errno
import os
import shutil
import subprocess
import sys
import unittest

import api_client
import seating_e2e
import seed_accounts
import service_e2e
from admin_e2e import PASSWORD
from api_e2e import API_PW
from raked_table_e2e import RakedTableCase, money

D = decimal.Decimal
TABLE = "Full"
NAMES = ("Ann", "Bob", "Cat")
BUY_IN = D(100)
TOP_UP = D(50)
# (how the move is made, who makes it, who sits at the table).
CASES = (
    ("leave", "Cat", NAMES),
    ("api eject", "Cat", NAMES),
    ("console unseat", "Cat", NAMES),
    ("top-up", "Bob", NAMES),
    ("leave", "Ann", ("Ann",)),  # the last player: his close has nothing to book
)
DISK_MB = 24
INSIDE = "DV_DISK_FULL_NAMESPACE"  # set once the test runs in its own mount namespace
FATAL = "FATAL DATABASE ERROR"


def mounts_refused():
    """Why this machine gives the test no private mount namespace, or None."""
    if os.geteuid() != 0:
        return "not root"
    for tool in ("unshare", "mount", "umount"):
        if shutil.which(tool) is None:
            return "no %s tool" % tool
    r = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, text=True)
    if r.returncode != 0:
        return "unshare -m refused: " + r.stderr.strip()
    return None


def mount(*args):
    r = subprocess.run(["mount", *args], capture_output=True, text=True)
    if r.returncode != 0:
        raise OSError("mount %s: %s" % (" ".join(args), r.stderr.strip()))


def small_data_folder(case, mb, bound):
    """Moves case.data (seeded, the service down) onto a tmpfs of mb MB;
    the subfolders named by bound are bound from beside it on the test's
    own disk, so they keep room. Adds the mounts to case.mounts, deepest
    last; skips the test where the machine refuses the tmpfs."""
    data = case.data.rstrip("/")
    seeded, spare = os.path.join(case.tmp, "seeded"), os.path.join(case.tmp, "spare")
    os.rename(data, seeded)
    os.mkdir(data)
    os.mkdir(spare)
    try:
        mount("-t", "tmpfs", "-o", "size=%dm,mode=0700" % mb, "tmpfs", data)
    except OSError as e:
        os.rmdir(data)
        os.rename(seeded, data)
        case.skipTest("the machine refuses a tmpfs: %s" % e)
    case.mounts.append(data)
    for sub in bound:
        os.rename(os.path.join(seeded, sub), os.path.join(spare, sub))
        os.mkdir(os.path.join(data, sub))
        mount("--bind", os.path.join(spare, sub), os.path.join(data, sub))
        case.mounts.append(os.path.join(data, sub))
    shutil.copytree(seeded, data, dirs_exist_ok=True)
    shutil.rmtree(seeded)


def in_private_mounts(test_file, inside):
    """Runs test_file again (with the service's path and the arguments) in a
    mount namespace of its own, where the machine gives one: the test's
    mounts, and the service it starts, are seen nowhere else and go with it.
    Answers why the machine refuses, once inside, or None inside."""
    if os.environ.get(inside) == "1":
        return None
    refused = mounts_refused()
    if refused is None:
        os.execvpe("unshare", ["unshare", "-m", "--propagation", "private", sys.executable,
                               os.path.abspath(test_file), service_e2e.DVSERVICE, *sys.argv[1:]],
                   dict(os.environ, **{inside: "1"}))
    return refused


def fill(path):
    """Writes path until the file system has no free block left; answers its size."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o600)
    size = 0
    try:
        # Big pieces first, then blocks, so the last partly free block goes too.
        for piece in (b"\0" * (1 << 20), b"\0" * 4096):
            while True:
                try:
                    size += os.write(fd, piece)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
                    break
    finally:
        os.close(fd)
    return size


class SmallDiskCase(RakedTableCase):
    """The raked table with its data folder on a tmpfs of the test's own
    (small_data_folder, in setUp after this one's) and the HTTP API on."""
    REFUSED = None  # why the machine refuses a private mount namespace (in_private_mounts), when it does

    def setUp(self):
        if SmallDiskCase.REFUSED is not None:
            self.skipTest("needs a private mount namespace with a tmpfs (unshare -m, as root): " +
                          SmallDiskCase.REFUSED)
        super().setUp()
        self.mounts = []
        self.svc.inst.set_settings(EnableAPI="Yes", APIHash=seed_accounts.password_hash(API_PW))

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            for m in reversed(getattr(self, "mounts", [])):
                subprocess.run(["umount", "-l", m], capture_output=True)
            shutil.rmtree(self.tmp, ignore_errors=True)

    def api(self, command, **params):
        r = api_client.call(self.svc.port("HTTPPort"), command, API_PW, **params)
        self.assertEqual(r.reply.get("Result"), "Ok", (command, r))
        return r.reply


class DiskFull(SmallDiskCase):
    TABLE = TABLE
    NAMES = NAMES
    CHIP = "1"
    PREFIX = "dv_disk_full_"
    maxDiff = None

    def setUp(self):
        super().setUp()
        # The seeded data folder moves onto the small file system; its crash
        # and log folders are bound from beside it and keep their room.
        small_data_folder(self, DISK_MB, ("CrashProtect", "Logs"))
        self.filler = os.path.join(self.data, "filler")

    def free_blocks(self):
        return os.statvfs(self.data).f_bavail

    def play_round(self, case):
        """Seats the players, fills the disk, makes the move and waits until
        the game server stopped itself and closed the table; answers what
        the crash file showed before the move and after the close."""
        move, actor, seated = case
        ledger, logged, events = self.ledger(), len(self.svc.errors()), len(self.svc.events())

        def errors():
            return self.svc.errors()[logged:]

        # Paused before anyone sits: no hand is dealt, every stack stays as
        # bought, and seats, leaves and top-ups are still served.
        self.api("RingGamesPause", Name=TABLE, Now="Yes")
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        r = p.step(admin="adm", user="Administrator", password=PASSWORD)
        self.assertTrue(r["ok"], r)
        self.sit_down(seated, BUY_IN, "10.0.7")
        want = {who: BUY_IN for who in seated}
        self.assertTrue(service_e2e.wait_for(
            lambda: {n: money(v) for n, v in self.crash_lines().items()} == want), self.crash_lines())
        on_disk = dict(self.crash_lines())
        # Nothing more on its way to either store, so that the move is the
        # first thing written on the full disk: the seat marks dropped (the
        # table queues that once the file shows the buy-ins) and the buy-ins'
        # ledger lines written.
        self.assertTrue(service_e2e.wait_for(lambda: self.marks() == [] and self.ledger() == ledger + len(seated)),
                        (self.marks(), self.ledger(), ledger))

        # Accounts.db runs with a write-ahead log that this start began
        # afresh (the last clean stop folded it back in and removed it), and
        # far fewer pages than a checkpoint's 1000 were written since: no
        # commit can reuse room the log already has, every one appends to
        # it and needs new blocks, so with none free the move's commit fails.
        filled = fill(self.filler)
        self.assertEqual(self.free_blocks(), 0, "the filler left room (%d bytes written)" % filled)
        self.assertNotIn(FATAL, errors())
        if move == "leave":
            p.send(actor, Response="LeaveSeat", **self.ring())
        elif move == "top-up":
            p.send(actor, Response="AddChips", Amount=str(TOP_UP), AutoRebuy="No", **self.ring())
        elif move == "api eject":
            self.api("RingGamesEject", Name=TABLE, Player=actor)
        else:
            p.send("adm", Command="RingGamesUnseat", Table=TABLE, Player=actor)

        # The move's own commit is what Accounts.db could not take (its
        # ledger line may end PlayerData.db's writer as well).
        accounts_fatal = FATAL + " - Restart Server: Accounts.db commit error"
        self.assertTrue(service_e2e.wait_for(lambda: accounts_fatal in errors()),
                        "Accounts.db's writer did not end: " + errors())
        fatal = next(line for line in errors().splitlines() if accounts_fatal in line).lstrip("\ufeff")
        self.assertIn("(database or disk is full)", fatal)
        self.assertTrue(service_e2e.wait_for(lambda: "Game server stopped: " in errors()),
                        "the game server did not stop itself: " + errors())
        # The table is closed once the stop's last event is logged.
        self.assertTrue(service_e2e.wait_for(lambda: "Game server stopped" in self.svc.events()[events:]),
                        "the game server's stop did not end")
        after = dict(self.crash_lines())
        p.close()
        p.proc.stdout.close()
        self.players = None
        os.unlink(self.filler)  # the disk has room again
        return on_disk, after, fatal

    def test_a_move_lost_on_a_full_disk_is_paid_once_from_the_file(self):
        rounds = int(os.environ.get("DV_DISK_FULL_ROUNDS", str(len(CASES))))
        failures = []
        for i in range(rounds):
            case = CASES[i % len(CASES)]
            before = self.books()
            self.svc.start()
            on_disk, after_close, fatal = self.play_round(case)
            self.svc.stop()
            self.svc.start()  # crash recovery
            self.svc.stop()
            after = self.books()
            label = "round %d: %s of %s, seated %s; crash file before %s, after the close %s" % (
                i, case[0], case[1], "+".join(case[2]), on_disk, after_close)
            print(label + "\n  " + fatal.strip(), file=sys.stderr)
            wrong = self.books_wrong(after, before["players"], {r: before[r] for r in ("ring", "rake", "total")})
            if wrong:
                print("  WRONG: " + "; ".join(wrong), file=sys.stderr)
                failures.append(label + ": " + "; ".join(wrong))
        self.assertEqual(failures, [])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    SmallDiskCase.REFUSED = in_private_mounts(__file__, INSIDE)
    unittest.main(verbosity=2)
