// What the slow painted frames of console_perf_frames.mjs have that the fast
// ones do not (a benchmark's tool, not a test): one run of the wheel steps
// and the thumb drag under a trace (the timeline, V8 and its garbage
// collector, the compositor), then, per event name and thread, the average
// time inside a frame over 16 ms against one under, the largest differences
// first, and the main thread's tasks of the slowest frames.
//   node console_perf_trace.mjs [trace.json]
import fs from "node:fs";
import { accountsConsole, paintedFrames } from "./console_perf_grid.mjs";

const ROWS = 100000;
const CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline", "disabled-by-default-devtools.timeline.frame", "v8", "v8.gc",
  "disabled-by-default-v8.gc", "blink", "cc", "benchmark", "blink.user_timing", "toplevel", "input"].join(",");

const AFTER = ["TimerFire", "FireIdleCallback", "ProxyMain::BeginMainFrame", "Receive mojo message"];

async function traced(ctx, page, run) {
  const cdp = await ctx.newCDPSession(page);
  await cdp.send("Tracing.start", { categories: CATEGORIES, transferMode: "ReturnAsStream" });
  const sync = await page.evaluate(() => performance.mark("dv-sync").startTime);
  const figures = await run();
  const windows = await page.evaluate(() => window.__windows.slice());
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.end");
  const { stream } = await done;
  const parts = [];
  for (;;) { const c = await cdp.send("IO.read", { handle: stream }); parts.push(c.data); if (c.eof) break; }
  return { figures, windows, sync, text: parts.join("") };
}

// Each frame's time per "thread: event" (the part of each event inside the
// frame; nested events count in their own names too).
function analyse(trace, windows, sync) {
  const ev = Array.isArray(trace) ? trace : trace.traceEvents;
  const mark = ev.find((e) => e.name === "dv-sync");
  const off = mark.ts - sync * 1000;
  const pid = mark.pid;
  const names = new Map();
  for (const e of ev) if (e.ph === "M" && e.name === "thread_name" && e.pid === pid) names.set(e.tid, e.args.name.replace(/\d+$/, ""));
  const mainTid = [...names].find(([, n]) => n === "CrRendererMain")[0];
  const spans = ev.filter((e) => e.pid === pid && e.ph === "X" && e.dur > 0).sort((a, b) => a.ts - b.ts);
  const frames = [];
  for (let i = 0; i < windows.length; i += 2) {
    const s = windows[i] * 1000 + off, t = windows[i + 1] * 1000 + off, by = new Map(), top = [];
    for (const e of spans) {
      if (e.ts >= t) break;
      if (e.ts + e.dur <= s) continue;
      const key = names.get(e.tid) + ": " + e.name, d = (Math.min(t, e.ts + e.dur) - Math.max(s, e.ts)) / 1000;
      by.set(key, (by.get(key) || 0) + d);
      if (e.tid === mainTid && (e.name === "ThreadControllerImpl::RunTask" || e.name === "RunTask")) top.push(e);
    }
    // what ran on the main thread between the frame's own BeginMainFrame
    // and the measuring message: timers, idle callbacks, another frame
    const bmf = spans.find((e) => e.tid === mainTid && e.name === "ProxyMain::BeginMainFrame" && e.ts + e.dur > s);
    const after = {};
    for (const e of spans) {
      if (!bmf || e.ts >= t) break;
      if (e.tid !== mainTid || e.ts < bmf.ts + bmf.dur || !AFTER.includes(e.name)) continue;
      after[e.name] = (after[e.name] || 0) + e.dur / 1000;
    }
    frames.push({ ms: (t - s) / 1000, by, after, top: top.map((e) => ({ at: Math.round((e.ts - s) / 100) / 10, ms: Math.round(e.dur / 100) / 10,
      inner: spans.filter((x) => x.tid === mainTid && x.ts >= e.ts && x.ts < e.ts + e.dur && x !== e && x.dur > 500)
        .map((x) => x.name + " " + Math.round(x.dur / 100) / 10).slice(0, 12) })) });
  }
  const slow = frames.filter((f) => f.ms > 16), fast = frames.filter((f) => f.ms <= 16);
  const avg = (fs, k) => (fs.length ? fs.reduce((a, f) => a + (f.by.get(k) || 0), 0) / fs.length : 0);
  const keys = new Set(frames.flatMap((f) => [...f.by.keys()]));
  const r2 = (x) => Math.round(x * 100) / 100;
  const rows = [...keys].map((k) => ({ k, slow: r2(avg(slow, k)), fast: r2(avg(fast, k)) })).sort((a, b) => b.slow - b.fast - (a.slow - a.fast));
  const afterFrame = {};
  for (const n of AFTER) {
    const hit = frames.filter((f) => f.after[n]);
    afterFrame[n] = { frames: hit.length, avgMs: r2(hit.reduce((a, f) => a + f.after[n], 0) / Math.max(1, hit.length)) };
  }
  return { frames: frames.length, slow: slow.length, afterFrame, slowAvgMs: r2(avg(slow.map((f) => ({ by: new Map([["", f.ms]]) })), "")),
    fastAvgMs: r2(avg(fast.map((f) => ({ by: new Map([["", f.ms]]) })), "")), differences: rows.slice(0, 40),
    slowest: frames.slice().sort((a, b) => b.ms - a.ms).slice(0, 6).map((f) => ({ ms: r2(f.ms), top: f.top })) };
}

const { ctx, page, close } = await accountsConsole(ROWS);
try {
  const { figures, windows, sync, text } = await traced(ctx, page, () => paintedFrames(page));
  if (process.argv[2]) fs.writeFileSync(process.argv[2], text);
  console.log(JSON.stringify(figures));
  console.log(JSON.stringify(analyse(JSON.parse(text), windows, sync), null, 1));
} finally {
  await close();
}
