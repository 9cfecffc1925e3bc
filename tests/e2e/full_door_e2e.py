#!/usr/bin/env python3
"""A full door against strangers on many addresses, end to end: DVService
with the game server running, strangers holding one socket on each of 48
loopback addresses (127.k.0.1-48, a block of their own for each crowd) and
reopening each one the server closes,
at once or a second later (and, on the console path, strangers that send an
AdminLoginRequest first and then nothing):

- the operator opens the console page in Chromium (its socket opens with the
  page), reads the login form for 3 s or 10 s, then logs in: he is logged in
  on at least 9 of every 10 tries;
- at a full MaxWSConnections (32) a player's socket sends its Session at
  once, reads the login form for 3 s or 10 s and logs in, likewise.

CI runs one try of each case; DV_DOOR_ROUNDS=10 runs that many of each and
adds strangers on 250 addresses.

Usage: full_door_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import console_real_e2e  # noqa: E402
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402
from sessions_e2e import Holders  # noqa: E402

PASSWORD = "door pass"
LONG = int(os.environ.get("DV_DOOR_ROUNDS", "0"))


def addresses(n, block):
    """n loopback addresses of their own for the block-th crowd (each crowd
    comes from addresses the door has not met yet)."""
    return ["127.%d.%d.%d" % (block, (i // 250), 1 + i % 250) for i in range(n)]


def strangers_table():
    """(addresses, seconds before a reopen, what each says first) of each
    crowd of strangers."""
    table = [(48, 0.0, None), (48, 1.0, None)]
    if LONG:
        table += [(250, 0.0, None), (250, 1.0, None)]
    return table


def rounds(ci):
    return LONG or ci


def enough(ok, tries):
    """At least 9 of every 10 (all of fewer than 10)."""
    return ok >= tries - tries // 10


class FullDoorE2E(unittest.TestCase):
    def setUp(self):
        if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True)
        self.tmp = tempfile.mkdtemp(prefix="dv_door_")
        self.inst = service_e2e.Instance(self.tmp)
        self.inst.first_run()
        self.proc = None
        self.holders = None
        self.browser = None

    def tearDown(self):
        if self.holders is not None:
            self.holders.stop()
        if self.browser is not None:
            try:
                self.browser.close()
            except Exception:  # noqa: BLE001 - a broken browser must not hide the test's own failure
                self.browser.proc.kill()
        try:
            if self.proc is not None and self.proc.poll() is None:
                self.assertEqual(self.inst.stop(self.proc), 0, self.inst.stderr_text()[-3000:])
        finally:
            self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_service(self, **settings):
        base = dict(AutoStart="Yes", AutoLookup="No", SiteName="Door E2E", SitePassword="", SameOriginPolicy="No",
                    MaxWSConnectionsIP="0", AllowDupeIPs="Yes")
        base.update(settings)
        self.inst.set_settings(**base)
        self.proc = self.inst.start()
        self.inst.wait_started(self.proc, names=("DV_Service", "DV_Log", "DV_Timer", "HTTP Listening"))
        return int(self.inst.reg_value("WSPort"))

    def crowd(self, port, path, n, pause, say):
        self.crowds = getattr(self, "crowds", 0) + 1
        self.holders = Holders(port, path, addresses(n, self.crowds), 1, pause=pause, say=say)
        self.holders.start()
        time.sleep(3)  # the door is full and churning
        return self.holders

    def end_crowd(self, what, tries):
        h, self.holders = self.holders, None
        h.stop()
        print("%s: strangers opened %d sockets, closes %s" % (what, h.opened, h.codes), flush=True)
        # The strangers held the door: the newcomers made them give way.
        self.assertGreaterEqual(h.codes.get(4001, 0), tries, what)

    def console_try(self, url, form_seconds):
        """One try: the page (its socket opens), the form read for a while,
        the login; whether it logged in on the page's own socket. A socket
        the door closed (4001) fails the try even when a retry's socket then
        logs in: the operator saw "Connection lost" over his form."""
        self.browser.ask(op="goto", url=url)
        time.sleep(form_seconds)
        why = None
        try:
            # (a closed socket's retry message covers the form: the click fails)
            self.browser.login(PASSWORD)
            self.browser.wait(console_real_e2e.LOGGED_IN)
        except AssertionError as e:
            why = str(e).splitlines()[0]
        lines = self.browser.eval("window.adminTest.state.debug")
        closed = [line for line in lines if "Connection Closed with Event Code" in line]
        if why is None and not closed:
            return True
        print("not logged in on the page's socket:", why, closed[:3], flush=True)
        return False

    def test_the_operator_at_the_console_gets_in_past_strangers_on_many_addresses(self):
        self.inst.set_reg("AdminHash", console_real_e2e.stored_hash(PASSWORD))
        self.inst.set_reg("AdminTimeout", "0")
        port = self.run_service()
        url = "http://127.0.0.1:%s/admin" % self.inst.reg_value("HTTPPort")
        # The browser's first page logs in before the strangers come (a
        # console logged in is no stranger); each try opens the page again.
        self.browser = console_real_e2e.Browser(self.tmp)
        self.browser.open(url)
        self.browser.login(PASSWORD)
        self.browser.wait(console_real_e2e.LOGGED_IN)
        login = json.dumps({"Command": "AdminLoginRequest", "UserName": "Administrator", "SessionID": ""})
        crowds = [c + ((3, rounds(1)), (10, rounds(1))) for c in strangers_table()]
        crowds.append((48, 0.0, login, (3, rounds(1))))
        failed = []
        for n, pause, say, *forms in crowds:
            self.crowd(port, b"/admin", n, pause, say)
            tries = 0
            for form_seconds, count in forms:
                ok = 0
                for _ in range(count):
                    ok += self.console_try(url, form_seconds)
                tries += count
                what = "%d addresses, reopening %s%s, form read %d s" % (
                    n, "after %g s" % pause if pause else "at once", ", saying a login request" if say else "",
                    form_seconds)
                print("%s: %d of %d logins" % (what, ok, count), flush=True)
                if not enough(ok, count):
                    failed.append("%s: %d of %d" % (what, ok, count))
            self.end_crowd("%d addresses" % n, tries)
        self.assertEqual(failed, [])

    def test_a_player_gets_in_past_strangers_on_many_addresses_at_a_full_connection_limit(self):
        seed_accounts.seed(self.inst.data, [{"Player": "Walker", "Password": "secret"}])
        port = self.run_service(MaxWSConnections="32")
        failed = []
        for n, pause, say in strangers_table():
            self.crowd(port, b"/", n, pause, say)
            tries = 0
            for form_seconds, count in ((3, rounds(1)), (10, rounds(1))):
                r = subprocess.run(["node", os.path.join(HERE, "full_door.mjs"), str(port), "Walker", "secret",
                                    str(form_seconds * 1000), str(count)],
                                   cwd=HERE, capture_output=True, text=True, timeout=2 * service_e2e.HANG + count * (form_seconds + service_e2e.HANG))
                self.assertEqual(r.returncode, 0, r.stderr)
                got = json.loads(r.stdout.strip().splitlines()[-1])
                tries += count
                what = "%d addresses, reopening %s, form read %d s" % (
                    n, "after %g s" % pause if pause else "at once", form_seconds)
                print("%s: %d of %d logins %s" % (what, got["ok"], count, got["failures"]), flush=True)
                if not enough(got["ok"], count):
                    failed.append("%s: %d of %d %s" % (what, got["ok"], count, got["failures"]))
            self.end_crowd("%d addresses" % n, tries)
        self.assertEqual(failed, [])


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
