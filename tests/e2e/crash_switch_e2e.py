#!/usr/bin/env python3
"""CrashRecovery switched off and on by the operator while money is at a
table or in a tournament, end to end against a real DVService.

Ring table (a paused 1/2 table, no hand dealt): Ann and Bob sit down with
100 each; once the crash file shows both, the operator turns CrashRecovery
off (the API's SystemSet, or the console's SystemEdit); Ann's 100 leave the
table (her LeaveSeat, the console's RingGamesUnseat, the API's
RingGamesEject); the operator turns recovery on again (live, through either
door, or in the stopped service's settings); the service stops (kill -9, or
SIGTERM) and starts again, its crash recovery runs, and it stops. Bob's 100
are still at the table through the switch: a kill after recovery is on again
owes them back to him (when recovery goes on in the stopped service's
settings, he leaves too before the stop: nothing is at stake then).

Tournament: a heads-up sit-and-go at 10 + 1 starts (npm `ws` bots that fold
to every bet); recovery goes off; the bots go all-in and the run ends; recovery
goes on; SIGTERM or kill -9; start; stop.

Read from Accounts.db with the sqlite3 tool, in every round: every player
and the house Ring, Rake, Tourney and EntryFee rows as owed (a ring player
at his balance before the round; the sit-and-go's players as the run paid
them, Tourney as before, EntryFee up by the two fees), no crash mark and no
crash file left.

Usage: crash_switch_e2e.py PATH/TO/DVService
Clients: npm `ws` (seating_client.mjs, tourney_bots.mjs), curl (api_client.py).
"""
import decimal
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import api_client  # noqa: E402
import first_run_setup  # noqa: E402
import seating_e2e  # noqa: E402
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from admin_e2e import PASSWORD  # noqa: E402
from api_e2e import API_PW  # noqa: E402
from raked_table_e2e import RakedTableCase, money  # noqa: E402
from tourney_play_e2e import Bots  # noqa: E402

D = decimal.Decimal
BUY_IN = D(100)
HU_BUY_IN, HU_FEE = D(10), D(1)


class CrashCase(RakedTableCase):
    """A raked ring table (RakedTableCase) and a service with the HTTP API on
    and quick tournament settings; the books with every house row."""
    TABLE = "Switch"
    NAMES = ("Ann", "Bob", "Cy", "Dee")
    TOURNEY_NAMES = ("Cy", "Dee")
    PREFIX = "dv_crash_switch_"
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.svc.inst.set_settings(EnableAPI="Yes", APIHash=seed_accounts.password_hash(API_PW),
                                   TourneyStartSeconds="10", ShowdownSeconds="0", AllInPause="0", AutoCheck="Yes")
        self.bots = None

    def tearDown(self):
        if self.bots:
            self.bots.close()
        super().tearDown()

    def heads_up(self, gid, **more):
        """A heads-up sit-and-go at 10 + 1 that starts when full; deep
        stacks, so bots folding to every bet keep it going until told."""
        row = {"GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "2", "MaxEntrants": "2",
               "GameType": "No Limit Hold'em", "BuyIn": str(HU_BUY_IN), "EntryFee": str(HU_FEE),
               "StartingChips": "1000", "Blinds": "10/20/0", "LevelDuration": "10", "TurnClock": "10",
               "TurnWarning": "5", "BankClock": "0", "DisconBank": "0", "MaxRuns": "1"}
        row.update(more)
        first_run_setup.seed_tournaments(self.data, [row])

    def books(self):
        b = super().books()
        b["tourney"] = seating_e2e.house(self.data, "TourneyAccount")
        b["fee"] = seating_e2e.house(self.data, "EntryFeeAccount")
        return b

    def api(self, command, **params):
        r = api_client.call(self.svc.port("HTTPPort"), command, API_PW, **params)
        self.assertEqual(r.reply.get("Result"), "Ok", (command, r))
        return r.reply

    def console(self):
        """The players' driver with a console ("adm") logged in."""
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        r = p.step(admin="adm", user="Administrator", password=PASSWORD)
        self.assertTrue(r["ok"], r)
        return p

    def switch(self, how, on):
        """Turns CrashRecovery on or off, live: the API's SystemSet or the
        console's SystemEdit (answered with its SystemUpdate)."""
        value = "Yes" if on else "No"
        if how == "api":
            self.api("SystemSet", Property="CrashRecovery", Value=value)
        else:
            p = self.players
            p.mark("adm")
            p.send("adm", Command="SystemEdit", Key="CrashRecovery", Value=value)
            self.assertIsNotNone(p.wait("adm", "SystemUpdate", timeout=60000, Key="CrashRecovery"),
                                 "no SystemUpdate for CrashRecovery")

    def kill(self):
        self.svc.proc.kill()
        self.svc.proc.wait(60)
        self.svc.proc = None

    def drop_clients(self):
        if self.bots:
            self.bots.close()
            self.bots = None
        if self.players:
            self.players.close()
            self.players.proc.stdout.close()
            self.players = None

    def crash_files(self):
        folder = self.data + "CrashProtect"
        return sorted(f for f in os.listdir(folder) if f.endswith(".dat")) if os.path.isdir(folder) else []

    def recovery_lines(self, since):
        return [line for line in self.svc.events()[since:].splitlines() if "rash" in line and "ecovery" in line]

    def recover_and_judge(self, label, want, rows):
        """Starts the service (its crash recovery) and stops it; prints the
        round's label with the recovery's event lines, and answers the
        label with what is wrong in the books, or None."""
        logged = len(self.svc.events())
        self.svc.start()  # crash recovery
        self.svc.stop()
        wrong = self.books_wrong(self.books(), want, rows)
        print(label + "".join("\n  " + line for line in self.recovery_lines(logged)) +
              ("\n  WRONG: " + "; ".join(wrong) if wrong else ""), file=sys.stderr)
        return label + ": " + "; ".join(wrong) if wrong else None

    def run_heads_up(self, gid, between=None):
        """Bots Cy and Dee play gid (a heads_up) to its end: folding to every
        bet until between() (called once the run started) returns, then all
        in. Answers the balances the run left, once booked."""
        before = self.books()
        self.assertTrue(self.svc.logged("EventLog", gid + r" opened \(\*Auto\*\)", 60), self.svc.errors()[-2000:])
        self.bots = Bots(self.svc.port("WSPort"), {"tourney": gid, "seed": 3, "bots": [
            {"name": n, "role": {"fold": 1.0}} for n in self.TOURNEY_NAMES]})
        charged = {n: before["players"][n] - HU_BUY_IN - HU_FEE for n in self.TOURNEY_NAMES}
        run_file = self.data + "CrashProtect/TRun-P-%s.dat" % gid

        def running():
            return (os.path.exists(run_file) and
                    {n: seating_e2e.balance(self.data, n) for n in self.TOURNEY_NAMES} == charged)
        self.assertTrue(service_e2e.wait_for(running, 120), (self.crash_files(), self.books()))
        if between:
            between()
        self.assertEqual(self.bots.cmd(cmd="role", who="*", role={"fold": 0, "allIn": 1.0}), {"ok": True})
        prize = 2 * HU_BUY_IN

        def paid():
            b = self.books()
            won = sorted(b["players"][n] - charged[n] for n in self.TOURNEY_NAMES)
            return (won == [0, prize] and b["tourney"] == before["tourney"] and
                    b["fee"] == before["fee"] + 2 * HU_FEE) and b["players"]
        result = service_e2e.wait_for(paid, 300, step=0.25)
        self.assertTrue(result, (self.books(), self.svc.events()[-3000:]))
        return {n: result[n] for n in self.TOURNEY_NAMES}


class SwitchedOffAndOn(CrashCase):
    # (Ann's 100 leave by, recovery off by, on again by, the stop).
    RING_ROUNDS = (
        ("leave", "api", "api", "kill -9"),
        ("console unseat", "console", "stopped settings", "kill -9"),
        ("api eject", "api", "console", "SIGTERM"),
    )
    # (the sit-and-go, recovery off by, on again by, the stop).
    TOURNEY_ROUNDS = (
        ("HU1", "api", "console", "SIGTERM"),
        ("HU2", "console", "api", "kill -9"),
    )

    def ring_round(self, move, off, on, stop):
        ann = seating_e2e.balance(self.data, "Ann")
        self.api("RingGamesPause", Name=self.TABLE, Now="Yes")
        p = self.console()
        self.sit_down(("Ann", "Bob"), BUY_IN, "10.0.8")
        both = {"Ann": BUY_IN, "Bob": BUY_IN}
        self.assertTrue(service_e2e.wait_for(
            lambda: {n: money(v) for n, v in self.crash_lines().items()} == both and self.marks() == [], 60),
            (self.crash_lines(), self.marks()))
        self.switch(off, False)
        if move == "leave":
            p.send("Ann", Response="LeaveSeat", **self.ring())
        elif move == "api eject":
            self.api("RingGamesEject", Name=self.TABLE, Player="Ann")
        else:
            p.send("adm", Command="RingGamesUnseat", Table=self.TABLE, Player="Ann")

        def gone():
            names = " ".join(str(v) for v in self.api("RingGamesPlaying", Name=self.TABLE).values())
            return "Ann" not in names and seating_e2e.balance(self.data, "Ann") == ann
        self.assertTrue(service_e2e.wait_for(gone, 60), self.books())
        left = dict(self.crash_lines())
        if on == "stopped settings":
            # Nothing at stake when the service stops with recovery off: Bob
            # leaves too.
            bob = seating_e2e.balance(self.data, "Bob")
            p.send("Bob", Response="LeaveSeat", **self.ring())
            self.assertTrue(service_e2e.wait_for(
                lambda: seating_e2e.balance(self.data, "Bob") == bob + BUY_IN, 60), self.books())
            self.drop_clients()
            self.kill() if stop == "kill -9" else self.svc.stop()
            self.svc.inst.set_settings(CrashRecovery="Yes")
        else:
            self.switch(on, True)
            # Recovery on again starts from what the table holds now: Bob's
            # 100. (A build that keeps the old file never shows this; the
            # wait runs out and the books below tell.)
            service_e2e.wait_for(lambda: {n: money(v) for n, v in self.crash_lines().items()} ==
                                 {"Bob": BUY_IN}, 30)
            self.drop_clients()
            self.kill() if stop == "kill -9" else self.svc.stop()
        return "crash file after the leave %s" % left

    def test_recovery_switched_off_and_on_pays_every_player_once(self):
        failures = []
        rounds = [("ring",) + r for r in self.RING_ROUNDS] + [("tourney",) + r for r in self.TOURNEY_ROUNDS]
        for i, (kind, what, off, on, stop) in enumerate(rounds):
            self.svc.inst.set_settings(CrashRecovery="Yes")
            if kind == "tourney":
                self.heads_up(what)
            before = self.books()
            self.svc.start()
            if kind == "ring":
                seen = self.ring_round(what, off, on, stop)
                want = before["players"]
                rows = {r: before[r] for r in ("ring", "rake", "tourney", "fee", "total")}
            else:
                self.console()
                paid = self.run_heads_up(what, between=lambda: self.switch(off, False))
                self.switch(on, True)
                self.drop_clients()
                self.kill() if stop == "kill -9" else self.svc.stop()
                seen = "the run paid %s" % paid
                want = dict(before["players"], **paid)
                rows = {r: before[r] for r in ("ring", "rake", "tourney", "total")}
                rows["fee"] = before["fee"] + 2 * HU_FEE
            label = "round %d: %s %s, recovery off by %s, on by %s, %s; %s" % (i, kind, what, off, on, stop, seen)
            wrong = self.recover_and_judge(label, want, rows)
            if wrong:
                failures.append(wrong)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
