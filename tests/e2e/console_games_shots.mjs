// Screenshots of the console's game and account screens for review (a tool,
// not a test): at desktop size and at the mobile layout (an Android page
// that chose the regular console), against the scripted admin server with
// the real server's recorded editor answers. Each screen: the tabs; the
// property editor of a ring game, a tournament and an account, and each
// value editor; both boards; each menu; House; Transactions; the e-mail
// dialogs. For each shot it prints the dialog in front when a part of it
// (the dialog, a button or a field) lies outside the window, or a button's
// text is cut.
// Run: DV_SHOTS=/some/folder node console_games_shots.mjs
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startAdminServer } from "./scripted_admin_server.mjs";
import { openConsole, loginLoaded, dialogs, shot, editRow, scriptAnswers, SHOTS, ANDROID } from "./console_page.mjs";
import * as fx from "./console_fixture.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REAL = JSON.parse(fs.readFileSync(path.join(HERE, "fixtures", "console_games.json"), "utf8"));
const accounts = Array.from({ length: 40 }, (_, i) => ({ Player: "player" + i, Email: "p" + i + "@example.org" }));
const srv = await startAdminServer({ password: "pw", init: {
  RingGamesInit: fx.gridInit("RingGamesInit", fx.ringColumns, [{ Name: "Table 1" }, { Name: "Table 2" }]),
  TournamentsInit: fx.gridInit("TournamentsInit", fx.tourneyColumns, [{ Name: "Sunday" }, { Name: "Monday" }]),
  AccountsInit: fx.gridInit("AccountsInit", fx.accountColumns, accounts),
} });
const answers = {
  RingGamesEditRequest: (m) => REAL[m.Action === "Add" ? "RingAdd" : "RingEdit"],
  TournamentsEditRequest: (m) => REAL[m.Action === "Add" ? "TrnyAdd" : "TrnyEdit"],
  AccountsEditRequest: () => REAL.AccountAdd,
  HouseAction: (m) => (m.Action === "UpdateBalances" ? { Command: "HouseAction", Master: "-1026000.00", Ring: "20000.00", Rake: "5.00",
    Tourney: "0", Fee: "1.00", House: "1026.00", Players: "1000000.00" } : null),
  AccountsTransactions: { Command: "AccountsTransactions", Count: 3, Date: ["2026-01-01 10:00:00", "2026-01-01 11:00:00", "2026-01-01 12:00:00"],
    Player: ["player1", "player1", "player2"], Currency: ["Primary", "Primary", "Secondary"], Change: ["50", "-5", "1200.50"],
    Balance: ["150", "145", "99999.50"], Source: ["Admin Set (Administrator)", "Ring game Table 1", "Tournament Sunday payout"] },
  EMailListsAction: (m) => ({ Command: "EMailListsUpdate", Action: m.Action, Name: m.Name, List: m.List || [] }),
};
scriptAnswers(srv, answers);

const faults = [];
// The dialog in front, when some part of it lies outside the window or a button's text is cut.
async function check(p, name) {
  const bad = await p.evaluate(() => {
    const ids = window.adminTest.dialogs(), top = ids[ids.length - 1];
    const d = top && document.getElementById(top);
    if (!d) return null;
    const out = [], W = innerWidth + 1, H = innerHeight + 1;
    const r = d.getBoundingClientRect();
    if (r.left < -1 || r.top < -1 || r.right > W || r.bottom > H) out.push(top + " outside the window " + JSON.stringify([r.left, r.top, r.right, r.bottom].map(Math.round)));
    for (const e of d.querySelectorAll("button, input, select, textarea")) {
      if (e.offsetParent === null) continue;
      const b = e.getBoundingClientRect();
      const what = e.tagName.toLowerCase() + (e.textContent ? " " + JSON.stringify(e.textContent) : "");
      if (b.right > r.right + 1 || b.left < r.left - 1) out.push(what + " beyond the dialog's side");
      if (e.tagName === "BUTTON" && e.scrollWidth > e.clientWidth + 1) out.push(what + " text cut");
    }
    return out.length ? out : null;
  });
  if (bad) faults.push({ shot: name, bad });
}
async function snap(p, name) { await p.waitForTimeout(120); await shot(p, name); await check(p, name); }
const escapeAll = async (p) => { for (let i = 0; i < 10 && (await dialogs(p)).length; i++) await p.keyboard.press("Escape"); };
const tool = (p, bar, caption) => p.click(`.toolbar[data-toolbar="${bar}"] [data-tool="${caption}"]`);
const tab = (p, id) => p.click(`#TabBar [data-tab="${id}"]`);
// A value editor: its row opened, the shot, the editor closed (Escape).
async function valueEditor(p, pre, label, name) {
  const n = (await dialogs(p)).length;
  await editRow(p, label);
  await p.waitForFunction((k) => window.adminTest.dialogs().length > k, n);
  await snap(p, pre + "value-" + name);
  await p.keyboard.press("Escape");
  await p.waitForFunction((k) => window.adminTest.dialogs().length === k, n);
}
async function editor(p, pre, t, name) {
  await tab(p, t);
  await tool(p, t, "Add");
  await p.waitForSelector("#PropertyEditor", { state: "visible" });
  await snap(p, pre + "editor-" + name);
}

async function walk(p, pre) {
  for (const t of ["Ring", "Trny", "Acct"]) { await tab(p, t); await snap(p, pre + "tab-" + t); }
  await editor(p, pre, "Ring", "ring");
  for (const [label, name] of [["Name", "text"], ["Description", "memo"], ["Game", "pick"], ["Mixed", "mixed"], ["Rake percent", "rake"],
    ["Table graphic", "file"], ["On-table text color", "color"]]) await valueEditor(p, pre, label, name);
  await escapeAll(p);
  await editor(p, pre, "Trny", "tournament");
  await valueEditor(p, pre, "Start time", "date");
  await editRow(p, "Blinds schedule");
  await p.waitForSelector("#PropertyBlinds", { state: "visible" });
  await snap(p, pre + "value-blinds");
  await p.locator("#PropertyBlinds .grid-row").first().click();
  await p.click('#PropertyBlinds [data-le="edit"]');
  await p.waitForSelector("#PropertyBlindsLevel", { state: "visible" });
  await snap(p, pre + "value-blinds-level");
  await p.keyboard.press("Escape");
  await p.keyboard.press("Escape");
  await editRow(p, "Payout structure");
  await p.waitForSelector("#PropertyPayout", { state: "visible" });
  await snap(p, pre + "value-payout");
  await p.click('#PropertyPayout [data-le="add"]');
  await p.waitForSelector("#PropertyPayoutRow", { state: "visible" });
  await snap(p, pre + "value-payout-row");
  await escapeAll(p);
  await editor(p, pre, "Acct", "account");
  await valueEditor(p, pre, "Admin profile", "ap");
  await valueEditor(p, pre, "Password hash", "hash");
  await escapeAll(p);

  await tab(p, "Ring");
  await p.locator("#RingContent .grid-row", { hasText: "Table 1" }).first().click();
  await tool(p, "Ring", "View");
  await p.waitForSelector("#RingBoard", { state: "visible" });
  srv.push({ Command: "RingGamesPlaying", Table: "Table 1", Count: 3, Players: ["alice", "bob", "a-very-long-player-name-x"],
    Chips: ["100.00", "2500.50", "1"], Nets: ["10", "-2400.25", "0"] });
  srv.push({ Command: "RingGamesWaiting", Table: "Table 1", Count: 2, Players: ["carol", "dave"] });
  await snap(p, pre + "board-ring");
  await escapeAll(p);
  await tool(p, "Ring", "Action");
  await snap(p, pre + "menu-ring-action");
  await escapeAll(p);
  await tab(p, "Trny");
  await p.locator("#TrnyContent .grid-row", { hasText: "Sunday" }).first().click();
  await tool(p, "Trny", "View");
  await p.waitForSelector("#TourneyBoard", { state: "visible" });
  srv.push({ Command: "TournamentsPlaying", Table: "Sunday", Count: 3, Players: ["amy", "ben", "cy"], Tables: ["1", "2", "2"],
    Chips: ["15000", "0", "1500"], Ranks: ["1", "3", "2"], NoShows: ["No", "Yes", "No"] });
  srv.push({ Command: "TournamentsWaiting", Table: "Sunday", Count: 3, Players: ["a", "b", "c"] });
  await snap(p, pre + "board-tourney");
  await escapeAll(p);
  await tool(p, "Trny", "Action");
  await snap(p, pre + "menu-tourney-action");
  await escapeAll(p);

  await tab(p, "Acct");
  await p.locator("#AcctContent .grid-row", { hasText: "player1" }).first().click();
  for (const [b, name] of [["Import", "import"], ["Export", "export"], ["Chips", "chips"], ["Tokens", "tokens"], ["Lists", "lists"]]) {
    await tool(p, "Acct", b);
    await snap(p, pre + "menu-" + name);
    await escapeAll(p);
  }
  await tool(p, "Acct", "House");
  await p.waitForFunction(() => document.querySelector('#AccountHouse .hb[data-b="Players"]').textContent !== "?");
  await snap(p, pre + "house");
  await escapeAll(p);
  await tool(p, "Acct", "Transactions");
  await p.click("#AccountTransactions .trans-refresh");
  await p.waitForFunction(() => document.querySelector("#AccountTransactions .trans-count").textContent === "Records: 3");
  await snap(p, pre + "transactions");
  await p.click('#AccountTransactions [data-set="trans-start"]');
  await p.waitForSelector("#PropertyDate", { state: "visible" });
  await snap(p, pre + "transactions-date");
  await escapeAll(p);

  await tool(p, "Acct", "Lists");
  await p.click('#AccountLists button:has-text("View email list")');
  await p.waitForSelector("#EMailLists", { state: "visible" });
  await p.click('#EMailLists [data-el="New"]');
  await snap(p, pre + "email-list-name");
  await p.fill("#EMailListName .ask-text", "Club " + pre);
  await p.click('#EMailListName button:has-text("OK")');
  await p.click('#EMailLists [data-el="Add"]');
  await p.fill("#EMailAddress .ask-text", "someone@example.org");
  await p.click('#EMailAddress button:has-text("OK")');
  await p.waitForFunction(() => document.querySelectorAll("#EMailLists .el-addresses option").length === 1);
  await snap(p, pre + "email-lists");
  await p.click('#EMailLists [data-el="Compose"]');
  await p.waitForSelector("#EMailCompose", { state: "visible" });
  await snap(p, pre + "email-compose");
  await escapeAll(p);
}

try {
  const desk = await openConsole(srv);
  try {
    await loginLoaded(desk.page);
    await walk(desk.page, "desktop-");
    if (desk.errors.length) faults.push({ shot: "desktop", bad: desk.errors });
  } finally { await desk.close(); }
  const m = await openConsole(srv, { viewport: { width: 412, height: 860 }, userAgent: ANDROID, touch: true, noWait: true });
  try {
    await m.page.click('#AndroidChoice [data-choice="regular"]');
    await m.page.waitForSelector("#Login", { state: "visible" });
    await loginLoaded(m.page);
    await walk(m.page, "mobile-");
    if (m.errors.length) faults.push({ shot: "mobile", bad: m.errors });
  } finally { await m.close(); }
  process.stdout.write(JSON.stringify({ shots: SHOTS, faults }, null, 1) + "\n");
} finally {
  await srv.close();
}
