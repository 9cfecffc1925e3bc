"""The fixture the ring money tests share: a DVService with crash recovery on and
one 1/2 no-limit table at 10 % rake (cap 3), its players seeded with 1000
each; the house rows and balances read back from Accounts.db, the table's
crash file as it is on disk."""

import decimal
import shutil
import tempfile
import unittest

import seating_e2e
import seed_accounts
import seed_ring_games
from admin_e2e import AdminService, npm_ready

D = decimal.Decimal


def money(value):
    return D(str(value)) if value not in (None, "") else D(0)


class RakedTableCase(unittest.TestCase):
    TABLE = ""      # the table's name
    NAMES = ()      # the players' accounts
    CHIP = "1"      # the table's smallest chip
    PREFIX = "dv_raked_"

    def ring(self, **more):
        return dict(Table=self.TABLE, Type="R", **more)

    def setUp(self):
        npm_ready()
        self.tmp = tempfile.mkdtemp(prefix=self.PREFIX)
        self.svc = AdminService(self.tmp, AllowDupeIPs="Yes", CrashRecovery="Yes", ProxyIPHeader="X-Forwarded-For")
        self.data = self.svc.inst.data
        seed_ring_games.seed(self.data, [{
            "GameID": self.TABLE, "GameType": "No Limit Hold'em", "Seats": "6", "SmallBlind": "1",
            "BigBlind": "2", "BuyInMin": "40", "BuyInDef": "100", "BuyInMax": "200", "SmallestChip": self.CHIP,
            "RakePercent": "10", "RakeCap": "3", "TurnClock": "10", "TurnWarning": "5", "BankClock": "0",
            "DisconBank": "0"}])
        seed_accounts.seed(self.data, [{"Player": n, "Password": "secret", "Balance": "1000"} for n in self.NAMES])
        self.players = None

    def tearDown(self):
        if self.players:
            self.players.close()
        if self.svc.proc and self.svc.proc.poll() is None:
            self.svc.stop()
        self.svc.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def crash_lines(self):
        """The table's crash file as on disk: name -> value, its seal left out."""
        try:
            with open(self.data + "CrashProtect/Ring-P-%s.dat" % self.TABLE, "rb") as f:
                text = f.read().decode("utf-8-sig")
        except OSError:
            return {}
        return dict(line.split("=", 1) for line in text.split("\r\n") if "=" in line and not line.startswith("*"))

    def books(self):
        return {"ring": seating_e2e.house(self.data), "rake": seating_e2e.house(self.data, "RakeAccount"),
                "total": seating_e2e.totals(self.data),
                "players": {n: seating_e2e.balance(self.data, n) for n in self.NAMES}}
