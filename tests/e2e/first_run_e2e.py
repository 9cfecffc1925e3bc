#!/usr/bin/env python3
"""The operator's first run, as scripts/run.sh does it on a fresh clone:
scripts/first_run_setup.py on an empty registry root and data folder, then
DVService started for real. The console address and the Administrator's
password that the set-up prints log a headless Chromium console in; a second
run of the set-up prints the console's address and no password, and the
first password still logs in after the restart, also from a phone, where
the console's text is readable upright and sideways (pictures into
$DV_SHOTS). A password given in
DV_ADMIN_PASSWORD is the one stored, and is not echoed; one given on a later
run is ignored, saying so. The printed addresses name LocalIP's first
address, else the machine. The API examples of the README and of
docs/api-commands.md run as written, in order, on the room the first run
sets up.

Usage: first_run_e2e.py PATH/TO/DVService
Each case has its own registry root and data folder in a temporary directory
and free loopback ports (tests/e2e/service_e2e.py); the browser is
tests/e2e/console_real.mjs.
"""
import hashlib
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

import api_client
import console_real_e2e
import seed_accounts
import service_e2e

HERE = os.path.dirname(os.path.abspath(__file__))
SETUP = os.path.join(HERE, "..", "..", "scripts", "first_run_setup.py")
# The System buttons, seen through their toolbar, that the status label lies over.
COVERED_BY_STATUS = """(() => {
  const tb = document.querySelector('.toolbar[data-toolbar="System"]');
  tb.scrollLeft = tb.scrollWidth;
  const t = tb.getBoundingClientRect(), l = document.getElementById('SystemStatus').getBoundingClientRect();
  let n = 0;
  for (const b of tb.querySelectorAll('.tool')) {
    const r = b.getBoundingClientRect(), left = Math.max(r.left, t.left), right = Math.min(r.right, t.right);
    if (right > left && right > l.left && left < l.right && r.top < l.bottom && l.top < r.bottom) n++;
  }
  return n;
})()"""
SHOTS = os.environ.get("DV_SHOTS") or os.path.join(tempfile.gettempdir(), "dv-console-shots")
CONSOLE_LINE = re.compile(r"^== console (http://\S+) , user Administrator(.*)$", re.M)


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest().upper()


def end_driver(b):
    if b.proc.poll() is None:
        b.proc.kill()
    b.proc.wait(30)
    b.proc.stdin.close()
    b.proc.stdout.close()


class FirstRun(unittest.TestCase):
    def setUp(self):
        os.makedirs(SHOTS, exist_ok=True)
        if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True)
        self.tmp = tempfile.mkdtemp(prefix="dv_first_run_")
        self.inst = service_e2e.Instance(self.tmp)
        self.proc = None
        self.browsers = []

    def tearDown(self):
        # A browser left open here is one whose step failed: it is ended, not
        # asked to close (it may be waiting on the page).
        for b in self.browsers:
            end_driver(b)
        if self.proc and self.proc.poll() is None:
            self.inst.stop(self.proc)
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def set_up(self, **env):
        r = subprocess.run([sys.executable, SETUP, service_e2e.DVSERVICE], env=dict(self.inst.env, **env),
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout

    def console_line(self, out, host="127.0.0.1"):
        """The console's address and the rest of its line; both printed
        addresses name the host the service is kept on (LocalIP)."""
        m = CONSOLE_LINE.search(out)
        self.assertIsNotNone(m, out)
        url = urllib.parse.urlsplit(m.group(1))
        self.assertEqual((url.netloc, url.path), ("%s:%s" % (host, self.inst.reg_value("HTTPPort")), "/admin"))
        self.assertIn("open http://%s/ , " % url.netloc, out)
        return url, m.group(2)

    def run_service(self):
        # The service reaches out to no public-address service from a test.
        self.inst.set_settings(AutoLookup="No")
        self.proc = self.inst.start()
        self.inst.wait_started(self.proc, names=("DV_Service", "DV_Log", "HTTP Listening", "DV_Timer"))

    def console_login(self, url, password, phone=None):
        """The console page at the printed address (on loopback, where the
        service listens), logged in with the password, on a desktop or on a
        phone's screen [width, height]. Answers the console's text size in
        screen pixels and how many System buttons the status label covers
        (the toolbar scrolled to its end)."""
        b = console_real_e2e.Browser(self.tmp)
        self.browsers.append(b)
        req = {"op": "open", "url": url.geturl(), "dir": b.dir}
        if phone:
            req["phone"] = phone
        b.ask(**req)
        b.login(password)
        b.wait(console_real_e2e.READY)
        size = b.eval("parseFloat(getComputedStyle(document.querySelector('#TabBar .tab') || "
                      "document.querySelector('#TabBar')).fontSize) * (window.visualViewport ? visualViewport.scale : 1)")
        covered = b.eval(COVERED_BY_STATUS)
        if phone:
            b.ask(op="shot", path=os.path.join(SHOTS, "console-%dx%d.png" % tuple(phone)))
        # the browser's own close, then the driver ended (it does not leave by itself)
        b.ask(op="close")
        end_driver(b)
        self.browsers.remove(b)
        return size, covered

    def test_the_printed_password_opens_the_console_and_a_second_run_keeps_it(self):
        out = self.set_up()
        self.assertIn("First run", out)
        url, rest = self.console_line(out)
        m = re.fullmatch(r", password ([A-Za-z0-9]{16}) \(shown only this once\)", rest)
        self.assertIsNotNone(m, rest)
        password = m.group(1)
        stored = self.inst.reg_value("AdminHash")
        self.assertRegex(stored, r"^[0-9A-F]{8}-[0-9A-F]{64}$")
        self.assertEqual(stored[9:], sha256_hex(sha256_hex(password + stored[:8])))
        self.assertNotIn(password, self.inst.log("EventLog").decode("utf-8", "replace"))

        self.run_service()
        self.console_login(url, password)
        self.assertEqual(self.inst.stop(self.proc), 0)
        after_login = self.inst.reg_value("AdminHash")

        out = self.set_up()
        self.assertNotIn("First run", out)
        url2, rest = self.console_line(out)
        self.assertEqual((url2, rest), (url, ""))
        self.assertNotIn(password, out)
        self.assertEqual(self.inst.reg_value("AdminHash"), after_login)

        self.run_service()
        self.assertEqual(self.console_login(url, password)[1], 0)
        # On a phone the console's text is readable upright as well as sideways,
        # and the status label leaves every System button in sight.
        for phone in ([390, 844], [844, 390]):
            size, covered = self.console_login(url, password, phone)
            self.assertGreaterEqual(size, 9, phone)
            self.assertEqual(covered, 0, phone)

    def test_a_password_from_the_environment_is_stored_and_not_echoed(self):
        given = "Tiny ÿ horse 7"
        out = self.set_up(DV_ADMIN_PASSWORD=given)
        _, rest = self.console_line(out)
        self.assertEqual(rest, ", password as given in DV_ADMIN_PASSWORD")
        self.assertNotIn(given, out)
        self.assertNotIn("shown only this once", out)
        stored = self.inst.reg_value("AdminHash")
        self.assertEqual(stored[9:], sha256_hex(sha256_hex(given + stored[:8])))
        # A later run with another password keeps the first one and says so.
        out = self.set_up(DV_ADMIN_PASSWORD="another one")
        _, rest = self.console_line(out)
        self.assertEqual(rest, "")
        self.assertIn("\n== DV_ADMIN_PASSWORD ignored: it sets the password at the first run only; change the "
                      "Administrator's password with DVManager's \"Administrator password\" field, then restart "
                      "the service\n", out)
        self.assertNotIn("another one", out)
        self.assertNotIn("shown only this once", out)
        self.assertEqual(self.inst.reg_value("AdminHash"), stored)

    def test_the_printed_addresses_use_local_ip_else_the_machine_name(self):
        self.set_up()
        try:
            socket.getaddrinfo(socket.gethostname(), None)
            named = socket.gethostname()
        except OSError:
            named = "127.0.0.1"
        for local, host in (("127.0.0.1", "127.0.0.1"), ("10.9.8.7\n127.0.0.1", "10.9.8.7"), ("::1", "[::1]"),
                            ("All", named)):
            self.inst.set_reg("LocalIP", local)
            out = self.set_up()
            self.assertNotIn("shown only this once", out)
            self.console_line(out, host)

    @staticmethod
    def api_examples():
        """The API examples as an operator copies them: the README's fenced
        block and the indented block atop docs/api-commands.md (its lines
        continued with a backslash); answers [(file, [command line])]."""
        root = os.path.join(HERE, "..", "..")
        with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
            block = f.read()
        block = block[block.index("**The HTTP API**"):]
        block = block[block.index("```") + 3:]
        readme = [l for l in block[:block.index("```")].splitlines() if l.strip()]
        with open(os.path.join(root, "docs", "api-commands.md"), encoding="utf-8") as f:
            text = f.read().replace("\\\n", " ")
        doc = []
        for l in text[text.index("\n    curl "):].splitlines()[1:]:
            if not l.startswith("    "):
                break
            doc.append(" ".join(l.split()))
        return [("README.md", readme), ("docs/api-commands.md", doc)]

    def test_the_api_examples_run_in_order_on_a_first_run_room(self):
        examples = self.api_examples()
        for name, lines in examples:
            self.assertTrue(lines and all(l.startswith("curl -s http://127.0.0.1/api ") for l in lines),
                            (name, lines))
        password = re.search(r" -d Password=(\S+) ", examples[0][1][0]).group(1)
        self.set_up()
        # What the README asks of the operator first: the API on, with its password.
        self.inst.set_settings(EnableAPI="Yes", APIHash=seed_accounts.password_hash(password))
        self.run_service()
        port = int(self.inst.reg_value("HTTPPort"))
        self.assertTrue(service_e2e.wait_for(
            lambda: api_client.call(port, "RingGamesList", password).reply.get("Result") == "Ok"))
        made = []
        for name, lines in examples:
            for line in lines:
                # As written, only on the test's port instead of 80.
                argv = shlex.split(line.replace("http://127.0.0.1/", "http://127.0.0.1:%d/" % port))
                r = subprocess.run(argv, capture_output=True, timeout=service_e2e.HANG)
                self.assertEqual(r.returncode, 0, (name, line, r.stderr))
                self.assertEqual(api_client.parse(r.stdout).get("Result"), "Ok", (name, line, r.stdout))
            made.append(re.search(r" -d Player=(\S+) ", lines[0]).group(1))
        # The accounts the examples made are the room's only ones, each paid once.
        reply = api_client.call(port, "AccountsList", password, Fields="Player,Balance", JSON="Yes").reply
        self.assertEqual(sorted(reply.get("Player") or []), sorted(made), reply)
        # The first run's starting 10000, and 500.
        self.assertEqual(reply.get("Balance"), [10500] * len(made), reply)

    def test_a_later_run_without_a_password_says_how_to_set_one(self):
        # A data folder made before the set-up gave the Administrator a password.
        self.inst.first_run()
        out = self.set_up()
        _, rest = self.console_line(out)
        self.assertIn("no password is set", rest)
        self.assertIsNone(self.inst.reg_value("AdminHash"))


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
