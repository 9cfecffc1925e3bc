// Browser tests of the admin console's Ring Games, Tournaments and Accounts
// screens, the property editor and its value editors, and the e-mail lists,
// and Enter in every dialog of the console that has a one-line field, in
// headless Chromium against the scripted admin server. The editor answers
// are the real server's (fixtures/console_games.json, recorded by
// console_real_e2e.py). Run: node --test console_games.test.mjs
import { test, describe, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startAdminServer } from "./scripted_admin_server.mjs";
import { openConsole, loginLoaded, loggedIn, dialogs, dialogText, doubleClick, until, shot, editRow, scriptAnswers, XSS, ANDROID } from "./console_page.mjs";
import * as fx from "./console_fixture.mjs";
import { pressOnce, namesOf } from "./press_once.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REAL = JSON.parse(fs.readFileSync(path.join(HERE, "fixtures", "console_games.json"), "utf8"));

const sentOf = (srv, command) => srv.inbound().filter((f) => f.Command === command);
const tool = (page, bar, caption) => page.click(`.toolbar[data-toolbar="${bar}"] [data-tool="${caption}"]`);
const tab = (page, id) => page.click(`#TabBar [data-tab="${id}"]`);
const rowsOf = (page, sel) => page.$$eval(sel + " .grid-row", (rs) => rs.filter((r) => r.style.display !== "none")
  .sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10))
  .map((r) => ({ cells: Array.from(r.children).map((c) => c.textContent), sel: r.classList.contains("sel"), color: r.style.color })));
const clickRow = (page, sel, text) => page.locator(sel + " .grid-row", { hasText: text }).first().click();
const lastBox = async (page) => (await dialogText(page)).pop();
// Closes the message boxes in front (Escape closes the top dialog).
const closeBoxes = async (page) => {
  while (/^Msg\d+$/.test((await dialogs(page)).pop() || "")) await page.keyboard.press("Escape");
};
// The whole frame a command sent, without its SessionID.
const plain = (f) => { const o = { ...f }; delete o.SessionID; return o; };

const defaultAccounts = () => Object.assign({ Command: "AccountsInit" }, fx.gridInit("AccountsInit", fx.accountColumns,
  [{ Player: "alice", Email: "a@x.org" }, { Player: "bob" }, { Player: XSS }]));

// The server's answer to an EditRequest: a recorded one, with the request's names.
function editAnswer(name, m, patch = {}) {
  const a = structuredClone(REAL[name]);
  if (m.Tables) a.Tables = m.Tables;
  if (m.Accounts) a.Accounts = m.Accounts;
  return Object.assign(a, patch);
}

describe("ring games, tournaments and accounts", () => {
  let srv, c;
  // The game server's state as a StatusUpdate tells it.
  const setRunning = async (p, on) => {
    srv.push({ Command: "StatusUpdate", Running: on ? "Yes" : "No", Logins: 0, FilledSeats: 0, RunningRing: 0, RunningTrny: 0, Memory: 1,
      Threads: 1, CPU: 0, UpSeconds: on ? 1 : 0, UpTime: on ? "1 sec" : "" });
    await p.waitForFunction((want) => window.adminTest.state.serverStatus.running === want, on);
  };
  const answers = {};
  before(async () => {
    srv = await startAdminServer({ password: "pw", init: {
      RingGamesInit: fx.gridInit("RingGamesInit", fx.ringColumns, [{ Name: "Table 1" }, { Name: "Table 2" }, { Name: XSS }]),
      TournamentsInit: fx.gridInit("TournamentsInit", fx.tourneyColumns, [{ Name: "Sunday" }, { Name: "Monday" }]),
      AccountsInit: defaultAccounts(),
    } });
    scriptAnswers(srv, answers);
    c = await openConsole(srv);
    await loginLoaded(c.page);
  });
  after(async () => { await c.close(); await srv.close(); });
  // Each test starts with no dialog open.
  beforeEach(async () => { for (let i = 0; i < 10 && (await dialogs(c.page)).length; i++) await c.page.keyboard.press("Escape"); });

  test("Ring Games: each selection check shows its text and sends no frame", async () => {
    const p = c.page;
    await tab(p, "Ring");
    const before = srv.inbound().length;
    const cases = [["View", "No ring game selected"], ["Clone", "No ring game selected"], ["Edit", "No ring game selected"],
      ["Delete", "No ring game selected"], ["Export", "No ring game selected"], ["Message", "No ring game selected"],
      ["Action", "No ring game selected"]];
    for (const [b, text] of cases) {
      await tool(p, "Ring", b);
      assert.equal((await lastBox(p)).text, text, b);
      await closeBoxes(p);
    }
    await p.click('#RingContent .selbar button:has-text("All")');
    for (const b of ["View", "Clone"]) {
      await tool(p, "Ring", b);
      assert.equal((await lastBox(p)).text, "More than one ring game selected", b);
      await closeBoxes(p);
    }
    await p.waitForTimeout(200);
    assert.equal(srv.inbound().length, before);
    await shot(p, "ring-tab");
  });

  test("Ring Games: Delete asks with the name or the count; Action runs only while the server runs", async () => {
    const p = c.page;
    await tab(p, "Ring");
    await clickRow(p, "#RingContent", "Table 2");
    await tool(p, "Ring", "Delete");
    assert.equal((await lastBox(p)).text, "Delete Table 2?");
    await p.click('.dlg.msgbox button:has-text("OK")');
    await until(() => sentOf(srv, "RingGamesDelete").length === 1);
    assert.deepEqual(plain(sentOf(srv, "RingGamesDelete")[0]), { Command: "RingGamesDelete", Tables: ["Table 2"] });
    await p.click('#RingContent .selbar button:has-text("All")');
    await tool(p, "Ring", "Delete");
    assert.equal((await lastBox(p)).text, "Delete 3 selected ring games?");
    await p.click('.dlg.msgbox button:has-text("Cancel")');
    await tool(p, "Ring", "Action");
    assert.equal(await p.textContent("#RingAction > .dlg-head .dlg-title"), "Action Menu");
    await shot(p, "ring-action-menu");
    await p.click('#RingAction button:has-text("Put online")');
    await until(() => sentOf(srv, "RingGamesAction").length === 1);
    assert.equal(sentOf(srv, "RingGamesAction")[0].Action, "Online");
    assert.equal(sentOf(srv, "RingGamesAction")[0].Tables.length, 3);
    await setRunning(p, false);
    await tool(p, "Ring", "Action");
    await p.click('#RingAction button:has-text("Take offline (now)")');
    assert.equal((await lastBox(p)).text, "Poker server is offline");
    await closeBoxes(p);
    assert.equal(sentOf(srv, "RingGamesAction").length, 1);
    await setRunning(p, true);
  });

  test("RingBoard: pushes only for its table while it shows; the selected player stays selected; Eject and Exit", async () => {
    const p = c.page;
    await tab(p, "Ring");
    await clickRow(p, "#RingContent", "Table 1");
    await tool(p, "Ring", "View");
    await until(() => sentOf(srv, "RingGamesView").length === 1);
    assert.deepEqual(plain(sentOf(srv, "RingGamesView")[0]), { Command: "RingGamesView", Table: "Table 1", Action: "Open" });
    srv.push({ Command: "RingGamesPlaying", Table: "Table 2", Count: 1, Players: ["zed"], Chips: ["1"], Nets: ["0"] });
    srv.push({ Command: "RingGamesPlaying", Table: "Table 1", Count: 2, Players: ["alice", XSS], Chips: ["100", "50"], Nets: ["10", "-5"] });
    srv.push({ Command: "RingGamesWaiting", Table: "Table 1", Count: 1, Players: ["carol"] });
    await until(async () => (await rowsOf(p, "#RingBoard .board-players")).length === 2);
    assert.deepEqual((await rowsOf(p, "#RingBoard .board-players")).map((r) => r.cells), [["alice", "100", "10"], [XSS, "50", "-5"]]);
    await clickRow(p, "#RingBoard .board-players", "alice");
    srv.push({ Command: "RingGamesPlaying", Table: "Table 1", Count: 2, Players: [XSS, "alice"], Chips: ["50", "120"], Nets: ["-5", "30"] });
    await until(async () => (await rowsOf(p, "#RingBoard .board-players"))[1]?.cells[1] === "120");
    assert.deepEqual((await rowsOf(p, "#RingBoard .board-players")).map((r) => r.sel), [false, true]);
    await shot(p, "ring-board");
    await p.click('#RingBoard [data-board="EjectSeated"]');
    assert.equal((await lastBox(p)).text, "Eject alice from Table 1?");
    await p.click('.dlg.msgbox button:has-text("OK")');
    await clickRow(p, "#RingBoard .board-waiting", "carol");
    await p.click('#RingBoard [data-board="EjectWaiting"]');
    assert.equal((await lastBox(p)).text, "Eject carol from Table 1 waiting list?");
    await p.click('.dlg.msgbox button:has-text("OK")');
    await until(() => sentOf(srv, "RingGamesUnregister").length === 1);
    assert.deepEqual(plain(sentOf(srv, "RingGamesUnseat")[0]), { Command: "RingGamesUnseat", Table: "Table 1", Player: "alice" });
    assert.deepEqual(plain(sentOf(srv, "RingGamesUnregister")[0]), { Command: "RingGamesUnregister", Table: "Table 1", Player: "carol" });
    await p.click('#RingBoard [data-board="Exit"]');
    await until(() => sentOf(srv, "RingGamesView").length === 2);
    assert.equal(sentOf(srv, "RingGamesView")[1].Action, "Close");
    srv.push({ Command: "RingGamesPlaying", Table: "Table 1", Count: 1, Players: ["late"], Chips: ["1"], Nets: ["1"] });
    await p.waitForTimeout(300);
    assert.ok(!(await rowsOf(p, "#RingBoard .board-players")).some((r) => r.cells[0] === "late"));
    assert.equal(await p.evaluate(() => window.__x), undefined);
  });

  test("property editor: \"Editing 3 Ring Games\", \"(unchanged)\", the refusals, only changed rows sent; AdminMessage keeps it, EditOk closes it", async () => {
    const p = c.page;
    answers.RingGamesEditRequest = (m) => {
      const edit = REAL.RingEdit3.Edit.slice();
      edit[REAL.RingEdit3.Key.indexOf("Password")] = "No";
      const help = REAL.RingEdit3.Help.slice();
      help[REAL.RingEdit3.Key.indexOf("Seats")] = XSS;
      return editAnswer("RingEdit3", m, { Edit: edit, Help: help });
    };
    answers.RingGamesEdit = { Command: "AdminMessage", Message: ["Seats must be from 2 to 10"] };
    await tab(p, "Ring");
    await p.click('#RingContent .selbar button:has-text("All")');
    await tool(p, "Ring", "Edit");
    await p.waitForSelector("#PropertyEditor", { state: "visible" });
    assert.deepEqual(plain(sentOf(srv, "RingGamesEditRequest").pop()).Action, "Edit");
    assert.equal(await p.textContent("#PropertyEditor > .dlg-head .dlg-title"), "Editing 3 Ring Games");
    const rows = await rowsOf(p, "#PropertyEditor .prop-grid");
    assert.ok(rows.length > 10 && rows.every((r) => r.cells[1] === "(unchanged)"));
    assert.equal(rows.find((r) => r.cells[0] === "Password").color, "red");
    await editRow(p, "Name");
    assert.equal((await lastBox(p)).text, "Cannot change Name property in multi-edit mode");
    await closeBoxes(p);
    await editRow(p, "Password");
    assert.equal((await lastBox(p)).text, "You do not have write access to this property (Password)");
    await closeBoxes(p);
    await clickRow(p, "#PropertyEditor .prop-grid", "Seats");
    assert.equal(await p.innerHTML("#PropertyEditor .help-line"), "<b>Seats:</b> " + XSS.replace(/</g, "&lt;").replace(/>/g, "&gt;"));
    await shot(p, "editor-ring-multi");
    await p.click("#PropertyEditor .prop-edit");
    await p.fill("#PropertyText .pv", "6");
    await p.click('#PropertyText button:has-text("OK")');
    await p.click("#PropertyEditor .prop-ok");
    await until(() => sentOf(srv, "RingGamesEdit").length === 1);
    assert.deepEqual(plain(sentOf(srv, "RingGamesEdit")[0]), { Command: "RingGamesEdit", Action: "Edit", Keys: ["GameID", "Seats"],
      Values: ["", "6"], Tables: [XSS, "Table 1", "Table 2"] });
    await until(async () => (await dialogText(p)).some((d) => d.text === "Seats must be from 2 to 10"));
    assert.ok((await dialogs(p)).includes("PropertyEditor"));
    await closeBoxes(p);
    answers.RingGamesEdit = { Command: "RingGamesEditOk" };
    await p.click("#PropertyEditor .prop-ok");
    await until(async () => !(await dialogs(p)).includes("PropertyEditor"));
    assert.equal(await p.evaluate(() => window.__x), undefined);
  });

  test("property editor: Online \"Yes\" warns and disables OK; Add sends every row with a picked value", async () => {
    const p = c.page;
    answers.RingGamesEditRequest = (m) => editAnswer(m.Action === "Add" ? "RingAdd" : "RingEdit", m, m.Action === "Add" ? {} : { Online: "Yes" });
    await tab(p, "Ring");
    await clickRow(p, "#RingContent", "Table 1");
    await tool(p, "Ring", "Edit");
    await p.waitForSelector("#PropertyEditor", { state: "visible" });
    assert.equal(await p.textContent("#PropertyEditor > .dlg-head .dlg-title"), "Edit Ring Game");
    assert.equal(await p.textContent("#PropertyEditor .prop-online"), "** Changes not allowed while game is currently online **");
    assert.equal(await p.isDisabled("#PropertyEditor .prop-ok"), true);
    await shot(p, "editor-ring-online");
    await p.click("#PropertyEditor .prop-cancel");
    answers.RingGamesEdit = { Command: "RingGamesEditOk" };
    await tool(p, "Ring", "Add");
    await p.waitForSelector("#PropertyEditor", { state: "visible" });
    assert.equal(await p.textContent("#PropertyEditor > .dlg-head .dlg-title"), "New Ring Game");
    assert.equal(await p.isDisabled("#PropertyEditor .prop-ok"), false);
    await editRow(p, "Private");
    assert.deepEqual(await p.$$eval("#PropertyPick option", (o) => o.map((x) => x.textContent)), ["Yes", "No"]);
    await p.selectOption("#PropertyPick .pv", "Yes");
    await p.click('#PropertyPick button:has-text("OK")');
    await p.click("#PropertyEditor .prop-ok");
    await until(() => sentOf(srv, "RingGamesEdit").length === 3);
    const sent = sentOf(srv, "RingGamesEdit")[2];
    assert.equal(sent.Action, "Add");
    assert.deepEqual(sent.Keys, REAL.RingAdd.Key);
    const want = REAL.RingAdd.Val.slice();
    want[REAL.RingAdd.Key.indexOf("Private")] = "Yes";
    assert.deepEqual(sent.Values, want);
    assert.equal(sent.Tables, undefined);
    await until(async () => !(await dialogs(p)).includes("PropertyEditor"));
  });

  test("Tournaments: the checks, the extras of the action menu, and the TourneyBoard's waiting list", async () => {
    const p = c.page;
    await tab(p, "Trny");
    await tool(p, "Trny", "View");
    assert.equal((await lastBox(p)).text, "No tournament selected");
    await closeBoxes(p);
    await clickRow(p, "#TrnyContent", "Sunday");
    await tool(p, "Trny", "Action");
    assert.deepEqual(await p.$$eval("#TourneyAction .menu button", (b) => b.map((x) => x.textContent)),
      ["Put online", "Take offline (now)", "Take offline (after game)", "Start", "Pause (now)", "Pause (after hand)", "Resume",
        "Save registrations", "Load registrations"]);
    await p.click('#TourneyAction button:has-text("Take offline (after game)")');
    await until(() => sentOf(srv, "TournamentsAction").length === 1);
    assert.deepEqual(plain(sentOf(srv, "TournamentsAction")[0]), { Command: "TournamentsAction", Action: "OfflineAfter", Tables: ["Sunday"] });
    await tool(p, "Trny", "View");
    await p.waitForSelector("#TourneyBoard", { state: "visible" });
    srv.push({ Command: "TournamentsPlaying", Table: "Sunday", Count: 2, Players: ["amy", "ben"], Tables: ["1", "2"], Chips: ["1500", "0"],
      Ranks: ["1", "2"], NoShows: ["No", "Yes"] });
    srv.push({ Command: "TournamentsWaiting", Table: "Sunday", Count: 3, Players: ["a", "b", "c"] });
    await until(async () => (await rowsOf(p, "#TourneyBoard .board-waiting")).length === 3);
    assert.deepEqual((await rowsOf(p, "#TourneyBoard .board-players")).map((r) => r.cells), [["amy", "1", "1500", "1"], ["ben *", "2", "0", "2"]]);
    await p.click('#TourneyBoard [data-board="Unregister"]');
    assert.equal((await lastBox(p)).text, "No players selected in waiting list");
    await closeBoxes(p);
    await clickRow(p, "#TourneyBoard .board-waiting", "a");
    await clickRow(p, "#TourneyBoard .board-waiting", "b");
    srv.push({ Command: "TournamentsWaiting", Table: "Sunday", Count: 3, Players: ["c", "b", "a"] });
    srv.push({ Command: "TournamentsWaiting", Table: "Monday", Count: 1, Players: ["other"] });
    await until(async () => (await rowsOf(p, "#TourneyBoard .board-waiting"))[0].cells[0] === "c");
    assert.deepEqual((await rowsOf(p, "#TourneyBoard .board-waiting")).map((r) => r.sel), [false, true, true]);
    await shot(p, "tourney-board");
    await p.click('#TourneyBoard [data-board="Unregister"]');
    assert.equal((await lastBox(p)).text, "Unregster 2 players from Sunday waiting list?");
    await p.click('.dlg.msgbox button:has-text("OK")');
    await until(() => sentOf(srv, "TournamentsUnregister").length === 1);
    assert.deepEqual(plain(sentOf(srv, "TournamentsUnregister")[0]), { Command: "TournamentsUnregister", Table: "Sunday", Players: ["b", "a"] });
    await p.click('#TourneyBoard [data-board="NoShows"]');
    assert.equal((await lastBox(p)).text, "Remove no-show players (marked by *) from the tournament? Removed players will have their buy-in refunded and removed from the prize pool.");
    await p.click('.dlg.msgbox button:has-text("OK")');
    await until(() => sentOf(srv, "TournamentsRemoveNoShows").length === 1);
    await p.click('#TourneyBoard [data-board="Exit"]');
    await until(() => sentOf(srv, "TournamentsView").length === 2);
  });

  test("Accounts: the Clone checks; Chips with an empty amount sends nothing, then Set 150; the Register flow and its offline text", async () => {
    const p = c.page;
    await tab(p, "Acct");
    const before = srv.inbound().length;
    await tool(p, "Acct", "Clone");
    assert.equal((await lastBox(p)).text, "No account selected");
    await closeBoxes(p);
    await p.click('#AcctContent .selbar button:has-text("All")');
    await tool(p, "Acct", "Clone");
    assert.equal((await lastBox(p)).text, "More than one account selected");
    await closeBoxes(p);
    assert.equal(srv.inbound().length, before);
    await clickRow(p, "#AcctContent", "alice");
    await tool(p, "Acct", "Chips");
    await shot(p, "accounts-chips-menu");
    await p.locator("#AccountChips button", { hasText: "Set" }).first().click();
    assert.equal(await p.textContent("#ChipsAmount .msg-text p"), "Set balance to:");
    await p.click('#ChipsAmount button:has-text("OK")');
    await p.waitForTimeout(200);
    assert.equal(sentOf(srv, "AccountsBalance").length, 0);
    await p.fill("#ChipsAmount .ask-text", "150");
    await p.click('#ChipsAmount button:has-text("OK")');
    await until(() => sentOf(srv, "AccountsBalance").length === 1);
    assert.deepEqual(plain(sentOf(srv, "AccountsBalance")[0]), { Command: "AccountsBalance", Primary: "Yes", Action: "Set", Amount: "150", Accounts: ["alice"] });
    answers.TournamentsPick = { Command: "TournamentsPick", Tournaments: ["Sunday", XSS] };
    await tool(p, "Acct", "Chips");
    await p.click('#AccountChips button:has-text("Register for tournament")');
    await p.waitForSelector("#TourneyPick");
    assert.equal(await p.textContent("#TourneyPick > .dlg-head .dlg-title"), "Select Tournament");
    assert.deepEqual(await p.$$eval("#TourneyPick option", (o) => o.map((x) => x.textContent)), ["Sunday", XSS]);
    await p.selectOption("#TourneyPick .pick-list", "Sunday");
    await p.click('#TourneyPick button:has-text("OK")');
    assert.equal((await lastBox(p)).text, "Register alice for Sunday?");
    await p.click('.dlg.msgbox button:has-text("OK")');
    await until(() => sentOf(srv, "TournamentsRegister").length === 1);
    assert.deepEqual(plain(sentOf(srv, "TournamentsRegister")[0]), { Command: "TournamentsRegister", Tournament: "Sunday", Accounts: ["alice"] });
    await setRunning(p, false);
    await tool(p, "Acct", "Chips");
    await p.click('#AccountChips button:has-text("Register for tournament")');
    assert.equal((await lastBox(p)).text, "Game server is offline");
    await closeBoxes(p);
    assert.equal(sentOf(srv, "TournamentsPick").length, 1);
    await setRunning(p, true);
  });

  test("Accounts: the Tokens Find box; House balances and actions; Transactions with a hostile Source", async () => {
    const p = c.page;
    await tab(p, "Acct");
    answers.AccountsPermission = (m) => ({ Command: "AccountsPermission", Action: m.Action, Permission: m.Permission, Accounts: ["alice", XSS] });
    await tool(p, "Acct", "Tokens");
    await shot(p, "accounts-tokens-menu");
    await p.click('#AccountTokens button:has-text("Find permission")');
    await p.fill("#TokenText .ask-text", "vip");
    await p.click('#TokenText button:has-text("OK")');
    await until(async () => (await dialogText(p)).some((d) => d.title === "Permission: vip"));
    const box = (await dialogText(p)).find((d) => d.title === "Permission: vip");
    assert.equal(box.text, "Accounts found: 2\nalice\n" + XSS);
    assert.deepEqual(plain(sentOf(srv, "AccountsPermission")[0]), { Command: "AccountsPermission", Action: "Find", Permission: "vip" });
    await closeBoxes(p);
    answers.HouseAction = (m) => (m.Action === "UpdateBalances" ? { Command: "HouseAction", Master: "1000", Ring: "20", Rake: "5", Tourney: "0",
      Fee: "1", House: "1026", Players: "500" } : null);
    await tool(p, "Acct", "House");
    await until(async () => (await p.textContent('#AccountHouse .hb[data-b="Players"]')) === "500");
    await p.fill('#AccountHouse .ha[data-a="Rake"]', "10");
    await p.locator("#AccountHouse tr", { hasText: "Rake" }).locator('button[data-op="Inc"]').click();
    assert.equal(await p.inputValue('#AccountHouse .ha[data-a="Rake"]'), "");
    await p.click('#AccountHouse button:has-text("Log")');
    await until(() => sentOf(srv, "HouseAction").length === 3);
    assert.deepEqual(sentOf(srv, "HouseAction").map(plain), [{ Command: "HouseAction", Action: "UpdateBalances", Amount: "0", Primary: "Yes" },
      { Command: "HouseAction", Action: "IncRakeBalance", Amount: "10", Primary: "Yes" }, { Command: "HouseAction", Action: "LogBalances", Amount: "0", Primary: "Yes" }]);
    await shot(p, "accounts-house");
    await p.click('#AccountHouse button:has-text("OK")');
    await clickRow(p, "#AcctContent", "alice");
    answers.AccountsTransactions = { Command: "AccountsTransactions", Count: 2, Date: ["2026-01-01 10:00:00", "2026-01-01 11:00:00"], Player: ["alice", "alice"],
      Currency: ["Primary", "Primary"], Change: ["50", "-5"], Balance: ["150", "145"], Source: [XSS, 'Set "x", y'] };
    await tool(p, "Acct", "Transactions");
    const today = new Date(), d = (n) => String(n).padStart(2, "0");
    const day = today.getFullYear() + "-" + d(today.getMonth() + 1) + "-" + d(today.getDate());
    assert.deepEqual([await p.inputValue("#AccountTransactions .trans-start"), await p.inputValue("#AccountTransactions .trans-end"),
      await p.inputValue("#AccountTransactions .trans-player")], [day + " 00:00:00", day + " 23:59:59", "alice"]);
    await p.click("#AccountTransactions .trans-refresh");
    await until(async () => (await p.textContent("#AccountTransactions .trans-count")) === "Records: 2");
    assert.deepEqual(plain(sentOf(srv, "AccountsTransactions")[0]), { Command: "AccountsTransactions", DateStart: day + " 00:00:00",
      DateEnd: day + " 23:59:59", Player: "alice" });
    assert.ok((await rowsOf(p, "#AccountTransactions .trans-grid")).some((r) => r.cells[5] === XSS));
    await p.click("#AccountTransactions .trans-save");
    assert.equal((await lastBox(p)).text, "No records selected");
    await closeBoxes(p);
    await p.click('#AccountTransactions [data-set="trans-start"]');
    await p.waitForSelector("#PropertyDate");
    assert.equal(await p.$$eval("#PropertyDate .date-field", (f) => f.length), 6);
    await shot(p, "accounts-transactions-date");
    await p.click('#PropertyDate button:has-text("Cancel")');
    await shot(p, "accounts-transactions");
    await p.click("#AccountTransactions .trans-ok");
    assert.equal(await p.evaluate(() => window.__x), undefined);
  });

  test("account editor: an AP row offers \"* none *\" first; a file row opens the browser with Type \"Property\"; a date row", async () => {
    const p = c.page;
    await tab(p, "Acct");
    answers.AccountsEditRequest = (m) => {
      const a = editAnswer("AccountEdit", m);
      a.Pick[a.Key.indexOf("AdminProfile")] = "Staff|Owner";
      a.Val[a.Key.indexOf("Note")] = XSS;
      return a;
    };
    await clickRow(p, "#AcctContent", "alice");
    await doubleClick(p.locator("#AcctContent .grid-row", { hasText: "alice" }).first());
    await p.waitForSelector("#PropertyEditor", { state: "visible" });
    assert.equal(await p.textContent("#PropertyEditor > .dlg-head .dlg-title"), "Edit Account");
    await shot(p, "editor-account");
    await editRow(p, "Admin profile");
    assert.deepEqual(await p.$$eval("#PropertyPick option", (o) => o.map((x) => x.textContent)), ["* none *", "Staff", "Owner"]);
    await p.selectOption("#PropertyPick .pv", "Owner");
    await p.click('#PropertyPick button:has-text("OK")');
    await editRow(p, "Avatar file");
    await p.click("#PropertyFile .pv-browse");
    await until(() => sentOf(srv, "SystemBrowseStart").length === 1);
    assert.deepEqual(plain(sentOf(srv, "SystemBrowseStart")[0]), { Command: "SystemBrowseStart", Title: "Browse", Type: "Property", Path: "" });
    await p.fill("#PropertyFile .pv", "avatars/me.png");
    await p.click('#PropertyFile button:has-text("OK")');
    await editRow(p, "Last reset");
    await p.waitForSelector("#PropertyDate");
    assert.equal(await p.textContent("#PropertyDate .date-text"), "(none)");
    await shot(p, "editor-date");
    await p.click('#PropertyDate .date-field[data-f="mo"] [data-step="1"]');
    await p.click('#PropertyDate button:has-text("Clear")');
    await p.click('#PropertyDate button:has-text("OK")');
    answers.AccountsEdit = { Command: "AccountsEditOk" };
    await p.click("#PropertyEditor .prop-ok");
    await until(() => sentOf(srv, "AccountsEdit").length === 1);
    assert.deepEqual(plain(sentOf(srv, "AccountsEdit")[0]), { Command: "AccountsEdit", Action: "Edit",
      Keys: ["Player", "AdminProfile", "LastReset", "AvatarFile"], Values: ["alice", "Owner", "0000-00-00 00:00", "avatars/me.png"], Accounts: ["alice"] });
    await until(async () => !(await dialogs(p)).includes("PropertyEditor"));
    assert.equal(await p.evaluate(() => window.__x), undefined);
  });

  test("tournament editor: the blinds editor (defaults, bet columns, refusals) and the payout editor", async () => {
    const p = c.page;
    await tab(p, "Trny");
    // a tournament whose blinds have one level and whose payout one row
    answers.TournamentsEditRequest = (m) => {
      const a = editAnswer("TrnyEdit", m);
      a.Val[a.Key.indexOf("Blinds")] = "10/20/0";
      a.Val[a.Key.indexOf("Payout")] = "2-4, 100.00";
      return a;
    };
    await clickRow(p, "#TrnyContent", "Sunday");
    await tool(p, "Trny", "Edit");
    await p.waitForSelector("#PropertyEditor", { state: "visible" });
    assert.equal(await p.textContent("#PropertyEditor > .dlg-head .dlg-title"), "Edit Tournament");
    await editRow(p, "Blinds schedule");
    await p.waitForSelector("#PropertyBlinds");
    await p.click('#PropertyBlinds [data-le="remove"]');
    assert.equal((await lastBox(p)).text, "No level selected");
    await closeBoxes(p);
    await clickRow(p, "#PropertyBlinds", "20");
    await p.click('#PropertyBlinds [data-le="remove"]');
    assert.equal((await lastBox(p)).text, "You must keep at least 1 level");
    await closeBoxes(p);
    await p.click('#PropertyBlinds [data-def="2"]');
    const rows = await rowsOf(p, "#PropertyBlinds");
    assert.deepEqual(rows[0].cells, ["1", "10", "20", "4", "20", "40"]);
    await shot(p, "editor-blinds");
    await clickRow(p, "#PropertyBlinds", "15");
    await p.click('#PropertyBlinds [data-le="edit"]');
    await p.fill('#PropertyBlindsLevel .fd[data-i="2"]', "-1");
    await p.click('#PropertyBlindsLevel button:has-text("OK")');
    assert.equal((await lastBox(p)).text, "Invalid Ante");
    await closeBoxes(p);
    await p.click('#PropertyBlindsLevel button:has-text("Cancel")');
    await p.click('#PropertyBlinds button:has-text("OK")');
    await editRow(p, "Payout structure");
    await p.waitForSelector("#PropertyPayout");
    await p.click('#PropertyPayout [data-le="add"]');
    await p.fill('#PropertyPayoutRow .fd[data-i="0"]', "10");
    await p.fill('#PropertyPayoutRow .fd[data-i="1"]', "60, 40x2");
    await p.click('#PropertyPayoutRow button:has-text("OK")');
    assert.deepEqual((await rowsOf(p, "#PropertyPayout"))[1].cells, ["10", "3", "140.00", "60.00, 40.00x2"]);
    await shot(p, "editor-payout");
    await p.click('#PropertyPayout button:has-text("OK")');
    answers.TournamentsEdit = { Command: "TournamentsEditOk" };
    await p.click("#PropertyEditor .prop-ok");
    await until(() => sentOf(srv, "TournamentsEdit").length === 1);
    const sent = plain(sentOf(srv, "TournamentsEdit")[0]);
    assert.deepEqual(sent.Keys, ["GameID", "Blinds", "Payout"]);
    assert.ok(sent.Values[1].startsWith("10/20/4, 15/30/6, "));
    assert.equal(sent.Values[2], "2-4, 100.00|10, 60.00, 40.00x2");
  });

  test("e-mail lists: New, Add and Remove send the whole list; the selection survives the update; Compose with the To warning", async () => {
    const p = c.page;
    answers.EMailListsAction = (m) => ({ Command: "EMailListsUpdate", Action: m.Action, Name: m.Name, List: m.List || [] });
    answers.EMailListsSend = { Command: "AdminMessage", Message: ["Emails sent: 1"] };
    await tab(p, "Acct");
    await tool(p, "Acct", "Lists");
    await shot(p, "accounts-lists-menu");
    await p.click('#AccountLists button:has-text("View email list")');
    await p.waitForSelector("#EMailLists", { state: "visible" });
    await p.click('#EMailLists [data-el="New"]');
    await p.fill("#EMailListName .ask-text", "Club");
    await p.click('#EMailListName button:has-text("OK")');
    await until(async () => (await p.$$eval("#EMailLists .el-names option", (o) => o.map((x) => x.textContent))).includes("Club"));
    assert.equal(await p.inputValue("#EMailLists .el-names"), "Club");
    await p.click('#EMailLists [data-el="Add"]');
    await p.fill("#EMailAddress .ask-text", XSS);
    await p.click('#EMailAddress button:has-text("OK")');
    await until(async () => (await p.$$eval("#EMailLists .el-addresses option", (o) => o.length)) === 1);
    await p.click('#EMailLists [data-el="Add"]');
    await p.fill("#EMailAddress .ask-text", "b@x.org");
    await p.click('#EMailAddress button:has-text("OK")');
    await until(async () => (await p.$$eval("#EMailLists .el-addresses option", (o) => o.length)) === 2);
    srv.push({ Command: "EMailListsUpdate", Action: "Ref", Name: "Newsletter", List: ["z@x.org"] });
    await p.waitForTimeout(200);
    assert.equal(await p.inputValue("#EMailLists .el-names"), "Club");
    await p.selectOption("#EMailLists .el-addresses", ["0"]);
    await p.click('#EMailLists [data-el="Remove"]');
    await until(async () => (await p.$$eval("#EMailLists .el-addresses option", (o) => o.length)) === 1);
    assert.deepEqual(sentOf(srv, "EMailListsAction").map(plain), [{ Command: "EMailListsAction", Action: "Add", Name: "Club", List: [] },
      { Command: "EMailListsAction", Action: "Ref", Name: "Club", List: [XSS] }, { Command: "EMailListsAction", Action: "Ref", Name: "Club", List: [XSS, "b@x.org"] },
      { Command: "EMailListsAction", Action: "Ref", Name: "Club", List: ["b@x.org"] }]);
    await shot(p, "email-lists");
    await p.click('#EMailLists [data-el="Compose"]');
    await p.click("#EMailCompose .ec-send");
    assert.equal((await lastBox(p)).text, "Message body is blank");
    await closeBoxes(p);
    await p.fill("#EMailCompose .ec-subject", "Hi");
    await p.fill("#EMailCompose .ec-body", "Hello");
    await p.check('#EMailCompose input[value="To"]');
    await shot(p, "email-compose");
    await p.click("#EMailCompose .ec-send");
    assert.equal((await lastBox(p)).text, 'WARNING: the "Single message (To)" option exposes email addresses to all recipients. Do you want to continue anyway?');
    await p.click('.dlg.msgbox button:has-text("OK")');
    await until(() => sentOf(srv, "EMailListsSend").length === 1);
    assert.deepEqual(plain(sentOf(srv, "EMailListsSend")[0]), { Command: "EMailListsSend", Separate: "No", To: "b@x.org", CC: "", BCC: "",
      Subject: "Hi", Body: "Hello" });
    await until(async () => (await dialogText(p)).some((d) => d.text === "Emails sent: 1"));
    await closeBoxes(p);
    await p.click('#EMailLists [data-el="Exit"]');
    assert.equal(await p.evaluate(() => window.__x), undefined);
  });

  test("All of 100,000 accounts, then Delete: the size refusal, and the connection stays open", async () => {
    const p = c.page;
    const init = { Command: "AccountsInit", Fields: ["Player", "Email"], Numbers: ["No", "No"], Show: ["Yes", "Yes"], Widths: [100, 100], Count: 100000 };
    for (let i = 1; i <= 100000; i++) init["Values" + i] = ["player" + String(i).padStart(6, "0"), ""];
    srv.push(init);
    await tab(p, "Acct");
    await until(() => p.evaluate(() => window.adminTest.stores().accounts.count() === 100000));
    await p.click('#AcctContent .selbar button:has-text("All")');
    await tool(p, "Acct", "Delete");
    assert.equal((await lastBox(p)).text, "Delete 100000 selected accounts?");
    await p.click('.dlg.msgbox button:has-text("OK")');
    await until(async () => (await dialogText(p)).some((d) => d.text.startsWith("Too many items selected")));
    assert.equal(sentOf(srv, "AccountsDelete").length, 0);
    assert.equal(await p.evaluate(() => window.adminTest.state.connected), true);
    await closeBoxes(p);
    srv.push(defaultAccounts());
  });

  // Every dialog of the console with a one-line field, opened in front by
  // open(page). A question (enter: true) must do with one Enter in any of its
  // fields what one press of its OK does, the same frames to the server and
  // the same dialogs left, and its OK sends `sends`; the others leave Enter
  // alone. Every dialog of the markup with such a field is here.
  test("one Enter in any one-line field of any dialog acts once: in a question (Chips amounts first) what its OK does, elsewhere nothing", async () => {
    const p = c.page;
    for (const k of Object.keys(answers)) delete answers[k];
    const button = (dialog, caption, nth = 0) => p.evaluate(([d, t, i]) =>
      Array.from(document.querySelectorAll(`#${d} button`)).filter((b) => b.textContent === t)[i].click(), [dialog, caption, nth]);
    // One row alone selected, clicked only when it is not (a click on a row
    // soon after another is a double click: the editor)
    const only = async (name, row) => {
      await tab(p, name);
      const sel = (await rowsOf(p, `#${name}Content`)).filter((r) => r.sel).map((r) => r.cells[0]);
      if (sel.length !== 1 || sel[0] !== row) await clickRow(p, `#${name}Content`, row);
    };
    const acct = () => only("Acct", "alice");
    const menu = (name, caption, nth) => async () => { await acct(); await tool(p, "Acct", name); await button("Account" + name, caption, nth); };
    const setting = (type) => () => p.evaluate((t) => window.adminTest.receive(JSON.stringify({ Command: "SystemEdit", Key: "Enter" + t,
      Desc: "Enter " + t, Value: "", Type: t })), type);
    const emailLists = async () => {
      srv.push({ Command: "EMailListsUpdate", Action: "Add", Name: "Enter list", List: ["a@x.org"] });
      await acct();
      await tool(p, "Acct", "Lists");
      await button("AccountLists", "View email list");
      await p.waitForSelector("#EMailLists", { state: "visible" });
      await until(async () => (await p.$$eval("#EMailLists .el-names option", (o) => o.map((x) => x.textContent))).includes("Enter list"));
      await p.selectOption("#EMailLists .el-names", "Enter list");
    };
    const cases = [];
    for (const nth of [0, 1]) {
      for (const a of ["Set", "Increment", "Decrement (allow neg)", "Decrement (zero if neg)", "Decrement (skip if neg)"]) {
        cases.push({ id: "ChipsAmount", what: `${a} ${nth ? "secondary" : "primary"}`, open: menu("Chips", a, nth), fill: "25", enter: true, sends: ["AccountsBalance"] });
      }
    }
    for (const [a, command] of [["Find permission", "AccountsPermission"], ["Add permissions", "AccountsPermission"],
      ["Remove a permission", "AccountsPermission"], ["Set all permissions", "AccountsPermission"], ["Find ticket", "AccountsTicket"],
      ["Add tickets", "AccountsTicket"], ["Remove a ticket (one copy)", "AccountsTicket"], ["Remove a ticket (all copies)", "AccountsTicket"],
      ["Set all tickets", "AccountsTicket"]]) {
      cases.push({ id: "TokenText", what: a, open: menu("Tokens", a), fill: "vip", enter: true, sends: [command] });
    }
    cases.push(
      { id: "BlacklistNote", open: menu("Lists", "Add to blacklist"), fill: "spam", enter: true, sends: ["BlacklistAction"] },
      { id: "EmailListChoose", open: menu("Lists", "Add to email list"), fill: "Club", enter: false },
      { id: "EMailListName", open: async () => { await emailLists(); await p.click('#EMailLists [data-el="New"]'); }, fill: "Club", enter: true, sends: ["EMailListsAction"] },
      { id: "EMailAddress", open: async () => { await emailLists(); await p.click('#EMailLists [data-el="Add"]'); }, fill: "b@x.org", enter: true, sends: ["EMailListsAction"] },
      { id: "EMailCompose", open: async () => { await emailLists(); await p.click('#EMailLists [data-el="Compose"]'); }, fill: "Hi", enter: false },
      { id: "AccountHouse", open: async () => { await acct(); await tool(p, "Acct", "House"); }, fill: "10", enter: false },
      { id: "AccountTransactions", open: async () => { await acct(); await tool(p, "Acct", "Transactions"); }, fill: "2026-01-01 00:00:00", enter: false },
      // an account's Balance row: the property editor's text line
      { id: "PropertyText", what: "Balance", open: async () => {
        answers.AccountsEditRequest = (m) => editAnswer("AccountEdit", m);
        await acct();
        await tool(p, "Acct", "Edit");
        await p.waitForSelector("#PropertyEditor", { state: "visible" });
        await editRow(p, "Balance");
      }, fill: "75", enter: true, sends: [] },
      // a level of the blinds editor: a small form of labelled fields
      { id: "PropertyBlindsLevel", open: async () => {
        answers.TournamentsEditRequest = (m) => editAnswer("TrnyEdit", m, {});
        await only("Trny", "Sunday");
        await tool(p, "Trny", "Edit");
        await p.waitForSelector("#PropertyEditor", { state: "visible" });
        await editRow(p, "Blinds schedule");
        await p.waitForSelector("#PropertyBlinds");
        await p.click('#PropertyBlinds [data-le="add"]');
      }, fill: "5", enter: true, sends: [] },
      { id: "SystemEditText", what: "Text", open: setting("Text"), fill: "Dorvik", enter: true, sends: ["SystemEdit"] },
      { id: "SystemEditText", what: "Currency", open: setting("Currency"), fill: "12.50", enter: true, sends: ["SystemEdit"] },
      { id: "SystemEditLookup", what: "File", open: setting("File"), fill: "a.txt", enter: true, sends: ["SystemEdit"] },
      { id: "SystemEditHash", open: setting("Hash"), fill: "secret", enter: false },
      { id: "SystemEditColor", open: setting("Color"), fill: "10", enter: false },
      { id: "ConnSearch", open: async () => {
        await p.click('#TabBar [data-tab="Conn"]');
        await p.click('#ConnSubTabs [data-sub="Players"]');
        await tool(p, "ConnPlayers", "Search");
      }, fill: "alice", enter: true, sends: ["ConnectionsSearch"] },
      { id: "BlacklistAdd", open: async () => { await p.evaluate(() => window.adminTest.blacklistShow()); await p.click("#Blacklist .bl-add"); },
        fill: "eve", enter: false },
      { id: "SystemEditBrowse", open: () => p.evaluate(() => window.adminTest.receive(JSON.stringify({ Command: "SystemBrowse", Title: "Browse",
        Path: "/data/", Select: "", Type: "Property", Count: 1, Name: ["a.txt"], Size: ["1"], Date: ["2026-01-01 00:00"] }))), fill: "a.txt", enter: false },
      { id: "LanguageSearch", open: async () => { await tab(p, "Lang"); await tool(p, "Lang", "New Search"); }, fill: "zz", enter: false });
    const withFields = await p.evaluate(() => Array.from(document.querySelectorAll(".dlg[id]")).filter((d) => Array.from(d.querySelectorAll("input"))
      .some((i) => !/^(button|submit|reset|image|checkbox|radio|range|color|file|hidden)$/i.test(i.type))).map((d) => d.id));
    // (the login's own test is below: a second login here would end this console's session)
    assert.deepEqual(withFields.filter((id) => id !== "Login" && !cases.some((x) => x.id === id)), [], "dialogs with a one-line field missing here");
    const closeAll = async () => { for (let i = 0; i < 12 && (await dialogs(p)).length; i++) await p.keyboard.press("Escape"); };
    // Opens the case's dialog afresh and fills its one-line fields; answers how many there are.
    const open = async (x) => {
      await closeAll();
      await x.open();
      await p.waitForSelector(`#${x.id}`, { state: "visible" });
      const n = await p.evaluate((id) => {
        document.querySelectorAll("[data-enter-field]").forEach((e) => e.removeAttribute("data-enter-field"));
        const fields = Array.from(document.querySelectorAll(`#${id} input`)).filter((i) => i.offsetParent !== null &&
          !/^(button|submit|reset|image|checkbox|radio|range|color|file|hidden)$/i.test(i.type));
        fields.forEach((f, i) => f.setAttribute("data-enter-field", i));
        return fields.length;
      }, x.id);
      for (let i = 0; i < n; i++) {
        const f = p.locator(`[data-enter-field="${i}"]`);
        if (await f.isEditable()) await f.fill(x.fill);
      }
      return n;
    };
    for (const x of cases) {
      const what = `${x.id} (${x.what || "open"})`;
      let ok = null;
      if (x.enter) {
        await open(x);
        ok = await pressOnce(p, "click", () => button(x.id, "OK"));
        assert.deepEqual(namesOf(ok), x.sends, `${what}: OK`);
      }
      const n = await open(x);
      assert.ok(n > 0, `${what}: a one-line field`);
      for (let i = 0; i < n; i++) {
        if (i > 0) await open(x);
        const before = (await dialogs(p)).map((d) => (/^Msg\d+$/.test(d) ? "Msg" : d));
        const r = await pressOnce(p, "key", () => p.press(`[data-enter-field="${i}"]`, "Enter"));
        if (ok) assert.deepEqual([r.sent, r.windows], [ok.sent, ok.windows], `${what}: one Enter in field ${i} does what one OK does`);
        else assert.deepEqual([r.sent, r.windows], [[], before], `${what}: one Enter in field ${i} does nothing`);
      }
    }
    await closeAll();
    // Increment by Enter: the whole frame
    const chips = cases[1];
    await open(chips);
    const r = await pressOnce(p, "key", () => p.press('#ChipsAmount .ask-text', "Enter"));
    assert.deepEqual(r.sent, [{ Command: "AccountsBalance", Primary: "Yes", Action: "Inc", Amount: "25", Accounts: ["alice"] }]);
    assert.ok(!r.windows.includes("ChipsAmount"));
    await closeAll();
    assert.equal(await p.evaluate(() => window.__x), undefined);
  });

  test("the login answers Enter in its name and password as its OK, once", async () => {
    const s = await startAdminServer({ password: "pw" });
    try {
      const runs = [];
      for (const how of ["OK", "#LoginName", "#LoginPassword"]) {
        const m = await openConsole(s);
        try {
          await m.page.fill("#LoginPassword", "pw");
          runs.push(await pressOnce(m.page, how === "OK" ? "click" : "key",
            () => (how === "OK" ? m.page.click("#LoginOK") : m.page.press(how, "Enter"))));
          await loggedIn(m.page);
          assert.deepEqual(m.errors, []);
        } finally { await m.close(); }
      }
      // The page's AdminLogin answers the server's challenge, and the
      // console's first requests follow the login: either may come back
      // before the key is up on a slow machine. The press's own frame is the
      // login request, once.
      for (const r of runs) r.sent = r.sent.filter((f) => f.Command === "AdminLoginRequest");
      assert.deepEqual(runs[0].sent, [{ Command: "AdminLoginRequest", UserName: "Administrator" }]);
      for (const r of runs.slice(1)) assert.deepEqual(r, runs[0]);
    } finally { await s.close(); }
  });

  test("mobile size: the tabs, the property editor, the boards and the menus fit the screen", async () => {
    const m = await openConsole(srv, { viewport: { width: 412, height: 860 }, userAgent: ANDROID, touch: true, noWait: true });
    try {
      const p = m.page;
      await p.click('#AndroidChoice [data-choice="regular"]');
      await p.waitForSelector("#Login", { state: "visible" });
      await loginLoaded(p);
      answers.RingGamesEditRequest = (q) => editAnswer("RingAdd", q);
      const inside = async (id) => p.evaluate((d) => { const r = document.getElementById(d).getBoundingClientRect(); return r.left >= 0 && r.right <= innerWidth + 1; }, id);
      for (const t of ["Ring", "Trny", "Acct"]) { await tab(p, t); await shot(p, "mobile-tab-" + t); }
      // a bar wider than the screen scrolls sideways, so a finger reaches its last button
      const reachable = await p.evaluate(() => ["#TabBar", '.toolbar[data-toolbar="Acct"]'].map((sel) => {
        const e = document.querySelector(sel);
        return e.scrollWidth <= e.clientWidth || getComputedStyle(e).overflowX === "auto";
      }));
      assert.deepEqual(reachable, [true, true]);
      await tab(p, "Ring");
      await tool(p, "Ring", "Add");
      await p.waitForSelector("#PropertyEditor", { state: "visible" });
      assert.ok(await inside("PropertyEditor"));
      await shot(p, "mobile-editor");
      await p.click("#PropertyEditor .prop-cancel");
      await tab(p, "Acct");
      await tool(p, "Acct", "Chips");
      assert.ok(await inside("AccountChips"));
      await shot(p, "mobile-chips-menu");
      await p.keyboard.press("Escape");
      await tool(p, "Acct", "House");
      assert.ok(await inside("AccountHouse"));
      await shot(p, "mobile-house");
      assert.deepEqual(m.errors, []);
    } finally { await m.close(); }
  });
});
