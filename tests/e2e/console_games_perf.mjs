// Performance figures of the console's game and account screens (a
// benchmark, not a test): headless Chromium against the scripted admin
// server, each time taken inside the page around the synchronous work and a
// forced layout.
//   1. A tournament's property editor of 75 rows: from the EditRequest
//      answer to the laid-out dialog (target under 100 ms).
//   2. All of 2,000 accounts selected, "Log balance": the click that builds
//      and sends the frame (target under 50 ms).
//   3. A 1,000-player TournamentsPlaying on the open board: the redraw,
//      median and slowest of seven (target under one frame, 16 ms).
// Run: node console_games_perf.mjs   (prints one JSON line of figures)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startAdminServer, defaultInit } from "./scripted_admin_server.mjs";
import { openConsole, loginLoaded } from "./console_page.mjs";
import * as fx from "./console_fixture.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REAL = JSON.parse(fs.readFileSync(path.join(HERE, "fixtures", "console_games.json"), "utf8"));

// 75 rows: the recorded tournament editor's rows, then numbered ones of the same shape.
const editor = structuredClone(REAL.TrnyEdit);
for (let i = editor.Key.length; i < 75; i++) {
  editor.Key.push("Extra" + i); editor.Prop.push("Extra " + i); editor.Val.push(String(i)); editor.Edit.push("Yes");
  editor.Type.push("ptInt"); editor.Pick.push(""); editor.Help.push("Help of row " + i);
}
const init = defaultInit();
init.AccountsInit = fx.gridInit("AccountsInit", fx.accountColumns, Array.from({ length: 2000 }, (_, i) => ({ Player: "player" + i })));
const srv = await startAdminServer({ password: "pw", init });
const c = await openConsole(srv);
const figures = {};
try {
  const p = c.page;
  await loginLoaded(p);
  const timed = (text) => p.evaluate((t) => {
    const at = performance.now();
    window.adminTest.receive(t);
    void document.body.offsetHeight;
    return performance.now() - at;
  }, text);
  await p.click('#TabBar [data-tab="Trny"]');
  figures.editor75RowsMs = +(await timed(JSON.stringify(editor))).toFixed(1);
  await p.click("#PropertyEditor .prop-cancel");
  await p.click('#TabBar [data-tab="Acct"]');
  await p.click('#AcctContent .selbar button:has-text("All")');
  await p.click('.toolbar[data-toolbar="Acct"] [data-tool="Chips"]');
  figures.logBalance2000Ms = +(await p.evaluate(() => {
    const b = Array.from(document.querySelectorAll("#AccountChips .menu button")).find((x) => x.textContent === "Log balance");
    const at = performance.now();
    b.click();
    return performance.now() - at;
  })).toFixed(1);
  await p.click('#TabBar [data-tab="Trny"]');
  await p.locator("#TrnyContent .grid-row", { hasText: "Sunday" }).first().click();
  await p.click('.toolbar[data-toolbar="Trny"] [data-tool="View"]');
  await p.waitForSelector("#TourneyBoard", { state: "visible" });
  const n = 1000, playing = { Command: "TournamentsPlaying", Table: "Sunday", Count: n, Players: [], Tables: [], Chips: [], Ranks: [], NoShows: [] };
  for (let i = 0; i < n; i++) {
    playing.Players.push("player" + i); playing.Tables.push(String(1 + (i % 100))); playing.Chips.push(String(1500 + i));
    playing.Ranks.push(String(i + 1)); playing.NoShows.push(i % 50 ? "No" : "Yes");
  }
  // the median of seven pushes, each with other chip counts
  const redraws = [];
  for (let k = 0; k < 8; k++) {
    playing.Chips = playing.Chips.map((c, i) => String(1500 + i + k));
    const ms = await timed(JSON.stringify(playing));
    if (k) redraws.push(ms);
  }
  redraws.sort((a, b) => a - b);
  figures.board1000RedrawMs = +redraws[3].toFixed(1);
  figures.board1000RedrawMaxMs = +redraws[6].toFixed(1);
  process.stdout.write(JSON.stringify(figures) + "\n");
} finally {
  await c.close();
  await srv.close();
}
