// Admin console performance figures (a benchmark, not a test): headless
// Chromium against the scripted admin server.
//   1. With a 100,000-row accounts store, 10,000 mixed pushes (AccountsUpdate
//      "Ref", EventLogAdd, ConnectionsUpdate) through the dispatcher and the
//      stores: the time taken (target under 1 s).
//   2. The scripted server pushes 1,000 frames a second for 10 s: the long
//      tasks the page saw (target: none over 50 ms).
//   3. The accounts grid: AccountsInit from the frame's arrival to the drawn
//      grid (target under 2 s), the row elements that exist (target: the rows
//      in view plus 10), a sort by a text and by a number column (targets
//      500 ms and 300 ms), a scroll to the middle, wheel steps and a drag
//      of the scroll bar's thumb over the whole track (each step's work
//      under 16 ms; also each whole frame, style, layout and paint included,
//      from the mouse's own wheel and drag; the cells that clip, any that
//      overflow unclipped and any off their column), and the frame rate while
//      1,000 AccountsUpdate "Ref" and 100 EventLogAdd a second arrive with the
//      Accounts tab showing (target at least 30 frames a second, no long task
//      over 50 ms, and the grid ends showing the last values).
// Run: node console_perf.mjs   (prints one JSON line of figures)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { accountsInitFigures } from "./console_perf_init.mjs";
import { startAdminServer } from "./scripted_admin_server.mjs";
import { accountsInit, launchChromium, loginConsole, paintedFrames } from "./console_perf_grid.mjs";

const ROWS = 100000;

// The cells in view at a few scroll positions: those that clip their text
// (an ellipsis), those whose text does not keep inside their padding
// unclipped, and those whose box is not where the view puts its column
// (target: none of the last two; the grid decides from its own measure of each text).
async function cellClipping(page) {
  return page.evaluate(async () => {
    const v = window.adminTest.views.accounts, body = document.querySelector("#AcctContent .grid-body");
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    let cells = 0, clipped = 0, overflowing = 0, misplaced = 0;
    for (const at of [0, 0.1, 0.37, 0.5, 0.81, 1]) {
      body.scrollTop = at * (body.scrollHeight - body.clientHeight);
      await frame();
      for (const row of document.querySelectorAll("#AcctContent .grid-row")) {
        if (row.style.display === "none") continue;
        const x0 = row.getBoundingClientRect().left;
        Array.from(row.children).forEach((c, k) => {
          cells++;
          const r = document.createRange();
          r.selectNodeContents(c);
          const cs = getComputedStyle(c), box = c.getBoundingClientRect(), text = r.getBoundingClientRect();
          if (Math.abs(box.left - x0 - v.colLeft[k]) > 0.5 || Math.abs(box.width - v.colWidths[k]) > 0.5) misplaced++;
          if (cs.overflowX !== "visible") clipped++;
          else if (text.width > 0 && (text.left < box.left + parseFloat(cs.paddingLeft) - 0.5 || text.right > box.right - parseFloat(cs.paddingRight) + 0.5)) overflowing++;
        });
      }
    }
    return { gridCellsChecked: cells, gridCellsClipped: clipped, gridCellsOverflowing: overflowing, gridCellsMisplaced: misplaced };
  });
}

// After the flood: the last changed row, brought into view, shows its last
// value, and every row element in view shows its row's current values.
async function gridShowsLast(page, last) {
  return page.evaluate(async (i) => {
    const t = window.adminTest, v = t.views.accounts, m = v.model, row = t.stores().accounts.get("player" + ((i * 13) % 100000));
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const col = m.columns.findIndex((c) => c.field === "Balance"), at = m.rows.indexOf(row);
    v.scrollTo(at * v.rowHeight, 0);
    await frame();
    // (the rows above and below the view are drawn once the page is idle)
    await new Promise((r) => requestIdleCallback(() => r(), { timeout: 2000 }));
    const els = Array.from(document.querySelectorAll("#AcctContent .grid-row")).filter((e) => e.style.display !== "none");
    const el = els.find((e) => parseInt(e.style.top, 10) === at * v.rowHeight);
    const current = els.every((e) => {
      const r = m.rows[parseInt(e.style.top, 10) / v.rowHeight];
      return r && Array.from(e.children).every((c, k) => c.textContent === String(r[m.columns[k].field]));
    });
    return { floodGridShowsLast: !!el && el.children[col].textContent === String(i), floodRowsInViewCurrent: current };
  }, last);
}
const init = accountsInit(ROWS);
const srv = await startAdminServer({ password: "pw", init });
const figures = {};
const initText = JSON.stringify(Object.assign({ Command: "AccountsInit" }, init.AccountsInit));
Object.assign(figures, await accountsInitFigures({ url: srv.url(), rows: ROWS, fire: () => srv.pushRaw(initText) }));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-console-perf-"));
const ctx = await launchChromium(dir);
try {
  const page = ctx.pages()[0] || (await ctx.newPage());
  await page.addInitScript(() => {
    window.adminTestHooks = true;
    // entries come a little later than their tasks: those that started
    // before the flood (window.__since) are not the flood's
    window.__long = [];
    window.__since = 0;
    new PerformanceObserver((l) => { for (const e of l.getEntries()) if (e.startTime >= window.__since) window.__long.push(e.duration); })
      .observe({ type: "longtask", buffered: true });
    // frames that took over 50 ms
    window.__loaf = [];
    try {
      new PerformanceObserver((l) => { for (const e of l.getEntries()) if (e.startTime >= window.__since) window.__loaf.push(e.duration); })
        .observe({ type: "long-animation-frame", buffered: true });
    } catch (e) { window.__loaf = null; }
  });
  await loginConsole(page, srv.url(), ROWS);
  await page.click('#TabBar [data-tab="Acct"]');
  figures.rowElements = await page.evaluate(() => document.querySelectorAll("#AcctContent .grid-row").length);
  figures.rowsInView = await page.evaluate(() => Math.ceil(document.querySelector("#AcctContent .grid-body").clientHeight / 20));
  figures.sortTextMs = await page.evaluate(() => { const h = Array.from(document.querySelectorAll("#AcctContent .grid-hcell")).find((e) => e.textContent.startsWith("RealName")); const t = performance.now(); h.click(); return Math.round(performance.now() - t); });
  figures.sortNumberMs = await page.evaluate(() => { const h = Array.from(document.querySelectorAll("#AcctContent .grid-hcell")).find((e) => e.textContent.startsWith("Balance")); const t = performance.now(); h.click(); return Math.round(performance.now() - t); });
  figures.scrollMiddleFrameMs = await page.evaluate(() => new Promise((r) => { const b = document.querySelector("#AcctContent .grid-body"); const t = performance.now(); b.scrollTop = b.scrollHeight / 2; b.dispatchEvent(new Event("scroll")); r(Math.round(performance.now() - t)); }));
  await page.screenshot({ path: path.join(process.env.DV_SHOTS || os.tmpdir(), "accounts-100000-middle.png") });
  // Wheel steps and a thumb drag across the whole track: each step's work
  // (the grid's handler, the scroll and a forced layout) as one frame would do it.
  const frames = await page.evaluate(() => {
    const body = document.querySelector("#AcctContent .grid-body");
    const thumb = document.querySelector("#AcctContent .grid-bar.v .grid-thumb");
    const track = document.querySelector("#AcctContent .grid-bar.v .grid-track").getBoundingClientRect();
    let drawMs = 0;
    const step = (f) => {
      const t = performance.now();
      f();
      body.dispatchEvent(new Event("scroll"));
      drawMs = Math.max(drawMs, performance.now() - t);
      void body.offsetHeight;
      return performance.now() - t;
    };
    const wheel = [], drag = [];
    for (let i = 0; i < 200; i++) wheel.push(step(() => body.dispatchEvent(new WheelEvent("wheel", { deltaY: i % 2 ? 120 : 900, bubbles: true, cancelable: true }))));
    const r = thumb.getBoundingClientRect();
    thumb.dispatchEvent(new MouseEvent("mousedown", { clientX: r.left + 8, clientY: r.top + 4, bubbles: true }));
    for (let i = 0; i <= 100; i++) {
      const y = track.top + (track.height * i) / 100;
      drag.push(step(() => document.dispatchEvent(new MouseEvent("mousemove", { clientX: r.left + 8, clientY: y, bubbles: true }))));
    }
    document.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    const sum = (a) => a.reduce((x, y) => x + y, 0);
    return { wheelMax: Math.max(...wheel), wheelAvg: sum(wheel) / wheel.length, dragMax: Math.max(...drag), dragAvg: sum(drag) / drag.length,
      atEnd: body.scrollTop + body.clientHeight >= body.scrollHeight - 1, drawMax: drawMs };
  });
  figures.wheelFrameMaxMs = Math.round(frames.wheelMax * 10) / 10;
  figures.wheelFrameAvgMs = Math.round(frames.wheelAvg * 10) / 10;
  figures.thumbDragFrameMaxMs = Math.round(frames.dragMax * 10) / 10;
  figures.thumbDragFrameAvgMs = Math.round(frames.dragAvg * 10) / 10;
  figures.thumbDragReachedEnd = frames.atEnd;
  figures.scrollScriptMaxMs = Math.round(frames.drawMax * 10) / 10;
  Object.assign(figures, await paintedFrames(page));
  Object.assign(figures, await cellClipping(page));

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
  await page.evaluate(() => { window.__long = []; if (window.__loaf) window.__loaf = []; window.__since = performance.now(); window.__frames = 0; const f = () => { window.__frames++; requestAnimationFrame(f); }; requestAnimationFrame(f); });
  const floodStart = Date.now();
  let n = 0;
  const sent = await srv.flood(() => {
    const i = n++;
    return i % 10 === 0 ? { Command: "EventLogAdd", Log: "2026-01-01 10:00:00|Admin|flood " + i }
      : { Command: "AccountsUpdate", ID: "player" + ((i * 13) % 100000), Action: "Ref", Values: { Balance: String(i) } };
  }, 1000, 10);
  figures.floodFps = Math.round(await page.evaluate(() => window.__frames) / ((Date.now() - floodStart) / 1000));
  const long = await page.evaluate(() => window.__long);
  figures.floodFrames = sent;
  figures.floodLongTasks = long.length;
  figures.floodMaxLongTaskMs = long.length ? Math.round(Math.max(...long)) : 0;
  // the grid ends showing the last values: the time until the store and the page caught up
  const last = sent - 1 - ((sent - 1) % 10 === 0 ? 1 : 0);
  const t0 = Date.now();
  await page.waitForFunction((i) => window.adminTest.stores().accounts.get("player" + ((i * 13) % 100000)).Balance === String(i),
    last, { timeout: 120000 });
  figures.floodCatchUpMs = Date.now() - t0;
  const loaf = await page.evaluate(() => window.__loaf);
  if (loaf) {
    figures.floodLongFrames = loaf.length;
    figures.floodMaxLongFrameMs = loaf.length ? Math.round(Math.max(...loaf)) : 0;
  }
  Object.assign(figures, await gridShowsLast(page, last));
} finally {
  await ctx.close();
  await srv.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
console.log(JSON.stringify(figures));
