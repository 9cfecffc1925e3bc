#!/usr/bin/env python3
"""The console's game editors end to end (npm `ws`, tests/e2e/admin_client.mjs)
and the HTTP API's tournament definitions (curl, api_client.py), against a
real DVService, read back with sqlite3:
- ring tables: the numbered names, a rename to one row, the case-only and
  online refusals, a multi-edit, a delete of a running table, and the store
  error line when RingGames.db cannot be written;
- tournaments: the same editor, the API's add, get, list and renames, and
  after a restart one row per tournament; an online tournament with a
  registered player refuses every rename, edit and delete from both sides,
  its registration stays, and the money totals (players, master and
  tournament house accounts) stay constant.

Usage: admin_game_editors_e2e.py PATH/TO/DVService
"""
import json
import os
import sys
import unittest
from decimal import Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import api_e2e  # noqa: E402
import seed_ring_games  # noqa: E402
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from admin_accounts_e2e import run as console  # noqa: E402  (console commands in order, their replies)
from admin_e2e import PASSWORD, npm_ready  # noqa: E402

TRNY_API_NAMES = """Name Status Creator Description Auto Game MixedList Shootout PW Private PermVisible PermRegister
PermUnregister PermObserve PermPlayerChat PermObserverChat SuspendChatAllIn Seats MaxEntrants StartFull StartMin
StartCode StartTime StartTimeHold RegMinutes LateRegMinutes LatePenalty MinPlayers RecurMinutes ResetSeconds MaxRuns
NoShowMinutes PrimaryCurrency BuyIn Bounty PKOBounty EntryFee Ticket TicketRequired TicketFunded PrizeBonus
MultiplyBonus Chips BonusTicket AddOnChips TurnClock TurnWarning TimeBank BankSync BankReset DisconBank Level
RebuyLevels Threshold MaxRebuys RebuyCost RebuyFee MaxReentries CanResign BreakTime BreakInterval BreakSync AutoChop
PlayerChopMax BringInPercent Blinds Payout PayoutFractions PayoutTickets UnregLogout TableGraphic TableGraphicFinal
TableColorOn TableColorOff Note""".split()


def edit(action, keys, values, tables=None, command="TournamentsEdit"):
    m = {"Command": command, "Action": action, "Keys": keys, "Values": values}
    if tables is not None:
        m["Tables"] = tables
    return m


class TournamentDefinitions(api_e2e.APITest):
    def setUp(self):
        super().setUp()
        npm_ready()
        # The registry's AdminHash becomes the administrator's password.
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash(PASSWORD))

    def rows(self):
        out = service_e2e.sqlite(self.data + "Tournaments.db", "SELECT GameID FROM Games ORDER BY GameID")
        return out.split()

    def money(self):
        """Players, the masters and the tournament house accounts."""
        house = dict(seed_accounts.query(self.data, "SELECT Name, Value FROM House"))
        extra = sum(Decimal(house.get(n) or "0") for n in ("TourneyAccount", "EntryFeeAccount"))
        p1, _ = self.totals()
        return p1 + extra

    def msg(self, reply):
        return "\n".join(reply["Message"]) if reply else None

    def test_editor_and_api_keep_one_row_and_never_touch_a_running_tournament(self):
        trny = json.dumps({"GameID": "Live", "AutoStart": "Yes", "Seats": "9", "MaxEntrants": "9", "BuyIn": "10",
                           "EntryFee": "1"}, separators=(",", ":"))
        service_e2e.sqlite(self.data + "Tournaments.db",
                           "INSERT INTO Games (GameID, Settings) VALUES ('Live', '%s');" % trny)
        self.seed({"Player": "Ann", "Password": "secret", "Balance": "100"})
        service_e2e.sqlite(seed_accounts.accounts_db(self.data),
                           "INSERT OR REPLACE INTO House (Name, Value) VALUES ('MasterAccount', '-100');")
        self.svc.start()
        ws = self.svc.port("WSPort")
        before = self.money()
        self.assertEqual(before, Decimal(0))
        self.ok("TournamentsRegister", Name="Live", Player="Ann")
        self.assertTrue(service_e2e.wait_for(lambda: self.ok("TournamentsWaiting", Name="Live")["Count"] == "1"))
        self.assertTrue(service_e2e.wait_for(lambda: seed_accounts.player(self.data, "Ann", "Balance") == "89"))
        self.assertTrue(service_e2e.wait_for(lambda: self.money() == before))

        r = console(ws, [
            {"send": {"Command": "TournamentsEditRequest", "Action": "Add"}, "reply": "TournamentsEditRequest"},
            {"send": edit("Add", ["GameID", "Note"], ["A", "first"]), "reply": "TournamentsEditOk"},
            {"send": edit("Edit", ["GameID"], ["B"], ["A"]), "reply": "TournamentsEditOk"},
            {"send": edit("Edit", ["GameID"], ["b"], ["B"]), "reply": "AdminMessage"},
            {"send": edit("Edit", ["GameID"], ["Gone"], ["Live"]), "reply": "AdminMessage"},
            {"send": edit("Edit", ["Note"], ["x"], ["Live", "B"]), "reply": "AdminMessage"},
            {"send": {"Command": "TournamentsEditRequest", "Action": "Edit", "Tables": ["Live", "B"]},
             "reply": "AdminMessage"},
            {"send": {"Command": "TournamentsDelete", "Tables": ["Live"]}, "reply": "AdminMessage"},
            {"send": {"Command": "TournamentsPick"}, "reply": "TournamentsPick"},
        ])
        request = r[0]
        self.assertEqual((request["Online"], request["Key"][:2], request["Val"][:2]),
                         ("No", ["GameID", "Creator"], ["Tournament #01", "Administrator"]))
        self.assertEqual(len(request["Key"]), 74)
        self.assertEqual(self.msg(r[3]), "Tournament already exists: b")
        self.assertEqual(self.msg(r[4]), "Tournament is online: Live")
        self.assertEqual(self.msg(r[5]), "Live is online")
        self.assertEqual(self.msg(r[6]), "All selected tournament must be offline before editing")
        self.assertEqual(self.msg(r[7]), "Tournaments deleted: 0\nTournaments offline: 1")
        self.assertEqual(r[8]["Tournaments"], ["B", "Live"])
        self.assertEqual(self.rows(), ["B", "Live"])
        self.assertTrue(service_e2e.wait_for(lambda: "B created from A (Administrator)" in self.events()))

        # The API refuses the running tournament in its own words.
        self.assertEqual(self.error("TournamentsEdit", Name="Live", NewName="Other"), "Tournament is online")
        self.assertEqual(self.error("TournamentsDelete", Name="live"), "Tournament is online")
        self.assertEqual(self.ok("TournamentsGet", Name="Live")["Status"], "tsRegistering")
        self.assertEqual(self.api("TournamentsWaiting", Name="Live").body, b"Result=Ok\r\nCount=1\r\nWait1=Ann\r\n")
        self.assertEqual(self.money(), before)

        # The API's definitions: add, get, list, the case rules of a rename.
        self.assertEqual(self.error("TournamentsAdd", Name="B"), "Tournament already exists")
        self.ok("TournamentsAdd", Name="Abc", Seats="6", MaxEntrants="60", Note="api")
        got = self.ok("TournamentsGet", True, Name="abc")
        self.assertEqual(list(got)[1:], TRNY_API_NAMES)
        self.assertEqual((got["Name"], got["Status"], got["Seats"]), ("Abc", "tsClosed", 6))
        self.assertEqual(self.api("TournamentsList", True, Fields="name,status").body,
                         b'{"Result":"Ok","Tournaments":3,"Name":["Abc","B","Live"],'
                         b'"Status":["tsClosed","tsClosed","tsRegistering"]}')
        self.assertEqual(self.error("TournamentsEdit", Name="Abc", NewName="ABC"), "Tournament already exists")
        self.ok("TournamentsEdit", Name="ABC", Note="renamed")
        self.assertTrue(service_e2e.wait_for(lambda: "ABC created from Abc (*API*)" in self.events()))
        self.assertEqual(self.error("TournamentsDelete", Name="nope"), "Tournament game not found")
        console(ws, [{"send": {"Command": "TournamentsDelete", "Tables": ["B"]}, "reply": "AdminMessage"}])
        self.assertEqual(self.rows(), ["ABC", "Live"])

        # After a restart: one row per tournament under the new spelling; the
        # stop refunded the registration.
        self.svc.stop()
        self.assertEqual(self.money(), before)
        self.assertEqual(seed_accounts.player(self.data, "Ann", "Balance"), "100")
        self.svc.start()
        self.assertEqual(self.rows(), ["ABC", "Live"])
        self.assertEqual(self.ok("TournamentsGet", Name="abc")["Note"], "renamed")
        self.assertEqual(self.api("TournamentsList").body, b"Result=Ok\r\nTournaments=2\r\n")


class RingEditor(api_e2e.APITest):
    def setUp(self):
        super().setUp()
        npm_ready()
        self.svc.inst.set_reg("AdminHash", seed_accounts.password_hash(PASSWORD))

    def rows(self):
        return service_e2e.sqlite(self.data + "RingGames.db", "SELECT GameID FROM Games ORDER BY GameID").split("\n")[:-1]

    def test_names_rename_refusals_multi_edit_delete_and_a_failed_store(self):
        seed_ring_games.seed(self.data, [{"GameID": "Live", "GameType": "No Limit Hold'em", "Seats": "6",
                                          "AutoStart": "Yes"}])
        self.svc.start()
        ws = self.svc.port("WSPort")

        def ring(action, keys, values, tables=None):
            return edit(action, keys, values, tables, "RingGamesEdit")

        request = {"send": {"Command": "RingGamesEditRequest", "Action": "Add"}, "reply": "RingGamesEditRequest"}
        adds = [{"send": ring("Add", ["GameID"], ["Ring Game #%02d" % n]), "reply": "RingGamesEditOk"}
                for n in range(1, 10)]
        r = console(ws, [request] + adds + [request] + [
            {"send": ring("Add", ["GameID"], ["A"]), "reply": "RingGamesEditOk"},
            {"send": ring("Edit", ["GameID", "Note"], ["B", "renamed"], ["A"]), "reply": "RingGamesEditOk"},
            {"send": ring("Edit", ["GameID"], ["b"], ["B"]), "reply": "AdminMessage"},
            {"send": ring("Edit", ["Note"], ["x"], ["Live"]), "reply": "AdminMessage"},
            {"send": ring("Edit", ["GameID", "Note"], ["X", "y"], ["Live", "Gone"]), "reply": "AdminMessage"},
            {"send": ring("Edit", ["GameID", "Note"], ["X", "m"], ["B", "Ring Game #01"]), "reply": "RingGamesEditOk"},
            {"send": {"Command": "RingGamesDelete", "Tables": ["Live"]}, "reply": "AdminMessage"},
        ])
        self.assertEqual(r[0]["Val"][:2], ["Ring Game #01", "Administrator"])
        self.assertTrue(all(x == {"Command": "RingGamesEditOk"} for x in r[1:10]), r[1:10])
        self.assertEqual(r[10]["Val"][0], "Ring Game #10")
        self.assertEqual(r[11:13], [{"Command": "RingGamesEditOk"}] * 2)
        messages = ["\n".join(x["Message"]) for x in r[13:16]]
        self.assertEqual(messages, ["Ring game already exists: b", "Ring game is online: Live", "Live is online"])
        self.assertEqual(r[16], {"Command": "RingGamesEditOk"})
        self.assertEqual("\n".join(r[17]["Message"]), "Ring games deleted: 0\nRing games not offline: 1")
        self.assertEqual(self.rows(), ["B", "Live"] + ["Ring Game #%02d" % n for n in range(1, 10)])
        notes = service_e2e.sqlite(self.data + "RingGames.db",
                                   "SELECT GameID, json_extract(Settings, '$.Note') FROM Games "
                                   "WHERE GameID IN ('B', 'Ring Game #01') ORDER BY GameID")
        self.assertEqual(notes, "B|m\nRing Game #01|m\n")
        self.assertTrue(service_e2e.wait_for(lambda: "B created from A (Administrator)" in self.events()))
        # A store that cannot be written: the change is kept and said.
        db = self.data + "RingGames.db"
        os.rename(db, db + ".away")
        os.mkdir(db)
        try:
            r = console(ws, [{"send": ring("Edit", ["Note"], ["z"], ["B"]), "reply": "AdminMessage"}])
        finally:
            os.rmdir(db)
            os.rename(db + ".away", db)
        self.assertTrue(r[0]["Message"][0].startswith("Error saving ring game B: "), r)
        self.assertEqual(self.ok("RingGamesGet", Name="B")["Note"], "z")


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
