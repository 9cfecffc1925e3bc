// What the browser alone takes to style, lay out and paint the rows of a
// jump (a benchmark's tool, not a test): on the console's own page and
// style, with its grid's rows hidden, 34 rows of 13 cells take new texts in
// an animation frame, the way a jump gives every row in view a new row, and
// the frame is timed from that callback to a task posted in it (which runs
// once the frame is drawn). No grid script runs, so this is the floor under
// console_perf_frames.mjs's painted frames; the input event, the scroll and
// the grid's draw come on top. Three shapes, interleaved over six rounds:
// spans (the grid's: a text and the padding that fills the column), spans
// whose text alone changes, and a clipped box of the column's width a cell.
//   node console_perf_floor.mjs
import { accountsConsole } from "./console_perf_grid.mjs";

const { page, close } = await accountsConsole(1000);
try {
  const figures = await page.evaluate(async () => {
    const body = document.querySelector("#AcctContent .grid-body");
    document.querySelector("#AcctContent .grid-rows").style.display = "none";
    const ROW_COUNT = 34, CELLS = 13, WIDTH = 96, kinds = ["spans", "spansTextOnly", "boxes"];
    let serial = 1e6;
    function build(kind) {
      const host = document.createElement("div");
      host.className = "grid-rows";
      host.style.cssText = "position:absolute;left:0;top:0;display:none";
      const cells = [];
      for (let r = 0; r < ROW_COUNT; r++) {
        const p = document.createElement("p");
        p.className = "grid-row";
        p.style.top = r * 20 + "px";
        p.style.width = CELLS * WIDTH + "px";
        for (let c = 0; c < CELLS; c++) {
          const s = document.createElement("span");
          s.className = kind === "boxes" ? "grid-cell box clip" : "grid-cell";
          if (kind === "boxes") s.style.width = WIDTH + "px";
          s.appendChild(document.createTextNode(""));
          p.appendChild(s);
          cells.push(s);
        }
        host.appendChild(p);
      }
      body.appendChild(host);
      return { host, cells };
    }
    const drawn = () => new Promise((done) => requestAnimationFrame(() => { const c = new MessageChannel(); c.port1.onmessage = done; c.port2.postMessage(0); }));
    const shapes = Object.fromEntries(kinds.map((k) => [k, build(k)]));
    const times = Object.fromEntries(kinds.map((k) => [k, []]));
    for (let round = 0; round < 6; round++) {
      for (const kind of kinds) {
        const { host, cells } = shapes[kind];
        host.style.display = "";
        await drawn();
        await drawn();
        for (let i = 0; i < 30; i++) {
          await drawn();
          let t0 = 0;
          await new Promise((done) => requestAnimationFrame(() => {
            t0 = performance.now();
            let j = 0;
            for (const cell of cells) {
              cell.firstChild.data = ("p" + (serial++).toString(36) + "xyzkqw").slice(0, 10);
              if (kind === "spans") cell.style.paddingRight = ((j++ * 7 + i) % 40) + "px";
            }
            const c = new MessageChannel();
            c.port1.onmessage = done;
            c.port2.postMessage(0);
          }));
          // (the first round warms the page up)
          if (round > 0) times[kind].push(performance.now() - t0);
        }
        host.style.display = "none";
      }
    }
    const r1 = (x) => Math.round(x * 10) / 10, out = { cells: ROW_COUNT * CELLS };
    for (const kind of kinds) {
      const s = times[kind].sort((a, b) => a - b);
      out[kind] = { medianMs: r1(s[s.length >> 1]), p90Ms: r1(s[Math.floor(s.length * 0.9)]), maxMs: r1(s[s.length - 1]), over16: s.filter((x) => x > 16).length, frames: s.length };
    }
    return out;
  });
  console.log(JSON.stringify(figures));
} finally {
  await close();
}
