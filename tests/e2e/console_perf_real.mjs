// console_perf_real.py's browser side: AccountsInit asked of DVService itself
// (the console's own AccountsInit command), measured by console_perf_init.mjs.
// Run: node console_perf_real.mjs URL ROWS   (prints one JSON line)
import { accountsInitFigures } from "./console_perf_init.mjs";

const [url, rows] = process.argv.slice(2);
const figures = await accountsInitFigures({ url, rows: Number(rows),
  // asked 1 s later, when the driver is away
  arm: (page) => page.evaluate(() => setTimeout(() => window.adminTest.cmd.AccountsInit(), 1000)) });
console.log(JSON.stringify(figures));
