// Browser tests of the admin console's shell (start, connection, login,
// reconnect, logout, message boxes, debugger, main window) in headless
// Chromium against the scripted admin server. Run: node --test console_browser.test.mjs
// The checks against DVService itself are in console_real_e2e.py.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startAdminServer, sha256Hex, storedHash } from "./scripted_admin_server.mjs";
import * as fx from "./console_fixture.mjs";

import { ANDROID, SHOTS, retries, TOUCH_SCREEN, XSS, dialogText, dialogs, doubleClick, fitsScreen, login, loggedIn, loginLoaded, openConsole, scriptAnswers, shot, until } from "./console_page.mjs";

describe("admin console shell", () => {
  let srv;
  before(async () => { srv = await startAdminServer({ password: "pw" }); });
  after(async () => { await srv.close(); });

  test("login: empty SessionID before the salt, the trimmed name, the checked hash, the title, 14 init frames in order, loading lines, the dialog closed about 2 s after BlacklistInit", async () => {
    srv.frames.length = 0;
    const c = await openConsole(srv);
    try {
      await shot(c.page, "login");
      // The page's own timers, each with what the page showed when it was
      // set and when it fired: the loading dialog's close is judged by the
      // timer that closes it, not by a clock outside the page.
      await c.page.evaluate(() => {
        const shown = () => { const el = document.getElementById("Loading"); return !!(el && el.getClientRects().length); };
        const lines = () => document.querySelectorAll("#LoadingLines p").length;
        const set = window.setTimeout;
        window.pageTimers = [];
        window.setTimeout = function (fn, ms, ...rest) {
          const t = { ms, lines: lines(), shownAtSet: shown(), fired: false };
          window.pageTimers.push(t);
          return set.call(window, function (...args) {
            t.shownBefore = shown();
            try { return typeof fn === "function" ? fn.apply(this, args) : undefined; } finally { t.fired = true; t.shownAfter = shown(); }
          }, ms, ...rest);
        };
      });
      const salt = srv.adminHash.split("-")[0];
      await login(c.page, "pw", { name: "  Administrator  " });
      await loggedIn(c.page);
      const sessionId = srv.frames.find((f) => f.obj.Command === "AdminLoginSalt").obj.SessionID;
      const inbound = srv.inbound();
      assert.deepEqual(inbound[0], { Command: "AdminLoginRequest", UserName: "Administrator", SessionID: "" });
      assert.equal(inbound[1].Command, "AdminLogin");
      assert.equal(inbound[1].SessionID, sessionId);
      assert.equal(inbound[1].Hash, sha256Hex("pw" + salt));
      assert.match(inbound[1].NextHash, /^[0-9A-F]{8}-[0-9A-F]{64}$/);
      assert.equal(srv.adminHash, inbound[1].NextHash);
      assert.equal(await c.page.title(), "Dorvik Admin Console - Logged in as Administrator");
      await until(async () => srv.inbound().length >= 16);
      const inits = srv.inbound().slice(2, 16);
      assert.deepEqual(inits.map((f) => f.Command), ["ServerInfo", "StatusUpdate", "SystemInit", "AdminRightsInit", "ErrorLogInit",
        "EventLogInit", "RingGamesInit", "TournamentsInit", "AccountsInit", "ConnectionsInit", "AdminConnectionsInit",
        "LanguageInit", "EMailListsInit", "BlacklistInit"]);
      assert.ok(inits.every((f) => Object.keys(f).join() === "Command,SessionID" && f.SessionID === sessionId));
      await c.page.waitForFunction(() => document.querySelectorAll("#LoadingLines p").length === 14);
      await shot(c.page, "loading");
      const lines = await c.page.$$eval("#LoadingLines p", (ps) => ps.map((p) => p.textContent));
      assert.ok(lines.includes("Loading accounts... 3"), lines.join("|"));
      assert.ok(lines.includes("Loading ring games... 2"));
      await c.page.waitForSelector("#Loading", { state: "hidden" });
      // BlacklistInit's line, the fourteenth, set one 2 s timer with the
      // dialog open; the dialog stayed open until that timer fired, and its
      // firing closed it.
      const timers = await c.page.evaluate(() => window.pageTimers);
      const closer = timers.filter((t) => t.lines === 14 && t.shownAtSet && t.shownBefore && !t.shownAfter);
      assert.deepEqual(closer.map((t) => t.ms), [2000], JSON.stringify(timers));
      // the tabs' counts and the status bar
      assert.deepEqual(await c.page.$$eval("#TabBar .tab", (t) => t.map((x) => x.textContent)),
        ["System", "Ring Games: 2", "Tournaments: 1", "Accounts: 3", "Connections: 1/0", "Logs: 1", "Language"]);
      await shot(c.page, "main-desktop");
      assert.deepEqual(c.errors, []);
    } finally { await c.close(); }
  });

  test("Remember password: a reload fills the field and AdminHash holds lower-case hex; unchecked, both empty", async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-console-"));
    let c = await openConsole(srv, { dir });
    try {
      await login(c.page, "pw\u{1D11E}x", { remember: true });
      await c.page.waitForFunction(() => localStorage.getItem("AdminRememberPassword") === "true");
      const h = await c.page.evaluate(() => localStorage.getItem("AdminHash"));
      assert.match(h, /^([0-9a-f]{4})+$/);
      assert.equal(h.length, 4 * "pw\u{1D11E}x".length);
      await c.page.reload();
      await c.page.waitForSelector("#Login", { state: "visible" });
      assert.equal(await c.page.inputValue("#LoginPassword"), "pw\u{1D11E}x");
      assert.equal(await c.page.isChecked("#LoginRemember"), true);
      await login(c.page, "other", { remember: false });
      await c.page.waitForFunction(() => localStorage.getItem("AdminRememberPassword") === "false");
      assert.equal(await c.page.evaluate(() => localStorage.getItem("AdminHash")), "");
      await c.close(true);
      c = await openConsole(srv, { dir });
      assert.equal(await c.page.inputValue("#LoginPassword"), "");
      assert.equal(await c.page.isChecked("#LoginRemember"), false);
    } finally { await c.close(); }
  });

  test("an empty password shows \"Invalid password hash\" and the dialog stays", async () => {
    const c = await openConsole(srv);
    try {
      await login(c.page, "");
      await until(async () => (await dialogText(c.page)).some((d) => d.text === "Invalid password hash"));
      assert.ok((await dialogs(c.page)).includes("Login"));
      const sent = srv.inbound().filter((f) => f.Command === "AdminLogin").pop();
      assert.equal(sent.NextHash, "");
      await shot(c.page, "message-box");
    } finally { await c.close(); }
  });

  test("AdminMessage: 3 lines in a plain box, 25 with Save; server text is never markup (message, user name, debugger)", async () => {
    const c = await openConsole(srv);
    try {
      await loginLoaded(c.page);
      srv.push({ Command: "AdminMessage", Message: ["one", XSS, "three"] });
      await until(async () => (await dialogText(c.page)).length === 1);
      const [box] = await dialogText(c.page);
      assert.deepEqual([box.title, box.text, box.buttons], ["Message", "one\n" + XSS + "\nthree", ["OK"]]);
      assert.ok(!box.html.includes("<img"));
      await c.page.click(".dlg.msgbox button");
      srv.push({ Command: "AdminMessage", Message: Array.from({ length: 25 }, (_, i) => "line " + i) });
      await until(async () => (await dialogText(c.page)).length === 1);
      assert.deepEqual((await dialogText(c.page))[0].buttons, ["OK", "Save"]);
      await shot(c.page, "scroll-box");
      await c.page.click(".dlg.msgbox button");
      // a user name from the server and a debugger line
      srv.push({ Command: "AdminReconnect", SessionID: "A-1", UserName: XSS });
      await c.page.evaluate((x) => window.adminTest.receive("{" + x), XSS);
      await c.page.evaluate(() => { document.querySelector('[data-help="Debugger"]').click(); });
      await c.page.waitForSelector("#DebugLog", { state: "visible" });
      assert.ok((await c.page.textContent("#DebugText")).includes(XSS));
      await shot(c.page, "debugger");
      await c.page.waitForTimeout(300);
      assert.equal(await c.page.evaluate(() => window.__x), undefined);
    } finally { await c.close(); }
  });

  test("a Ping changes no DOM node; StatusUpdate fills the five cells, \"Status: Offline\" when stopped", async () => {
    const c = await openConsole(srv);
    try {
      await loginLoaded(c.page);
      await c.page.evaluate(() => {
        window.__mut = 0;
        new MutationObserver((l) => { window.__mut += l.length; }).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
      });
      srv.push({ Command: "Ping" });
      await c.page.waitForTimeout(400);
      assert.equal(await c.page.evaluate(() => window.__mut), 0);
      srv.push({ Command: "StatusUpdate", Running: "No", Logins: 0, FilledSeats: 0, RunningRing: 0, RunningTrny: 0, Memory: 900,
        Threads: 12, CPU: 0.5, UpSeconds: 0, UpTime: "" });
      await until(async () => (await c.page.$$eval("#StatusBar .cell", (x) => x[4].textContent)) === "Status: Offline");
      assert.deepEqual(await c.page.$$eval("#StatusBar .cell", (x) => x.map((e) => e.textContent)),
        ["Logins: 0", "Seated: 0", "Ring: 0, Trny: 0", "Thr: 12, Cpu: 0.5%, Mem: 900 kb", "Status: Offline"]);
      assert.equal(await c.page.textContent("#SystemStatus"), "Offline");
    } finally { await c.close(); }
  });

  test("at 1280x800 no status-bar cell is cut, with a busy server's figures too", async () => {
    const c = await openConsole(srv, { viewport: { width: 1280, height: 800 } });
    try {
      await loginLoaded(c.page);
      const busy = [
        { Logins: 12, FilledSeats: 30, RunningRing: 4, RunningTrny: 2, Memory: 27640, Threads: 41, CPU: 0.1 },
        { Logins: 4000, FilledSeats: 5999, RunningRing: 1000, RunningTrny: 120, Memory: 12345678, Threads: 1041, CPU: 100.0 },
      ];
      for (const b of busy) {
        srv.push({ Command: "StatusUpdate", Running: "Yes", UpSeconds: 1123140, UpTime: "12 days  23 hrs  59 mins", ...b });
        const thr = "Thr: " + b.Threads + ", Cpu: " + b.CPU + "%, Mem: " + b.Memory + " kb";
        await until(async () => (await c.page.$$eval("#StatusBar .cell", (x) => x[3].textContent)) === thr);
        const cells = await c.page.$$eval("#StatusBar .cell", (x) => x.map((e) => {
          const r = e.getBoundingClientRect();
          return { text: e.textContent, sw: e.scrollWidth, cw: e.clientWidth, right: r.right };
        }));
        for (const cell of cells) {
          assert.ok(cell.sw <= cell.cw, "cut: " + JSON.stringify(cell));
          assert.ok(cell.right <= 1280, "off the bar: " + JSON.stringify(cell));
        }
      }
      await shot(c.page, "status-bar-busy");
    } finally { await c.close(); }
  });

  test("Help menu, About and Version Check", async () => {
    const c = await openConsole(srv);
    try {
      await loginLoaded(c.page);
      await c.page.click('.toolbar[data-toolbar="System"] [data-tool="Help"]');
      await c.page.waitForSelector("#SystemHelp", { state: "visible" });
      await shot(c.page, "help");
      await c.page.click('[data-help="About"]');
      await c.page.waitForSelector("#SystemAbout", { state: "visible" });
      assert.equal(await c.page.textContent("#AboutVersion"), "Version 7.19");
      await shot(c.page, "about");
      await c.page.click("#AboutOK");
      await c.page.click('.toolbar[data-toolbar="System"] [data-tool="Help"]');
      await c.page.click('[data-help="Version"]');
      await c.page.waitForSelector("#SystemVersion", { state: "visible" });
      assert.equal(await c.page.textContent("#VersionLatest"), "Error");
      assert.equal(await c.page.isVisible("#VersionPatches"), false);
      await shot(c.page, "version");
    } finally { await c.close(); }
  });

  test("a drop after login: the retry message, AdminReconnect with the NextHash after about 1 s, then every 10 s while refused; the reply closes it and the login's inits follow (the new session's areas start off); Cancel leaves no socket", async () => {
    const c = await openConsole(srv);
    try {
      await loginLoaded(c.page);
      const next = srv.inbound().filter((f) => f.Command === "AdminLogin").pop().NextHash;
      srv.refuseReconnect = true;
      srv.frames.length = 0;
      // The retries' delays are read from the timers the page set on each
      // close; the clock out here only shows they came no sooner (a loaded
      // machine fires timers late, never early).
      const timersBefore = (await retries(c.page)).timers.length;
      const dropAt = Date.now();
      srv.closeAll(1001);
      await until(async () => srv.inbound().some((f) => f.Command === "AdminReconnect"));
      const first = Date.now() - dropAt;
      assert.ok(first >= 800, "first retry after " + first);
      assert.deepEqual(srv.inbound()[0], { Command: "AdminReconnect", UserName: "Administrator", Hash: next, SessionID: await c.page.evaluate(() => window.adminTest.state.sessionID) });
      assert.ok((await dialogText(c.page)).some((d) => d.title === "Connection" && d.text === "Connection lost. Retrying..."));
      await shot(c.page, "retry");
      srv.closeAll(1001);
      const second = Date.now();
      await until(async () => srv.inbound().filter((f) => f.Command === "AdminReconnect").length === 2);
      const gap = Date.now() - second;
      assert.ok(gap >= 9000, "second retry after " + gap);
      srv.refuseReconnect = false;
      srv.closeAll(1001);
      await until(async () => !(await dialogs(c.page)).includes("RetryMsg"));
      // 1 s after the first drop, 10 s after each drop while the message showed.
      const scheduled = (await retries(c.page)).timers.slice(timersBefore);
      assert.deepEqual(scheduled.map((t) => [t.kind, t.ms, t.firedAt !== null]), [["timeout", 1000, true], ["timeout", 10000, true],
        ["timeout", 10000, true]], JSON.stringify(scheduled));
      await until(async () => srv.inbound().length >= 17);
      await c.page.waitForTimeout(500);
      assert.deepEqual(srv.inbound().map((f) => f.Command), ["AdminReconnect", "AdminReconnect", "AdminReconnect", "ServerInfo",
        "StatusUpdate", "SystemInit", "AdminRightsInit", "ErrorLogInit", "EventLogInit", "RingGamesInit", "TournamentsInit",
        "AccountsInit", "ConnectionsInit", "AdminConnectionsInit", "LanguageInit", "EMailListsInit", "BlacklistInit"]);
      assert.ok(!(await dialogs(c.page)).includes("Loading"));
      // Cancel: no socket remains and none is opened
      srv.refuseReconnect = true;
      srv.closeAll(1001);
      await until(async () => (await dialogs(c.page)).includes("RetryMsg"));
      await c.page.click("#RetryMsg button");
      const before = srv.sockets;
      // Cancel left no retry scheduled (each one fired or was cleared), and
      // none came in 2.5 s.
      assert.deepEqual((await retries(c.page)).timers.filter((t) => t.firedAt === null && t.clearedAt === null), []);
      await c.page.waitForTimeout(2500);
      assert.equal(srv.sockets, before);
      assert.equal(srv.sessions.size, 0);
      srv.refuseReconnect = false;
    } finally { await c.close(); }
  });

  test("a drop between salt and login returns to the login dialog without AdminReconnect", async () => {
    const c = await openConsole(srv);
    srv.onMessage = (s, m) => { if (m.Command === "AdminLogin") { s.ws.close(1001); return true; } return false; };
    try {
      srv.frames.length = 0;
      const sockets = srv.sockets;
      await login(c.page);
      await until(async () => srv.sockets === sockets + 1 && !(await dialogs(c.page)).includes("RetryMsg"));
      srv.onMessage = null;
      assert.ok((await dialogs(c.page)).includes("Login"));
      assert.equal(await c.page.evaluate(() => window.adminTest.state.sessionID), "");
      assert.ok(!srv.inbound().some((f) => f.Command === "AdminReconnect"));
      // the dialog works again on the new connection
      await login(c.page);
      await loggedIn(c.page);
    } catch (e) {
      srv.onMessage = null;
      throw e;
    } finally { await c.close(); }
  });

  test("AdminLogout with a Message shows it, and no reconnect follows", async () => {
    const c = await openConsole(srv);
    try {
      await login(c.page);
      await loggedIn(c.page);
      const b = await openConsole(srv);
      try {
        await login(b.page);
        await loggedIn(b.page);
        const text = "Your session has been terminated. Another user with this ID (Administrator) has logged in from another location.";
        await until(async () => (await dialogText(c.page)).some((d) => d.text === text));
        const sockets = srv.sockets;
        assert.deepEqual((await retries(c.page)).timers, []);  // no close scheduled a retry
        await c.page.waitForTimeout(2500);
        assert.equal(srv.sockets, sockets);
        assert.equal(await c.page.isVisible("#AdminConsole"), false);
        assert.equal(await c.page.evaluate(() => window.adminTest.state.quit), true);
      } finally { await b.close(); }
    } finally { await c.close(); }
  });

  test("a console the server ends: after the message's OK the page says so, names nobody in its title, and offers the login again", async () => {
    const c = await openConsole(srv);
    try {
      await login(c.page);
      await loggedIn(c.page);
      assert.match(await c.page.title(), /Logged in as Administrator$/);
      const text = "Your session has been terminated by Someone";
      srv.push({ Command: "AdminLogout", Message: text });
      await until(async () => (await dialogText(c.page)).some((d) => d.text === text));
      await c.page.click(".dlg.msgbox button");
      await c.page.waitForSelector("#SessionEnded", { state: "visible" });
      assert.equal(await c.page.isVisible("#AdminConsole"), false);
      assert.deepEqual(await c.page.$$eval("#SessionEnded p", (p) => p.map((x) => x.textContent)), ["Your session has ended.", text]);
      assert.equal(await c.page.title(), "Dorvik Admin");
      assert.equal(await c.page.textContent("#ConsoleTitle"), "Dorvik Admin Console");
      await shot(c.page, "session-ended");
      await c.page.click("#LoginAgain");
      await c.page.waitForSelector("#Login", { state: "visible" });
      await login(c.page);
      await loggedIn(c.page);
      assert.equal(await c.page.isVisible("#SessionEnded"), false);
      assert.match(await c.page.title(), /Logged in as Administrator$/);
      assert.deepEqual(c.errors, []);
    } finally { await c.close(); }
  });

  test("mobile (touch, Android): the two buttons, short tab captions, 32-pixel toolbars", async () => {
    const c = await openConsole(srv, { touch: true, userAgent: ANDROID, viewport: { width: 960, height: 540 }, noWait: true });
    try {
      await c.page.waitForSelector("#AndroidChoice", { state: "visible" });
      assert.deepEqual(await c.page.$$eval("#AndroidChoice button", (b) => b.map((x) => x.textContent)), ["Fullscreen Mode", "Regular Mode"]);
      await c.page.click('[data-choice="regular"]');
      await c.page.waitForSelector("#Login", { state: "visible" });
      await loginLoaded(c.page);
      assert.deepEqual(await c.page.$$eval("#TabBar .tab", (t) => t.map((x) => x.textContent)),
        ["System", "Ring: 2", "Trny: 1", "Acct: 3", "Conn: 1/0", "Logs: 1", "Lang"]);
      assert.equal(await c.page.$eval('.toolbar[data-toolbar="System"]', (e) => e.getBoundingClientRect().height), 32);
      assert.equal(await c.page.$eval('.toolbar[data-toolbar="System"] .tool', (e) => e.getBoundingClientRect().height), 22);
      assert.equal(await c.page.isVisible("#ConsoleTitle"), false);
      await shot(c.page, "main-mobile");
    } finally { await c.close(); }
  });
});

describe("admin console, refused origin", () => {
  test("close code 4000 before login: \"ERR Same-origin policy violation\" in the debugger, no new socket within 15 s", async () => {
    const srv = await startAdminServer({ upgradeClose: 4000 });
    const c = await openConsole(srv, { noWait: true });
    try {
      await c.page.waitForSelector("#DebugLog", { state: "visible" });
      await until(async () => / ERR Same-origin policy violation/.test(await c.page.textContent("#DebugText")));
      assert.deepEqual((await retries(c.page)).timers, []);  // its close scheduled no retry
      const n = srv.sockets;
      await c.page.waitForTimeout(15000);
      assert.equal(srv.sockets, n);
      assert.equal(n, 1);
    } finally { await c.close(); await srv.close(); }
  });
});

describe("admin console grids", () => {
  let srv, c;
  before(async () => {
    srv = await startAdminServer({ password: "pw" });
    c = await openConsole(srv);
    await loginLoaded(c.page);
  });
  after(async () => { await c.close(); await srv.close(); });
  const rowsIn = (box) => c.page.$$eval(`#${box} .grid-row`, (rs) => rs.filter((r) => r.style.display !== "none")
    .sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10))
    .map((r) => ({ cells: Array.from(r.children).map((x) => x.textContent), color: r.style.color, cls: r.className, html: r.innerHTML })));

  test("the settings grid from the real settings list: bold headers, indented rows, red manager-only rows, the help line; Edit on a header and a double click", async () => {
    const rows = await rowsIn("SystemContent");
    assert.deepEqual(rows[0].cells, ["Site Information", ""]);
    assert.match(rows[0].cls, /bold/);
    assert.match(rows[1].cls, /indent/);
    const mgr = rows.findIndex((r) => r.cells[0] === "Manager Settings");
    assert.deepEqual(rows[mgr - 1].cells, ["", ""]);
    assert.equal(rows[mgr + 1].color, "red");
    await c.page.locator("#SystemContent .grid-row").nth(0).click();
    await c.page.click('.toolbar[data-toolbar="System"] [data-tool="Edit"]');
    await until(async () => (await dialogText(c.page)).some((d) => d.text === "No property selected for edit"));
    await c.page.click(".dlg.msgbox button");
    const site = c.page.locator("#SystemContent .grid-row", { hasText: "Site password POST" });
    await site.click();
    assert.equal(await c.page.textContent("#SettingsHelp"), "Site password POST (API: SitePasswordPOST) - The site-password form uses POST instead of GET.");
    // (two clicks of their own can land more than the double-click time apart
    // on a loaded machine; either pair of the three is a double click)
    await doubleClick(site);
    await until(async () => srv.inbound().some((f) => f.Command === "SystemEditRequest" && f.Key === "SitePasswordPOST"));
    await shot(c.page, "tab-system");
  });

  test("Start shows \"Starting...\" in red until the next StatusUpdate", async () => {
    await c.page.click('.toolbar[data-toolbar="System"] [data-tool="Start"]');
    assert.equal(await c.page.textContent("#SystemStatus"), "Starting...");
    assert.equal(await c.page.$eval("#SystemStatus", (e) => getComputedStyle(e).color), "rgb(255, 0, 0)");
    await until(async () => srv.inbound().some((f) => f.Command === "ServerStart"));
    srv.push(Object.assign({ Command: "StatusUpdate" }, srv.init.StatusUpdate));
    await until(async () => (await c.page.textContent("#SystemStatus")) === "Online");
  });

  test("a setting the profile may not read shows \"(not authorized)\" in red", async () => {
    await c.page.click('#TabBar [data-tab="System"]');
    const init = Object.assign({ Command: "SystemInit" }, srv.init.SystemInit), at = init.Key.indexOf("SitePassword");
    init.Rights = init.Rights.slice();
    init.Rights[at] = "No";
    srv.push(init);
    await until(async () => (await rowsIn("SystemContent")).some((r) => r.cells[0] === init.Desc[at] && r.cells[1] === "(not authorized)" && r.color === "red"));
    srv.push(Object.assign({ Command: "SystemInit" }, srv.init.SystemInit));
    await until(async () => (await rowsIn("SystemContent")).some((r) => r.cells[0] === init.Desc[at] && r.cells[1] !== "(not authorized)"));
  });

  test("10,001 log lines keep 10,000; the grid follows the end unless paused and catches up when unticked; Clear empties this console's log", async () => {
    await c.page.click('#TabBar [data-tab="Logs"]');
    await c.page.evaluate(() => {
      const lines = Array.from({ length: 10000 }, (_, i) => "2026-01-01 10:00:00|Admin|line " + i);
      window.adminTest.receive(JSON.stringify({ Command: "EventLogInit", Count: lines.length, Log: lines }));
      window.adminTest.receive(JSON.stringify({ Command: "EventLogAdd", Log: "2026-01-01 10:00:01|Admin|line 10000" }));
    });
    assert.equal(await c.page.evaluate(() => window.adminTest.stores().eventLog.count()), 10000);
    await until(async () => (await c.page.textContent("#EventLogBox .log-title")) === "Event Log: 10000");
    await until(async () => (await rowsIn("EventLogBox")).some((r) => r.cells[2] === "line 10000"));
    await c.page.check("#EventLogBox .log-pause");
    srv.push({ Command: "EventLogAdd", Log: "2026-01-01 10:00:02|Admin|" + XSS });
    await c.page.waitForTimeout(400);
    assert.ok(!(await rowsIn("EventLogBox")).some((r) => r.cells[2] === XSS));
    await c.page.uncheck("#EventLogBox .log-pause");
    await until(async () => (await rowsIn("EventLogBox")).some((r) => r.cells[2] === XSS && !r.html.includes("<img")));
    await shot(c.page, "tab-logs");
    await c.page.click("#EventLogBox .log-clear");
    await until(async () => (await c.page.textContent("#EventLogBox .log-title")) === "Event Log: 0");
    assert.equal(await c.page.evaluate(() => window.__x), undefined);
  });

  test("a log grid filled while another tab showed is at its newest line when the Logs tab is shown", async () => {
    await c.page.click('#TabBar [data-tab="System"]');
    await c.page.evaluate(() => {
      const lines = Array.from({ length: 500 }, (_, i) => "2026-01-01 10:00:00|Admin|hidden " + i);
      window.adminTest.receive(JSON.stringify({ Command: "EventLogInit", Count: lines.length, Log: lines }));
    });
    await c.page.click('#TabBar [data-tab="Logs"]');
    await until(async () => (await rowsIn("EventLogBox")).some((r) => r.cells[2] === "hidden 499"));
    assert.ok(await c.page.$eval("#EventLogBox .grid-body", (b) => b.scrollTop > 0));
  });

  test("connections: a player named as markup shows as text; the captions count the rows", async () => {
    await c.page.click('#TabBar [data-tab="Conn"]');
    srv.push({ Command: "ConnectionsUpdate", ID: "P-00000009", Action: "Add",
      Values: ["P-00000009", "Lobby", XSS, "0", "PC", "127.0.0.1", "", "t", "t", "t", "1", "2"] });
    await until(async () => (await rowsIn("ConnPlayersContent")).some((r) => r.cells[2] === XSS));
    assert.equal(await c.page.textContent('#ConnSubTabs [data-sub="Players"]'), "Players: 2");
    await shot(c.page, "tab-connections");
    await c.page.waitForTimeout(200);
    assert.equal(await c.page.evaluate(() => window.__x), undefined);
  });

  test("connections buttons: Search, Message, Terminate, Blacklist and Debug frames; the self-checks and an empty search send nothing", async () => {
    await c.page.click('#TabBar [data-tab="Conn"]');
    await c.page.click('#ConnSubTabs [data-sub="Players"]');
    const sent = async (command, from) => until(async () => srv.inbound().slice(from).find((f) => f.Command === command));
    const pick = (f, keys) => Object.fromEntries(keys.map((k) => [k, f[k]]));
    const tool = (bar, name) => c.page.click(`.toolbar[data-toolbar="${bar}"] [data-tool="${name}"]`);
    await c.page.click('#ConnPlayersContent .grid-row:has-text("alice")');
    let from = srv.inbound().length;
    await tool("ConnPlayers", "Search");
    assert.equal(await c.page.inputValue("#ConnSearch .query-text"), "alice");
    await c.page.click('#ConnSearch button:has-text("OK")');
    assert.deepEqual(pick(await sent("ConnectionsSearch", from), ["Player"]), { Player: "alice" });
    from = srv.inbound().length;
    await tool("ConnPlayers", "Search");
    await c.page.fill("#ConnSearch .query-text", "  ");
    await c.page.click('#ConnSearch button:has-text("OK")');
    await tool("ConnPlayers", "Message");
    assert.equal(await c.page.textContent("#ConnMessage .msg-text p"), "Connections selected: 1");
    assert.equal(srv.inbound().length, from);
    await c.page.fill("#ConnMessageText", "hello <b>there</b>");
    await shot(c.page, "conn-message");
    await c.page.click('#ConnMessage button:has-text("OK")');
    assert.deepEqual(pick(await sent("ConnectionsMessage", from), ["Message", "Connections"]),
      { Message: "hello <b>there</b>", Connections: ["P-00000001"] });
    from = srv.inbound().length;
    await tool("ConnPlayers", "Terminate");
    await until(async () => (await dialogText(c.page)).some((d) => d.title === "Confirm" && d.text === "Terminate 1 selected connection?"));
    await c.page.click('.dlg.msgbox:has-text("Terminate 1 selected connection?") button:has-text("OK")');
    assert.deepEqual(pick(await sent("ConnectionsTerminate", from), ["Connections"]), { Connections: ["P-00000001"] });
    await tool("ConnPlayers", "Blacklist");
    await c.page.click('#ConnectionBlacklist button:has-text("Add selected")');
    await until(async () => (await dialogText(c.page)).some((d) => d.text === "You must check at least one blacklist parameter"));
    assert.equal(srv.inbound().length, from + 1);
    await c.page.click('.dlg.msgbox:has-text("You must check at least one blacklist parameter") button');
    await c.page.check('#ConnectionBlacklist [data-bl="IP"]');
    await c.page.check('#ConnectionBlacklist [data-bl="PC"]');
    await c.page.check('#ConnectionBlacklist input[value="All"]');
    await c.page.fill("#ConnBLNote", XSS);
    await shot(c.page, "conn-blacklist");
    await c.page.click('#ConnectionBlacklist button:has-text("Add selected")');
    assert.deepEqual(pick(await sent("BlacklistAction", from), ["Action", "IDs", "Player", "IP", "PC", "Match", "Note"]),
      { Action: "AddConnections", IDs: ["P-00000001"], Player: "No", IP: "Yes", PC: "Yes", Match: "All", Note: XSS });
    // then the blacklist opens
    await until(async () => (await dialogs(c.page)).includes("Blacklist"));
    await c.page.click("#Blacklist .bl-close");
    await tool("ConnPlayers", "Debug");
    assert.deepEqual(pick(await sent("ConnectionsDebug", from), ["Connection"]), { Connection: "P-00000001" });
    srv.push({ Command: "ConnectionsDebug", ID: "P-00000001", Info: [XSS, "Table: Table 1"] });
    await until(async () => (await dialogText(c.page)).some((d) => d.title === "Debug info for SessionID P-00000001"));
    const debug = (await dialogText(c.page)).find((d) => d.title === "Debug info for SessionID P-00000001");
    assert.equal(debug.text, XSS + "\nTable: Table 1");
    assert.deepEqual(debug.buttons, ["OK", "Save"]);
    await shot(c.page, "conn-debug");
    await c.page.click('.dlg.player-debug button:has-text("OK")');
    // one's own admin session
    const own = await c.page.evaluate(() => window.adminTest.state.sessionID);
    srv.push({ Command: "AdminConnectionsUpdate", ID: own, Action: "Add", Values: [own, "Administrator", "127.0.0.1", "", "t", "t", "t"] });
    await c.page.click('#ConnSubTabs [data-sub="Admins"]');
    await c.page.click(`#ConnAdminsContent .grid-row:has-text("${own}")`);
    from = srv.inbound().length;
    for (const [name, text] of [["Message", "Cannot send a message to yourself"], ["Terminate", "Cannot terminate your own connection"]]) {
      await tool("ConnAdmins", name);
      await until(async () => (await dialogText(c.page)).some((d) => d.text === text));
      await c.page.click(`.dlg.msgbox:has-text("${text}") button`);
    }
    assert.equal(srv.inbound().length, from);
    await c.page.click('#ConnSubTabs [data-sub="Players"]');
    assert.equal(await c.page.evaluate(() => window.__x), undefined);
  });

  test("Show Threads, Vacuum Databases and File Download: names as text, the pre-check sends nothing", async () => {
    await c.page.click('#TabBar [data-tab="System"]');
    srv.push({ Command: "SystemThreads", Count: 3, ID: ["7", "8", "9"], Name: ["DV_Log", XSS, "DV_GUI"] });
    await until(async () => (await dialogs(c.page)).includes("SystemThreads"));
    assert.equal(await c.page.textContent("#SystemThreads .threads-count"), "Server Threads: 3");
    assert.deepEqual(await c.page.$$eval("#SystemThreads .threads p", (ps) => ps.map((p) => p.textContent)), ["8" + XSS, "9DV_GUI", "7DV_Log"]);
    await shot(c.page, "threads");
    await c.page.click('#SystemThreads button:has-text("OK")');
    const before = srv.inbound().length;
    await c.page.click('.toolbar[data-toolbar="System"] [data-tool="Help"]');
    await c.page.click('[data-help="Vacuum"]');
    await c.page.click('#VacuumDatabases button:has-text("OK")');
    await until(async () => (await dialogText(c.page)).some((d) => d.text === "No databases selected"));
    assert.equal(srv.inbound().length, before);
    await c.page.click('.dlg.msgbox:has-text("No databases selected") button');
    await c.page.check('#VacuumDatabases [data-db="System.db"]');
    await shot(c.page, "vacuum");
    await c.page.click('#VacuumDatabases button:has-text("OK")');
    await until(async () => srv.inbound().some((f) => f.Command === "VacuumDatabases" && f.Databases.join() === "System.db"));
    srv.push({ Command: "SystemBrowseDownload", HRef: "AdminDownload?Key=0123456789ABCDEF0123", Name: XSS });
    await until(async () => (await dialogs(c.page)).includes("SystemDownload"));
    const link = await c.page.$eval("#SystemDownload .download-link", (a) => [a.getAttribute("href"), a.getAttribute("download"), a.innerHTML]);
    assert.deepEqual(link, ["AdminDownload?Key=0123456789ABCDEF0123", XSS, "<u>Click here</u> to download &lt;img src=x onerror=window.__x=1&gt;"]);
    await shot(c.page, "download");
    await c.page.click("#SystemDownload button");
    assert.equal(await c.page.evaluate(() => window.__x), undefined);
  });

  test("accounts: sorted by Player, Online rows red, a header click sorts and a second reverses", async () => {
    await c.page.click('#TabBar [data-tab="Acct"]');
    let rows = await rowsIn("AcctContent");
    assert.deepEqual(rows.map((r) => r.cells[0]), ["alice", "bob", "carol"]);
    assert.equal(rows[0].color, "red");
    await c.page.click("#AcctContent .grid-hcell >> text=Player");
    rows = await rowsIn("AcctContent");
    assert.deepEqual(rows.map((r) => r.cells[0]), ["carol", "bob", "alice"]);
    assert.equal(await c.page.textContent("#AcctContent .grid-hcell >> nth=0"), "Player \u25BC");
    await shot(c.page, "tab-accounts");
  });
});

// Where each shown cell of a grid stands against its column (the view's own
// column lefts and widths): the cell's box, and its text inside the padding
// on the column's side; the texts read left to right in the columns' order.
// Returns what is out of place.
function cellsOutOfPlace(page, box, view) {
  return page.evaluate(([box, name]) => {
    const v = window.adminTest.views[name], cols = v.model.columns, bad = [];
    const b0 = document.querySelector(`#${box} .grid-body`), c0 = cols.findIndex((c, i) => v.colLeft[i] + v.colWidths[i] > b0.scrollLeft);
    for (const row of document.querySelectorAll(`#${box} .grid-row`)) {
      if (row.style.display === "none") continue;
      const x0 = row.getBoundingClientRect().left;
      let lastText = -1e9;
      Array.from(row.children).forEach((cell, k) => {
        const i = c0 + k, at = cell.getBoundingClientRect(), range = document.createRange();
        range.selectNodeContents(cell);
        const t = range.getBoundingClientRect(), cs = getComputedStyle(cell), text = cell.textContent;
        const l = x0 + v.colLeft[i], r = l + v.colWidths[i], pl = parseFloat(cs.paddingLeft);
        const clipped = cs.overflowX !== "visible";
        const off = (x, y) => Math.abs(x - y) > 0.5;
        if (off(at.left, l) || off(at.right, r)) bad.push({ text, why: "box", at: [at.left - x0, at.right - x0], col: [l - x0, r - x0] });
        else if (text && !clipped && cols[i].right && off(t.right, r - 4)) bad.push({ text, why: "not right-aligned", right: t.right - x0 });
        else if (text && !clipped && !cols[i].right && /^[\x20-\x7e]*$/.test(text) && off(t.left, l + pl)) bad.push({ text, why: "not left-aligned", left: t.left - x0 });
        else if (text && !clipped && (t.left < l + 3.5 || t.right > r - 3.5)) bad.push({ text, why: "outside", at: [t.left - x0, t.right - x0] });
        if (text && t.left < lastText) bad.push({ text, why: "order" });
        if (text) lastText = t.left;
      });
    }
    return bad;
  }, [box, view]);
}

describe("admin console grid cells", () => {
  // texts the line would collapse or reorder, other scripts, a text too wide
  // for its column, and plain ones, in columns of both alignments
  const texts = ["Ann Smith", "Ωμέγα Δέλτα", "שלום עולם", "日本語の名前", "  two  spaces ", "tab\there", "W".repeat(40), "", "x", "a-b.c@d.example",
    "مرحبا", "Straße fiﬁ", "AVAWAY Te", "1234567.89", "co\u00adop \u00a0x"];
  const t = loadedConsole((srv) => {
    const rows = Array.from({ length: 60 }, (_, n) => {
      const r = {};
      fx.accountColumns.forEach((c, k) => { r[c.field] = c.number ? String((n * 7919 + k * 31) % 100000) : texts[(n + k) % texts.length]; });
      r.Player = "player" + n;
      r.Online = n % 3 ? "No" : "Yes";
      return r;
    });
    srv.init.AccountsInit = fx.gridInit("AccountsInit", fx.accountColumns, rows, ["", "", "", "", ""]);
  });

  test("every cell stands at its column, its text on the column's side, in the columns' order: the accounts grid scrolled both ways, and the settings grid's bold and indented rows", async () => {
    const page = t.c.page;
    await page.click('#TabBar [data-tab="Acct"]');
    const scroll = (top, left) => page.evaluate(([top, left]) => new Promise((r) => {
      window.adminTest.views.accounts.scrollTo(top, left);
      // (the rows above and below the view are drawn once the page is idle)
      requestAnimationFrame(() => requestIdleCallback(() => r(), { timeout: 2000 }));
    }), [top, left]);
    for (const [top, left] of [[0, 0], [400, 0], [0, 1250], [1000, 3333]]) {
      await scroll(top, left);
      assert.deepEqual(await cellsOutOfPlace(page, "AcctContent", "accounts"), [], `scrolled to ${top}, ${left}`);
    }
    // a text too wide for its column is clipped, and its cell keeps the whole text
    const cells = await page.$$eval("#AcctContent .grid-row:not([style*=none]) .grid-cell", (cs) => cs.map((c) => [c.textContent, getComputedStyle(c).overflowX !== "visible"]));
    const wide = cells.filter(([x]) => x === "W".repeat(40));
    assert.ok(wide.length > 0 && wide.every(([, clipped]) => clipped), JSON.stringify(wide));
    assert.ok(cells.some(([x, clipped]) => x === "Ann Smith" && !clipped));
    await page.click('#TabBar [data-tab="System"]');
    assert.deepEqual(await cellsOutOfPlace(page, "SystemContent", "settings"), []);
  });
});

// A suite's own scripted server and console, logged in with the lists loaded:
// t.srv and t.c once the suite runs; setup(srv) runs before the page opens.
function loadedConsole(setup) {
  const t = {};
  before(async () => {
    t.srv = await startAdminServer({ password: "pw" });
    if (setup) setup(t.srv);
    t.c = await openConsole(t.srv);
    await loginLoaded(t.c.page);
  });
  after(async () => { await t.c.close(); await t.srv.close(); });
  return t;
}

// The file browser's listing in the shape DVService sends (paths end with "/",
// the root entry "\\", the parent "..").
function browseReply(m, path, select, entries) {
  return { Command: "SystemBrowse", Title: m.Title, Path: path, Select: select, Type: m.Type, Count: entries.length,
    Name: entries.map((e) => e[0]), Size: entries.map((e) => e[1]), Date: entries.map((e) => e[2] ?? "") };
}

describe("admin console file browser", () => {
  const listing = [["\\", "<root>"], ["..", "<parent>"], ["Logs", "<folder>"], [XSS, "120", "2026-01-02 03:04"],
    ["notes.txt", "5", "2026-01-02 03:05"]];
  const t = loadedConsole((srv) => {
    srv.onMessage = (s, m) => {
      if (m.Command === "SystemBrowseStart") { srv.push(browseReply(m, "/data/", "", listing), s.id); return true; }
      if (m.Command === "SystemEditBrowse") { srv.push(browseReply(m, "/data/" + m.Name + "/", "..", [["..", "<parent>"]]), s.id); return true; }
      return false;
    };
  });
  const sentLast = (name) => t.srv.inbound().filter((f) => f.Command === name).pop();
  const rows = () => t.c.page.$$eval("#SystemEditBrowse .browse-row", (rs) => rs.map((r) => ({
    cells: Array.from(r.children).map((x) => x.textContent), icon: r.querySelector(".b-name").className.replace("b-name", "").trim() })));
  const dblclick = (text) => doubleClick(t.c.page.locator("#SystemEditBrowse .browse-row", { hasText: text }).first());

  test("Data Folder: the listing with drive and folder icons, names as text, a double click on a folder browses into it, the download link", async () => {
    await t.c.page.click('.toolbar[data-toolbar="System"] [data-tool="Help"]');
    await t.c.page.click('[data-help="DataFolder"]');
    await until(async () => (await dialogs(t.c.page)).includes("SystemEditBrowse"));
    const start = sentLast("SystemBrowseStart");
    assert.deepEqual([start.Title, start.Type, start.Path], ["Data Folder", "DataFolder", ""]);
    assert.equal(await t.c.page.textContent("#SystemEditBrowse .dlg-title"), "Browse");
    assert.equal(await t.c.page.textContent("#SystemEditBrowse .browse-path"), "/data/");
    assert.deepEqual(await rows(), [
      { cells: ["\\", "", ""], icon: "icon-folder" }, { cells: ["..", "", ""], icon: "icon-folder" },
      { cells: ["Logs", "", ""], icon: "icon-folder" }, { cells: [XSS, "120", "2026-01-02 03:04"], icon: "" },
      { cells: ["notes.txt", "5", "2026-01-02 03:05"], icon: "" }]);
    assert.ok(await t.c.page.isHidden("#SystemEditBrowse .browse-overwrite-line"));
    assert.ok(await t.c.page.isEnabled("#SystemEditBrowse .browse-name"));
    await shot(t.c.page, "file-browser");
    // the download arrow for the selected file, then its link
    await t.c.page.locator("#SystemEditBrowse .browse-row", { hasText: "onerror" }).click();
    assert.equal(await t.c.page.inputValue("#SystemEditBrowse .browse-name"), XSS);
    await t.c.page.click("#SystemEditBrowse .browse-download");
    await until(async () => sentLast("SystemBrowseDownload"));
    assert.deepEqual([sentLast("SystemBrowseDownload").Path, sentLast("SystemBrowseDownload").Name], ["/data/", XSS]);
    await t.c.page.waitForTimeout(600);
    // into a folder, and the drive list's drive icon
    await dblclick("Logs");
    await until(async () => sentLast("SystemEditBrowse"));
    const into = sentLast("SystemEditBrowse");
    assert.deepEqual([into.Title, into.Type, into.Path, into.Name], ["Data Folder", "DataFolder", "/data/", "Logs"]);
    await until(async () => (await t.c.page.textContent("#SystemEditBrowse .browse-path")) === "/data/Logs/");
    t.srv.push({ Command: "SystemBrowse", Title: "Data Folder", Path: "", Select: "/", Type: "DataFolder", Count: 1, Name: ["/"],
      Size: ["<drive>"], Date: [""] });
    await until(async () => (await rows()).length === 1 && (await rows())[0].icon === "icon-drive");
    assert.equal(await t.c.page.getAttribute("#SystemEditBrowse .browse-row", "class"), "browse-row nav sel");
    // OK of a browse-only Type closes the browser and sends nothing
    const before = t.srv.inbound().length;
    await t.c.page.click("#SystemEditBrowse .browse-ok");
    assert.ok(!(await dialogs(t.c.page)).includes("SystemEditBrowse"));
    assert.equal(t.srv.inbound().length, before);
    assert.equal(await t.c.page.evaluate(() => window.__x), undefined);
  });

  test("RingExport: \"Allow overwrite\" shows, OK sends RingGamesExport with the shown path + the name and Overwrite \"Yes\"; a double click on a file completes an import", async () => {
    await t.c.page.evaluate(() => window.adminTest.browseOpen("Export Ring Games", "RingExport", "", { tables: ["Table 1", "Table 2"] }));
    await until(async () => (await dialogs(t.c.page)).includes("SystemEditBrowse"));
    assert.ok(await t.c.page.isVisible("#SystemEditBrowse .browse-overwrite-line"));
    await t.c.page.fill("#SystemEditBrowse .browse-name", "rings.txt");
    await t.c.page.check("#SystemEditBrowse .browse-overwrite");
    await t.c.page.click("#SystemEditBrowse .browse-ok");
    await until(async () => sentLast("RingGamesExport"));
    const ex = sentLast("RingGamesExport");
    assert.deepEqual([ex.File, ex.Tables, ex.Overwrite], ["/data/rings.txt", ["Table 1", "Table 2"], "Yes"]);
    assert.ok(!(await dialogs(t.c.page)).includes("SystemEditBrowse"));
    await t.c.page.evaluate(() => window.adminTest.browseOpen("Import Ring Games", "RingImport", ""));
    await until(async () => (await dialogs(t.c.page)).includes("SystemEditBrowse"));
    assert.ok(await t.c.page.isHidden("#SystemEditBrowse .browse-overwrite-line"));
    await dblclick("notes.txt");
    await until(async () => sentLast("RingGamesImport"));
    assert.equal(sentLast("RingGamesImport").File, "/data/notes.txt");
  });

  test("Folder: the name field is disabled, the selected folder completes the setting's SystemEdit", async () => {
    await t.c.page.evaluate(() => window.adminTest.browseOpen("Browse", "Folder", "/data/", { key: "BackupFolder" }));
    await until(async () => (await dialogs(t.c.page)).includes("SystemEditBrowse"));
    assert.ok(await t.c.page.isDisabled("#SystemEditBrowse .browse-name"));
    await t.c.page.locator("#SystemEditBrowse .browse-row", { hasText: "Logs" }).click();
    await t.c.page.click("#SystemEditBrowse .browse-ok");
    await until(async () => sentLast("SystemEdit"));
    assert.deepEqual([sentLast("SystemEdit").Key, sentLast("SystemEdit").Value], ["BackupFolder", "/data/Logs"]);
  });
});

describe("admin console blacklist", () => {
  const t = loadedConsole();
  const rows = () => t.c.page.$$eval("#Blacklist .bl-row", (rs) => rs.map((r) => Array.from(r.children).map((x) => x.textContent)));
  const lastAction = () => t.srv.inbound().filter((f) => f.Command === "BlacklistAction").pop();
  const pick = (f, keys) => Object.fromEntries(keys.map((k) => [k, f[k]]));

  test("View blacklist, BlacklistUpdate rows as text, Add with its pre-check, Edit, Remove after the confirmation", async () => {
    await t.c.page.click('#TabBar [data-tab="Conn"]');
    await t.c.page.click('#ConnPlayersContent .grid-row:has-text("alice")');
    await t.c.page.click('.toolbar[data-toolbar="ConnPlayers"] [data-tool="Blacklist"]');
    await t.c.page.click('#ConnectionBlacklist button:has-text("View blacklist")');
    await until(async () => (await dialogs(t.c.page)).includes("Blacklist"));
    assert.equal(await t.c.page.textContent("#Blacklist .dlg-title"), "Player Blacklist");
    assert.equal(await t.c.page.textContent("#Blacklist .bl-count"), "Player Blacklist: 1");
    assert.deepEqual(await rows(), [["1", "2026-01-01 10:00", "mallory", "", "", "Any", "spam"]]);
    t.srv.push({ Command: "BlacklistUpdate", ID: "00000002", Action: "Add", Date: "2026-01-02 11:00", Player: XSS, IP: "10.0.0.1",
      PC: "", Match: "Any", Note: XSS });
    await until(async () => (await rows()).length === 2);
    assert.deepEqual((await rows())[1], ["00000002", "2026-01-02 11:00", XSS, "10.0.0.1", "", "Any", XSS]);
    assert.equal(await t.c.page.textContent("#Blacklist .bl-count"), "Player Blacklist: 2");
    await shot(t.c.page, "blacklist");
    // Add: a checked but blank criterion does not count
    const from = t.srv.inbound().length;
    await t.c.page.click("#Blacklist .bl-add");
    assert.equal(await t.c.page.textContent("#BlacklistAdd .dlg-title"), "Add to Blacklist");
    assert.match(await t.c.page.inputValue("#BlacklistAdd .bl-date"), /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
    await t.c.page.check('#BlacklistAdd [data-blc="Player"]');
    await t.c.page.fill('#BlacklistAdd [data-blv="Player"]', "  ");
    await t.c.page.click("#BlacklistAdd .bl-ok");
    await until(async () => (await dialogText(t.c.page)).some((d) => d.text === "You must enter at least one blacklist parameter"));
    assert.equal(t.srv.inbound().length, from);
    await t.c.page.click('.dlg.msgbox:has-text("You must enter at least one blacklist parameter") button');
    await t.c.page.fill('#BlacklistAdd [data-blv="Player"]', "eve");
    await t.c.page.check('#BlacklistAdd [data-blc="IP"]');
    await t.c.page.check('#BlacklistAdd input[value="All"]');
    await t.c.page.fill("#BlacklistAdd .bl-date", "2026-02-03 04:05");
    await t.c.page.fill("#BlacklistAdd .bl-note", "a note");
    await shot(t.c.page, "blacklist-add");
    await t.c.page.click("#BlacklistAdd .bl-ok");
    await until(async () => t.srv.inbound().length > from);
    assert.deepEqual(pick(lastAction(), ["Action", "Player", "IP", "PC", "Date", "Match", "Note"]),
      { Action: "Add", Player: "eve", IP: "", PC: "", Date: "2026-02-03 04:05", Match: "All", Note: "a note" });
    // Edit the selected entry
    await t.c.page.click('#Blacklist .bl-row:has-text("mallory")');
    await t.c.page.click("#Blacklist .bl-edit");
    assert.equal(await t.c.page.textContent("#BlacklistAdd .dlg-title"), "Edit Blacklist");
    assert.equal(await t.c.page.inputValue('#BlacklistAdd [data-blv="Player"]'), "mallory");
    await t.c.page.fill("#BlacklistAdd .bl-note", "still spam");
    await t.c.page.click("#BlacklistAdd .bl-ok");
    await until(async () => lastAction().Action === "Edit");
    assert.deepEqual(pick(lastAction(), ["BLID", "Player", "IP", "PC", "Date", "Match", "Note"]),
      { BLID: "1", Player: "mallory", IP: "", PC: "", Date: "2026-01-01 10:00", Match: "Any", Note: "still spam" });
    // Remove two after the confirmation
    await t.c.page.click('#Blacklist .bl-row:has-text("10.0.0.1")');
    await t.c.page.click("#Blacklist .bl-remove");
    await until(async () => (await dialogText(t.c.page)).some((d) => d.title === "Confirm" && d.text === "Remove 2 selected blacklist entries?"));
    await t.c.page.click('.dlg.msgbox:has-text("Remove 2 selected") button:has-text("OK")');
    await until(async () => lastAction().Action === "Remove");
    assert.deepEqual(lastAction().BLIDs, ["1", "00000002"]);
    t.srv.push({ Command: "BlacklistUpdate", ID: "00000002", Action: "Del" });
    await until(async () => (await rows()).length === 1);
    assert.equal(await t.c.page.textContent("#Blacklist .bl-count"), "Player Blacklist: 1");
    assert.equal(await t.c.page.evaluate(() => window.__x), undefined);
  });
});

describe("admin console Language tab", () => {
  const t = loadedConsole();
  const sent = (name) => t.srv.inbound().filter((f) => f.Command === name);
  const msgOk = async (text) => {
    await until(async () => (await dialogText(t.c.page)).some((d) => d.text === text))
      .catch(async (e) => { throw new Error(e.message + ": " + JSON.stringify((await dialogText(t.c.page)).map((d) => d.text))); });
    await t.c.page.click(`.dlg.msgbox:has-text(${JSON.stringify(text)}) button:has-text("OK")`);
  };
  const tool = (name) => t.c.page.click(`.toolbar[data-toolbar="Lang"] [data-tool="${name}"]`);
  const visibleRows = () => t.c.page.$$eval("#LangContent .grid-row", (rs) => rs.filter((r) => r.style.display !== "none")
    .sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10))
    .map((r) => ({ cells: Array.from(r.children).map((x) => x.textContent), cls: r.className })));

  test("the grid with category rows, inactive headers, LanguageUpdate as text; Edit, Copy, Delete and Export with their checks", async () => {
    await t.c.page.click('#TabBar [data-tab="Lang"]');
    let rows = await visibleRows();
    assert.equal(rows[0].cells[0], "Language Dialog");
    assert.match(rows[0].cls, /bold/);
    assert.deepEqual(rows[1].cells.slice(0, 2), ["Built-in language name", "Language"]);
    const heads = () => t.c.page.$$eval("#LangContent .grid-hcell", (hs) => hs.map((h) => h.textContent));
    assert.deepEqual(await heads(), ["Description", "Default", "Language 1 (inactive)", "Language 2 (inactive)",
      "Language 3 (inactive)", "Language 4 (inactive)", "Language 5 (inactive)"]);
    t.srv.push({ Command: "LanguageStatus", Enable: ["Yes", "Yes", "No", "No", "No", "No"] });
    await until(async () => (await heads())[2] === "Language 1");
    t.srv.push({ Command: "LanguageUpdate", Language: 2, Keys: ["LanguageTitle"], Values: [XSS] });
    await until(async () => (await visibleRows())[1].cells[3] === XSS);
    // Edit needs exactly one record
    let from = t.srv.inbound().length;
    await tool("Edit");
    await msgOk("No record selected");
    await t.c.page.click('#LangContent .grid-row:has-text("Built-in language name")');
    assert.match(await t.c.page.innerHTML("#LangHelp"), /^<b>Built-in language name<\/b> \(LanguageTitle\)/);
    await tool("Edit");
    await until(async () => (await dialogs(t.c.page)).includes("LanguageEdit"));
    assert.equal(await t.c.page.inputValue('#LanguageEdit .lang-v[data-n="2"]'), XSS);
    await t.c.page.fill('#LanguageEdit .lang-v[data-n="1"]', "Sprache");
    await shot(t.c.page, "language-edit");
    await t.c.page.click('#LanguageEdit button:has-text("OK")');
    await until(async () => sent("LanguageEdit").length === 1);
    assert.deepEqual(sent("LanguageEdit").map((f) => [f.Language, f.Key, f.Value]), [[1, "LanguageTitle", "Sprache"]]);
    // Copy: the target must differ; all items send ["*"]
    await tool("Copy");
    await t.c.page.selectOption("#LanguageCopy .lang-src", "1");
    await t.c.page.selectOption("#LanguageCopy .lang-dst", "1");
    await t.c.page.click('#LanguageCopy button:has-text("OK")');
    await msgOk("Target column must be different than source column");
    assert.equal(sent("LanguageCopy").length, 0);
    await t.c.page.selectOption("#LanguageCopy .lang-dst", "2");
    await t.c.page.check('#LanguageCopy input[value="all"]');
    await t.c.page.click('#LanguageCopy button:has-text("OK")');
    await until(async () => sent("LanguageCopy").length === 1);
    assert.deepEqual(sent("LanguageCopy").map((f) => [f.Source, f.Destination, f.Keys]), [[1, 2, ["*"]]]);
    // Delete: the selected item after its confirmation; all items asked and cancelled
    await tool("Delete");
    await t.c.page.click('#LanguageDelete button:has-text("OK")');
    await until(async () => (await dialogText(t.c.page)).some((d) => d.text === "Delete 1 selected item in Language 1 column?"));
    await t.c.page.click('.dlg.msgbox:has-text("Delete 1 selected item") button:has-text("OK")');
    await until(async () => sent("LanguageDelete").length === 1);
    assert.deepEqual(sent("LanguageDelete").map((f) => [f.Language, f.Keys]), [[1, ["LanguageTitle"]]]);
    await tool("Delete");
    await t.c.page.check('#LanguageDelete input[value="all"]');
    await t.c.page.selectOption("#LanguageDelete .lang-n", "4");
    await t.c.page.click('#LanguageDelete button:has-text("OK")');
    await until(async () => (await dialogText(t.c.page)).some((d) => d.text === "Delete all items in Language 4 column?"));
    await t.c.page.click('.dlg.msgbox:has-text("Delete all items") button:has-text("Cancel")');
    assert.equal(sent("LanguageDelete").length, 1);
    // Export: a language, then the browser with its Type
    await tool("Export");
    await t.c.page.selectOption("#LanguageExport .lang-n", "3");
    await t.c.page.click('#LanguageExport button:has-text("OK")');
    await until(async () => sent("SystemBrowseStart").length === 1);
    assert.deepEqual([sent("SystemBrowseStart")[0].Type, sent("SystemBrowseStart")[0].Path], ["LanguageExport3", ""]);
    assert.ok(t.srv.inbound().length > from);
    await shot(t.c.page, "tab-language");
    assert.equal(await t.c.page.evaluate(() => window.__x), undefined);
  });

  test("New Search, Search Again and \"not found\"; Validate selects the rows and reports them", async () => {
    await t.c.page.click('#TabBar [data-tab="Lang"]');
    const selected = () => t.c.page.evaluate(() => Array.from(document.querySelectorAll("#LangContent .grid-row.sel"))
      .filter((r) => r.style.display !== "none").map((r) => r.children[0].textContent));
    await tool("New Search");
    await t.c.page.fill("#LanguageSearch .lang-text", "BUILT-IN LANGUAGE");
    await t.c.page.click('#LanguageSearch button:has-text("OK")');
    await until(async () => (await selected()).join() === "Built-in language name");
    // the only match: the next search finds none after it
    await tool("Search Again");
    await msgOk("\"BUILT-IN LANGUAGE\" not found");
    await tool("New Search");
    await t.c.page.fill("#LanguageSearch .lang-text", "zz-nowhere");
    await t.c.page.click('#LanguageSearch button:has-text("OK")');
    await msgOk("\"zz-nowhere\" not found");
    // Validate: every Language 3 text is empty
    const texts = (await t.c.page.evaluate(() => window.adminTest.stores().language.count()));
    await tool("Validate");
    await t.c.page.check('#LanguageValidate input[name="LangCheck"][value="1"]');
    await t.c.page.selectOption("#LanguageValidate .lang-n", "3");
    await t.c.page.click('#LanguageValidate button:has-text("OK")');
    await msgOk(`Language 3 has ${texts} empty settings (now selected)`);
    assert.ok((await selected()).length > 10);
    await tool("Validate");
    await t.c.page.check('#LanguageValidate input[name="LangCheck"][value="2"]');
    await t.c.page.selectOption("#LanguageValidate .lang-n", "3");
    await t.c.page.click('#LanguageValidate button:has-text("OK")');
    // the texts whose default is empty equal an empty Language 3 text
    const equal = await t.c.page.evaluate(() => window.adminTest.stores().language.rows.filter((r) => r.Key && r.Values[0] === "").length);
    assert.ok(equal > 1);
    await msgOk(`Language 3 has ${equal} settings equal to the default value (now selected)`);
  });
});

describe("admin console tabs and dialogs on a desktop and a phone", () => {
  for (const [size, screen] of [["desktop", { viewport: { width: 1280, height: 800 } }], ["mobile", TOUCH_SCREEN]]) {
    test(`${size}: the System, Logs, Connections and Language tabs and each of their dialogs lie whole on the screen (screenshots)`, async () => {
      const srv = await startAdminServer({ password: "pw" });
      scriptAnswers(srv, { SystemBrowseStart: (m) => browseReply(m, "/data/", "", [["\\", "<root>"], ["..", "<parent>"], ["Logs", "<folder>"],
        ["notes.txt", "5", "2026-01-02 03:05"]]) });
      const c = await openConsole(srv, screen);
      const page = c.page;
      try {
        await loginLoaded(page);
        const press = (selector) => (screen.touch ? page.tap(selector) : page.click(selector));
        const tab = async (id, name) => {
          await press(`#TabBar [data-tab="${id}"]`);
          await shot(page, size + "-tab-" + name);
        };
        const tool = (bar, name) => page.click(`.toolbar[data-toolbar="${bar}"] [data-tool="${name}"]`);
        const fits = (name, open) => fitsScreen(page, name, open);
        const help = (item) => async () => { await tool("System", "Help"); await page.click(`[data-help="${item}"]`); };

        await tab("System", "system");
        await fits("help-menu", () => tool("System", "Help"));
        await fits("lobby-message", () => tool("System", "Message"));
        await fits("data-folder", help("DataFolder"));
        await fits("vacuum", help("Vacuum"));
        await fits("threads", async () => srv.push({ Command: "SystemThreads", Count: 2, ID: ["7", "9"], Name: ["DV_Log", "DV_GUI"] }));
        await fits("download", async () => srv.push({ Command: "SystemBrowseDownload", HRef: "AdminDownload?Key=0123456789ABCDEF0123", Name: "notes.txt" }));
        await tab("Logs", "logs");
        await tab("Conn", "connections");
        await page.click('#ConnPlayersContent .grid-row:has-text("alice")');
        await fits("conn-search", () => tool("ConnPlayers", "Search"));
        await fits("conn-message", () => tool("ConnPlayers", "Message"));
        await fits("conn-debug", async () => {
          await tool("ConnPlayers", "Debug");
          srv.push({ Command: "ConnectionsDebug", ID: "P-00000001", Info: ["Table: Table 1"] });
        });
        await fits("conn-blacklist", () => tool("ConnPlayers", "Blacklist"));
        const viewBlacklist = async () => { await tool("ConnPlayers", "Blacklist"); await page.click('#ConnectionBlacklist button:has-text("View blacklist")'); };
        await fits("blacklist", viewBlacklist);
        await fits("blacklist-add", async () => { await viewBlacklist(); await page.click("#Blacklist .bl-add"); });
        await page.evaluate(() => document.querySelector("#Blacklist .dlg-close").click());
        await press('#ConnSubTabs [data-sub="Admins"]');
        await shot(page, size + "-tab-connections-admins");
        await tab("Lang", "language");
        await page.click('#LangContent .grid-row:has-text("Built-in language name")');
        await fits("language-edit", () => tool("Lang", "Edit"));
        await fits("language-search", () => tool("Lang", "New Search"));
        await fits("language-validate", () => tool("Lang", "Validate"));
        await fits("language-copy", () => tool("Lang", "Copy"));
        await fits("language-delete", () => tool("Lang", "Delete"));
        await fits("language-export", () => tool("Lang", "Export"));
        await fits("language-import", () => tool("Lang", "Import"));
        assert.deepEqual(c.errors, []);
      } finally { await c.close(); await srv.close(); }
    });
  }
});
