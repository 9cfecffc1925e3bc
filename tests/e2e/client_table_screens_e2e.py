#!/usr/bin/env python3
"""Pictures of the player client's table window at a real DVService, for a
person to look at, with the geometry the page can check: a desktop browser
(1280x800) and a phone with touch (844x390 landscape, then 390x844
portrait) sit with protocol bots at a six-seat Hold'em table (at the flop),
a seven-seat stud table with seven players (at seventh street), an Omaha-6
table (at the flop) and a mixed table (after a deal). Checked per picture:
the felt's drawn proportion, every face-up hole card's corner index
uncovered, at the player's turn the whole felt, the board and the action
buttons inside the screen without scrolling, the phone's action buttons at
least 32 pixels high (in portrait below the felt, sideways beside it);
once: the icon set the bar's colour asks for in a light and a dark theme,
and the chat colours' contrast on the chat pane.

Usage: client_table_screens_e2e.py PATH/TO/DVService
Pictures into $DV_TABLE_SCREENS, else ./client_table_screens.
"""
import json
import os
import subprocess
import sys
import unittest

import client_table_real_e2e
import seed_accounts
import seed_ring_games
import service_e2e

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = {"SmallBlind": "1", "BigBlind": "2", "SmallBet": "2", "BigBet": "4", "BuyInMin": "40", "BuyInDef": "200",
        "BuyInMax": "200", "SmallestChip": "1", "TurnClock": "20", "AllowDupeIPs": "Yes", "Ante": "1", "BringIn": "1"}
BOTS = ["Cal", "Dee", "Eve", "Fay", "Gus"]
TABLES = [
    ({"GameID": "Shots Holdem", "GameType": "No Limit Hold'em", "Seats": "6", "Ante": "0"}, BOTS[:4], "flop"),
    ({"GameID": "Shots Stud", "GameType": "Limit Stud", "Seats": "7"}, BOTS, "seventh"),
    ({"GameID": "Shots Omaha6", "GameType": "Pot Limit Omaha-6", "Seats": "6", "Ante": "0"}, BOTS[:2], "flop"),
    ({"GameID": "Shots Mixed", "GameType": "Mixed", "Seats": "6",
      "MixedList": "Limit Hold'em, Limit Stud, Pot Limit Omaha-6", "MixedHands": "1"}, BOTS[:3], "deal"),
]
RATIO = 510 / 700


class TableScreens(client_table_real_e2e.RealTableCase):
    def test_tables_at_desktop_and_phone_sizes(self):
        data = self.svc.inst.data
        seed_ring_games.seed(data, [dict(BASE, **row) for row, _, _ in TABLES])
        seed_accounts.seed(data, [{"Player": p, "Password": "secret", "Balance": "5000"} for p in ["alice", "bob"] + BOTS])
        self.svc.start()
        shots = os.path.abspath(os.environ.get("DV_TABLE_SCREENS") or "client_table_screens")
        opts = {"out": shots, "tables": [{"id": row["GameID"], "bots": bots, "until": until} for row, bots, until in TABLES]}
        r = subprocess.run(["node", os.path.join(HERE, "client_table_screens.mjs"),
                            "http://127.0.0.1:%d" % self.svc.port("HTTPPort"), str(self.svc.port("WSPort")),
                            json.dumps(opts)], capture_output=True, text=True, timeout=4 * service_e2e.HANG, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertEqual(out["errors"], [], out)
        print("pictures in", shots)
        for row, _, _ in TABLES:
            res = out["tables"][row["GameID"]]
            for view in ("desktop", "landscape", "portrait"):
                pic = res[view]
                where = (row["GameID"], view, pic)
                self.assertTrue(os.path.isfile(os.path.join(shots, pic["file"])), where)
                self.assertLess(abs(pic["ratio"] - RATIO) / RATIO, 0.01, where)
                self.assertGreater(pic["cards"], 0, where)
                self.assertEqual(pic["covered"], [], where)
                # at the player's turn the table and its buttons fit the screen unscrolled
                self.assertGreater(pic["buttonsShown"], 0, where)
                self.assertEqual(pic["outside"], [], where)
            for view in ("landscape", "portrait"):
                pic = res[view]
                self.assertGreaterEqual(pic["buttonsH"], 32, (view, pic))
                (bl, bt, br, bb), (fl, ft, fr, fb) = pic["buttonsBox"], pic["feltBox"]
                self.assertTrue(0 <= bl and br <= pic["width"], (view, pic))
                on_felt = fl <= bl and br <= fr and ft <= bt and bb <= fb
                self.assertTrue(on_felt or bt >= fb or bl >= fr, (view, pic))
        stud = out["tables"]["Shots Stud"]["desktop"]
        self.assertGreaterEqual(stud["cards"], 6 * 4 + 7, stud)  # six players' up cards and the player's own seven
        themes = out["tables"]["Shots Holdem"]["themes"]
        self.assertEqual(themes["sets"]["light"]["icons"], "dark", themes)
        self.assertEqual(themes["sets"]["dark"]["icons"], "light", themes)
        # Dealer, system, player and observer lines and the names read at 4.5:1
        # at least; the admin's pure red cannot reach 4.5:1 on any pane where
        # black does (its best is 5.25:1 on black, 4:1 on white).
        for name, ratio in themes["contrast"].items():
            self.assertGreaterEqual(ratio, 3.99 if name == "Admin" else 4.5, themes)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: client_table_screens_e2e.py PATH/TO/DVService")
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
