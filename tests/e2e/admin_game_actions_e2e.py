#!/usr/bin/env python3
"""The console's ring table actions and views end to end, against a real
DVService with real seated players (npm `ws`: tests/e2e/admin_client.mjs for
two consoles, tests/e2e/player_protocol.mjs for the players):
- the actions as one table of cases over real tables: a paused table
  refuses Online, a running one refuses Resume, the two absent-table texts,
  PauseAfter on a table closing after its hand; the seated players receive
  the system chat and the banners;
- the view: Playing and Waiting on Open, a later change pushed to the
  opening console only, nothing after Close; Unseat queues the removal and
  the player leaves the seat; a profile without "ringNonCreator" gets only
  its own table in RingGamesInit and nothing from another's Clone or View;
- with the game server stopped, "Game server is not running";
- tournaments: Start with one registered player and with two, Pause while
  registering, Pause and Resume of the run, Online with a past StartTime,
  OfflineAfter during registration refunding the waiting player, OfflineNow
  stopping the run; the money totals (players, master and tournament house
  accounts) constant throughout, read with sqlite3.

Usage: admin_game_actions_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

import api_e2e
import seed_accounts
import seed_ring_games
import service_e2e
from admin_accounts_e2e import run as console
from admin_e2e import AdminService, PASSWORD, npm_ready

HERE = os.path.dirname(os.path.abspath(__file__))


def table(gid, **more):
    # A long turn clock keeps a hand nobody plays in progress.
    t = {"GameID": gid, "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1", "BigBlind": "2",
         "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": "1", "AllowDupeIPs": "Yes",
         "TurnClock": "60", "AutoStart": "Yes"}
    t.update(more)
    return t


WATCH_RIGHTS = {"ringViewButton": "ReadWrite", "ringNonCreator": "ReadWrite", "ringActionButton": "ReadWrite"}
# The third console: the same features without "ringNonCreator".
OWN_RIGHTS = {"ringViewButton": "ReadWrite", "ringCloneButton": "ReadWrite", "ringActionButton": "ReadWrite"}


class RingActions(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_admin_act_")
        self.svc = AdminService(self.tmp, AllowDupeIPs="Yes")
        self.data = self.svc.inst.data
        seed_accounts.seed(self.data, [{"Player": p, "Password": "secret", "Balance": "1000"}
                                       for p in ("Ann", "Bob", "Cy", "Dee")] +
                           [{"Player": "Eve", "Password": "secret", "AdminProfile": "Watch"},
                            {"Player": "Olga", "Password": "secret", "AdminProfile": "Own"}])
        # The second console: a profile that may watch and unseat at every table.
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT INTO Admin (Name, Value) VALUES ('Watch', '%s'), ('Own', '%s');"
                           % (json.dumps(WATCH_RIGHTS), json.dumps(OWN_RIGHTS)))
        seed_ring_games.seed(self.data, [table(n, Creator="Administrator") for n in ("Run", "Idle")] +
                             [table("View", Creator="Administrator", TurnClock="10", TurnWarning="5", BankClock="0",
                                    DisconBank="0"),
                              table("Mine", Creator="Olga", AutoStart="No")])

    def tearDown(self):
        try:
            if self.svc.proc:
                self.svc.stop()
            self.svc.inst.cleanup()
        finally:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def test_actions_chat_and_views_with_seated_players(self):
        self.svc.start()
        r = subprocess.run(["node", os.path.join(HERE, "admin_game_actions_steps.mjs"),
                            json.dumps({"wsPort": self.svc.port("WSPort"), "password": PASSWORD})],
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        cases = [  # step, the console's lines (None: the action went through, nothing answered)
            ("pause", None),
            ("onlinePaused", ["Ring game is paused: Run"]),
            ("resume", None),
            ("resumeRunning", ["Ring game is not paused: Run"]),
            ("onlineGone", ["Ring game Gone not found"]),
            ("pauseGone", ["Ring game not found: Gone"]),
            ("offlineAfter", None),
            ("pauseAfterClosing", None),
            ("offlineAfterAgain", ["Ring game Run is already closing after current hand"]),
            ("unseat", ["Cy has been queued for removal from View"]),
            ("unseatDee", ["Dee has been queued for removal from View"]),
        ]
        for step, lines in cases:
            with self.subTest(step):
                self.assertEqual(out[step], lines)
        self.assertEqual(out["pausedChat"], "Game has been paused by the Administrator")
        self.assertEqual(out["resumedChat"], "Game has been restarted by the Administrator")
        self.assertEqual(out["pausedBanners"], {"Command": "TableBanners", "Table": "Run", "Type": "R",
                                                "Left": "NL Hold'em", "Middle": "Table is on pause", "Right": "1/2"})
        # The view: numbers for Chips and Nets; Cy's removal at the hand's end
        # pushed to the watching console, never to the other one.
        self.assertEqual(out["playing"], {"Command": "RingGamesPlaying", "Table": "View", "Count": 2,
                                          "Players": ["Cy", "Dee"], "Chips": [100, 100], "Nets": [0, 0]})
        self.assertEqual(out["waiting"], {"Command": "RingGamesWaiting", "Table": "View", "Count": 0, "Players": []})
        pushed = out["pushed"]
        self.assertIsNotNone(pushed)
        self.assertEqual((pushed["Players"], pushed["Count"]), (["Dee"], 1))
        self.assertTrue(all(isinstance(v, int) for v in pushed["Chips"] + pushed["Nets"]), pushed)
        self.assertEqual(out["cyLeft"], {"Command": "TablesSitting", "Tables": []})
        self.assertNotIn("RingGamesPlaying", out["otherConsole"])
        self.assertNotIn("RingGamesWaiting", out["otherConsole"])
        # After Close: Dee leaves, and the console hears nothing of it.
        self.assertEqual(out["deeLeft"], {"Command": "TablesSitting", "Tables": []})
        self.assertEqual([c for c in out["afterClose"] if c.startswith("RingGames")], [])
        # Without "ringNonCreator": only her own table in the grid, no answer
        # to another's Clone or View Open.
        # (Her profile reads no column, so each shows "?".)
        self.assertEqual(out["olgaInit"]["Count"], 1)
        # (The status bar's counts reach every console when a seat empties;
        # Dee's leave can land in this window.)
        self.assertEqual([c for c in out["olgaOthers"] if c != "StatusUpdate"], [])
        self.assertIsNotNone(out["olgaClone"])

    def test_a_stopped_game_server(self):
        self.svc.start("ManualStart", running=False)
        r = console(self.svc.port("WSPort"), [
            {"send": {"Command": "RingGamesAction", "Action": "PauseNow", "Tables": ["Run"]}, "reply": "AdminMessage"}])
        self.assertEqual(r[0]["Message"], ["Game server is not running"])


def trny(gid, **more):
    t = {"GameID": gid, "AutoStart": "Yes", "Seats": "9", "MaxEntrants": "9", "BuyIn": "10", "EntryFee": "1"}
    t.update(more)
    return json.dumps(t, separators=(",", ":"))


class TournamentActions(api_e2e.APITest):
    def setUp(self):
        super().setUp()
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash(PASSWORD))

    def money(self):
        house = dict(seed_accounts.query(self.data, "SELECT Name, Value FROM House"))
        extra = sum(Decimal(house.get(n) or "0") for n in ("TourneyAccount", "EntryFeeAccount"))
        return self.totals()[0] + extra

    def balance(self, player):
        return seed_accounts.player(self.data, player, "Balance")

    def status(self, name):
        return self.ok("TournamentsGet", Name=name)["Status"]

    def test_start_pause_resume_online_and_offline(self):
        service_e2e.sqlite(self.data + "Tournaments.db", "".join(
            "INSERT INTO Games (GameID, Settings) VALUES ('%s', '%s');" % (gid, js)
            for gid, js in [("Sng", trny("Sng")), ("Reg", trny("Reg")),
                            ("Old", trny("Old", AutoStart="No", StartTime="2020-01-01 10:00"))]))
        for p in ("Ann", "Bob", "Cy"):
            self.seed({"Player": p, "Password": "secret", "Balance": "100"})
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount', '-300');")
        self.svc.start()
        ws = self.svc.port("WSPort")
        self.assertEqual(self.money(), Decimal(0))
        # Each Ok comes once Accounts.db holds the buy-in (and the entry).
        self.ok("TournamentsRegister", Name="Sng", Player="Ann")
        self.assertEqual(self.balance("Ann"), "89")
        self.ok("TournamentsRegister", Name="Reg", Player="Cy")
        self.assertEqual(self.balance("Cy"), "89")
        self.assertEqual(self.ok("TournamentsWaiting", Name="Reg")["Count"], "1")

        def act(action, name, wait=None):
            # wait: the window of an action that may answer nothing.
            step = {"send": {"Command": "TournamentsAction", "Action": action, "Tables": [name]}, "reply": "AdminMessage"}
            return dict(step, timeout=wait) if wait else step

        r = console(ws, [act("Start", "Sng"), act("PauseNow", "Sng"), act("Online", "Old"),
                         act("OfflineAfter", "Reg", 3000)])
        self.assertEqual([x["Message"] if x else None for x in r], [
            ["Sng cannot be manually started until it has at least 2 registered players"],
            ["Sng cannot be paused during registration"],
            ["Warning: Old has an expired Start Time setting"],
            None])
        self.assertNotEqual(self.status("Old"), "tsClosed")
        # OfflineAfter while registering stops the tournament and refunds Cy.
        self.assertTrue(service_e2e.wait_for(lambda: self.status("Reg") == "tsClosed"))
        self.assertTrue(service_e2e.wait_for(lambda: self.balance("Cy") == "100"))
        self.assertEqual(self.money(), Decimal(0))

        self.ok("TournamentsRegister", Name="Sng", Player="Bob")
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("TournamentsWaiting", Name="Sng")["Count"] == "2"))
        r = console(ws, [act("Start", "Sng", 2000)])
        self.assertEqual(r, [None])
        self.assertTrue(service_e2e.wait_for(lambda: self.status("Sng") in ("tsStarting", "tsPlaying")))
        r = console(ws, [act("PauseNow", "Sng", 2000), act("Online", "Sng"), act("Resume", "Sng", 2000),
                         act("Resume", "Sng"), act("OfflineAfter", "Sng", 3000), act("OfflineAfter", "Sng", 3000)])
        self.assertEqual([x["Message"] if x else None for x in r], [
            None, ["Sng is paused, use Resume command to restart"], None, ["Sng is not paused"], None, None])
        # The second OfflineAfter took the first back: the run goes on.
        self.assertIn(self.status("Sng"), ("tsStarting", "tsPlaying", "tsSync", "tsBreak"))
        self.assertEqual(console(ws, [act("OfflineNow", "Sng", 3000)]), [None])
        self.assertTrue(service_e2e.wait_for(lambda: self.status("Sng") == "tsClosed"))
        self.assertTrue(service_e2e.wait_for(lambda: self.money() == Decimal(0)))
        self.assertEqual((self.balance("Ann"), self.balance("Bob")), ("100", "100"))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    npm_ready()
    unittest.main(verbosity=2)
