// A heads-up sit-and-go at a real DVService (client_tourney_sitout_e2e.py
// made its data folder with the first-run set-up): the bot Ann (protocol
// client) and Bob in headless Chromium register; the tournament starts when
// full. Bob presses Ready, is dealt in, then lets his clock run out with his
// page open at a turn facing a bet: he is sat out and offered Ready, and the offer stays through
// the next hands while he posts and folds on his own. He presses Ready again
// and is dealt in (offered his own betting turn) at his next hand.
// With MODE "atonce" the table (edited to three seats) has the bot Cy as
// well, so the hand goes on after Bob's time-out; he presses Ready in that
// very hand and must be dealt in at the next one all the same.
// Usage: node client_tourney_sitout.mjs BASE_URL WS_PORT TOURNEY [MODE]
// Prints one JSON line with what was seen.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { PlayerClient } from "./player_protocol.mjs";

const [base, wsPort, tourney, mode] = process.argv.slice(2);
const table = tourney + " - Table 1";
const key = "T" + table;
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
const out = { errors: [], steps: [] };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const step = (what) => out.steps.push({ at: Date.now(), what });
// Every wait ends on its event (the hands, the clock and the bots take their
// time on a loaded machine); this deadline is only for a hang.
const HANG = 300000;

async function until(fn, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(150);
  }
}

// A bot: registers, presses Ready, checks and calls.
async function bot(name) {
  const c = await PlayerClient.open(Number(wsPort));
  await c.session({});
  const login = (await c.login(name, "secret")).login;
  if (login.Status !== "Ok") throw new Error(name + " login: " + JSON.stringify(login));
  let seen = 0;
  c.timer = setInterval(() => {
    for (; seen < c.received.length; seen++) {
      const m = c.received[seen];
      if (m.Command !== "Buttons" || m.Table !== table) continue;
      const click = m.Button1 === "Fold" ? m.Button2 || "Check" : m.Button2 || m.Button1;
      if (click && click !== "Off") c.send({ Response: "Button", Button: click, Amount: "0", Table: table, Type: "T" });
    }
  }, 50);
  return c;
}

const bots = [];
let ctx = null, dir = null;
try {
  // Ann, and with MODE "atonce" Cy too: the hand goes on after Bob's time-out.
  for (const name of mode === "atonce" ? ["Ann", "Cy"] : ["Ann"]) bots.push(await bot(name));

  dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-sitout-"));
  ctx = await chromium.launchPersistentContext(dir, { executablePath: "/usr/bin/chromium", headless: true, args: ARGS,
    viewport: { width: 1280, height: 800 }, timeout: 60000 });
  const page = ctx.pages()[0] || (await ctx.newPage());
  page.on("pageerror", (e) => out.errors.push("Bob: " + String(e)));
  await page.addInitScript(() => {
    window.pokerTestHooks = true;
    window.__sent = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (text) { try { window.__sent.push(JSON.parse(text)); } catch (e) { /* not JSON */ } return send.call(this, text); };
  });
  await page.goto(base + "/?LoginName=Bob&LoginPassword=secret&GUIMode=desktop");
  await page.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: HANG });

  // Both register; two entrants start it.
  for (const c of bots) c.send({ Response: "Register", Table: tourney, Type: "T", Password: "", IgnoreTicket: "No" });
  await page.evaluate((t) => window.pokerDebug.req.Register(t, "T"), tourney);
  const confirm = async () => {
    const ok = page.locator(".registerconfirm:visible .btn-ok, .tourneyregoption:visible .btn-ok");
    if (await ok.count()) await ok.first().click();
  };
  await until(async () => { await confirm(); return page.evaluate((k) => !!(window.pokerDebug.client.tables[k] || {}).view, key); },
    60000, "the tournament's table to open");
  step("table open");

  // What Bob's table shows: the visible buttons' words, his plate's line,
  // the hand number and the chat. settled: his plate shows his standing
  // state, not a passing one: no action caption is up for its time (a blind
  // posted for him shows "Post SB" for the time the server gave, then his
  // standing action), his clock does not run, and the page has drawn what
  // it was told.
  const look = () => page.evaluate((k) => {
    const t = window.pokerDebug.client.tables[k];
    if (!t || !t.view) return null;
    let me = 0;
    for (let s = 1; s <= t.seats; s++) if (t.seat[s].player === "Bob") me = s;
    const w = t.view.el[0];
    const words = [...w.querySelectorAll(".tbtn")].filter((b) => getComputedStyle(b).display !== "none").map((b) => b.dataset.word);
    const plate = me ? w.querySelector(`.tplate[data-seat="${me}"] .tline`) : null;
    const settled = !!me && !t.anim && !t.view.queued && !t.view.captionTimers[me] &&
      !(t.turn === me && t.seat[me].deadline > Date.now());
    return { words, hand: t.hand, line: plate ? plate.textContent : "", anim: t.anim, settled,
             chat: t.chat.map((c) => String(c.text)) };
  }, key);
  const press = (word) => page.evaluate(([k, w]) => {
    const b = [...window.pokerDebug.client.tables[k].view.el[0].querySelectorAll(".tbtn")]
      .find((x) => x.dataset.word === w && getComputedStyle(x).display !== "none");
    if (b) b.click();
    return !!b;
  }, [key, word]);

  // Seated sitting out at the start: Ready, then a betting turn of his own.
  await until(async () => (await look())?.words.includes("Ready"), HANG, "the first Ready offer");
  await press("Ready");
  step("ready 1");
  // A turn with nothing to call would be checked for him when the clock runs
  // out: he checks those himself and lets a turn facing a bet run out.
  const turn = await until(async () => {
    const l = await look();
    if (l && l.words.includes("Check")) { await press("Check"); return null; }
    return l && l.words.includes("Call") ? l : null;
  }, HANG, "a turn facing a bet");
  out.firstTurnHand = turn.hand;
  step("turn; letting the clock run out");

  // The clock runs out with the page open.
  const timedOut = await until(async () => { const l = await look(); return l && l.words.includes("Ready") ? l : null; }, HANG, "the Ready offer after the time-out");
  out.timedOutHand = timedOut.hand;
  out.sitLine = timedOut.line;
  step("timed out");

  if (mode === "atonce") {
    await press("Ready");
    out.readyHand = timedOut.hand;
    step("ready at once");
    const back = await until(async () => { const l = await look(); return l && l.words.includes("Fold") ? l : null; }, HANG, "a betting turn after Ready");
    out.backHand = back.hand;
  } else {
    // The offer stays while the next two hands are played for him.
    out.readyMissing = [];
    const hands = new Set();
    await until(async () => {
      const l = await look();
      if (!l) return false;
      if (!l.words.includes("Ready")) out.readyMissing.push({ hand: l.hand, words: l.words });
      if (l.hand && l.hand !== out.timedOutHand) hands.add(l.hand);
      return hands.size >= 2 && l.settled;
    }, HANG, "two more hands, Bob's plate settled");
    out.handsSatOut = [...hands];
    const before = await look();
    out.lineWhileOut = before.line;
    step("two hands sat out");

    // Ready: dealt in again.
    await press("Ready");
    out.readyHand = before.hand;
    step("ready 2");
    const back = await until(async () => { const l = await look(); return l && l.words.includes("Fold") ? l : null; }, HANG, "a betting turn after Ready");
    out.backHand = back.hand;
    out.chat = back.chat;
    out.sentReady = await page.evaluate(() => window.__sent.filter((m) => m.Response === "Button" && m.Button === "Ready").length);
    step("dealt in again");
  }
} catch (e) {
  out.errors.push("driver: " + String(e && e.stack ? e.stack : e));
} finally {
  for (const c of bots) { clearInterval(c.timer); c.close(); }
  if (ctx) await ctx.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}
process.stdout.write(JSON.stringify(out) + "\n");
process.exit(0);
