#!/usr/bin/env python3
"""The HTTP API's ring-game definitions and the status commands of ring tables
and tournaments end to end, against a real DVService through api_client.py
(curl) in both formats: a table added, put online, played at by npm ws
players (seating_client.mjs), started, paused and resumed (the notices reach
the seated client), closed with its players paid out and deleted; a rename
in letter case only that survives a restart with one row (sqlite3); a
tournament opened, registered for, started, paused, resumed and closed
during its run (the next run's entries refunded by the first close); the
API's edits and status changes reaching a logged-in console's grids (npm
`ws`, admin_client.mjs). Players' balances plus the house's stay constant.

Usage: api_game_states_e2e.py PATH/TO/DVService
"""
import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import api_e2e  # noqa: E402
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from admin_e2e import PASSWORD, npm_ready  # noqa: E402
from service_e2e import wait_for  # noqa: E402

PAUSED = "Game has been paused by the Administrator"
RESTARTED = "Game has been restarted by the Administrator"


def ring_table(name, **more):
    t = dict(Name=name, Game="No Limit Hold'em", Seats="2", SmallBlind="1", BigBlind="2", BuyInMin="40",
             BuyInDef="100", BuyInMax="200", SmallestChip="1", Auto="No", TurnClock="10", TurnWarning="5",
             TimeBank="0", DisconBank="0")
    t.update(more)
    return t


class RingGames(api_e2e.APITest):
    def rows(self):
        return service_e2e.sqlite(self.data + "RingGames.db", "SELECT GameID FROM Games ORDER BY GameID;").split()

    def status(self, name):
        return self.ok("RingGamesGet", Name=name)["Status"]

    def test_lifecycle_with_players_paid_out(self):
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "500"} for n in ("Ann", "Bob")])
        total = self.totals()
        self.svc.start()
        self.assertEqual(self.error("RingGamesAdd", **ring_table("R1", Seats="11")), "Seat count must be from 2 to 10")
        self.assertEqual(self.api("RingGamesAdd", True, **ring_table("R1")).body, b'{"Result":"Ok"}')
        self.assertEqual(self.error("RingGamesAdd", True, **ring_table("r1")), "Ring game already exists")
        self.assertEqual(self.rows(), ["R1"])
        self.assertEqual(self.status("R1"), "rsClosed")
        self.assertEqual(self.error("RingGamesOffline", Name="R1"), "Ring game is already offline")

        self.assertEqual(self.api("RingGamesOnline", Name="r1").body, b"Result=Ok")
        # Without players the table's thread holds it waiting.
        self.assertTrue(wait_for(lambda: self.status("R1") == "rsWaiting"))
        self.assertEqual(self.error("RingGamesOnline", Name="R1"), "Ring game is already running")
        self.assertEqual(self.error("RingGamesDelete", Name="R1"), "Ring game is online")
        self.assertEqual(self.error("RingGamesEdit", Name="R1", Note="x"), "Ring game is online")
        self.ok("RingGamesStart", Name="R1")

        p, _ = self.players("Ann", "Bob")
        for now in ("no", "yes"):
            self.seat_ring(p, "R1", {"Ann": "1", "Bob": "2"})
            self.assertTrue(wait_for(lambda: self.status("R1") == "rsRunning"))
            p.mark("Ann")
            self.assertEqual(self.api("RingGamesPause", True, Name="R1").body, b'{"Result":"Ok"}')
            self.assertIsNotNone(p.wait("Ann", "Chat", Text=PAUSED))
            self.assertEqual(self.status("R1"), "rsPaused")
            self.assertEqual(self.error("RingGamesPause", Name="R1", Now="no"), "Ring game is already paused")
            self.assertEqual(self.error("RingGamesOnline", Name="R1"), "Ring game is paused")
            self.assertEqual(self.error("RingGamesStart", Name="R1"), "Ring game is not in wait mode")
            p.mark("Ann")
            self.ok("RingGamesResume", Name="R1")
            self.assertIsNotNone(p.wait("Ann", "Chat", Text=RESTARTED))
            self.assertEqual(self.error("RingGamesResume", True, Name="R1"), "Ring game is not paused")
            # Closed after the hand, then (the second time round) at once:
            # both players leave with their chips. Nobody acts, so the hand
            # under way runs out on the small blind's clock and warning, the
            # pause and the hand's own pacing: some 22 s on a quiet machine,
            # so the deadline leaves room for a loaded one.
            self.ok("RingGamesOffline", Name="R1", Now=now)
            self.assertTrue(wait_for(lambda: self.status("R1") == "rsClosed", 90 if now == "no" else 30))
            for who in ("Ann", "Bob"):
                self.assertTrue(wait_for(lambda: self.ok("AccountsSearch", Player=who)["RingPlayCount"] == "0"),
                                who)
            self.settled_totals(total)
            self.assertTrue(wait_for(lambda: self.house("RingAccount") == 0))
            if now == "no":
                self.ok("RingGamesOnline", Name="R1")

        self.ok("RingGamesDelete", Name="r1")
        self.assertEqual(self.error("RingGamesGet", Name="R1"), "Ring game not found")
        self.assertEqual(self.rows(), [])
        self.assertEqual(self.error("RingGamesDelete", Name="R1"), "Ring game not found")
        self.assertTrue(wait_for(lambda: "R1 deleted (*API*)" in self.events()), self.events())
        self.svc.stop()
        self.assertEqual(self.totals(), total)

    def test_a_rename_in_letter_case_keeps_one_row_across_a_restart(self):
        self.svc.start()
        self.ok("RingGamesAdd", **ring_table("Abc"))
        self.assertEqual(self.error("RingGamesEdit", Name="Abc", NewName="aBC"), "Ring game already exists")
        self.assertEqual(self.api("RingGamesEdit", True, Name="ABC", Note="case").body, b'{"Result":"Ok"}')
        self.restart()
        self.assertEqual(self.rows(), ["ABC"])
        got = self.ok("RingGamesGet", True, Name="abc")
        self.assertEqual((got["Name"], got["Note"], got["Seats"]), ("ABC", "case", 2))
        self.ok("RingGamesEdit", Name="abc", NewName="Xyz", Seats="6")
        self.assertEqual(self.rows(), ["Xyz"])
        self.assertEqual(self.error("RingGamesEdit", Name="Xyz", Seats="1"), "Seat count must be from 2 to 10")
        self.assertTrue(wait_for(lambda: "ABC created from Abc (*API*)" in self.events()
                                 and "Xyz created from ABC (*API*)" in self.events()), self.events())


class ConsoleGrids(api_e2e.APITest):
    """API edits reach a logged-in console's open grids as row pushes."""

    def setUp(self):
        super().setUp()
        npm_ready()
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash(PASSWORD))

    def test_api_edits_and_a_status_change_reach_the_console_grids(self):
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');"
                           % json.dumps({"GameID": "T1", "AutoStart": "No", "Seats": "9"}, separators=(",", ":")))
        self.svc.start()
        p, _ = self.players()
        self.assertEqual(p.step(admin="con", user="Administrator", password=PASSWORD)["value"]["Command"],
                         "AdminLogin")
        for grid in ("RingGamesInit", "TournamentsInit"):
            p.send("con", Command=grid)
            self.assertIsNotNone(p.wait("con", grid), grid)

        def pushed(command, key, action):
            """The push of the row since the console's mark."""
            m = p.wait("con", command, GameID=key, Action=action)
            self.assertIsNotNone(m, (command, key, action, p.received("con")))
            return m

        # Each API call, then every row push it causes.
        steps = [
            (lambda: self.ok("RingGamesAdd", **ring_table("R1")), [("RingGamesUpdate", "R1", "Add")]),
            (lambda: self.ok("RingGamesEdit", Name="R1", NewName="R2"),
             [("RingGamesUpdate", "R1", "Del"), ("RingGamesUpdate", "R2", "Add")]),
            (lambda: self.ok("RingGamesDelete", Name="R2"), [("RingGamesUpdate", "R2", "Del")]),
            (lambda: self.ok("TournamentsOnline", Name="T1"), [("TournamentsUpdate", "T1", "Ref")]),
            # A refusal that refreshes the row.
            (lambda: self.assertEqual(self.error("TournamentsPause", Name="T1"),
                                      "Tournament cannot be paused during registration"),
             [("TournamentsUpdate", "T1", "Ref")]),
        ]
        rows = []
        for call, pushes in steps:
            p.mark("con")
            call()
            rows += [pushed(*push) for push in pushes]
        # The rows carry the console's own texts (not the API's "rsClosed").
        self.assertEqual([(r["Values"]["Status"], r["Values"]["Seats"]) for r in (rows[0], rows[2])],
                         [("Offline", "2")] * 2)
        self.assertEqual([r["Values"]["Status"] for r in rows[4:]], ["Registered: 0 of 9"] * 2)


class Tournaments(api_e2e.APITest):
    def seed_tournament(self, **more):
        t = {"GameID": "T1", "AutoStart": "No", "Seats": "9", "MaxEntrants": "9", "BuyIn": "10", "EntryFee": "1"}
        t.update(more)
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');"
                           % json.dumps(t, separators=(",", ":")))

    def test_a_run_started_paused_resumed_and_closed(self):
        self.seed_tournament()
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "100"} for n in ("Ann", "Bob", "Cy")])
        total = self.totals()
        self.svc.start()
        self.assertEqual(self.error("TournamentsStart", Name="T1"), "Tournament is not online")
        self.assertEqual(self.error("TournamentsPause", Name="T1"), "Tournament is not running")
        self.assertEqual(self.error("TournamentsOffline", Name="T1"), "Tournament is already offline")
        self.assertEqual(self.error("TournamentsOnline", Name="T9"), "Tournament not found")
        self.assertEqual(self.api("TournamentsOnline", True, Name="t1").body, b'{"Result":"Ok"}')
        self.assertEqual(self.error("TournamentsOnline", Name="T1"), "Tournament is already running")
        self.assertEqual(self.error("TournamentsPause", Name="T1"), "Tournament cannot be paused during registration")

        p, _ = self.players("Ann")
        self.ok("TournamentsRegister", Name="T1", Player="Ann")
        self.assertTrue(wait_for(lambda: self.ok("TournamentsWaiting", Name="T1")["Count"] == "1"))
        self.assertEqual(self.error("TournamentsStart", Name="T1"), "Tournament has less than 2 registered players")
        self.ok("TournamentsRegister", Name="T1", Player="Bob")
        self.assertTrue(wait_for(lambda: self.ok("TournamentsWaiting", Name="T1")["Count"] == "2"))
        self.assertTrue(wait_for(lambda: self.house("TourneyAccount") == 20))
        self.ok("TournamentsStart", Name="T1")
        # The run begins on the tournament's thread: paused once it does.
        self.assertTrue(wait_for(lambda: self.api("TournamentsPause", Name="T1").body == b"Result=Ok"))
        self.assertEqual(self.error("TournamentsPause", Name="T1"), "Tournament is already paused")
        self.assertEqual(self.error("TournamentsStart", Name="T1"), "Tournament is paused")
        self.assertEqual(self.error("TournamentsOnline", Name="T1"), "Tournament is paused")
        p.mark("Ann")
        self.ok("TournamentsResume", Name="T1")
        self.assertIsNotNone(p.wait("Ann", "Chat", Text=RESTARTED))
        self.assertEqual(self.error("TournamentsResume", True, Name="T1"), "Tournment is not paused")
        self.assertEqual(self.error("TournamentsStart", Name="T1"), "Tournament is already running")
        # Cy registers for the next run while this one plays.
        self.ok("TournamentsRegister", Name="T1", Player="Cy")
        self.assertTrue(wait_for(lambda: self.api("TournamentsWaiting", Name="T1").body
                                 == b"Result=Ok\r\nCount=1\r\nWait1=Cy\r\n"))
        self.assertTrue(wait_for(lambda: self.balance("Cy") == 89 and self.house("TourneyAccount") == 30))
        # Close after this run: the next run's entries go back at once (the
        # store's balances); the second call cancels the close and refunds
        # nothing more. The run goes on throughout.
        self.ok("TournamentsOffline", Name="T1")
        self.assertEqual(self.api("TournamentsWaiting", True, Name="T1").body, b'{"Result":"Ok","Count":0,"Wait":[]}')
        self.assertTrue(wait_for(lambda: self.balance("Cy") == 100 and self.house("TourneyAccount") == 20))
        self.ok("TournamentsOffline", Name="T1")
        self.assertEqual((self.balance("Cy"), self.house("TourneyAccount")), (100, 20))
        self.assertEqual(self.ok("TournamentsStats", Name="T1")["Playing"], "2")
        # Closed at once: the run is settled and the entries go back.
        self.ok("TournamentsOffline", Name="T1", Now="yes")
        self.assertTrue(wait_for(lambda: self.api("TournamentsOffline", Name="T1").reply.get("Error")
                                 == "Tournament is already offline"))
        self.settled_totals(total)
        self.assertTrue(wait_for(lambda: self.balance("Ann") == 100 and self.balance("Bob") == 100))
        self.svc.stop()
        self.assertEqual(self.totals(), total)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
