#!/usr/bin/env python3
"""End-to-end checks, against a real DVService, that the server's own files
stay its own:

- a game import takes only what its importer could set by hand: without the
  Add button nothing is imported; with it, a freeroll file's prize bonus and
  password keep their defaults, the creator is the importer and the house
  accounts are untouched;
- console files live in the data folder's Export folder only: the key, the
  logs and the histories are read by no import, downloaded by nobody but the
  Administrator, and no export lands in Graphics/, Audio/, the root or over
  the lock file; every refusal answers "Access denied" and leaves every file
  as it was;
- one server per data folder, even when its lock file was replaced or
  removed: the second start is refused before it touches a crash file;
- the files on disk are private (folders 0700, files 0600, the registry store
  too) after a first start under umask 022 and after an upgrade from 0755/0644
  files, and a crash's download snapshot is gone after the next start;
- the operator's own files in a shared data folder keep their modes across
  starts, while the stores, the lock file and the folder are made private.

Usage: admin_private_files_e2e.py PATH/TO/DVService
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

import service_e2e
import seed_accounts
from admin_e2e import AdminService, OneService, PASSWORD, npm_ready
from admin_files_e2e import msg, run

HERE = os.path.dirname(os.path.abspath(__file__))
KEY_TEXT = b"-----BEGIN PRIVATE KEY-----\r\nc2VjcmV0\r\n-----END PRIVATE KEY-----\r\n"


def tree(root):
    """Every file and folder below root (root included): path -> lstat."""
    out = {root: os.lstat(root)}
    for folder, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(folder, n)
            out[p] = os.lstat(p)
    return out


def contents(root, skip=("Logs",)):
    """The bytes of every file below root but the logs (which grow) and the
    stores (which the running server writes): path -> bytes."""
    out = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in skip]
        for n in files:
            if ".db" in n:
                continue
            with open(os.path.join(folder, n), "rb") as f:
                out[os.path.join(folder, n)] = f.read()
    return out


def names(root):
    """The files and folders below root but the logs and the stores' files
    (the running server writes both)."""
    return {p for p in tree(root) if "/Logs/" not in p and ".db" not in os.path.basename(p)}


class Files(OneService):
    def setUp(self):
        npm_ready()
        self.tmp = tempfile.mkdtemp(prefix="dv_private_")
        self.svc = AdminService(self.tmp)
        self.data = self.svc.inst.data
        # The help desk's tournament profiles: Import and Export with the
        # data folder, one without the Add button, one with it; neither
        # writes the prize bonus, the password or the start.
        base = {"trnyImportButton": "ReadWrite", "trnyExportButton": "ReadWrite", "sysDataFolder": "ReadOnly",
                "sysDownload": "ReadOnly", "trnyGameID": "ReadWrite", "trnyDescription": "ReadWrite"}
        profiles = {"NoAdd": base, "Adder": dict(base, trnyAddButton="ReadWrite")}
        for name, rights in profiles.items():
            service_e2e.sqlite(seed_accounts.accounts_db(self.data), "INSERT INTO Admin (Name, Value) VALUES ('%s', '%s');"
                               % (name, json.dumps(rights)))
        seed_accounts.seed(self.data, [{"Player": "Desk", "Password": "pw1", "AdminProfile": "NoAdd"},
                                       {"Player": "Desk2", "Password": "pw2", "AdminProfile": "Adder"}])
        with open(self.data + "SSL/server.key", "wb") as f:
            f.write(KEY_TEXT)
        with open(self.data + "HandHistory/HH2026-01-01 R1.txt", "wb") as f:
            f.write(b"\xef\xbb\xbfHand #1\r\n")
        self.svc.start()
        self.ws = self.svc.port("WSPort")

    def download(self, folder, name):
        """The bytes of the Administrator's download of folder + name, fetched
        while his console is still open (a link lives as long as its console)."""
        p = subprocess.Popen(["node", os.path.join(HERE, "admin_system_steps.mjs"), "saveDuringDownload",
                              json.dumps(dict(wsPort=self.ws, password=PASSWORD, data=folder, name=name))],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            d = json.loads(p.stdout.readline() or "null") or self.fail(p.stderr.read())
            got = subprocess.run(["curl", "-sS", "http://127.0.0.1:%d/%s" % (self.svc.port("HTTPPort"), d["HRef"])],
                                 capture_output=True, timeout=2 * service_e2e.HANG)
            p.stdin.write("\n")
            p.stdin.flush()
            p.stdout.readline()
        finally:
            if p.poll() is None:
                p.kill()
            p.communicate()
        self.assertEqual(got.returncode, 0, got.stderr)
        return got.stdout

    def house(self):
        return seed_accounts.query(self.data, "SELECT Name, Value FROM House ORDER BY Name")

    def test_freeroll_import_takes_only_the_importers_rights(self):
        record = {"GameID": "Freeroll", "Description": "Free money", "PrizeBonus": "5000", "AutoStart": "Yes",
                  "Password": "secret", "Creator": "Administrator", "BuyIn": "0", "EntryFee": "0"}
        with open(self.data + "Export/free.txt", "wb") as f:
            f.write(b'\xef\xbb\xbf{"FileType":"TournamentSettings","Version":"7.19"}\r\n'
                    + json.dumps(record).encode() + b"\r\n")
        house = self.house()
        imp = ({"Command": "TournamentsImport", "File": self.data + "Export/free.txt"}, ["AdminMessage"])
        r = run(self.ws, [imp], "Desk", "pw1")
        self.assertEqual(msg(r[0][0]), "You do not have write access to the Add feature")
        r = run(self.ws, [imp, ({"Command": "TournamentsInit"}, ["TournamentsInit"])], "Desk2", "pw2")
        self.assertEqual(msg(r[0][0]), "Tournaments imported: 1")
        rows = service_e2e.sqlite(self.data + "Tournaments.db", "SELECT GameID, Settings FROM Games").strip()
        self.assertTrue(rows.startswith("Freeroll|"), rows)
        stored = json.loads(rows.split("|", 1)[1])
        self.assertEqual(stored["Creator"], "Desk2")
        self.assertEqual(stored["Description"], "Free money")
        self.assertEqual(Decimal(stored["PrizeBonus"]), 0)
        self.assertEqual(stored["Password"], "")
        self.assertEqual(self.house(), house)

    def test_server_files_go_to_nobody_but_the_administrators_download(self):
        data = self.data
        error_log = sorted(n for n in os.listdir(data + "Logs") if n.startswith("ErrorLog") or n.startswith("EventLog"))
        self.assertTrue(error_log)
        log = data + "Logs/" + error_log[-1]
        before = contents(data)
        names_before = names(data)
        refused_reads = [data + "SSL/server.key", log, data + "HandHistory/HH2026-01-01 R1.txt", data + "System.db",
                         data + "DVService.lock", data + "Export/../SSL/server.key"]
        refused_writes = [data + "Graphics/x.png", data + "Audio/x.mp3", data + "new.txt", data + "DVService.lock",
                          data + "SSL/server.key", data + "WebRoot/index.html", data + "Export/../Audio/y.mp3"]
        commands = [({"Command": "PayoutImport", "File": f}, ["AdminMessage"]) for f in refused_reads]
        commands += [({"Command": "PayoutExport", "File": f, "Overwrite": "Yes", "Payout": "1, 100.00"},
                      ["AdminMessage"]) for f in refused_writes]
        downloads = [("SSL/", "server.key"), ("Logs/", error_log[-1]), ("HandHistory/", "HH2026-01-01 R1.txt"),
                     ("", "Accounts.db")]
        commands += [({"Command": "SystemBrowseDownload", "Path": data + p, "Name": n}, ["AdminMessage"])
                     for p, n in downloads]
        expected = ["Access denied"] * len(commands)
        for who in (("Desk", "pw1"), (None, None)):
            with self.subTest(user=who[0] or "Administrator"):
                # The Administrator downloads what he likes; reads and writes
                # are refused to him as to everyone.
                cmds = commands if who[0] else commands[:-len(downloads)]
                r = run(self.ws, cmds, *who)
                self.assertEqual([msg(x[0]) for x in r], expected[:len(cmds)])
        self.assertEqual(contents(data), before)
        self.assertEqual(names(data), names_before)

        # The Export folder is the console's: written, read back, downloaded.
        out = data + "Export/pay.txt"
        r = run(self.ws, [({"Command": "PayoutExport", "File": out, "Payout": "1, 100.00"}, ["AdminMessage"]),
                          ({"Command": "PayoutImport", "File": out}, ["PayoutImport", "AdminMessage"]),
                          ({"Command": "SystemBrowseDownload", "Path": data + "Export/", "Name": "pay.txt"},
                           ["SystemBrowseDownload"])], "Desk", "pw1")
        self.assertEqual(msg(r[0][0]), "Payouts saved to " + out)
        self.assertEqual(r[1][0]["Payout"], "1, 100.00")
        self.assertEqual(r[2][0]["Name"], "pay.txt")
        self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o600)
        # The Administrator's downloads of the key and a store.
        self.assertEqual(self.download(data + "SSL/", "server.key"), KEY_TEXT)
        store = self.download(data, "Accounts.db")
        self.assertTrue(store.startswith(b"SQLite format 3\0"), store[:16])
        # The store's copy was made in the data folder's private folder, not
        # in the system's temporary folder, and removed once sent.
        self.assertTrue(service_e2e.wait_for(lambda: not os.listdir(data + "Snapshots")))
        self.assertEqual(stat.S_IMODE(os.stat(data + "Snapshots").st_mode), 0o700)


class Instance(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_private_inst_")
        self.inst = service_e2e.Instance(self.tmp)
        self.umask = os.umask(0o022)

    def tearDown(self):
        os.umask(self.umask)
        self.inst.cleanup()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def assertPrivate(self):
        for root in (self.inst.data.rstrip("/"), self.inst.reg):
            for path, st in tree(root).items():
                if stat.S_ISLNK(st.st_mode):
                    continue
                want = 0o700 if stat.S_ISDIR(st.st_mode) else 0o600
                self.assertEqual(oct(stat.S_IMODE(st.st_mode)), oct(want), path)

    def test_files_are_private_after_a_first_start_and_an_upgrade(self):
        inst = self.inst
        p = inst.start()
        inst.wait_started(p)
        # Every kind of file the server makes: the stores, their journals,
        # the logs, the lock file.
        self.assertTrue(service_e2e.wait_for(lambda: os.listdir(inst.data + "Logs")))
        self.assertPrivate()
        self.assertEqual(inst.stop(p), 0)
        self.assertPrivate()

        # An install of a release that left its files open to all, with a
        # download snapshot a crash left behind.
        os.makedirs(inst.data + "Snapshots")
        with open(inst.data + "Snapshots/download_ABCDEF", "wb") as f:
            f.write(b"every password hash")
        with open(inst.data + "SSL/server.key", "wb") as f:
            f.write(KEY_TEXT)
        for root in (inst.data.rstrip("/"), inst.reg):
            for path, st in tree(root).items():
                os.chmod(path, 0o755 if stat.S_ISDIR(st.st_mode) else 0o644)
        p = inst.start()
        inst.wait_started(p)
        self.assertFalse(os.path.exists(inst.data + "Snapshots/download_ABCDEF"))
        self.assertPrivate()
        self.assertEqual(inst.stop(p), 0)

    def test_the_operators_own_files_in_the_data_folder_keep_their_modes(self):
        inst = self.inst
        data = inst.data
        # A data folder that is a shared place: the operator's own files and
        # folders beside what the server will make.
        own = {data + "notes.txt": 0o644, data + "run.sh": 0o755, data + "Photos": 0o775,
               data + "Photos/2026": 0o755, data + "Photos/2026/a.jpg": 0o664, data + "Accounts.db.bak": 0o644}
        os.makedirs(data + "Photos/2026", exist_ok=True)
        for path, mode in own.items():
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(b"mine")
            os.chmod(path, mode)
        for round in range(2):
            p = inst.start()
            inst.wait_started(p)
            stores = [n for n in os.listdir(data) if n.endswith(".db")]
            self.assertIn("System.db", stores)
            for path, mode in own.items():
                self.assertEqual(oct(stat.S_IMODE(os.lstat(path).st_mode)), oct(mode), path)
            self.assertEqual(oct(stat.S_IMODE(os.lstat(data).st_mode)), oct(0o700))
            for name in stores + ["DVService.lock"]:
                self.assertEqual(oct(stat.S_IMODE(os.lstat(data + name).st_mode)), oct(0o600), name)
            self.assertEqual(inst.stop(p), 0)
            # An upgrade from a release that left the stores open to all.
            for name in stores:
                os.chmod(data + name, 0o644)
            os.chmod(data, 0o755)

    def test_a_replaced_or_removed_lock_file_keeps_the_folder_taken(self):
        inst = self.inst
        p = inst.start()
        inst.wait_started(p)
        # A crash file of a table, as a running server leaves it.
        crash = inst.data + "CrashProtect/Ring Probe.dat"
        with open(crash, "wb") as f:
            f.write(b"Player=Ann\r\nChips=200\r\n")
        os.chmod(crash, 0o600)
        mtime = os.stat(crash).st_mtime_ns
        lock = inst.data + "DVService.lock"

        def replaced():
            with open(lock + ".new", "wb") as f:
                f.write(b"0")
            os.replace(lock + ".new", lock)

        for change in (replaced, lambda: os.remove(lock)):
            change()
            second = inst.start()
            try:
                second.wait(timeout=service_e2e.HANG)
            except subprocess.TimeoutExpired:
                second.kill()
                second.wait(10)
                self.fail("a second DVService ran on the data folder in use")
            self.assertNotEqual(second.returncode, 0)
            self.assertIn(b"is in use by another DVService", inst.stderr_text())
            with open(crash, "rb") as f:
                self.assertEqual(f.read(), b"Player=Ann\r\nChips=200\r\n")
            self.assertEqual(os.stat(crash).st_mtime_ns, mtime)
        self.assertEqual(p.poll(), None)
        self.assertEqual(inst.stop(p), 0)


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
