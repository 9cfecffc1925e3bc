// The accounts grid of the console's performance scripts (console_perf.mjs,
// console_perf_frames.mjs, console_perf_trace.mjs, console_perf_floor.mjs):
// the AccountsInit of their rows, the browser, the login, and the painted
// frames of wheel steps and a thumb drag.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { defaultInit, startAdminServer } from "./scripted_admin_server.mjs";
import * as fx from "./console_fixture.mjs";

const word = (i, n) => ("p" + i.toString(36) + "xxxxxxxxxxxxxxxxxxxxxxxx").slice(0, n);

function accountRow(i) {
  const r = {};
  for (const c of fx.accountColumns) r[c.field] = c.number ? String((i * 7919) % 100000) : word(i, 10);
  r.Player = "player" + i;
  r.Online = i % 10 === 0 ? "Yes" : "No";
  return r;
}

// The scripted server's first frames, with an AccountsInit of `count` rows.
export function accountsInit(count) {
  const init = defaultInit();
  init.AccountsInit = fx.gridInit("AccountsInit", fx.accountColumns, Array.from({ length: count }, (_, i) => accountRow(i)), ["", "", "", "", ""]);
  return init;
}

export function launchChromium(dir) {
  return chromium.launchPersistentContext(dir, { executablePath: "/usr/bin/chromium", headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"], viewport: { width: 1280, height: 800 } });
}

// Logs in and waits for the accounts store to hold its `rows`.
export async function loginConsole(page, url, rows) {
  await page.goto(url);
  await page.waitForSelector("#Login", { state: "visible" });
  await page.fill("#LoginPassword", "pw");
  await page.click("#LoginOK");
  await page.waitForFunction((n) => window.adminTest && window.adminTest.stores().accounts.count() === n, rows, { timeout: 120000 });
  await page.waitForSelector("#Loading", { state: "hidden", timeout: 30000 });
}

// The scripted server with `rows` accounts and a browser logged in to it,
// showing the Accounts tab; close() ends both. DV_EXTRA_CSS: style text added
// to the page (to try a rule without an edit).
export async function accountsConsole(rows) {
  const srv = await startAdminServer({ password: "pw", init: accountsInit(rows) });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-console-perf-"));
  const ctx = await launchChromium(dir);
  const close = async () => { await ctx.close(); await srv.close(); fs.rmSync(dir, { recursive: true, force: true }); };
  try {
    const page = ctx.pages()[0] || (await ctx.newPage());
    await page.addInitScript(() => { window.adminTestHooks = true; });
    await loginConsole(page, srv.url(), rows);
    if (process.env.DV_EXTRA_CSS) await page.addStyleTag({ content: process.env.DV_EXTRA_CSS });
    await page.click('#TabBar [data-tab="Acct"]');
    return { ctx, page, close };
  } catch (e) {
    await close();
    throw e;
  }
}

// Wheel steps and a thumb drag by the mouse itself, each followed by a drawn
// frame: every frame's whole work (the handlers, style, layout, paint), from
// the frame's first input event to a task posted in it, which runs once the
// frame is drawn.
export async function paintedFrames(page) {
  const grid = "#AcctContent .grid-body";
  await page.evaluate(() => {
    // (once a page: a second pair of listeners would count each frame twice)
    if (window.__painted) return;
    window.__painted = [];
    window.__windows = [];
    let t = null;
    // captured at the document, so before the grid's own handlers
    const start = () => {
      if (t !== null) return;
      t = performance.now();
      requestAnimationFrame(() => {
        const c = new MessageChannel(), from = t;
        c.port1.onmessage = () => { const now = performance.now(); window.__painted.push(now - from); window.__windows.push(from, now); };
        c.port2.postMessage(0);
        t = null;
      });
    };
    for (const type of ["wheel", "mousemove"]) document.addEventListener(type, start, { capture: true, passive: true });
  });
  const box = await page.locator(grid).boundingBox();
  await page.mouse.move(box.x + 200, box.y + 200);
  const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  const take = () => page.evaluate(() => window.__painted.splice(0));
  await page.evaluate((g) => { document.querySelector(g).scrollTop = 0; }, grid);
  await settle();
  await take();
  // (each frame's start and end, for a trace's reader)
  await page.evaluate(() => { window.__windows.length = 0; });
  for (let i = 0; i < 100; i++) { await page.mouse.wheel(0, i % 2 ? 120 : 900); await settle(); }
  const wheel = await take();
  const thumb = await page.locator("#AcctContent .grid-bar.v .grid-thumb").boundingBox();
  const track = await page.locator("#AcctContent .grid-bar.v .grid-track").boundingBox();
  await page.mouse.move(thumb.x + 8, thumb.y + 4);
  await page.mouse.down();
  for (let i = 0; i <= 100; i++) { await page.mouse.move(thumb.x + 8, track.y + (track.height * (100 - i)) / 100); await settle(); }
  await page.mouse.up();
  const drag = await take();
  // average, 95th percentile, worst, and the frames over 16 ms
  const r1 = (x) => Math.round(x * 10) / 10;
  const stat = (a) => {
    if (!a.length) return [-1, -1, -1, -1];
    const s = a.slice().sort((x, y) => x - y);
    return [r1(a.reduce((x, y) => x + y, 0) / a.length), r1(s[Math.min(s.length - 1, Math.ceil(0.95 * s.length) - 1)]), r1(s[s.length - 1]),
      a.filter((x) => x > 16).length];
  };
  const [wa, wp, wm, wo] = stat(wheel), [da, dp, dm, dov] = stat(drag);
  return { wheelPaintedFrameAvgMs: wa, wheelPaintedFrameP95Ms: wp, wheelPaintedFrameMaxMs: wm, wheelPaintedFramesOver16: wo,
    wheelPaintedFrames: wheel.length, thumbDragPaintedFrameAvgMs: da, thumbDragPaintedFrameP95Ms: dp, thumbDragPaintedFrameMaxMs: dm,
    thumbDragPaintedFramesOver16: dov, thumbDragPaintedFrames: drag.length };
}
