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
import { accountsConsole, paintedFrames } from "./console_perf_grid.mjs";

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

const runs = +(process.argv[2] || 3), tracePath = process.argv[3];
const { ctx, page, close } = await accountsConsole(ROWS);
try {
  for (let run = 0; run < runs; run++) {
    const cdp = tracePath && run === runs - 1 ? await ctx.newCDPSession(page) : null;
    if (cdp) await cdp.send("Tracing.start", { categories: "devtools.timeline,disabled-by-default-devtools.timeline,blink,cc,benchmark", transferMode: "ReturnAsStream" });
    console.log(JSON.stringify(Object.assign({ run }, await paintedFrames(page))));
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
  await close();
}
