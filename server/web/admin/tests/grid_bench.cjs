// A benchmark of the grid's row model (not a test): an AccountsInit of
// 100,000 rows with the server's 42 account columns (JSON.parse, the store,
// the grid's first sort), then 100,000 account rows sorted by a text and by a
// number column, and 10,000 "Ref" updates placed by binary search.
// Run: node grid_bench.cjs
"use strict";
const { loadAdmin } = require("./admin_loader.cjs");

(async () => {
  const fx = await import("../../../../tests/e2e/console_fixture.mjs");
  const c = loadAdmin();
  const time = (f) => { const t = process.hrtime.bigint(); f(); return Number(process.hrtime.bigint() - t) / 1e6; };
  const out = {};

  const word = (i, n) => ("p" + i.toString(36) + "xxxxxxxxxxxxxxxxxxxxxxxx").slice(0, n);
  const init = { Command: "AccountsInit", Fields: fx.accountColumns.map((x) => x.field),
    Numbers: fx.accountColumns.map((x) => (x.number ? "Yes" : "No")), Show: fx.accountColumns.map(() => "Yes"),
    Widths: fx.accountColumns.map(() => 100), Custom: ["", "", "", "", ""], Count: 100000 };
  for (let i = 1; i <= 100000; i++) {
    init["Values" + i] = fx.accountColumns.map((x) => (x.field === "Player" ? "player" + i : x.field === "Online" ? (i % 10 ? "No" : "Yes")
      : x.number ? String((i * 7919) % 100000) : word(i, 10)));
  }
  const text = JSON.stringify(init);
  out.initFrameMB = Math.round(text.length / 1e5) / 10;
  const store = c.state.data.accounts;
  let m;
  out.initParseMs = time(() => { m = JSON.parse(text); });
  out.initStoreMs = time(() => store.init(m));
  const first = c.makeGridModel({ sortField: "Player", sortTie: "Player" });
  out.initSortMs = time(() => first.setRows(store.all()));
  out.initKeyMapMs = time(() => store.rows);

  const rows = Array.from({ length: 100000 }, (_, i) => ({ Player: "player" + ((i * 7919) % 100000), RealName: "Name " + ((i * 31) % 5000),
    Balance: String((i * 104729) % 1000000) }));
  const model = c.makeGridModel({ sortField: "Player", sortTie: "Player" });
  out.setRowsByPlayerMs = time(() => model.setRows(rows));
  out.sortByTextMs = time(() => model.sortBy("RealName", false));
  out.sortByNumberMs = time(() => model.sortBy("Balance", true));
  let seed = 7;
  const rnd = (n) => { seed = (seed * 1103515245 + 12345) & 0x7fffffff; return seed % n; };
  out.refUpdates10000Ms = time(() => {
    for (let i = 0; i < 10000; i++) {
      const old = model.rows[rnd(model.rows.length)];
      model.replace(old, Object.assign({}, old, { Balance: String(rnd(1000000)) }));
    }
  });
  for (const k of Object.keys(out)) if (k !== "initFrameMB") out[k] = Math.round(out[k]);
  console.log(JSON.stringify(out));
})();
