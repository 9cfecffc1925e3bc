#!/usr/bin/env python3
"""End-to-end checks of the DVService program itself: start-up, the folder
tree and stores, thread names, the game server's auto start and its refusal,
ManualStart, the directory listing's posts, the public-address look-up that
fails, a System.db of another version, a second server on the same data
folder, the registration switches, and a clean exit on SIGTERM.

Usage: service_e2e.py PATH/TO/DVService
Each case runs the real program with its own registry root (DV_REGISTRY_ROOT)
and data folder in a temporary directory, on free loopback ports; the
directory service and the public-address endpoint are a local python3 HTTP
server. Everything started is stopped, and the directory is removed.
"""
import os
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import shutil

DVSERVICE = None
SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "http_client",
                    "tests", "support", "http_sink.py")
KEY = os.path.join("Software", "Quennel", "Dorvik 7")
BOM = b"\xef\xbb\xbf"


# The deadline of every wait on an event: only a hang reaches it (a
# sanitized service on two busy cores answers late, never minutes late).
# A wait ends on its event; none of them is a measure of speed.
HANG = 300.0
PORT_CLAIMS = os.path.join(tempfile.gettempdir(), "dv-e2e-ports")
PORT_CLAIM_SECONDS = 3 * 3600


def claim_port(port):
    """Whether this process may use the port: a claim is never released, it
    expires after PORT_CLAIM_SECONDS, so no two tests started within that
    time share a port, across the suites ctest runs side by side. A free port
    stays free only until its service binds it, and a service that stops for
    a restart leaves it unbound for a moment: another suite picking it then
    would start its own server there, and the two tests would talk to each
    other's servers."""
    os.makedirs(PORT_CLAIMS, exist_ok=True)
    path = os.path.join(PORT_CLAIMS, str(port))
    try:
        if time.time() - os.stat(path).st_mtime > PORT_CLAIM_SECONDS:
            os.unlink(path)
    except OSError:
        pass
    try:
        os.close(os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644))
        return True
    except FileExistsError:
        return False


def free_port():
    # The service binds the port only later, so a port the kernel hands out
    # (port 0) could meanwhile go to another test's listener or outgoing
    # connection, from the ephemeral range. Ports below that range are only
    # ever taken by name, so a random free one there that this test claimed
    # stays ours.
    import random
    for _ in range(500):
        port = random.randint(20000, 32000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        if claim_port(port):
            return port
    raise AssertionError("no free port below the ephemeral range")


def sqlite(path, sql):
    """Runs the sqlite3 tool on a store of the running service. Its writer
    may hold the file a moment, so the tool waits for the lock rather than
    failing on it."""
    r = subprocess.run(["sqlite3", "-cmd", ".timeout %d" % (HANG * 1000), path], input=sql, capture_output=True,
                       text=True, timeout=HANG)
    if r.returncode != 0:
        raise AssertionError("sqlite3 failed: " + r.stderr)
    return r.stdout


def wait_for(pred, timeout=HANG, step=0.05):
    """Polls pred until it is true or the deadline passes; answers its last
    value. The deadline is only for a hang (disk writes and a thread's
    periodic pass come late on a loaded machine): a true value ends the
    wait at once."""
    end = time.time() + timeout
    while time.time() < end:
        value = pred()
        if value:
            return value
        time.sleep(step)
    return pred()


class Sink:
    """The local HTTP server: records POSTs, answers GETs with a fixed body."""

    def __init__(self, tmp, get_body="not an address"):
        self.record = os.path.join(tmp, "sink.txt")
        self.proc = subprocess.Popen([sys.executable, SINK, self.record, "--get-body", get_body],
                                     stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def requests(self):
        """The requests recorded so far. The sink may be writing one while
        this reads: only those whose end mark is written are taken."""
        out, current = [], None
        if not os.path.exists(self.record):
            return out
        with open(self.record, encoding="utf-8") as f:
            for line in f:
                if not line.endswith("\n"):
                    break
                cols = line.rstrip("\n").split("\t")
                if cols[0] == "R":
                    current = {"method": cols[1], "path": cols[2], "agent": cols[3], "fields": []}
                elif cols[0] == "F" and current:
                    current["fields"].append((cols[1], cols[2] if len(cols) > 2 else ""))
                elif cols[0] == "E" and current:
                    out.append(current)
                    current = None
        return out

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Instance:
    """One registry root and data folder, and the DVService processes run on them."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.reg = os.path.join(tmp, "registry")
        self.data = os.path.join(tmp, "data") + "/"
        # A host restart asked of a test's service is only recorded.
        self.reboot_record = os.path.join(tmp, "reboot_record.txt")
        self.env = dict(os.environ, DV_REGISTRY_ROOT=self.reg, TZ="UTC",
                        ASAN_OPTIONS="detect_leaks=1", DV_REBOOT_RECORD=self.reboot_record)
        self.set_reg("DataFolder", self.data)
        for name in ("HTTPPort", "WSPort", "HTTPSPort", "WSSPort"):
            self.set_reg(name, str(free_port()))
        self.set_reg("LocalIP", "127.0.0.1")
        self.procs = []

    def set_reg(self, name, value):
        os.makedirs(os.path.join(self.reg, KEY), exist_ok=True)
        with open(os.path.join(self.reg, KEY, name), "w", encoding="utf-8") as f:
            f.write(value)

    def reg_value(self, name):
        path = os.path.join(self.reg, KEY, name)
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            return f.read()

    def start(self, *args, env=None):
        # A foreground service writes every log line to stderr as well; a
        # pipe nobody reads would fill and stall it, so stderr goes to a file.
        self.stderr_path = os.path.join(self.tmp, "stderr-%d.txt" % len(self.procs))
        err = open(self.stderr_path, "wb")
        p = subprocess.Popen([DVSERVICE, *args], env=dict(self.env, **(env or {})),
                             stdout=subprocess.PIPE, stderr=err)
        err.close()
        self.procs.append(p)
        return p

    def stderr_text(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def run(self, *args, timeout=HANG):
        return subprocess.run([DVSERVICE, *args], env=self.env, capture_output=True, timeout=timeout)

    def threads(self, p):
        names = []
        for tid in os.listdir("/proc/%d/task" % p.pid):
            try:
                with open("/proc/%d/task/%s/comm" % (p.pid, tid)) as f:
                    names.append(f.read().strip())
            except OSError:
                pass
        return names

    def wait_started(self, p, names=("DV_Service", "DV_Log", "DV_GUI", "DV_AdminTimer")):
        # A busy machine can take long to start a sanitized build: the
        # deadline is a hang's; an exit ends the wait at once.
        ok = wait_for(lambda: p.poll() is not None or all(n in self.threads(p) for n in names)) and p.poll() is None
        if not ok:
            out, err = p.communicate(timeout=HANG) if p.poll() is not None else (b"", b"")
            raise AssertionError("DVService did not start: %r %r threads %r errors %r"
                                 % (out, err, self.threads(p) if p.poll() is None else [],
                                    self.log("ErrorLog")))

    def stop(self, p, timeout=HANG):
        p.send_signal(signal.SIGTERM)
        return p.wait(timeout)

    def log(self, kind):
        folder = os.path.join(self.data, "Logs")
        if not os.path.isdir(folder):
            return b""
        out = b""
        for n in sorted(os.listdir(folder)):
            if n.startswith(kind):
                with open(os.path.join(folder, n), "rb") as f:
                    out += f.read()
        return out

    def set_settings(self, **values):
        db = sqlite3.connect(os.path.join(self.data, "System.db"))
        with db:
            for k, v in values.items():
                db.execute("REPLACE INTO Settings (Property, Value) VALUES (?, ?)", (k, v))
        db.close()

    def setting(self, key):
        db = sqlite3.connect(os.path.join(self.data, "System.db"))
        row = db.execute("SELECT Value FROM Settings WHERE Property = ?", (key,)).fetchone()
        db.close()
        return row[0] if row else None

    def first_run(self):
        """Starts and stops once, so System.db exists with every default."""
        p = self.start()
        self.wait_started(p)
        assert self.stop(p) == 0

    def cleanup(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(10)
            for s in (p.stdout, p.stderr):
                if s:
                    s.close()


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_e2e_")
        self.inst = Instance(self.tmp)
        self.sink = None

    def tearDown(self):
        self.inst.cleanup()
        if self.sink:
            self.sink.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_fresh_start_folder_tree_stores_threads_and_clean_exit(self):
        inst = self.inst
        os.remove(os.path.join(inst.reg, KEY, "DataFolder"))  # written back with the default...
        inst.set_reg("DataFolder", inst.data.rstrip("/"))     # ...or used with a slash added
        p = inst.start()
        # The player-data writer starts once the stores before it are open.
        inst.wait_started(p, names=("DV_Service", "DV_Log", "DV_GUI", "DV_AdminTimer", "DV_PlayerData",
                                    "HTTP Listening", "WS Listening #1"))
        for sub in ("Audio", "CrashProtect", "Export", "Graphics", "HandHistory", "Logs", "SSL",
                    "TourneyResults", "WebRoot"):
            self.assertTrue(os.path.isdir(inst.data + sub), sub)
        for db in ("System.db", "Language.db", "EMailLists.db", "Blacklist.db", "PlayerData.db", "RingGames.db"):
            self.assertTrue(os.path.isfile(inst.data + db), db)
        self.assertNotIn("DV_Timer", inst.threads(p))  # AutoStart is off by default
        # The listeners run with the service; the kernel keeps 15 bytes of a name.
        code = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                               "http://127.0.0.1:%s/" % inst.reg_value("HTTPPort")],
                              capture_output=True, text=True).stdout
        self.assertEqual(code, "503")  # the game server is stopped
        self.assertEqual(inst.reg_value("DataFolder"), inst.data.rstrip("/"))
        self.assertEqual(os.path.realpath(inst.reg_value("ProgramPath")), os.path.realpath(DVSERVICE))
        start = time.time()
        self.assertEqual(inst.stop(p), 0)
        self.assertLess(time.time() - start, 30)  # a deadline for a loaded machine, not a speed check
        self.assertEqual(inst.setting("AutoStart"), "No")
        db = sqlite3.connect(inst.data + "System.db")
        self.assertEqual(db.execute("SELECT Value FROM Meta WHERE Name='Version'").fetchone()[0], "7.00")
        self.assertEqual(db.execute("SELECT COUNT(*) FROM Settings").fetchone()[0], 262)
        db.close()

    def test_fresh_install_with_autostart_logs_the_refusal(self):
        inst = self.inst
        inst.first_run()
        inst.set_settings(AutoStart="Yes")
        p = inst.start()
        inst.wait_started(p)
        self.assertTrue(wait_for(lambda: b"Autostart error: Site name must be from 1 to 50 characters"
                                 in inst.log("ErrorLog")))
        self.assertEqual(inst.stop(p), 0)
        self.assertTrue(inst.log("ErrorLog").startswith(BOM))
        self.assertNotIn(b"Game server started", inst.log("EventLog"))

    def test_auto_start_listing_lookup_and_stop(self):
        inst = self.inst
        self.sink = Sink(self.tmp)
        inst.first_run()
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site", SiteDescription="A test & more",
                          DirListing="Yes", AutoLookup="Yes", InternetURL="192.0.2.10")
        env = {"DV_DIRECTORY_URL": self.sink.url("/directory"), "DV_LOOKUP_URL": self.sink.url("/ip")}
        p = inst.start(env=env)
        inst.wait_started(p, names=("DV_Service", "DV_Log", "DV_GUI", "DV_AdminTimer", "DV_Timer"))
        code = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                               "http://127.0.0.1:%s/" % inst.reg_value("HTTPPort")],
                              capture_output=True, text=True).stdout
        self.assertEqual(code, "200")  # the client page, now that the game server runs
        online = wait_for(lambda: [r for r in self.sink.requests() if r["method"] == "POST"])
        self.assertTrue(online)
        fields = online[0]["fields"]
        self.assertEqual([n for n, _ in fields],
                         ["Command", "URL", "TType", "Log", "Max", "PW", "Server", "SiteInfo", "SiteName",
                          "Status", "URLEnc", "URLSalt", "URLCRC", "Version"])
        values = dict(fields)
        self.assertEqual(values["Command"], "SetServer")
        self.assertEqual(values["SiteName"], "E2E Site")
        self.assertEqual(values["SiteInfo"], "A test & more")
        self.assertEqual(values["Status"], "Online")
        self.assertEqual(values["PW"], "No")
        self.assertEqual(values["TType"], "")
        self.assertEqual(values["Version"], "7.19")
        self.assertEqual(online[0]["agent"], "Mozilla/5.0 (compatible; DV Server)")
        # The look-up answered no address: InternetURL stays as it was.
        self.assertTrue(any(r["method"] == "GET" for r in self.sink.requests()))
        self.assertEqual(inst.stop(p), 0)
        self.assertEqual(inst.setting("InternetURL"), "192.0.2.10")
        posts = [r for r in self.sink.requests() if r["method"] == "POST"]
        self.assertEqual(dict(posts[-1]["fields"]),
                         {"Command": "SetServer", "URL": values["URL"], "Status": "Offline", "Version": "7.19"})
        self.assertEqual([n for n, _ in posts[-1]["fields"]], ["Command", "URL", "Status", "Version"])
        events, errors = inst.log("EventLog"), inst.log("ErrorLog")
        self.assertTrue(events.startswith(BOM))
        self.assertTrue(errors.startswith(BOM))
        self.assertIn(b"Game server started", events)
        self.assertIn(b"Game server stopped", events)
        self.assertLess(events.index(b"Game server started"), events.index(b"Game server stopped"))

    def test_the_open_file_limit_follows_the_system_log_switch(self):
        inst = self.inst
        inst.first_run()
        for switch, kept in (("No", False), ("Yes", True)):
            shutil.rmtree(os.path.join(inst.data, "Logs"), ignore_errors=True)
            inst.set_settings(LogSystem=switch)
            p = inst.start("ManualStart")
            inst.wait_started(p)
            self.assertEqual(inst.stop(p), 0)
            self.assertEqual(b"Open file limit: " in inst.log("EventLog"), kept, switch)

    def test_manual_start_starts_nothing(self):
        inst = self.inst
        inst.first_run()
        inst.set_settings(AutoStart="Yes", SiteName="E2E Site")
        p = inst.start("ManualStart")
        inst.wait_started(p)
        time.sleep(1.5)
        self.assertNotIn("DV_Timer", inst.threads(p))
        self.assertEqual(inst.stop(p), 0)
        self.assertNotIn(b"Game server started", inst.log("EventLog"))
        # Another letter case is not the switch: the game server starts.
        p = inst.start("manualstart")
        inst.wait_started(p, names=("DV_Service", "DV_Timer"))
        self.assertEqual(inst.stop(p), 0)
        self.assertIn(b"Game server started", inst.log("EventLog"))

    def test_system_db_of_another_version_ends_the_start(self):
        inst = self.inst
        os.makedirs(inst.data, exist_ok=True)
        db = sqlite3.connect(inst.data + "System.db")
        db.execute("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)")
        db.execute("INSERT INTO Meta VALUES ('Version', '6.00')")
        db.commit()
        db.close()
        r = inst.run()
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"Unexpected System.db version found: 6.00", r.stderr)
        self.assertIn(b"Unexpected System.db version found: 6.00", inst.log("ErrorLog"))

    def test_second_server_on_the_same_data_folder_fails(self):
        inst = self.inst
        p = inst.start()
        inst.wait_started(p)
        r = inst.run()
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"is in use by another DVService", r.stderr)
        self.assertEqual(p.poll(), None)
        self.assertEqual(inst.stop(p), 0)

    def test_install_and_uninstall_switches(self):
        inst = self.inst
        service_key = os.path.join(inst.reg, "SYSTEM", "CurrentControlSet", "Services", "Dorvik7")
        self.assertEqual(inst.run("/INSTALL", "/SILENT").returncode, 0)
        self.assertTrue(os.path.isdir(service_key))
        self.assertEqual(inst.run("/UNINSTALL", "/SILENT").returncode, 0)
        self.assertFalse(os.path.exists(service_key))


def run_tests(module):
    """unittest.main for a suite, or, with DV_SHARD="i/n" in the environment,
    every n-th of its tests (by id) from the i-th: the test command runs the
    shards of a long suite side by side."""
    shard = os.environ.get("DV_SHARD", "")
    if not shard:
        unittest.main(module=module, verbosity=2)
        return
    index, count = (int(x) for x in shard.split("/"))

    def flat(suite):
        for t in suite:
            yield from (flat(t) if isinstance(t, unittest.TestSuite) else [t])

    every = sorted(flat(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[module])), key=lambda t: t.id())
    mine = unittest.TestSuite(t for k, t in enumerate(every) if k % count == index)
    sys.exit(0 if unittest.TextTestRunner(verbosity=2).run(mine).wasSuccessful() else 1)


if __name__ == "__main__":
    DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
