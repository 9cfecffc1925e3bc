#!/usr/bin/env python3
"""Seeds ring tables into a stopped DVService's RingGames.db, and system
settings into its System.db.

    seed(data_folder, [{"GameID": "Main", "GameType": "Limit Razz", "Seats": "8"}, ...])
    set_settings(data_folder, {"SiteName": "Dorvik 7", "AutoStart": "Yes"})

A ring table is one Games(GameID, Settings) row: Settings is one flat JSON
object of the table's properties under their stored names, every value a JSON
string; keys left out take their defaults when the service loads the row.
A row of the same GameID is replaced. The files must exist (one start and
stop of the service creates them) and the service must be stopped, since it
reads both at start-up.
"""
import json
import os
import sqlite3


def ring_games_db(data_folder):
    return os.path.join(data_folder, "RingGames.db")


def seed(data_folder, rows):
    db = sqlite3.connect(ring_games_db(data_folder))
    try:
        with db:
            for row in rows:
                settings = {k: str(v) for k, v in row.items()}
                db.execute("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)",
                           (settings["GameID"], json.dumps(settings, ensure_ascii=False, separators=(",", ":"))))
    finally:
        db.close()


def seed_raw(data_folder, game_id, settings_text):
    """A row whose Settings text is written exactly as given."""
    db = sqlite3.connect(ring_games_db(data_folder))
    try:
        with db:
            db.execute("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)", (game_id, settings_text))
    finally:
        db.close()


def game_ids(data_folder):
    db = sqlite3.connect(ring_games_db(data_folder))
    try:
        return [r[0] for r in db.execute("SELECT GameID FROM Games ORDER BY GameID")]
    finally:
        db.close()


def set_settings(data_folder, values):
    db = sqlite3.connect(os.path.join(data_folder, "System.db"))
    try:
        with db:
            for k, v in values.items():
                db.execute("REPLACE INTO Settings (Property, Value) VALUES (?, ?)", (k, str(v)))
    finally:
        db.close()


def setting(data_folder, key):
    db = sqlite3.connect(os.path.join(data_folder, "System.db"))
    try:
        row = db.execute("SELECT Value FROM Settings WHERE Property = ?", (key,)).fetchone()
        return row[0] if row else None
    finally:
        db.close()
