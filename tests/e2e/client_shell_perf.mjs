// Lobby speed in headless Chromium (Performance API), against the scripted
// server: with 1,000 ring tables and 10,000 logins listed, the time to take
// a lobby update of the kind the server sends each second (a ring-list update
// of changed tables plus a logins change), a full ring list, and a grid sort.
// Prints JSON; the figures are reported, not asserted (timing is no test).
// Usage: node client_shell_perf.mjs [rounds]
import { chromium } from "playwright-core";
import { startShellServer } from "./client_shell_server.mjs";
import { ringPacket, ringRow, loginsPacket } from "./client_shell_data.mjs";

const rounds = +(process.argv[2] || 20);
const srv = await startShellServer({ accounts: { alice: "pw1" } });
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--headless", "--disable-gpu"] });
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
const errors = [];
page.on("pageerror", (e) => errors.push(String(e)));
await page.addInitScript(() => { window.pokerTestHooks = true; });
await page.goto(srv.url("?LoginName=alice&LoginPassword=pw1"));
await page.waitForFunction(() => window.pokerShell && document.querySelector("#Lobby.logged"));

const full = ringPacket(Array.from({ length: 1000 }, (_, i) => ringRow(i)));
const logins = loginsPacket(10000);
const updates = [];
for (let r = 0; r < rounds; r++) {
  const changed = Array.from({ length: 100 }, (_, k) => ringRow((r * 37 + k * 13) % 1000, { Players: (r + k) % 7, Waiting: (r * k) % 5 }));
  updates.push({
    ring: ringPacket(changed, false),
    logins: { Command: "Logins", Remove: [`player${String(r * 3).padStart(5, "0")}`], Total: 10000,
      Player: [`player${String(r * 3).padStart(5, "0")}`], RealName: [""], Location: [""], Login: ["2024-03-01 12:00"] }
  });
}

// The full lists first (sent once, at login), then, after a second as on the
// wire, the updates back to back.
const fulls = await page.evaluate(({ full, logins }) => {
  const rx = (m) => window.pokerDebug.receive(JSON.stringify(m));
  const time = (fn) => { const t0 = performance.now(); fn(); document.body.offsetHeight; return performance.now() - t0; };
  return { fullRing1000: time(() => rx(full)), logins10000: time(() => rx(logins)) };
}, { full, logins });
await page.waitForTimeout(1000);
const result = await page.evaluate(({ updates }) => {
  const rx = (m) => window.pokerDebug.receive(JSON.stringify(m));
  const time = (fn) => { const t0 = performance.now(); fn(); document.body.offsetHeight; return performance.now() - t0; };
  const P = window.pokerShell;
  const out = {};
  const stats = (a) => { const s = a.slice().sort((x, y) => x - y); return { median: s[s.length >> 1], max: s[s.length - 1] }; };
  const perTab = {};
  for (const tab of [0, 1]) {
    P.tab(tab);
    const t = updates.map((u) => time(() => { rx(u.ring); rx(u.logins); }));
    perTab[tab === 0 ? "loginsTabShown" : "ringTabShown"] = stats(t);
  }
  out.updatePerSecond = perTab;
  P.tab(1);
  out.sortRing1000 = stats([1, 2, 3, 4, 5, 6].map((c) => time(() => P.grids.ring.sortBy(c, c % 2 === 0))));
  P.tab(0);
  out.sortLogins10000 = stats([0, 4, 0, 4].map((c, i) => time(() => P.grids.logins.sortBy(c, i % 2 === 0))));
  out.rows = { ring: P.grids.ring.count, logins: P.grids.logins.count };
  return out;
}, { updates });
Object.assign(result, fulls);
console.log(JSON.stringify({ result, errors }, null, 1));
await browser.close();
await srv.close();
