#!/usr/bin/env python3
"""The player client's shell against a real DVService: two browsers logging
in (the logins grid, bold rows, the tab count, the login sound), lobby chat
between them, a chip transfer through the dialogs checked with sqlite3, and a
new account made in the dialog that logs in with the mailed code.

Usage: client_shell_real_e2e.py PATH/TO/DVService
Browsers: tests/e2e/client_shell_real.mjs (headless Chromium, playwright-core).
Accounts: seed_accounts.py while the service is stopped. The cases skip when
that helper is not in the tree yet.
"""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

import seed_ring_games
import served_files_e2e
import service_e2e

try:
    import seed_accounts
except ImportError:  # the player-protocol helper is not merged yet
    seed_accounts = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
SMTP_SINK = os.path.join(ROOT, "platform", "mail", "tests", "support", "smtp_sink.py")


def lang_text(key):
    import re
    for name in sorted(os.listdir(os.path.join(ROOT, "server", "core"))):
        if name.startswith("language_texts"):
            with open(os.path.join(ROOT, "server", "core", name), encoding="utf-8") as f:
                m = re.search(r'\{"%s",\s*"((?:[^"\\]|\\.)*)"' % re.escape(key), f.read())
                if m:
                    return m.group(1)
    raise KeyError(key)


@unittest.skipIf(seed_accounts is None, "needs tests/e2e/seed_accounts.py (player-protocol issue)")
class ShellReal(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True)
        self.tmp = tempfile.mkdtemp(prefix="dv_shell_")
        self.svc = served_files_e2e.Service(self.tmp, SitePassword="", AllowLurkers="Yes")
        self.data = self.svc.inst.data
        self.smtp = None

    def tearDown(self):
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
            if self.smtp:
                self.smtp.terminate()
                self.smtp.wait(10)
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def drive(self, scenario, **opts):
        r = subprocess.run(["node", os.path.join(HERE, "client_shell_real.mjs"), scenario,
                            "http://127.0.0.1:%d" % self.svc.port("HTTPPort"), json.dumps(opts)],
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG, cwd=HERE)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout)
        self.maxDiff = None
        self.assertEqual(out["errors"], [], out)
        return out

    def test_second_login_shows_in_the_first_browser(self):
        seed_accounts.seed(self.data, [{"Player": n, "Password": "secret"} for n in ("alice", "bob", "carol")])
        self.svc.start()
        out = self.drive("logins")
        self.assertEqual(out["first"], {"rows": [["alice", True]], "tab": lang_text("LobbyCaptionLogins") + ": 1"})
        self.assertEqual(out["second"]["rows"], [["alice", True], ["bob", False]])
        self.assertEqual(out["second"]["rowsB"], [["alice", False], ["bob", True]])
        self.assertEqual(out["second"]["tab"], lang_text("LobbyCaptionLogins") + ": 2")
        self.assertNotIn("login", out["second"]["sounds"])
        self.assertEqual(out["third"]["tab"], lang_text("LobbyCaptionLogins") + ": 3")
        self.assertIn("login", out["third"]["sounds"])

    def test_others_see_the_newest_login_time(self):
        seed_accounts.seed(self.data, [{"Player": n, "Password": "secret"} for n in ("alice", "bob")])
        self.svc.start()
        out = self.drive("relogin", typed="BOB")
        first, second, logout, third = out["seen"]
        for step in (first, second, third):
            # the time bob's own newest page got from the server, held and drawn at alice's
            self.assertEqual(step["alice"]["bob"], step["own"], out["seen"])
            self.assertEqual(step["aliceCount"], 2, out["seen"])
            for name, (drawn, held) in step["aliceDrawn"].items():
                self.assertEqual(drawn, held, (name, out["seen"]))
            self.assertEqual(sorted(step["aliceDrawn"]), ["alice", "bob"], out["seen"])
        self.assertLess(first["own"], second["own"])
        self.assertLess(second["own"], third["own"])
        self.assertNotIn("bob", logout["afterLogout"])

    def test_register_dialog_shows_the_balance_after_leaving_a_table(self):
        seed_accounts.seed(self.data, [{"Player": "alice", "Password": "secret", "Balance": "1000"}])
        seed_ring_games.seed(self.data, [{"GameID": "Ring 1", "GameType": "No Limit Hold'em", "Seats": "6",
                                          "SmallBlind": "1", "BigBlind": "2", "BuyInMin": "40", "BuyInDef": "200",
                                          "BuyInMax": "200"}])
        db = sqlite3.connect(os.path.join(self.data, "Tournaments.db"))
        with db:
            db.execute("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)", ("Cup", json.dumps(
                {"GameID": "Cup", "GameType": "No Limit Hold'em", "AutoStart": "Yes", "StartFull": "Yes", "Seats": "6",
                 "MaxEntrants": "6", "BuyIn": "10", "EntryFee": "1", "StartingChips": "1500"})))
        db.close()
        self.svc.start()
        out = self.drive("register", ring="Ring 1", tourney="Cup")
        self.svc.stop()
        self.assertEqual(Decimal(seed_accounts.player(self.data, "alice", "Balance")), Decimal("1000"))

        def balance(text):
            prefix = lang_text("BuyInBalance").split("%1%")[0]
            line = [ln for ln in text.splitlines() if ln.startswith(prefix)] or [text]
            return Decimal(re.sub(r"[^0-9.]", "", line[0][len(prefix):]))
        self.assertEqual(balance(out["seated"]), Decimal("800"), out)
        self.assertEqual(balance(out["left"]), Decimal("1000"), out)

    def test_lobby_chat_markup_shows_as_text(self):
        seed_accounts.seed(self.data, [{"Player": n, "Password": "secret"} for n in ("alice", "bob")])
        self.svc.start()
        out = self.drive("chat")
        self.assertEqual(out["line"], {"text": "bob:  <b>x</b>", "bold": 0})

    def test_transfer_through_the_dialogs_moves_exactly_the_amount(self):
        seed_accounts.seed(self.data, [{"Player": "alice", "Password": "secret", "Balance": "100"},
                                       {"Player": "bob", "Password": "secret", "Balance": "10", "ChipsAccept": "Yes"}])
        self.svc.inst.set_settings(AllowTransfers="Yes")
        before = seed_accounts.money_totals(self.data)
        self.svc.start()
        out = self.drive("transfer", amount="12.5", to="bob")
        self.assertIn("bob", out["confirm"])
        self.assertEqual(out["done"], lang_text("TransferComplete"))
        self.svc.stop()
        self.assertEqual(Decimal(seed_accounts.player(self.data, "alice", "Balance")), Decimal("87.5"))
        self.assertEqual(Decimal(seed_accounts.player(self.data, "bob", "Balance")), Decimal("22.5"))
        self.assertEqual(seed_accounts.money_totals(self.data), before)

    def test_new_account_logs_in_with_the_mailed_code(self):
        record = os.path.join(self.tmp, "smtp.txt")
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        self.smtp = subprocess.Popen([python, SMTP_SINK, record], stdout=subprocess.PIPE, text=True)
        port = int(self.smtp.stdout.readline())
        self.svc.inst.set_settings(AllowNewAccounts="Yes", ValidateEmails="Yes", SMTPHost="127.0.0.1",
                                   SMTPPort=str(port), SMTPFrom="room@example.com")
        self.svc.start()
        out = self.drive("newaccount", name="dora", password="pw-dora", email="dora@example.com", smtpRecord=record)
        self.assertEqual(out["filled"], ["dora", "pw-dora"])
        self.assertRegex(out["code"] or "", r"^[0-9A-F]{8}$")
        self.assertTrue(out["loggedIn"])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: client_shell_real_e2e.py PATH/TO/DVService")
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
