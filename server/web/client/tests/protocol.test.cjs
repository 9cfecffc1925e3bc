"use strict";
const test = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const { loadClient, localVectors } = require("./client_loader.cjs");

const sha = (s) => crypto.createHash("sha256").update(s, "utf8").digest("hex").toUpperCase();
const plain = (v) => JSON.parse(JSON.stringify(v));

// A client that has connected and got its Session (the lobby exists).
function started(opts = {}) {
  const c = loadClient("all", opts);
  const ws = c.__sockets[0];
  ws.open();
  ws.message({ Command: "Language", Language: 0, Languages: 1, FontFamily: "Arial", HHDealt: "Dealt to %1% %2%",
    PasswordBad: "Bad password for %1%", DialogMessage: "Message", ConnectRetry: "Retrying" });
  ws.message({ Command: "Session", ID: "0000002A", ReconKey: "ABCDEFABCDEFABCDEF12", Site: "Test" });
  return { c, ws };
}

// Logs in through LoginRequest / LoginSalt with a known stored salt.
function loggedIn(opts = {}) {
  const s = started(Object.assign({ params: { loginName: "alice", loginPassword: "pw\u00e9" } }, opts));
  s.ws.message({ Command: "LoginSalt", Salt: "0A0B0C0D" });
  s.ws.message({ Command: "Login", Status: "Ok", Player: "Alice", PlayerKey: "K", Permissions: "A, B" });
  return s;
}

function openBuiltTable(s, id = "Table 1", type = "R", seats = 6, game = "holdem") {
  s.ws.message({ Command: "OpenTable", Table: id, Type: type, Game: game });
  s.ws.message({ Command: "Table", Table: id, Type: type, Seats: seats, Game: game, Player: ["a", "b"], Pot: [], Board: [], Board2: [] });
  return s.c.client.tables[type + id];
}

test("the URL comes from the page's port, SSL flag and host, IPv6 in brackets", () => {
  const c = loadClient("all");
  const cases = [
    [{ useSSL: "No", packetPort: 8081 }, "127.0.0.1", "ws://127.0.0.1:8081"],
    [{ useSSL: "Yes", packetPort: 443 }, "poker.example.test", "wss://poker.example.test:443"],
    [{ useSSL: "No", packetPort: 9 }, "::1", "ws://[::1]:9"],
    [{ useSSL: "No", packetPort: 9 }, "[fe80::1]", "ws://[fe80::1]:9"],
  ];
  for (const [p, host, url] of cases) assert.strictEqual(c.wsURL(p, host), url);
  assert.strictEqual(c.__sockets[0].url, "ws://127.0.0.1:8081");
});

test("the first frame is Session with PNum 1, an empty ID and the version", () => {
  const c = loadClient("all", { params: { sitePassword: "p\"w", language: 0 } });
  const ws = c.__sockets[0];
  ws.open();
  const first = ws.sentObjects()[0];
  assert.deepStrictEqual(Object.keys(first).sort(), ["ID", "Language", "PC", "PNum", "Response", "SitePassword", "Version"]);
  assert.strictEqual(first.Response, "Session");
  assert.strictEqual(first.PNum, 1);
  assert.strictEqual(first.ID, "");
  assert.strictEqual(first.Version, "7.19");
  assert.strictEqual(first.SitePassword, "p\"w");
  assert.match(first.PC, /^[0-9A-F]{8}$/);
  assert.strictEqual(c.__storage.getItem("PCID"), first.PC);
});

test("without local storage the PC identifier is 00000000 and the log says so", () => {
  const c = loadClient("all", { storage: false });
  c.__sockets[0].open();
  assert.strictEqual(c.__sockets[0].sentObjects()[0].PC, "00000000");
  assert.ok(c.debugLines.some((l) => / ERR localStorage not supported$/.test(l)));
});

test("close codes before the lobby exists show their text and never retry", () => {
  for (const [code, text] of [[4000, "E4000"], [4001, "E4001"], [4002, "E4002"], [4003, "E4003"], [1006, "Connection error (code 1006)"]]) {
    const c = loadClient("all");
    const shown = [];
    c.draw.connectScreen = (t) => shown.push(t);
    c.__sockets[0].open();
    c.__sockets[0].drop(code);
    c.__timers.advance(60000);
    assert.deepStrictEqual(shown, [text]);
    assert.strictEqual(c.__sockets.length, 1, "no new socket after " + code);
  }
});

test("an error before any connection shows connectError and opens the debug window", () => {
  const c = loadClient("all");
  const calls = [];
  c.draw.connectScreen = (t) => calls.push("screen " + t);
  c.draw.connectFailed = () => calls.push("failed");
  c.__sockets[0].fail();
  assert.deepStrictEqual(calls, ["screen Connection error", "failed"]);
  assert.ok(c.debugLines.slice(-2)[0].endsWith(" MSG WebSocket Connection Error"));
  assert.ok(c.debugLines.slice(-2)[1].endsWith(" MSG Check Browser Error Console"));
});

test("after a drop: the notice, a retry after 1 s, then every 10 s; Reconnect keeps ID and numbering", () => {
  const { c, ws } = loggedIn();
  let shown = 0, hidden = 0, beeps = 0;
  c.draw.retryShow = () => shown++;
  c.draw.retryHide = () => hidden++;
  c.draw.beep = () => beeps++;
  const lastPNum = ws.sentObjects().slice(-1)[0].PNum;
  ws.drop(1006);
  assert.deepStrictEqual([shown, beeps], [1, 1]);
  assert.deepStrictEqual(c.__timers.pendingDelays(), [1000]);
  c.__timers.advance(999);
  assert.strictEqual(c.__sockets.length, 1);
  c.__timers.advance(1);
  assert.strictEqual(c.__sockets.length, 2);
  c.__sockets[1].fail();
  c.__sockets[1].drop(1006);  // still down
  assert.deepStrictEqual(c.__timers.pendingDelays(), [10000]);
  assert.strictEqual(shown, 1, "the notice is not shown twice");
  c.__timers.advance(10000);
  assert.strictEqual(c.__sockets.length, 3);
  c.__sockets[2].open();
  assert.strictEqual(hidden, 1);
  const rec = c.__sockets[2].sentObjects()[0];
  assert.strictEqual(rec.Response, "Reconnect");
  assert.strictEqual(rec.ID, "0000002A");
  assert.strictEqual(rec.PNum, lastPNum + 1);
  assert.strictEqual(rec.ReconKey, "ABCDEFABCDEFABCDEF12");
  assert.strictEqual(rec.Player, "Alice");
  assert.strictEqual(rec.PWHash, sha(c.client.eSeed + "0000002A"));
  // RefreshTables: every open table asks for its state again.
  c.__sockets[2].message({ Command: "OpenTable", Table: "T1", Type: "R" });
  c.__sockets[2].message({ Command: "RefreshTables" });
  const last = c.__sockets[2].sentObjects().slice(-1)[0];
  assert.deepStrictEqual([last.Response, last.Table, last.Type, last.Seat, last.PNum], ["OpenTable", "T1", "R", 0, lastPNum + 2]);
});

test("a Reconnect before login carries only the reconnect key", () => {
  const { c, ws } = started();
  ws.drop(1006);
  c.__timers.advance(1000);
  c.__sockets[1].open();
  const rec = c.__sockets[1].sentObjects()[0];
  assert.deepStrictEqual(Object.keys(rec).sort(), ["ID", "PNum", "ReconKey", "Response"]);
});

test("cancelling the notice quits: no more retries", () => {
  const { c, ws } = started();
  let cancel;
  c.draw.retryShow = (onCancel) => { cancel = onCancel; };
  ws.drop(1006);
  cancel();
  c.__timers.advance(60000);
  assert.strictEqual(c.__sockets.length, 1);
  assert.strictEqual(c.client.quit, true);
});

test("login: LoginRequest, then Login with Hash, NextHash and ValCode; the seed is the NextHash", () => {
  const { c, ws } = loggedIn();
  const sent = ws.sentObjects();
  const names = sent.map((m) => m.Response);
  assert.deepStrictEqual(names, ["Session", "LoginRequest", "Login"]);
  assert.deepStrictEqual(sent.map((m) => m.PNum), [1, 2, 3]);
  assert.strictEqual(sent[1].Player, "alice");
  assert.strictEqual(sent[1].ID, "0000002A");
  const login = sent[2];
  assert.strictEqual(login.Hash, sha("pw\u00e9" + "0A0B0C0D"));
  assert.match(login.NextHash, /^[0-9A-F]{8}-[0-9A-F]{64}$/);
  const [salt, digest] = login.NextHash.split("-");
  assert.strictEqual(digest, sha(sha("pw\u00e9" + salt)));
  assert.strictEqual(login.ValCode, "");
  assert.strictEqual(c.client.eSeed, login.NextHash);
  assert.strictEqual(c.client.loggedIn, true);
  assert.deepStrictEqual(plain(c.client.permissions), ["A", "B"]);
  assert.strictEqual(c.client.login.password, "", "the password is not kept after the login");
});

test("the NextHash form: 8 upper-case hex digits, '-', 64 upper-case hex digits; empty password gives empty", () => {
  const c = loadClient("all");
  const seen = new Set();
  for (let i = 0; i < 50; i++) {
    const h = c.storedHash("secret");
    assert.match(h, /^[0-9A-F]{8}-[0-9A-F]{64}$/);
    seen.add(h.slice(0, 8));
  }
  assert.ok(seen.size > 45, "salts are random");
  assert.strictEqual(c.storedHash("secret", "0A1B2C3D"), localVectors().ecards[0].seed);
  assert.strictEqual(c.storedHash(""), "");
});

test("a failed login keeps the previous seed", () => {
  const { c, ws } = loggedIn();
  const seed = c.client.eSeed;
  c.loginStart("alice", "wrong", "");
  ws.message({ Command: "LoginSalt", Salt: "11111111" });
  assert.notStrictEqual(c.client.eSeed, seed);
  ws.message({ Command: "Login", Status: "Error", Text: "Bad password" });
  assert.strictEqual(c.client.eSeed, seed);
});

test("login by the page's session key; the page's tables open after login with their password", () => {
  const { c, ws } = started({ params: { loginName: "bob", sessionKey: "KEY123", tableName: "Sunday - Table 1|Sunday - Table 2",
    tableType: "T", tableDelimiter: "|", tablePassword: "tp" } });
  let sent = ws.sentObjects();
  assert.deepStrictEqual(plain(sent[1]), { Response: "Login", ID: "0000002A", PNum: 2, Player: "bob", SessionKey: "KEY123" });
  assert.strictEqual(c.client.eSeed, "KEY123");
  assert.strictEqual(sent.length, 2, "no table opens before the login");
  ws.message({ Command: "Login", Status: "Ok", Player: "Bob" });
  sent = ws.sentObjects();
  assert.deepStrictEqual(sent.slice(2).map((m) => [m.Response, m.Table, m.Type, m.Seat, m.Password]),
    [["OpenTable", "Sunday - Table 1", "T", 0, "tp"], ["OpenTable", "Sunday - Table 2", "T", 0, "tp"]]);
  ws.message({ Command: "Login", Status: "Ok", Player: "Bob" });
  assert.strictEqual(ws.sentObjects().length, 4, "a second login does not open them again");
});

test("without a page login the login dialog opens", () => {
  const c = loadClient("all", { params: { loginName: "carol" } });
  const calls = [];
  c.draw.loginDialog = (n, p) => calls.push([n, p]);
  c.__sockets[0].open();
  c.__sockets[0].message({ Command: "Session", ID: "1" });
  assert.deepStrictEqual(calls, [["carol", ""]]);
});

test("Ping with Pong 'No' gets no answer; 'Yes' gets a Pong", () => {
  const { ws } = started();
  const before = ws.sent.length;
  ws.message({ Command: "Ping", Pong: "No" });
  assert.strictEqual(ws.sent.length, before);
  ws.message({ Command: "Ping", Pong: "Yes" });
  const pong = ws.sentObjects().slice(-1)[0];
  assert.deepStrictEqual([pong.Response, pong.PNum], ["Pong", before + 1]);
});

test("a frame of invalid JSON logs its ERR line and the next message is still handled", () => {
  const { c, ws } = started();
  ws.message("{not json");
  assert.match(c.debugLines.slice(-1)[0], /^\d\d:\d\d:\d\d\.\d{3} ERR .* \{not json$/);
  ws.message({ Command: "Permissions", Perms: "X" });
  assert.deepStrictEqual(plain(c.client.permissions), ["X"]);
  ws.message("[1,2]");
  ws.message({ Command: "NoSuchCommand" });
  assert.match(c.debugLines.slice(-1)[0], / ERR Command: NoSuchCommand  Error: Unknown command$/);
  ws.message({ Command: "Permissions", Perms: "Y, Z" });
  assert.deepStrictEqual(plain(c.client.permissions), ["Y", "Z"]);
});

test("every one of the 81 commands has its handler and its hook; 52 requests", () => {
  const c = loadClient("all");
  assert.strictEqual(c.commandNames.length, 81);
  assert.strictEqual(new Set(c.commandNames).size, 81);
  assert.deepStrictEqual(plain(Object.keys(c.handlers).sort()), plain(c.commandNames.slice().sort()));
  for (const n of c.commandNames) assert.strictEqual(typeof c.draw[n], "function", n);
  assert.strictEqual(Object.keys(c.req).length, 52);
});

test("StartNow travels under the lower-case key; passwords go where known, not for a ring waiting list", () => {
  const { c, ws } = loggedIn();
  c.req.StartNow("Sunday", true);
  const m = ws.sentObjects().slice(-1)[0];
  assert.strictEqual(m.response, "StartNow");
  assert.strictEqual(m.Response, undefined);
  assert.strictEqual(m.Checked, "Yes");
  c.setTablePassword("T", "Sunday - Table 2", "pw");
  c.setTablePassword("R", "Ring", "rp");
  c.req.Unregister("Sunday", "T");
  c.req.Unregister("Ring", "R");
  c.req.Register("Ring", "R");
  const [u1, u2, r] = ws.sentObjects().slice(-3);
  assert.deepStrictEqual(plain(u1), { Response: "Unregister", ID: "0000002A", PNum: u1.PNum, Table: "Sunday", Type: "T", Seat: 0, Password: "pw" });
  assert.deepStrictEqual(Object.keys(u2).sort(), ["ID", "PNum", "Response", "Table", "Type"]);
  assert.strictEqual(r.Password, "rp");
  // BadPassword forgets it.
  ws.message({ Command: "BadPassword", Table: "Sunday", Type: "T", Local: "No" });
  assert.strictEqual(c.tablePassword("T", "Sunday"), null);
});

test("held messages are released in arrival order after the animation; other tables pass", () => {
  const s = loggedIn();
  const t = openBuiltTable(s, "A");
  const u = openBuiltTable(s, "B");
  const order = [];
  s.c.draw.Bet = (m, tt) => order.push(tt.id + m.Bet);
  s.c.draw.Deal = (m, tt) => { order.push(tt.id + "deal"); if (tt.id === "A" && !tt.dealtOnce) { tt.dealtOnce = true; s.c.animStart(tt); } };
  s.c.animStart(t);
  s.ws.message({ Command: "Bet", Table: "A", Type: "R", Seat: 1, Bet: 1 });
  s.ws.message({ Command: "Bet", Table: "B", Type: "R", Seat: 1, Bet: 2 });
  s.ws.message({ Command: "Bet", Table: "A", Type: "R", Seat: 1, Bet: 3 });
  s.ws.message({ Command: "Deal", Table: "A", Type: "R", Seats: "12" });   // starts another animation
  s.ws.message({ Command: "Bet", Table: "A", Type: "R", Seat: 2, Bet: 4 });
  assert.deepStrictEqual(order, ["B2"]);
  assert.strictEqual(s.c.heldCount(t), 4);
  s.c.animEnd(t);
  assert.deepStrictEqual(order, ["B2", "A1", "A3", "Adeal"]);
  assert.strictEqual(s.c.heldCount(t), 1);
  s.ws.message({ Command: "Bet", Table: "A", Type: "R", Seat: 3, Bet: 5 });
  s.c.animEnd(t);
  assert.deepStrictEqual(order, ["B2", "A1", "A3", "Adeal", "A4", "A5"]);
  assert.strictEqual(s.c.heldCount(t), 0);
  assert.strictEqual(u.anim, 0);
});

test("messages for tables not open or not built, and seats and cards out of range, are dropped and logged", () => {
  const s = loggedIn();
  const calls = [];
  s.c.draw.Bet = (m) => calls.push(m.Seat);
  s.c.draw.Cards = (m, t) => calls.push(Array.from(t.seat[2].cards).join(","));
  s.ws.message({ Command: "Bet", Table: "Nope", Type: "R", Seat: 1, Bet: 1 });
  s.ws.message({ Command: "OpenTable", Table: "A", Type: "R" });
  s.ws.message({ Command: "Bet", Table: "A", Type: "R", Seat: 1, Bet: 1 });   // not built yet
  s.ws.message({ Command: "Table", Table: "A", Type: "R", Seats: 6, Game: "holdem" });
  for (const seat of [0, 7, -1, 1.5, "x"]) s.ws.message({ Command: "Bet", Table: "A", Type: "R", Seat: seat, Bet: 1 });
  assert.deepStrictEqual(calls, []);
  assert.match(s.c.debugLines.slice(-1)[0], / ERR Command: Bet  Seat x outside 1..6 of RA$/);
  s.ws.message({ Command: "Bet", Table: "A", Type: "R", Seat: 6, Bet: 1 });
  s.ws.message({ Command: "Cards", Table: "A", Type: "R", Seat: 2, Card1: 54, Card2: 53, Card3: -1, Card4: 7 });
  assert.deepStrictEqual(calls, [6, "0,53,0,7,0,0,0"]);
  assert.ok(s.c.debugLines.some((l) => / ERR Command: Cards  Card 54 outside 0..53$/.test(l)));
  // A table with a different seat count rebuilds.
  let builds = 0;
  s.c.draw.tableBuild = () => { builds++; return true; };
  s.ws.message({ Command: "Table", Table: "A", Type: "R", Seats: 6, Game: "holdem" });
  s.ws.message({ Command: "Table", Table: "A", Type: "R", Seats: 9, Game: "holdem" });
  s.ws.message({ Command: "Table", Table: "A", Type: "R", Seats: 9, Game: "omaha" });
  assert.strictEqual(builds, 2);
});

test("ECards and HandHelper from the vectors unmask to their values", () => {
  const v = localVectors();
  const s = loggedIn();
  const hold = openBuiltTable(s, "H", "R", 6, "holdem");
  const om6 = openBuiltTable(s, "O", "R", 6, "omaha6");
  const stud = openBuiltTable(s, "S", "R", 8, "stud");
  const send = (t, e, hand) => {
    s.c.client.eSeed = e.seed;
    s.ws.message({ Command: "ECards", Table: t.id, Type: "R", Salt: e.salt, Hand: hand, Show: "No",
      Card1: e.masked[0], Card2: e.masked[1], Card3: e.masked[2], Card4: e.masked[3], Card5: e.masked[4], Card6: e.masked[5] });
  };
  send(hold, v.ecards[0], "7-1");
  assert.deepStrictEqual(plain(hold.hole), [52, 1]);
  assert.deepStrictEqual(plain(hold.history["7-1"]), ["Dealt to Alice [Ac 2c]".replace("Ac", "As")]);
  send(om6, v.ecards[2], "8-1");
  assert.deepStrictEqual(plain(om6.hole), [5, 6, 7, 8, 9, 10]);
  send(stud, v.ecards[1], "9-1");
  assert.deepStrictEqual(plain(stud.hole), [13, 27, 0, 0, 0, 0, 40]);
  send(hold, v.outOfRange[0], "7-2");
  assert.deepStrictEqual(plain(hold.hole), [0, 0], "a byte that unmasks to 60 gives no card");
  // Hold'em: the places 3..6 unmask to 0.
  assert.deepStrictEqual(plain(s.c.unmaskCards(v.ecards[0].seed, v.ecards[0].salt, v.ecards[0].masked)).slice(2), [0, 0, 0, 0]);
  for (const h of v.handhelper) {
    s.c.client.eSeed = h.seed;
    s.ws.message({ Command: "HandHelper", Table: "H", Type: "R", HSalt: h.hsalt, LSalt: h.lsalt, HRank: h.hrank, LRank: h.lrank, SixPlus: "No" });
    assert.deepStrictEqual(plain(hold.handHelper), { high: h.high, low: h.low, sixPlus: false });
  }
});

// The engine's order at the start of a hand: FoldCards (Ghost "No") to every
// seated player, then the player's ECards and HandHelper, the table, and the
// Deal. The Deal keeps what came since the last Deal and drops older cards.
test("a Deal keeps the cards sent for its hand and drops those of an earlier hand", () => {
  const v = localVectors();
  const s = loggedIn();
  const t = openBuiltTable(s, "D", "R", 6, "holdem");
  const e = v.ecards[0], h = v.handhelper[0];
  s.c.client.eSeed = e.seed;
  const ecards = (hand) => s.ws.message({ Command: "ECards", Table: "D", Type: "R", Salt: e.salt, Hand: hand, Show: "No",
    Card1: e.masked[0], Card2: e.masked[1], Card3: e.masked[2], Card4: e.masked[3], Card5: e.masked[4], Card6: e.masked[5] });
  const helper = () => {
    s.c.client.eSeed = h.seed;
    s.ws.message({ Command: "HandHelper", Table: "D", Type: "R", HSalt: h.hsalt, LSalt: h.lsalt, HRank: h.hrank, LRank: h.lrank, SixPlus: "No" });
    s.c.client.eSeed = e.seed;
  };
  const deal = () => s.ws.message({ Command: "Deal", Table: "D", Type: "R", Seats: "12" });
  const fold = (ghost) => s.ws.message({ Command: "FoldCards", Table: "D", Type: "R", Ghost: ghost });
  const cases = [
    // [what happens before the Deal, hole after it, helper kept]
    [() => { fold("No"); ecards("1-1"); helper(); }, [52, 1], true],
    [() => {}, [], false],                                  // dealt again without new cards: the old ones go
    [() => { ecards("1-3"); helper(); fold("Yes"); }, [52, 1], true],   // a ghost fold keeps them
    [() => { ecards("1-4"); helper(); fold("No"); }, [], false],
  ];
  cases.forEach(([before, hole, kept], i) => {
    before();
    deal();
    assert.deepStrictEqual(plain(t.hole), hole, "case " + i);
    assert.strictEqual(t.handHelper !== null, kept, "case " + i);
  });
});

test("quitting closes every table, sends Logout and stops dispatch", () => {
  const s = loggedIn();
  openBuiltTable(s, "A");
  openBuiltTable(s, "B");
  s.ws.message({ Command: "LogoutRequest", Message: "Ok" });
  const tail = s.ws.sentObjects().slice(-3).map((m) => m.Response + (m.Table ? " " + m.Table : ""));
  assert.deepStrictEqual(tail, ["CloseTable A", "CloseTable B", "Logout"]);
  assert.strictEqual(s.c.client.quit, true);
  assert.strictEqual(s.c.client.loggedIn, false);
  s.ws.drop(1000);
  s.c.__timers.advance(60000);
  assert.strictEqual(s.c.__sockets.length, 1);
});

test("a Message with Disconnect quits without Logout and beeps; LogoutRequest text asks first", () => {
  const s = loggedIn();
  let asked = null;
  s.c.draw.confirm = (text, yes) => { asked = [text, yes]; };
  s.ws.message({ Command: "LogoutRequest", Message: "You sit at T1" });
  assert.strictEqual(asked[0], "You sit at T1");
  assert.strictEqual(s.c.client.quit, false);
  let beeps = 0;
  const shown = [];
  s.c.draw.beep = () => beeps++;
  s.c.draw.message = (title, text, where) => shown.push([title, text, where]);
  const n = s.ws.sent.length;
  s.ws.message({ Command: "Message", Title: "", Text: "Bye", Disconnect: "Yes" });
  assert.deepStrictEqual(shown, [["Message", "Bye", "lobby"]]);
  assert.strictEqual(beeps, 1);
  assert.strictEqual(s.c.client.quit, true);
  assert.strictEqual(s.ws.sent.length, n, "no Logout when the server ended the session");
});

test("the logins list adds, removes, and asks again when the count differs from Total", () => {
  const s = loggedIn();
  const seen = [];
  s.c.draw.Logins = (m, added) => seen.push(Array.from(added));
  s.ws.message({ Command: "Logins", Clear: "Yes", Total: 2, Player: ["a", "b"], RealName: [], Location: [], Login: [], Remove: [] });
  s.ws.message({ Command: "Logins", Clear: "No", Total: 2, Player: ["c"], RealName: [], Location: [], Login: [], Remove: ["a"] });
  assert.deepStrictEqual(seen, [[], ["c"]]);
  assert.deepStrictEqual(Object.keys(s.c.logins.byName).sort(), ["b", "c"]);
  const n = s.ws.sent.length;
  s.ws.message({ Command: "Logins", Clear: "No", Total: 5, Player: [], Remove: [] });
  assert.strictEqual(s.ws.sentObjects()[n].Response, "Logins");
});

test("debug lines: UTC hh:mm:ss.mmm, a blank, the kind, the text", () => {
  const c = loadClient("all");
  assert.strictEqual(c.debugTime(new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 7))), "03:04:05.007");
  assert.strictEqual(c.debugTime(new Date(Date.UTC(2024, 0, 2, 23, 59, 59, 999))), "23:59:59.999");
  assert.match(c.debugLines[0], /^\d\d:\d\d:\d\d\.\d{3} MSG Version 7\.19 : Win32$/);
  for (const kind of ["MSG", "ERR", "CON"]) assert.match(c.debugLog(kind, "x y"), new RegExp("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} " + kind + " x y$"));
  for (let i = 0; i < c.debugMaxLines + 10; i++) c.debugLog("MSG", "n" + i);
  assert.strictEqual(c.debugLines.length, c.debugMaxLines);
  assert.ok(c.debugLines[c.debugMaxLines - 1].endsWith("MSG n" + (c.debugMaxLines + 9)));
});

test("the Debug command answers with the log lines", () => {
  const { c, ws } = started();
  ws.message({ Command: "Debug", AdminID: "A7" });
  const m = ws.sentObjects().slice(-1)[0];
  assert.strictEqual(m.Response, "Debug");
  assert.strictEqual(m.AdminID, "A7");
  assert.deepStrictEqual(m.Info, plain(c.debugLines));
});
