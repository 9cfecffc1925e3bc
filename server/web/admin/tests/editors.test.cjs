// The console's editors and grid mechanics, pure parts: column sizing and
// resizing, scroll-bar thumbs and the held arrow, grid settings rows, the
// colour and hash editors' arithmetic, memo lists and the rights editor's
// working copy.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const { loadAdmin } = require("./admin_loader.cjs");

const plain = (v) => JSON.parse(JSON.stringify(v));
const c = loadAdmin();

test("column widths: a scroll-width grid keeps its pixels, a shared grid fills its width in proportion; never below 5", () => {
  assert.deepEqual(plain(c.gridColumnWidths([125, 125, 2], 900, true)), [125, 125, 5]);
  assert.deepEqual(plain(c.gridColumnWidths([300, 600], 450, false)), [150, 300]);
  assert.deepEqual(plain(c.gridColumnWidths([1, 1, 1], 100, false)), [33, 33, 34]);
  assert.deepEqual(plain(c.gridColumnWidths([1, 1000], 500, false)), [5, 495]);
  // a minimum (a date shown whole) holds; the other columns share the rest
  assert.deepEqual(plain(c.gridColumnWidths([150, 90, 700], 600, false, [160, 0, 0])), [160, 50, 390]);
  assert.deepEqual(plain(c.gridColumnWidths([150, 90, 700], 1880, false, [160, 0, 0])), [300, 180, 1400]);
  assert.deepEqual(plain(c.gridColumnWidths([125, 125], 900, true, [0, 150])), [125, 150]);
});

test("resize handles: 2 pixels inside a header's left edge, 3 inside its right edge; no handle at a shared grid's far right", () => {
  const px = [100, 100, 100];
  const rows = [[97, 0], [98, 0], [100, 0], [102, 0], [103, -1], [96, -1], [50, -1], [198, 1], [297, -1], [299, -1]];
  for (const [x, col] of rows) assert.equal(c.gridResizeHit(x, px, false), col, "x=" + x);
  assert.equal(c.gridResizeHit(298, px, true), 2);
  // a scroll-width grid changes one column; a shared one moves the border
  assert.deepEqual(plain(c.gridResize(px, 0, 40, true)), [140, 100, 100]);
  assert.deepEqual(plain(c.gridResize(px, 0, -200, true)), [5, 100, 100]);
  assert.deepEqual(plain(c.gridResize(px, 0, 40, false)), [140, 60, 100]);
  assert.deepEqual(plain(c.gridResize(px, 1, 500, false)), [100, 195, 5]);
  assert.deepEqual(plain(c.gridResize(px, 1, -500, false)), [100, 5, 195]);
});

test("scroll thumbs: length and offset in proportion, at least 16 pixels, and back from a dragged offset", () => {
  assert.deepEqual(plain(c.scrollThumb(400, 400, 0, 300)), { size: 300, offset: 0 });
  assert.deepEqual(plain(c.scrollThumb(400, 800, 400, 300)), { size: 150, offset: 150 });
  const big = c.scrollThumb(400, 2000000, 999800, 300);
  assert.equal(big.size, 16);
  assert.equal(big.offset, 142);
  assert.equal(c.scrollFromThumb(142, 400, 2000000, 300, 16), 999800);
  assert.equal(c.scrollFromThumb(-5, 400, 800, 300, 150), 0);
  assert.equal(c.scrollFromThumb(999, 400, 800, 300, 150), 400);
});

test("a held scroll arrow steps at once, after 350 ms, then every 50 ms until released", () => {
  const a = loadAdmin();
  let steps = 0;
  const r = a.makeRepeater(() => steps++);
  r.start();
  assert.equal(steps, 1);
  a.__timers.advance(349);
  assert.equal(steps, 1);
  a.__timers.advance(1);
  assert.equal(steps, 2);
  a.__timers.advance(200);
  assert.equal(steps, 6);
  r.stop();
  a.__timers.advance(1000);
  assert.equal(steps, 6);
});

test("grid settings: rows from the grid (hidden columns 125), moved and toggled, to Fields and back through the grid message", () => {
  const s = c.makeGridStore("Player");
  s.init({ Fields: ["Player", "Balance", "Custom3", "Email"], Numbers: ["No", "Yes", "No", "No"], Show: ["Yes", "Yes", "Yes", "No"],
    Widths: [100, 80, 60, 90], Custom: ["", "", "Shoe size", "", ""], Count: 0 });
  const rows = c.gridConfigRows(s, { Player: 140, Balance: 80, Custom3: 61 });
  assert.deepEqual(plain(rows), [{ Column: "Player", Show: "Yes", Width: "140" }, { Column: "Balance", Show: "Yes", Width: "80" },
    { Column: "Custom3", Show: "Yes", Width: "61" }, { Column: "Email", Show: "No", Width: "125" }]);
  assert.equal(c.gridConfigMove(rows, 3, 1), 3);
  assert.equal(c.gridConfigMove(rows, 3, -1), 2);
  assert.equal(c.gridConfigMove(rows, 0, -1), 0);
  rows[3].Show = "No";
  const fields = plain(c.gridConfigFields(rows));
  assert.deepEqual(fields, ["Player|Yes|140", "Balance|Yes|80", "Email|No|125", "Custom3|No|61"]);
  // the server's answer in the same order
  const split = fields.map((f) => f.split("|"));
  s.grid({ Fields: split.map((x) => x[0]), Numbers: ["No", "Yes", "No", "No"], Show: split.map((x) => x[1]),
    Widths: split.map((x) => Number(x[2])), Custom: ["", "", "Shoe size", "", ""] });
  assert.deepEqual(plain(c.gridConfigFields(c.gridConfigRows(s, { Player: 140, Balance: 80 }))),
    ["Player|Yes|140", "Balance|Yes|80", "Email|No|125", "Custom3|No|125"]);
  assert.deepEqual(plain(c.gridColumns(s)).map((x) => x.caption), ["Player", "Balance"]);
  rows[3].Show = "Yes";
  s.grid({ Fields: rows.map((r) => r.Column), Show: rows.map((r) => r.Show), Widths: rows.map((r) => Number(r.Width)),
    Numbers: ["No", "Yes", "No", "No"], Custom: ["", "", "Shoe size", "", ""] });
  assert.deepEqual(plain(c.gridColumns(s)).map((x) => x.caption), ["Player", "Balance", "C3:Shoe size"]);
});

test("colour: HSL to RGB to hex for red, #808080 and hue 210, with round trips; any text read as hexadecimal", () => {
  const rows = [[[0, 100, 50], [255, 0, 0], "#FF0000"], [[0, 0, 50.2], [128, 128, 128], "#808080"], [[210, 100, 50], [0, 128, 255], "#0080FF"],
    [[210, 40, 30], [46, 77, 107], "#2E4D6B"]];
  for (const [hsl, rgb, hex] of rows) {
    assert.deepEqual(plain(c.hslToRgb(...hsl)), rgb);
    assert.equal(c.rgbHex(rgb), hex);
    assert.deepEqual(plain(c.hexRgb(hex)), rgb);
    assert.deepEqual(plain(c.hslToRgb(...c.rgbToHsl(...rgb))), rgb);
  }
  assert.deepEqual(plain(c.rgbToHsl(255, 0, 0)), [0, 100, 50]);
  assert.equal(Math.round(c.rgbToHsl(0, 128, 255)[0]), 210);
  for (const [text, hex] of [["", "#000000"], ["#abc", "#000ABC"], ["c9bba1", "#C9BBA1"], ["zz", "#000000"], ["#1234567", "#FFFFFF"]])
    assert.equal(c.colorNormal(text), hex, text);
});

test("hash: Create then Verify; a wrong, a blank password and no hash give their texts; salt-SHA256(SHA256(pw+salt)) over UTF-8", () => {
  const pw = "s\u00e9cret \u{1D11E}";
  const h = c.storedHash(pw);
  const [salt, digest] = h.split("-");
  const sha = (t) => crypto.createHash("sha256").update(t, "utf8").digest("hex").toUpperCase();
  assert.match(salt, /^[0-9A-F]{8}$/);
  assert.equal(digest, sha(sha(pw + salt)));
  assert.equal(c.hashVerify(pw, h), "Password is correct");
  assert.equal(c.hashVerify(pw, h.toLowerCase().replace(/^[0-9a-f]{8}/, salt)), "Password is correct");
  assert.equal(c.hashVerify("secret", h), "Password is NOT correct");
  assert.equal(c.hashVerify("", h), "Password is blank");
  assert.equal(c.hashVerify(pw, ""), "No hash to compare to");
});

test("memo: a comma list shows one item per line and its trimmed lines join by \", \"; other memos keep their text", () => {
  assert.equal(c.memoShown("10.0.0.1, example.org,  ,host", true), "10.0.0.1\nexample.org\nhost");
  assert.equal(c.memoValue("  10.0.0.1 \n\nexample.org\r\nhost  \n", true), "10.0.0.1, example.org, host");
  assert.equal(c.memoShown("a\r\nb", false), "a\nb");
  assert.equal(c.memoValue(" a\n b ", false), " a\n b ");
  assert.deepEqual(plain(c.pickItems(["Min", "Pot"])), ["Min", "Pot"]);
  assert.deepEqual(plain(c.pickItems("a|b")), ["a", "b"]);
  for (const [t, ok] of [["12", true], [" -1.5 ", true], [".5", true], ["1e3", false], ["", false], ["abc", false]]) assert.equal(c.isNumberText(t), ok, t);
});

test("rights: names checked, a missing key shows None, OK's frames put the deleted profiles first", () => {
  const e = c.makeRightsEdit([{ name: "Clerk", rights: '{"logError":"ReadOnly"}' }, { name: "Boss", rights: "{}" }, { name: "Old", rights: "{}" }]);
  assert.equal(e.add("", {}), "Profile name must be from 1 to 15 alphanumeric characters");
  assert.equal(e.add("a b", {}), "Profile name must be from 1 to 15 alphanumeric characters");
  assert.equal(e.add("x".repeat(16), {}), "Profile name must be from 1 to 15 alphanumeric characters");
  assert.equal(e.add("clerk", {}), "Profile clerk already exists");
  const init = { LogKey: ["logError", "logEvent"], LogProp: ["Error log", "Event log"] };
  assert.deepEqual(plain(c.rightsAreaRows(init, "Log", e.get("Clerk").rights).map((r) => [r.Property, r.Right])),
    [["Error log", "ReadOnly"], ["Event log", "None"]]);
  assert.equal(e.add("Clerk2", e.get("Clerk").rights), "");
  e.set("Clerk2", ["logEvent"], "ReadWrite");
  e.set("Clerk2", ["logError"], "None");
  e.remove("Old");
  e.add("Temp", {});
  e.remove("Temp");
  assert.deepEqual(plain(e.frames()), [{ Profile: "Old", Rights: "" }, { Profile: "Clerk2", Rights: { logEvent: "ReadWrite" } }]);
  assert.deepEqual(plain(e.get("Clerk").rights), { logError: "ReadOnly" });
});
