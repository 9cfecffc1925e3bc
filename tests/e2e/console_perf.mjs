// Admin console performance figures (a benchmark, not a test): headless
// Chromium against the scripted admin server.
//   1. With a 100,000-row accounts store, 10,000 mixed pushes (AccountsUpdate
//      "Ref", EventLogAdd, ConnectionsUpdate) through the dispatcher and the
//      stores: the time taken (target under 1 s).
//   2. The scripted server pushes 1,000 frames a second for 10 s: the long
//      tasks the page saw (target: none over 50 ms).
// Run: node console_perf.mjs   (prints one JSON line of figures)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { startAdminServer, defaultInit } from "./scripted_admin_server.mjs";
import * as fx from "./console_fixture.mjs";

const ROWS = 100000;
const word = (i, n) => ("p" + i.toString(36) + "xxxxxxxxxxxxxxxxxxxxxxxx").slice(0, n);

function accountRow(i) {
  const r = {};
  for (const c of fx.accountColumns) r[c.field] = c.number ? String((i * 7919) % 100000) : word(i, 10);
  r.Player = "player" + i;
  r.Online = i % 10 === 0 ? "Yes" : "No";
  return r;
}

const rows = Array.from({ length: ROWS }, (_, i) => accountRow(i));
const init = defaultInit();
init.AccountsInit = fx.gridInit("AccountsInit", fx.accountColumns, rows, ["", "", "", "", ""]);
const srv = await startAdminServer({ password: "pw", init });
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-console-perf-"));
const ctx = await chromium.launchPersistentContext(dir, { executablePath: "/usr/bin/chromium", headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"], viewport: { width: 1280, height: 800 } });
const figures = {};
try {
  const page = ctx.pages()[0] || (await ctx.newPage());
  await page.addInitScript(() => {
    window.adminTestHooks = true;
    window.__long = [];
    new PerformanceObserver((l) => { for (const e of l.getEntries()) window.__long.push(e.duration); }).observe({ type: "longtask", buffered: true });
  });
  await page.goto(srv.url());
  await page.waitForSelector("#Login", { state: "visible" });
  await page.fill("#LoginPassword", "pw");
  await page.click("#LoginOK");
  await page.waitForFunction((n) => window.adminTest && window.adminTest.stores().accounts.count() === n, ROWS, { timeout: 120000 });
  await page.waitForSelector("#Loading", { state: "hidden", timeout: 30000 });

  // 1. 10,000 mixed pushes through the dispatcher and the stores
  figures.dispatch10000Ms = await page.evaluate(() => {
    const frames = [];
    for (let i = 0; i < 10000; i++) {
      const k = i % 3;
      if (k === 0) frames.push(JSON.stringify({ Command: "AccountsUpdate", ID: "player" + ((i * 37) % 100000), Action: "Ref",
        Values: { Balance: String(i), Online: i % 2 ? "Yes" : "No" } }));
      else if (k === 1) frames.push(JSON.stringify({ Command: "EventLogAdd", Log: "2026-01-01 10:00:00|Admin|event " + i }));
      else frames.push(JSON.stringify({ Command: "ConnectionsUpdate", ID: "P-" + (i % 500), Action: "Add",
        Values: ["P-" + (i % 500), "Lobby", "name" + i, "0", "PC", "127.0.0.1", "", "t", "t", "t", String(i), String(i)] }));
    }
    const t0 = performance.now();
    for (const f of frames) window.adminTest.receive(f);
    return Math.round(performance.now() - t0);
  });

  // 2. 1,000 pushes a second for 10 s from the server
  await page.evaluate(() => { window.__long = []; });
  let n = 0;
  const sent = await srv.flood(() => {
    const i = n++;
    return i % 10 === 0 ? { Command: "EventLogAdd", Log: "2026-01-01 10:00:00|Admin|flood " + i }
      : { Command: "AccountsUpdate", ID: "player" + ((i * 13) % 100000), Action: "Ref", Values: { Balance: String(i) } };
  }, 1000, 10);
  await page.waitForTimeout(500);
  const long = await page.evaluate(() => window.__long);
  figures.floodFrames = sent;
  figures.floodLongTasks = long.length;
  figures.floodMaxLongTaskMs = long.length ? Math.round(Math.max(...long)) : 0;
  figures.lastValueShown = await page.evaluate((i) => window.adminTest.stores().accounts.get("player" + ((i * 13) % 100000)).Balance === String(i), sent - 1 - ((sent - 1) % 10 === 0 ? 1 : 0));
} finally {
  await ctx.close();
  await srv.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
console.log(JSON.stringify(figures));
