// The console's pure parts: hashing, the scramble, the URL, the wire tables,
// the dispatcher, the row stores, the file browser's Type map and the frame
// size guard.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const vm = require("node:vm");
const { loadAdmin } = require("./admin_loader.cjs");

// Values made inside the console's context, as plain values of this one.
const plain = (v) => JSON.parse(JSON.stringify(v));

const nodeSha = (t) => crypto.createHash("sha256").update(t, "utf8").digest("hex").toUpperCase();

test("SHA-256 over UTF-8 equals node's, a character outside the BMP included", () => {
  const c = loadAdmin();
  for (const t of ["", "abc", "\u00e9t\u00e9", "\u{1D11E}", "pw\u{1D11E}x", "a".repeat(1000)]) assert.equal(c.sha256Hex(t), nodeSha(t));
  assert.equal(c.sha256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
});

test("NextHash: a fresh 8-digit salt from the cryptographic source, even when Math.random throws; empty for an empty password", () => {
  const c = loadAdmin();
  vm.runInContext('Math.random = function () { throw new Error("Math.random used"); };', c);
  const h = c.storedHash("secret");
  assert.match(h, /^[0-9A-F]{8}-[0-9A-F]{64}$/);
  const salt = h.slice(0, 8);
  assert.equal(h.slice(9), nodeSha(nodeSha("secret" + salt)));
  assert.equal(c.storedHash(""), "");
});

test("the remembered password: key 65535, lower-case hex, round trips with non-BMP text", () => {
  const c = loadAdmin();
  // "A" (0x41): 0xFFFF ^ 0x41 = 0xffbe; the key drops by 0x41
  assert.equal(c.adminScramble.scramble("A"), "ffbe");
  assert.equal(c.adminScramble.scramble("AA"), "ffbe" + ((0xffff - 0x41) ^ 0x41).toString(16).padStart(4, "0"));
  for (const pw of ["", "pw", "\u{1D11E}clef", "x".repeat(200) + "\u00e9"]) {
    const s = c.adminScramble.scramble(pw);
    assert.match(s, /^([0-9a-f]{4})*$/);
    assert.equal(c.adminScramble.unscramble(s), pw);
  }
});

test("the WebSocket URL: ws or wss, the page's host (IPv6 in brackets), the port and /admin", () => {
  const c = loadAdmin();
  const rows = [
    [{ wsPort: 8443, useSSL: "No" }, "example.org", "ws://example.org:8443/admin"],
    [{ wsPort: 8444, useSSL: "Yes" }, "example.org", "wss://example.org:8444/admin"],
    [{ wsPort: 81, useSSL: "No" }, "::1", "ws://[::1]:81/admin"],
    [{ wsPort: 81, useSSL: "Yes" }, "[fe80::1]", "wss://[fe80::1]:81/admin"],
  ];
  for (const [p, host, url] of rows) assert.equal(c.wsURL(p, host), url);
});

// The commands of the wire contract and the keys each may carry.
const COMMANDS = {
  AdminLoginRequest: "UserName", AdminLogin: "UserName Hash NextHash", AdminReconnect: "UserName Hash",
  ServerInfo: "", StatusUpdate: "", SystemInit: "", AdminRightsInit: "", ErrorLogInit: "", EventLogInit: "",
  RingGamesInit: "", TournamentsInit: "", AccountsInit: "", ConnectionsInit: "", AdminConnectionsInit: "",
  LanguageInit: "", EMailListsInit: "", BlacklistInit: "", ServerStart: "", ServerStop: "",
  SystemEditRequest: "Key", SystemEdit: "Key Value", LobbyMessage: "Message", AdminRightsProfiles: "",
  AdminRightsSet: "Profile Rights", SystemColorTheme: "Action Color", SystemThreads: "", VacuumDatabases: "Databases",
  SystemBrowseStart: "Title Type Path", SystemEditBrowse: "Title Type Path Name", SystemBrowseDownload: "Path Name",
  RingGamesView: "Table Action", RingGamesEditRequest: "Action Table Tables", RingGamesEdit: "Action Keys Values Tables",
  RingGamesDelete: "Tables", RingGamesImport: "File", RingGamesExport: "File Tables Overwrite",
  RingGamesMessage: "Message Tables", RingGamesAction: "Action Tables", RingGamesUnseat: "Table Player",
  RingGamesUnregister: "Table Player", RingGamesGrid: "Fields",
  TournamentsView: "Table Action", TournamentsEditRequest: "Action Table Tables", TournamentsEdit: "Action Keys Values Tables",
  TournamentsDelete: "Tables", TournamentsImport: "File", TournamentsExport: "File Tables Overwrite",
  TournamentsMessage: "Message Tables", TournamentsGrid: "Fields", TournamentsAction: "Action File Tables Overwrite",
  TournamentsUnregister: "Table Players", TournamentsRemoveNoShows: "Table", TournamentsPick: "",
  TournamentsRegister: "Tournament Accounts", BlindsImport: "File", BlindsExport: "File Blinds Overwrite",
  PayoutImport: "File", PayoutExport: "File Payout Overwrite",
  AccountsEditRequest: "Action Account Accounts", AccountsEdit: "Action Keys Values Accounts", AccountsDelete: "Accounts",
  AccountsImport: "File", AccountsImportNotes: "File Replace", AccountsExport: "File Accounts Overwrite",
  AccountsExportNotes: "File Accounts Overwrite", AccountsExportEmails: "File Accounts Names Overwrite",
  AccountsBalance: "Primary Action Amount Accounts", AccountsCalcTotal: "Accounts", AccountsLogBalance: "Accounts",
  AccountsPermission: "Action Permission Accounts", AccountsTicket: "Action Ticket Accounts",
  AccountsTransactions: "DateStart DateEnd Player", AccountsGrid: "Fields", HouseAction: "Action Amount Primary",
  EMailListsAction: "Action Name List", EMailListsSend: "Separate To CC BCC Subject Body",
  BlacklistAction: "Action BLID BLIDs Player IP PC Date Match Note Accounts IDs",
  ConnectionsSearch: "Player", ConnectionsMessage: "Message Connections", AdminConnectionsMessage: "Message Connections",
  ConnectionsTerminate: "Connections", AdminConnectionsTerminate: "Connections", ConnectionsDebug: "Connection",
  LanguageEdit: "Language Key Value", LanguageCopy: "Source Destination Keys", LanguageDelete: "Language Keys",
  LanguageImport: "File Language", LanguageExport: "File Language Overwrite",
};

const MESSAGES = ("AdminLoginSalt AdminLogin AdminReconnect AdminLogout AdminMessage Ping ServerInfo StatusUpdate " +
  "SystemInit SystemUpdate SystemEdit SystemBrowse SystemBrowseDownload SystemColorTheme SystemThreads AdminRightsInit " +
  "AdminRightsProfiles ErrorLogInit EventLogInit ErrorLogAdd EventLogAdd RingGamesInit TournamentsInit RingGamesGrid " +
  "TournamentsGrid AccountsGrid RingGamesUpdate TournamentsUpdate RingGamesPlaying RingGamesWaiting TournamentsPlaying " +
  "TournamentsWaiting RingGamesEditRequest TournamentsEditRequest AccountsEditRequest RingGamesEditOk TournamentsEditOk " +
  "AccountsEditOk AccountsInit AccountsUpdate AccountsPermission AccountsTicket AccountsTransactions HouseAction " +
  "TournamentsPick BlindsImport PayoutImport ConnectionsInit AdminConnectionsInit ConnectionsUpdate AdminConnectionsUpdate " +
  "ConnectionsDebug BlacklistInit BlacklistUpdate EMailListsInit EMailListsUpdate LanguageInit LanguageStatus LanguageUpdate").split(" ");

function openSocket(c) {
  const ws = new c.WebSocket("ws://x");
  c.socket = ws;
  ws.open();
  return ws;
}

test("88 senders, each sending exactly its keys plus SessionID; a key it may not carry is refused", () => {
  const c = loadAdmin();
  assert.equal(Object.keys(COMMANDS).length, 88);
  assert.deepEqual(plain(Object.keys(c.commandKeys)).sort(), Object.keys(COMMANDS).sort());
  const ws = openSocket(c);
  c.state.sessionID = "A-0000002A";
  for (const [name, keys] of Object.entries(COMMANDS)) {
    const list = keys ? keys.split(" ") : [];
    assert.deepEqual(plain(c.commandKeys[name]), list, name);
    const args = {};
    list.forEach((k, i) => { args[k] = "v" + i; });
    assert.equal(c.cmd[name](args), true);
    const sent = JSON.parse(ws.sent[ws.sent.length - 1]);
    assert.deepEqual(Object.keys(sent), ["Command", ...list, "SessionID"], name);
    assert.equal(sent.Command, name);
    assert.equal(sent.SessionID, "A-0000002A");
  }
  assert.throws(() => c.cmd.ServerStart({ Tables: [] }), /carries no key Tables/);
});

test("59 handlers; an unknown Command and invalid JSON write their ERR lines and the next frame is handled", () => {
  const c = loadAdmin();
  assert.equal(MESSAGES.length, 59);
  assert.deepEqual(plain(Object.keys(c.handlers)).sort(), MESSAGES.slice().sort());
  c.receive("{not json");
  c.receive(JSON.stringify({ Command: "NoSuch" }));
  c.receive(JSON.stringify({ Command: "ServerInfo", Version: "7.19", Is64Bit: "Yes", LogMax: 50 }));
  const d = c.state.debug;
  assert.match(d[0], /^\d\d:\d\d:\d\d\.\d{3} ERR .+ : \{not json$/);
  assert.match(d[1], /^\d\d:\d\d:\d\d\.\d{3} ERR Command: NoSuch {2}Error: no handler$/);
  assert.equal(c.state.serverInfo.logMax, 50);
  assert.equal(c.state.serverInfo.is64Bit, true);
  // the draw hook of the message's own name runs after the store changed
  let seen = null;
  c.show.SystemUpdate = (m) => { seen = m.Key; };
  c.receive(JSON.stringify({ Command: "SystemUpdate", Key: "x", Value: "1" }));
  assert.equal(seen, "x");
});

test("a command longer than 65,536 bytes is refused with its size, and nothing is sent", () => {
  const c = loadAdmin();
  const ws = openSocket(c);
  let shown = null;
  c.messageShow = (html) => { shown = html; };
  const names = Array.from({ length: 6000 }, (_, i) => "player\u00e9" + i);
  assert.equal(c.cmd.AccountsDelete({ Accounts: names }), false);
  assert.equal(ws.sent.length, 0);
  const bytes = Buffer.byteLength(JSON.stringify({ Command: "AccountsDelete", Accounts: names, SessionID: "" }), "utf8");
  assert.equal(shown, `Too many items selected: the command would be ${bytes} bytes, more than the 65536 the server accepts.`);
  assert.equal(c.cmd.AccountsDelete({ Accounts: names.slice(0, 10) }), true);
});

const gridInit = (rows) => {
  const m = { Command: "AccountsInit", Fields: ["Player", "Balance", "Online"], Numbers: ["No", "Yes", "No"],
    Show: ["Yes", "Yes", "Yes"], Widths: [100, 80, 50], Custom: ["", "Shoe size"], Count: rows.length };
  rows.forEach((r, i) => { m["Values" + (i + 1)] = r; });
  return m;
};

test("row stores: keys without regard to case, unknown Del and Ref ignored, Online rows red, Pause held 5000 ms or until Resume", () => {
  const c = loadAdmin();
  const changes = [];
  c.receive(JSON.stringify(gridInit([["Alice", "10", "No"], ["bob", "5", "Yes"]])));
  const acc = c.state.data.accounts;
  acc.onChange = (what) => changes.push(what);
  assert.equal(acc.count(), 2);
  assert.equal(acc.get("BOB")._color, "red");
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "ALICE", Action: "Ref", Values: { Player: "Alice", Balance: "11", Online: "Yes" } }));
  assert.equal(acc.get("alice").Balance, "11");
  assert.equal(acc.get("alice")._color, "red");
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "nobody", Action: "Ref", Values: { Player: "nobody" } }));
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "nobody", Action: "Del" }));
  assert.equal(acc.count(), 2);
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "*", Action: "Pause" }));
  assert.equal(acc.paused, true);
  assert.equal(c.state.pause.accounts, true);
  c.__timers.advance(4999);
  assert.equal(acc.paused, true);
  c.__timers.advance(1);
  assert.equal(acc.paused, false);
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "*", Action: "Pause" }));
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "*", Action: "Resume" }));
  assert.equal(acc.paused, false);
  assert.deepEqual(plain(c.__timers.pendingDelays()), []);
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "Carol", Action: "Add", Values: { Player: "Carol", Balance: "1", Online: "No" } }));
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "bob", Action: "Del" }));
  assert.deepEqual([...acc.rows.values()].map((r) => r.Player).sort(), ["Alice", "Carol"]);
  assert.deepEqual(changes, ["ref", "pause", "resume", "pause", "resume", "add", "del"]);

  // connections: Init and Update shapes, keyed by SessionID
  c.receive(JSON.stringify({ Command: "ConnectionsInit", Headers: ["SessionID", "Player"], Numbers: ["No", "No"], Count: 1, Values1: ["P-1", "al"] }));
  c.receive(JSON.stringify({ Command: "ConnectionsUpdate", ID: "p-1", Action: "Ref", Values: ["P-1", "alice"] }));
  c.receive(JSON.stringify({ Command: "ConnectionsUpdate", ID: "P-2", Action: "Ref", Values: ["P-2", "x"] }));
  assert.deepEqual(plain([...c.state.data.connections.rows.values()]), [{ SessionID: "P-1", Player: "alice" }]);

  // settings: unequal parallel arrays read up to the shortest and Count
  c.receive(JSON.stringify({ Command: "SystemInit", Count: 3, Key: ["", "A", "B"], Desc: ["Cat", "a", "b"], Value: ["", "1", "2"],
    Rights: ["Yes", "Yes"], Help: ["", "", ""], LiveEdit: ["Yes", "Yes", "Yes"], SMEdit: ["Yes", "Yes", "Yes"] }));
  assert.equal(c.state.data.settings.rows.length, 2);
  c.receive(JSON.stringify({ Command: "SystemUpdate", Key: "a", Value: "9" }));
  assert.equal(c.state.data.settings.rows[1].Value, "9");

  // language: only the named column changes; other slots are ignored
  c.receive(JSON.stringify({ Command: "LanguageInit", Count: 1, Enable: ["Yes", "No", "No", "No", "No", "No"], Key: ["Hi"], Desc: ["d"],
    Value0: ["Hello"], Value1: [""], Value2: [""], Value3: [""], Value4: [""], Value5: [""], Help: [""] }));
  c.receive(JSON.stringify({ Command: "LanguageUpdate", Language: 1, Keys: ["HI"], Values: ["Hallo"] }));
  c.receive(JSON.stringify({ Command: "LanguageUpdate", Language: 7, Keys: ["HI"], Values: ["x"] }));
  assert.deepEqual(plain(c.state.data.language.rows[0].Values), ["Hello", "Hallo", "", "", "", ""]);
  c.receive(JSON.stringify({ Command: "LanguageStatus", Enable: ["Yes", "Yes", "No", "No", "No", "No"] }));
  assert.deepEqual(plain(c.state.data.language.enable.slice(0, 3)), [true, true, false]);

  // blacklist and e-mail lists
  c.receive(JSON.stringify({ Command: "BlacklistInit", ID: ["1"], Date: ["d"], Player: ["p"], IP: [""], PC: [""], Match: ["Any"], Note: ["n"] }));
  c.receive(JSON.stringify({ Command: "BlacklistUpdate", ID: "2", Action: "Add", Player: "q", Date: "d", IP: "", PC: "", Match: "All", Note: "" }));
  c.receive(JSON.stringify({ Command: "BlacklistUpdate", ID: "1", Action: "Del" }));
  assert.deepEqual([...c.state.data.blacklist.rows.keys()], ["2"]);
  c.receive(JSON.stringify({ Command: "EMailListsInit", Names: ["News"], List0: ["a@x"] }));
  c.receive(JSON.stringify({ Command: "EMailListsUpdate", Action: "Ref", Name: "news", List: ["b@x"] }));
  assert.deepEqual(plain(c.state.data.emailLists.lists.get("news").list), ["b@x"]);
});

test("a big list's Init: only Values1 to Values<Count> count, values read as text, a short row's missing fields empty, a key sent twice kept once (the later row); a column change keeps each row's values", () => {
  const c = loadAdmin();
  const acc = c.state.data.accounts, seen = [];
  acc.onChange = (what) => { if (what === "init") seen.push(acc.all().map((r) => r.Player + ":" + r.Balance)); };
  const m = gridInit([["Alice", 10, "No"], ["Bob"], ["alice", "12", "Yes"], ["Dan", "1", "No"]]);
  m.Count = 3;
  m.Values01 = ["Zed", "1", "No"];
  m.Values0 = ["Zero", "1", "No"];
  m.ValuesX = ["X", "1", "No"];
  c.receive(JSON.stringify(m));
  assert.deepEqual(plain(seen), [["Alice:10", "Bob:", "alice:12"]]);
  assert.equal(acc.count(), 3);
  assert.equal(acc.get("bob").Online, "");
  // the key map, made when first needed, keeps the later "alice" and has the grid take the rows again
  assert.equal(acc.get("ALICE").Balance, "12");
  assert.equal(acc.count(), 2);
  assert.deepEqual(plain(seen[1]), ["alice:12", "Bob:"]);
  c.receive(JSON.stringify({ Command: "AccountsGrid", Fields: ["Online", "Player", "Email", "Balance"], Numbers: ["No", "No", "No", "Yes"],
    Show: ["Yes", "Yes", "Yes", "Yes"], Widths: [50, 100, 100, 80] }));
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "bob", Action: "Ref", Values: { Balance: "7" } }));
  c.receive(JSON.stringify({ Command: "AccountsUpdate", ID: "alice", Action: "Ref", Values: ["No", "alice", "a@example.com", "13"] }));
  assert.deepEqual(plain([acc.get("bob").Player, acc.get("bob").Balance, acc.get("bob").Email]), ["Bob", "7", ""]);
  assert.deepEqual(plain([acc.get("alice").Online, acc.get("alice").Email, acc.get("alice").Balance, acc.get("alice")._color]),
    ["No", "a@example.com", "13", ""]);
});

test("logs are capped at the server's LogMax", () => {
  const c = loadAdmin();
  c.receive(JSON.stringify({ Command: "ServerInfo", Version: "7.19", Is64Bit: "No", LogMax: 3 }));
  c.receive(JSON.stringify({ Command: "ErrorLogInit", Count: 2, Log: ["t1|a", "t2|b"] }));
  for (const l of ["t3|c", "t4|d"]) c.receive(JSON.stringify({ Command: "ErrorLogAdd", Log: l }));
  assert.deepEqual(plain(c.state.data.errorLog.lines), ["t2|b", "t3|c", "t4|d"]);
  const d = loadAdmin();
  assert.equal(d.state.serverInfo.logMax, 10000);
  d.receive(JSON.stringify({ Command: "EventLogInit", Count: 10001, Log: Array.from({ length: 10001 }, (_, i) => "t|Admin|" + i) }));
  assert.equal(d.state.data.eventLog.count(), 10000);
  assert.equal(d.state.data.eventLog.lines[0], "t|Admin|1");
});

test("the file browser's Type map", () => {
  const c = loadAdmin();
  const ctx = { tables: ["T1"], accounts: ["al"], names: true, replace: true, blinds: "B", payout: "P", key: "DataFolder" };
  const rows = [
    ["RingExport", true, { Command: "RingGamesExport", File: "/d/f.txt", Tables: ["T1"], Overwrite: "Yes" }],
    ["RingImport", false, { Command: "RingGamesImport", File: "/d/f.txt" }],
    ["TourneyExport", false, { Command: "TournamentsExport", File: "/d/f.txt", Tables: ["T1"], Overwrite: "No" }],
    ["TourneyImport", false, { Command: "TournamentsImport", File: "/d/f.txt" }],
    ["TourneyLoadRegs", false, { Command: "TournamentsAction", Action: "LoadRegs", File: "/d/f.txt" }],
    ["TourneySaveRegs", true, { Command: "TournamentsAction", Action: "SaveRegs", File: "/d/f.txt", Tables: ["T1"], Overwrite: "Yes" }],
    ["AccountsExport", false, { Command: "AccountsExport", File: "/d/f.txt", Accounts: ["al"], Overwrite: "No" }],
    ["AccountsExportNotes", false, { Command: "AccountsExportNotes", File: "/d/f.txt", Accounts: ["al"], Overwrite: "No" }],
    ["AccountsExportEmails", false, { Command: "AccountsExportEmails", File: "/d/f.txt", Accounts: ["al"], Names: "Yes", Overwrite: "No" }],
    ["AccountsImport", false, { Command: "AccountsImport", File: "/d/f.txt" }],
    ["AccountsImportNotes", false, { Command: "AccountsImportNotes", File: "/d/f.txt", Replace: "Yes" }],
    ["BlindsImport", false, { Command: "BlindsImport", File: "/d/f.txt" }],
    ["BlindsExport", true, { Command: "BlindsExport", File: "/d/f.txt", Blinds: "B", Overwrite: "Yes" }],
    ["PayoutImport", false, { Command: "PayoutImport", File: "/d/f.txt" }],
    ["PayoutExport", false, { Command: "PayoutExport", File: "/d/f.txt", Payout: "P", Overwrite: "No" }],
    ["LanguageImport3", false, { Command: "LanguageImport", File: "/d/f.txt", Language: 3 }],
    ["LanguageExport0", true, { Command: "LanguageExport", File: "/d/f.txt", Language: 0, Overwrite: "Yes" }],
    ["Property", false, { Property: "/d/f.txt" }],
    ["File", false, { Command: "SystemEdit", Key: "DataFolder", Value: "/d/f.txt" }],
    ["Folder", false, { Command: "SystemEdit", Key: "DataFolder", Value: "/d/f.txt" }],
    ["Graphic", false, { Command: "SystemEdit", Key: "DataFolder", Value: "/d/f.txt" }],
    ["Lookup", false, { Command: "SystemEdit", Key: "DataFolder", Value: "/d/f.txt" }],
    ["DataFolder", false, null],
  ];
  for (const [type, ow, want] of rows) {
    assert.deepEqual(JSON.parse(JSON.stringify(c.browseFollowUp(type, "/d/", "f.txt", ow, ctx))), want, type);
  }
  assert.deepEqual(["RingExport", "TourneySaveRegs", "RingImport", "DataFolder"].map((t) => c.browseMayOverwrite(t)), [true, true, false, false]);
});

test("the version service's answer", () => {
  const c = loadAdmin();
  assert.equal(c.versionAnswer("Result=Ok\r\nVersion=7.20\r\n"), "7.20");
  assert.equal(c.versionAnswer("Result=Error\nError=Unknown program"), "Unknown program");
  assert.equal(c.versionAnswer("<html>"), "Error");
});

test("a log line pushed late takes its place by its time stamp; the grid is then drawn anew", () => {
  const c = loadAdmin();
  const s = c.makeLogStore(() => 4);
  const seen = [];
  s.onChange = (what) => seen.push(what);
  s.init(["2026-01-01 07:39:50|Admin|a", "2026-01-01 07:39:53|Admin|b"]);
  s.add("2026-01-01 07:39:53|Admin|c");
  s.add("2026-01-01 07:39:19|Admin|late");
  assert.equal(s.lines[0], "2026-01-01 07:39:19|Admin|late");
  s.add("no stamp");
  // the late line went first; the fifth line then dropped the oldest (the late one)
  assert.deepEqual(plain(s.lines), ["2026-01-01 07:39:50|Admin|a", "2026-01-01 07:39:53|Admin|b",
    "2026-01-01 07:39:53|Admin|c", "no stamp"]);
  assert.deepEqual(seen, ["init", "add", "init", "add"]);
});
