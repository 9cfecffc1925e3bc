// Browser tests of the admin console's Ring Games, Tournaments and Accounts
// screens, the property editor and its value editors, and the e-mail lists,
// in headless Chromium against the scripted admin server. The editor answers
// are the real server's (fixtures/console_games.json, recorded by
// console_real_e2e.py). Run: node --test console_games.test.mjs
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startAdminServer } from "./scripted_admin_server.mjs";
import { openConsole, loginLoaded, dialogs, dialogText, until, shot, XSS } from "./console_page.mjs";
import * as fx from "./console_fixture.mjs";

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
const closeBoxes = async (page) => { while ((await dialogText(page)).length) await page.keyboard.press("Escape"); };
// The whole frame a command sent, without its SessionID.
const plain = (f) => { const o = { ...f }; delete o.SessionID; return o; };

// The server's answer to an EditRequest: a recorded one, with the request's names.
function editAnswer(name, m, patch = {}) {
  const a = structuredClone(REAL[name]);
  if (m.Tables) a.Tables = m.Tables;
  if (m.Accounts) a.Accounts = m.Accounts;
  return Object.assign(a, patch);
}

describe("ring games, tournaments and accounts", () => {
  let srv, c;
  const answers = {};
  before(async () => {
    srv = await startAdminServer({ password: "pw", init: {
      RingGamesInit: fx.gridInit("RingGamesInit", fx.ringColumns, [{ Name: "Table 1" }, { Name: "Table 2" }, { Name: XSS }]),
      TournamentsInit: fx.gridInit("TournamentsInit", fx.tourneyColumns, [{ Name: "Sunday" }, { Name: "Monday" }]),
    } });
    srv.onMessage = (s, m) => {
      const a = answers[m.Command];
      if (!a) return false;
      const out = typeof a === "function" ? a(m) : a;
      if (out) srv.push(out, s.id);
      return true;
    };
    c = await openConsole(srv);
    await loginLoaded(c.page);
  });
  after(async () => { await c.close(); await srv.close(); });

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
    assert.equal(await p.textContent("#RingAction .dlg-caption"), "Action Menu");
    await shot(p, "ring-action-menu");
    await p.click('#RingAction button:has-text("Put online")');
    await until(() => sentOf(srv, "RingGamesAction").length === 1);
    assert.equal(sentOf(srv, "RingGamesAction")[0].Action, "Online");
    assert.equal(sentOf(srv, "RingGamesAction")[0].Tables.length, 3);
    srv.push({ Command: "StatusUpdate", Running: "No", Logins: 0, FilledSeats: 0, RunningRing: 0, RunningTrny: 0, Memory: 1, Threads: 1,
      CPU: 0, UpSeconds: 0, UpTime: "" });
    await p.waitForFunction(() => !window.adminTest.state.serverStatus.running);
    await tool(p, "Ring", "Action");
    await p.click('#RingAction button:has-text("Take offline (now)")');
    assert.equal((await lastBox(p)).text, "Poker server is offline");
    await closeBoxes(p);
    assert.equal(sentOf(srv, "RingGamesAction").length, 1);
    srv.push({ Command: "StatusUpdate", Running: "Yes", Logins: 0, FilledSeats: 0, RunningRing: 0, RunningTrny: 0, Memory: 1, Threads: 1,
      CPU: 0, UpSeconds: 1, UpTime: "1 sec" });
    await p.waitForFunction(() => window.adminTest.state.serverStatus.running);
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
    assert.equal(await p.textContent("#PropertyEditor .dlg-caption"), "Editing 3 Ring Games");
    const rows = await rowsOf(p, "#PropertyEditor .prop-grid");
    assert.ok(rows.length > 10 && rows.every((r) => r.cells[1] === "(unchanged)"));
    assert.equal(rows.find((r) => r.cells[0] === "Password").color, "red");
    await p.locator("#PropertyEditor .grid-row", { hasText: "Name" }).first().dblclick();
    assert.equal((await lastBox(p)).text, "Cannot change Name property in multi-edit mode");
    await closeBoxes(p);
    await p.locator("#PropertyEditor .grid-row", { hasText: "Password" }).first().dblclick();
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
    assert.equal(await p.textContent("#PropertyEditor .dlg-caption"), "Edit Ring Game");
    assert.equal(await p.textContent("#PropertyEditor .prop-online"), "** Changes not allowed while game is currently online **");
    assert.equal(await p.isDisabled("#PropertyEditor .prop-ok"), true);
    await shot(p, "editor-ring-online");
    await p.click("#PropertyEditor .prop-cancel");
    answers.RingGamesEdit = { Command: "RingGamesEditOk" };
    await tool(p, "Ring", "Add");
    await p.waitForSelector("#PropertyEditor", { state: "visible" });
    assert.equal(await p.textContent("#PropertyEditor .dlg-caption"), "New Ring Game");
    assert.equal(await p.isDisabled("#PropertyEditor .prop-ok"), false);
    await p.locator("#PropertyEditor .grid-row", { hasText: "Private" }).first().dblclick();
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
});
