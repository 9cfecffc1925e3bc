// The pure parts of the ring-game, tournament and account screens: the
// payout, rake, blinds and date texts, the property editor's command, the
// transactions CSV, the composer's addresses and the house actions.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadAdmin } = require("./admin_loader.cjs");

const c = loadAdmin();
const plain = (v) => JSON.parse(JSON.stringify(v));
const REAL = JSON.parse(fs.readFileSync(path.join(__dirname, "..", "..", "..", "..", "tests", "e2e", "fixtures", "console_games.json"), "utf8"));

test("payout rows: the entrants rule, the item texts, two decimals rounded half up on the digits, places and totals", () => {
  const entrants = "Entrants must a number (2 to 1000) or two numbers separated by a dash to indicate a range.";
  const cases = [
    ["1-5, 50", { error: entrants }], ["5-3, 50", { error: entrants }], ["1001, 5", { error: entrants }], ["x, 5", { error: entrants }],
    ["10, 101", { error: "'101' is not a valid percentage from 0.00 to 100.00" }],
    ["10, 5x0", { error: "'5x0' does not contain a valid multiplier from 1 to 1000" }],
    ["10, 5x1001", { error: "'5x1001' does not contain a valid multiplier from 1 to 1000" }],
    ["10, 60, 40x2", { text: "10, 60.00, 40.00x2", places: 3, total: "140.00" }],
    ["10, 1.005", { text: "10, 1.01", places: 1, total: "1.01" }],
    ["2-4, 33.33, 33.33, 33.33", { text: "2-4, 33.33, 33.33, 33.33", places: 3, total: "99.99" }],
    ["1000, 100x1", { text: "1000, 100.00", places: 1, total: "100.00" }],
  ];
  for (const [text, want] of cases) {
    const r = c.payoutRow(text);
    if (want.error) { assert.equal(r.error, want.error, text); continue; }
    assert.deepEqual([c.payoutRowText(r), c.payoutPlaces(r), c.payoutTotal(r)], [want.text, want.places, want.total], text);
  }
});

test("payout: the default structure reads and writes back unchanged", () => {
  const r = c.payoutRows(c.payoutDefault);
  assert.equal(r.error, undefined);
  assert.equal(r.rows.length, 11);
  assert.equal(c.payoutText(r.rows), c.payoutDefault);
  assert.ok(r.rows.every((row) => c.payoutTotal(row) === "100.00"), plain(r.rows.map(c.payoutTotal)).join());
});

test("rake: nine fields by repeating the last value; trailing repeats dropped", () => {
  assert.deepEqual(plain(c.rakeExpand("5")), Array(9).fill("5"));
  assert.deepEqual(plain(c.rakeExpand("5, 5, 4")), ["5", "5", "4", "4", "4", "4", "4", "4", "4"]);
  assert.equal(c.rakeCompress(c.rakeExpand("5, 5, 4, 4, 4, 4, 4, 4, 4")), "5,5,4");
  assert.equal(c.rakeCompress(["5", "5", "5"]), "5");
  assert.equal(c.rakeCompress(c.rakeExpand("5")), "5");
  assert.equal(c.rakeCompress(["1", "2", "", ""]), "1,2");
});

test("blinds: each default reads as 30 levels and writes back; the bet columns; a negative value refused", () => {
  for (const [name, text] of Object.entries(c.blindsDefaults)) {
    const levels = c.blindsLevels(text);
    assert.equal(levels.length, 30, name);
    assert.equal(c.blindsText(levels), text, name);
  }
  const rows = plain(c.blindsRows(c.blindsLevels("10/20/0, 15/30/5")));
  assert.deepEqual(rows[1], { Level: "2", SB: "15", BB: "30", Ante: "5", SmallBet: "30", BigBet: "60" });
  assert.equal(c.blindsLevelError({ sb: "-1", bb: "2", ante: "0" }), "Invalid Small Blind");
  assert.equal(c.blindsLevelError({ sb: "1", bb: "-2", ante: "0" }), "Invalid Big Blind");
  assert.equal(c.blindsLevelError({ sb: "1", bb: "2", ante: "x" }), "Invalid Ante");
  assert.equal(c.blindsLevelError({ sb: "1", bb: "2", ante: "0" }), "");
});

test("date: year limits, month wrap, the month's last day, the empty date and a first step from now", () => {
  const now = new Date(2026, 5, 15, 10, 30, 0);
  const step = (text, f, d) => c.dateText(c.dateStep(c.dateParts(text), f, d, now), false);
  assert.equal(step("9998-05-01 10:00", "y", 1), "2026-05-01 10:00");
  assert.equal(step("0001-05-01 10:00", "y", -1), "2026-05-01 10:00");
  assert.equal(step("2024-12-10 10:00", "mo", 1), "2024-01-10 10:00");
  assert.equal(step("2024-01-10 10:00", "mo", -1), "2024-12-10 10:00");
  assert.equal(step("2024-01-31 10:00", "mo", 1), "2024-02-29 10:00");
  assert.equal(step("2024-05-01 23:59", "mi", 1), "2024-05-01 23:00");
  assert.equal(c.dateParts("0000-00-00 00:00"), null);
  assert.equal(c.dateText(c.dateParts("0000-00-00 00:00"), false), "0000-00-00 00:00");
  assert.equal(c.dateText(null, true), "0000-00-00 00:00:00");
  assert.equal(step("0000-00-00 00:00", "d", 1), "2026-06-16 10:30");
  assert.equal(c.dateText(c.dateParts("2026-01-02 03:04:05"), true), "2026-01-02 03:04:05");
});

test("property editor: the titles, and the Keys and Values of Add, Clone and a three-table Edit", () => {
  const add = c.editorModel(REAL.RingAdd);
  assert.equal(add.title, "New Ring Game");
  assert.deepEqual(plain(c.editorCommand(add)), { Action: "Add", Keys: REAL.RingAdd.Key, Values: REAL.RingAdd.Val });
  const clone = c.editorModel(REAL.RingClone);
  assert.equal(clone.title, "Clone Ring Game");
  assert.deepEqual(plain(c.editorCommand(clone)).Keys, REAL.RingClone.Key);
  const ed = c.editorModel(REAL.RingEdit3);
  assert.equal(ed.title, "Editing 3 Ring Games");
  assert.ok(ed.rows.every((r) => c.editorShown(ed, r) === "(unchanged)"));
  assert.equal(c.editorRefusal(ed, 0), "Cannot change Name property in multi-edit mode");
  const seats = ed.rows.findIndex((r) => r.key === "Seats");
  ed.rows[seats].value = "6"; ed.rows[seats].changed = true;
  assert.deepEqual(plain(c.editorCommand(ed)), { Action: "Edit", Keys: ["GameID", "Seats"], Values: ["", "6"], Tables: ["Alpha", "Beta", "Gamma"] });
  const acct = c.editorModel(REAL.AccountEdit);
  assert.equal(acct.title, "Edit Account");
  assert.equal(c.editorRefusal(acct, 0), "Cannot change account name. Use Clone function instead.");
  assert.equal(c.editorModel(Object.assign({}, REAL.AccountEdit, { Accounts: ["a", "b"] })).title, "Editing 2 Accounts");
  assert.equal(c.editorModel(REAL.AccountAdd).title, "New Account");
  assert.equal(c.editorHelpHtml({ label: "<a>", help: "x & <y>" }), "<b>&lt;a&gt;:</b> x &amp; &lt;y&gt;");
});

test("transactions CSV: every field quoted, quotes doubled, a header line, CR LF", () => {
  const csv = c.transCsv([{ Date: "2026-01-01 10:00:00", Player: "al", Currency: "Primary", Change: "5", Balance: "105", Source: 'Set "x", y' }]);
  assert.equal(csv, '"Date","Player","Currency","Change","Balance","Source"\r\n"2026-01-01 10:00:00","al","Primary","5","105","Set ""x"", y"\r\n');
});

test("composer: To, CC and BCC of the three modes, with and without a copy to self", () => {
  const list = ["a@x.org", "b@x.org"], me = "me@x.org";
  const cases = [
    ["Separate", false, { Separate: "Yes", To: "a@x.org, b@x.org", CC: "", BCC: "" }],
    ["Separate", true, { Separate: "Yes", To: "me@x.org, a@x.org, b@x.org", CC: "", BCC: "" }],
    ["BCC", false, { Separate: "No", To: "", CC: "", BCC: "a@x.org, b@x.org" }],
    ["BCC", true, { Separate: "No", To: "", CC: "me@x.org", BCC: "a@x.org, b@x.org" }],
    ["To", false, { Separate: "No", To: "a@x.org, b@x.org", CC: "", BCC: "" }],
    ["To", true, { Separate: "No", To: "a@x.org, b@x.org", CC: "me@x.org", BCC: "" }],
  ];
  for (const [mode, self, want] of cases) assert.deepEqual(plain(c.composeAddresses(mode, list, me, self)), want, mode + self);
});

test("the 15 house action names; e-mail addresses merged without case duplicates, empty and \"?\" skipped", () => {
  const names = [];
  for (const op of ["Inc", "Dec", "Set"]) for (const a of c.houseAccounts) names.push(c.houseActionName(op, a));
  assert.deepEqual(names, ["IncMasterBalance", "IncRingBalance", "IncRakeBalance", "IncTourneyBalance", "IncFeeBalance",
    "DecMasterBalance", "DecRingBalance", "DecRakeBalance", "DecTourneyBalance", "DecFeeBalance",
    "SetMasterBalance", "SetRingBalance", "SetRakeBalance", "SetTourneyBalance", "SetFeeBalance"]);
  assert.deepEqual(plain(c.acctEmails([{ Email: "A@x.org" }, { Email: "" }, { Email: "?" }, { Email: "b@x.org" }])), ["A@x.org", "b@x.org"]);
  assert.deepEqual(plain(c.emailMerge(["a@x.org"], ["A@X.org", "c@x.org"])), ["a@x.org", "c@x.org"]);
});
