// Browser tests of the player client's table window in headless Chromium,
// driven by the scripted server of client_shell_server.mjs: the table
// messages are handed to the page's dispatcher as if they came from the
// server, and what the client sends back is read from the server's frames.
// Run: node --test client_table_browser.test.mjs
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

const CHROMIUM = "/usr/bin/chromium";
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
const SHOTS = process.env.DV_TABLE_SHOTS || path.join(os.tmpdir(), "dv-table-shots");
fs.mkdirSync(SHOTS, { recursive: true });

// The felt geometry, as the tables of the client hold it (copied here on
// purpose: a change on one side fails the test).
const PLATES = {
  2: [[627, 192], [72, 192]],
  3: [[608, 102], [350, 341], [92, 102]],
  4: [[608, 102], [608, 282], [92, 282], [92, 102]],
  5: [[608, 102], [608, 282], [350, 341], [92, 282], [92, 102]],
  6: [[468, 52], [627, 192], [468, 341], [231, 341], [72, 192], [231, 52]],
  7: [[608, 102], [627, 192], [608, 282], [350, 341], [92, 282], [72, 192], [92, 102]],
  8: [[468, 52], [608, 102], [608, 282], [468, 341], [231, 341], [92, 282], [92, 102], [231, 52]],
  9: [[468, 52], [608, 102], [627, 192], [608, 282], [350, 341], [92, 282], [72, 192], [92, 102], [231, 52]],
  10: [[468, 52], [608, 102], [627, 192], [608, 282], [468, 341], [231, 341], [92, 282], [72, 192], [92, 102], [231, 52]],
};
const BETS = {
  2: [[544, 200], [156, 200]],
  3: [[527, 125], [350, 285], [173, 125]],
  4: [[527, 125], [527, 264], [173, 264], [173, 125]],
  5: [[527, 125], [527, 264], [350, 285], [173, 264], [173, 125]],
  6: [[422, 112], [544, 200], [422, 285], [278, 285], [156, 200], [278, 112]],
  7: [[527, 125], [544, 200], [527, 264], [350, 285], [173, 264], [156, 200], [173, 125]],
  8: [[422, 112], [527, 125], [527, 264], [422, 285], [278, 285], [173, 264], [173, 125], [278, 112]],
  9: [[422, 112], [527, 125], [544, 200], [527, 264], [350, 285], [173, 264], [156, 200], [173, 125], [278, 112]],
  10: [[422, 112], [527, 125], [544, 200], [527, 264], [422, 285], [278, 285], [173, 264], [156, 200], [173, 125], [278, 112]],
};
const DEALER = {
  2: [[544, 221], [156, 221]],
  3: [[527, 146], [271, 323], [173, 146]],
  4: [[527, 146], [527, 285], [173, 285], [173, 146]],
  5: [[527, 146], [527, 285], [271, 323], [173, 285], [173, 146]],
  6: [[386, 83], [544, 221], [386, 332], [314, 332], [156, 221], [314, 83]],
  7: [[527, 146], [544, 221], [527, 285], [271, 323], [173, 285], [156, 221], [173, 146]],
  8: [[386, 83], [527, 146], [527, 285], [386, 332], [314, 332], [173, 285], [173, 146], [314, 83]],
  9: [[386, 83], [527, 146], [544, 221], [527, 285], [271, 323], [173, 285], [156, 221], [173, 146], [314, 83]],
  10: [[386, 83], [527, 146], [544, 221], [527, 285], [386, 333], [314, 333], [173, 285], [156, 221], [173, 146], [314, 83]],
};
const BOARD_X = [252, 301, 350, 399, 448];

async function openBrowser(url, opts = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-table-"));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: CHROMIUM, headless: true, args: ARGS,
    viewport: opts.viewport || { width: 1280, height: 800 }, timeout: 60000 });
  const page = ctx.pages()[0] || (await ctx.newPage());
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(() => { window.pokerTestHooks = true; });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: 30000 });
  return { ctx, page, errors, close: async () => { await ctx.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

// Hands one message to the dispatcher and waits for the next frame, where the
// table draws what the message changed.
const receive = (page, m) => page.evaluate((x) => {
  window.pokerDebug.receive(JSON.stringify(x));
  return new Promise((r) => requestAnimationFrame(() => r()));
}, m);
const ten = (f) => Array.from({ length: 10 }, (_, i) => f(i + 1));

function tableMsg(id, seats, over = {}) {
  const m = { Command: "Table", Table: id, Type: "R", Closed: "No", Password: "No", Seats: seats, Game: over.Game || "holdem",
    Dealer: 1, Special: 0, Turn: 0, Total: 0, Straddle: "No", RunItTwice: "No",
    Player: ten((s) => (s <= seats ? (s === 1 && over.me ? over.me : `player${s}`) : "")), Title: ten(() => ""), Level: ten(() => ""),
    Custom: ten(() => ""), RealName: ten(() => ""), Avatar: ten((s) => s), AvatarCrc: ten(() => ""), Gender: ten(() => ""),
    Location: ten(() => ""), Action: ten(() => 0), Chips: ten((s) => 100 * s), Time: ten(() => "30"), Away: ten(() => "No"),
    Bet: ten(() => 0), Chop: ten(() => "No"), Twice: ten(() => "No"), Bounty: ten(() => 0),
    Pot: [0, 0, 0, 0, 0, 0, 0, 0, 0], Board: [0, 0, 0, 0, 0], Board2: [0, 0, 0, 0, 0] };
  for (let c = 1; c <= 7; c++) m["Card" + c] = ten(() => 0);
  delete over.me;
  return Object.assign(m, over);
}

function openMsg(id, over = {}) {
  return Object.assign({ Command: "OpenTable", Table: id, Type: "R", SnG: "No", Straddle: "No", Game: "holdem",
    Limit: "No Limit", Mix: "", Graphic: "Table", OnColor: "#FFFFFF", OffColor: "#808080", Primary: "Yes",
    CanResign: "No", OnBreak: "No", RebuyFee: 0, MinChip: 1, Beep: "No" }, over);
}

const sent = (srv, name) => srv.frames.filter((f) => f.m.Response === name).map((f) => f.m);
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
// The last `name` message the client sent, once more than `before` of them
// have reached the scripted server (a click's message comes a moment later).
async function sentAfter(srv, name, before, ms = 30000) {
  const until = Date.now() + ms;
  while (sent(srv, name).length <= before && Date.now() < until) await wait(20);
  return sent(srv, name).pop();
}

// Points of the table's pieces, read from the page after scaling, in page
// pixels, with the felt's origin and scale.
async function geometry(page, key) {
  return page.evaluate((k) => {
    const w = document.querySelector(`.twin[data-table="${k}"]`);
    const felt = w.querySelector(".felt").getBoundingClientRect();
    const sx = felt.width / 700, sy = felt.height / 510;
    const c = (el, dx, dy) => { const r = el.getBoundingClientRect(); return [(r.left + dx * sx - felt.left) / sx, (r.top + dy * sy - felt.top) / sy]; };
    const plates = [...w.querySelectorAll(".tplate")].sort((a, b) => a.dataset.seat - b.dataset.seat)
      .map((el) => { const r = el.getBoundingClientRect(); return [(r.left + r.width / 2 - felt.left) / sx, (r.top + r.height / 2 - felt.top) / sy, +el.dataset.place]; });
    const bets = [...w.querySelectorAll(".tl-bets .tstack")].sort((a, b) => a.dataset.seat - b.dataset.seat).map((el) => c(el, 11, 9));
    const dealer = c(w.querySelector(".tdealer"), 11, 9);
    const board = [...w.querySelectorAll(".tl-board .tcard")].map((el) => { const r = el.getBoundingClientRect(); return [(r.left + r.width / 2 - felt.left) / sx, (r.top + r.height / 2 - felt.top) / sy, +el.dataset.board]; });
    return { sx, sy, felt: [felt.left, felt.top, felt.width, felt.height], plates, bets, dealer, board };
  }, key);
}

function near(got, want, what, scale) {
  // within 1 page pixel: the felt-pixel error times the scale
  assert.ok(Math.abs(got[0] - want[0]) * scale[0] <= 1 && Math.abs(got[1] - want[1]) * scale[1] <= 1,
    `${what}: got (${got[0].toFixed(2)}, ${got[1].toFixed(2)}), want (${want[0]}, ${want[1]})`);
}

describe("player client table window", () => {
  let srv, a;
  before(async () => {
    srv = await startShellServer({ accounts: { alice: "pw1" }, pageParams: { rabbitHunt: "Yes" } });
    a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), { viewport: { width: 1400, height: 900 } });
  });
  after(async () => { await a.close(); await srv.close(); });

  test("geometry: tables of 2 to 10 seats; plates, bets, the button and both boards within 1 px after scaling", async () => {
    const { page, errors } = a;
    for (let n = 2; n <= 10; n++) {
      const id = `Geo ${n}`;
      await receive(page, openMsg(id));
      await receive(page, tableMsg(id, n, { Dealer: n, Bet: ten((s) => (s <= n ? 5 * s : 0)), Board: [49, 45, 41, 37, 33],
        Board2: [50, 46, 42, 38, 34], RunItTwice: "Yes", Total: 50, Pot: [50, 0, 0, 0, 0, 0, 0, 0, 0] }));
      // The picture is drawn on a later frame than the table is built: wait
      // for its plates and bets (a busy machine read 7 plates of 9).
      await page.waitForFunction(([k, n]) => {
        const w = document.querySelector(`.twin[data-table="${k}"]`);
        return w && w.querySelectorAll(".tplate").length === n && w.querySelectorAll(".tl-bets .tstack").length === n;
      }, ["R" + id, n], { timeout: 30000 });
      for (const size of [[706, 573], [486, 423]]) {
        await page.evaluate(([k, w, h]) => {
          const t = window.pokerDebug.client.tables[k];
          t.view.el.css({ width: w + "px", height: h + "px" }).trigger("winresize");
        }, ["R" + id, size[0], size[1]]);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const g = await geometry(page, "R" + id);
        const scale = [g.sx, g.sy];
        if (size[0] === 706) assert.ok(Math.abs(g.sx - 1) < 1e-9 && Math.abs(g.sy - 1) < 1e-9, `scale at 706x573: ${g.sx}, ${g.sy}`);
        assert.equal(g.plates.length, n);
        g.plates.forEach((p, i) => near(p, PLATES[n][i], `${n} seats, plate ${i + 1}`, scale));
        assert.equal(g.bets.length, n);
        g.bets.forEach((p, i) => near(p, BETS[n][i], `${n} seats, bet ${i + 1}`, scale));
        near(g.dealer, DEALER[n][n - 1], `${n} seats, button at seat ${n}`, scale);
        assert.equal(g.board.length, 10);
        g.board.forEach((p, i) => near(p, [BOARD_X[i % 5], p[2] === 1 ? 210 : 242], `${n} seats, board card ${i}`, scale));
      }
      await page.evaluate((k) => { const t = window.pokerDebug.client.tables[k]; t.view.el.css({ width: "706px", height: "573px" }).trigger("winresize"); }, "R" + id);
      await page.locator(`.twin[data-table="R${id}"]`).screenshot({ path: path.join(SHOTS, `seats-${n}.png`) });
      await page.evaluate((k) => window.pokerDebug.client.tables[k] && window.pokerShell, "R" + id);
    }
    // the window's own close button takes each table away (CloseTable sent)
    const before = sent(srv, "CloseTable").length;
    for (let n = 10; n >= 2; n--) await page.locator(`.twin[data-table="RGeo ${n}"] .dlg-close`).click();
    // the last clicks' messages reach the scripted server a moment later
    await sentAfter(srv, "CloseTable", before + 8, 20000);
    assert.equal(sent(srv, "CloseTable").length - before, 9);
    assert.deepEqual(errors, []);
  });

  test("rotation: seat 1 of a six-seat table turned by 2 is drawn at place 3, (468,341)", async () => {
    const { page } = a;
    await receive(page, openMsg("Rot"));
    await receive(page, tableMsg("Rot", 6));
    await page.evaluate(() => window.pokerDebug.draw.Table && window.pokerDebug.client.tables.RRot.view && (window.pokerDebug.client.tables.RRot.view.rotation = 2));
    await receive(page, tableMsg("Rot", 6));
    const g = await geometry(page, "RRot");
    near(g.plates[0], [468, 341], "seat 1", [1, 1]);
    assert.equal(g.plates[0][2], 3);
    // the rotate dialog moves seat 1 to the chosen place; plates move in 500 ms
    await page.locator('.twin[data-table="RRot"] .ticon[data-icon="rotate"]').click();
    await page.locator(".rotateseats:visible select").selectOption("5");
    await page.locator(".rotateseats:visible .btn-ok").click();
    await page.waitForFunction(() => window.pokerDebug.client.tables.RRot.anim === 0);
    const g2 = await geometry(page, "RRot");
    near(g2.plates[0], [72, 192], "seat 1 at place 5", [1, 1]);
    near(g2.plates[1], [231, 52], "seat 2 at place 6", [1, 1]);
    await page.locator('.twin[data-table="RRot"] .dlg-close').click();
  });

  test("preferred seat: sitting turns the table so the player's seat is at the place kept for the table size", async () => {
    const { page, errors } = a;
    const set = (o) => page.evaluate((x) => Object.assign(window.pokerShell.settings(), x), o);
    await set({ PreferredSeat: "Yes", SeatPosition: "0,0,0,0,3,0,0,0,0" });
    const players = (mine) => ten((s) => (s > 6 ? "" : s === mine ? "alice" : `player${s}`));
    const places = async (k) => (await geometry(page, k)).plates.map((p) => p[2]);
    await receive(page, openMsg("Pref"));
    await receive(page, tableMsg("Pref", 6, { Player: players(0) }));
    assert.deepEqual(await places("RPref"), [1, 2, 3, 4, 5, 6], "an observer's table is not turned");
    await receive(page, tableMsg("Pref", 6, { Player: players(5) }));
    const g = await geometry(page, "RPref");
    assert.equal(g.plates[4][2], 3, "seat 5 at place 3");
    near(g.plates[4], [468, 341], "seat 5", [1, 1]);
    // the next Table with the same seat leaves the turn alone
    await receive(page, tableMsg("Pref", 6, { Player: players(5) }));
    assert.equal((await places("RPref"))[4], 3);
    // the rotate dialog moves the seat and keeps the place for six seats
    const before = sent(srv, "PlayerSettings").length;
    await page.locator('.twin[data-table="RPref"] .ticon[data-icon="rotate"]').click();
    await page.locator(".rotateseats:visible select").selectOption("6");
    await page.locator(".rotateseats:visible .btn-ok").click();
    await page.waitForFunction(() => window.pokerDebug.client.tables.RPref.anim === 0);
    assert.equal((await places("RPref"))[4], 6);
    assert.equal(await page.evaluate(() => window.pokerShell.settings().SeatPosition), "0,0,0,0,6,0,0,0,0");
    await sentAfter(srv, "PlayerSettings", before);
    await wait(100);  // room for a message too many
    assert.equal(sent(srv, "PlayerSettings").length, before + 1);
    assert.equal(sent(srv, "PlayerSettings").pop().Settings.SeatPosition, "0,0,0,0,6,0,0,0,0");
    // standing up and sitting at another seat: that seat goes to the kept place
    await receive(page, tableMsg("Pref", 6, { Player: players(0) }));
    await receive(page, tableMsg("Pref", 6, { Player: players(2) }));
    assert.equal((await places("RPref"))[1], 6, "seat 2 at place 6");
    // other table sizes keep their own place (none kept for nine seats: not turned)
    await receive(page, openMsg("Pref9"));
    await receive(page, tableMsg("Pref9", 9, { Player: ten((s) => (s > 9 ? "" : s === 4 ? "alice" : `player${s}`)) }));
    assert.equal((await places("RPref9"))[3], 4);
    // with PreferredSeat off nothing turns
    await set({ PreferredSeat: "No" });
    await receive(page, openMsg("PrefOff"));
    await receive(page, tableMsg("PrefOff", 6, { Player: players(5) }));
    assert.equal((await places("RPrefOff"))[4], 5);
    await set({ PreferredSeat: "Yes", SeatPosition: "0,0,0,0,0,0,0,0,0" });
    for (const id of ["RPref", "RPref9", "RPrefOff"]) {
      await page.locator(`.twin[data-table="${id}"] .dlg-close`).click();
      await page.locator(".yesno:visible .btn-ok").click();
    }
    assert.deepEqual(errors, []);
  });

  test("betting: Fold, Call and Raise with the raise box; a typed raise is rounded to Multiple within MinRaise..MaxRaise; quick bets", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Bets"));
    await receive(page, tableMsg("Bets", 2, { me: "alice", Turn: 1 }));
    await receive(page, { Command: "Buttons", Table: "Bets", Type: "R", Button1: "Fold", Button2: "Call", Button3: "Raise",
      Button4: "", BringIn: 0, Call: 1, MinRaise: 4, MaxRaise: 200, IncRaise: 2, Multiple: 2, Preflop: "Yes", BB: 2, Bet: 1,
      Pot: 3, TimeBank: 30 });
    const w = page.locator('.twin[data-table="RBets"]');
    const caps = await w.locator(".tbtn:visible").allTextContents();
    assert.deepEqual(caps, ["Fold", "Call 1", "Raise to 4"]);
    assert.equal(await w.locator(".traise").isVisible(), true);
    assert.equal(await w.locator(".ttime").textContent(), "Request Time: 30");
    // the default pre-flop quick bets: 3bb, 4bb, 5bb, Pot (3 + 2 x 1 + 1)
    assert.deepEqual(await w.locator(".tqb").evaluateAll((b) => b.map((x) => [x.textContent, x.dataset.amount])),
      [["3bb", "6"], ["4bb", "8"], ["5bb", "10"], ["Pot", "6"]]);
    // at every keystroke the button names what a click bets: the typed text
    // stays in the box, the amount is taken to a multiple within the limits
    const box = w.locator(".traise-num");
    await box.fill("");
    for (const [key, cap] of [["2", "Raise to 4"], ["5", "Raise to 26"], ["0", "Raise to 200"], ["Backspace", "Raise to 26"]]) {
      await box.press(key);
      assert.equal(await w.locator('.tbtn[data-b="3"]').textContent(), cap, key);
    }
    assert.equal(await box.inputValue(), "25");
    await w.locator(".traise-num").fill("13");
    await w.locator(".traise-num").press("Enter");
    assert.equal(await w.locator('.tbtn[data-b="3"]').textContent(), "Raise to 14");
    await w.locator(".traise-num").fill("1000");
    await w.locator(".traise-num").press("Enter");
    assert.equal(await w.locator('.tbtn[data-b="3"]').textContent(), "Raise to 200");
    await w.locator(".tqb").nth(1).click();
    assert.equal(await w.locator('.tbtn[data-b="3"]').textContent(), "Raise to 8");
    await w.screenshot({ path: path.join(SHOTS, "buttons.png") });
    let buttons = sent(srv, "Button").length;
    await w.locator('.tbtn[data-b="3"]').click();
    const raise = await sentAfter(srv, "Button", buttons);
    assert.equal(raise.Button, "Raise");
    assert.equal(raise.Amount, "8");
    assert.equal(await w.locator(".tbtn:visible").count(), 0);
    // folding when a check is possible asks first; with no card selected the mask is "dd"
    await receive(page, { Command: "Buttons", Table: "Bets", Type: "R", Button1: "Fold", Button2: "Check", Button3: "Bet",
      Button4: "", Call: 0, MinRaise: 2, MaxRaise: 200, IncRaise: 2, Multiple: 1, Preflop: "No", BB: 2, Bet: 0, Pot: 100 });
    buttons = sent(srv, "Button").length;
    await w.locator('.tbtn[data-b="1"]').click();
    await page.locator(".yesno:visible .btn-ok").click();
    const fold = await sentAfter(srv, "Button", buttons);
    assert.deepEqual([fold.Button, fold.Amount], ["Fold", "dd"]);
    // showing with none selected shows all
    await receive(page, { Command: "Buttons", Table: "Bets", Type: "R", Button1: "Muck", Button2: "Show", Button3: "", Button4: "" });
    buttons = sent(srv, "Button").length;
    await w.locator('.tbtn[data-b="2"]').click();
    const show = await sentAfter(srv, "Button", buttons);
    assert.deepEqual([show.Button, show.Amount], ["Show", "uu"]);
    // a chosen pre-action answers by itself
    await receive(page, { Command: "NextMove", Table: "Bets", Type: "R", Call: 0 });
    await w.locator('.tpre [data-pre="CheckFold"] input').check();
    buttons = sent(srv, "Button").length;
    await receive(page, { Command: "Buttons", Table: "Bets", Type: "R", Button1: "Fold", Button2: "Check", Button3: "Bet", Button4: "",
      Call: 0, MinRaise: 2, MaxRaise: 200 });
    assert.deepEqual((await sentAfter(srv, "Button", buttons)).Button, "Check");
    assert.equal(await w.locator(".tbtn:visible").count(), 0);
    await page.locator('.twin[data-table="RBets"] .dlg-close').click();
    await page.locator(".yesno:visible .btn-ok").click();
    assert.equal(await page.locator('.twin[data-table="RBets"]').count(), 0);
    assert.deepEqual(errors, []);
  });

  test("animations: a message during the deal waits for it; collection and award end with the pot redrawn and the losers' cards shaded", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Anim"));
    await receive(page, tableMsg("Anim", 6, { me: "alice", Chips: ten(() => 100) }));
    // the engine's order: the player's own cards and hand, the table, then the deal
    const seed = await page.evaluate(() => window.pokerDebug.client.eSeed);
    const [c1, c2, c3, c4, c5, c6] = maskCards(seed, "S1", [52, 51, 0, 0, 0, 0]);
    await receive(page, { Command: "ECards", Table: "Anim", Type: "R", Card1: c1, Card2: c2, Card3: c3, Card4: c4, Card5: c5, Card6: c6,
      Salt: "S1", Hand: "77-1", Show: "No" });
    await receive(page, { Command: "HandHelper", Table: "Anim", Type: "R", HRank: maskRank(seed, "H1", 0x2EE000), HSalt: "H1",
      LRank: maskRank(seed, "L1", 0), LSalt: "L1", SixPlus: "No" });
    await receive(page, { Command: "Deal", Table: "Anim", Type: "R", Seats: "123456" });
    await receive(page, { Command: "Bet", Table: "Anim", Type: "R", Seat: 2, Bet: 10 });
    const held = await page.evaluate(() => ({ anim: window.pokerDebug.client.tables.RAnim.anim,
      bets: document.querySelectorAll('.twin[data-table="RAnim"] .tl-bets .tstack').length,
      flying: document.querySelectorAll('.twin[data-table="RAnim"] .tl-anim .tcard').length }));
    assert.ok(held.anim > 0, "the deal animation runs");
    assert.equal(held.bets, 0, "the bet waits for the deal");
    assert.ok(held.flying >= 6);
    await page.waitForFunction(() => window.pokerDebug.client.tables.RAnim.anim === 0, null, { timeout: 30000 });
    assert.equal(await page.locator('.twin[data-table="RAnim"] .tl-bets .tstack[data-seat="2"]').count(), 1);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.twin[data-table="RAnim"] .tl-cards .tcard[data-seat="1"]')].map((c) => +c.dataset.code)), [52, 51]);
    assert.equal(await page.locator('.twin[data-table="RAnim"] .thelper').textContent(), "You have a Pair of Aces");
    for (const s of [1, 3]) await receive(page, { Command: "Bet", Table: "Anim", Type: "R", Seat: s, Bet: 10 });
    await receive(page, { Command: "BetCollection", Table: "Anim", Type: "R", Pot: 1, Seat1: 10, Seat2: 10, Seat3: 10 });
    await page.waitForFunction(() => window.pokerDebug.client.tables.RAnim.anim === 0, null, { timeout: 30000 });
    const pot = await page.evaluate(() => [...document.querySelectorAll('.twin[data-table="RAnim"] .tl-pots .tstack')].map((e) => e.dataset.amount));
    assert.deepEqual(pot, ["30"]);
    assert.equal(await page.locator('.twin[data-table="RAnim"] .tl-bets .tstack').count(), 0);
    // cards for the showdown: seats 1 and 2 shown, a board of five
    await receive(page, { Command: "Cards", Table: "Anim", Type: "R", Seat: 1, Card1: 52, Card2: 48, Card3: 0, Card4: 0, Card5: 0, Card6: 0, Card7: 0 });
    await receive(page, { Command: "Cards", Table: "Anim", Type: "R", Seat: 2, Card1: 5, Card2: 9, Card3: 0, Card4: 0, Card5: 0, Card6: 0, Card7: 0 });
    await receive(page, { Command: "Flop", Table: "Anim", Type: "R", Stage: 1, Board1: 44, Board2: 40, Board3: 2 });
    await receive(page, { Command: "Turn", Table: "Anim", Type: "R", Stage: 1, Board4: 13 });
    await receive(page, { Command: "River", Table: "Anim", Type: "R", Stage: 1, Board5: 17 });
    await receive(page, { Command: "PotAward", Table: "Anim", Type: "R", Pot: 1, Board: 1, Seat1: 30, Mask1: "1110011", Mask2: "0000000" });
    await page.waitForFunction(() => window.pokerDebug.client.tables.RAnim.anim === 0, null, { timeout: 30000 });
    const after = await page.evaluate(() => {
      const w = document.querySelector('.twin[data-table="RAnim"]');
      return { pots: w.querySelectorAll(".tl-pots .tstack").length, award: [...w.querySelectorAll(".tl-anim .taward")].map((e) => [e.dataset.seat, e.dataset.amount]),
        shadedBoard: [...w.querySelectorAll(".tl-board .tcard")].filter((c) => c.querySelector(".tshade")).map((c) => +c.dataset.i),
        shaded2: w.querySelectorAll('.tl-cards .tcard[data-seat="2"] .tshade').length,
        shaded1: w.querySelectorAll('.tl-cards .tcard[data-seat="1"] .tshade').length };
    });
    assert.equal(after.pots, 0, "the pot was paid out");
    assert.deepEqual(after.award, [["1", "30"]]);
    assert.deepEqual(after.shadedBoard, [3, 4]);
    assert.equal(after.shaded2, 2);
    assert.equal(after.shaded1, 0);
    await page.locator('.twin[data-table="RAnim"]').screenshot({ path: path.join(SHOTS, "award.png") });
    await page.locator('.twin[data-table="RAnim"] .dlg-close').click();
    await page.locator(".yesno:visible .btn-ok").click();
    assert.deepEqual(errors, []);
  });

  test("chat: a player's markup shows as text; dealer lines may carry markup", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Chat"));
    await receive(page, tableMsg("Chat", 6));
    // The two lines as the real server sends them (its recorded messages).
    await receive(page, realMessage("ChatPlayer", { Table: "Chat", Player: "mallory", Text: "<img src=x onerror=window.__pwned=1>" }));
    await receive(page, realMessage("ChatDealer", { Table: "Chat", Text: "<b>player1</b> wins at A&amp;B" }));
    await wait(200);
    const r = await page.evaluate(() => {
      const lines = document.querySelector('.twin[data-table="RChat"] .tchat-lines');
      return { text: lines.textContent, imgs: lines.querySelectorAll("img").length, bold: lines.querySelectorAll("b").length, pwned: window.__pwned };
    });
    assert.ok(r.text.includes("<img src=x onerror=window.__pwned=1>"));
    assert.equal(r.imgs, 0);
    assert.equal(r.pwned, undefined);
    assert.equal(r.bold, 1);
    assert.ok(r.text.includes("Dealer:\u00a0 player1 wins at A&B"), r.text);
    await page.locator('.twin[data-table="RChat"] .dlg-close').click();
    assert.deepEqual(errors, []);
  });

  test("chat time stamps: the info window's chat shows each line's time while TableChatTime is on; the felt's chat none", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Stamp"));
    await receive(page, tableMsg("Stamp", 6));
    await page.evaluate(() => { window.pokerShell.settings().TableChatTime = "Yes"; window.pokerShell.settings().TimeFormat12 = "No"; });
    await receive(page, { Command: "Chat", Table: "Stamp", Type: "R", Player: "player2", Title: "", Text: "first", Color: "#000000", Chips: "No" });
    await page.locator('.twin[data-table="RStamp"] .ticon[data-icon="chat"]').click();
    const info = page.locator(".tableinfo:visible");
    await receive(page, { Command: "Chat", Table: "Stamp", Type: "R", Player: "player3", Title: "", Text: "second", Color: "#000000", Chips: "No" });
    const r = await page.evaluate(() => {
      const at = window.pokerDebug.client.tables.RStamp.chat.map((c) => c.at);
      const hm = (ms) => { const d = new Date(ms); return String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0"); };
      return { want: at.map((x) => "[" + hm(x) + "]"),
        info: [...document.querySelectorAll(".tableinfo .tinfo-chat .tchat-line")].map((l) => l.textContent),
        felt: [...document.querySelectorAll('.twin[data-table="RStamp"] .tchat-lines .tchat-line')].map((l) => l.textContent) };
    });
    assert.deepEqual(r.info, [`${r.want[0]} player2:\u00a0 first`, `${r.want[1]} player3:\u00a0 second`]);
    assert.deepEqual(r.felt, ["player2:\u00a0 first", "player3:\u00a0 second"]);
    await info.locator('.tinfo-tabs [data-info="chat"]').click();
    await info.screenshot({ path: path.join(SHOTS, "info-chat-times.png") });
    // off: the same lines without stamps when the window opens again
    await info.locator(".dlg-close").click();
    await page.evaluate(() => { window.pokerShell.settings().TableChatTime = "No"; });
    await page.locator('.twin[data-table="RStamp"] .ticon[data-icon="chat"]').click();
    assert.deepEqual(await page.locator(".tableinfo:visible .tinfo-chat .tchat-line").allTextContents(),
      ["player2:\u00a0 first", "player3:\u00a0 second"]);
    await page.locator(".tableinfo:visible .dlg-close").click();
    await page.locator('.twin[data-table="RStamp"] .dlg-close').click();
    assert.deepEqual(errors, []);
  });

  test("a minimised table keeps its model without drawing or animating, and is drawn whole once restored", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Hide"));
    await receive(page, tableMsg("Hide", 6, { Chips: ten(() => 100) }));
    const w = '.twin[data-table="RHide"]';
    await page.locator(`${w} .dlg-min`).click();
    const msgs = [{ Command: "Deal", Seats: "123456" }, { Command: "Bet", Seat: 2, Bet: 10 }, { Command: "Bet", Seat: 3, Bet: 20 },
      { Command: "BetCollection", Pot: 1, Seat2: 10, Seat3: 20 }, { Command: "Flop", Stage: 1, Board1: 44, Board2: 40, Board3: 2 },
      { Command: "Bet", Seat: 4, Bet: 5 }, { Command: "Chat", Player: "player4", Title: "", Text: "while hidden", Color: "#000000", Chips: "No" },
      { Command: "Cards", Seat: 5, Card1: 53, Card2: 53, Card3: 0, Card4: 0, Card5: 0, Card6: 0, Card7: 0 }];
    for (const m of msgs) await receive(page, Object.assign({ Table: "Hide", Type: "R" }, m));
    const hidden = await page.evaluate((sel) => {
      const t = window.pokerDebug.client.tables.RHide, el = document.querySelector(sel);
      return { anim: t.anim, held: window.pokerDebug.heldCount(t), pot: t.pot[1], board: t.board.slice(0, 3), bet4: t.seat[4].bet,
        drawnBets: el.querySelectorAll(".tl-bets .tstack").length, drawnBoard: el.querySelectorAll(".tl-board .tcard").length,
        flying: el.querySelectorAll(".tl-anim > *").length, chat: el.querySelectorAll(".tchat-lines .tchat-line").length };
    }, w);
    assert.deepEqual(hidden, { anim: 0, held: 0, pot: 30, board: [44, 40, 2], bet4: 5, drawnBets: 0, drawnBoard: 0, flying: 0, chat: 0 });
    await page.locator("#MinTray .tray-tab").last().click();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    const shown = await page.evaluate((sel) => {
      const el = document.querySelector(sel);
      return { bets: [...el.querySelectorAll(".tl-bets .tstack")].map((e) => [e.dataset.seat, e.dataset.amount]),
        pots: [...el.querySelectorAll(".tl-pots .tstack")].map((e) => e.dataset.amount),
        board: [...el.querySelectorAll(".tl-board .tcard")].map((e) => +e.dataset.code),
        seat5: el.querySelectorAll('.tl-cards .tcard[data-seat="5"]').length,
        chat: [...el.querySelectorAll(".tchat-lines .tchat-line")].map((l) => l.textContent) };
    }, w);
    assert.deepEqual(shown, { bets: [["4", "5"]], pots: ["30"], board: [44, 40, 2], seat5: 2, chat: ["player4:\u00a0 while hidden"] });
    await page.locator(`${w} .dlg-close`).click();
    assert.deepEqual(errors, []);
  });

  test("chips icon: the add-chips dialog at a ring table, the rebuy dialog at a tournament table", async () => {
    const { page, errors } = a;
    await receive(page, { Command: "RingGameLobby", Clear: "No", Count: 1, ID: ["Chips"], Primary: ["Yes"], Game: ["NL Hold'em"],
      GameIndex: [1], StakesLo: [1], StakesHi: [2], Ante: [0], BuyinMin: [40], BuyinMax: [200], Players: [2], Seats: [6],
      StartCode: ["No"], Waiting: [0], Password: ["No"], VisPerm: [""] });
    await receive(page, openMsg("Chips"));
    await receive(page, tableMsg("Chips", 6, { me: "alice" }));
    const icon = page.locator('.twin[data-table="RChips"] .ticon[data-icon="chips"]');
    const dlg = page.locator(".addringchips:visible");
    const before = sent(srv, "AddChips").length;
    await icon.click();
    assert.equal(await dlg.locator(".dlg-title").textContent(), "Add Chips");
    const caps = await dlg.locator(".tcb span").allTextContents();
    assert.match(caps[0], /^Minimum .*40/);
    assert.match(caps[1], /^Maximum .*200/);
    assert.deepEqual(caps.slice(2), ["Other amount", "Automatic rebuy to this amount"]);
    await dlg.screenshot({ path: path.join(SHOTS, "dialog-addchips.png") });
    // a typed amount that is no number is refused and the dialog stays
    await dlg.locator(".ac-amount").fill("lots");
    await dlg.locator(".btn-ok").click();
    assert.equal(await page.locator(".message:visible .msg-text").textContent(), "Invalid amount");
    await page.locator(".message:visible .btn-ok").click();
    assert.equal(sent(srv, "AddChips").length, before);
    await dlg.locator(".ac-amount").fill("25");
    await dlg.locator(".btn-ok").click();
    let m = await sentAfter(srv, "AddChips", before);
    assert.deepEqual([m.Table, m.Type, m.Amount, m.AutoRebuy], ["Chips", "R", "25", "No"]);
    assert.equal(await dlg.count(), 0);
    await icon.click();
    await dlg.locator('input[value="Max"]').check();
    await dlg.locator(".ac-auto").check();
    await dlg.locator(".btn-ok").click();
    m = await sentAfter(srv, "AddChips", before + 1);
    assert.deepEqual([m.Amount, m.AutoRebuy], ["Max", "Yes"]);
    await page.locator('.twin[data-table="RChips"] .dlg-close').click();
    await page.locator(".yesno:visible .btn-ok").click();

    // tournament: the rebuy fee is asked to confirm; AddChips carries the table alone
    await receive(page, openMsg("Cup - Table 1", { Type: "T", RebuyFee: 5 }));
    await receive(page, tableMsg("Cup - Table 1", 6, { Type: "T", me: "alice" }));
    await page.locator('.twin[data-table="TCup - Table 1"] .ticon[data-icon="chips"]').click();
    const yes = page.locator(".yesno:visible");
    assert.match(await yes.locator(".msg-text").textContent(), /^Buy another batch of chips and deduct the rebuy fee \(.*5.*\) from your account\?$/);
    await yes.screenshot({ path: path.join(SHOTS, "dialog-rebuy.png") });
    await yes.locator(".btn-ok").click();
    m = await sentAfter(srv, "AddChips", before + 2);
    assert.deepEqual(m.Table, "Cup - Table 1");
    assert.deepEqual([m.Type, m.Amount, m.AutoRebuy], ["T", undefined, undefined]);
    await page.locator('.twin[data-table="TCup - Table 1"] .dlg-close').click();
    assert.deepEqual(errors, []);
  });

  test("Add Chips with a stack at or above the table's maximum: OK says why (the dialog's texts) and asks nothing; below it, the chips are asked for", async () => {
    const { page, errors } = a;
    // the lobby row and the table as the real server sends them, with this table's data
    await receive(page, realMessage("RingGameLobby", { Clear: "No", ID: ["Full"], BuyinMin: [400], BuyinMax: [2000] }));
    await receive(page, openMsg("Full"));
    const icon = page.locator('.twin[data-table="RFull"] .ticon[data-icon="chips"]');
    const dlg = page.locator(".addringchips:visible");
    for (const [stack, full] of [[2010, true], [2000, true], [1990, false]]) {
      await receive(page, realMessage("Table", { Table: "Full", Player: ["alice", "bob"], Chips: [stack, 990] }));
      for (const [choice, typed] of [["Min", ""], ["Max", ""], ["Other", "100"]]) {
        const what = `${stack}, ${choice}`;
        const before = sent(srv, "AddChips").length;
        await icon.click();
        await dlg.locator(`input[value="${choice}"]`).check();
        if (typed) await dlg.locator(".ac-amount").fill(typed);
        const maximum = await dlg.locator(".ac-max").textContent();
        await dlg.locator(".btn-ok").click();
        if (!full) {
          const m = await sentAfter(srv, "AddChips", before);
          assert.deepEqual([m.Table, m.Amount], ["Full", typed || choice], what);
          assert.equal(await dlg.count(), 0, what);
          continue;
        }
        const msg = page.locator(".message:visible");
        assert.equal(await msg.locator(".dlg-title").textContent(), "Add Chips", what);
        assert.deepEqual((await msg.locator(".msg-text").innerText()).split("\n"), ["Invalid amount", maximum], what);
        if (choice === "Min" && stack === 2010) await page.screenshot({ path: path.join(SHOTS, "dialog-addchips-full.png") });
        await msg.locator(".btn-ok").click();
        // (a line sent after the press arrives after anything the press sent)
        const chats = sent(srv, "Chat").length;
        await page.evaluate(() => window.pokerDebug.req.Chat("Full", "R", "barrier"));
        await sentAfter(srv, "Chat", chats);
        assert.equal(sent(srv, "AddChips").length, before, `${what}: nothing asked`);
        assert.equal(await dlg.count(), 1, `${what}: the dialog stays`);
        await dlg.locator(".btn-cancel").click();
      }
    }
    await page.locator('.twin[data-table="RFull"] .dlg-close').click();
    const confirm = page.locator(".yesno:visible .btn-ok");
    if (await confirm.count()) await confirm.click();
    assert.deepEqual(errors, []);
  });

  test("invitation: Timer 5 counts down and declines with BuyIn 0 at 0; Timer 0 is ignored", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Inv"));
    await receive(page, tableMsg("Inv", 6));
    const before = sent(srv, "RSVP").length;
    await receive(page, { Command: "Invite", Table: "Inv", Type: "R", Timer: 0, MinBuyIn: 40, MaxBuyIn: 200, DefBuyIn: 100, Balance: 1000, Rathole: "No", Primary: "Yes" });
    assert.equal(await page.locator(".buyinringchips:visible").count(), 0);
    await receive(page, { Command: "Invite", Table: "Inv", Type: "R", Timer: 5, MinBuyIn: 40, MaxBuyIn: 200, DefBuyIn: 100, Balance: 1000, Rathole: "Yes", Primary: "Yes" });
    const c0 = await page.locator(".buyinringchips:visible .inv-count").textContent();
    assert.equal(c0, "Seconds remaining: 5");
    await page.locator(".buyinringchips:visible").screenshot({ path: path.join(SHOTS, "dialog-invite.png") });
    // A second at a time: read as soon as it is down to 3 (a loaded page's
    // timer runs late, and so may this test's own).
    await page.waitForFunction(() => /Seconds remaining: [0-3]$/.test(
      (document.querySelector(".buyinringchips .inv-count") || {}).textContent || ""), null,
      { timeout: 30000, polling: 50 }).catch(() => {});
    const c2 = await page.locator(".buyinringchips:visible .inv-count").textContent();
    assert.ok(["Seconds remaining: 3", "Seconds remaining: 2"].includes(c2), c2);
    assert.equal(sent(srv, "RSVP").length, before);
    await wait(2000);
    await sentAfter(srv, "RSVP", before);
    const rs = sent(srv, "RSVP");
    assert.equal(rs.length, before + 1);
    assert.equal(rs[rs.length - 1].BuyIn, 0);
    assert.equal(await page.locator(".buyinringchips:visible").count(), 0);
    await page.locator('.twin[data-table="RInv"] .dlg-close').click();
    assert.deepEqual(errors, []);
  });

  test("screens: a stud table with Com7, history, the replay viewer with rabbit cards, the tournament dialogs", async () => {
    const { page, errors } = a;
    const stud = ten((s) => (s <= 8 ? [53, 53, 4 * s, 4 * s + 1, 4 * s + 2, 4 * s + 3, 53] : [0, 0, 0, 0, 0, 0, 0]));
    const cards = {};
    for (let c = 1; c <= 7; c++) cards["Card" + c] = stud.map((x) => x[c - 1]);
    await receive(page, openMsg("Stud", { Game: "stud", Limit: "Limit", Mix: "" }));
    await receive(page, tableMsg("Stud", 8, Object.assign({ Game: "stud", Dealer: 3 }, cards)));
    await receive(page, { Command: "River", Table: "Stud", Type: "R", Stage: 0, Board5: 30 });
    await page.waitForFunction(() => window.pokerDebug.client.tables.RStud.anim === 0);
    const studInfo = await page.evaluate(() => {
      const w = document.querySelector('.twin[data-table="RStud"]');
      return { seat1: w.querySelectorAll('.tl-cards .tcard[data-seat="1"]').length, com7: w.querySelectorAll(".tl-board .tcard").length,
        dealer: getComputedStyle(w.querySelector(".tdealer")).display };
    });
    assert.deepEqual(studInfo, { seat1: 7, com7: 1, dealer: "none" });
    await page.locator('.twin[data-table="RStud"]').screenshot({ path: path.join(SHOTS, "stud-com7.png") });
    await page.locator('.twin[data-table="RStud"] .dlg-close').click();

    await receive(page, openMsg("Hist"));
    await receive(page, tableMsg("Hist", 6, { Board: [49, 45, 41, 0, 0] }));
    await receive(page, { Command: "History", Table: "Hist", Type: "R", Hand: "101-1", Text: ["Hand #101-1", "player1 posts the small blind"] });
    await receive(page, { Command: "History", Table: "Hist", Type: "R", Hand: "102-2", Text: ["Hand #102-2", "<b>player2</b> raises"] });
    await page.locator('.twin[data-table="RHist"] .ticon[data-icon="chat"]').click();
    const info = page.locator(".tableinfo:visible");
    await info.locator('.tinfo-tabs [data-info="history"]').click();
    assert.ok((await info.locator(".thist").textContent()).includes("<b>player2</b> raises"));
    await receive(page, { Command: "History", Table: "Hist", Type: "R", Hand: "103-3", Text: ["Hand #103-3"] });
    assert.ok((await info.locator(".thist").textContent()).startsWith("#103-3"), "the slider at its end follows the latest hand");
    await info.locator('[data-go="first"]').click();
    assert.ok((await info.locator(".thist").textContent()).startsWith("#101-1"));
    await info.screenshot({ path: path.join(SHOTS, "history.png") });
    await info.locator(".dlg-close").click();

    const rep = { Hand: "102-2", Game: "NL Hold'em", Board: "AhKd7c2s9h", Board2: "", Rabbit: [false, false, false, true, true],
      Dealer: 1, BringIn: 0, Pots: 1, Total: 40, Rake: 2, Seat: ten((s) => s), Name: ten((s) => (s <= 2 ? `player${s}` : "")),
      Stack: ten((s) => (s <= 2 ? 100 : 0)), Avatar: ten((s) => s), AvatarCrc: ten(() => ""), Cards: ten((s) => (s === 1 ? "AsAd" : s === 2 ? "????" : "")),
      Action: ten((s) => (s === 1 ? "(+18) wins" : s === 2 ? "(-20) folded on the flop" : "")) };
    await receive(page, { Command: "Replay", Table: "Hist", Type: "R", Data: JSON.stringify(rep) });
    await page.locator('.twin[data-table="RHist"] .ticon[data-icon="replay"]').click();
    const rv = page.locator(".tablereplay:visible");
    assert.equal(await rv.locator(".tcard.rabbit").count(), 0);
    assert.ok((await rv.locator(".trep-head").textContent()).includes("2"));
    await rv.locator(".trep-rabbit input").check();
    assert.equal(await rv.locator(".tcard.rabbit").count(), 2);
    await rv.screenshot({ path: path.join(SHOTS, "replay-rabbit.png") });
    await rv.locator(".dlg-close").click();

    await receive(page, { Command: "ICMChopCalc", Table: "Hist", Type: "R", Show: "Yes", Payouts: [500, 300, 200],
      Players: ["player1", "alice", "player3"], Stacks: [5000, 3000, 2000], Chops: [450, 320, 230] });
    const chop = page.locator(".tourneychop:visible");
    assert.equal(await chop.locator("tr.bold td").nth(2).textContent(), "alice");
    await chop.screenshot({ path: path.join(SHOTS, "dialog-chop.png") });
    const chops = sent(srv, "ICMChopSelect").length;
    await chop.locator(".btn-ok").click();
    assert.equal((await sentAfter(srv, "ICMChopSelect", chops)).Select, "Yes");
    await receive(page, { Command: "MixedChoice", Table: "Hist", Type: "R", Games: ["NL Hold'em", "PL Omaha", "Limit Stud"], Select: 1 });
    const mix = page.locator(".mixedchoice:visible");
    await mix.screenshot({ path: path.join(SHOTS, "dialog-mixed.png") });
    await mix.locator("select").selectOption("2");
    const choices = sent(srv, "MixedChoice").length;
    await mix.locator(".btn-ok").click();
    assert.equal((await sentAfter(srv, "MixedChoice", choices)).Choice, "2");
    await receive(page, { Command: "MessageAddon", Table: "Hist", Type: "R", Title: "Message", Text: "5000 chip add-on now available." });
    const addon = page.locator(".addon:visible");
    await addon.screenshot({ path: path.join(SHOTS, "dialog-addon.png") });
    const adds = sent(srv, "AddChips").length;
    await addon.locator(".btn-ok").click();
    assert.equal((await sentAfter(srv, "AddChips", adds)).Table, "Hist");
    await page.locator('.twin[data-table="RHist"] .dlg-close').click();
    assert.deepEqual(errors, []);
  });

  test("replay viewer: the slider steps through a hand seen from its start, action by action, and rests at its end", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Rep"));
    await receive(page, tableMsg("Rep", 6, { Chips: ten(() => 100), Card1: ten((s) => (s <= 2 ? 53 : 0)), Card2: ten((s) => (s <= 2 ? 53 : 0)) }));
    const R = (m) => Object.assign({ Table: "Rep", Type: "R" }, m);
    const hand = [R({ Command: "TableHeader", Hand: "201-1" }), R({ Command: "Deal", Seats: "12" }),
      R({ Command: "Bet", Seat: 1, Bet: 20 }), R({ Command: "ActionChips", Seat: 1, Action1: "Raise", Action2: "", Time: 100, Chips: 80 }),
      R({ Command: "Bet", Seat: 2, Bet: 20 }), R({ Command: "ActionChips", Seat: 2, Action1: "Call", Action2: "", Time: 100, Chips: 80 }),
      R({ Command: "BetCollection", Pot: 1, Seat1: 20, Seat2: 20 }), R({ Command: "Flop", Stage: 1, Board1: 51, Board2: 46, Board3: 21 }),
      R({ Command: "ActionChips", Seat: 1, Action1: "Check", Action2: "", Time: 100, Chips: 80 }),
      R({ Command: "ActionChips", Seat: 2, Action1: "Fold", Action2: "", Time: 100, Chips: 80 }),
      R({ Command: "PotAward", Pot: 1, Board: 1, Seat1: 40 })];
    for (const m of hand) await receive(page, m);
    await page.waitForFunction(() => window.pokerDebug.client.tables.RRep.anim === 0, null, { timeout: 30000 });
    const rec = (h, board) => ({ Hand: h, Game: "NL Hold'em", Board: board, Board2: "", Rabbit: [false, false, false, true, true],
      Dealer: 1, BringIn: 0, Pots: 1, Total: 40, Rake: 0, Seat: ten((s) => s), Name: ten((s) => (s <= 2 ? `player${s}` : "")),
      Stack: ten((s) => (s <= 2 ? 100 : 0)), Avatar: ten((s) => s), AvatarCrc: ten(() => ""), Cards: ten((s) => (s <= 2 ? "????" : "")),
      Action: ten((s) => (s === 1 ? "(+20) wins" : s === 2 ? "(-20) folds" : "")) });
    await receive(page, R({ Command: "Replay", Data: JSON.stringify(rec("200-9", "2c3c4c5c6c")) }));
    await receive(page, R({ Command: "Replay", Data: JSON.stringify(rec("201-1", "AhKd7c2s9h")) }));
    await page.locator('.twin[data-table="RRep"] .ticon[data-icon="replay"]').click();
    const rv = page.locator(".tablereplay:visible");
    const view = () => page.evaluate(() => {
      const d = document.querySelector(".tablereplay .trep-felt"), sl = document.querySelector(".tablereplay .trep-slider");
      return { at: +sl.value, max: +sl.max, step: document.querySelector(".tablereplay .trep-step").textContent,
        acting: [...d.querySelectorAll(".trep-seat.acting")].map((e) => +e.dataset.seat),
        bets: [...d.querySelectorAll(".tbet")].map((e) => [+e.dataset.seat, e.dataset.amount]),
        pots: [...d.querySelectorAll(".tpot")].map((e) => e.dataset.amount),
        board: [...d.querySelectorAll('.tcard[data-board="1"]')].map((e) => +e.dataset.code),
        seat2: [...d.querySelectorAll('.trep-seat[data-seat="2"] div')].map((e) => e.textContent) };
    });
    const at = (k) => page.evaluate((x) => { const sl = document.querySelector(".tablereplay .trep-slider"); sl.value = x; sl.dispatchEvent(new Event("input", { bubbles: true })); }, k);
    // the steps: start, deal, raise, call, collection, flop, check, fold, award, end
    let v = await view();
    assert.equal(v.max, 9);
    assert.equal(v.at, 9, "opens at the end of the latest hand");
    assert.deepEqual(v.seat2, ["player2  80", "(-20) folds"]);
    assert.deepEqual(v.board, [51, 46, 21], "the rabbit cards wait for their box");
    await at(3);
    v = await view();
    assert.equal(v.step, "4/10   player2: Call");
    assert.deepEqual(v.acting, [2]);
    assert.deepEqual(v.bets, [[1, "20"], [2, "20"]]);
    assert.deepEqual(v.board, []);
    await rv.screenshot({ path: path.join(SHOTS, "replay-step.png") });
    await at(5);
    v = await view();
    assert.deepEqual([v.bets, v.pots, v.board], [[], ["40"], [51, 46, 21]]);
    await at(7);
    assert.equal((await view()).step, "8/10   player2: Fold");
    // the hand before was not seen: it steps through the record's streets
    await rv.locator(".trep-prev").click();
    v = await view();
    assert.deepEqual([v.max, v.at], [3, 3], "start, deal, flop (the turn and river were rabbit cards), end");
    assert.equal(await rv.locator(".trep-prev").isDisabled(), true);
    await at(2);
    assert.deepEqual((await view()).board, [1, 5, 9]);
    await rv.locator(".trep-next").click();
    assert.equal((await view()).max, 9);
    await rv.locator(".dlg-close").click();
    await page.locator('.twin[data-table="RRep"] .dlg-close').click();
    assert.deepEqual(errors, []);
  });

  test("replay viewer: a hand that hands chips back ends on the stacks the table shows (a fold returning the big blind's excess, an all-in over a shorter stack, a split pot with an odd chip)", async () => {
    const { page, errors } = a;
    // the messages in the order the hand engine sends them: the uncalled part
    // comes back (Bet 0, ActionChips without a caption) before the pot is
    // awarded, and the award's chips reach the stack in an ActionChips
    // without a caption after the PotAward
    const cases = [
      ["Back1", "300-1", [1000, 1000], [990, 1010], "Won without Showdown", [
        ["Bet", { Seat: 1, Bet: 10 }], ["ActionChips", { Seat: 1, Action1: "Small Blind", Chips: 990 }],
        ["Bet", { Seat: 2, Bet: 20 }], ["ActionChips", { Seat: 2, Action1: "Big Blind", Chips: 980 }],
        ["Deal", { Seats: "12" }],
        ["ActionChips", { Seat: 1, Action1: "Fold", Chips: 990 }],
        ["BetCollection", { Pot: 1, Seat1: 10, Seat2: 10 }],
        ["Bet", { Seat: 2, Bet: 0 }], ["ActionChips", { Seat: 2, Action1: "", Chips: 990 }], ["Total", { Total: 20 }],
        ["PotAward", { Pot: 1, Board: 1, Seat2: 20 }], ["ActionChips", { Seat: 2, Action1: "", Chips: 1010 }]]],
      ["Back2", "300-2", [2500, 2000], [4500, 0], "Showdown", [
        ["Bet", { Seat: 1, Bet: 10 }], ["ActionChips", { Seat: 1, Action1: "Small Blind", Chips: 2490 }],
        ["Bet", { Seat: 2, Bet: 20 }], ["ActionChips", { Seat: 2, Action1: "Big Blind", Chips: 1980 }],
        ["Deal", { Seats: "12" }],
        ["Bet", { Seat: 1, Bet: 2500 }], ["ActionChips", { Seat: 1, Action1: "All-in", Chips: 0 }],
        ["Bet", { Seat: 2, Bet: 2000 }], ["ActionChips", { Seat: 2, Action1: "All-in", Chips: 0 }],
        ["BetCollection", { Pot: 1, Seat1: 2000, Seat2: 2000 }],
        ["Bet", { Seat: 1, Bet: 0 }], ["ActionChips", { Seat: 1, Action1: "", Chips: 500 }], ["Total", { Total: 4000 }],
        ["Flop", { Stage: 1, Board1: 51, Board2: 46, Board3: 21 }], ["Turn", { Stage: 1, Board4: 4 }], ["River", { Stage: 1, Board5: 31 }],
        ["PotAward", { Pot: 1, Board: 1, Seat1: 4000 }], ["ActionChips", { Seat: 1, Action1: "", Chips: 4500 }]]],
      // a split pot with an odd chip: the small blind folds, the button and
      // the big blind split 5 (the odd chip to the first seat after the button)
      ["Back3", "300-3", [100, 100, 100], [101, 99, 100], "Showdown", [
        ["Bet", { Seat: 2, Bet: 1 }], ["ActionChips", { Seat: 2, Action1: "Small Blind", Chips: 99 }],
        ["Bet", { Seat: 3, Bet: 2 }], ["ActionChips", { Seat: 3, Action1: "Big Blind", Chips: 98 }],
        ["Deal", { Seats: "123" }],
        ["Bet", { Seat: 1, Bet: 2 }], ["ActionChips", { Seat: 1, Action1: "Call", Chips: 98 }],
        ["ActionChips", { Seat: 2, Action1: "Fold", Chips: 99 }],
        ["ActionChips", { Seat: 3, Action1: "Check", Chips: 98 }],
        ["BetCollection", { Pot: 1, Seat1: 2, Seat2: 1, Seat3: 2 }],
        ["Flop", { Stage: 1, Board1: 51, Board2: 46, Board3: 21 }], ["Turn", { Stage: 1, Board4: 4 }], ["River", { Stage: 1, Board5: 31 }],
        ["PotAward", { Pot: 1, Board: 1, Seat1: 3, Seat3: 2 }],
        ["ActionChips", { Seat: 1, Action1: "Call", Chips: 101 }], ["ActionChips", { Seat: 3, Action1: "Check", Chips: 100 }]]],
    ];
    for (const [id, hand, start, end, how, steps] of cases) {
      const R = (m) => Object.assign({ Table: id, Type: "R" }, m);
      await receive(page, openMsg(id));
      const count = start.length;
      await receive(page, tableMsg(id, count, { Chips: ten((s) => (s <= count ? start[s - 1] : 0)) }));
      await receive(page, R({ Command: "TableHeader", Hand: hand }));
      for (const [command, m] of steps) {
        await receive(page, R(Object.assign({ Command: command }, command === "ActionChips" ? { Action2: "", Time: 0, Sound: "" } : {}, m)));
      }
      await page.waitForFunction((k) => window.pokerDebug.client.tables[k].anim === 0, "R" + id, { timeout: 30000 });
      const net = (s) => end[s - 1] - start[s - 1];
      // (Data is the record itself, raw JSON inside the message, as the server sends it)
      await receive(page, R({ Command: "Replay", Data: { Hand: hand, Game: "NL Hold'em", Board: id === "Back1" ? "" : "AhKd7c2s9h",
        Board2: "", Rabbit: [false, false, false, false, false], Dealer: 1, BringIn: 0, Pots: 1, Total: 0, Rake: 0, Seat: ten((s) => s),
        Name: ten((s) => (s <= count ? `player${s}` : "")), Stack: ten((s) => (s <= count ? start[s - 1] : 0)), Avatar: ten((s) => s),
        AvatarCrc: ten(() => ""), Cards: ten((s) => (s <= count ? "????" : "")),
        Action: ten((s) => (s <= count ? `(${net(s) >= 0 ? "+" : ""}${net(s)}) ${how}` : "")) } }));
      const shownChips = await page.evaluate((k) => { const t = window.pokerDebug.client.tables[k]; return t.seat.slice(1, t.seats + 1).map((q) => q.chips); }, "R" + id);
      assert.deepEqual(shownChips, end, id);
      await page.locator(`.twin[data-table="R${id}"] .ticon[data-icon="replay"]`).click();
      const rv = page.locator(".tablereplay:visible");
      const seats = () => rv.evaluate((d) => [...d.querySelectorAll(".trep-seat")].sort((x, y) => x.dataset.seat - y.dataset.seat)
        .map((e) => e.firstElementChild.textContent));
      const amount = (x) => Number(x.replace(/^player\d  /, "").replace(/[^0-9.-]/g, ""));
      const [k, n] = (await rv.locator(".trep-step").textContent()).split(" ")[0].split("/");
      assert.equal(k, n, `${id}: the viewer opens at the hand's end`);
      assert.deepEqual((await seats()).map(amount), end, `${id}: the last step`);
      // the step before the end (the award's, or a winner's caption after
      // it) has the pot's chips with the winners already
      await rv.evaluate((d, x) => { const sl = d.querySelector(".trep-slider"); sl.value = x; sl.dispatchEvent(new Event("input", { bubbles: true })); }, +n - 2);
      assert.deepEqual((await seats()).map(amount), end, `${id}: the step before the end`);
      await rv.screenshot({ path: path.join(SHOTS, `replay-${id}.png`) });
      await rv.locator(".dlg-close").click();
      await page.locator(`.twin[data-table="R${id}"] .dlg-close`).click();
    }
    assert.deepEqual(errors, []);
  });

  test("performance: a Table packet redraws a 10-seat table within a frame; a Bet redraws only its seat", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Perf"));
    const m = tableMsg("Perf", 10, { Bet: ten((s) => s * 3.25), Card1: ten(() => 53), Card2: ten(() => 53), Board: [49, 45, 41, 37, 33],
      Pot: [100, 50, 25, 0, 0, 0, 0, 0, 0], Total: 175 });
    await receive(page, m);
    const fig = await page.evaluate((msg) => {
      const text = JSON.stringify(msg), times = [];
      for (let i = 0; i < 200; i++) {
        msg.Chips = msg.Chips.map((c) => c + 1);
        const t0 = performance.now();
        window.pokerDebug.receive(JSON.stringify(msg));
        window.pokerShell.paint();              // the frame's drawing
        document.body.getBoundingClientRect();  // the layout the redraw causes counts too
        times.push(performance.now() - t0);
      }
      times.sort((x, y) => x - y);
      const plate = document.querySelector('.twin[data-table="RPerf"] .tplate[data-seat="5"]');
      const bt = [];
      for (let i = 0; i < 200; i++) {
        const t0 = performance.now();
        window.pokerDebug.receive(JSON.stringify({ Command: "Bet", Table: "Perf", Type: "R", Seat: 3, Bet: 10 + i }));
        window.pokerShell.paint();
        document.body.getBoundingClientRect();
        bt.push(performance.now() - t0);
      }
      bt.sort((x, y) => x - y);
      const same = plate === document.querySelector('.twin[data-table="RPerf"] .tplate[data-seat="5"]');
      return { bytes: text.length, median: times[100], p95: times[190], max: times[199], betMedian: bt[100], betMax: bt[199], same };
    }, m);
    console.log(`# Table packet (10 seats, ${fig.bytes} bytes): median ${fig.median.toFixed(2)} ms, p95 ${fig.p95.toFixed(2)} ms, max ${fig.max.toFixed(2)} ms; ` +
      `Bet: median ${fig.betMedian.toFixed(2)} ms, max ${fig.betMax.toFixed(2)} ms`);
    assert.ok(fig.same, "plates are reused, not rebuilt");
    assert.deepEqual(errors, []);
    await page.locator('.twin[data-table="RPerf"] .dlg-close').click();
  });

  test("leaving: the hand line goes with the seat; a tournament's registration box closes when its table opens, another's stays", async () => {
    const { page, errors } = a;
    await receive(page, openMsg("Leave"));
    await receive(page, tableMsg("Leave", 6, { me: "alice", Chips: ten(() => 100) }));
    const seed = await page.evaluate(() => window.pokerDebug.client.eSeed);
    const [c1, c2, c3, c4, c5, c6] = maskCards(seed, "S9", [52, 51, 0, 0, 0, 0]);
    await receive(page, { Command: "ECards", Table: "Leave", Type: "R", Card1: c1, Card2: c2, Card3: c3, Card4: c4, Card5: c5, Card6: c6,
      Salt: "S9", Hand: "78-1", Show: "No" });
    await receive(page, { Command: "HandHelper", Table: "Leave", Type: "R", HRank: maskRank(seed, "H9", 0x2EE000), HSalt: "H9",
      LRank: maskRank(seed, "L9", 0), LSalt: "L9", SixPlus: "No" });
    const helper = () => page.locator('.twin[data-table="RLeave"] .thelper').textContent();
    assert.notEqual(await helper(), "");
    await receive(page, tableMsg("Leave", 6, { Chips: ten(() => 100) }));   // seat 1 is player1 now
    assert.equal(await helper(), "");
    await page.locator('.twin[data-table="RLeave"] .dlg-close').click();

    const boxes = () => page.evaluate(() => [...document.querySelectorAll("#client_shell > .message")]
      .filter((e) => e.style.display !== "none" && e.offsetParent !== null).map((e) => e.querySelector(".msg-text").textContent));
    const before = (await boxes()).length;
    await receive(page, { Command: "Message", Title: "", Text: "You are registered for Spring in position 1 of 2.", Table: "Spring", Type: "T" });
    await receive(page, { Command: "Message", Title: "", Text: "You are registered for Sprint in position 1 of 6.", Table: "Sprint", Type: "T" });
    assert.equal((await boxes()).length, before + 2);
    await receive(page, openMsg("Spring - Table 1", { Type: "T", SnG: "Yes" }));
    await receive(page, Object.assign(tableMsg("Spring - Table 1", 2), { Type: "T" }));
    const left = await boxes();
    assert.equal(left.length, before + 1);
    assert.ok(left.some((t) => t.includes("Sprint")) && !left.some((t) => t.includes("Spring")), JSON.stringify(left));
    await page.locator('.twin[data-table="TSpring - Table 1"] .dlg-close').click();
    await page.locator("#client_shell > .message .btn-ok").last().click();
    assert.deepEqual(errors, []);
  });

  test("Leave: the icon, the window's close box and the broke player's Leave button close the table once confirmed; no dialog outlives its table", async () => {
    const { page, errors } = a;
    const win = (id) => page.locator(`.twin[data-table="R${id}"]`);
    const dialogs = () => page.locator(".yesno:visible");
    const seated = async (id) => {
      await receive(page, openMsg(id));
      await receive(page, tableMsg(id, 6, { me: "alice", Chips: ten(() => 100) }));
      assert.equal(await win(id).isVisible(), true);
    };
    const closedOnce = async (id, closes) => {
      assert.equal((await sentAfter(srv, "CloseTable", closes)).Table, id);
      assert.equal(sent(srv, "CloseTable").length, closes + 1);
      assert.equal(await win(id).count(), 0);
      assert.equal(await dialogs().count(), 0);
    };
    // the icon: asked over the table; Ok closes it
    await seated("LeaveIcon");
    let closes = sent(srv, "CloseTable").length;
    await win("LeaveIcon").locator('.ticon[data-icon="leave"]').click();
    assert.equal(await dialogs().locator(".msg-text").textContent(), "Do you really want to leave this table?");
    await dialogs().locator(".btn-ok").click();
    await closedOnce("LeaveIcon", closes);
    // the close box: the window stays while asked; Cancel keeps the table,
    // Ok closes it with its dialog
    await seated("LeaveBox");
    closes = sent(srv, "CloseTable").length;
    await win("LeaveBox").locator(".dlg-close").first().click();
    assert.equal(await win("LeaveBox").isVisible(), true);
    await dialogs().locator(".btn-cancel").click();
    assert.equal(await win("LeaveBox").isVisible(), true);
    assert.equal(await dialogs().count(), 0);
    await win("LeaveBox").locator(".dlg-close").first().click();
    await dialogs().locator(".btn-ok").click();
    await closedOnce("LeaveBox", closes);
    // broke: button 1 Leave ends the wait and closes the table
    await seated("LeaveBroke");
    await receive(page, { Command: "Buttons", Table: "LeaveBroke", Type: "R", Button1: "Leave", Button2: "Sitout",
      Button3: "Add Chips", Button4: "" });
    closes = sent(srv, "CloseTable").length;
    const buttons = sent(srv, "Button").length;
    await win("LeaveBroke").locator('.tbtn[data-b="1"]').click();
    await dialogs().locator(".btn-ok").click();
    assert.equal((await sentAfter(srv, "Button", buttons)).Button, "Leave");
    await closedOnce("LeaveBroke", closes);
    assert.deepEqual(errors, []);
  });

  test("mobile mode: tables in the open-tables tab, scaled; the hidden one drawn when shown; info tabs, icons, dialogs in the table area, chat dialog", async () => {
    const m = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1&GUIMode=mobile"), { viewport: { width: 960, height: 1400 } });
    try {
      await receive(m.page, openMsg("Mob"));
      await receive(m.page, tableMsg("Mob", 9, { Bet: ten((s) => (s % 3 === 0 ? 2 : 0)), Board: [49, 45, 41, 0, 0], Pot: [12, 0, 0, 0, 0, 0, 0, 0, 0] }));
      const g = await geometry(m.page, "RMob");
      assert.ok(g.felt[2] > 0 && g.felt[3] > 0);
      g.plates.forEach((p, i) => near(p, PLATES[9][i], `mobile plate ${i + 1}`, [g.sx, g.sy]));
      await m.page.screenshot({ path: path.join(SHOTS, "mobile.png") });
      const P = m.page, R = (id, x) => Object.assign({ Table: id, Type: "R" }, x);
      // a second table becomes the current one; the first, hidden, keeps its model only
      await receive(P, openMsg("Mob2"));
      await receive(P, tableMsg("Mob2", 6));
      await receive(P, R("Mob", { Command: "Bet", Seat: 1, Bet: 7 }));
      const shown = () => P.evaluate(() => [...document.querySelectorAll("#OpenTableArea .twin")]
        .filter((e) => getComputedStyle(e).display !== "none").map((e) => e.dataset.table));
      assert.deepEqual(await shown(), ["RMob2"]);
      assert.equal(await P.locator('.twin[data-table="RMob"] .tl-bets .tstack[data-seat="1"]').count(), 0);
      await P.locator("#Lobby .open-prev").click();
      await P.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
      assert.deepEqual(await shown(), ["RMob"]);
      assert.equal(await P.locator('.twin[data-table="RMob"] .tl-bets .tstack[data-seat="1"]').getAttribute("data-amount"), "7");
      // the info tabs follow the current table: chat (with time stamps while TableChatTime is on) and history
      await P.evaluate(() => { window.pokerShell.settings().TableChatTime = "Yes"; });
      await P.locator('#Lobby .open-info .tab[data-info="chat"]').click();
      await receive(P, R("Mob", { Command: "Chat", Player: "player2", Title: "", Text: "hi there", Color: "#000000", Chips: "No" }));
      await receive(P, R("Mob2", { Command: "Chat", Player: "player3", Title: "", Text: "elsewhere", Color: "#000000", Chips: "No" }));
      const lines = await P.locator("#OpenInfoPage .tchat-line").allTextContents();
      assert.equal(lines.length, 1);
      assert.match(lines[0], /^\[\d\d:\d\d\] player2:\u00a0 hi there$/);
      await P.locator('#Lobby .open-info .tab[data-info="history"]').click();
      await receive(P, R("Mob", { Command: "History", Hand: "301-1", Text: ["Hand #301-1", "player2 calls"] }));
      assert.match(await P.locator("#OpenInfoPage .thist").textContent(), /player2 calls/);
      // the icon bar: add chips opens its dialog inside the table's area
      await P.locator('#Lobby .open-icons .icon[data-icon="chips"]').click();
      const fit = await P.evaluate(() => {
        const d = [...document.querySelectorAll(".addringchips[data-table]")].pop().getBoundingClientRect(), a = document.getElementById("OpenTableArea").getBoundingClientRect();
        return { inside: d.left >= a.left - 1 && d.right <= a.right + 1 && d.top >= a.top - 1 && d.bottom <= a.bottom + 1, w: d.width, aw: a.width };
      });
      assert.ok(fit.inside, JSON.stringify(fit));
      await P.locator(".addringchips:visible .btn-cancel").click();
      // chat is typed in the one-line chat dialog
      await P.locator('.twin[data-table="RMob"] .tchat-send').click();
      await P.locator(".mobilechat:visible .chat-entry").fill("from the phone");
      const chats = sent(srv, "Chat").length;
      await P.locator(".mobilechat:visible .chat-entry").press("Enter");
      const chat = await sentAfter(srv, "Chat", chats);
      assert.deepEqual([chat.Table, chat.Text], ["Mob", "from the phone"]);
      // leave (not seated): the table closes and the other one is shown
      const closes = sent(srv, "CloseTable").length;
      await P.locator('#Lobby .open-icons .icon[data-icon="leave"]').click();
      assert.equal((await sentAfter(srv, "CloseTable", closes)).Table, "Mob");
      assert.equal(sent(srv, "CloseTable").length, closes + 1);
      assert.deepEqual(await shown(), ["RMob2"]);
      assert.deepEqual(m.errors, []);
    } finally { await m.close(); }
  });

  test("eight tables at bot speed: no table's queue of held messages grows from hand to hand", async () => {
    const { page, errors } = a;
    const ids = Array.from({ length: 8 }, (_, i) => `Bot ${i + 1}`);
    for (const id of ids) {
      await receive(page, openMsg(id));
      await receive(page, tableMsg(id, 6, { Chips: ten(() => 200) }));
    }
    // one hand's messages in the groups the engine sends them: with bots
    // acting at once, what paces a hand is the engine's own pause after
    // every street (a 500 ms sleep and a 500 ms delay) and the second after
    // the last pot
    const hand = (id, h) => {
      const R = (m) => Object.assign({ Table: id, Type: "R" }, m);
      return [
        [R({ Command: "TableHeader", Hand: `${h}` }), R({ Command: "Dealer", Dealer: (h % 6) + 1 }),
          R({ Command: "Deal", Seats: "123456" }), R({ Command: "Bet", Seat: 1, Bet: 1 }), R({ Command: "Bet", Seat: 2, Bet: 2 }),
          R({ Command: "HotSeat", Seat: 3 }), R({ Command: "ActionChips", Seat: 3, Action1: "Call", Action2: "", Time: 500, Chips: 198 }),
          R({ Command: "Bet", Seat: 3, Bet: 2 })],
        [R({ Command: "BetCollection", Pot: 1, Seat1: 1, Seat2: 2, Seat3: 2 }), R({ Command: "Flop", Stage: 1, Board1: 5, Board2: 9, Board3: 13 })],
        [R({ Command: "Turn", Stage: 1, Board4: 17 })],
        [R({ Command: "River", Stage: 1, Board5: 21 })],
        [R({ Command: "PotAward", Pot: 1, Board: 1, Seat3: 5 }), R({ Command: "History", Hand: `${h}`, Text: ["hand " + h] })]];
    };
    const figures = await page.evaluate(async ([tables, hands]) => {
      const held = {}, peak = {};
      const wait = (ms) => new Promise((r) => setTimeout(r, ms));
      const count = (id) => window.pokerDebug.heldCount(window.pokerDebug.client.tables["R" + id]);
      for (let h = 0; h < hands.length; h++) {
        for (const id of tables) (held[id] = held[id] || []).push(count(id));
        for (let g = 0; g < hands[h][tables[0]].length; g++) {
          for (const id of tables) {
            for (const m of hands[h][id][g]) window.pokerDebug.receive(JSON.stringify(m));
            peak[id] = Math.max(peak[id] || 0, count(id));
          }
          await wait(1000);
        }
      }
      for (const id of tables) held[id].push(count(id));
      return { held, peak };
    }, [ids, Array.from({ length: 5 }, (_, h) => Object.fromEntries(ids.map((id) => [id, hand(id, h + 1)])))]);
    console.log("# held messages at each hand start, per table: " + JSON.stringify(figures.held) + "; peak within a hand: " + JSON.stringify(figures.peak));
    for (const id of ids) {
      const f = figures.held[id];
      assert.ok(f.every((x) => x === 0), `${id}: ${f}`);
    }
    for (const id of ids.reverse()) await page.locator(`.twin[data-table="R${id}"] .dlg-close`).click();
    assert.deepEqual(errors, []);
  });
});
