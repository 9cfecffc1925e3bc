#!/usr/bin/env python3
"""A ring table closed while another process holds Accounts.db, end to end
against a real DVService.

Four npm `ws` players call every hand down at a 1/2 no-limit table with 10 %
rake. Once their buy-ins are written, another process takes Accounts.db's
write lock (a sqlite3 connection holding BEGIN IMMEDIATE, as a backup tool
or an operator's shell does) and a fifth player sits down, so his buy-in
cannot be written and neither can anything after it. The table is closed
right after the last pot of the next hand, or at the deal of the hand after
it: by the console's RingGamesAction OfflineNow, by the service's SIGTERM (its
stop closes every table), or by OfflineNow and a kill -9, either once the
hold has ended and the close is written or while the store is still held.
The hold lasts a set time after the close (14 s: within the stop's 30 s
bound; 40 s: beyond it), then ends; the service is stopped if it still runs
and started again (its crash recovery runs).

Then, read from Accounts.db: the house Ring account is back where it was
(0) with nobody seated, Rake is up by exactly the rake of the hands played,
every player's balance is his balance before minus his buy-in plus his stack
after the last award, players plus house unchanged, and no crash file is
left. A close that cannot reach Accounts.db (the service killed while the
store is held, or stopped with the hold outlasting its bound) leaves the next
start the crash file on disk: then every row is exactly the void back to that
file (each player his line, the late buy-in never booked, no rake of the
voided hands), and a stop's ErrorLog names the file.

CI runs the first five cases of the table below; DV_CLOSE_HOLD_ROUNDS sets
the number of rounds (13 runs every case once, more go round again).

Usage: ring_close_hold_e2e.py PATH/TO/DVService
"""
import decimal
import os
import signal
import sqlite3
import subprocess
import sys
import time
import unittest

import seating_e2e
import seed_accounts
import service_e2e
from admin_e2e import PASSWORD
from raked_table_e2e import RakedTableCase, money

D = decimal.Decimal
TABLE = "Hold"
SEATED = ("Ann", "Bob", "Cat", "Dan")
LATE = "Eve"  # sits down during the hold
PLAYERS = SEATED + (LATE,)
BUY_IN = D(100)
# (how the table closes, when, the hold's length after the close in s).
# "kill-after": OfflineNow, the hold ends, the close is written, then kill -9;
# "kill": OfflineNow, then kill -9 while the store is still held. CI runs the
# first five.
CASES = (
    ("offline", "pot", 14), ("sigterm", "pot", 40), ("kill-after", "deal", 14), ("sigterm", "deal", 14),
    ("kill", "pot", 14),
    ("offline", "deal", 40), ("kill-after", "pot", 40), ("offline", "pot", 40), ("offline", "deal", 14),
    ("sigterm", "pot", 14), ("sigterm", "deal", 40), ("kill", "deal", 40), ("kill-after", "deal", 40),
)
STOP_BOUND_S = 30  # the service's stop waits this long for a held store
STOP_DEADLINE_S = 150  # the stop's own 30 s bound, with room for a sanitized build on a loaded machine


def void(case):
    """Whether the round's close cannot reach Accounts.db: the service ends
    while the store is held (a kill during the hold, a stop past its bound).
    The next start then pays the crash file on disk and the marks committed
    before the hold: a void back to the file's point, exact."""
    close, _, hold_after = case
    return close == "kill" or (close == "sigterm" and hold_after > STOP_BOUND_S)


def ring(**more):
    return dict(Table=TABLE, Type="R", **more)


class CloseDuringHold(RakedTableCase):
    TABLE = TABLE
    NAMES = PLAYERS
    CHIP = "0.01"
    PREFIX = "dv_close_hold_"

    def setUp(self):
        super().setUp()
        self.hold = None

    def tearDown(self):
        self.release()
        super().tearDown()

    def release(self):
        if self.hold is not None:
            self.hold.execute("ROLLBACK")
            self.hold.close()
            self.hold = None

    def sit(self, p, who, seat):
        p.send(who, Response="OpenTable", **ring())
        p.send(who, Response="RequestSeat", Seat=str(seat), Password="", **ring())
        self.assertIsNotNone(p.wait(who, "Invite"), who)
        p.mark(who)
        p.send(who, Response="RSVP", BuyIn=str(BUY_IN), AutoRebuy="No", **ring())
        self.assertIsNotNone(p.wait(who, "TablesSitting"), who)

    def play_round(self, case, ring_before):
        """Plays one round to its close and the hold's end; answers the
        stacks after the last award by player, what the close did, and for
        a close that could not be written the crash file it left."""
        close, moment, hold_after = case
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        if close != "sigterm":
            r = p.step(admin="adm", user="Administrator", password=PASSWORD)
            self.assertTrue(r["ok"], r)
        for i, who in enumerate(PLAYERS):
            p.login(who, who, ip="10.0.9.%d" % (i + 1))
        for i, who in enumerate(SEATED):
            self.sit(p, who, i + 1)
        # The four buy-ins written (the file shows a seat once its booking is).
        self.assertTrue(service_e2e.wait_for(lambda: len(self.crash_lines()) == 4), self.crash_lines())

        seen = {who: 0 for who in PLAYERS}
        stacks = {seat: BUY_IN for seat in range(1, len(PLAYERS) + 1)}  # the first player's view
        state = {"late": False, "deal": False, "award": None}

        def play(until):
            for who in PLAYERS:
                new = p.step(received=who, **{"from": seen[who]})["value"]
                seen[who] += len(new)
                for m in new:
                    if m.get("Table") not in (None, TABLE):
                        continue
                    command = m.get("Command")
                    if who == SEATED[0]:
                        if command == "ActionChips":
                            stacks[int(m.get("Seat"))] = money(m.get("Chips"))
                        elif command == "Deal" and state["late"]:
                            if state["award"] is not None and until == "deal":
                                return True
                            state["deal"] = True
                        elif (command == "History" and state["deal"] and state["award"] is None
                              and any(" wins " in line for line in m.get("Text") or [])):
                            state["award"] = dict(stacks)
                            if until == "pot":
                                return True
                    if command == "Buttons":
                        click = m.get("Button2") or m.get("Button1")
                        if click:
                            p.send(who, Response="Button", Button=click, Amount="0", **ring())
            return False

        self.hold = sqlite3.connect(seed_accounts.accounts_db(self.data), isolation_level=None, timeout=service_e2e.HANG,
                                    check_same_thread=False)
        self.hold.execute("BEGIN IMMEDIATE")
        self.sit(p, LATE, len(SEATED) + 1)
        play(None)  # what came before the late seat: stacks and turns only
        state["late"] = True
        self.assertTrue(service_e2e.wait_for(lambda: play(moment), step=0.02), "no %s after the late seat" % moment)
        award = {PLAYERS[seat - 1]: chips for seat, chips in state["award"].items()}
        self.assertEqual(self.crash_lines().get(LATE), None, "the late buy-in was written during the hold")

        proc = self.svc.proc
        if close == "sigterm":
            proc.send_signal(signal.SIGTERM)
        else:
            p.send("adm", Command="RingGamesAction", Action="OfflineNow", Tables=[TABLE])
        closed_at = time.monotonic()
        outcome = close
        if close == "kill":
            # After the close: the players are told they sit nowhere.
            done = p.wait(SEATED[0], "TablesSitting", timeout=12000, Tables=[])
            outcome = "kill during the hold, %s" % ("after the close" if done is not None else "the close not yet done")
            proc.kill()
            proc.wait(10)
            self.svc.proc = None
        ended = None  # when a stopping service's process ended
        while time.monotonic() < closed_at + hold_after:
            if ended is None and close == "sigterm" and proc.poll() is not None:
                ended = time.monotonic()
            time.sleep(0.05)
        self.release()
        if close == "kill-after":
            # Once the close is written (nobody seated: the Ring row back
            # where it was), or after a generous wait.
            written = service_e2e.wait_for(lambda: seating_e2e.house(self.data) == ring_before)
            outcome = "kill after the hold, %s" % ("the close written" if written else "the close never written")
            proc.kill()
            proc.wait(10)
            self.svc.proc = None
        if close == "sigterm":
            try:
                code = proc.wait(STOP_DEADLINE_S)
            except subprocess.TimeoutExpired:
                self.fail("the stop did not end in %d s" % STOP_DEADLINE_S)
            self.svc.proc = None
            self.assertEqual(code, 0)
            outcome = "sigterm, exit %.1f s after it" % ((ended or time.monotonic()) - closed_at)
        p.close()
        p.proc.stdout.close()
        self.players = None
        # A service that ended with its close unwritten (killed during the
        # hold, or stopped past its bound): the crash file it left.
        on_disk = None
        if void(case):
            on_disk = {n: money(v) for n, v in self.crash_lines().items()}
        if self.svc.proc is not None:
            self.svc.stop()
        return award, outcome, on_disk

    def wrong(self, before, after, stacks, bought):
        """What differs from the books where each player in bought paid his
        buy-in and has stacks[player] back; [] when exact."""
        wrong = []
        # Nobody is seated: Ring back where it was (0, unless an earlier
        # round went wrong).
        if after["ring"] != before["ring"]:
            wrong.append("RingAccount %s, %s due" % (after["ring"], before["ring"]))
        rake = before["rake"] + BUY_IN * len(bought) - sum(stacks.values())
        if after["rake"] != rake:
            wrong.append("RakeAccount %s, %s due" % (after["rake"], rake))
        for n in PLAYERS:
            due = before["players"][n] - (BUY_IN if n in bought else 0) + stacks.get(n, 0)
            if after["players"][n] != due:
                wrong.append("%s %s, %s due" % (n, after["players"][n], due))
        if after["total"] != before["total"]:
            wrong.append("players plus house %s, %s before" % (after["total"], before["total"]))
        left = [f for f in os.listdir(self.data + "CrashProtect") if f.endswith((".dat", ".recovering"))] \
            if os.path.isdir(self.data + "CrashProtect") else []
        if left:
            wrong.append("left in CrashProtect: %s" % left)
        return wrong

    def test_a_close_while_the_store_is_held_pays_everyone_once(self):
        rounds = int(os.environ.get("DV_CLOSE_HOLD_ROUNDS", "5"))
        failures, voids = [], []
        for i in range(rounds):
            case = CASES[i % len(CASES)]
            before = self.books()
            logged = len(self.svc.errors())
            self.svc.start()
            award, outcome, on_disk = self.play_round(case, before["ring"])
            errors = self.svc.errors()[logged:]
            self.svc.start()  # crash recovery
            self.svc.stop()
            after = self.books()
            label = "round %d: %s at the %s, hold %d s after (%s); stacks after the award %s" % (
                i, case[0], case[1], case[2], outcome, {k: str(v) for k, v in award.items()})
            if on_disk is None:
                wrong = self.wrong(before, after, award, PLAYERS)
            else:
                # The void back to the file on disk (the late buy-in never
                # booked), every row exact; the stop's ErrorLog names the file.
                label += "; the close unwritten, the file on disk paid: %s" % {k: str(v) for k, v in on_disk.items()}
                voids.append(label)
                wrong = self.wrong(before, after, on_disk, set(on_disk) | set(SEATED))
                if case[0] == "sigterm" and "Ring-P-%s.dat" % TABLE not in errors:
                    wrong.append("the ErrorLog does not name the crash file left for the next start")
            print(label, file=sys.stderr)
            if wrong:
                print("  WRONG: " + "; ".join(wrong), file=sys.stderr)
                failures.append(label + ": " + "; ".join(wrong))
        print("%d rounds, %d of them paid the file on disk (their close unwritten)" % (rounds, len(voids)),
              file=sys.stderr)
        self.assertEqual(self.books()["ring"], 0)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
