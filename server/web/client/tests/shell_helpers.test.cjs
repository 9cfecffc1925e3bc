// The shell's pure helpers: number and time forms, the remembered-password
// scramble, window placement, lobby row values, sort keys, visibility and
// the list filters.
"use strict";
process.env.TZ = "America/New_York";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadClient } = require("./client_loader.cjs");

const FILES = ["00_debug_log.js", "10_state.js", "30_settings.js", "31_format.js", "32_scramble.js", "33_text.js",
               "36_layout.js", "40_grid.js", "42_lobby_rows.js", "48_dialogs_account.js"];

function shell(pset = {}, texts = {}) {
  const c = loadClient(FILES);
  c.playerSettingsInit(Object.assign({ DecimalUSA: "Yes" }, pset));
  Object.assign(c.client.texts, { LobbyCaptionAMTime: "%1% am", LobbyCaptionPMTime: "%1% pm", LobbyCaptionMonth03: "Mar",
    LobbyCaptionMonth01: "Jan", StatusStartsTime: "@ %1%" }, texts);
  c.client.site = { PrimaryMask: "%1%", SecondaryMask: "S%1%" };
  return c;
}

test("short numbers: K from 10000, M, B, two decimals at most, the player's decimal mark", () => {
  const c = shell();
  const cases = [[25000, "25K"], [50000, "50K"], [0.5, "0.5"], [1, "1"], [0.25, "0.25"], [9999, "9999"],
    [10000, "10K"], [12500, "12.5K"], [1000000, "1M"], [2500000, "2.5M"], [1000000000, "1B"], [1234567890, "1.23B"]];
  for (const [v, want] of cases) assert.equal(c.shortNumber(v), want, String(v));
  c.pset_change({ DecimalUSA: "No" });
  assert.equal(c.shortNumber(12500), "12,5K");
});

test("ring stakes: 25000/50000 gives 25K/50K, 0.5/1 with ante 0.25 gives 0.5/1/0.25, inside the currency mask", () => {
  const c = shell();
  assert.equal(c.ringStakes({ StakesLo: 25000, StakesHi: 50000, Ante: 0, Primary: "Yes" }), "25K/50K");
  assert.equal(c.ringStakes({ StakesLo: 0.5, StakesHi: 1, Ante: 0.25, Primary: "Yes" }), "0.5/1/0.25");
  assert.equal(c.ringStakes({ StakesLo: 1, StakesHi: 2, Ante: 0, Primary: "No" }), "S1/2");
  const r = c.ringRowData({ ID: ["A"], Game: ["NL"], GameIndex: [2], Primary: ["Yes"], Seats: [9], StartCode: ["No"],
    StakesLo: [1], StakesHi: [2], Ante: [0], BuyinMin: [40], BuyinMax: [200], Players: [3], Waiting: [1],
    Password: ["No"], VisPerm: [""] }, 0);
  assert.deepEqual(Array.from(c.ringCells(r)), ["A", "NL", "1/2", "40 - 200", "9", "3", "1"]);
});

test("full numbers: DecimalUSA off writes 1234,50 and 12.345,50; typed 2,5 reads 2.5", () => {
  const c = shell({ DecimalUSA: "No" });
  const cases = [[1234.5, "1234,50"], [12345.5, "12.345,50"], [12345, "12.345"], [1234, "1234"], [0.05, "0,05"],
    [-12345.5, "-12.345,50"], [1000000, "1.000.000"]];
  for (const [v, want] of cases) assert.equal(c.fullNumber(v), want, String(v));
  const reads = [["2,5", 2.5], ["12.345,50", 12345.5], ["1.000", 1000], ["7", 7], ["abc", NaN], ["", NaN]];
  for (const [t, want] of reads) assert.ok(Object.is(c.parseNumber(t), want) || c.parseNumber(t) === want, t);
  const u = shell({ DecimalUSA: "Yes" });
  assert.equal(u.fullNumber(12345.5), "12,345.50");
  assert.equal(u.parseNumber("12,345.50"), 12345.5);
  assert.equal(u.parseNumber("2.5"), 2.5);
});

test("server times are shown in local time; lists use the month text; 12-hour times go into the am/pm texts", () => {
  const c = shell();
  // 2024-03-01 23:30 UTC is 18:30 in New York (EST, UTC-5)
  assert.equal(c.localTime("2024-03-01 23:30"), "2024-03-01 18:30");
  assert.equal(c.localTime("2024-03-01 23:30:15"), "2024-03-01 18:30:15");
  assert.equal(c.listTime("2024-03-01 23:30"), "Mar 1 18:30");
  c.pset_change({ TimeFormat12: "Yes" });
  assert.equal(c.listTime("2024-03-01 23:30"), "Mar 1 6:30 pm");
  assert.equal(c.listTime("2024-01-01 05:05"), "Jan 1 12:05 am");
  assert.equal(c.localTime("not a time"), "not a time");
});

test("the remembered password scramble round-trips, four hex digits per character", () => {
  const c = shell();
  for (const pw of ["", "a", "pw1", "correct horse battery staple", "\u00e9\u00df\u4e2d", "x".repeat(300)]) {
    const s = c.passwordScramble(pw);
    assert.match(s, /^([0-9A-F]{4})*$/);
    assert.equal(s.length, 4 * pw.length);
    assert.equal(c.passwordUnscramble(s), pw);
  }
  // the key starts at 19782 (0x4D46): "A" (0x41) -> 0x4D07; the key then drops by 0x41
  assert.equal(c.passwordScramble("A"), "4D07");
  assert.equal(c.passwordScramble("AA"), "4D07" + c.hex4((19782 - 65) ^ 65));
  assert.equal(c.passwordUnscramble("XYZ"), "");
});

test("tile layouts: the layout with the largest window wins", () => {
  const c = shell();
  // one window: full width unless the height limits it
  let L = c.tileLayout(1, 1400, 2000);
  assert.equal(L.cols, 1);
  assert.equal(L.w, 1400);
  assert.equal(L.h, (1400 - 6) * 510 / 700 + 58);
  L = c.tileLayout(1, 1400, 600);
  assert.equal(L.h, 600);
  assert.equal(L.w, (600 - 58) * 700 / 510 + 6);
  // four windows in a wide area: 2x2 beats 4x1 and 1x4
  L = c.tileLayout(4, 1600, 1200);
  assert.deepEqual([L.cols, L.rows], [2, 2]);
  // three windows in a very wide, low area: one row
  L = c.tileLayout(3, 3000, 600);
  assert.deepEqual([L.cols, L.rows], [3, 1]);
  const pos = c.tilePositions(4, 1645, 1245);
  assert.deepEqual(JSON.parse(JSON.stringify(pos[0])).x, 40);
  assert.deepEqual([pos[1].x > pos[0].x, pos[2].y > pos[0].y], [true, true]);
});

test("new windows step by 35 from (10, 10) and wrap back to 10; cascade does the same", () => {
  const c = shell();
  let at = null;
  const xs = [];
  for (let i = 0; i < 6; i++) { at = c.nextOffset(at, 900, 700); xs.push([at.x, at.y]); }
  // 706 + x must stay within 900 - 5: x at most 189; 573 + y within 695: y at most 122
  assert.deepEqual(xs, [[10, 10], [45, 45], [80, 80], [115, 115], [150, 10], [185, 45]]);
  const cas = c.cascadePositions(3, 900, 700);
  assert.deepEqual(JSON.parse(JSON.stringify(cas.map((p) => [p.x, p.y, p.w, p.h]))), [[10, 10, 706, 573], [45, 45, 706, 573], [80, 80, 706, 573]]);
});

test("edge panels: top then bottom by the height, left then right by the width", () => {
  const c = shell();
  const sizes = { top: 60, bottom: 40, left: 100, right: 80 };
  const show = (w, h) => { const s = c.edgePanelsShown(w, h, sizes, 900, 600); return [s.top, s.bottom, s.left, s.right]; };
  assert.deepEqual(show(1400, 900), [true, true, true, true]);
  assert.deepEqual(show(1400, 680), [true, false, true, true]);
  assert.deepEqual(show(1400, 650), [false, true, true, true]);
  assert.deepEqual(show(1050, 900), [true, true, true, false]);
  assert.deepEqual(show(990, 900), [true, true, false, true]);
  assert.deepEqual(show(950, 900), [true, true, false, false]);
  assert.deepEqual(JSON.parse(JSON.stringify(c.edgePanelsShown(1400, 900, { top: 0, bottom: 0, left: 0, right: 0 }, 0, 0))),
    { top: false, bottom: false, left: false, right: false });
});

test("game families and limits by catalogue index", () => {
  const c = shell();
  const fam = (i) => c.gameFamily(i);
  const want = { Holdem: [0, 6], Omaha: [7, 10], OmahaHiLo: [11, 14], Razz: [39, 39], Stud: [40, 40], StudHiLo: [41, 41], Mixed: [42, 43] };
  for (const [f, [a, b]] of Object.entries(want)) for (let i = a; i <= b; i++) assert.equal(fam(i), f, String(i));
  for (const i of [15, 18, 23, 26, 31, 34]) assert.equal(fam(i), "OmahaX", String(i));
  for (const i of [19, 22, 27, 30, 35, 38]) assert.equal(fam(i), "OmahaXHiLo", String(i));
  assert.equal(fam(44), "");
  const lim = [[0, "Fixed"], [1, "PL"], [2, "NL"], [3, "CL"], [4, "PL"], [5, "NL"], [6, "CL"], [7, "Fixed"], [10, "CL"],
    [17, "NL"], [38, "CL"], [39, "Fixed"], [41, "Fixed"], [42, ""], [43, ""]];
  for (const [i, l] of lim) assert.equal(c.gameLimit(i), l, String(i));
});

test("ring filter by catalogue index, limits, bounds, HideFull, HidePrivate and currency", () => {
  const c = shell();
  const row = (o) => Object.assign({ GameIndex: 2, StakesLo: 1, StakesHi: 2, BuyinMin: 40, BuyinMax: 200, Seats: 9,
    Players: 3, Password: "No", Primary: "Yes" }, o);
  assert.equal(c.ringFilterPass(row({ GameIndex: 39 })), true);   // inactive filter passes all
  c.pset_change({ filterRingActivate: "Yes" });
  const cases = [
    [{}, {}, true], [{ filterRingHoldem: "No" }, {}, false], [{ filterRingNL: "No" }, {}, false],
    [{ filterRingNL: "No" }, { GameIndex: 1 }, true], [{ filterRingOmahaX: "No" }, { GameIndex: 31 }, false],
    [{ filterRingMixed: "No" }, { GameIndex: 42 }, false], [{ filterRingFixed: "No" }, { GameIndex: 42 }, true],
    [{ filterRingStakesMin: "2" }, {}, false], [{ filterRingStakesMax: "1" }, {}, false],
    [{ filterRingStakesMax: "0" }, {}, true], [{ filterRingSeatsMax: "6" }, {}, false],
    [{ filterRingPlayersMin: "4" }, {}, false], [{ filterRingHideFull: "Yes" }, { Players: 9 }, false],
    [{ filterRingHideFull: "Yes" }, {}, true], [{ filterRingHidePrivate: "Yes" }, { Password: "Yes" }, false],
    [{ filterRingSecondary: "No" }, { Primary: "No" }, false], [{ filterRingBuyinMin: "50" }, {}, false]];
  for (const [set, over, want] of cases) {
    const d = shell();
    d.pset_change(Object.assign({ filterRingActivate: "Yes" }, set));
    assert.equal(d.ringFilterPass(row(over)), want, JSON.stringify([set, over]));
  }
});

test("tournament filters: sit-and-go rows leave the tournament tab while its filter is on or the sit-and-go tab shows", () => {
  const c = shell();
  const t = (o) => Object.assign({ GameIndex: 2, SnG: "No", Shootout: "No", Rebuy: "No", Reentry: "No", Buyin: 10,
    EntryFee: 1, TS: 9, Starts: "Time", StartTime: "2024-03-01 23:30", Password: "No", Running: "No", Primary: "Yes" }, o);
  const sng = t({ SnG: "Yes", Starts: "When full", StartTime: "" });
  assert.equal(c.tourneyTabPass(sng, false), true);
  assert.equal(c.tourneyTabPass(sng, true), false);
  assert.equal(c.sngTabPass(sng), true);
  assert.equal(c.sngTabPass(t()), false);
  c.pset_change({ filterTourneyActivate: "Yes" });
  assert.equal(c.tourneyTabPass(sng, false), false);
  assert.equal(c.tourneyTabPass(t(), false), true);
  assert.equal(c.tourneyTabPass(t({ GameIndex: 3 }), false), false);    // cap limit hidden while on
  assert.equal(c.tourneyTabPass(t({ GameIndex: 43 }), false), false);   // dealer's choice hidden while on
  c.pset_change({ filterTourneyRebuy: "No" });
  assert.equal(c.tourneyTabPass(t({ Rebuy: "Rebuy" }), false), false);
  c.pset_change({ filterTourneyTime: "No" });
  assert.equal(c.tourneyTabPass(t(), false), false);
  c.pset_change({ filterTourneyTime: "Yes", filterTourneyHideRunning: "Yes" });
  assert.equal(c.tourneyTabPass(t({ Running: "Yes" }), false), false);
  c.pset_change({ filterTourneyBuyinMax: "10" });
  assert.equal(c.tourneyTabPass(t(), false), false);      // total buy-in 11
});

test("tab captions read caption: all, or caption: shown/all while a filter is on", () => {
  const c = shell();
  assert.equal(c.tabCaption("Ring Games", 3, 10, false), "Ring Games: 10");
  assert.equal(c.tabCaption("Ring Games", 3, 10, true), "Ring Games: 3/10");
});

test("VisPerm: empty for everyone, -X for those without X, X for holders of X", () => {
  const c = shell();
  const cases = [["", [], true], ["", ["A"], true], ["VIP", [], false], ["VIP", ["vip"], true], ["VIP", ["Other", "VIP"], true],
    ["-VIP", [], true], ["-VIP", ["VIP"], false], [" -VIP ", ["x"], true]];
  for (const [v, perms, want] of cases) assert.equal(c.visible(v, perms), want, JSON.stringify([v, perms]));
});

test("sort keys: money by currency first (p before s) and amount, registered by both counts, numbers in order", () => {
  const c = shell();
  const keys = [[5, "No"], [100, "Yes"], [2.5, "Yes"], [1e9, "Yes"], [0, "No"]].map(([a, p]) => c.moneyKey(a, p));
  const sorted = keys.slice().sort();
  assert.deepEqual(sorted, [c.moneyKey(2.5, "Yes"), c.moneyKey(100, "Yes"), c.moneyKey(1e9, "Yes"), c.moneyKey(0, "No"), c.moneyKey(5, "No")]);
  const nums = [-5, -100, 0, 3, 12.5, 1000].map((v) => [c.sortNum(v), v]).sort((a, b) => (a[0] < b[0] ? -1 : 1)).map((x) => x[1]);
  assert.deepEqual(nums, [-100, -5, 0, 3, 12.5, 1000]);
  const t = (reg, max, pre) => c.tourneyKeys({ ID: "x", Game: "g", GameIndex: 2, Buyin: 1, EntryFee: 0, Primary: "Yes", TS: 9,
    Reg: reg, Max: max, PreReg: pre, Starts: "Time", StartTime: "2024-03-01 23:30" })[4];
  assert.deepEqual([t(9, 90), t(10, 20), t(10, 100)].sort(), [t(9, 90), t(10, 20), t(10, 100)]);
  assert.equal(t(9, 90), "00090090");
  const cells = c.tourneyCells({ ID: "T", Game: "g", Buyin: 100, EntryFee: 9, Primary: "Yes", Rebuy: "No", Reentry: "No",
    Ticket: "", TS: 9, Reg: 4, Max: 90, PreReg: "Yes", Starts: "Time", StartTime: "2024-03-01 23:30" });
  assert.deepEqual(Array.from(cells), ["T", "g", "100+9", "9", "x/90", "@ Mar 1 18:30"]);
});

test("player settings: page values are defaults; quick-bet texts map to list indexes; unknown values fall back", () => {
  const c = shell({ PreFlopButton1: "2\u00BDbb", PreFlopButton2: "Max", PreFlopButton3: "bogus", PostFlopButton1: "75%",
    PostFlopButton4: "nonsense", Deck: "7", MuteDealer: "Yes" });
  const s = c.playerSettings;
  assert.deepEqual([s.PreFlopButton1, s.PreFlopButton2, s.PreFlopButton3, s.PreFlopButton4], ["1", "10", "6", "9"]);
  assert.deepEqual([s.PostFlopButton1, s.PostFlopButton2, s.PostFlopButton4], ["14", "8", "16"]);
  assert.equal(s.Deck, "1");
  assert.equal(s.MuteDealer, "Yes");
  assert.equal(s.loginSound, "No");
  assert.equal(s.beepSound, "Yes");
  assert.equal(s.filterRingActivate, "No");
  assert.equal(s.filterRingStakesMin, "");
  assert.equal(s.filterTourneyHideRunning, "No");
  assert.equal(s.LoginSortColumn, "0");
  // only changed keys are reported
  assert.deepEqual(JSON.parse(JSON.stringify(c.pset_change({ MuteDealer: "Yes", AutoMuck: "Yes" }))), { AutoMuck: "Yes" });
  assert.equal(c.pset_change({ AutoMuck: "Yes" }), null);
});

test("escaping: every character that could open markup is written as an entity", () => {
  const c = shell();
  assert.equal(c.esc("<img src=x onerror='a()'>&\""), "&lt;img src=x onerror=&#39;a()&#39;&gt;&amp;&quot;");
  c.client.texts.K = "one<br>two <b>no</b>";
  assert.equal(c.trHtml("K"), "one<br>two &lt;b&gt;no&lt;/b&gt;");
  assert.equal(c.breaksHtml("a<BR/>b<br >c<script>"), "a<br>b<br>c&lt;script&gt;");
});

test("account custom fields: the label before the first colon, the rest the description; no label hides the field", () => {
  const c = shell();
  const cases = [["Club: Your club name", "Club", "Your club name"], ["Referrer:Who sent you: a friend", "Referrer", "Who sent you: a friend"],
    ["", "", ""], [": only a description", "", "only a description"], ["Nickname", "Nickname", ""]];
  for (const [text, label, desc] of cases) assert.deepEqual(JSON.parse(JSON.stringify(c.customFieldText(text))), { label, desc }, text);
});

test("the client markup holds every dialog by id and every template by class", () => {
  const fs = require("node:fs");
  const path = require("node:path");
  const htm = fs.readFileSync(path.join(__dirname, "..", "client.htm"), "utf8");
  const ids = ["BGTile", "BGLogo", "About", "AccountInfo", "AccountSuspend", "ArrangeWindows", "Balance", "Balance2",
    "CardDeck", "ChipTransfer", "ConnectFullBtn", "ConnectRegBtn", "Connecting", "ContactAdmin", "DebugLog",
    "DisplaySettings", "FAQ", "News", "Info", "FullScreenExitBtn", "Language", "LanguageNote", "Lobby", "Login",
    "MinTray", "NoteList", "Password", "PlayerSearch", "PopoutChat", "PreFlopButtons", "PostFlopButtons", "RingFilter",
    "TourneyFilter", "RingPlayers", "TourneyPlayers", "SitnGoPlayers", "SoundEffects", "StartGame", "TableSelect",
    "TableSettings", "TourneyRegOption", "Transactions", "debug_log"];
  const classes = ["addon", "addringchips", "buyinringchips", "message", "mixedchoice", "mobilechat", "playerinfo",
    "colorlabel", "playernote", "rotateseats", "seatplate", "table", "tableinfo", "tableleave", "tablepassword",
    "tablereplay", "tablerules6holdem", "tourneychop", "yesno"];
  for (const id of ids) assert.equal((htm.match(new RegExp(`id="${id}"`, "g")) || []).length, 1, id);
  const templates = htm.slice(htm.indexOf('<div id="templates">'));
  for (const c of classes) assert.match(templates, new RegExp(`<div class="${c}[" ]`), c);
  // every caption key the markup names is a text the server sends
  const texts = fs.readFileSync(path.join(__dirname, "..", "..", "..", "core", "language_texts_1.cpp"), "utf8") +
                fs.readFileSync(path.join(__dirname, "..", "..", "..", "core", "language_texts_2.cpp"), "utf8");
  const keys = new Set([...htm.matchAll(/data-(?:t|th|tt|title)="(\w+)"/g)].map((m) => m[1]));
  for (const k of keys) assert.match(texts, new RegExp(`\\{"${k}",`), k);
});
