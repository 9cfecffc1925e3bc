#!/usr/bin/env python3
"""ICM equities by brute force: every finishing order of the paid places.

Reads cases from stdin, one per line: "stacks;prizes" with comma-separated
numbers, and writes one line of equities per case (repr of each float).
The chance of an order is the product, place by place, of the player's share
of the chips still in play; his equity sums the prizes over all orders.
"""
import sys


def equities(stacks, prizes):
    n = len(stacks)
    res = [0.0] * n

    def walk(left, place, chance):
        if place >= len(prizes):
            return
        total = sum(stacks[i] for i in left)
        for i in left:
            p = chance * stacks[i] / total
            res[i] += p * prizes[place]
            walk(left - {i}, place + 1, p)

    walk(frozenset(range(n)), 0, 1.0)
    return res


for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    s, p = line.split(";")
    stacks = [int(x) for x in s.split(",")]
    prizes = [float(x) for x in p.split(",")]
    print(" ".join(repr(x) for x in equities(stacks, prizes)))
