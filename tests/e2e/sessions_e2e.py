#!/usr/bin/env python3
"""Player sessions end to end: DVService with the game server auto-started,
talked to by the npm `ws` client through tests/e2e/player_protocol.mjs:
MaxSessions 1 refuses a second Session with close code 4003; a session that
gets nothing else receives {"Command":"Ping","Pong":"No"} after 20 s and not
before; a lobby-chat flood fills a player's queue at 500, drops the rest and
keeps texts again as the queue sends.

Usage: sessions_e2e.py PATH/TO/DVService
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import seed_accounts  # noqa: E402
import service_e2e  # noqa: E402


def node(case, port):
    if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
    return subprocess.run(["node", os.path.join(HERE, "sessions_e2e.mjs"), case, str(port)],
                          capture_output=True, text=True, timeout=240)


class SessionsE2E(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_sessions_")
        self.inst = service_e2e.Instance(self.tmp)
        self.inst.first_run()
        self.proc = None

    def tearDown(self):
        try:
            if self.proc is not None and self.proc.poll() is None:
                # A clean stop: sessions dropped, threads joined, nothing leaked.
                self.assertEqual(self.inst.stop(self.proc), 0, self.inst.stderr_text()[-3000:])
        finally:
            self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_service(self, **settings):
        base = dict(AutoStart="Yes", AutoLookup="No", SiteName="Sessions E2E", SitePassword="",
                    SameOriginPolicy="No")
        base.update(settings)
        self.inst.set_settings(**base)
        self.proc = self.inst.start()
        self.inst.wait_started(self.proc, names=("DV_Service", "DV_Log", "DV_Timer", "DV_GameList", "DV_Logins"))
        return int(self.inst.reg_value("WSPort"))

    def test_max_sessions_refuses_with_4003(self):
        port = self.run_service(MaxSessions="1")
        r = node("maxsessions", port)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)

    def test_queue_holds_500_and_drops_the_rest(self):
        rows = [{"Player": name, "Password": "secret"} for name in ["Victim"] + ["S%d" % k for k in range(1, 9)]]
        seed_accounts.seed(self.inst.data, rows)
        port = self.run_service(LobbyChat="Yes", ChatFloodMax="0", MaxWSConnectionsIP="0", LobbyChatSave="No")
        r = node("queue", port)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        print(r.stdout.strip())

    def test_ping_after_twenty_seconds_of_silence(self):
        port = self.run_service()
        r = node("ping", port)
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        print(r.stdout.strip())


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
