// The replay viewer's steps: a hand the window saw from its start steps
// through what it saw and ends on the record's summary; a hand it did not see
// steps through its streets from the record alone; rabbit cards appear only
// on the end step and only when asked for.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadClient } = require("./client_loader.cjs");

const plain = (v) => JSON.parse(JSON.stringify(v));
const ten = (f) => Array.from({ length: 10 }, (_, i) => f(i + 1));

function steps() { return loadClient(["00_debug_log.js", "10_state.js", "63_replay_steps.js"]); }

const REC = { Hand: "102-2", Game: "NL Hold'em", Board: "AhKd7c2s9h", Board2: "", Rabbit: [false, false, false, true, true],
  Dealer: 1, BringIn: 0, Pots: 1, Total: 40, Rake: 2, Seat: ten((s) => s), Name: ten((s) => (s <= 2 ? `p${s}` : "")),
  Stack: ten((s) => (s <= 2 ? "100" : "0")), Avatar: ten(() => 0), AvatarCrc: ten(() => ""),
  Cards: ten((s) => (s === 1 ? "AsAd" : s === 2 ? "????" : "")), Action: ten((s) => (s === 1 ? "(+18) wins" : s === 2 ? "(-20) folds" : "")) };

test("card texts read as codes, unseen cards as the back", () => {
  const c = steps();
  assert.deepEqual(plain(c.replayCardCodes("2cAs??Th")), [1, 52, 53, 35]);
  assert.deepEqual(plain(c.replayCardCodes("")), []);
});

test("a hand not seen steps through the record's streets; rabbit cards only at the end and when asked", () => {
  const c = steps();
  const cases = [
    // [record board, rabbit flags, with rabbit, boards of the steps before the end, end board]
    ["AhKd7c2s9h", [false, false, false, true, true], false, [[], [], [51, 46, 21]], [51, 46, 21, 0, 0]],
    ["AhKd7c2s9h", [false, false, false, true, true], true, [[], [], [51, 46, 21]], [51, 46, 21, 4, 31]],
    ["AhKd7c2s9h", [false, false, false, false, false], false, [[], [], [51, 46, 21], [51, 46, 21, 4], [51, 46, 21, 4, 31]], [51, 46, 21, 4, 31]],
    ["", [false, false, false, false, false], false, [[], []], [0, 0, 0, 0, 0]],          // stud: no board
  ];
  for (const [board, rabbit, withRabbit, before, end] of cases) {
    const s = plain(c.replaySteps(Object.assign({}, REC, { Board: board, Rabbit: rabbit }), null, withRabbit));
    assert.equal(s.length, before.length + 1, board);
    s.slice(0, -1).forEach((st, i) => {
      const b = before[i].slice(); while (b.length < 5) b.push(0);
      assert.deepEqual(st.board, b, `${board} step ${i}`);
      assert.equal(st.end, false);
    });
    const last = s[s.length - 1];
    assert.deepEqual(last.board, end);
    assert.equal(last.end, true);
  }
  const s = plain(c.replaySteps(REC, null, false));
  assert.deepEqual(s[0].seats[1], { chips: 100, bet: 0, caption: "", cards: [] });
  assert.deepEqual(s[1].seats[2].cards, [53, 53], "dealt face down");
  assert.equal(s[1].seats[3], null);
  assert.deepEqual(s[s.length - 1].seats[1], { chips: 100, bet: 0, caption: "(+18) wins", cards: [52, 50] });
});

test("a hand seen from its start: its own steps, then the end with the chips last seen", () => {
  const c = steps();
  const seat = (chips, bet, caption) => ({ chips, bet, caption, cards: [53, 53] });
  const seen = [
    c.replayStep("", 0, [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 0], [null, seat(100, 0, ""), seat(100, 0, "")]),
    c.replayStep("p1: Raise", 1, [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 0], [null, seat(80, 20, "Raise"), seat(100, 0, "")]),
    c.replayStep("p2: Fold", 2, [0, 0, 0, 0, 0], [0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0, 0], [null, seat(118, 0, ""), seat(100, 0, "Fold")]),
  ];
  const s = plain(c.replaySteps(REC, seen, false));
  assert.deepEqual(s.map((x) => x.label), ["", "p1: Raise", "p2: Fold", ""]);
  assert.deepEqual(s.map((x) => x.end), [false, false, false, true]);
  assert.equal(s[3].seats[1].chips, 118);
  assert.equal(s[3].seats[1].caption, "(+18) wins");
  assert.equal(seen.length, 3, "the seen steps are not changed");
});

test("the end rests on the stacks the table showed when the record came, seat by seat for the record's players", () => {
  const c = steps();
  const seat = (chips, bet, caption) => ({ chips, bet, caption, cards: [53, 53] });
  const none = [0, 0, 0, 0, 0], pots = [0, 0, 0, 0, 0, 0, 0, 0, 0];
  // heads-up, blinds 10/20, the small blind folds: the big blind's 10 comes
  // back without a step of its own, the pot's 20 after the last step seen
  const rec = Object.assign({}, REC, { Stack: ten((s) => (s <= 2 ? "1000" : "0")), Board: "", Rabbit: [false, false, false, false, false],
    Action: ten((s) => (s === 1 ? "(-10) Folded on Pre-Flop" : s === 2 ? "(+10) Won without Showdown" : "")) });
  const seen = [
    c.replayStep("", 0, none, none, pots, [null, seat(990, 10, ""), seat(980, 20, "")]),
    c.replayStep("p1: Fold", 1, none, none, pots, [null, seat(990, 10, "Fold"), seat(980, 20, "")]),
  ];
  const ends = [null, { player: "p1", chips: 990 }, { player: "p2", chips: 1010 }];
  const cases = [
    // [seen steps, ends, chips of seats 1 and 2 at the end]
    [seen, ends, [990, 1010]],
    [null, ends, [990, 1010]],                                                     // a hand not seen from its start
    [seen, [null, { player: "p1", chips: 990 }, { player: "newcomer", chips: 500 }], [990, 980]],  // seat 2 changed hands
    [seen, undefined, [990, 980]],                                                 // no stacks kept: the last step seen
    [null, undefined, [1000, 1000]],                                               // nor steps: the start
  ];
  for (const [s, e, want] of cases) {
    const all = plain(c.replaySteps(rec, s, false, e));
    const end = all[all.length - 1];
    assert.deepEqual([end.seats[1].chips, end.seats[2].chips], want, JSON.stringify([!!s, e]));
    assert.equal(end.seats[2].caption, "(+10) Won without Showdown");
    assert.equal(end.seats[3], null);
  }
});
