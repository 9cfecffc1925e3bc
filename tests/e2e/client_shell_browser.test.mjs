// Browser tests of the player client's shell (lobby, logins, chat, filters,
// local storage, windows, settings, Enter in every dialog) in headless
// Chromium against the scripted server of client_shell_server.mjs.
// Run: node --test client_shell_browser.test.mjs
//
// The checks against a real DVService (two browsers logging in, lobby chat, a
// chip transfer checked with sqlite3, a new account validated by the mailed
// code) are in client_shell_real_e2e.py.
// Screenshots of the first screen go to $DV_SHELL_SHOTS (default /tmp/dv-shell-shots).
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { startShellServer } from "./client_shell_server.mjs";
import { ringPacket, ringRow, tourneyPacket, tourneyRow } from "./client_shell_data.mjs";
import { pressOnce, namesOf } from "./press_once.mjs";

const CHROMIUM = "/usr/bin/chromium";
// Every wait ends on its event; this deadline is only for a hang.
const HANG = 300000;
const SHOTS = process.env.DV_SHELL_SHOTS || path.join(os.tmpdir(), "dv-shell-shots");
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];

// One persistent context per profile folder, as client_page_browser.mjs launches one.
async function openBrowser(url, opts = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-shell-"));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: CHROMIUM, headless: true, args: ARGS,
    viewport: opts.viewport || { width: 1280, height: 800 }, timeout: HANG, userAgent: opts.userAgent,
    hasTouch: !!opts.touch, isMobile: !!opts.mobile, timezoneId: opts.timezoneId });
  ctx.setDefaultTimeout(HANG);
  const page = ctx.pages()[0] || (await ctx.newPage());
  page.setDefaultTimeout(HANG);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(() => { window.pokerTestHooks = true; });
  if (opts.init) await page.addInitScript(opts.init);
  await page.goto(url);
  if (opts.noWait) return { ctx, page, errors, dir, close: async () => { await ctx.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
  await page.waitForFunction(() => window.pokerShell && document.querySelector("#Lobby") &&
    document.querySelector("#Lobby").style.display === "block", null, { timeout: HANG });
  return { ctx, page, errors, dir, close: async () => { await ctx.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}

const loggedIn = (page) => page.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: HANG });
// What the scripted server has received from the page, once ok(it) holds or
// a hang's deadline passed: the last reading either way, so a wrong value
// fails the comparison that follows, and a slow machine only waits longer.
async function framesWhen(read, ok) {
  for (const end = Date.now() + HANG; ; await new Promise((r) => setTimeout(r, 50))) {
    const v = read();
    if (ok(v) || Date.now() > end) return v;
  }
}
const receive = (page, m) => page.evaluate((x) => window.pokerDebug.receive(JSON.stringify(x)), m);
const rowsOf = (page, id) => page.evaluate((g) => Array.from(document.querySelectorAll(`#${g} .grid-row`))
  .filter((r) => r.style.display !== "none").map((r) => ({ cells: Array.from(r.children).map((c) => c.textContent),
    html: r.children[0].innerHTML, bold: r.classList.contains("bold") })), id);
const tabText = (page, n) => page.evaluate((k) => document.querySelector(`#Lobby .lobby-tabs .tab[data-tab="${k}"]`).textContent, n);

describe("player client shell", () => {
  let srv;
  before(async () => {
    srv = await startShellServer({ accounts: { alice: "pw1", bob: "pw2", "<img src=x onerror=window.__x=1>": "pw3" } });
  });
  after(async () => { await srv.close(); });

  test("a second login adds a row to the first browser's logins grid; only the viewer's own row is bold; the tab count rises; the login sound plays only when switched on", async () => {
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"));
    let b = null;
    let c = null;
    try {
      await loggedIn(a.page);
      assert.equal(await tabText(a.page, 0), "Logins: 1");
      assert.deepEqual((await rowsOf(a.page, "LoginsGrid")).map((r) => [r.cells[0], r.bold]), [["alice", true]]);
      // loginSound is off by default: no sound for bob
      b = await openBrowser(srv.url("?LoginName=bob&LoginPassword=pw2"));
      await loggedIn(b.page);
      await a.page.waitForFunction(() => window.pokerShell.grids.logins.count === 2);
      assert.equal(await tabText(a.page, 0), "Logins: 2");
      const rows = await rowsOf(a.page, "LoginsGrid");
      assert.deepEqual(rows.map((r) => [r.cells[0], r.bold]), [["alice", true], ["bob", false]]);
      const rowsB = await rowsOf(b.page, "LoginsGrid");
      assert.deepEqual(rowsB.map((r) => [r.cells[0], r.bold]), [["alice", false], ["bob", true]]);
      assert.deepEqual(await a.page.evaluate(() => window.pokerShell.soundPlayed.filter((s) => s === "login")), []);
      // bob's old session ends and he logs in again before the next broadcast:
      // one change takes him out and back with his new time, and the row shows it
      const before = (await rowsOf(a.page, "LoginsGrid"))[1].cells[4];
      await receive(a.page, { Command: "Logins", Remove: ["bob"], Total: 2, Player: ["bob"], RealName: [""], Location: [""],
        Login: ["2031-05-06 07:08:09"] });
      const again = await a.page.evaluate(() => window.pokerShell.grids.logins.rows.bob.cells[4]);
      assert.notEqual(again, before);
      assert.equal((await rowsOf(a.page, "LoginsGrid"))[1].cells[4], again);
      // switched on (a PlayerSettings message applies it): the next new name plays it
      await receive(a.page, { Command: "PlayerSettings", Settings: { loginSound: "Yes" } });
      c = await openBrowser(srv.url("?LoginName=" + encodeURIComponent("<img src=x onerror=window.__x=1>") + "&LoginPassword=pw3"));
      await loggedIn(c.page);
      await a.page.waitForFunction(() => window.pokerShell.grids.logins.count === 3);
      assert.equal(await tabText(a.page, 0), "Logins: 3");
      await a.page.waitForFunction(() => window.pokerShell.soundPlayed.includes("login"), null, { timeout: HANG });
      // a name made outside the name rules is text, not markup
      const rowsC = await rowsOf(a.page, "LoginsGrid");
      assert.ok(rowsC.some((r) => r.cells[0] === "<img src=x onerror=window.__x=1>" && !r.html.includes("<img")));
      assert.equal(await a.page.evaluate(() => window.__x), undefined);
      assert.deepEqual([a.errors, b.errors, c.errors], [[], [], []]);
    } finally {
      await a.close();
      if (b) await b.close();
      if (c) await c.close();
    }
  });

  test("lobby chat: markup from another player shows as text, 101 lines keep the last 100, blocked players' lines become * or are dropped", async () => {
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"));
    const b = await openBrowser(srv.url("?LoginName=bob&LoginPassword=pw2"));
    try {
      await loggedIn(a.page); await loggedIn(b.page);
      await b.page.fill("#LobbyChatEntry", "  <b>x</b>  ");
      await b.page.press("#LobbyChatEntry", "Enter");
      await a.page.waitForFunction(() => document.querySelectorAll("#LobbyChatLines p").length === 1);
      const line = await a.page.evaluate(() => ({ text: document.querySelector("#LobbyChatLines p").textContent,
        bold: document.querySelectorAll("#LobbyChatLines b").length }));
      assert.deepEqual(line, { text: "bob:  <b>x</b>", bold: 0 });
      const sent = srv.frames.filter((f) => f.m.Response === "LobbyChat").map((f) => f.m.Text);
      assert.deepEqual(sent, ["<b>x</b>"]);   // trimmed
      for (let i = 1; i <= 101; i++) await receive(a.page, { Command: "LobbyChat", Player: "carol", Title: "", Text: "line " + i, Color: "#000000" });
      const kept = await a.page.evaluate(() => Array.from(document.querySelectorAll("#LobbyChatLines p")).map((p) => p.textContent));
      assert.equal(kept.length, 100);
      assert.equal(kept[0], "carol:  line 2");
      assert.equal(kept[99], "carol:  line 101");
      // a title in brackets, escaped too; an empty player is an empty line
      await receive(a.page, { Command: "LobbyChat", Player: "*Admin*", Title: "<i>Host</i>", Text: "hi", Color: "#FF0000" });
      await receive(a.page, { Command: "LobbyChat", Player: "", Title: "", Text: "ignored", Color: "" });
      const last2 = await a.page.evaluate(() => Array.from(document.querySelectorAll("#LobbyChatLines p")).slice(-2).map((p) => p.textContent));
      assert.deepEqual(last2, ["[<i>Host</i>] *Admin*:  hi", "\u00A0"]);
      // block carol: "*" with ChatBlockAsterisk on, dropped with it off
      await receive(a.page, { Command: "PlayerNotes", Subject: ["carol"], Color: [0], Chat: ["No"], Note: [""] });
      await receive(a.page, { Command: "PlayerSettings", Settings: { ChatBlockAsterisk: "Yes" } });
      await receive(a.page, { Command: "LobbyChat", Player: "carol", Title: "", Text: "secret", Color: "#000" });
      let tail = await a.page.evaluate(() => document.querySelector("#LobbyChatLines p:last-child").textContent);
      assert.equal(tail, "carol:  *");
      await receive(a.page, { Command: "PlayerSettings", Settings: { ChatBlockAsterisk: "No" } });
      await receive(a.page, { Command: "LobbyChat", Player: "carol", Title: "", Text: "secret 2", Color: "#000" });
      tail = await a.page.evaluate(() => document.querySelector("#LobbyChatLines p:last-child").textContent);
      assert.equal(tail, "carol:  *");
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close(); await b.close();
    }
  });

  test("filters: a sit-and-go shows in the tournament list only while that filter is off; HideFull hides a full table; tab captions count shown/all", async () => {
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"));
    try {
      await loggedIn(a.page);
      await receive(a.page, tourneyPacket([tourneyRow(0), tourneyRow(2)]));   // row 2 is a sit-and-go
      await a.page.evaluate(() => window.pokerShell.tab(2));
      assert.deepEqual((await rowsOf(a.page, "TourneyGrid")).map((r) => r.cells[0]), ["SnG 3", "Tourney 1"]);
      assert.equal(await tabText(a.page, 2), "Tournaments: 2");
      await a.page.evaluate(() => { window.pokerShell.open.filter("T"); });
      await a.page.check("#TourneyFilter input[name=Activate]");
      await a.page.click("#TourneyFilter .btn-ok");
      assert.deepEqual((await rowsOf(a.page, "TourneyGrid")).map((r) => r.cells[0]), ["Tourney 1"]);
      assert.equal(await tabText(a.page, 2), "Tournaments: 1/2");
      assert.equal(await a.page.evaluate(() => document.querySelector("#Lobby .lobby-page[data-page='2'] .btn-filter").classList.contains("active")), true);
      // only changed keys were sent
      const ps = await framesWhen(() => srv.frames.filter((f) => f.m.Response === "PlayerSettings").map((f) => f.m.Settings),
        (x) => JSON.stringify(x.at(-1)) === JSON.stringify({ filterTourneyActivate: "Yes" }));
      assert.deepEqual(ps.at(-1), { filterTourneyActivate: "Yes" });
      // HideFull
      await receive(a.page, ringPacket([ringRow(0, { ID: "Full", Seats: 2, Players: 2 }), ringRow(1, { ID: "Open", Seats: 6, Players: 1 })]));
      await a.page.evaluate(() => window.pokerShell.tab(1));
      assert.deepEqual((await rowsOf(a.page, "RingGrid")).map((r) => r.cells[0]), ["Full", "Open"]);
      await a.page.evaluate(() => { window.pokerShell.open.filter("R"); });
      await a.page.check("#RingFilter input[name=Activate]");
      await a.page.check("#RingFilter input[name=HideFull]");
      await a.page.click("#RingFilter .btn-ok");
      assert.deepEqual((await rowsOf(a.page, "RingGrid")).map((r) => r.cells[0]), ["Open"]);
      assert.equal(await tabText(a.page, 1), "Ring Games: 1/2");
      // VisPerm: "X" holders only, "-X" everyone without X
      await receive(a.page, ringPacket([ringRow(2, { ID: "Members", VisPerm: "Club" }), ringRow(3, { ID: "Public", VisPerm: "-Club" })]));
      assert.deepEqual((await rowsOf(a.page, "RingGrid")).map((r) => r.cells[0]), ["Public"]);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });

  test("local storage: a remembered password is stored scrambled", async () => {
    const a = await openBrowser(srv.url(""));
    try {
      await a.page.waitForFunction(() => document.querySelector("#Login").style.display === "block");
      await a.page.fill("#Login input[name=Player]", "alice");
      await a.page.fill("#Login input[name=Password]", "pw1");
      await a.page.check("#Login input[name=Remember]");
      await a.page.click("#Login .btn-ok");
      await loggedIn(a.page);
      const st = await a.page.evaluate(() => ({ r: localStorage.getItem("RememberPassword"), h: localStorage.getItem("PlayerHash"),
        n: localStorage.getItem("PlayerName") }));
      assert.equal(st.r, "true");
      assert.equal(st.n, "alice");
      assert.match(st.h, /^[0-9A-F]{12}$/);
      assert.notEqual(st.h.toLowerCase().includes("pw1"), true);
      // the next visit fills the dialog from storage
      await a.page.reload();
      await a.page.waitForFunction(() => document.querySelector("#Login") && document.querySelector("#Login").style.display === "block");
      assert.deepEqual(await a.page.evaluate(() => [document.querySelector("#Login input[name=Player]").value,
        document.querySelector("#Login input[name=Password]").value]), ["alice", "pw1"]);
    } finally {
      await a.close();
    }
  });

  test("local storage disabled: the debug log says so and Session carries PC 00000000", async () => {
    const before = srv.frames.length;
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), { init: () => {
      Object.defineProperty(window, "localStorage", { get() { throw new DOMException("denied", "SecurityError"); } });
    } });
    try {
      await loggedIn(a.page);
      const log = await a.page.evaluate(() => window.pokerDebug.lines.join("\n"));
      assert.match(log, / ERR localStorage not supported/);
      const session = srv.frames.slice(before).find((f) => f.m.Response === "Session");
      assert.equal(session.m.PC, "00000000");
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });

  test("windows: header drag, minimum size and the 5-pixel margin, modal shade, tray, Help held 2000 ms opens the debug log", async () => {
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"));
    try {
      await loggedIn(a.page);
      const p = a.page;
      await p.evaluate(() => window.pokerShell.open.sound());
      const box0 = await p.locator("#SoundEffects").boundingBox();
      await p.mouse.move(box0.x + 60, box0.y + 15);
      await p.mouse.down();
      await p.mouse.move(box0.x - 2000, box0.y - 2000, { steps: 4 });
      await p.mouse.up();
      const box1 = await p.locator("#SoundEffects").boundingBox();
      assert.deepEqual([box1.x, box1.y], [5, 5]);       // kept 5 pixels inside the client area
      // the modal shade over the lobby: black at 0.25
      const shade = await p.evaluate(() => { const s = document.querySelector("#Lobby > .dlg-shade"); const cs = getComputedStyle(s);
        return [cs.backgroundColor, cs.opacity]; });
      assert.deepEqual(shade, ["rgb(0, 0, 0)", "0.25"]);
      await p.click("#SoundEffects .btn-cancel");
      // resize from the bottom-right border zone never goes below the minimum
      await p.evaluate(() => window.pokerShell.open.notes());
      const nb = await p.locator("#NoteList").boundingBox();
      await p.mouse.move(nb.x + nb.width - 2, nb.y + nb.height - 2);
      await p.mouse.down();
      await p.mouse.move(nb.x + 10, nb.y + 10, { steps: 4 });
      await p.mouse.up();
      const nb2 = await p.locator("#NoteList").boundingBox();
      assert.deepEqual([nb2.width, nb2.height], [360, 260]);
      // minimise to the tray (150x30 tabs) and back
      await p.click("#NoteList .dlg-min");   // resizable windows that are not modal can be minimised
      const tab = await p.locator("#MinTray .tray-tab").boundingBox();
      assert.deepEqual([tab.width, tab.height], [150, 30]);
      await p.click("#MinTray .tray-tab");
      assert.equal(await p.evaluate(() => document.querySelector("#NoteList").style.display), "block");
      // Help held for 2000 ms
      await p.evaluate(() => window.pokerShell.closeAll());
      const help = await p.locator("#Lobby .menu[data-menu=help] .menu-cap").boundingBox();
      await p.mouse.move(help.x + 5, help.y + 5);
      // The hold's length is read from the timer the page set, whose firing
      // opened the log while the button was still down (a loaded machine
      // fires it late, never sooner).
      await p.evaluate(() => {
        const set = window.setTimeout, shown = () => document.querySelector("#DebugLog").style.display === "block";
        window.holdTimers = [];
        window.setTimeout = function (fn, ms, ...rest) {
          const t = { ms, opened: false };
          window.holdTimers.push(t);
          return set.call(window, function (...args) {
            const before = shown();
            try { return typeof fn === "function" ? fn.apply(this, args) : undefined; } finally { t.opened = !before && shown(); }
          }, ms, ...rest);
        };
        window.holdTimers.restore = () => { window.setTimeout = set; };
      });
      await p.mouse.down();
      await p.waitForFunction(() => document.querySelector("#DebugLog").style.display === "block");
      await p.mouse.up();
      assert.deepEqual(await p.evaluate(() => { window.holdTimers.restore(); return window.holdTimers.filter((t) => t.opened).map((t) => t.ms); }), [2000]);
      assert.equal(await p.evaluate(() => document.querySelector("#DebugLog").style.display), "block");
      assert.match(await p.evaluate(() => document.querySelector("#debug_log").textContent), /MSG Version 7\.19 : Win32/);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });

  test("settings: only changed keys are sent, and only while logged in", async () => {
    const a = await openBrowser(srv.url(""));
    try {
      await a.page.waitForFunction(() => document.querySelector("#Login").style.display === "block");
      await a.page.click("#Login .btn-cancel");
      const before = srv.frames.length;
      await a.page.evaluate(() => window.pokerShell.open.sound());
      await a.page.check("#SoundEffects input[name=loginSound]");
      await a.page.click("#SoundEffects .btn-ok");
      assert.equal(srv.frames.slice(before).filter((f) => f.m.Response === "PlayerSettings").length, 0);
      await a.page.evaluate(() => window.pokerShell.open.login("alice", "pw1"));
      await a.page.click("#Login .btn-ok");
      await loggedIn(a.page);
      await a.page.evaluate(() => window.pokerShell.open.display());
      await a.page.check("#DisplaySettings input[name=DecimalUSA][value=No]");
      await a.page.click("#DisplaySettings .btn-ok");
      // The click returns before the message reaches the scripted server.
      const settingsSent = () => srv.frames.slice(before).filter((f) => f.m.Response === "PlayerSettings");
      const sent = (await framesWhen(settingsSent, (x) => x.length > 0)).map((f) => f.m.Settings);
      assert.deepEqual(sent, [{ DecimalUSA: "No" }]);
      // the number format applies to the lists at once
      await receive(a.page, ringPacket([ringRow(0, { ID: "T", StakesLo: 12500, StakesHi: 25000, Ante: 0, BuyinMin: 1000, BuyinMax: 2500.5 })]));
      await a.page.evaluate(() => window.pokerShell.tab(1));
      const cells = (await rowsOf(a.page, "RingGrid"))[0].cells;
      assert.deepEqual([cells[2], cells[3]], ["12,5K/25K", "1000 - 2500,5"]);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });

  test("edge panels: shown by their sizes and dropped below the minimum window size; mobile mode hides them", async () => {
    const s2 = await startShellServer({ accounts: { alice: "pw1" }, edges: { top: 60, left: 100, right: 80, bottom: 40 },
      minWidth: 900, minHeight: 600 });
    try {
      const sizes = async (vw, vh, q = "") => {
        const a = await openBrowser(s2.url(q), { viewport: { width: vw, height: vh } });
        const r = await a.page.evaluate(() => ["top_div", "bottom_div", "left_div", "right_div"].map((id) =>
          getComputedStyle(document.getElementById(id)).display === "block").concat([document.getElementById("client_div").getBoundingClientRect().toJSON()]));
        await a.close();
        return r;
      };
      const big = await sizes(1400, 900);
      assert.deepEqual(big.slice(0, 4), [true, true, true, true]);
      assert.deepEqual([big[4].x, big[4].y, big[4].width, big[4].height], [100, 60, 1220, 800]);
      const low = await sizes(1400, 680);      // 680-60 >= 600 keeps the top; 620-40 < 600 drops the bottom
      assert.deepEqual(low.slice(0, 2), [true, false]);
      const narrow = await sizes(1050, 900);   // 1050-100 >= 900 keeps the left; 950-80 < 900 drops the right
      assert.deepEqual(narrow.slice(2, 4), [true, false]);
      const mobile = await sizes(1400, 900, "?GUIMode=Mobile");
      assert.deepEqual(mobile.slice(0, 4), [false, false, false, false]);
    } finally {
      await s2.close();
    }
  });

  // An upright phone shows the whole table across its width with the controls below: no rotate hint there.
  test("Android: the full-screen or regular choice comes first, with no rotate hint on an upright phone that fits the table; touch devices get mobile mode", async () => {
    const before = srv.frames.length;
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), { noWait: true, touch: true,
      viewport: { width: 400, height: 800 }, userAgent: "Mozilla/5.0 (Linux; Android 13) AppleWebKit/537.36 Chrome/120 Mobile Safari/537.36" });
    try {
      await a.page.waitForFunction(() => document.querySelector("#ConnectRegBtn") && document.querySelector("#ConnectRegBtn").style.display === "block");
      const seen = await a.page.evaluate(() => [document.querySelector("#ConnectFullBtn").textContent,
        document.querySelector("#ConnectRegBtn").textContent, document.querySelector("#ConnectRotate").style.display,
        document.querySelector("#ConnectRotate").textContent]);
      assert.deepEqual(seen, ["Full Screen", "Regular", "none", "Please rotate your device"]);
      await a.page.waitForTimeout(300);
      assert.equal(srv.frames.slice(before).length, 0);           // no connection before the choice
      await a.page.setViewportSize({ width: 800, height: 400 });
      await a.page.waitForFunction(() => document.querySelector("#ConnectRotate").style.display === "none");
      await a.page.click("#ConnectRegBtn");
      await loggedIn(a.page);
      assert.equal(await a.page.evaluate(() => document.querySelector("#client_shell").classList.contains("mobile")), true);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });


  // The server's own texts: "Fullscreen Mode", "Regular Mode", "Connecting ...".
  test("Android: the first screen's two buttons, the loader and the connecting text lie clear of each other, upright, sideways and at desktop size", async () => {
    const s2 = await startShellServer({ accounts: { alice: "pw1" },
      pageParams: { connectFull: "Fullscreen Mode", connectReg: "Regular Mode", connectMsg: "Connecting ..." } });
    fs.mkdirSync(SHOTS, { recursive: true });
    try {
      for (const viewport of [{ width: 844, height: 390 }, { width: 390, height: 844 }, { width: 1280, height: 800 }]) {
        const size = `${viewport.width}x${viewport.height}`;
        const a = await openBrowser(s2.url("?LoginName=alice&LoginPassword=pw1"), { noWait: true, touch: true, mobile: true, viewport,
          userAgent: "Mozilla/5.0 (Linux; Android 13) AppleWebKit/537.36 Chrome/120 Mobile Safari/537.36" });
        try {
          await a.page.waitForFunction(() => document.querySelector("#ConnectRegBtn")?.style.display === "block");
          const boxes = await a.page.evaluate(() => {
            const box = (r) => ({ l: r.left, t: r.top, r: r.right, b: r.bottom });
            const text = document.createRange();
            text.selectNodeContents(document.querySelector("#Connecting .connect-text"));
            // the page's loader image (128x15) at the middle of the client area
            const c = document.getElementById("client_div").getBoundingClientRect();
            const mx = c.left + c.width / 2, my = c.top + c.height / 2;
            return { full: box(document.querySelector("#ConnectFullBtn").getBoundingClientRect()),
              regular: box(document.querySelector("#ConnectRegBtn").getBoundingClientRect()), connecting: box(text.getBoundingClientRect()),
              loader: { l: mx - 64, t: my - 7.5, r: mx + 64, b: my + 7.5 }, texts: [document.querySelector("#ConnectRegBtn").textContent,
                document.querySelector("#Connecting").textContent], height: window.innerHeight };
          });
          await a.page.screenshot({ path: path.join(SHOTS, `first-screen-${size}.png`) });
          assert.deepEqual(boxes.texts, ["Regular Mode", "Connecting ..."], size);
          const names = ["full", "regular", "loader", "connecting"];
          for (const n of names) assert.ok(boxes[n].t >= 0 && boxes[n].b <= boxes.height && boxes[n].b > boxes[n].t, `${size}: ${n} ${JSON.stringify(boxes[n])}`);
          const cross = (p, q) => p.l < q.r && q.l < p.r && p.t < q.b && q.t < p.b;
          for (let i = 0; i < names.length; i++) for (let j = i + 1; j < names.length; j++) {
            assert.ok(!cross(boxes[names[i]], boxes[names[j]]), `${size}: ${names[i]} ${JSON.stringify(boxes[names[i]])} covers ${names[j]} ${JSON.stringify(boxes[names[j]])}`);
          }
          assert.deepEqual(a.errors, []);
        } finally {
          await a.close();
        }
      }
    } finally {
      await s2.close();
    }
  });

  test("server messages show in the lobby as text; closing the lobby while logged in asks the server and quits on Ok", async () => {
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"));
    try {
      await loggedIn(a.page);
      await receive(a.page, { Command: "Message", Title: "", Text: "<b>Server</b> says hi", Disconnect: "No" });
      const box = await a.page.evaluate(() => { const m = document.querySelector("#client_shell > .message");
        return [m.querySelector(".dlg-title").textContent, m.querySelector(".msg-text").textContent, m.querySelectorAll(".msg-text b").length]; });
      assert.deepEqual(box, ["Message", "<b>Server</b> says hi", 0]);
      await a.page.click("#client_shell > .message .btn-ok");
      // Escape closes the focused dialog, never the lobby
      await a.page.evaluate(() => window.pokerShell.open.about());
      await a.page.keyboard.press("Escape");
      await a.page.keyboard.press("Escape");
      assert.deepEqual(await a.page.evaluate(() => [document.querySelector("#About").style.display,
        document.querySelector("#Lobby").style.display]), ["none", "block"]);
      const before = srv.frames.length;
      await a.page.click("#Lobby > .dlg-head .dlg-close");
      await a.page.waitForFunction(() => document.querySelector("#Lobby").style.display === "none", null, { timeout: HANG });
      const sent = await framesWhen(() => srv.frames.slice(before).map((f) => f.m.Response), (x) => x.length >= 2);
      assert.deepEqual(sent, ["LogoutRequest", "Logout"]);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });

  test("arranging windows: cascade steps by 35 from (10, 10), tile places table windows from (40, 40) by the formula", async () => {
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), { viewport: { width: 1400, height: 900 } });
    try {
      await loggedIn(a.page);
      // three table windows from the table template
      const rects = async () => a.page.evaluate(() => Array.from(document.querySelectorAll("#client_shell > .table"))
        .map((e) => [e.offsetLeft, e.offsetTop, e.offsetWidth, e.offsetHeight]));
      await a.page.evaluate(() => { for (let i = 0; i < 3; i++) {
        const el = $("#templates .table").first().clone().data("clone", true);
        window.pokerShell.openWindow(el, { title: "T" + i, w: 706, h: 573, resize: true });
      } });
      await a.page.evaluate(() => window.pokerShell.arrange("cascade", false));
      assert.deepEqual(await rects(), [[10, 10, 706, 573], [45, 45, 706, 573], [80, 80, 706, 573]]);
      await a.page.evaluate(() => window.pokerShell.arrange("tile", false));
      const tiled = await rects();
      // 1400x900 area: 1355x855 available from (40, 40). Two columns: 677.5 wide would be 547 high, too high
      // for two rows, so 427.5 high and (427.5 - 58) x 700 / 510 + 6 = 513.2 wide; three columns give 451.7:
      // two columns win.
      const h = 855 / 2, w = (h - 58) * 700 / 510 + 6;
      assert.deepEqual(tiled, [[40, 40, Math.floor(w), Math.floor(h)], [Math.floor(40 + w), 40, Math.floor(w), Math.floor(h)],
        [40, Math.floor(40 + h), Math.floor(w), Math.floor(h)]]);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });

  test("joining a protected game asks its password once per session; registering confirms the buy-in first", async () => {
    const s3 = await startShellServer({ accounts: { alice: "pw1" }, onMessage: (sess, m, api) => {
      if (m.Response === "RegisterRequest") {
        api.send(sess.ws, { Command: "RegisterRequest", Table: m.Table, Password: "No", Primary: "Yes", BuyIn: 110,
          Balance: 500, Ticket: "", HasTicket: "No", TicketRequired: "No" });
        return true;
      }
      if (m.Response === "Register" && m.Type === "R") {
        api.send(sess.ws, { Command: "TablesWaiting", Tables: ["R" + m.Table] });
        return true;
      }
      if (m.Response === "Unregister" && m.Type === "R") {
        api.send(sess.ws, { Command: "TablesWaiting", Tables: [] });
        return true;
      }
      return false;
    } });
    const a = await openBrowser(s3.url("?LoginName=alice&LoginPassword=pw1"));
    try {
      await loggedIn(a.page);
      await receive(a.page, ringPacket([ringRow(0, { ID: "Locked", Password: "Yes" })]));
      await receive(a.page, tourneyPacket([tourneyRow(0, { ID: "Sunday" })]));
      await a.page.evaluate(() => window.pokerShell.tab(1));
      await a.page.click("#RingGrid .grid-row");
      const join = "#Lobby .lobby-page[data-page='1'] .btn-join";
      assert.equal(await a.page.textContent(join), "Join Waiting List");
      await a.page.click(join);
      await a.page.waitForFunction(() => document.querySelector("#Password").style.display === "block");
      assert.equal(await a.page.textContent("#Password .pw-prompt"), "Password for Locked:");
      await a.page.fill("#Password input[name=Password]", "s3cret");
      await a.page.click("#Password .btn-ok");
      await a.page.waitForFunction((sel) => document.querySelector(sel).textContent === "Leave Waiting List" ||
        document.querySelector(sel).textContent !== "Join Waiting List", join);
      await a.page.click(join);                                    // leave
      await a.page.waitForFunction((sel) => document.querySelector(sel).textContent === "Join Waiting List", join);
      await a.page.click(join);                                    // join again: no second prompt
      await a.page.waitForTimeout(200);
      assert.equal(await a.page.evaluate(() => document.querySelector("#Password").style.display), "none");
      const ring = await framesWhen(() => s3.frames.filter((f) => ["Register", "Unregister"].includes(f.m.Response)).map((f) =>
        [f.m.Response, f.m.Table, f.m.Type, f.m.Password]), (x) => x.length >= 3);
      assert.deepEqual(ring, [["Register", "Locked", "R", "s3cret"], ["Unregister", "Locked", "R", undefined],
        ["Register", "Locked", "R", "s3cret"]]);
      // a tournament: RegisterRequest, the confirmation, then Register
      await a.page.evaluate(() => window.pokerShell.tab(2));
      await a.page.click("#TourneyGrid .grid-row");
      await a.page.click("#Lobby .lobby-page[data-page='2'] .btn-register");
      await a.page.waitForSelector("#client_shell > .yesno .msg-text");
      assert.deepEqual((await a.page.textContent("#client_shell > .yesno .msg-text")).split("\n"),
        ["Register for this tournament?", "Sunday", "Total buy-in: 110", "Your current balance: 500"]);
      await a.page.click("#client_shell > .yesno .btn-ok");
      const t = await framesWhen(() => s3.frames.filter((f) => f.m.Type === "T" && /Register/.test(f.m.Response))
        .map((f) => f.m.Response), (x) => x.length >= 2);
      assert.deepEqual(t, ["RegisterRequest", "Register"]);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
      await s3.close();
    }
  });

  // A finger's tap, as a phone sends it: a touch with a radius, which the
  // browser may move to the nearest element that listens to clicks.
  async function fingerTap(page, cdp, selector) {
    const r = await page.locator(selector).boundingBox();
    const p = [{ x: r.x + r.width / 2, y: r.y + r.height / 2, radiusX: 11, radiusY: 11, force: 1 }];
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: p });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }

  test("a touch screen: every lobby tab switches at the first tap, on a phone held upright and sideways", async () => {
    for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
      const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"), { touch: true, mobile: true, viewport });
      try {
        await loggedIn(a.page);
        await receive(a.page, ringPacket([ringRow(0), ringRow(1)]));
        const cdp = await a.ctx.newCDPSession(a.page);
        const active = () => a.page.evaluate(() => document.querySelector("#Lobby .lobby-tabs .tab.active").dataset.tab);
        const tabs = await a.page.evaluate(() => [...document.querySelectorAll("#Lobby .lobby-tabs .tab")]
          .filter((t) => t.offsetParent !== null).map((t) => t.dataset.tab));
        assert.ok(tabs.length >= 4, JSON.stringify(tabs));
        for (const k of [...tabs.slice(1), tabs[0], ...tabs.slice(1)]) {
          await fingerTap(a.page, cdp, `#Lobby .lobby-tabs .tab[data-tab="${k}"]`);
          await a.page.waitForFunction((n) => document.querySelector("#Lobby .lobby-tabs .tab.active").dataset.tab === n,
            k, { timeout: HANG }).catch(() => {});
          assert.equal(await active(), k, `${viewport.width}x${viewport.height}: tab ${k}`);
        }
        assert.deepEqual(a.errors, []);
      } finally {
        await a.close();
      }
    }
  });

  test("a grid's text cells show their whole text: the viewer's own bold login time with seconds and pm at the desktop lobby's size", async () => {
    // the login time as DVService sends it: UTC with seconds
    const own = await startShellServer({ accounts: { alice: "pw1" }, loginTime: "2026-12-15 20:26:36", pset: { TimeFormat12: "Yes" } });
    const a = await openBrowser(own.url("?LoginName=alice&LoginPassword=pw1"), { timezoneId: "UTC" });
    try {
      await loggedIn(a.page);
      await receive(a.page, ringPacket([ringRow(0), ringRow(1)]));
      const cut = [];
      for (const k of [0, 1, 2]) {
        await a.page.evaluate((n) => window.pokerShell.tab(n), k);
        cut.push(...await a.page.evaluate(() => [...document.querySelectorAll("#Lobby .lobby-page.active .grid-row span")]
          .filter((c) => c.offsetParent !== null && c.scrollWidth > c.clientWidth)
          .map((c) => `"${c.textContent}" ${c.scrollWidth} > ${c.clientWidth}`)));
      }
      await a.page.evaluate(() => window.pokerShell.tab(0));
      assert.deepEqual((await rowsOf(a.page, "LoginsGrid")).map((r) => [r.cells[0], r.cells[4], r.bold]), [["alice", "Dec 15 8:26:36 pm", true]]);
      assert.deepEqual(cut, []);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
      await own.close();
    }
  });

  test("a message sent with a disconnect stays readable after the lobby goes", async () => {
    const a = await openBrowser(srv.url("?LoginName=alice&LoginPassword=pw1"));
    try {
      await loggedIn(a.page);
      await receive(a.page, { Command: "Message", Title: "", Text: "Your session was ended", Disconnect: "Yes" });
      assert.deepEqual(await a.page.evaluate(() => [document.querySelector("#Lobby").style.display,
        document.querySelector("#Connecting").style.display, document.querySelector("#Connecting").textContent]),
        ["none", "block", "Your session was ended"]);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
    }
  });

  // Every dialog of the client with a one-line field: `open` (run in the page
  // with P = pokerShell and o = its openers) shows it in front; fill gives a
  // field's value by its name (n, the run's number, makes it new each time: a
  // setting is sent only when it changed). A dialog with an OK button must do
  // with one Enter in any of its fields what one press of OK does, and OK
  // sends `sends`; one without says what one Enter sends. Every dialog of the
  // markup with such a field is here, or named in elsewhere.
  const enterDialogs = [
    { id: "Login", open: "o.login()", fill: { Player: () => "alice", Password: () => "pw1" }, sends: ["LoginRequest"] },
    { id: "AccountInfo", open: "o.account(true)", fill: { Player: (n) => "newbie" + n, Password: () => "pw", Password2: () => "pw" }, sends: ["NewAccount"] },
    { id: "AccountInfo", open: "o.account(false)", fill: { Password: () => "pw", Password2: () => "pw" }, sends: ["ChangeAccount"] },
    { id: "AccountSuspend", open: "o.suspend()", sends: ["Suspend"] },
    { id: "ChipTransfer", open: "o.transfer(true)", fill: { Amount: () => "5", Recipient: () => "bob" }, sends: ["Transfer"] },
    // the password's taker asks the server for something, so that each call shows
    { id: "Password", open: "o.password(function () { window.pokerDebug.req.Logins(); })", sends: ["Logins"] },
    { id: "PlayerSearch", open: "o.playerSearch()", fill: { Player: () => "bob" }, sends: ["PlayerSearch"] },
    { id: "StartGame", open: 'o.startCode("Table 1", "R")', sends: ["StartCode"] },
    { id: "RingFilter", open: 'o.filter("R")', sends: ["PlayerSettings"] },
    { id: "TourneyFilter", open: 'o.filter("T")', sends: ["PlayerSettings"] },
    { id: "colorlabel", open: "o.colorLabels()", sends: ["PlayerNote"] },
    { id: "Transactions", open: "o.transactions()", enter: [] },
    { id: "PopoutChat", open: "o.popoutChat()", enter: ["LobbyChat"] },
    { id: "Lobby", open: "", fields: "#LobbyChatEntry", enter: ["LobbyChat"] },
  ];
  const elsewhere = {
    mobilechat: "the phone's table chat: client_phone_browser.test.mjs, with the table's amount dialogs",
    tablepassword: "not opened: a game's password is asked by #Password",
  };

  test("one Enter in any one-line field of any dialog acts once: what one OK does, or one chat line where there is no OK", async () => {
    // (a second login of the logged-in page is left unanswered)
    const s = await startShellServer({ accounts: { alice: "pw1" }, onMessage: (sess, m) => m.Response === "LoginRequest" && !!sess.player });
    const a = await openBrowser(s.url("?LoginName=alice&LoginPassword=pw1"));
    try {
      await loggedIn(a.page);
      const p = a.page;
      await p.evaluate(() => window.pokerShell.closeAll());
      const withFields = await p.evaluate(() => [...document.querySelectorAll("#client_div .dlg, #templates > .dlg-tpl")]
        .filter((d) => [...d.querySelectorAll("input")].some((i) => !/^(button|submit|reset|image|checkbox|radio|range|color|file|hidden)$/i.test(i.type)))
        .map((d) => d.id || d.classList[0]));
      assert.deepEqual(withFields.filter((id) => !enterDialogs.some((c) => c.id === id) && !elsewhere[id]), [], "dialogs with a one-line field missing here");
      let n = 0;
      // Opens the case's dialog afresh, fills its shown one-line fields, and answers how many there are.
      const open = async (c) => {
        n++;
        const names = await p.evaluate(([code, sel]) => {
          const P = window.pokerShell;
          P.closeAll();
          (0, eval)("(function (P, o) {" + code + "})")(P, P.open);
          document.querySelectorAll("[data-enter-test], [data-enter-field]").forEach((e) => { e.removeAttribute("data-enter-test"); e.removeAttribute("data-enter-field"); });
          const el = P.wins[P.wins.length - 1].el[0];
          el.setAttribute("data-enter-test", "");
          const fields = [...el.querySelectorAll(sel || "input")].filter((i) => i.offsetParent !== null &&
            !/^(button|submit|reset|image|checkbox|radio|range|color|file|hidden)$/i.test(i.type));
          fields.forEach((f, i) => f.setAttribute("data-enter-field", i));
          return fields.map((f) => f.name || f.className);
        }, [c.open, c.fields]);
        for (let i = 0; i < names.length; i++) await p.fill(`[data-enter-field="${i}"]`, ((c.fill || {})[names[i]] || String)(n));
        return names;
      };
      for (const c of enterDialogs) {
        const what = `${c.id} (${c.open})`;
        let ok = null;
        if (!c.enter) {
          await open(c);
          ok = await pressOnce(p, "click", () => p.click("[data-enter-test] .dlg-foot .btn-ok"));
          assert.deepEqual(namesOf(ok), c.sends, `${what}: OK`);
        }
        const fields = await open(c);
        assert.ok(fields.length > 0, `${what}: a one-line field`);
        for (let i = 0; i < fields.length; i++) {
          if (i > 0) await open(c);
          const r = await pressOnce(p, "key", () => p.press(`[data-enter-field="${i}"]`, "Enter"));
          if (ok) assert.deepEqual([namesOf(r), r.windows], [namesOf(ok), ok.windows], `${what}: one Enter in ${fields[i]} does what one OK does`);
          else assert.deepEqual(namesOf(r), c.enter, `${what}: one Enter in ${fields[i]}`);
        }
      }
      // Enter held down presses once: a transfer without an amount, whose
      // OK leaves the dialog open under its message, shows one message
      await p.evaluate(() => { window.pokerShell.closeAll(); window.pokerShell.open.transfer(true); });
      await p.focus("#ChipTransfer input[name=Recipient]");
      await p.keyboard.down("Enter");
      await p.keyboard.down("Enter");
      await p.keyboard.up("Enter");
      assert.deepEqual(await p.evaluate(() => window.pokerShell.wins.map((w) => w.id || w.el[0].classList[0])), ["Lobby", "ChipTransfer", "message"]);
      assert.deepEqual(a.errors, []);
    } finally {
      await a.close();
      await s.close();
    }
  });
});
