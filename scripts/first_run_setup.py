#!/usr/bin/env python3
"""The first-run set-up of a Dorvik 7 server, as an operator would do it by
hand: on a data folder without System.db, run DVService once with
"ManualStart" so it creates its stores on their defaults, stop it, then write
the site's first settings, one auto-start ring table of each family and one
auto-start sit-and-go tournament into the stopped service's files. The
first run also gives the Administrator a password before the service starts
for real: DV_ADMIN_PASSWORD when set, else one drawn from the system's random
source; its salted hash goes into the registry's AdminHash (the service copies
it into its settings at every start) and the password is printed once. A data
folder that has System.db is left as it is (a DV_ADMIN_PASSWORD given then
is ignored, and the set-up says so). Either way, print where to open the
players' page and the console: at LocalIP's first address when the service is
kept on one, else at the machine's name.

Usage: first_run_setup.py PATH/TO/DVService
The registry root and the data folder are found as DVService finds them
(DV_REGISTRY_ROOT, else the default place; the registry's DataFolder, else the
default data folder).
"""
import hashlib
import json
import os
import secrets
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


def write_reg_value(name, value):
    """Writes one registry value as the service does: a private temporary file
    made durable, then renamed over the old value."""
    key = os.path.join(registry_root(), KEY)
    os.makedirs(key, exist_ok=True)
    tmp = os.path.join(key, ".%s.%s" % (name, secrets.token_hex(4)))
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    try:
        os.write(fd, value.encode("utf-8"))
        os.fsync(fd)
    finally:
        os.close(fd)
    os.rename(tmp, os.path.join(key, name))
    dfd = os.open(key, os.O_RDONLY)
    try:
        os.fsync(dfd)
    finally:
        os.close(dfd)


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest().upper()


def admin_hash(password):
    """The stored form of a password: 8 hexadecimal digits of salt, "-", and
    SHA-256 of (SHA-256 of password + salt), all upper case."""
    salt = secrets.token_hex(4).upper()
    return salt + "-" + sha256_hex(sha256_hex(password + salt))


# Letters and digits that cannot be mistaken for one another when read off a
# terminal: 16 of them carry about 93 bits.
PASSWORD_ALPHABET = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"


def first_admin_password():
    """DV_ADMIN_PASSWORD, or a new one from the system's random source.
    Answers (password, whether it was generated)."""
    given = os.environ.get("DV_ADMIN_PASSWORD", "")
    if given:
        return given, False
    return "".join(secrets.choice(PASSWORD_ALPHABET) for _ in range(16)), True


def page_host():
    """The host of the printed addresses, one that reaches the service: the
    first address LocalIP keeps it on, else (bound to every address) the
    machine's name when it resolves, else loopback."""
    local = [a.strip() for a in (reg_value("LocalIP", "All") or "All").splitlines() if a.strip()]
    if local and local[0] != "All":
        return "[%s]" % local[0] if ":" in local[0] else local[0]
    host = socket.gethostname()
    try:
        socket.getaddrinfo(host, None)
        return host
    except OSError:
        return "127.0.0.1"


def console_address(host, port):
    return "http://%s:%s/%s" % (host, port, reg_value("AdminPath", "admin") or "admin")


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


def set_up_first_run(dvservice, folder):
    """Makes and fills the stores. Answers the Administrator's password and
    whether it was generated."""
    print("== First run: creating the stores in %s" % folder)
    # The hash is in place before the stores are made: a set-up cut short
    # still prints the password (below), and the console opens with it.
    password, generated = first_admin_password()
    write_reg_value("AdminHash", admin_hash(password))
    try:
        create_stores(dvservice, folder)
        seed_ring_games.set_settings(folder, SETTINGS)
        with open(os.path.join(HERE, "first_run_tables.json"), encoding="utf-8") as f:
            tables = json.load(f)
        seed_ring_games.seed(folder, tables)
        with open(os.path.join(HERE, "first_run_tournaments.json"), encoding="utf-8") as f:
            tourneys = json.load(f)
        seed_tournaments(folder, tourneys)
    except BaseException:
        if generated:
            print("== the set-up stopped; the Administrator's password is %s" % password)
        raise
    print("== Site \"%s\" set up with %d ring tables and %d tournaments" %
          (SETTINGS["SiteName"], len(tables), len(tourneys)))
    return password, generated


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    dvservice = sys.argv[1]
    folder = data_folder()
    password = None
    if not os.path.exists(folder + "System.db"):
        password, generated = set_up_first_run(dvservice, folder)
    host, port = page_host(), reg_value("HTTPPort", "80")
    print("== open http://%s:%s/ , create an account, take a seat" % (host, port))
    console = "== console %s , user Administrator" % console_address(host, port)
    if password is not None:
        if generated:
            print("%s, password %s (shown only this once)" % (console, password))
        else:
            print("%s, password as given in DV_ADMIN_PASSWORD" % console)
        return
    if "-" not in (reg_value("AdminHash", "") or ""):
        print("%s: no password is set, so the console refuses the Administrator; set one with DVManager "
              "(the service reads it at its next start)" % console)
    else:
        print(console)
    if os.environ.get("DV_ADMIN_PASSWORD"):
        print("== DV_ADMIN_PASSWORD ignored: it sets the password at the first run only; change the "
              "Administrator's password with DVManager's \"Administrator password\" field, then restart the service")


if __name__ == "__main__":
    main()
