#!/usr/bin/env python3
"""The first-run set-up of a Dorvik 7 server, as an operator would do it by
hand: on a data folder without System.db, run DVService once with
"ManualStart" so it creates its stores on their defaults, stop it, then write
the site's first settings, one auto-start ring table of each family and one
auto-start sit-and-go tournament into the stopped service's files. A data folder that has System.db is left as it
is. Either way, print where to open the server.

Usage: first_run_setup.py PATH/TO/DVService
The registry root and the data folder are found as DVService finds them
(DV_REGISTRY_ROOT, else the default place; the registry's DataFolder, else the
default data folder).
"""
import json
import os
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import seed_ring_games  # noqa: E402

KEY = os.path.join("Software", "Quennel", "Dorvik 7")
SETTINGS = {"SiteName": "Dorvik 7", "AutoStart": "Yes", "BalanceStarting": "10000"}


def registry_root():
    root = os.environ.get("DV_REGISTRY_ROOT")
    if root:
        return root
    if os.geteuid() == 0:
        return "/var/lib/dorvik7/registry"
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "dorvik7", "registry")


def reg_value(name, default=None):
    try:
        with open(os.path.join(registry_root(), KEY, name), encoding="utf-8") as f:
            return f.read()
    except OSError:
        return default


def data_folder():
    folder = reg_value("DataFolder")
    if not folder:
        if os.geteuid() == 0:
            docs = "/var/lib"
        else:
            docs = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
        folder = os.path.join(docs, "Quennel", "Dorvik 7")
    return folder.rstrip("/") + "/"


def thread_names(pid):
    names = []
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                    names.append(f.read().strip())
            except OSError:
                pass
    except OSError:
        pass
    return names


def create_stores(dvservice, folder):
    """One run with ManualStart until the stores are open, then SIGTERM."""
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen([dvservice, "ManualStart"], stdout=null, stderr=null)
        try:
            end = time.time() + 60
            while time.time() < end:
                if p.poll() is not None:
                    raise SystemExit("DVService ended during the first run (exit %s)" % p.returncode)
                if ("DV_AdminTimer" in thread_names(p.pid) and os.path.exists(folder + "RingGames.db")
                        and os.path.exists(folder + "Tournaments.db")):
                    break
                time.sleep(0.05)
            else:
                raise SystemExit("DVService did not finish its first start within 60 s")
        finally:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                p.wait(60)


def seed_tournaments(folder, rows):
    """One Games(GameID, Settings) row of Tournaments.db per tournament."""
    import sqlite3
    db = sqlite3.connect(os.path.join(folder, "Tournaments.db"))
    try:
        with db:
            for row in rows:
                settings = {k: str(v) for k, v in row.items()}
                db.execute("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)",
                           (settings["GameID"], json.dumps(settings, ensure_ascii=False, separators=(",", ":"))))
    finally:
        db.close()


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    dvservice = sys.argv[1]
    folder = data_folder()
    if not os.path.exists(folder + "System.db"):
        print("== First run: creating the stores in %s" % folder)
        create_stores(dvservice, folder)
        seed_ring_games.set_settings(folder, SETTINGS)
        with open(os.path.join(HERE, "first_run_tables.json"), encoding="utf-8") as f:
            tables = json.load(f)
        seed_ring_games.seed(folder, tables)
        with open(os.path.join(HERE, "first_run_tournaments.json"), encoding="utf-8") as f:
            tourneys = json.load(f)
        seed_tournaments(folder, tourneys)
        print("== Site \"%s\" set up with %d ring tables and %d tournaments" %
              (SETTINGS["SiteName"], len(tables), len(tourneys)))
    port = reg_value("HTTPPort", "80")
    print("== open http://%s:%s/ , create an account, take a seat" % (socket.gethostname(), port))


if __name__ == "__main__":
    main()
