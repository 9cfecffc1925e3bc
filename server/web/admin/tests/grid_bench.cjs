// A benchmark of the grid's row model (not a test): 100,000 account rows
// sorted by a text and by a number column, and 10,000 "Ref" updates placed by
// binary search. Run: node grid_bench.cjs
"use strict";
const { loadAdmin } = require("./admin_loader.cjs");

const c = loadAdmin();
const rows = Array.from({ length: 100000 }, (_, i) => ({ Player: "player" + ((i * 7919) % 100000), RealName: "Name " + ((i * 31) % 5000),
  Balance: String((i * 104729) % 1000000) }));
const m = c.makeGridModel({ sortField: "Player", sortTie: "Player" });
const time = (f) => { const t = process.hrtime.bigint(); f(); return Number(process.hrtime.bigint() - t) / 1e6; };
const out = {};
out.setRowsByPlayerMs = time(() => m.setRows(rows));
out.sortByTextMs = time(() => m.sortBy("RealName", false));
out.sortByNumberMs = time(() => m.sortBy("Balance", true));
let seed = 7;
const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
out.refUpdates10000Ms = time(() => {
  for (let i = 0; i < 10000; i++) {
    const old = m.rows[rnd(m.rows.length)];
    m.replace(old, Object.assign({}, old, { Balance: String(rnd(1000000)) }));
  }
});
for (const k of Object.keys(out)) out[k] = Math.round(out[k]);
console.log(JSON.stringify(out));
