// The AccountsInit figure of the admin console's performance scripts (a
// benchmark, not a test): from the frame's arrival to the drawn grid, in a
// Chromium that no driver is attached to while the frame arrives.
//
// An attached driver has the browser copy every WebSocket frame to it (its
// network domain reports frames with their text): for a 50 MB frame that is
// seconds of work before and after the console's handler that no user's
// browser does. That figure is reported too (accountsInitAttached*). (A
// bare DevTools client that only enables the network domain gets the 50 MB
// frame's text and costs the same; one with the page and runtime domains
// does not.)
//
// Arrival is the start of the task that receives the frame (the long task
// holding the message event); the grid is drawn when the task after the next
// animation frame runs. Three frames with the Accounts tab showing and the
// driver away; the median is reported with each phase of its frame; then one
// with the driver attached.
//
//   accountsInitFigures({ url, rows, password, arm(page), fire() })
// url: the console's page; rows: the accounts the store ends with; arm(page)
// runs while attached before each frame, fire() once the driver is away (the
// frame's push from a scripted server, or nothing when arm asked a real one).
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

// Marks on window.__acct: the message event, the end of JSON.parse, the
// store's start, the grid's start and end, the next animation frame and the
// task after it, and the long tasks with their starts.
export function accountsInitMarks() {
  window.adminTestHooks = true;
  const mark = (n) => { if (window.__acct) window.__acct.marks[n] = performance.timeOrigin + performance.now(); };
  window.__acctMark = mark;
  const Orig = window.WebSocket;
  window.WebSocket = function (url) {
    const ws = new Orig(url);
    ws.addEventListener("message", (e) => {
      if (typeof e.data !== "string" || !e.data.startsWith('{"Command":"AccountsInit"')) return;
      mark("event");
      window.__acct.chars = e.data.length;
      // runs after the console's own handler
      requestAnimationFrame(() => { mark("frame"); setTimeout(() => mark("shown"), 0); });
    });
    return ws;
  };
  window.WebSocket.prototype = Orig.prototype;
  const parse = JSON.parse;
  JSON.parse = function (t) { const r = parse.apply(this, arguments); if (t.length > 1e6) mark("parsed"); return r; };
  window.__acctHook = () => {
    const s = window.adminTest.stores().accounts, init = s.init, change = s.onChange;
    s.init = function (m) { mark("store"); init.call(this, m); };
    s.onChange = function (what, row, old) { if (what === "init") mark("grid"); change.call(this, what, row, old); if (what === "init") mark("drawn"); };
  };
  new PerformanceObserver((l) => {
    for (const e of l.getEntries()) if (window.__acct) window.__acct.long.push([performance.timeOrigin + e.startTime, e.duration]);
  }).observe({ type: "longtask" });
}

export async function accountsInitFigures({ url, rows, password = "pw", arm = async () => {}, fire = () => {} }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-console-perf-init-"));
  const proc = spawn("/usr/bin/chromium", ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
    "--user-data-dir=" + dir, "--remote-debugging-port=0", "--window-size=1280,800", "about:blank"], { stdio: ["ignore", "ignore", "pipe"], detached: true });
  // a run that ends early (a thrown error anywhere) takes its browser along
  const reap = () => { try { process.kill(-proc.pid, "SIGTERM"); } catch (e) { /* already gone */ } };
  process.on("exit", reap);
  const endpoint = await new Promise((resolve, reject) => {
    let err = "";
    proc.stderr.on("data", (d) => { err += d; const m = /DevTools listening on (ws:\S+)/.exec(err); if (m) resolve(m[1]); });
    proc.on("exit", () => reject(new Error("chromium ended: " + err)));
  });
  const attach = async () => { const b = await chromium.connectOverCDP(endpoint); return { b, page: b.contexts()[0].pages()[0] }; };
  const runs = [];
  try {
    let { b, page } = await attach();
    await page.addInitScript(accountsInitMarks);
    await page.goto(url);
    await page.waitForSelector("#Login", { state: "visible", timeout: 60000 });
    await page.fill("#LoginPassword", password);
    await page.click("#LoginOK");
    await page.waitForFunction((n) => window.adminTest && window.adminTest.stores().accounts.count() === n, rows, { timeout: 300000 });
    await page.waitForSelector("#Loading", { state: "hidden", timeout: 60000 });
    await page.click('#TabBar [data-tab="Acct"]');
    await page.evaluate(() => window.__acctHook());
    for (let i = 0; i < 4; i++) {
      const attached = i === 3;
      await page.evaluate(() => { window.__acct = { marks: {}, long: [] }; });
      await arm(page);
      if (!attached) await b.close();
      await new Promise((r) => setTimeout(r, 1500));
      fire();
      if (attached) await page.waitForFunction(() => window.__acct.marks.shown !== undefined, null, { timeout: 300000 });
      else {
        // long enough for a loaded machine; the marks say whether it was
        await new Promise((r) => setTimeout(r, 20000));
        ({ b, page } = await attach());
      }
      const a = await page.evaluate(() => window.__acct);
      const m = a.marks;
      if (m.shown === undefined) throw new Error("AccountsInit not drawn in time: " + JSON.stringify(m));
      const holder = a.long.find(([start, ms]) => start <= m.event && m.event <= start + ms);
      const arrival = holder ? holder[0] : m.event;
      runs.push({ chars: a.chars, total: m.shown - arrival, receive: m.event - arrival, parse: m.parsed - m.event, store: m.grid - m.store,
        sortAndDraw: m.drawn - m.grid, toFrame: m.frame - m.drawn, toShown: m.shown - m.drawn,
        longTasksAfterDraw: a.long.filter(([start]) => start >= m.drawn).map(([, ms]) => Math.round(ms)) });
    }
    await b.close();
  } finally {
    // the browser and its helpers (its own process group), then its profile,
    // which a helper may still be writing for a moment; a profile left
    // behind does not cost the figures
    const ended = proc.exitCode === null ? new Promise((r) => proc.on("exit", r)) : null;
    reap();
    if (ended) await ended;
    process.off("exit", reap);
    for (let i = 0; i < 10; i++) {
      try { fs.rmSync(dir, { recursive: true, force: true }); break; } catch (e) { await new Promise((r) => setTimeout(r, 500)); }
    }
  }
  const round = (r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, typeof v === "number" ? Math.round(v) : v]));
  const detached = runs.slice(0, 3).sort((x, y) => x.total - y.total), mid = round(detached[1]), att = round(runs[3]);
  delete att.chars;
  const { total, chars, ...phases } = mid, { total: attTotal, ...attPhases } = att;
  return { accountsInitFrameMB: Math.round(chars / 1e5) / 10, accountsInitToDrawnMs: total, accountsInitRunsMs: detached.map((r) => Math.round(r.total)), accountsInitPhasesMs: phases,
    accountsInitAttachedMs: attTotal, accountsInitAttachedPhasesMs: attPhases };
}
