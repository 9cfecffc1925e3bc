// Headless Chromium runs of the player client's protocol layer. Each scenario
// prints one JSON object: the WebSocket frames Playwright recorded (sent and
// received, per socket), what the page's state and debug log hold, and the
// scenario's own findings. The python driver (client_protocol_e2e.py) checks
// them. Usage: node client_protocol_browser.mjs SCENARIO [URL]
// Scenarios against the scripted server (scripted_ws_server.mjs) need no URL;
// the "real_*" ones take the URL of a running DVService page.
import net from "node:net";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startScriptedServer, maskCards, maskRank } from "./scripted_ws_server.mjs";
import { retryHooks, retries } from "./page_retry_hooks.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const VECTORS = path.join(HERE, "..", "..", "server", "web", "client", "tests", "masked_vectors.json");
const [scenario, realURL] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const out = { scenario, errors: [] };
// Waits end on their event; this deadline is only for a hang (a sanitized
// service on two busy cores answers late, never this late).
const HANG = 300000;

async function browser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium", headless: true, timeout: 60000,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// A page whose WebSocket frames are recorded in rec.sockets[i] = {url, sent[], received[], closed}.
async function recordedPage(b, rec) {
  const page = await b.newPage();
  await page.addInitScript(() => { window.pokerTestHooks = true; });
  await page.addInitScript(retryHooks);
  rec.sockets = rec.sockets || [];
  page.on("pageerror", (e) => out.errors.push(String(e)));
  page.on("websocket", (ws) => {
    const s = { url: ws.url(), opened: Date.now(), sent: [], received: [], closed: null };
    rec.sockets.push(s);
    ws.on("framesent", (f) => s.sent.push({ at: Date.now(), payload: String(f.payload) }));
    ws.on("framereceived", (f) => s.received.push({ at: Date.now(), payload: String(f.payload) }));
    ws.on("close", () => { s.closed = Date.now(); });
  });
  return page;
}


const state = (page) => page.evaluate(() => {
  const d = window.pokerDebug;
  return { lines: d.lines.slice(), loggedIn: d.client.loggedIn, eSeed: d.client.eSeed, sessionID: d.client.sessionID,
    permissions: d.client.permissions, quit: d.client.quit, lobbyExists: d.client.lobbyExists,
    tables: Object.keys(d.client.tables),
    connectText: (document.getElementById("connect_text") || {}).textContent || "" };
});

async function waitFor(page, fn, arg, timeout = HANG) {
  await page.waitForFunction(fn, arg, { timeout });
}

// Polls an async reading until it passes (or the hang deadline ends) and
// returns the last reading either way, so a wrong value fails the check that
// compares it, not a time-out, and a slow machine only waits longer.
async function until(read, ok, timeout = HANG) {
  const t0 = Date.now();
  for (;;) {
    const v = await read();
    if (ok(v) || Date.now() - t0 > timeout) return v;
    await sleep(25);
  }
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

const scenarios = {
  // Session, LoginRequest, Login; the scripted server keeps the NextHash as the stored hash.
  async login(b) {
    const srv = await startScriptedServer({ accounts: { alice: "s3cr\u00e9t" } });
    const page = await recordedPage(b, out);
    await page.goto(srv.url("?LoginName=alice&LoginPassword=" + encodeURIComponent("s3cr\u00e9t")));
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.loggedIn);
    out.state = await state(page);
    out.stored = srv.stored.alice;
    await srv.close();
  },
  // ?SessionKey= with the page's tables: both open after login, Seat 0.
  async session_key_tables(b) {
    const srv = await startScriptedServer({ sessionKeys: { KEY42: "bob" } });
    const page = await recordedPage(b, out);
    await page.goto(srv.url("?SessionKey=KEY42&LoginName=bob&TableName=A|B&TableDelimiter=|&TableType=R"));
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.loggedIn);
    await until(async () => out.sockets[0].sent.filter((f) => f.payload.includes('"OpenTable"')).length, (n) => n >= 2);
    // A frame too many would go before the answer to a later Ping: the page
    // handles the server's messages in order.
    srv.send({ Command: "Ping", Pong: "Yes" });
    await until(async () => out.sockets[0].sent, (f) => f.some((x) => x.payload.includes('"Pong"')));
    out.state = await state(page);
    await srv.close();
  },
  // Ping "No" gets no answer, Ping "Yes" gets a Pong; StartNow goes under "response".
  async ping_startnow(b) {
    const srv = await startScriptedServer({});
    const page = await recordedPage(b, out);
    await page.goto(srv.url());
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.lobbyExists);
    // In order on the socket: a Pong to "No" would come before the one to "Yes".
    srv.send({ Command: "Ping", Pong: "No" });
    srv.send({ Command: "Ping", Pong: "Yes" });
    await until(async () => srv.inFrames(), (f) => f.some((x) => x.Response === "Pong"));
    await page.evaluate(() => window.pokerDebug.req.StartNow("Sunday", true));
    out.serverFrames = await until(async () => srv.inFrames(), (f) => f.some((x) => x.response === "StartNow"));
    await srv.close();
  },
  // ECards and HandHelper built from the vectors (seed = a session key) unmask to their values.
  async masked(b) {
    const v = JSON.parse(fs.readFileSync(VECTORS, "utf8"));
    const seed = v.ecards[0].seed;
    const srv = await startScriptedServer({ sessionKeys: { [seed]: "carol" } });
    const page = await recordedPage(b, out);
    await page.goto(srv.url("?SessionKey=" + encodeURIComponent(seed) + "&LoginName=carol"));
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.loggedIn);
    const t = { Table: "Felt 1", Type: "R" };
    srv.send({ Command: "OpenTable", ...t, Game: "omaha" });
    srv.send({ Command: "Table", ...t, Seats: 6, Game: "omaha", Player: ["carol"], Pot: [], Board: [], Board2: [] });
    const results = [];
    const hole = () => page.evaluate(() => (window.pokerDebug.client.tables["RFelt 1"] || {}).hole);
    const helper = () => page.evaluate(() => {
      const x = (window.pokerDebug.client.tables["RFelt 1"] || {}).handHelper || {};
      return [x.high, x.low];
    });
    const cases = v.ecards.filter((e) => e.seed === seed).concat(v.outOfRange.filter((e) => e.seed === seed));
    for (const e of cases) {
      srv.send({ Command: "ECards", ...t, Salt: e.salt, Hand: "1-1", Show: "No", Card1: e.masked[0], Card2: e.masked[1],
        Card3: e.masked[2], Card4: e.masked[3], Card5: e.masked[4], Card6: e.masked[5] });
      results.push({ want: e.cards.slice(0, 4), got: await until(hole, (h) => same(h, e.cards.slice(0, 4))) });
    }
    // Values masked here by the server-side form, from fresh salts.
    srv.send({ Command: "ECards", ...t, Salt: "0F0E0D0C0B0A0908", Hand: "1-2", Show: "No",
      ...Object.fromEntries(maskCards(seed, "0F0E0D0C0B0A0908", [14, 15, 16, 17, 0, 0]).map((m, i) => ["Card" + (i + 1), m])) });
    results.push({ want: [14, 15, 16, 17], got: await until(hole, (h) => same(h, [14, 15, 16, 17])) });
    const helpers = [];
    for (const h of v.handhelper.filter((x) => x.seed === seed)) {
      srv.send({ Command: "HandHelper", ...t, HSalt: h.hsalt, LSalt: h.lsalt, HRank: h.hrank, LRank: h.lrank, SixPlus: "No" });
      helpers.push({ want: [h.high, h.low], got: await until(helper, (x) => same(x, [h.high, h.low])) });
    }
    srv.send({ Command: "HandHelper", ...t, HSalt: "AA", LSalt: "BB", HRank: maskRank(seed, "AA", 0x9EDCBA), LRank: maskRank(seed, "BB", 0), SixPlus: "Yes" });
    helpers.push({ want: [0x9EDCBA, 0], got: await until(helper, (x) => same(x, [0x9EDCBA, 0])) });
    out.cards = results;
    out.helpers = helpers;
    out.history = await page.evaluate(() => window.pokerDebug.client.tables["RFelt 1"].history);
    await srv.close();
  },
  // A frame of invalid JSON logs its ERR line; the next message is handled.
  async bad_json(b) {
    const srv = await startScriptedServer({});
    const page = await recordedPage(b, out);
    await page.goto(srv.url());
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.lobbyExists);
    srv.send("{\"Command\": \"Permissions\", oops");
    srv.send({ Command: "NoSuchCommand" });
    srv.send({ Command: "Permissions", Perms: "P1, P2" });
    await waitFor(page, () => window.pokerDebug.client.permissions.length === 2);
    out.state = await state(page);
    await srv.close();
  },
  // Close code 4002 before the lobby exists: the page's text shows and no new socket opens within 15 s.
  async close_4002(b) {
    const srv = await startScriptedServer({});
    srv.onConnection = (conn) => { conn.close(4002); return true; };
    const page = await recordedPage(b, out);
    await page.goto(srv.url());
    await waitFor(page, () => window.pokerRetry.closes.length > 0);
    await sleep(15500);
    out.retry = await retries(page);
    out.state = await state(page);
    out.connections = srv.connections.length;
    await srv.close();
  },
  // A TCP relay between the page and the scripted server, cut after login:
  // the page schedules its retries 1 s and then 10 s after each refused try;
  // the relay refuses two tries and lets the third through; then the next
  // frame is Reconnect (same ID, numbering going on) and RefreshTables makes
  // the open table ask again.
  async reconnect(b) {
    const srv = await startScriptedServer({ accounts: { dave: "pw" }, pageParams: {} });
    let down = false;
    const attempts = [];
    const live = new Set();
    const relay = net.createServer((sock) => {
      // Back up at the second refused try, before the page can schedule
      // the third: exactly two are refused, however slow the machine.
      if (down) { attempts.push(Date.now()); sock.destroy(); if (attempts.length >= 2) down = false; return; }
      const up = net.connect(srv.port, "127.0.0.1");
      live.add(sock); live.add(up);
      sock.pipe(up); up.pipe(sock);
      const end = () => { sock.destroy(); up.destroy(); live.delete(sock); live.delete(up); };
      sock.on("error", end); up.on("error", end); sock.on("close", end); up.on("close", end);
    });
    await new Promise((r) => relay.listen(0, "127.0.0.1", r));
    const rport = relay.address().port;
    // The page names the relay's port as its packet port.
    srv.wsPort = rport;
    const page = await recordedPage(b, out);
    await page.goto(srv.url("?LoginName=dave&LoginPassword=pw"));
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.loggedIn);
    srv.send({ Command: "OpenTable", Table: "R1", Type: "R" });
    await waitFor(page, () => "RR1" in window.pokerDebug.client.tables);
    await page.evaluate(() => window.pokerDebug.req.Chat("R1", "R", "hello"));
    await until(async () => srv.inFrames(), (f) => f.some((x) => x.Response === "Chat"));
    down = true;
    out.cutAt = Date.now();
    for (const s of live) s.destroy();
    await until(async () => down, (d) => !d);
    await waitFor(page, () => !window.pokerDebug.client.retryShowing && window.pokerDebug.client.connected);
    out.retry = await retries(page);
    // The Reconnect, then the open table's OpenTable once RefreshTables came.
    out.serverFrames = await until(async () => srv.inFrames(), (f) => f.filter((x) => x.conn !== 0).length >= 2);
    out.attempts = attempts.map((t) => t - out.cutAt);
    out.state = await state(page);
    relay.close();
    await srv.close();
  },
  // 10,000 table messages through the dispatcher into a shown table window,
  // whose drawing waits for the next frame; the frame's drawing; the same into
  // the window minimised, and the one redraw when it is shown again; the held
  // path; and the send path.
  async perf(b) {
    const srv = await startScriptedServer({});
    const page = await recordedPage(b, out);
    await page.goto(srv.url());
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.lobbyExists);
    out.perf = await page.evaluate(() => {
      const d = window.pokerDebug;
      d.receive(JSON.stringify({ Command: "OpenTable", Table: "P", Type: "R", Game: "holdem" }));
      d.receive(JSON.stringify({ Command: "Table", Table: "P", Type: "R", Seats: 10, Game: "holdem", Player: ["a", "b", "c"], Pot: [], Board: [], Board2: [] }));
      const kinds = [
        (i) => ({ Command: "Bet", Table: "P", Type: "R", Seat: 1 + (i % 10), Bet: i % 500 }),
        (i) => ({ Command: "ActionChips", Table: "P", Type: "R", Seat: 1 + (i % 10), Action1: "Call", Action2: "", Time: 1500, Chips: 1000 - (i % 100), Sound: "Bet" }),
        (i) => ({ Command: "HotSeat", Table: "P", Type: "R", Seat: 1 + (i % 10) }),
        (i) => ({ Command: "TimeLeft", Table: "P", Type: "R", Seat: 1 + (i % 10), Time: 10, Beep: "No" }),
        (i) => ({ Command: "Chat", Table: "P", Type: "R", Player: "a", Title: "", Text: "line " + i, Color: "#000", Chips: "No" }),
        (i) => ({ Command: "Total", Table: "P", Type: "R", Total: i }),
        (i) => ({ Command: "Cards", Table: "P", Type: "R", Seat: 1 + (i % 10), Card1: 53, Card2: 53, Card3: 0, Card4: 0, Card5: 0, Card6: 0, Card7: 0 }),
        (i) => ({ Command: "History", Table: "P", Type: "R", Hand: "H" + Math.floor(i / 50), Text: ["x", "y"] }),
      ];
      const texts = [];
      for (let i = 0; i < 10000; i++) texts.push(JSON.stringify(kinds[i % kinds.length](i)));
      const errsBefore = d.lines.filter((l) => / ERR /.test(l)).length;
      const runs = [];
      for (let r = 0; r < 5; r++) {
        const t0 = performance.now();
        for (let i = 0; i < texts.length; i++) d.receive(texts[i]);
        runs.push(performance.now() - t0);
      }
      const p0 = performance.now();
      window.pokerShell.paint();
      const paintMs = performance.now() - p0;
      // minimised: the model follows, nothing is drawn; restoring draws it whole once
      const win = d.client.tables.RP.view.el[0];
      win.querySelector(".dlg-head .dlg-min").click();
      const hiddenRuns = [];
      for (let r = 0; r < 3; r++) {
        const t0 = performance.now();
        for (let i = 0; i < texts.length; i++) d.receive(texts[i]);
        hiddenRuns.push(performance.now() - t0);
      }
      const r0 = performance.now();
      [...document.querySelectorAll("#MinTray .tray-tab")].pop().click();
      window.pokerShell.paint();
      const restoreMs = performance.now() - r0;
      const errs = d.lines.filter((l) => / ERR /.test(l)).length - errsBefore;
      // Held: with an animation running every message waits, then is released in order.
      const t = d.client.tables.RP;
      d.animStart(t);
      const h0 = performance.now();
      for (let i = 0; i < texts.length; i++) d.receive(texts[i]);
      const held = d.heldCount(t);
      d.animEnd(t);
      const heldMs = performance.now() - h0;
      // Sending: 1,000 and then 10,000 chat requests; the cost per message stays flat.
      const s1 = performance.now();
      for (let i = 0; i < 1000; i++) d.req.Chat("P", "R", "m" + i);
      const send1k = performance.now() - s1;
      const s2 = performance.now();
      for (let i = 0; i < 10000; i++) d.req.Chat("P", "R", "m" + i);
      const send10k = performance.now() - s2;
      return { runsMs: runs, paintMs, hiddenRunsMs: hiddenRuns, restoreMs, errors: errs, held, heldAndReleasedMs: heldMs, send1kMs: send1k, send10kMs: send10k,
        minuteOut: d.meters.minuteOut, bytesOut: d.meters.bytesOut };
    });
    await srv.close();
  },
  // Real DVService, any page query: waits for the login when WAIT_LOGIN is
  // set, then, when AFTER_LOGIN names a request, sends it (StartNow).
  async real_page(b) {
    const page = await recordedPage(b, out);
    await page.goto(realURL);
    if (process.env.WAIT_LOGIN) {
      await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.loggedIn).catch((e) => out.errors.push(String(e)));
    }
    if (process.env.AFTER_LOGIN === "StartNow") {
      // A TableInfo for no table after it: its error line marks in the
      // server's log that StartNow was handled before it.
      await page.evaluate(() => { window.pokerDebug.req.StartNow("NoSuchTournament", true); window.pokerDebug.req.TableInfo("NoSuchTable", "R"); });
      await until(async () => out.sockets[0].sent, (f) => f.some((x) => x.payload.includes('"TableInfo"')));
    }
    // The server's Session answer is awaited (a slow start is no protocol
    // missing).
    await until(async () => out.sockets, (ss) => ss.some((s) => s.received.some((f) => f.payload.includes('"Session"'))));
    out.state = await state(page);
  },
  // Real DVService through a TCP relay to its WS port (RELAY_TO): logged in,
  // the relay is cut, retries are counted, the relay comes back.
  async real_reconnect(b) {
    let down = false;
    const attempts = [];
    const live = new Set();
    const relay = net.createServer((sock) => {
      // Back up at the second refused try, before the page can schedule
      // the third: exactly two are refused, however slow the machine.
      if (down) { attempts.push(Date.now()); sock.destroy(); if (attempts.length >= 2) down = false; return; }
      const up = net.connect(Number(process.env.RELAY_TO), "127.0.0.1");
      live.add(sock); live.add(up);
      sock.pipe(up); up.pipe(sock);
      const end = () => { sock.destroy(); up.destroy(); live.delete(sock); live.delete(up); };
      sock.on("error", end); up.on("error", end); sock.on("close", end); up.on("close", end);
    });
    await new Promise((r) => relay.listen(0, "127.0.0.1", r));
    const rport = relay.address().port;
    const page = await recordedPage(b, out);
    // The page's socket to the server's WS port is sent to the relay instead.
    // Not by rewriting the page with page.route: while request interception
    // is on, Chromium drops the WebSocket's TCP connection before sending its
    // handshake (the relay saw a bare FIN, the server no byte).
    await page.addInitScript(([from, to]) => {
      const Real = window.WebSocket;
      const Relayed = function (url, protocols) {
        const u = new URL(url);
        if (u.port === from) u.port = to;
        return protocols === undefined ? new Real(u.href) : new Real(u.href, protocols);
      };
      Relayed.prototype = Real.prototype;
      Object.assign(Relayed, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 });
      window.WebSocket = Relayed;
    }, [process.env.RELAY_TO, String(rport)]);
    await page.goto(realURL);
    await waitFor(page, () => window.pokerDebug && window.pokerDebug.client.loggedIn);
    down = true;
    out.cutAt = Date.now();
    for (const s of live) s.destroy();
    await until(async () => down, (d) => !d);
    await waitFor(page, () => !window.pokerDebug.client.retryShowing && window.pokerDebug.client.connected);
    out.retry = await retries(page);
    await until(async () => out.sockets.at(-1).received, (r) => r.some((f) => f.payload.includes('"RefreshTables"')));
    out.attempts = attempts.map((t) => t - out.cutAt);
    out.state = await state(page);
    relay.close();
  },
  // Real DVService: the first frame the page sends.
  async real_first_frame(b) {
    const page = await recordedPage(b, out);
    await page.goto(realURL);
    await until(async () => out.sockets, (ss) => ss[0] && ss[0].sent.length);
    out.state = await state(page);
  },
  // Real DVService with MaxWSConnectionsIP 1: a second tab gets 4002 and does not retry within 15 s.
  async real_second_tab(b) {
    const first = { sockets: [] };
    const p1 = await recordedPage(b, first);
    await p1.goto(realURL);
    await until(async () => first.sockets, (ss) => ss[0] && ss[0].sent.length);
    out.first = first;
    const p2 = await recordedPage(b, out);
    await p2.goto(realURL);
    // The refusal is awaited; then what the page does after it is watched
    // for 15 s (no retry), its close handling having scheduled none.
    await waitFor(p2, () => window.pokerRetry.closes.length > 0);
    await sleep(15500);
    out.retry = await retries(p2);
    out.state = await state(p2);
    out.firstState = await state(p1);
  },
};

// A run that hangs still reports what it saw.
setTimeout(() => {
  out.errors.push("scenario " + scenario + " did not finish in " + (2 * HANG) / 1000 + " s (a hang)");
  console.log(JSON.stringify(out));
  process.exit(1);
}, 2 * HANG).unref();

const b = await browser();
try {
  if (!scenarios[scenario]) throw new Error("unknown scenario " + scenario);
  await scenarios[scenario](b);
} catch (e) {
  out.errors.push(String(e && e.stack ? e.stack : e));
} finally {
  await b.close();
}
console.log(JSON.stringify(out));
