"""The fixture the ring money tests share: a DVService with crash recovery on and
one 1/2 no-limit table at 10 % rake (cap 3), its players seeded with 1000
each; the house rows and balances read back from Accounts.db, the table's
crash file as it is on disk."""

import decimal
import os
import shutil
import tempfile
import unittest

import seating_e2e
import seed_accounts
import seed_ring_games
import service_e2e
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

    def marks(self):
        """Accounts.db's crash marks but the files' seals."""
        return seed_accounts.query(self.data, "SELECT Name, Value FROM CrashMarks WHERE Name NOT LIKE '%|seal'")

    def ledger(self):
        """The lines of PlayerData.db's transaction ledger."""
        return int(service_e2e.sqlite(self.data + "PlayerData.db", "SELECT count(*) FROM Transactions"))

    def sit_down(self, seated, buy_in, subnet):
        """Logs seated in on self.players (from addresses subnet.1, .2, ...)
        and seats them at seats 1, 2, ... with buy_in each."""
        p = self.players
        for i, who in enumerate(seated):
            p.login(who, who, ip="%s.%d" % (subnet, i + 1))
            p.send(who, Response="OpenTable", **self.ring())
            p.send(who, Response="RequestSeat", Seat=str(i + 1), Password="", **self.ring())
            self.assertIsNotNone(p.wait(who, "Invite"), who)
            p.mark(who)
            p.send(who, Response="RSVP", BuyIn=str(buy_in), AutoRebuy="No", **self.ring())
            self.assertIsNotNone(p.wait(who, "TablesSitting"), who)

    def books_wrong(self, after, players, rows):
        """What in the books after differs from what is due (players: name ->
        balance, rows: "ring", "rake", "total" -> amount), or a crash mark or
        file left; [] when exact."""
        wrong = ["%s %s, %s due" % (n, after["players"][n], due) for n, due in players.items()
                 if after["players"][n] != due]
        wrong += ["%s %s, %s due" % (row, after[row], due) for row, due in rows.items() if after[row] != due]
        if self.marks():
            wrong.append("crash marks left: %s" % self.marks())
        folder = self.data + "CrashProtect"
        left = [f for f in os.listdir(folder) if f.endswith((".dat", ".recovering"))] if os.path.isdir(folder) else []
        if left:
            wrong.append("left in CrashProtect: %s" % left)
        return wrong

    def last_pot(self, seated, seen):
        """Plays self.players (seated at seats 1, 2, ... in the order of
        NAMES; everyone checks or calls) until the pots of a hand dealt to
        everyone in seated are paid; answers the stacks after the award by
        player. seen counts each one's messages already read and is kept."""
        p = self.players
        dealt = {who: "" for who in seated}
        stacks = {who: {} for who in seated}  # each one's view: seat -> chips this hand
        done = {}

        def play():
            for who in seated:
                new = p.step(received=who, **{"from": seen[who]})["value"]
                seen[who] += len(new)
                for m in new:
                    if m.get("Table") != self.TABLE:
                        continue
                    command = m.get("Command")
                    if command == "Deal":
                        dealt[who] = str(m.get("Seats"))
                        stacks[who] = {}
                    elif command == "ActionChips":
                        stacks[who][int(m.get("Seat"))] = money(m.get("Chips"))
                    elif (command == "History" and len(dealt[who]) == len(seated) and
                          len(stacks[who]) == len(seated) and any(" wins " in t for t in m.get("Text") or [])):
                        done.update({self.NAMES[seat - 1]: chips for seat, chips in stacks[who].items()})
                        return True
                    elif command == "Buttons":
                        click = m.get("Button2") or m.get("Button1")
                        if click:
                            p.send(who, Response="Button", Button=click, Amount="0", **self.ring())
            return False

        self.assertTrue(service_e2e.wait_for(play, step=0.02), "no showdown of " + "+".join(seated))
        return done
