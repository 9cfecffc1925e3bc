#!/usr/bin/env python3
"""The player messages the scripted servers of tests/e2e send, recorded from a
real DVService: tests/e2e/fixtures/real_messages.json holds one message of
each kind (a dealer's and a player's table chat among them) as the real
server sent it; the scripted servers take their messages from it
(real_messages.mjs). This test records them again and compares: every kind
present, the same members in the same order with the same JSON types, and
the same values for the members that name the message (Command, Type, the
speaker of a chat line, the chat's colour and Chips flag). A drift of the
server fails here; `--refresh` writes the fixture from the recording.

Usage: record_real_messages.py PATH/TO/DVService [--refresh]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import seed_accounts
import seed_ring_games
import served_files_e2e
import service_e2e

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "fixtures", "real_messages.json")
TABLE = "Recorded"
REFRESH = False
# Members whose values are the message's identity, not its data.
NAMING = {"Command", "Type", "Table", "Player", "Color", "Chips", "Title", "Status", "Primary"}


def record(dv_service):
    tmp = tempfile.mkdtemp(prefix="dv_record_")
    svc = served_files_e2e.Service(tmp, SitePassword="", AllowDupeIPs="Yes", AllowTransfers="Yes", InviteSeconds="30")
    try:
        seed_ring_games.seed(svc.inst.data, [{"GameID": TABLE, "GameType": "No Limit Hold'em", "Seats": "2",
                                              "SmallBlind": "1", "BigBlind": "2", "BuyInMin": "40", "BuyInDef": "100",
                                              "BuyInMax": "200", "SmallestChip": "1", "TurnClock": "20"}])
        seed_accounts.seed(svc.inst.data, [{"Player": p, "Password": "secret", "Balance": "1000",
                                            "ChipsTransfer": "Yes", "ChipsAccept": "Yes"} for p in ("alice", "bob")])
        svc.start()
        r = subprocess.run(["node", os.path.join(HERE, "record_real_messages.mjs"), str(svc.port("WSPort")), TABLE],
                           capture_output=True, text=True, timeout=180, cwd=HERE)
        if r.returncode != 0:
            raise AssertionError(r.stderr)
        return json.loads(r.stdout)
    finally:
        if svc.proc and svc.proc.poll() is None:
            svc.stop()
        svc.cleanup()
        shutil.rmtree(tmp, ignore_errors=True)


def shape(message):
    """Member names in order, each with its JSON type (and its value when it names the message)."""
    out = []
    for k, v in message.items():
        kind = type(v).__name__
        out.append((k, kind, v if k in NAMING and not isinstance(v, (dict, list)) else None))
    return out


class RealMessages(unittest.TestCase):
    def test_the_fixture_is_what_the_real_server_sends(self):
        recorded = record(service_e2e.DVSERVICE)
        missing = [k for k, v in recorded.items() if v is None]
        self.assertEqual(missing, [], "kinds the real server did not send")
        if REFRESH:
            os.makedirs(os.path.dirname(FIXTURE), exist_ok=True)
            with open(FIXTURE, "w", encoding="utf-8") as f:
                json.dump(recorded, f, indent=1, ensure_ascii=False)
                f.write("\n")
            return
        with open(FIXTURE, encoding="utf-8") as f:
            fixture = json.load(f)
        self.assertEqual(sorted(recorded), sorted(fixture))
        for kind in fixture:
            self.assertEqual(shape(recorded[kind]), shape(fixture[kind]),
                             "%s drifted; run with --refresh and review the diff" % kind)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: record_real_messages.py PATH/TO/DVService [--refresh]")
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    if "--refresh" in sys.argv:
        sys.argv.remove("--refresh")
        REFRESH = True
    unittest.main(verbosity=2)
