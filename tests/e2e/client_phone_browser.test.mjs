// The player client on a touch phone, in headless Chromium against the
// scripted server of client_shell_server.mjs: every tab, icon and button of
// the lobby and of a watched and a played table answers a finger's tap as it
// answers a click, upright and sideways; a dialog the player opened stays in
// front of whatever he taps beside it; the hand's words and the bet-size
// buttons do not cover each other; a chosen raise amount stays through the
// turn clock's warning; upright, the info tabs use the screen's
// free height; a held icon shows its hint only; no avatar is asked for before
// its index is known; one Enter in the table's chat, Add Chips and buy-in
// dialogs acts once. Run: node --test client_phone_browser.test.mjs
// Screenshots go to $DV_TABLE_SHOTS (default /tmp/dv-table-shots).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { startShellServer } from "./client_shell_server.mjs";
import { maskCards, maskRank } from "./scripted_ws_server.mjs";
import { realMessage } from "./real_messages.mjs";
import { pressOnce, namesOf } from "./press_once.mjs";
import { HANG } from "./player_protocol.mjs";

const CHROMIUM = "/usr/bin/chromium";
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
const SHOTS = process.env.DV_TABLE_SHOTS || path.join(os.tmpdir(), "dv-table-shots");
fs.mkdirSync(SHOTS, { recursive: true });
const UPRIGHT = { width: 390, height: 844 }, SIDEWAYS = { width: 844, height: 390 }, DESKTOP = { width: 1280, height: 800 };

async function openBrowser(url, viewport, touch) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-phone-"));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: CHROMIUM, headless: true, args: ARGS,
    viewport, timeout: HANG, hasTouch: touch, isMobile: touch, deviceScaleFactor: 1 });
  const page = ctx.pages()[0] || (await ctx.newPage());
  const errors = [], avatars = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("request", (r) => { if (/\/Avatar\?/i.test(r.url())) avatars.push(r.url()); });
  await page.addInitScript(() => {
    window.pokerTestHooks = true;
    // every click the page gets, with where it landed
    window.clicksSeen = [];
    document.addEventListener("click", (e) => window.clicksSeen.push(e.target), true);
  });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: HANG });
  return { ctx, page, errors, avatars, close: async () => { await ctx.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

// Runs a test's body on a phone held upright, one held sideways and a
// desktop, each a browser of its own logged in as alice (b.touch: a finger
// presses).
async function onEachScreen(srv, body) {
  for (const [viewport, touch] of [[UPRIGHT, true], [SIDEWAYS, true], [DESKTOP, false]]) {
    const b = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), viewport, touch);
    b.touch = touch;
    try { await body(b, `${viewport.width}x${viewport.height}`, touch); } finally { await b.close(); }
  }
}

const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
const receive = async (page, m) => { await page.evaluate((x) => window.pokerDebug.receive(JSON.stringify(x)), m); await frame(page); };
const ten = (f) => Array.from({ length: 10 }, (_, i) => f(i + 1));

function tableMsg(id, seats, over = {}) {
  const m = { Command: "Table", Table: id, Type: "R", Closed: "No", Password: "No", Seats: seats, Game: "holdem",
    Dealer: 1, Special: 0, Turn: 0, Total: 0, Straddle: "No", RunItTwice: "No",
    Player: ten((s) => (s <= seats && s !== 3 ? (s === 1 && over.me ? over.me : `player${s}`) : "")), Title: ten(() => ""),
    Level: ten(() => ""), Custom: ten(() => ""), RealName: ten(() => ""), Avatar: ten((s) => (s <= seats && s !== 3 ? s : "")), AvatarCrc: ten(() => ""),
    Gender: ten(() => ""), Location: ten(() => ""), Action: ten(() => 0), Chips: ten((s) => 100 * s), Time: ten(() => "30"),
    Away: ten(() => "No"), Bet: ten(() => 0), Chop: ten(() => "No"), Twice: ten(() => "No"), Bounty: ten(() => 0),
    Pot: [0, 0, 0, 0, 0, 0, 0, 0, 0], Board: [0, 0, 0, 0, 0], Board2: [0, 0, 0, 0, 0] };
  for (let c = 1; c <= 7; c++) m["Card" + c] = ten(() => 0);
  delete over.me;
  return Object.assign(m, over);
}
const openMsg = (id, over = {}) => Object.assign({ Command: "OpenTable", Table: id, Type: "R", SnG: "No", Straddle: "No", Game: "holdem",
  Limit: "No Limit", Mix: "", Graphic: "Table", OnColor: "#FFFFFF", OffColor: "#808080", Primary: "Yes",
  CanResign: "No", OnBreak: "No", RebuyFee: 0, MinChip: 1, Beep: "No" }, over);

// (seat 3 is empty: its fields are empty texts, as the server sends them)

// The played table at the player's turn: his cards, his hand's words and the
// betting controls with the quick bets.
async function playedTable(page, id) {
  await receive(page, openMsg(id));
  await receive(page, tableMsg(id, 6, { me: "alice", Turn: 1, Board: [49, 45, 41, 0, 0] }));
  const seed = await page.evaluate(() => window.pokerDebug.client.eSeed);
  const [c1, c2, c3, c4, c5, c6] = maskCards(seed, "S1", [52, 51, 0, 0, 0, 0]);
  await receive(page, { Command: "ECards", Table: id, Type: "R", Card1: c1, Card2: c2, Card3: c3, Card4: c4, Card5: c5, Card6: c6,
    Salt: "S1", Hand: "9-1", Show: "No" });
  await receive(page, { Command: "HandHelper", Table: id, Type: "R", HRank: maskRank(seed, "H1", 0x2EE000), HSalt: "H1",
    LRank: maskRank(seed, "L1", 0), LSalt: "L1", SixPlus: "No" });
  await receive(page, { Command: "Buttons", Table: id, Type: "R", Button1: "Fold", Button2: "Call", Button3: "Raise",
    Button4: "", BringIn: 0, Call: 1, MinRaise: 4, MaxRaise: 200, IncRaise: 2, Multiple: 2, Preflop: "Yes", BB: 2, Bet: 1,
    Pot: 3, TimeBank: 30 });
}

// A finger's tap as a phone sends it: a touch with a finger's radius, which
// the browser moves to the element nearby that it thinks answers it.
async function fingerTap(cdp, x, y) {
  const p = [{ x, y, radiusX: 11, radiusY: 11, force: 1 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: p });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

// Taps the element at its centre (or at a point given by at(box)), and
// answers where the clicks the tap made landed: each an element path, and
// whether it is inside the tapped element. The tap's click comes a moment
// later; a second one would come with it.
async function tapAndSee(page, cdp, handle, at) {
  await handle.evaluate((e) => { e.scrollIntoView({ block: "center", inline: "nearest" }); window.clicksSeen.length = 0; });
  await frame(page);
  const r = await handle.boundingBox();
  assert.ok(r && r.width > 0 && r.height > 0, "the control is on the screen");
  const [x, y] = at ? at(r) : [r.x + r.width / 2, r.y + r.height / 2];
  await fingerTap(cdp, x, y);
  await page.waitForFunction(() => window.clicksSeen.length > 0, null, { timeout: HANG }).catch(() => {});
  await frame(page);
  return handle.evaluate((e) => window.clicksSeen.map((t) => ({ inside: e.contains(t),
    at: (t.id ? "#" + t.id : t.tagName.toLowerCase()) + (t.className && typeof t.className === "string" ? "." + t.className.split(" ").join(".") : "") })));
}

// What a tap on a control must give: one click, on the control.
function answered(clicks, what) {
  assert.equal(clicks.length, 1, `${what}: ${JSON.stringify(clicks)}`);
  assert.ok(clicks[0].inside, `${what}: the tap went to ${clicks[0].at}`);
}

// Closes what a control opened, but the lobby and the tables.
const closeDialogs = (page) => page.evaluate(() => {
  window.pokerShell.wins.slice().forEach((w) => {
    if (!w.el.is("#Lobby, .twin")) w.el.find(".dlg-close, .btn-cancel").first().trigger("click");
  });
  document.querySelectorAll("#client_shell .menu.open").forEach((m) => m.classList.remove("open"));
});

// A tap where a phone's finger or a desktop's mouse presses.
async function press(b, x, y) {
  if (b.touch) await fingerTap(b.cdp || (b.cdp = await b.ctx.newCDPSession(b.page)), x, y);
  else await b.page.mouse.click(x, y);
  await frame(b.page);
}

// A point of an element on the screen that lies clear of the box `avoid`,
// by more than a finger's reach (corners and edges first; null when none).
const pointBeside = (page, sel, avoid) => page.evaluate(([s, a]) => {
  const e = document.querySelector(s);
  if (!e || e.offsetParent === null) return null;
  const r = e.getBoundingClientRect(), d = document.querySelector(a).getBoundingClientRect();
  const inset = Math.min(8, r.width / 4, r.height / 4);
  const xs = [r.left + inset, r.left + r.width / 2, r.right - inset], ys = [r.bottom - inset, r.top + r.height / 2, r.top + inset];
  for (const y of ys) for (const x of xs) {
    const free = x < d.left - 16 || x > d.right + 16 || y < d.top - 16 || y > d.bottom + 16;
    if (free && x >= 0 && y >= 0 && x < window.innerWidth && y < window.innerHeight) return [x, y];
  }
  return null;
}, [sel, avoid]);

// Whether the dialog is the element on top at its centre.
const onTop = (page, sel) => page.evaluate((s) => {
  const d = document.querySelector(s);
  if (!d || getComputedStyle(d).display === "none") return "closed";
  const r = d.getBoundingClientRect(), e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return d.contains(e) ? "on top" : "under " + (e ? (e.id || e.className || e.tagName) : "nothing");
}, sel);

describe("player client on a touch phone", () => {
  let srv;
  before(async () => {
    // a seat request is answered as DVService answers it: the seat's
    // reservation, then the buy-in invitation
    srv = await startShellServer({ accounts: { alice: "pw1" }, site: { SeatOpacity: realMessage("Session").SeatOpacity }, onMessage(s, m, api) {
      // a table's chat line goes to everyone, as the table sends it
      if (m.Response === "Chat") {
        api.broadcast(realMessage("ChatPlayer", { Table: m.Table, Type: m.Type, Player: s.player, Text: m.Text }));
        return true;
      }
      if (m.Response !== "RequestSeat") return false;
      api.send(s.ws, realMessage("Reserve", { Table: m.Table, Type: m.Type, Player: s.player, Seat: +m.Seat }));
      api.send(s.ws, realMessage("Invite", { Table: m.Table, Type: m.Type }));
      return true;
    } });
  });
  after(async () => { await srv.close(); });

  test("a finger's tap on every tab, icon and button of the lobby and of a watched and a played table does what a click does, upright and sideways", async () => {
    for (const viewport of [UPRIGHT, SIDEWAYS]) {
      const size = `${viewport.width}x${viewport.height}`;
      const b = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), viewport, true);
      try {
        const { page } = b;
        const cdp = await b.ctx.newCDPSession(page);
        assert.equal(await page.evaluate(() => window.pokerShell.shell.mobile), true);
        // the lobby's tabs and each page's foot buttons
        const tabs = await page.$$("#Lobby .lobby-tabs .tab");
        for (const tab of tabs) {
          if (!(await tab.isVisible())) continue;
          const k = await tab.getAttribute("data-tab");
          answered(await tapAndSee(page, cdp, tab), `${size} lobby tab ${k}`);
          assert.equal(await page.evaluate(() => document.querySelector("#Lobby .lobby-tabs .tab.active").dataset.tab), k);
          if (k === "4") continue;
          for (const btn of await page.$$(`#Lobby .lobby-page[data-page="${k}"] .lobby-foot button, #Lobby .lobby-page[data-page="${k}"] .chat-ext`)) {
            if (!(await btn.isVisible()) || (await btn.getAttribute("data-act")) === "loginout") continue;
            answered(await tapAndSee(page, cdp, btn), `${size} lobby page ${k} ${await btn.textContent()}`);
            await closeDialogs(page);
          }
        }
        for (const cap of await page.$$("#Lobby .menu-cap")) {
          if (!(await cap.isVisible())) continue;
          answered(await tapAndSee(page, cdp, cap), `${size} menu ${await cap.textContent()}`);
          assert.equal(await cap.evaluate((e) => e.parentElement.classList.contains("open")), true);
          await closeDialogs(page);
        }
        // a watched table and a played one, in the open-tables tab
        await receive(page, openMsg("Watched"));
        await receive(page, tableMsg("Watched", 6));
        await playedTable(page, "Played");
        const current = () => page.evaluate(() => [...document.querySelectorAll("#OpenTableArea .twin")]
          .filter((e) => getComputedStyle(e).display !== "none").map((e) => e.dataset.table)[0]);
        for (const [table, next] of [["RPlayed", "RWatched"], ["RWatched", "RPlayed"]]) {
          assert.equal(await current(), table, size);
          // the info tabs: at the centre, and at the edges where a finger
          // also covers the page below them
          for (const name of ["general", "stats", "history", "chat", "history"]) {
            const tab = await page.$(`#Lobby .open-info .tab[data-info="${name}"]`);
            for (const [where, at] of [["centre", null], ["left edge", (r) => [r.x + 2, r.y + r.height / 2]],
              ["bottom edge", (r) => [r.x + r.width / 2, r.y + r.height - 2]]]) {
              answered(await tapAndSee(page, cdp, tab, at), `${size} ${table} info tab ${name} at its ${where}`);
              assert.equal(await page.evaluate(() => document.querySelector("#Lobby .open-info .tab.active").dataset.info), name,
                `${size} ${table} info tab ${name} at its ${where}`);
            }
          }
          // the table's own controls that show
          const sel = `.twin[data-table="${table}"]`;
          for (const c of await page.$$(`${sel} .tqb, ${sel} .ttime, ${sel} .tchat-send, ${sel} .tchat-toggle`)) {
            if (!(await c.isVisible())) continue;
            answered(await tapAndSee(page, cdp, c), `${size} ${table} ${await c.getAttribute("class")}`);
            await closeDialogs(page);
          }
          // the icon bar (leave last: it closes the watched table; prev and next switch the table)
          for (const name of ["chips", "refresh", "rotate", "replay", "settings", "lobby"]) {
            const icon = await page.$(`#Lobby .open-icons .icon[data-icon="${name}"]`);
            const opens = (await page.evaluate(() => window.pokerShell.wins.length));
            answered(await tapAndSee(page, cdp, icon), `${size} ${table} icon ${name}`);
            if (name === "lobby") {
              assert.equal(await page.evaluate(() => document.querySelector("#Lobby .lobby-tabs .tab.active").dataset.tab), "0");
              await page.evaluate(() => window.pokerShell.tab(4));
            } else if (name !== "refresh") {
              assert.ok((await page.evaluate(() => window.pokerShell.wins.length)) > opens, `${size} ${table} icon ${name} opened nothing`);
            }
            await closeDialogs(page);
          }
          answered(await tapAndSee(page, cdp, await page.$("#Lobby .open-next")), `${size} next table`);
          assert.equal(await current(), next, size);
        }
        // the played table's action button: a quick double tap answers once,
        // and the second tap, landing where the button was, fires nothing
        assert.equal(await current(), "RPlayed");
        const buttons = srv.frames.filter((f) => f.m.Response === "Button").length;
        const requests = srv.frames.length;
        const call = await page.$('.twin[data-table="RPlayed"] .tbtn[data-b="2"]');
        await call.evaluate((e) => { e.scrollIntoView({ block: "center" }); window.clicksSeen.length = 0; });
        await frame(page);
        const r = await call.boundingBox();
        await fingerTap(cdp, r.x + r.width / 2, r.y + r.height / 2);
        await fingerTap(cdp, r.x + r.width / 2, r.y + r.height / 2);
        for (const end = Date.now() + HANG; srv.frames.filter((f) => f.m.Response === "Button").length === buttons && Date.now() < end;) await frame(page);
        await frame(page);
        const sentNow = srv.frames.slice(requests).map((f) => f.m.Response);
        assert.deepEqual(sentNow.filter((x) => x !== "Ping"), ["Button"], `${size}: ${JSON.stringify(sentNow)}`);
        // a quick double tap on a tab, then the phone turned while it is open
        const hist = await page.$('#Lobby .open-info .tab[data-info="history"]');
        await hist.evaluate((e) => { e.scrollIntoView({ block: "center" }); window.clicksSeen.length = 0; });
        await frame(page);
        const h = await hist.boundingBox();
        await fingerTap(cdp, h.x + h.width / 2, h.y + h.height / 2);
        await fingerTap(cdp, h.x + h.width / 2, h.y + h.height / 2);
        await page.waitForFunction(() => window.clicksSeen.length >= 1, null, { timeout: HANG }).catch(() => {});
        await frame(page);
        const seen = await hist.evaluate((e) => window.clicksSeen.map((t) => e.contains(t)));
        assert.ok(seen.length >= 1 && seen.every((x) => x), `${size} double tap on History: ${JSON.stringify(seen)}`);
        await page.evaluate(() => { window.clicksSeen.length = 0; });
        await page.setViewportSize({ width: viewport.height, height: viewport.width });
        await frame(page);
        await page.waitForFunction(() => document.querySelector("#Lobby .open-info .tab.active")?.dataset.info === "history",
          null, { timeout: HANG }).catch(() => {});
        assert.equal(await page.evaluate(() => document.querySelector("#Lobby .open-info .tab.active").dataset.info), "history");
        assert.equal(await page.evaluate(() => window.clicksSeen.length), 0);
        // leave the watched table by its icon
        answered(await tapAndSee(page, cdp, await page.$("#Lobby .open-next")), `${size} next table`);
        const closes = srv.frames.filter((f) => f.m.Response === "CloseTable").length;
        answered(await tapAndSee(page, cdp, await page.$('#Lobby .open-icons .icon[data-icon="leave"]')), `${size} leave`);
        for (const end = Date.now() + HANG; srv.frames.filter((f) => f.m.Response === "CloseTable").length === closes && Date.now() < end;) await frame(page);
        assert.equal(srv.frames.filter((f) => f.m.Response === "CloseTable").pop().m.Table, "Watched");
        assert.deepEqual(b.errors, []);
      } finally { await b.close(); }
    }
  });

  test("a buy-in or Add Chips dialog stays in front, and the seat reserved, whatever is tapped beside it: the felt, the chat box, a button; upright, sideways and on a desktop", async () => {
    await onEachScreen(srv, async (b, size, touch) => {
      const { page } = b;
      // watching a table, the player takes the empty seat 3
      await receive(page, openMsg("Watched"));
      await receive(page, tableMsg("Watched", 6));
      const w = '.twin[data-table="RWatched"]';
      const seat = await page.$(`${w} .tplate[data-seat="3"]`);
      await seat.evaluate((e) => e.scrollIntoView({ block: "center" }));
      const r = await seat.boundingBox();
      const from = srv.frames.length;
      const rsvps = () => srv.frames.slice(from).filter((f) => f.m.Response === "RSVP").length;
      await press(b, r.x + r.width / 2, r.y + r.height / 2);
      const buyIn = '.buyinringchips[data-table="RWatched"]';
      await page.waitForFunction((s) => document.querySelector(s)?.style.display === "block", buyIn, { timeout: HANG });
      const reserved = () => page.evaluate((s) => document.querySelector(s).textContent, `${w} .tplate[data-seat="3"] .tline`);
      const word = srv.texts.PlayerActionReserved;
      await page.waitForFunction(([s, x]) => document.querySelector(s).textContent === x, [`${w} .tplate[data-seat="3"] .tline`, word], { timeout: HANG });
      assert.equal(await onTop(page, buyIn), "on top", size);
      // the seat's own plate, the felt, the chat box, a button beside the dialog
      for (const what of [`${w} .tplate[data-seat="3"]`, `${w} .felt-img`, `${w} .tchat-lines`, `${w} .tchat-send`, `${w} .tchat-toggle`]) {
        const at = await pointBeside(page, what, buyIn);
        if (!at) continue;
        await press(b, at[0], at[1]);
        assert.equal(await onTop(page, buyIn), "on top", `${size}: the buy-in after a tap on ${what} at ${at}`);
        assert.equal(await reserved(), word, `${size}: seat 3 after a tap on ${what}`);
      }
      assert.deepEqual(srv.frames.slice(from).filter((f) => f.m.Response === "RSVP").map((f) => f.m), [], size);
      await page.locator(`${buyIn} .btn-cancel`).click();
      for (const end = Date.now() + HANG; rsvps() === 0 && Date.now() < end;) await frame(page);
      assert.equal(String(srv.frames.filter((f) => f.m.Response === "RSVP").pop().m.BuyIn), "0", size);
      // at the played table the player asks for chips while it is his turn
      await playedTable(page, "Played");
      const p = '.twin[data-table="RPlayed"]';
      const icon = touch ? '#Lobby .open-icons .icon[data-icon="chips"]' : `${p} .ticon[data-icon="chips"]`;
      await page.$eval(icon, (e) => e.scrollIntoView({ block: "start" }));
      await frame(page);
      const ir = await (await page.$(icon)).boundingBox();
      await press(b, ir.x + ir.width / 2, ir.y + ir.height / 2);
      const chips = '.addringchips[data-table="RPlayed"]';
      await page.waitForFunction((s) => document.querySelector(s)?.style.display === "block", chips, { timeout: HANG });
      const buttons = () => srv.frames.filter((f) => f.m.Response === "Button").length;
      const before = buttons();
      for (const what of [`${p} .felt-img`, `${p} .tchat-lines`, `${p} .tchat-send`, `${p} .tbtn[data-b="2"]`, `${p} .tqb`]) {
        const at = await pointBeside(page, what, chips);
        if (!at) continue;
        await press(b, at[0], at[1]);
        assert.equal(await onTop(page, chips), "on top", `${size}: Add Chips after a tap on ${what} at ${at}`);
      }
      // a second tap on the icon keeps it in front too
      await press(b, ir.x + ir.width / 2, ir.y + ir.height / 2);
      assert.equal(await onTop(page, chips), "on top", `${size}: Add Chips after its icon again`);
      assert.equal(buttons(), before, `${size}: a tap beside Add Chips pressed a table button`);
      await page.locator(`${chips} .btn-cancel`).click();
      assert.equal(await onTop(page, chips), "closed", size);
      await page.screenshot({ path: path.join(SHOTS, `dialog-in-front-${size}.png`) });
      assert.deepEqual(b.errors, []);
    });
  });

  test("Add Chips with a stack above the table's maximum: OK answers why in front of the dialog and asks nothing, upright, sideways and on a desktop", async () => {
    await onEachScreen(srv, async (b, size, touch) => {
      const { page } = b;
      // the lobby row and the table as the real server sends them, with this table's data
      await receive(page, realMessage("RingGameLobby", { Clear: "No", ID: ["Topped"], BuyinMin: [400], BuyinMax: [2000] }));
      await receive(page, openMsg("Topped"));
      await receive(page, realMessage("Table", { Table: "Topped", Player: ["alice", "bob"], Chips: [2010, 990] }));
      const p = '.twin[data-table="RTopped"]';
      const tapOn = async (sel) => {
        const e = await page.$(sel);
        await e.evaluate((x) => x.scrollIntoView({ block: "center" }));
        await frame(page);
        const r = await e.boundingBox();
        await press(b, r.x + r.width / 2, r.y + r.height / 2);
      };
      const chips = '.addringchips[data-table="RTopped"]';
      // (a tap whose touch end comes over a second after its start, as two
      // loaded cores can make it, is a long press and opens nothing: tapped
      // again until the dialog opens; a second tap only brings it forward)
      const opened = () => page.evaluate((s) => document.querySelector(s)?.style.display === "block", chips);
      for (const end = Date.now() + HANG; !(await opened()) && Date.now() < end;) {
        await tapOn(touch ? '#Lobby .open-icons .icon[data-icon="chips"]' : `${p} .ticon[data-icon="chips"]`);
        for (const again = Date.now() + 3000; !(await opened()) && Date.now() < again;) await frame(page);
      }
      assert.ok(await opened(), `${size}: Add Chips opens`);
      const maximum = await page.locator(`${chips} .ac-max`).textContent();
      const asked = () => srv.frames.filter((f) => f.m.Response === "AddChips").length;
      const before = asked();
      await tapOn(`${chips} .btn-ok`);
      await page.waitForSelector(".message:visible", { timeout: HANG });
      await page.locator(".message:visible").evaluate((e) => e.setAttribute("data-answer", "addchips"));
      const msg = '.message[data-answer="addchips"]';
      assert.equal(await onTop(page, msg), "on top", size);
      assert.equal(await page.locator(`${msg} .dlg-title`).textContent(), "Add Chips", size);
      assert.deepEqual((await page.locator(`${msg} .msg-text`).innerText()).split("\n"), ["Invalid amount", maximum], size);
      await page.screenshot({ path: path.join(SHOTS, `addchips-full-${size}.png`) });
      await tapOn(`${msg} .btn-ok`);
      // (a line sent after the press arrives after anything the press sent)
      const chats = () => srv.frames.filter((f) => f.m.Response === "Chat" && f.m.Text === "barrier").length;
      const n = chats();
      await page.evaluate(() => window.pokerDebug.req.Chat("Topped", "R", "barrier"));
      for (const end = Date.now() + HANG; chats() === n && Date.now() < end;) await frame(page);
      assert.equal(asked(), before, `${size}: nothing asked`);
      assert.equal(await onTop(page, chips), "on top", `${size}: the dialog stays`);
      await page.locator(`${chips} .btn-cancel`).click();
      assert.deepEqual(b.errors, []);
    });
  });

  test("the hand's words and the bet-size buttons do not cover each other, on a phone upright and sideways and on a desktop", async () => {
    await onEachScreen(srv, async (b, size, touch) => {
      await playedTable(b.page, "Words");
      await receive(b.page, { Command: "TableMessage", Table: "Words", Type: "R", Text: "Waiting for the big blind" });
      await b.page.waitForFunction(() => document.querySelector('.twin[data-table="RWords"] .thelper').textContent !== "");
      const got = await b.page.evaluate(() => {
        const w = document.querySelector('.twin[data-table="RWords"]');
        const box = (e) => { const r = e.getBoundingClientRect(); return { l: r.left, t: r.top, r: r.right, b: r.bottom }; };
        // a line of text: the extent of its words
        const textBox = (e) => { const g = document.createRange(); g.selectNodeContents(e); return box(g); };
        // the words' own extent: the text's range, not the box's width
        const helper = w.querySelector(".thelper"), range = document.createRange();
        range.selectNodeContents(helper);
        const words = [...range.getClientRects()].map((r) => ({ l: r.left, t: r.top, r: r.right, b: r.bottom }));
        const others = [...w.querySelectorAll(".tqb, .traise, .tbtn, .tchecks .tcb, .ttime, .tmsg")]
          .filter((e) => e.offsetParent !== null && getComputedStyle(e).display !== "none" && e.textContent !== "" || e.matches(".traise") && e.offsetParent !== null)
          .map((e) => Object.assign(e.matches(".tmsg") ? textBox(e) : box(e), { what: e.className + " " + e.textContent }));
        return { text: helper.textContent, words, box: box(helper), others, quick: w.querySelectorAll(".tqb").length };
      });
      await b.page.screenshot({ path: path.join(SHOTS, `hand-words-${size}.png`) });
      assert.match(got.text, /^You have /, size);
      assert.equal(got.quick, 4, size);
      const cross = (a, c) => a.l < c.r - 0.5 && c.l < a.r - 0.5 && a.t < c.b - 0.5 && c.t < a.b - 0.5;
      for (const o of got.others) {
        for (const w of got.words.concat([got.box])) assert.ok(!cross(w, o), `${size}: "${got.text}" ${JSON.stringify(w)} covers ${o.what} ${JSON.stringify(o)}`);
      }
      // the words show whole on one line
      assert.equal(got.words.length, 1, `${size}: ${JSON.stringify(got.words)}`);
      assert.ok(got.words[0].r <= got.box.r + 0.5, size);
      assert.deepEqual(b.errors, []);
    });
  });

  // The turn clock's warning sends the turn's Buttons again (now with the
  // time bank): the amount the player chose stays, as the real server's
  // messages of one turn and of the next show it.
  test("a raise amount chosen by the slider, the box or a quick bet stays through the turn clock's warning and is what the press sends; a new turn starts at the minimum; on a phone upright and sideways and on a desktop", async () => {
    const turn = { Table: "Clock", Button1: "Fold", Button2: "Call", Button3: "Raise", Button4: "", BringIn: 0, Call: 1,
      MinRaise: 4, MaxRaise: 200, IncRaise: 2, Multiple: 2, Preflop: "Yes", BB: 2, Bet: 1, Pot: 3 };
    const w = '.twin[data-table="RClock"]';
    await onEachScreen(srv, async (b, size, touch) => {
      const { page } = b;
      const cdp = touch ? (b.cdp = await b.ctx.newCDPSession(page)) : null;
      await receive(page, openMsg("Clock"));
      await receive(page, tableMsg("Clock", 6, { me: "alice", Turn: 1 }));
      const at = async (sel) => {
        const e = page.locator(sel).first();
        await e.evaluate((x) => x.scrollIntoView({ block: "center" }));
        await frame(page);
        return e.boundingBox();
      };
      const tapOn = async (sel) => { const r = await at(sel); await press(b, r.x + r.width / 2, r.y + r.height / 2); };
      // a finger's or the mouse's drag of the slider's thumb from its left end to 70 % of its track
      const drag = async () => {
        const r = await at(`${w} .traise-slider`);
        const y = r.y + r.height / 2, x0 = r.x + 3, x1 = r.x + r.width * 0.7;
        if (touch) {
          const p = (x) => [{ x, y, radiusX: 5, radiusY: 5, force: 1 }];
          await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: p(x0) });
          for (let i = 1; i <= 8; i++) await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: p(x0 + (x1 - x0) * i / 8) });
          await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        } else {
          await page.mouse.move(x0, y);
          await page.mouse.down();
          await page.mouse.move(x1, y, { steps: 8 });
          await page.mouse.up();
        }
        await frame(page);
      };
      const controls = () => page.evaluate((s) => {
        const e = document.querySelector(s);
        return { box: e.querySelector(".traise-num").value, slider: e.querySelector(".traise-slider").value,
                 button: e.querySelector('.tbtn[data-b="3"]').textContent };
      }, w);
      // each way of choosing, and the controls it leaves (null: read from the caption)
      const ways = [
        ["slider", drag, null],
        ["box", async () => { await tapOn(`${w} .traise-num`); await page.fill(`${w} .traise-num`, "141"); await page.press(`${w} .traise-num`, "Enter"); },
          { box: "142", slider: "142", button: "Raise to 142" }],
        // typed and not yet entered: the text stays as typed, the button names what a press bets
        ["typing", async () => { await tapOn(`${w} .traise-num`); await page.fill(`${w} .traise-num`, ""); await page.type(`${w} .traise-num`, "57"); },
          { box: "57", slider: "58", button: "Raise to 58" }],
        ["quick bet", () => tapOn(`${w} .tqb:nth-child(3)`), { box: "10", slider: "10", button: "Raise to 10" }],
      ];
      for (const [how, choose, want] of ways) {
        const what = `${size} ${how}`;
        await receive(page, realMessage("Clear", { Table: "Clock" }));
        await receive(page, realMessage("ButtonsTurn", turn));
        assert.deepEqual(await controls(), { box: "4", slider: "4", button: "Raise to 4" }, `${what}: the turn starts at the minimum`);
        await choose();
        const chosen = await controls();
        if (want) assert.deepEqual(chosen, want, what);
        const amount = /^Raise to (\d+)$/.exec(chosen.button)[1];
        assert.ok(+amount > 4 && chosen.slider === amount, `${what}: ${JSON.stringify(chosen)}`);
        if (how !== "typing") assert.equal(chosen.box, amount, what);
        // the clock's warning: the same turn's Buttons with the time bank
        await receive(page, realMessage("ButtonsWarning", Object.assign({ TimeBank: 60 }, turn)));
        assert.equal(await page.locator(`${w} .ttime`).isVisible(), true, what);
        assert.deepEqual(await controls(), chosen, `${what}: after the warning`);
        if (how === "typing") assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), `${w} .traise-num`), true, what);
        if (touch && how === "slider") await page.screenshot({ path: path.join(SHOTS, `warning-${size}.png`) });
        const before = srv.frames.filter((f) => f.m.Response === "Button").length;
        await tapOn(`${w} .tbtn[data-b="3"]`);
        for (const end = Date.now() + HANG; srv.frames.filter((f) => f.m.Response === "Button").length === before && Date.now() < end;) await frame(page);
        const sentNow = srv.frames.filter((f) => f.m.Response === "Button").slice(before).map((f) => [f.m.Button, String(f.m.Amount)]);
        assert.deepEqual(sentNow, [["Raise", amount]], what);
      }
      // a same turn's Buttons with narrower bounds takes the chosen amount within them
      await receive(page, realMessage("Clear", { Table: "Clock" }));
      await receive(page, realMessage("ButtonsTurn", turn));
      await tapOn(`${w} .tqb:nth-child(3)`);
      await receive(page, realMessage("ButtonsWarning", Object.assign({}, turn, { MaxRaise: 8, TimeBank: 60 })));
      assert.deepEqual(await controls(), { box: "8", slider: "8", button: "Raise to 8" }, `${size}: clamped`);
      // the next turn starts at its minimum
      await receive(page, realMessage("Clear", { Table: "Clock" }));
      await receive(page, realMessage("ButtonsTurn", Object.assign({}, turn, { MinRaise: 6 })));
      assert.deepEqual(await controls(), { box: "6", slider: "6", button: "Raise to 6" }, `${size}: the next turn`);
      assert.deepEqual(b.errors, []);
    });
  });

  test("the layout: upright the History and Chat tabs fill the free height, a held icon shows its hint and opens nothing, a stud table's names lie on their own plates; sideways no background logo beside the table", async () => {
    const b = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), UPRIGHT, true);
    try {
      const { page } = b;
      const cdp = await b.ctx.newCDPSession(page);
      await receive(page, openMsg("Long"));
      await receive(page, tableMsg("Long", 6));
      await receive(page, { Command: "History", Table: "Long", Type: "R", Hand: "7-1",
        Text: Array.from({ length: 40 }, (_, i) => `player${1 + (i % 6)} calls 20 (line ${i + 1})`) });
      for (let i = 1; i <= 40; i++) await page.evaluate((m) => window.pokerDebug.receive(JSON.stringify(m)),
        realMessage("ChatPlayer", { Table: "Long", Player: "player2", Text: `chat line ${i}` }));
      // the lines of a tab that show on the screen, unscrolled
      const linesShown = (tab, sel) => page.evaluate(([name, s]) => {
        document.querySelector(`#Lobby .open-info .tab[data-info="${name}"]`).click();
        const page4 = document.querySelector('#Lobby .lobby-page[data-page="4"]');
        page4.scrollTop = 0;
        const host = document.querySelector("#OpenInfoPage"), box = host.getBoundingClientRect();
        const bottom = Math.min(box.bottom, window.innerHeight);
        const pane = document.querySelector(s), r = pane.getBoundingClientRect();
        const g = document.createRange();
        g.selectNodeContents(pane);
        const rects = [...g.getClientRects()].filter((x) => x.height > 0);
        const lh = rects.length ? Math.min(...rects.map((x) => x.height)) : 1;
        return { rows: Math.floor((Math.min(bottom, r.bottom) - Math.max(r.top, box.top)) / lh), box: [box.top, box.bottom], pane: [r.top, r.bottom], lh };
      }, [tab, sel]);
      const hist = await linesShown("history", "#OpenInfoPage .thist-host");
      assert.ok(hist.rows >= 12, `History shows ${JSON.stringify(hist)}`);
      const chat = await linesShown("chat", "#OpenInfoPage");
      assert.ok(chat.rows >= 12, `Chat shows ${JSON.stringify(chat)}`);
      await page.screenshot({ path: path.join(SHOTS, "info-tabs-390x844.png") });
      // a held icon: its hint, and no dialog when the finger lifts
      for (const name of ["rotate", "settings", "chips"]) {
        const icon = await page.$(`#Lobby .open-icons .icon[data-icon="${name}"]`);
        await icon.evaluate((e) => { e.scrollIntoView({ block: "start" }); window.clicksSeen.length = 0; });
        await frame(page);
        const r = await icon.boundingBox(), opens = await page.evaluate(() => window.pokerShell.wins.length);
        const p = [{ x: r.x + r.width / 2, y: r.y + r.height / 2, radiusX: 11, radiusY: 11, force: 1 }];
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: p });
        const hint = srv.texts[await icon.getAttribute("data-tt")];
        await page.waitForFunction((x) => { const t = document.querySelector("#client_shell .tooltip"); return t && t.style.display === "block" && t.textContent === x; },
          hint, { timeout: HANG });
        // held a while longer, as a finger does
        await new Promise((res) => setTimeout(res, 200));
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        for (let i = 0; i < 10; i++) await frame(page);
        assert.equal(await page.evaluate(() => window.pokerShell.wins.length), opens, `held ${name} opened a dialog`);
        assert.deepEqual(await page.evaluate(() => window.clicksSeen.length), 0, `held ${name}`);
      }
      // and a quick tap right after a hold is a tap again
      const chipsIcon = await page.$('#Lobby .open-icons .icon[data-icon="chips"]'), before = await page.evaluate(() => window.pokerShell.wins.length);
      answered(await tapAndSee(page, cdp, chipsIcon), "chips tapped after a hold");
      assert.equal(await page.evaluate(() => window.pokerShell.wins.length), before + 1, "chips tapped after a hold");
      await closeDialogs(page);
      // a seven-card table: each name lies on its own plate, with no card
      // under it, also none seen through a plate drawn at the server's
      // SeatOpacity (the cards show their corner index above the plate)
      const seats = 7, up = (s, c) => (s === 3 ? 0 : c >= 3 && c <= 6 ? 4 * c + s : 53);
      const cards = {};
      for (let c = 1; c <= 7; c++) cards["Card" + c] = ten((s) => (s <= seats ? up(s, c) : 0));
      await receive(page, openMsg("Stud", { Game: "stud", Limit: "Limit" }));
      await receive(page, tableMsg("Stud", seats, Object.assign({ Game: "stud" }, cards)));
      const names = await page.evaluate(() => [...document.querySelectorAll('.twin[data-table="RStud"] .tplate:not(.empty)')].map((p) => {
        const n = p.querySelector(".tname"), g = document.createRange();
        g.selectNodeContents(n);
        const r = g.getBoundingClientRect(), under = [];
        for (const fx of [0.1, 0.5, 0.9]) for (const fy of [0.2, 0.5, 0.8]) {
          const stack = document.elementsFromPoint(r.left + fx * r.width, r.top + fy * r.height);
          const top = stack[0], at = stack.indexOf(p.querySelector(".tbg"));
          const card = stack.find((e) => e.classList.contains("tcard"));
          if (!n.contains(top) || at < 0 || card) under.push(card ? "a card" : top.className);
        }
        return { name: n.textContent, under };
      }));
      await page.screenshot({ path: path.join(SHOTS, "stud-plates-390x844.png") });
      assert.equal(names.length, seats - 1);
      for (const n of names) assert.deepEqual(n.under, [], `${n.name}'s name lies on ${n.under.join(", ")}`);
      // sideways the table's right half shows its controls and no copy of the background logo
      await page.setViewportSize(SIDEWAYS);
      await page.waitForFunction(() => {
        const p4 = document.querySelector('#Lobby .lobby-page[data-page="4"]');
        return p4.clientHeight < p4.clientWidth && document.getElementById("OpenTableArea").offsetHeight <= p4.clientHeight;
      }, null, { timeout: HANG });
      await frame(page);
      const logo = await page.evaluate(() => [...document.querySelectorAll("#Lobby .open-bg")].map((e) => {
        const c = getComputedStyle(e);
        return c.display !== "none" && c.visibility !== "hidden" && +c.opacity > 0 && c.backgroundImage !== "none";
      }));
      await page.screenshot({ path: path.join(SHOTS, "stud-844x390.png") });
      assert.deepEqual(logo, [false]);
      assert.deepEqual(b.errors, []);
    } finally { await b.close(); }
  });

  test("no avatar is asked for before the seat's avatar index is known; an own picture is asked for with its checksum", async () => {
    const b = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), DESKTOP, false);
    try {
      const { page } = b;
      await receive(page, openMsg("Faces"));
      // a seat taken before the table's next picture names its avatar
      await receive(page, { Command: "Reserve", Table: "Faces", Type: "R", Seat: 3, Player: "newcomer" });
      await receive(page, tableMsg("Faces", 6));
      await receive(page, { Command: "Reserve", Table: "Faces", Type: "R", Seat: 3, Player: "newcomer" });
      await page.waitForFunction(() => document.querySelector('.twin[data-table="RFaces"] .tplate[data-seat="3"] .tname')?.textContent === "newcomer");
      // then the table names it: avatar 0 with its file's checksum
      await receive(page, tableMsg("Faces", 6, { Player: ten((s) => (s <= 6 ? (s === 3 ? "newcomer" : `player${s}`) : "")),
        Avatar: ten((s) => (s === 3 ? 0 : s)), AvatarCrc: ten((s) => (s === 3 ? "1A2B3C4D" : "")) }));
      for (const end = Date.now() + HANG; !b.avatars.length && Date.now() < end;) await frame(page);
      await frame(page);
      assert.deepEqual(b.avatars.map((u) => u.replace(/^.*\/Avatar/, "Avatar")), ["Avatar?Player=newcomer&Crc=1A2B3C4D"]);
      assert.deepEqual(b.errors, []);
    } finally { await b.close(); }
  });

  // The table's dialogs with a one-line field, on a phone held upright: the
  // chat line (the table's Chat button opens it), Add Chips (the chips icon)
  // and the buy-in invitation. One Enter in the field, or one tap on the
  // dialog's own button, sends its request once and closes it; the chat line
  // comes back from the table once.
  test("on a phone, one Enter in the chat dialog or one tap on its Chat button puts the line at the table once; Enter in Add Chips and the buy-in does what their OK does, once", async () => {
    const b = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), UPRIGHT, true);
    try {
      const { page } = b;
      const cdp = await b.ctx.newCDPSession(page);
      await playedTable(page, "Talk");
      const w = '.twin[data-table="RTalk"]';
      const tap = async (sel) => {
        const e = page.locator(sel).first();
        await e.evaluate((x) => x.scrollIntoView({ block: "center" }));
        await frame(page);
        const r = await e.boundingBox();
        await fingerTap(cdp, r.x + r.width / 2, r.y + r.height / 2);
      };
      await page.locator('#Lobby .open-info .tab[data-info="chat"]').click();
      const linesWith = (text) => page.evaluate((t) => [...document.querySelectorAll("#OpenInfoPage .tchat-line")]
        .filter((e) => e.textContent.endsWith(t)).length, text);
      const dialogs = [
        { dlg: "mobilechat", field: ".chat-entry", open: () => tap(`${w} .tchat-send`), sends: "Chat" },
        { dlg: "addringchips", field: ".ac-amount", open: () => tap('#Lobby .open-icons .icon[data-icon="chips"]'), sends: "AddChips" },
        { dlg: "buyinringchips", field: ".inv-amount", open: () => receive(page, realMessage("Invite", { Table: "Talk", Type: "R" })), sends: "RSVP" },
      ];
      let barriers = 0;
      for (const d of dialogs) {
        for (const how of ["Enter", "tap"]) {
          const what = `${d.dlg} by ${how}`, field = `.${d.dlg}:visible ${d.field}`;
          await d.open();
          await page.waitForSelector(field, { timeout: HANG });
          const value = d.sends === "Chat" ? `one line by ${how}` : "50";
          await page.fill(field, value);
          const r = await pressOnce(page, how === "Enter" ? "key" : "click",
            () => (how === "Enter" ? page.press(field, "Enter") : tap(`.${d.dlg}:visible .btn-ok`)));
          assert.deepEqual(namesOf(r), [d.sends], what);
          assert.equal(r.sent[0][d.sends === "Chat" ? "Text" : d.sends === "RSVP" ? "BuyIn" : "Amount"], d.sends === "RSVP" ? 50 : value, what);
          assert.ok(!r.windows.includes(d.dlg), `${what}: closed`);
          if (d.sends !== "Chat") continue;
          // the table's lines come back in order: once a line sent after it
          // is shown, every copy of this one is
          const barrier = `barrier ${++barriers}`;
          await page.evaluate((t) => window.pokerDebug.req.Chat("Talk", "R", t), barrier);
          await page.waitForFunction((t) => [...document.querySelectorAll("#OpenInfoPage .tchat-line")].some((e) => e.textContent.endsWith(t)),
            barrier, { timeout: HANG });
          assert.equal(await linesWith(value), 1, `${what}: the line shown at the table`);
        }
      }
      await page.screenshot({ path: path.join(SHOTS, "enter-once-390x844.png") });
      assert.deepEqual(b.errors, []);
    } finally { await b.close(); }
  });
});
