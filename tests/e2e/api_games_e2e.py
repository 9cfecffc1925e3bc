#!/usr/bin/env python3
"""The HTTP API's ring-game readers and table commands end to end: Get, List,
Playing, Waiting, Eject, Message and Open against a real DVService (and the
tournament reads and opens, also during a run of npm ws bots, whose hand
replays count chips; and TournamentsRegister's answers against the store), with
tables seeded into RingGames.db and npm ws players (seating_client.mjs);
replies in both formats through api_client.py, JSON checked with node.

Usage: api_games_e2e.py PATH/TO/DVService
"""
import json
import os
import sys
import unittest
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import api_e2e  # noqa: E402
import seating_e2e  # noqa: E402
from tourney_play_e2e import Bots  # noqa: E402
import seed_ring_games  # noqa: E402
import service_e2e  # noqa: E402

RING_API_NAMES = """Name Status Creator Description Auto Game MixedList MixedHands PW Private PermVisible PermPlay
PermObserve PermPlayerChat PermObserverChat SuspendChatAllIn Seats StartMin StartCode PrimaryCurrency SmallestChip
BuyInMin BuyInMax BuyInDef CapLimit RakePercent RakeCap TurnClock TurnWarning TimeBank BankSync BankReset DisconBank
SmallBlind BigBlind AllowStraddle SmallBet BigBet Ante AnteAll BringIn DupeIPs RatholeMinutes RunItTwice
SitoutMinutes SitoutRelaxed TableGraphic TableColorOn TableColorOff Note""".split()


def table(gid, seats, **more):
    t = {"GameID": gid, "GameType": "No Limit Hold'em", "Seats": seats, "SmallBlind": "1", "BigBlind": "2",
         "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1"}
    t.update(more)
    return t


class RingGames(api_e2e.APITest):
    def test_readers_eject_message_and_open(self):
        seed_ring_games.seed(self.data, [table("R1", "2", AutoStart="Yes"), table("Off", "6", AutoStart="No")])
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "500"} for n in ("Ann", "Bob", "Cy", "Dee")])
        self.svc.start()
        self.assertEqual(self.error("RingGamesGet", Name="nope"), "Ring game not found")
        # A table starts running; its first pass finds nobody seated and waits.
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("RingGamesGet", Name="R1")["Status"] == "rsWaiting"))
        got = self.ok("RingGamesGet", True, Name="r1")
        self.assertEqual(list(got)[1:], RING_API_NAMES)
        self.assertEqual((got["Name"], got["Seats"], got["Status"]), ("R1", 2, "rsWaiting"))
        self.assertEqual(self.ok("RingGamesGet", Name="Off")["Status"], "rsClosed")
        self.assertEqual(self.api("RingGamesList").body, b"Result=Ok\r\nRingGames=2\r\n")
        self.assertEqual(self.api("RingGamesList", True, Fields="status,name").body,
                         b'{"Result":"Ok","RingGames":2,"Name":["Off","R1"],"Status":["rsClosed","rsWaiting"]}')
        self.assertEqual(self.api("RingGamesList", Fields="Seats,Name").body,
                         b"Result=Ok\r\nRingGames=2\r\nName1=Off\r\nSeats1=6\r\nName2=R1\r\nSeats2=2\r\n")
        # An empty table.
        self.assertEqual(self.api("RingGamesPlaying", True, Name="R1").body,
                         b'{"Result":"Ok","Count":0,"Player":[],"Seat":[],"Chips":[],"Net":[],"Away":[]}')
        self.assertEqual(self.api("RingGamesPlaying", Name="R1").body, b"Result=Ok\r\nCount=0\r\n")
        self.assertEqual(self.api("RingGamesWaiting", True, Name="R1").body, b'{"Result":"Ok","Count":0,"Wait":[]}')

        p, _ = self.players("Ann", "Bob", "Cy", "Dee")
        ring = seating_e2e.ring
        self.seat_ring(p, "R1", {"Ann": "1", "Bob": "2"})
        self.ok("RingGamesOnline", Name="Off")
        self.seat_ring(p, "Off", {"Dee": "1"})
        p.mark("Cy")
        p.send("Cy", Response="Register", Password="", **ring("R1"))
        self.assertIsNotNone(p.wait("Cy", "TablesWaiting"))
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("RingGamesPlaying", Name="R1")["Count"] == "2"))
        playing = api_e2e.node_parse(self.api("RingGamesPlaying", True, Name="R1").body.decode())
        self.assertEqual(list(playing["v"]), ["Result", "Count", "Player", "Seat", "Chips", "Net", "Away"])
        self.assertEqual(playing["v"]["Player"], ["Ann", "Bob"])
        self.assertEqual(playing["k"]["Seat"] + playing["k"]["Away"], ["number"] * 4)
        text = self.api("RingGamesPlaying", Name="R1").body.decode()
        self.assertTrue(text.startswith("Result=Ok\r\nPlayer1=Ann\r\nSeat1=1\r\n") and text.endswith("Count=2\r\n"),
                        text)
        self.assertEqual(self.api("RingGamesWaiting", Name="R1").body, b"Result=Ok\r\nCount=1\r\nWait1=Cy\r\n")
        # Message to every table; Open on a logged-in client.
        for who in ("Ann", "Dee"):
            p.mark(who)
        self.ok("RingGamesMessage", Name="*", Message=" hello all ")
        for who in ("Ann", "Dee"):  # one at each table
            self.assertIsNotNone(p.wait(who, "Chat", Text="hello all"), who)
        self.assertEqual(self.error("RingGamesMessage", Name="*", Message="  "), "Message parameter missing")
        self.assertEqual(self.error("RingGamesMessage", Name="zz", Message="x"), "Ring game not found")
        p.mark("Cy")
        self.ok("RingGamesOpen", Player="cy", Name="Off")
        opened = p.wait("Cy", "OpenTable", Table="Off")
        self.assertIsNotNone(opened)
        self.assertEqual(opened["Type"], "R")
        self.assertEqual(self.error("RingGamesOpen", Name="Off"), "No player specified")
        self.assertEqual(self.error("RingGamesOpen", Player="Zed", Name="Off"), "Player Zed not logged in")
        # Eject: refusals, the waiting one off the list, the seated one unseated.
        self.assertEqual(self.error("RingGamesEject", Name="R1", Player="  "), "Missing Player parameter")
        self.assertEqual(self.error("RingGamesEject", Name="R1", Player="Nobody"), "Player not found")
        for who in ("Cy", "Bob"):
            p.mark(who)
        self.ok("RingGamesEject", Name="R1", Player="Cy")
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("RingGamesWaiting", Name="R1")["Count"] == "0"))
        self.ok("RingGamesEject", Name="R1", Player="Bob")
        self.assertTrue(service_e2e.wait_for(
            lambda: self.ok("AccountsSearch", Player="Bob")["RingPlayCount"] == "0", 30))
        # Each client sees his lists emptied.
        self.assertIsNotNone(p.wait("Cy", "TablesWaiting", Tables=[]))
        self.assertIsNotNone(p.wait("Bob", "TablesSitting", Tables=[]))


class Tournaments(api_e2e.APITest):
    def test_waiting_playing_and_stats_before_the_run(self):
        trny = json.dumps({"GameID": "T1", "AutoStart": "Yes", "StartFull": "Yes", "Seats": "9", "MaxEntrants": "9",
                           "BuyIn": "10", "EntryFee": "1"}, separators=(",", ":"))
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');"
                           % trny)
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T2', '%s');"
                           % trny.replace('"T1"', '"T2"').replace('"AutoStart":"Yes"', '"AutoStart":"No"'))
        self.seed({"Player": "Ann", "Password": "secret", "Balance": "100"},
                  {"Player": "Bob", "Password": "secret", "Balance": "100"},
                  {"Player": "Poor", "Password": "secret", "Balance": "5"})
        total = self.totals()
        self.svc.start()
        for command in ("TournamentsWaiting", "TournamentsPlaying", "TournamentsStats"):
            self.assertEqual(self.error(command, Name="T9"), "Tournament not found")
        self.assertEqual(self.api("TournamentsWaiting", True, Name="t1").body, b'{"Result":"Ok","Count":0,"Wait":[]}')
        p, _ = self.players("Ann")
        p.send("Ann", Response="Register", Password="", IgnoreTicket="No", Table="T1", Type="T")
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("TournamentsWaiting", Name="T1")["Count"] == "1"))
        self.assertEqual(self.api("TournamentsWaiting", Name="T1").body, b"Result=Ok\r\nCount=1\r\nWait1=Ann\r\n")
        self.assertEqual(self.api("TournamentsWaiting", True, Name="T1").body,
                         b'{"Result":"Ok","Count":1,"Wait":["Ann"]}')
        playing = api_e2e.node_parse(self.api("TournamentsPlaying", True, Name="T1").body.decode())
        self.assertEqual(list(playing["v"])[:2], ["Result", "Number"])
        self.assertEqual(playing["k"]["Number"], "number")
        for name in ("Player", "Table", "Seat", "Chips", "Rebuys", "AddOns", "Rank", "NoShow", "Away"):
            self.assertIn(name, playing["v"])
        stats = api_e2e.node_parse(self.api("TournamentsStats", True, Name="T1").body.decode())
        self.assertEqual(list(stats["v"])[:2], ["Result", "Number"])
        self.assertEqual(stats["k"]["Payout"], ["number"] * int(stats["v"]["Payouts"] or 0))
        self.assertTrue(self.api("TournamentsStats", Name="T1").body.startswith(b"Result=Ok\r\nNumber="))
        # Open: the table number is clamped to the tables there are.
        self.assertEqual(self.error("TournamentsOpen", Name="T1"), "No player specified")
        self.assertEqual(self.error("TournamentsOpen", Name="T1", Player="Bob"), "Player Bob not logged in")
        self.assertEqual(self.error("TournamentsOpen", Name="T9", Player="Ann"), "Tournament not found")
        p.mark("Ann")
        self.ok("TournamentsOpen", Name="t1", Player="ann", Table="99")
        opened = p.wait("Ann", "OpenTable")
        self.assertEqual((opened["Table"], opened["Type"]), ("T1 - Table 1", "T"))
        # An offline tournament has no table to open (never "T2 - Table 0").
        self.assertEqual(self.error("TournamentsOpen", Name="T2", Player="Ann"), "Tournament table not found")
        # Registration through the API: refusals, then queued to the thread.
        self.assertEqual(self.error("TournamentsRegister", Name="T1", Player="Nobody"), "Player account not found")
        self.assertEqual(self.error("TournamentsRegister", Name="T1", Player="ann"), "Player already registered")
        self.assertEqual(self.error("TournamentsRegister", Name="T1", Player="Poor", Negative="SKIP"),
                         "Player cannot meet the buy-in requirement")
        self.ok("TournamentsRegister", Name="T1", Player="bob")
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("TournamentsWaiting", Name="T1")["Count"] == "2"))
        self.assertTrue(service_e2e.wait_for(lambda: self.balance("Bob") == 89))
        self.assertTrue(service_e2e.wait_for(lambda: self.house("TourneyAccount") == 20))
        self.assertEqual(self.error("TournamentsUnregister", Name="T1", Player="Poor"), "Player not registered")
        self.ok("TournamentsUnregister", Name="T1", Player="Bob")
        self.assertTrue(service_e2e.wait_for(lambda: self.balance("Bob") == 100))
        self.assertEqual(self.error("TournamentsRemoveNoShows", Name="T1"), "No players seated")
        self.assertEqual(self.error("TournamentsMessage", Name="T1", Message=" "), "Message parameter missing")
        self.assertEqual(self.error("TournamentsMessage", Name="T9", Message="x"), "Tournament not found")
        self.ok("TournamentsMessage", Name="*", Message="hello")
        self.ok("RingGamesMessage", Name="*", Message="no tables")  # none to reach
        # Results: the file list, a slice of one file, refusals.
        folder = os.path.join(self.data, "TourneyResults")
        with open(os.path.join(folder, "TR2026-01-02 A%3AB.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbfline 0\r\nline \"1\"\r\nline 2\r\n")
        self.assertEqual(self.api("TournamentsResults").body,
                         b"Result=Ok\r\nFiles=1\r\nDate1=2026-01-02\r\nName1=A:B\r\n")
        self.assertEqual(self.api("TournamentsResults", True).body,
                         b'{"Result":"Ok","Files":1,"Date":["2026-01-02"],"Name":["A:B"]}')
        self.assertEqual(self.api("TournamentsResults", True, Date="2026-01-02", Name="A:B", Start="-2",
                                  Count="2").body,
                         b'{"Result":"Ok","Start":1,"Count":2,"Data":["line \\"1\\"","line 2"]}')
        self.assertEqual(self.error("TournamentsResults", Date="../x", Name="A:B"), "Results file not found")
        self.assertEqual(self.error("TournamentsResults", Date="2026-01-03", Name="A:B"), "Results file not found")
        self.assertEqual(self.error("TournamentsResults", Number="12345"), "Tourney number not found in cache")
        self.svc.stop()  # registrations refunded at the stop
        self.assertEqual(self.totals(), total)
        self.assertEqual(self.house("TourneyAccount"), 0)


class Registration(api_e2e.APITest):
    """TournamentsRegister answers what the store holds: Ok exactly when the
    player is registered and charged, an error exactly when nothing moved -
    also for the registration that fills a sit-and-go and starts it (its
    start empties the registration list at once) and for a late entry
    (seated at once, never on that list). Every answer is checked against
    Accounts.db at once: the API answers once the buy-in is stored. A
    refusal gives its own reason: a run that is the tournament's last takes
    no entry for the next, and says so."""

    ROUNDS = 6
    CASES = [("Free", "0", "0"), ("Paid", "10", "1")]  # name, buy-in, fee

    def add_tournament(self, gid, **more):
        trny = {"GameID": gid, "AutoStart": "Yes", "StartFull": "Yes", "Seats": "2", "MaxEntrants": "2"}
        trny.update(more)
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('%s', '%s');"
                           % (gid, json.dumps(trny, separators=(",", ":"))))

    def seated(self, gid):
        return sorted(self.ok("TournamentsPlaying", True, Name=gid).get("Player") or [])

    def test_every_answer_is_what_the_store_holds(self):
        names = []
        for case, buy_in, fee in self.CASES:
            for r in range(1, self.ROUNDS + 1):
                self.add_tournament("%s%d" % (case, r), BuyIn=buy_in, EntryFee=fee)
                names += ["%s%da" % (case, r), "%s%db" % (case, r)]
        self.add_tournament("Late", BuyIn="10", EntryFee="1", Seats="3", MaxEntrants="3", StartFull="No",
                            LateRegMinutes="30")
        names += ["LateA", "LateB", "LateC", "Spare"]
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "100"} for n in names],
                  {"Player": "Poor", "Password": "secret", "Balance": "5"})
        total = self.totals()
        self.svc.start()
        house = {"TourneyAccount": Decimal(0), "EntryFeeAccount": Decimal(0)}
        owed = {n: self.balance(n) for n in names + ["Poor"]}  # each balance as the answers say

        def register(gid, player, buy_in, fee, expect_ok):
            before = self.balance(player)
            r = self.api("TournamentsRegister", True, Name=gid, Player=player, Negative="SKIP")
            got = r.reply.get("Result")
            charged = Decimal(buy_in) + Decimal(fee)
            if got == "Ok":
                house["TourneyAccount"] += Decimal(buy_in)
                house["EntryFeeAccount"] += Decimal(fee)
                owed[player] -= charged
            # The store as the answer says, read at once.
            self.assertEqual(self.balance(player), before - charged if got == "Ok" else before, (gid, player, r))
            for row, value in house.items():
                self.assertEqual(self.house(row), value, (gid, player, row, r))
            self.assertEqual(got, "Ok" if expect_ok else "Error", (gid, player, r))
            return r.reply

        for case, buy_in, fee in self.CASES:
            for r in range(1, self.ROUNDS + 1):
                gid, a, b = "%s%d" % (case, r), "%s%da" % (case, r), "%s%db" % (case, r)
                register(gid, a, buy_in, fee, True)
                self.assertEqual(register(gid, a, buy_in, fee, False)["Error"], "Player already registered")
                if buy_in != "0":
                    self.assertEqual(register(gid, "Poor", buy_in, fee, False)["Error"],
                                     "Player cannot meet the buy-in requirement")
                register(gid, b, buy_in, fee, True)  # fills the sit-and-go, which starts
                self.assertTrue(service_e2e.wait_for(lambda: self.seated(gid) == sorted([a, b]), 60),
                                (gid, self.seated(gid)))
        # Its last run (offline once it ends): the thread refuses a player
        # who can pay, and the answer says why.
        self.ok("TournamentsOffline", Name="Paid1")
        self.assertEqual(register("Paid1", "Spare", "10", "1", False)["Error"], "Tournament is offline")
        # A late entry is seated at once.
        register("Late", "LateA", "10", "1", True)
        register("Late", "LateB", "10", "1", True)
        self.ok("TournamentsStart", Name="Late")
        self.assertTrue(service_e2e.wait_for(lambda: self.seated("Late") == ["LateA", "LateB"], 60))
        register("Late", "LateC", "10", "1", True)
        self.assertTrue(service_e2e.wait_for(lambda: self.seated("Late") == ["LateA", "LateB", "LateC"], 60),
                        self.seated("Late"))
        # Nothing moved behind an error either, once the store has caught up.
        balances = lambda: {n: self.balance(n) for n in owed}  # noqa: E731
        self.assertTrue(service_e2e.wait_for(lambda: balances() == owed, 30), (balances(), owed))
        self.assertEqual({row: self.house(row) for row in house}, house)
        self.svc.stop()  # the runs aborted, every entry refunded
        self.assertEqual(self.totals(), total)
        for n in names + ["Poor"]:
            self.assertEqual(self.balance(n), 100 if n != "Poor" else 5, n)


class TournamentRun(api_e2e.APITest):
    """Reads and opens during a run played by npm ws bots (tourney_bots.mjs)."""

    SETTINGS = dict(TourneyStartSeconds="10", ShowdownSeconds="0", AllInPause="0", AutoCheck="Yes")

    NAMES = ["B%d" % i for i in range(1, 7)]

    def setUp(self):
        super().setUp()
        self.bots = None

    def tearDown(self):
        if self.bots:
            self.bots.close()
        super().tearDown()

    def start_run(self):
        """Six bots (calling, checking) on three tables of two, three places
        paid, and a logged-in client "Spy"; answers the money total and the
        Spy's driver."""
        trny = {"GameID": "T1", "AutoStart": "Yes", "StartFull": "Yes", "Seats": "2", "MaxEntrants": "6",
                "BuyIn": "10", "EntryFee": "0", "Payout": "2-1000, 50.00, 30.00, 20.00"}
        service_e2e.sqlite(self.data + "Tournaments.db", "INSERT INTO Games (GameID, Settings) VALUES ('T1', '%s');"
                           % json.dumps(trny, separators=(",", ":")))
        self.seed(*[{"Player": n, "Password": "secret", "Balance": "100"} for n in self.NAMES + ["Spy"]])
        total = self.totals()
        self.svc.start()
        p, _ = self.players("Spy")
        self.bots = Bots(self.svc.port("WSPort"), {"tourney": "T1", "seed": 3,
                                                   "bots": [{"name": n, "role": {}} for n in self.NAMES]})
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("TournamentsStats", Name="T1").get("Playing") == "6", 60))
        return total, p

    def test_playing_stats_and_open_during_a_bot_run(self):
        total, p = self.start_run()
        # Three tables of two: Table 0 is the first, 99 the last.
        for number, opened in (("0", "T1 - Table 1"), ("99", "T1 - Table 3")):
            p.mark("Spy")
            self.ok("TournamentsOpen", Name="T1", Player="Spy", Table=number)
            self.assertIsNotNone(p.wait("Spy", "OpenTable", Table=opened, Type="T"), number)
        # A hand's replay counts the tournament's chips (a pot of 2,980 chips
        # reads 2980, never 0.30): the total and the players' stacks whole.
        p.mark("Spy")
        p.send("Spy", Response="OpenTable", Table="T1 - Table 1", Type="T")
        replay = p.wait("Spy", "Replay", 120000, Table="T1 - Table 1")
        self.assertIsNotNone(replay)
        data = replay["Data"]
        stacks = [data["Stack"][i] for i, name in enumerate(data["Name"]) if name]
        self.assertEqual(len(stacks), 2, data)
        for amount in [data["Total"]] + stacks:
            self.assertIsInstance(amount, int, data)
        self.assertTrue(0 < data["Total"] <= sum(stacks), data)
        # The JSON element types, read by JSON.parse and typeof.
        strings = ("Result", "Time", "Player", "Chips", "NoShow")
        playing = api_e2e.node_parse(self.api("TournamentsPlaying", True, Name="T1").body.decode())
        self.assertEqual(list(playing["v"]), ["Result", "Number", "Time", "Count", "Player", "Table", "Seat",
                                              "Chips", "Rebuys", "AddOns", "Rank", "NoShow", "Away"])
        self.assertEqual(sorted(playing["v"]["Player"]), self.NAMES)
        stats = api_e2e.node_parse(self.api("TournamentsStats", True, Name="T1").body.decode())
        self.assertEqual(list(stats["v"]), ["Result", "Number", "Time", "LevelNumber", "LevelSeconds", "Entrants",
                                            "LateRegs", "Playing", "Removed", "Rebuys", "AddOns", "Smallest",
                                            "Average", "Largest", "Prizepool", "Payouts", "Payout"])
        self.assertEqual((stats["v"]["Entrants"], stats["v"]["Prizepool"], stats["v"]["Payout"]), (6, 60, [30, 18, 12]))
        for parsed in (playing, stats):
            for field, kind in parsed["k"].items():
                want = "string" if field in strings else "number"
                self.assertEqual(kind, [want] * len(kind) if isinstance(kind, list) else want, field)
        self.bots.close()
        self.bots = None
        self.svc.stop()
        self.assertEqual(self.totals(), total)

    def test_no_shows_in_the_money_and_the_results_of_the_finished_run(self):
        total, _ = self.start_run()
        run = self.ok("TournamentsStats", Name="T1")["Number"]
        # All in at every turn from now on: the third place is paid while two
        # play on (the next hands take seconds), then the run ends.
        self.bots.cmd(cmd="role", who="*", role={"allIn": 1})
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("TournamentsStats", Name="T1")["Playing"] == "2", 120))
        self.assertEqual(self.error("TournamentsRemoveNoShows", Name="T1"), "Already in the money")
        # The finished run's results, from the cache, with every place.
        self.assertTrue(service_e2e.wait_for(
            lambda: self.api("TournamentsResults", Number=run).reply.get("Result") == "Ok", 240),
            (run, self.api("TournamentsStats", Name="T1").body))
        text = self.api("TournamentsResults", Number=run).body.decode()
        self.assertTrue(text.startswith("Result=Ok\r\nTournament=T1\r\nNumber=%s\r\n" % run), text)
        self.assertEqual(sorted(line.split("=")[1].split(" ")[0] for line in text.split("\r\n")
                                if line.startswith("Place")), self.NAMES)
        self.bots.close()
        self.bots = None
        self.svc.stop()
        self.assertEqual(self.totals(), total)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
