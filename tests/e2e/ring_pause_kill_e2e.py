#!/usr/bin/env python3
"""SIGKILLs of a real DVService in the pause after a ring hand's last pot.

Three npm `ws` players call every hand down at a 1/2 table with 10 % rake.
As the History packet with the pot's " wins " line of a hand dealt to all
three reaches them (the pots are paid, the summary not yet written), one of
them acts: the winner or a loser leaves his seat, a loser tops up, or the
console removes the winner. The service is killed a moment later (a set
moment inside the pause, or a random one 0-3 s after the action), started
again (its crash recovery runs) and stopped cleanly. Then, read from
Accounts.db: the house Ring account is back at its start with nobody seated,
every player's balance is his balance before the round minus his buy-in plus
his stack after the award (a leaver's stack when he left; a top-up comes back
whole), the house Rake account is up by exactly the hand's rake, and players
plus house are unchanged.

The rounds go through the four actions, first at set moments, then at
random ones; DV_PAUSE_KILLS sets the number of rounds (8 by default; some
dozens for the long run).

Usage: ring_pause_kill_e2e.py PATH/TO/DVService
"""
import decimal
import os
import sys
import unittest

import kill_loop
import seating_e2e
import service_e2e
from admin_e2e import PASSWORD
from raked_table_e2e import RakedTableCase

D = decimal.Decimal
TABLE = "Pause"
BOTS = ("Wyn", "Lou", "Cal")
BUY_IN = D(100)
TOP_UP = D(50)
# Who acts and how, round after round.
CASES = (("winner", "leave"), ("loser", "leave"), ("loser", "top-up"), ("winner", "console"))
# Inside the one-second pause before the summary.
SET_MOMENTS = (0.3, 0.5, 0.2, 0.4)


def ring(**more):
    return dict(Table=TABLE, Type="R", **more)


class PauseKills(RakedTableCase):
    TABLE = TABLE
    NAMES = BOTS
    CHIP = "1"
    PREFIX = "dv_pause_kill_"

    def play_to_the_pause(self, case):
        """Seats the three, plays until the pots of a hand dealt to all three
        are paid, then carries out the case's action; answers the stacks
        after the award by player."""
        p = self.players = seating_e2e.Players(self.svc.port("WSPort"))
        who_acts, action = case
        if action == "console":
            r = p.step(admin="adm", user="Administrator", password=PASSWORD)
            self.assertTrue(r["ok"], r)
        self.sit_down(BOTS, BUY_IN, "10.0.8")
        done = self.last_pot(BOTS, {who: 0 for who in BOTS})
        ranked = sorted(BOTS, key=lambda b: done[b])
        actor = ranked[-1] if who_acts == "winner" else ranked[0]
        if action == "leave":
            p.send(actor, Response="LeaveSeat", **ring())
        elif action == "top-up":
            p.send(actor, Response="AddChips", Amount=str(TOP_UP), AutoRebuy="No", **ring())
        else:
            p.send("adm", Command="RingGamesUnseat", Table=TABLE, Player=actor)
        return actor, done

    def test_kills_in_the_pause_after_the_last_pot_pay_everyone_once(self):
        rounds = []

        def start_clients(svc):
            i = len(rounds)
            case = CASES[i % len(CASES)]
            before = self.books()
            actor, stacks = self.play_to_the_pause(case)
            rounds.append((case, actor, before, stacks))

            def stop():
                if self.players:
                    self.players.close()
                    self.players = None
            return stop

        def moment(i, rng):
            return SET_MOMENTS[i] if i < len(SET_MOMENTS) else rng.uniform(0.0, 3.0)

        def check(i):
            case, actor, before, stacks = rounds[i]
            after = self.books()
            label = "round %d: %s %s (%s), stacks %s" % (i, case[0], case[1], actor, stacks)
            # The hand's rake: what the three stacks lost between them.
            rake = len(BOTS) * BUY_IN - sum(stacks.values())
            self.assertGreaterEqual(rake, 0, label)
            self.assertEqual(after["ring"], before["ring"], label)
            for b in BOTS:
                self.assertEqual(after["players"][b], before["players"][b] - BUY_IN + stacks[b], (label, b))
            self.assertEqual(after["rake"], before["rake"] + rake, label)
            self.assertEqual(after["total"], before["total"], label)
            left = [f for f in os.listdir(self.data + "CrashProtect") if f.endswith((".dat", ".recovering"))] \
                if os.path.isdir(self.data + "CrashProtect") else []
            self.assertEqual(left, [], label)

        n = kill_loop.kill_rounds(self.svc, "DV_PAUSE_KILLS", start_clients, check, default=8, seed=78,
                                  moment=moment)
        self.assertEqual(len(rounds), n)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
