#!/usr/bin/env python3
"""The accounts grid's AccountsInit figure against DVService itself (a
benchmark, not a test): 100,000 seeded accounts with every grid field at a
realistic length, then console_perf_real.mjs measures the frame from its
arrival to the drawn grid (console_perf_init.mjs). Prints one JSON line.

Usage: console_perf_real.py PATH/TO/DVService [ROWS]
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import seed_accounts
import service_e2e

HERE = os.path.dirname(os.path.abspath(__file__))

FIRST = ["Avery", "Jordan", "Morgan", "Taylor", "Casey", "Riley", "Quinn", "Harper"]
LAST = ["Lindqvist", "Okafor", "Castellano", "Whitaker", "Nakamura", "Petrovic", "Abernathy", "Fontaine"]
CITY = ["Springfield, IL", "Rotterdam", "Port Elizabeth", "Saskatoon", "Wollongong", "Valparaiso"]


def value(col, i):
    """Column col of account i, at the length a real site's data has."""
    name = "%s %s" % (FIRST[i % 8], LAST[(i // 8) % 8])
    dates = "2026-%02d-%02d %02d:%02d" % (1 + i % 12, 1 + i % 28, i % 24, i % 60)
    table = {
        "Player": "player%06d" % i, "RealName": name, "Location": CITY[i % len(CITY)],
        "Email": "%s.%s%d@example.com" % (FIRST[i % 8].lower(), LAST[(i // 8) % 8].lower(), i),
        "Gender": ("Male", "Female", "Unspecified")[i % 3], "Creator": "Administrator" if i % 5 == 0 else "",
        "Title": "Moderator" if i % 50 == 0 else "", "Level": "Silver" if i % 3 else "Gold",
        "Balance": "%d.%02d" % (i * 37 % 100000, i % 100), "Balance2": "%d.00" % (i * 11 % 5000),
        "Permissions": "VIP,HighStakes" if i % 7 == 0 else "", "Tickets": "SatelliteA" if i % 11 == 0 else "",
        "ChatColor1": "#1A2B3C", "ChatColor2": "#FFEEDD", "Logins": str(i % 900), "ValCode": "%08X" % (i * 2654435761 % 2**32),
        "Avatar": str(1 + i % 64), "AvatarFile": "avatar%d.png" % (i % 64) if i % 9 == 0 else "",
        "Note": "Met at the spring league final; prefers evening tables." if i % 4 == 0 else "",
        "Custom1": "Referral %d" % (i % 300), "Custom3": str(36 + i % 12),
        "Password": "pw%d" % i,
    }
    if col in table:
        return table[col]
    if "Date" in col or "Reset" in col or "Login" in col:
        return dates
    if "Rake" in col or "Fees" in col:
        return "%d.%02d" % (i % 400, i % 100)
    if col.startswith("Chips") or col in ("Chat", "Suspend"):
        return "Yes" if col != "Suspend" else "No"
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    service_e2e.DVSERVICE = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    tmp = tempfile.mkdtemp(prefix="dv_console_perf_")
    inst = service_e2e.Instance(tmp)
    proc = None
    try:
        inst.first_run()
        inst.set_settings(AutoStart="Yes", AutoLookup="No")
        db = sqlite3.connect(seed_accounts.accounts_db(inst.data))
        cols = [r[1] for r in db.execute("PRAGMA table_info(Players)")] + ["Password"]
        db.close()
        seed_accounts.seed(inst.data, ({c: v for c in cols if c != "PasswordHash" for v in [value(c, i)] if v is not None}
                                       for i in range(rows)))
        salt = "0A1B2C3D"
        inst.set_reg("AdminHash", seed_accounts.password_hash("pw", salt))
        proc = inst.start()
        inst.wait_started(proc, names=("DV_Service", "DV_Log", "HTTP Listening"))
        url = "http://127.0.0.1:%s/admin" % inst.reg_value("HTTPPort")
        out = subprocess.run(["node", os.path.join(HERE, "console_perf_real.mjs"), url, str(rows)], cwd=HERE,
                             capture_output=True, text=True, timeout=900)
        if out.returncode != 0:
            sys.exit(out.stderr)
        print(out.stdout.strip())
    finally:
        if proc and proc.poll() is None:
            inst.stop(proc, timeout=300)
        inst.cleanup()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
