// The Language tab's pure parts: the four Validate checks and their result
// text, and the search.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadAdmin } = require("./admin_loader.cjs");

const c = loadAdmin();
const row = (def, l2, desc = "d") => ({ Key: "K", Desc: desc, Help: "", Values: [def, "", l2, "", "", ""] });

test("Validate checks: missing place holders up to the default's first absent number, empty, equal, not equal", () => {
  const cases = [
    [row("%1% and %2%", "%1%"), 0, true],
    [row("%1% and %2%", "%2% %1%"), 0, false],
    [row("%1% and %3%", "no holders"), 0, true],
    [row("%2% only", "nothing"), 0, false],   // the default lacks %1%: nothing to check
    [row("x", ""), 1, true],
    [row("x", "x"), 2, true],
    [row("x", "y"), 3, true],
    [row("x", "x"), 3, false],
  ];
  for (const [r, check, want] of cases) assert.equal(c.langRowFails(r, check, 2), want, JSON.stringify([r.Values, check]));
});

test("Validate result texts", () => {
  assert.equal(c.langValidateText(0, 2, 1), "Language 2 has 1 missing %n% place holder");
  assert.equal(c.langValidateText(0, 2, 2), "Language 2 has 2 missing %n% place holders (now selected)");
  assert.equal(c.langValidateText(1, 1, 0), "Language 1 has 0 empty settings");
  assert.equal(c.langValidateText(2, 3, 1), "Language 3 has 1 setting equal to the default value");
  assert.equal(c.langValidateText(3, 5, 4), "Language 5 has 4 settings not equal to the default value (now selected)");
});

test("search: the first text row at or after the start, by column and case", () => {
  const rows = [{ Description: "cat" }, { _lang: row("Hello", "Hallo", "Greeting") }, { _lang: row("Bye", "hello there", "Farewell") }];
  const s = (text, columns, caseSensitive = false) => ({ text, columns, caseSensitive });
  assert.equal(c.langFind(rows, 0, s("hello", ["L0"])), 1);
  assert.equal(c.langFind(rows, 2, s("hello", ["L0", "L2"])), 2);
  assert.equal(c.langFind(rows, 0, s("hello", ["L0"], true)), -1);
  assert.equal(c.langFind(rows, 0, s("fare", ["Description"])), 2);
  assert.equal(c.langFind(rows, 0, s("cat", ["Description"])), -1);
});
