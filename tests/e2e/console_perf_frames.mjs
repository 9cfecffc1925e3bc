// The painted frames of console_perf.mjs alone (a benchmark, not a test),
// for quick before/after pairs on a busy machine: each run prints the wheel's
// and the thumb drag's painted frames (average, 95th percentile, worst, and
// the frames over 16 ms, as console_perf.mjs does). With a trace file, the
// last run is traced and the renderer main thread's CPU time per frame is
// printed too (frames that handled input, and the others): thread time
// depends far less on the machine's load than wall time does.
//   node console_perf_frames.mjs [runs] [trace.json]
// DV_EXTRA_CSS: style text added to the page (to try a rule without an edit).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { startAdminServer, defaultInit } from "./scripted_admin_server.mjs";
import * as fx from "./console_fixture.mjs";

const ROWS = 100000;

// The main thread's CPU time of each frame (ProxyMain::BeginMainFrame): those
// that dispatched an event (the wheel, the mouse, the scroll) and the others.
function frameCpu(trace) {
  const ev = Array.isArray(trace) ? trace : trace.traceEvents;
  const main = ev.find((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain");
  const mine = ev.filter((e) => e.ph === "X" && e.pid === main.pid && e.tid === main.tid).sort((a, b) => a.ts - b.ts);
  const events = mine.filter((e) => e.name === "EventDispatch");
  const input = [], other = [];
  for (const f of mine.filter((e) => e.name === "ProxyMain::BeginMainFrame")) {
    const busy = events.some((e) => e.ts >= f.ts && e.ts < f.ts + f.dur);
    (busy ? input : other).push((f.tdur ?? f.dur) / 1000);
  }
  input.sort((a, b) => a - b);
  const r1 = (x) => Math.round(x * 10) / 10, avg = (a) => (a.length ? a.reduce((x, y) => x + y, 0) / a.length : 0);
  return { inputFrames: input.length, inputFrameCpuAvgMs: r1(avg(input)), inputFrameCpuP95Ms: r1(input[Math.max(0, Math.ceil(0.95 * input.length) - 1)] || 0),
    inputFrameCpuMaxMs: r1(input[input.length - 1] || 0), otherFrames: other.length, otherFrameCpuAvgMs: r1(avg(other)) };
}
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
const runs = +(process.argv[2] || 3), tracePath = process.argv[3];
try {
  const page = ctx.pages()[0] || (await ctx.newPage());
  await page.addInitScript(() => { window.adminTestHooks = true; });
  await page.goto(srv.url());
  await page.waitForSelector("#Login", { state: "visible" });
  await page.fill("#LoginPassword", "pw");
  await page.click("#LoginOK");
  await page.waitForFunction((n) => window.adminTest && window.adminTest.stores().accounts.count() === n, ROWS, { timeout: 120000 });
  await page.waitForSelector("#Loading", { state: "hidden", timeout: 30000 });
  if (process.env.DV_EXTRA_CSS) await page.addStyleTag({ content: process.env.DV_EXTRA_CSS });
  await page.click('#TabBar [data-tab="Acct"]');
  const grid = "#AcctContent .grid-body";
  await page.evaluate(() => {
    window.__painted = [];
    let t = null;
    const start = () => {
      if (t !== null) return;
      t = performance.now();
      requestAnimationFrame(() => {
        const c = new MessageChannel(), from = t;
        c.port1.onmessage = () => window.__painted.push(performance.now() - from);
        c.port2.postMessage(0);
        t = null;
      });
    };
    for (const type of ["wheel", "mousemove"]) document.addEventListener(type, start, { capture: true, passive: true });
  });
  const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
  const take = () => page.evaluate(() => window.__painted.splice(0));
  const r1 = (x) => Math.round(x * 10) / 10;
  const stat = (a) => {
    const s = a.slice().sort((x, y) => x - y);
    return [r1(a.reduce((x, y) => x + y, 0) / a.length), r1(s[Math.min(s.length - 1, Math.ceil(0.95 * s.length) - 1)]), r1(s[s.length - 1]), a.filter((x) => x > 16).length];
  };
  let cdp = null;
  for (let run = 0; run < runs; run++) {
    const box = await page.locator(grid).boundingBox();
    await page.mouse.move(box.x + 200, box.y + 200);
    await page.evaluate((g) => { document.querySelector(g).scrollTop = 0; }, grid);
    await settle();
    await take();
    if (tracePath && run === runs - 1) {
      cdp = await ctx.newCDPSession(page);
      await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline,blink,cc,viz,benchmark", transferMode: "ReturnAsStream" });
    }
    for (let i = 0; i < 100; i++) { await page.mouse.wheel(0, i % 2 ? 120 : 900); await settle(); }
    const wheel = await take();
    const thumb = await page.locator("#AcctContent .grid-bar.v .grid-thumb").boundingBox();
    const track = await page.locator("#AcctContent .grid-bar.v .grid-track").boundingBox();
    await page.mouse.move(thumb.x + 8, thumb.y + 4);
    await page.mouse.down();
    for (let i = 0; i <= 100; i++) { await page.mouse.move(thumb.x + 8, track.y + (track.height * (100 - i)) / 100); await settle(); }
    await page.mouse.up();
    const drag = await take();
    console.log(JSON.stringify({ run, wheel: stat(wheel), drag: stat(drag) }));
    if (cdp) {
      const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
      await cdp.send("Tracing.end");
      const { stream } = await done;
      let out = "";
      for (;;) { const c = await cdp.send("IO.read", { handle: stream }); out += c.data; if (c.eof) break; }
      fs.writeFileSync(tracePath, out);
      console.log(JSON.stringify(frameCpu(JSON.parse(out))));
    }
  }
} finally {
  await ctx.close();
  await srv.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
