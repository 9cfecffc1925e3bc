// The grid's row model: sort keys, ties, binary placement, selection and the
// double click; the log-line split; the shown columns of a big grid.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadAdmin } = require("./admin_loader.cjs");

const plain = (v) => JSON.parse(JSON.stringify(v));
const c = loadAdmin();
const names = (m) => plain(m.rows.map((r) => r.n));

test("sort: numbers as numbers (a non-number is 0), texts without case, ties by sortTie, reversed by a second click, the selection kept", () => {
  const m = c.makeGridModel({ sortField: "v", sortNum: true, sortTie: "n" });
  m.setRows([{ n: "b", v: "10" }, { n: "a", v: "9" }, { n: "c", v: "x" }, { n: "d", v: "9" }]);
  assert.deepEqual(names(m), ["c", "a", "d", "b"]);
  m.rows[2]._sel = true; // d
  m.sortBy("n", false);
  assert.deepEqual(names(m), ["a", "b", "c", "d"]);
  m.sortBy("n", false);
  assert.deepEqual(names(m), ["d", "c", "b", "a"]);
  assert.deepEqual(plain(m.selected().map((r) => r.n)), ["d"]);
  const t = c.makeGridModel({ sortField: "n" });
  t.setRows([{ n: "ABD" }, { n: "abc" }, { n: "Abc" }]);
  assert.deepEqual(names(t), ["abc", "Abc", "ABD"]);
});

test("binary placement equals a full sort after 10,000 seeded random Add, Ref and Del, ascending and descending", () => {
  for (const ascend of [true, false]) {
    let seed = 12345;
    const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
    const m = c.makeGridModel({ sortField: "v", sortNum: true, sortTie: "n" });
    m.sortAscend = ascend;
    const live = new Map();
    m.setRows([]);
    for (let i = 0; i < 10000; i++) {
      const k = "k" + rnd(800), op = rnd(3), old = live.get(k);
      if (op === 2 && old) { m.remove(old); live.delete(k); continue; }
      const row = { n: k, v: String(rnd(50)) };
      if (old) m.replace(old, row); else m.add(row);
      live.set(k, row);
    }
    const full = c.makeGridModel({ sortField: "v", sortNum: true, sortTie: "n" });
    full.sortAscend = ascend;
    full.setRows([...live.values()]);
    assert.deepEqual(plain(names(m)), plain(names(full)));
    assert.equal(m.rows.length, live.size);
    if (!ascend) continue;
    // while paused, new rows are appended unsorted; resuming sorts
    m.pause(true);
    m.add({ n: "zz", v: "-1" });
    assert.equal(m.rows[m.rows.length - 1].n, "zz");
    m.pause(false);
    assert.equal(m.rows[0].n, "zz");
  }
});

test("Single, Toggle, Range and All; a second click within 500 ms is a double click", () => {
  const m = c.makeGridModel({ sortField: "n" });
  m.setRows(["a", "b", "c", "d", "e"].map((n) => ({ n })));
  const sel = () => m.selected().map((r) => r.n).join("");
  assert.equal(m.click(1, 0), "click");
  assert.equal(sel(), "b");
  assert.equal(m.click(1, 500), "double");
  assert.equal(m.click(1, 2000), "click");
  assert.equal(m.click(1, 2501), "click");
  m.mode = "Toggle";
  m.click(3, 5000);
  assert.equal(sel(), "bd");
  m.click(1, 6000);
  assert.equal(sel(), "d");
  m.mode = "Range"; // from the current row (b) to the clicked one
  m.click(3, 7000);
  assert.equal(sel(), "bcd");
  m.mode = "Single";
  m.click(4, 8000);
  assert.equal(sel(), "e");
  m.selectAll();
  assert.equal(sel(), "abcde");
  // a click's own mode (Ctrl: Toggle, Shift: Range) stands in for the bar's
  m.click(0, 9000);
  m.click(2, 10000, "Toggle");
  assert.equal(sel(), "ac");
  m.click(4, 11000, "Range");
  assert.equal(sel(), "cde");
  assert.equal(m.mode, "Single");
});

test("log lines split at the first \"|\" (errors) or the first two (events); a later \"|\" stays in the description", () => {
  assert.deepEqual(plain(c.splitLogLine("10:00|disk full|retry", false)), { Time: "10:00", Description: "disk full|retry" });
  assert.deepEqual(plain(c.splitLogLine("10:00|Admin|a|b", true)), { Time: "10:00", Type: "Admin", Description: "a|b" });
  assert.deepEqual(plain(c.splitLogLine("plain", true)), { Time: "", Type: "", Description: "plain" });
});

test("a shown \"Custom3\" is headed \"C3:Shoe size\"; hidden columns are left out", () => {
  const s = c.makeGridStore("Player");
  s.init({ Fields: ["Player", "Custom3", "Custom1", "Balance"], Numbers: ["No", "No", "No", "Yes"], Show: ["Yes", "Yes", "Yes", "No"],
    Widths: [100, 80, 60, 90], Custom: ["", "", "Shoe size", "", ""], Count: 0 });
  assert.deepEqual(plain(c.gridColumns(s)).map((x) => x.caption), ["Player", "C3:Shoe size", "Custom1"]);
});

test("the settings grid: headers bold after a blank row, red rows and \"(not authorized)\"", () => {
  const s = c.makeSettingsStore();
  s.init({ Count: 5, Key: ["", "A", "", "B", "C"], Desc: ["Cat1", "a", "Cat2", "b", "c"], Value: ["", "1", "", "2", "3"],
    Rights: ["Yes", "No", "Yes", "Yes", "Yes"], Help: ["", "", "", "hb", ""], LiveEdit: ["Yes", "Yes", "Yes", "No", "Yes"],
    SMEdit: ["Yes", "Yes", "Yes", "Yes", "No"] });
  const rows = c.settingsRowsFrom(s, true);
  assert.deepEqual(plain(rows.map((r) => [r.Property, r.Value, !!r._bold, r._color || ""])),
    [["Cat1", "", true, ""], ["a", "(not authorized)", false, "red"], ["", "", false, ""], ["Cat2", "", true, ""],
      ["b", "2", false, "red"], ["c", "3", false, "red"]]);
  assert.equal(c.settingsRowsFrom(s, false)[4]._color, "");
  assert.equal(c.settingsHelpHtml(rows[4], true),
    '<b>b</b> (API: B) - hb <span class="red">This property cannot be changed while the game server is online.</span>');
});
