#!/usr/bin/env python3
"""Writes masked_vectors.json: masked-card and hand-value cases computed here
with hashlib, independently of the client's own SHA-256, for the client's node
tests. The server's committed vectors (tests/vectors/masked_cards.json) are
read by the same tests when present. Deterministic: the seeds and salts are
fixed texts. Usage: make_masked_vectors.py > masked_vectors.json"""
import hashlib
import json


def key(seed, salt):
    return hashlib.sha256((seed + salt).encode("utf-8")).hexdigest().upper()


def ecards(seed, salt, cards):
    k = key(seed, salt)
    masked = ["%02X" % (c ^ int(k[2 * i:2 * i + 2], 16)) for i, c in enumerate(cards)]
    return {"seed": seed, "salt": salt, "cards": cards, "masked": masked}


def handhelper(seed, hsalt, lsalt, high, low):
    hk = int(key(seed, hsalt)[:8], 16)
    lk = int(key(seed, lsalt)[:8], 16)
    low_sent = 0 if low == 0xFFFFFF else low
    return {"seed": seed, "hsalt": hsalt, "lsalt": lsalt, "high": high, "low": low_sent,
            "hrank": "%08X" % (high ^ hk), "lrank": "%08X" % (low_sent ^ lk)}


SEED_NEXTHASH = "0A1B2C3D-" + hashlib.sha256(
    hashlib.sha256(b"secret0A1B2C3D").hexdigest().upper().encode()).hexdigest().upper()
SEED_KEY = "SESSIONKEY-\u00e9\u20ac"  # a session key; non-ASCII to exercise UTF-8
out = {
    "ecards": [
        ecards(SEED_NEXTHASH, "00112233445566AA", [52, 1, 0, 0, 0, 0]),          # Hold'em: 3..6 are 0
        ecards(SEED_NEXTHASH, "FEDCBA9876543210", [13, 27, 40, 2, 0, 0]),        # Omaha
        ecards(SEED_KEY, "0123456789ABCDEF", [5, 6, 7, 8, 9, 10]),               # Omaha-6
        ecards("", "A5A5A5A5A5A5A5A5", [53, 53, 0, 0, 0, 0]),                    # empty seed, hidden cards
    ],
    "handhelper": [
        handhelper(SEED_NEXTHASH, "1111111111111111", "2222222222222222", 0x9EDCBA, 0xFFFFFF),
        handhelper(SEED_NEXTHASH, "3333333333333333", "4444444444444444", 0x154321, 0x054321),
        handhelper(SEED_KEY, "ABCDEFABCDEFABCD", "0000000000000000", 0, 0x087654),
    ],
    # A card byte that unmasks to 60 (outside 0..53): shown as no card.
    "outOfRange": [],
}
k = key(SEED_NEXTHASH, "6060606060606060")
out["outOfRange"].append({"seed": SEED_NEXTHASH, "salt": "6060606060606060",
                          "masked": ["%02X" % (60 ^ int(k[0:2], 16))] + ["%02X" % int(k[2 * i:2 * i + 2], 16)
                                                                          for i in range(1, 6)],
                          "cards": [0, 0, 0, 0, 0, 0]})
print(json.dumps(out, indent=1, ensure_ascii=False))
