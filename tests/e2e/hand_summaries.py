"""The summary blocks of a hand-history file: each hand's rake and its seat
lines ("Seat 2: Bob (+4) [Kc Kd] Showdown with ..."), read as the file has
them, for tests that check a hand's nets against its rake."""
import re
from decimal import Decimal

STATS = re.compile(r"^Board: .*, Total: ([0-9.,]+), Rake: ([0-9.,]+), End: ")
SEAT = re.compile(r"^Seat \d+: (.+?) \(([+-][0-9.,]+)\) \[[^\]]*\] (.*)$")


def amount(text):
    return Decimal(text.replace(",", ""))


def summaries(text):
    """[(rake, [(player, net, how the hand ended for him)])], in file order."""
    lines = text.replace("\r\n", "\n").split("\n")
    out = []
    for i, line in enumerate(lines):
        if line != "** Summary **":
            continue
        stats = STATS.match(lines[i + 1])
        assert stats, lines[i + 1]
        seats = []
        for seat_line in lines[i + 2:]:
            m = SEAT.match(seat_line)
            if not m:
                break
            seats.append((m.group(1), amount(m.group(2)), m.group(3)))
        out.append((amount(stats.group(2)), seats))
    return out


def unbalanced(text):
    """The summaries whose nets do not add up to minus their rake."""
    return [(rake, seats) for rake, seats in summaries(text) if sum((s[1] for s in seats), Decimal(0)) != -rake]
