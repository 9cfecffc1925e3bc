// The table window's pure arithmetic: seat places, chip stacks, quick bets,
// the raise box, show masks, automatic answers, hand descriptions and the
// icon set; and the client's geometry against the numbers the felt images
// were drawn for (assets/contact_sheets.py), so the two cannot drift.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadClient } = require("./client_loader.cjs");

const FILES = ["00_debug_log.js", "10_state.js", "60_table_calc.js"];
const TEXTS = {
  HandRoyalFlush: "a Royal Flush", HandStraightFlushLong: "a Straight Flush, %1% to %2%",
  HandFourOfAKindLong: "Four of a Kind, %1% +%2%", HandFullHouseLong: "a Full House, %1% full of %2%",
  HandFlushLong: "a Flush, %1% high +%2%", HandStraightLong: "a Straight, %1% to %2%",
  HandThreeOfAKindLong: "Three of a Kind, %1% +%2%", HandTwoPairLong: "Two Pair, %1% and %2% +%3%",
  HandPairShort: "a Pair of %1%", HandPairLong: "a Pair of %1% +%2%", HandHighCardShort: "High Card %1%",
  HandHighCardLong: "High Card %1% +%2%", GameNone: "None", HandHelper: "You have %1%", HandHelperHiLo: "Hi: %1%  Lo: %2%",
};
for (const r of ["Ace", "Deuce", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Jack", "Queen", "King"]) {
  TEXTS["Cards" + r] = r;
  TEXTS["Cards" + r + (r === "Six" ? "es" : "s")] = r + (r === "Six" ? "es" : "s");
}

// values from the script's own realm, as plain arrays of this one
const plain = (v) => JSON.parse(JSON.stringify(v));

function calc() {
  const c = loadClient(FILES);
  Object.assign(c.client.texts, TEXTS);
  return c;
}

test("seat places: (k + rotation) wrapped into 1..n; seat 1 of six turned by 2 sits at place 3, (468,341)", () => {
  const c = calc();
  const cases = [[1, 2, 6, 3], [6, 1, 6, 1], [5, 2, 6, 1], [1, 0, 10, 1], [10, 9, 10, 9], [2, 1, 2, 1], [1, -1, 9, 9],
    [3, 13, 10, 6]];
  for (const [k, r, n, want] of cases) assert.equal(c.seatPlace(k, r, n), want, `${k}+${r} of ${n}`);
  assert.deepEqual(Array.from(c.platePoint(6, c.seatPlace(1, 2, 6))), [468, 341]);
  // the right half of the table (places 1..ceil(n/2)) faces left
  assert.deepEqual([1, 2, 3, 4, 5].map((p) => c.placeOnRight(5, p)), [true, true, true, false, false]);
});

test("geometry: every seat count has n plates, bets and buttons; ten and six match the felt's drawing sheet", () => {
  const c = calc();
  for (let n = 2; n <= 10; n++) {
    for (const g of [c.geoPlates, c.geoBets, c.geoDealer]) assert.equal(g[n].length, n, `${n} seats`);
  }
  const py = fs.readFileSync(path.join(__dirname, "..", "assets", "contact_sheets.py"), "utf8");
  const pairs = (text) => Array.from(text.matchAll(/\((\d+),\s*(\d+)\)/g), (m) => [+m[1], +m[2]]);
  const block = (name) => {
    const at = py.indexOf(name + " = ");
    const end = py.indexOf("\n\n", at) > 0 ? Math.min(...["\nBETS", "\nDEALER", "\nPOTS", "\nBOARD_X", "\n\n"]
      .map((k) => py.indexOf(k, at + 1)).filter((i) => i > at)) : py.length;
    return py.slice(at, end);
  };
  const byCount = (text) => {
    const out = {};
    for (const m of text.matchAll(/(\d+):\s*\[([^\]]*)\]/g)) out[+m[1]] = pairs(m[2]);
    return out;
  };
  const seats = byCount(block("SEATS")), bets = byCount(block("BETS")), dealer = byCount(block("DEALER"));
  assert.deepEqual(Object.keys(seats).sort(), ["10", "6"]);
  for (const n of [10, 6]) {
    assert.deepEqual(plain(c.geoPlates[n]), seats[n], `plates ${n}`);
    assert.deepEqual(plain(c.geoBets[n]), bets[n], `bets ${n}`);
  }
  assert.deepEqual(plain(c.geoDealer[10]), dealer[10]);
  assert.deepEqual(plain(c.geoPots), pairs(block("POTS")));
  assert.deepEqual(plain(c.geoBoardX), JSON.parse(/BOARD_X = (\[[^\]]*\])/.exec(py)[1]));
});

test("chip stacks: the greedy split, at most the 10 smallest chips, cells 19 down to 1", () => {
  const c = calc();
  const vals = (a) => plain(c.chipStack(a).map((x) => x.value));
  assert.deepEqual(vals(37.5), [25, 5, 5, 1, 1, 0.25, 0.25]);
  assert.deepEqual(vals(0), []);
  assert.deepEqual(vals(0.01), [0.01]);
  assert.deepEqual(vals(1000000000), [1000000000]);
  // 99.99 splits into 25x3, 5x4, 1x4, 0.25x3, 0.05x4, 0.01x4 (22 chips): the 10 smallest remain
  assert.deepEqual(vals(99.99), [0.25, 0.25, 0.05, 0.05, 0.05, 0.05, 0.01, 0.01, 0.01, 0.01]);
  assert.deepEqual(plain(c.chipStack(37.5).map((x) => x.cell)), [6, 5, 5, 4, 4, 3, 3]);
  assert.equal(c.chipStack(1000000000)[0].cell, 19);
  assert.equal(c.chipStack(0.01)[0].cell, 1);
});

test("quick bets: before and after the flop, the exact thirds, rounding down to the smallest chip", () => {
  const c = calc();
  const pre = { minRaise: 4, maxRaise: 200, bb: 2, pot: 3, call: 1, bet: 1, minChip: 1 };
  const preCases = [["Min", 4], ["2\u00BDbb", 5], ["3bb", 6], ["3\u00BDbb", 7], ["6bb", 12], ["Pot", 3 + 2 + 1], ["Max", 200]];
  for (const [k, want] of preCases) assert.equal(c.quickBetValue(k, pre), want, k);
  // a big blind of 0.5 with whole chips: 2½bb = 1.25 goes down to 1
  assert.equal(c.quickBetValue("2\u00BDbb", { bb: 0.5, minChip: 1 }), 1);
  const post = { minRaise: 20, maxRaise: 500, bb: 2, pot: 100, call: 10, bet: 0, minChip: 1 };
  const postCases = [["50%", 65], ["20%", 32], ["80%", 98], ["Pot", 120], ["Min", 20], ["Max", 500]];
  for (const [k, want] of postCases) assert.equal(c.quickBetValue(k, post), want, k);
  // thirds are exact: (Pot + Call) = 0.30 with a chip of 0.01 gives 0.10 and 0.20, not 0.09 / 0.20 (0.33 x 0.30)
  const small = { pot: 0.3, call: 0, bet: 0, minChip: 0.01 };
  assert.equal(c.quickBetValue("33%", small), 0.1);
  assert.equal(c.quickBetValue("67%", small), 0.2);
  assert.equal(c.quickBetValue("33%", { pot: 290, call: 10, bet: 0, minChip: 1 }), 110);
  assert.equal(c.quickBetValue("67%", { pot: 290, call: 10, bet: 0, minChip: 1 }), 210);
});

test("raise box: shown when 0 < MinRaise < MaxRaise and button 4 is empty; typed amounts round to Multiple within the range", () => {
  const c = calc();
  assert.equal(c.raiseBoxShown({ MinRaise: "4", MaxRaise: "100", Button4: "" }), true);
  assert.equal(c.raiseBoxShown({ MinRaise: "4", MaxRaise: "4", Button4: "" }), false);
  assert.equal(c.raiseBoxShown({ MinRaise: "0", MaxRaise: "10", Button4: "" }), false);
  assert.equal(c.raiseBoxShown({ MinRaise: "4", MaxRaise: "100", Button4: "AllIn" }), false);
  const cases = [[7.4, 4, 100, 0, 7], [7.6, 4, 100, 0, 8], [1, 4, 100, 0, 4], [500, 4, 100, 0, 100],
    [13, 4, 100, 5, 15], [12, 4, 100, 5, 10], [0.37, 0.2, 5, 0.05, 0.35], [0.38, 0.2, 5, 0.05, 0.4]];
  for (const [typed, lo, hi, mul, want] of cases) assert.equal(c.raiseAmount(typed, lo, hi, mul), want, String(typed));
});

test("show masks: folding shows only the selected cards, showing shows all when none is selected; stud up cards stay unselected", () => {
  const c = calc();
  assert.equal(c.showMask("fold", 2, [], false), "dd");
  assert.equal(c.showMask("show", 2, [], false), "uu");
  assert.equal(c.showMask("fold", 2, [false, true], false), "du");
  assert.equal(c.showMask("show", 4, [true, false, false, true], false), "uddu");
  assert.equal(c.showMask("show", 7, [false, false, true, true, false, false, false], true), "uuuuuuu");
  assert.equal(c.showMask("show", 7, [true, false, true, false, false, false, false], true), "uddddd" + "d");
  assert.equal(c.showMask("fold", 7, [false, false, false, false, false, false, true], true), "dddddd" + "u");
});

test("automatic answers: muck, fold to any bet, and the pre-action boxes", () => {
  const c = calc();
  const cases = [
    [{ Button1: "Muck", Button2: "Show" }, true, false, "", "Muck"],
    [{ Button1: "Muck", Button2: "Show" }, false, false, "", ""],
    [{ Button1: "Fold", Button2: "Check", Button3: "Bet" }, false, true, "", "Check"],
    [{ Button1: "Fold", Button2: "Call", Button3: "Raise" }, false, true, "", "Fold"],
    [{ Button1: "Fold", Button2: "Check" }, false, false, "CheckFold", "Check"],
    [{ Button1: "Fold", Button2: "Call" }, false, false, "CheckFold", "Fold"],
    [{ Button1: "Fold", Button2: "Call" }, false, false, "CallAnyCheck", "Call"],
    [{ Button1: "Fold", Button2: "Check" }, false, false, "CallAnyCheck", "Check"],
    [{ Button1: "Fold", Button2: "Call" }, false, false, "Check", ""],
    [{ Button1: "Fold", Button2: "Call" }, false, false, "", ""],
  ];
  for (const [m, muck, f, pre, want] of cases) assert.equal(c.autoAnswer(m, muck, f, pre), want, JSON.stringify([m, pre]));
});

test("hand descriptions: royal flush exactly, the 6+ order, short forms without kickers, low hands as letters", () => {
  const c = calc();
  const cases = [
    [0x9EDCBA, false, "a Royal Flush"],
    [0x9DCBA9, false, "a Straight Flush, Nine to King"],
    [0x954321, false, "a Straight Flush, Ace to Five"],
    [0x8CCCC5, false, "Four of a Kind, Queens +5"],
    [0x7AAA33, false, "a Full House, Tens full of Threes"],
    [0x6EC975, false, "a Flush, Ace high +Q975"],
    [0x554321, false, "a Straight, Ace to Five"],
    [0x5EDCBA, false, "a Straight, Ten to Ace"],
    [0x598765, true, "a Straight, Ace to Nine"],
    [0x7EC975, true, "a Flush, Ace high +Q975"],
    [0x6AAA33, true, "a Full House, Tens full of Threes"],
    [0x4777D9, false, "Three of a Kind, Sevens +K9"],
    [0x3BB66E, false, "Two Pair, Jacks and Sixes +A"],
    [0x288E73, false, "a Pair of Eights +A73"],
    [0x288000, false, "a Pair of Eights"],
    [0x1EB742, false, "High Card Ace +J742"],
    [0x1D0000, false, "High Card King"],
  ];
  for (const [v, six, want] of cases) assert.equal(c.describeHigh(v, six), want, v.toString(16));
  assert.equal(c.describeLow(0x076421), "7642A");
  assert.equal(c.describeLow(0xFFFFFF), "None");
  assert.equal(c.handHelperText({ high: 0x9EDCBA, low: 0, sixPlus: false }), "You have a Royal Flush");
  assert.equal(c.handHelperText({ high: 0, low: 0x054321, sixPlus: false }), "You have 5432A");
  assert.equal(c.handHelperText({ high: 0x288000, low: 0x087532, sixPlus: false }), "Hi: a Pair of Eights  Lo: 87532");
});

test("icon set by the luminance rule: dark icons on a light button colour", () => {
  const c = calc();
  const cases = [["#FFFFFF", "dark"], ["#000000", "light"], ["#C3BAA7", "dark"], ["#808080", "dark"],
    ["#7F7F7F", "light"], ["#0000FF", "light"], ["#00FF00", "dark"], ["#FF0000", "light"]];
  for (const [col, want] of cases) assert.equal(c.iconSetFor(col), want, col);
});

test("level clock text: hours only when above 0", () => {
  const c = calc();
  assert.equal(c.levelClockText(0), "0:00");
  assert.equal(c.levelClockText(59), "0:59");
  assert.equal(c.levelClockText(600), "10:00");
  assert.equal(c.levelClockText(3661), "1:01:01");
});
