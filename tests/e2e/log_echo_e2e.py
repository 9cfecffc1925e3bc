#!/usr/bin/env python3
"""A terminal that does not read stops nobody, against a real DVService: the
service runs in the foreground with its stderr a pipe that nobody reads (a
terminal stopped with Ctrl-S, a dropped SSH session). A thousand players
open a Session and leave, each logging a line on accepting and one on
leaving, far more than the pipe holds: every Session is answered within a
generous deadline, the service stops cleanly, and its event log file holds
every line.

Usage: log_echo_e2e.py PATH/TO/DVService
"""
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import service_e2e  # noqa: E402

SESSIONS = 1000

# Each client opens a Session, waits for its answer (the client's own
# deadline is generous: a loaded machine answers late, a stalled one never)
# and closes, not waiting for the close to complete.
CLIENT = """
import { PlayerClient } from '%s';
const port = Number(process.argv[1]);
for (let i = 0; i < %d; i += 1) {
  const c = await PlayerClient.open(port);
  try { await c.session({ pc: 'echo-' + i }); } catch (e) { console.error('session ' + i + ': ' + e.message); process.exit(1); }
  c.close();
}
console.log('ok');
"""


class LogEchoE2E(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_echo_")
        self.inst = service_e2e.Instance(self.tmp)
        self.inst.first_run()

    def tearDown(self):
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_a_pipe_nobody_reads_stops_no_session_and_loses_no_file_line(self):
        self.inst.set_settings(AutoStart="Yes", AutoLookup="No", SiteName="Echo E2E", SitePassword="",
                               SameOriginPolicy="No", LogConnect="Yes", MaxSessions="5000")
        proc = subprocess.Popen([service_e2e.DVSERVICE], env=self.inst.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.inst.procs.append(proc)
        self.inst.wait_started(proc, names=("DV_Service", "DV_Log", "DV_Timer", "DV_GameList", "DV_Logins"))
        port = int(self.inst.reg_value("WSPort"))

        if not os.path.isdir(os.path.join(HERE, "node_modules", "ws")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
        script = CLIENT % ("file://" + os.path.join(HERE, "player_protocol.mjs"), SESSIONS)
        r = subprocess.run(["node", "--input-type=module", "-e", script, str(port)], cwd=HERE,
                           capture_output=True, text=True, timeout=600)
        # The premise: the pipe is full, nobody having read it.
        waiting = struct.unpack("i", fcntl.ioctl(proc.stderr.fileno(), termios.FIONREAD, b"\0\0\0\0"))[0]
        self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
        self.assertGreaterEqual(waiting, 60000, "the log did not fill the pipe; the test proves nothing")

        proc.terminate()
        self.assertEqual(proc.wait(120), 0)
        events = self.inst.log("EventLog").decode("utf-8", "replace")
        for i in range(SESSIONS):
            self.assertIn(", PC echo-%d\r\n" % i, events)
        self.assertEqual(events.count(" accepted from IP "), SESSIONS)
        self.assertGreaterEqual(events.count(" disconnects session "), SESSIONS)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
