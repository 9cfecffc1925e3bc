// Screenshots of real DVService tables (started and seeded by
// client_table_screens_e2e.py) as players see them: a desktop browser at
// 1280x800 and a phone with touch, turned from landscape (844x390) to
// portrait (390x844), sit beside protocol bots that check and call every
// hand to its end. At the street the table asks for (the flop, or seventh
// street) each browser checks what it can of its picture and writes it:
//   - the felt keeps its 700x510 proportion (within 1%);
//   - the top-left 14x20 corner of every face-up hole card is the card
//     itself at every point (nothing is drawn over it);
//   - at the player's turn the whole felt (with the board) and every action
//     button shown lie inside the screen, unscrolled, at every size;
//   - on the phone the action buttons are at least 32 pixels high, inside the
//     screen's width and either on the felt, wholly below it or beside it;
//   - the icon bar draws the icon set that its computed colour asks for, in a
//     light and in a dark theme, and the chat pane's background gives every
//     default chat colour its contrast.
// Usage: node client_table_screens.mjs BASE_URL WS_PORT JSON
//   JSON: {"out": folder, "tables": [{"id", "seats", "bots": [names], "until": "flop" | "seventh" | "deal"}]}
// Prints one JSON line: {"errors": [...], "tables": {id: {view: checks}}}.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { PlayerClient } from "./player_protocol.mjs";

const [base, wsPort, optText] = process.argv.slice(2);
const opts = JSON.parse(optText);
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
const out = { errors: [], tables: {} };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Every wait ends on its event; this deadline is only for a hang.
const HANG = 300000;

// ---- protocol bots: sit, buy in, and check or call until the hand ends -----------

async function bot(name, table, seat) {
  const c = await PlayerClient.open(Number(wsPort));
  await c.session({});
  const r = await c.login(name, "secret");
  if (r.login.Status !== "Ok") throw new Error(name + " login: " + JSON.stringify(r.login));
  const ring = { Table: table, Type: "R" };
  // A table's commands count only from a session that has the table open.
  c.send({ Response: "OpenTable", ...ring, Password: "" });
  let from = c.received.length;
  c.send({ Response: "RequestSeat", Seat: String(seat), Password: "", ...ring });
  await c.waitFor("Invite", { from });
  c.send({ Response: "RSVP", BuyIn: "200", AutoRebuy: "No", ...ring });
  let seen = c.received.length;
  c.timer = setInterval(() => {
    for (; seen < c.received.length; seen++) {
      const m = c.received[seen];
      if (m.Command !== "Buttons" || m.Table !== table) continue;
      const click = m.Button1 === "Fold" ? m.Button2 || "Check" : m.Button2 || m.Button1;
      if (click && click !== "Off") c.send({ Response: "Button", Button: click, Amount: "0", ...ring });
    }
  }, 50);
  return c;
}

// ---- browsers --------------------------------------------------------------------

async function browser(name, phone) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-table-screens-"));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: "/usr/bin/chromium", headless: true, args: ARGS,
    viewport: phone ? { width: 844, height: 390 } : { width: 1280, height: 800 }, deviceScaleFactor: 1,
    isMobile: phone, hasTouch: phone, timeout: HANG });
  const page = ctx.pages()[0] || (await ctx.newPage());
  page.on("pageerror", (e) => out.errors.push(name + ": " + String(e)));
  await page.addInitScript(() => { window.pokerTestHooks = true; });
  await page.goto(base + "/?LoginName=" + encodeURIComponent(name) + "&LoginPassword=secret&GUIMode=" + (phone ? "mobile" : "desktop"));
  await page.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: HANG });
  return { name, phone, ctx, dir, page, done: false };
}

async function sit(b, table, seat) {
  const key = "R" + table;
  await b.page.evaluate((t) => window.pokerDebug.req.OpenTable(t, "R"), table);
  const plate = `.twin[data-table="${key}"] .tplate[data-seat="${seat}"]`;
  await b.page.waitForSelector(plate, { timeout: HANG });
  await b.page.evaluate((sel) => document.querySelector(sel).click(), plate);
  const dlg = b.page.locator(".buyinringchips:visible");
  try {
    await dlg.waitFor({ timeout: HANG });
  } catch (e) {
    const lines = await b.page.evaluate(() => window.pokerDebug.lines.slice(-15));
    throw new Error(b.name + " got no buy-in offer: " + lines.join(" | "));
  }
  await dlg.locator(".btn-ok").click();
}

// The browser player checks or calls; anything else (Ready, Start, Show) is taken as offered.
async function act(b, key) {
  return b.page.evaluate((k) => {
    const t = window.pokerDebug.client.tables[k];
    if (!t || !t.view || t.anim) return false;
    const shown = [...t.view.el[0].querySelectorAll(".tbtn")].filter((x) => getComputedStyle(x).display !== "none");
    if (!shown.length) return false;
    const words = shown.map((x) => x.dataset.word);
    let i = ["Check", "Call", "Bring", "Show", "Ready", "Start"].map((w) => words.indexOf(w)).find((x) => x >= 0);
    if (i === undefined) i = words.findIndex((w) => w !== "Fold" && w !== "Leave" && w !== "Sitout");
    if (i < 0) return false;
    shown[i].click();
    const ok = document.querySelector(".yesno .btn-ok");
    if (ok && ok.offsetParent) ok.click();
    return true;
  }, key);
}

// Whether the table stands at the street wanted, with no animation running.
function reached(b, key, until) {
  return b.page.evaluate(([k, u]) => {
    const t = window.pokerDebug.client.tables[k];
    if (!t || !t.view || t.anim) return false;
    const me = (() => { for (let s = 1; s <= t.seats; s++) if (t.seat[s].player === window.pokerDebug.client.player.name) return s; return 0; })();
    if (!me) return false;
    // the pictures are taken at the player's turn, with his action buttons up
    const words = [...t.view.el[0].querySelectorAll(".tbtn")].filter((x) => getComputedStyle(x).display !== "none")
      .map((x) => x.dataset.word);
    if (!words.some((w) => ["Check", "Call", "Bet", "Raise", "Bring"].includes(w))) return false;
    const shown = t.view.el[0].querySelectorAll(`.tl-cards .tcard[data-seat="${me}"]`).length;
    if (u === "flop") return t.board[2] > 0 && !t.board[3] && shown > 0;
    if (u === "seventh") {
      let up = 0;
      for (let s = 1; s <= t.seats; s++) if (t.seat[s].cards[5] > 0 && t.seat[s].cards[5] < 53) up++;
      return t.seat[me].cards[6] > 0 && up === t.seats && shown === 7;
    }
    return shown > 0;
  }, [key, until]);
}

// The checks of one picture, measured in the page.
function measure(b, key) {
  const vp = b.page.viewportSize();
  return b.page.evaluate(([k, across]) => {
    const z = across ? across / window.innerWidth : 1;
    const t = window.pokerDebug.client.tables[k];
    const w = t.view.el[0];
    const felt = w.querySelector(".felt");
    // elements that take no pointer events still cover a card: count them too
    const style = document.createElement("style");
    style.textContent = "#client_shell .twin, #client_shell .twin * { pointer-events: auto !important; }";
    document.head.appendChild(style);
    const r0 = felt.getBoundingClientRect();
    const rb = w.querySelector(".tbuttons").getBoundingClientRect();
    const box = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round);
    // at the player's turn, unscrolled: the whole felt with the board, and
    // every action button shown, inside the screen
    const outside = [];
    const inView = (what, e) => {
      const r = e.getBoundingClientRect();
      if (r.left < -1 || r.top < -1 || r.right > window.innerWidth + 1 || r.bottom > window.innerHeight + 1)
        outside.push({ what, box: box(r), screen: [window.innerWidth, window.innerHeight] });
    };
    inView("felt", felt);
    for (const c of w.querySelectorAll(".tl-board .tcard")) inView("board card", c);
    const buttons = [...w.querySelectorAll(".tbtn")].filter((x) => getComputedStyle(x).display !== "none");
    for (const b of buttons) inView("button " + b.dataset.word, b);
    // the phone shows the page's 960 pixels in its own width: heights on its screen
    const res = { ratio: r0.height / r0.width, covered: [], cards: 0, buttonsH: rb.height * z, buttonsBox: box(rb), feltBox: box(r0),
      width: window.innerWidth, outside, buttonsShown: buttons.length };
    // in the seven-card games the others' up cards (3rd to 6th), and every card of the player's own
    const seven = t.game === "stud" || t.game === "razz";
    for (const c of w.querySelectorAll(".tl-cards .tcard")) {
      const code = +c.dataset.code, i = +c.dataset.i;
      if (!(code >= 1 && code <= 52)) continue;   // a back has no index
      if (seven && !(i >= 2 && i <= 5) && c.dataset.seat !== String(mySeatNo())) continue;
      c.scrollIntoView({ block: "center", inline: "nearest" });
      const r = c.getBoundingClientRect(), f = r.width / 46;
      res.cards++;
      for (const [x, y] of [[1, 1], [7, 1], [13, 1], [1, 10], [7, 10], [13, 10], [1, 19], [7, 19], [13, 19]]) {
        // the layers are bare containers over the whole felt: what is drawn counts
        const hit = document.elementsFromPoint(r.left + x * f, r.top + y * f).find((e) => !e.classList.contains("tlayer"));
        if (hit !== c && !(hit && hit.parentElement === c)) {
          res.covered.push({ seat: c.dataset.seat, i, at: [x, y], by: hit ? hit.className : null });
          break;
        }
      }
    }
    style.remove();
    const page4 = document.querySelector('#Lobby .lobby-page[data-page="4"]');
    if (page4) page4.scrollTop = 0;
    return res;
    function mySeatNo() { for (let s = 1; s <= t.seats; s++) if (t.seat[s].player === window.pokerDebug.client.player.name) return s; return 0; }
  }, [key, b.phone ? vp.width : 0]);
}

// Icon sets for a light and a dark theme, and the chat colours' contrast on the pane.
function themes(b, key) {
  return b.page.evaluate((k) => {
    const t = window.pokerDebug.client.tables[k];
    const w = t.view.el[0];
    const shell = document.getElementById("client_shell");
    const sets = {};
    for (const [name, colour] of [["light", "#F0F0E8"], ["dark", "#202830"]]) {
      shell.style.setProperty("--btn", colour);
      window.pokerDebug.draw.OpenTable({}, t);
      sets[name] = { bar: getComputedStyle(w.querySelector(".tbar")).backgroundColor, icons: w.dataset.icons };
    }
    shell.style.removeProperty("--btn");
    window.pokerDebug.draw.OpenTable({}, t);
    const lum = (rgb) => {
      const v = rgb.map((x) => { x /= 255; return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
      return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    };
    const parse = (c) => (c.match(/[\d.]+/g) || []).slice(0, 3).map(Number);
    const hex = (h) => [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16));
    const bg = parse(getComputedStyle(w.querySelector(".tchat")).backgroundColor);
    const contrast = {};
    // the defaults of the chat colour settings: admin, system, dealer, player, observer
    for (const [n, c] of [["Admin", "#FF0000"], ["System", "#C000C0"], ["Dealer", "#000000"], ["Player", "#0000FF"], ["Observer", "#008000"]]) {
      const a = lum(hex(c)), z = lum(bg);
      contrast[n] = (Math.max(a, z) + 0.05) / (Math.min(a, z) + 0.05);
    }
    // and the colour the pane gives the speakers' names
    const who = w.querySelector(".tchat-who");
    if (who) { const a = lum(parse(getComputedStyle(who).color)), z = lum(bg); contrast.Names = (Math.max(a, z) + 0.05) / (Math.min(a, z) + 0.05); }
    return { sets, contrast, chatBg: getComputedStyle(w.querySelector(".tchat")).backgroundColor };
  }, key);
}

async function shoot(b, id, key, view) {
  const file = path.join(opts.out, `${id.replace(/\W+/g, "_")}-${view}.png`);
  await b.page.evaluate((k) => window.pokerDebug.draw.tableFront(window.pokerDebug.client.tables[k]), key);
  const m = await measure(b, key);
  await b.page.screenshot({ path: file });
  if (b.phone) {
    // the felt's lower part (the bottom seats and the buttons), scrolled into view
    await b.page.evaluate((k) => {
      const el = window.pokerDebug.client.tables[k].view.el[0].querySelector(".tbuttons");
      el.scrollIntoView({ block: "end" });
    }, key);
    await b.page.screenshot({ path: file.replace(/\.png$/, "-scrolled.png") });
  }
  return { ...m, file: path.basename(file) };
}

async function table(want) {
  const key = "R" + want.id, res = {};
  const bots = [];
  const desk = await browser("alice", false);
  const phone = await browser("bob", true);
  try {
    await sit(desk, want.id, 1);
    await sit(phone, want.id, 2);
    for (let i = 0; i < want.bots.length; i++) bots.push(await bot(want.bots[i], want.id, i + 3));
    const end = Date.now() + (want.seconds ? want.seconds * 1000 : HANG);
    while (Date.now() < end && !(desk.done && phone.done)) {
      for (const b of [desk, phone]) {
        if (!b.done && (await reached(b, key, want.until))) {
          if (!b.phone) {
            res.desktop = await shoot(b, want.id, key, "desktop-1280x800");
            res.themes = await themes(b, key);
          } else {
            res.landscape = await shoot(b, want.id, key, "phone-844x390");
            await b.page.setViewportSize({ width: 390, height: 844 });
            // the page lays itself out again a moment after the turn
            await b.page.waitForFunction(() => window.innerHeight > window.innerWidth, null, { timeout: HANG });
            await sleep(600);
            res.portrait = await shoot(b, want.id, key, "phone-390x844");
            await b.page.setViewportSize({ width: 844, height: 390 });
          }
          b.done = true;
        }
      }
      const acted = (await act(desk, key)) | (await act(phone, key));
      if (!acted) await sleep(100);
    }
    if (!desk.done || !phone.done) out.errors.push(`${want.id}: the table never reached ${want.until} (desktop ${desk.done}, phone ${phone.done})`);
  } finally {
    // everybody leaves, so the next table's logins reopen no table of this one
    for (const c of bots) { c.send({ Response: "LeaveSeat", Table: want.id, Type: "R" }); }
    for (const b of [desk, phone]) if (b) await b.page.evaluate((t) => window.pokerDebug.req.LeaveSeat(t, "R"), want.id).catch(() => {});
    await sleep(500);
    for (const c of bots) { clearInterval(c.timer); c.close(); }
    for (const b of [desk, phone]) if (b) { await b.ctx.close(); fs.rmSync(b.dir, { recursive: true, force: true }); }
  }
  return res;
}

try {
  fs.mkdirSync(opts.out, { recursive: true });
  for (const want of opts.tables) {
    try {
      out.tables[want.id] = await table(want);
    } catch (e) {
      out.errors.push(want.id + ": " + String(e && e.stack ? e.stack : e));
    }
  }
} catch (e) {
  out.errors.push("driver: " + String(e && e.stack ? e.stack : e));
}
process.stdout.write(JSON.stringify(out) + "\n");
process.exit(0);
