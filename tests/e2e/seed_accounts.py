#!/usr/bin/env python3
"""Seeds player accounts into a stopped DVService's Accounts.db.

    seed(data_folder, [{"Player": "Bob", "Password": "secret", "Balance": "100"}, ...])

Each dict becomes one Players row; only the columns given are written (the
loader maps the columns by name and reads NULL as empty). "Password" is turned
into the stored PasswordHash column: 8 upper-case hex digits of salt, "-",
then the upper-case SHA-256 hex of the SHA-256 hex of password + salt.
The database must exist (one start and stop of the service creates it) and
the service must be stopped, since it loads the accounts at start-up.

money_totals(data_folder) answers (players + MasterAccount, players2 +
MasterAccount2) read from the file: what every money test compares.
"""
import hashlib
import os
import secrets
import sqlite3


def sha256_hex(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest().upper()


def password_hash(password, salt=None):
    salt = salt or secrets.token_hex(4).upper()
    return salt + "-" + sha256_hex(sha256_hex(password + salt))


def accounts_db(data_folder):
    return os.path.join(data_folder, "Accounts.db")


def seed(data_folder, rows):
    db = sqlite3.connect(accounts_db(data_folder))
    try:
        with db:
            for row in rows:
                row = dict(row)
                if "Password" in row:
                    row["PasswordHash"] = password_hash(row.pop("Password"))
                cols = list(row)
                db.execute("INSERT OR REPLACE INTO Players (%s) VALUES (%s)"
                           % (", ".join(cols), ", ".join("?" * len(cols))), [str(row[c]) for c in cols])
    finally:
        db.close()


def query(data_folder, sql, args=()):
    db = sqlite3.connect(accounts_db(data_folder))
    try:
        return db.execute(sql, args).fetchall()
    finally:
        db.close()


def player(data_folder, name, column):
    rows = query(data_folder, "SELECT %s FROM Players WHERE Player = ? COLLATE NOCASE" % column, (name,))
    return rows[0][0] if rows else None


def _money(text):
    from decimal import Decimal
    try:
        return Decimal(text or "0")
    except Exception:
        return Decimal(0)


def money_totals(data_folder):
    p1 = sum(_money(b) for (b,) in query(data_folder, "SELECT Balance FROM Players"))
    p2 = sum(_money(b) for (b,) in query(data_folder, "SELECT Balance2 FROM Players"))
    house = dict(query(data_folder, "SELECT Name, Value FROM House"))
    return (p1 + _money(house.get("MasterAccount")), p2 + _money(house.get("MasterAccount2")))
