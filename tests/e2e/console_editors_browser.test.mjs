// Browser tests of the admin console's setting editors, rights editor, client
// colour theme, grid settings, column resizing and the grids' own scroll bars,
// in headless Chromium against the scripted admin server. The server's
// answers (SystemEdit, AdminRightsProfiles, SystemColorTheme, AccountsGrid)
// are built the way DVService builds them, from its own settings table.
// Run: node --test console_editors_browser.test.mjs
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startAdminServer, sha256Hex } from "./scripted_admin_server.mjs";
import * as fx from "./console_fixture.mjs";
import { TOUCH_SCREEN, XSS, dialogText, dialogs, doubleClick, fitsScreen, loginLoaded, openConsole, scriptAnswers, shot, until } from "./console_page.mjs";

const settings = fx.settingsRows().filter((r) => r.Key !== "");
const setting = (key) => settings.find((r) => r.Key === key);
const COMMA = ["APIWhitelist", "DupeIPWhitelist", "MaxWhitelist"];
const LINES = COMMA.concat(["ChatEmoticons", "ChatFilter"]);
const POSTFLOP = ["Min", "20%", "25%", "30%", "33%", "35%", "40%", "45%", "50%", "55%", "60%", "65%", "67%", "70%", "75%", "80%", "Pot", "Max"];
const THEME = ["ClientColorBackground", "ClientColorBackgroundText", "ClientColorWindow", "ClientColorWindowText", "ClientColorList",
  "ClientColorListText", "ClientColorListDisabled", "ChatColorAdmin", "ChatColorSystem", "ChatColorDealer", "ChatColorPlayer",
  "ChatColorObserver", "ClientColorButton", "ClientColorButtonBorder", "ClientColorButtonText", "ClientColorButtonDisabled"];
const DEFAULT_THEME = ["#C9BBA1", "#000000", "#302416", "#DCCAB4", "#E4DED8", "#41372D", "#836E5B", "#FF0000", "#C000C0",
  "#000000", "#0000FF", "#008000", "#C3BAA7", "#9E8F71", "#363025", "#6C6049"];

// The server's SystemEdit answer to SystemEditRequest.
function systemEditAnswer(key, value) {
  const s = setting(key);
  const m = { Command: "SystemEdit", Key: s.Key, Desc: s.Desc, Value: value ?? s.Value, Type: s.Type.slice(2) };
  if (m.Type === "Pick") m.Pick = /PostFlop/.test(key) ? POSTFLOP : [];
  if (m.Type === "Memo" || LINES.includes(key)) { m.IsList = LINES.includes(key) ? "Yes" : "No"; m.CommaSep = COMMA.includes(key) ? "Yes" : "No"; }
  return m;
}

describe("admin console editors", () => {
  let srv, c, page;
  const values = {};
  const profiles = { Profiles: ["Clerk", "Old"], Rights0: { logError: "ReadOnly" }, Rights1: {} };
  let themeColors = THEME.map((k) => setting(k).Value);
  before(async () => {
    srv = await startAdminServer({ password: "pw" });
    srv.onMessage = (s, m) => {
      const reply = (o) => { srv.push(o, s.id); return true; };
      if (m.Command === "SystemEditRequest") return reply(systemEditAnswer(m.Key, values[m.Key]));
      if (m.Command === "AdminRightsProfiles") return reply(Object.assign({ Command: "AdminRightsProfiles" }, profiles));
      if (m.Command === "SystemColorTheme" && m.Action === "Get")
        return reply({ Command: "SystemColorTheme", Count: 16, Setting: THEME.map((k) => setting(k).Desc), Color: themeColors });
      return false;
    };
    c = await openConsole(srv);
    page = c.page;
    await loginLoaded(page);
  });
  after(async () => { await c.close(); await srv.close(); });

  const sentSince = (from, command) => until(async () => srv.inbound().slice(from).find((f) => f.Command === command));
  const edits = (from) => srv.inbound().slice(from).filter((f) => f.Command === "SystemEdit").map((f) => ({ Key: f.Key, Value: f.Value }));
  async function openEditor(key, value) {
    if (value !== undefined) values[key] = value;
    await page.evaluate((k) => window.adminTest.cmd.SystemEditRequest({ Key: k }), key);
  }
  const okOf = (id) => page.click(`#${id} .dlg-buttons button:has-text("OK")`);
  async function closeMessage(text) {
    await until(async () => (await dialogText(page)).some((d) => d.text === text));
    await page.click(`.dlg.msgbox:has-text("${text}") button`);
  }

  test("Bool, Text, Currency, Memo (comma list), Pick and Lookup: each editor's SystemEdit frame; a wrong number sends nothing", async () => {
    const from = srv.inbound().length;
    await openEditor("SitePasswordPOST");
    await page.waitForSelector("#SystemEditBool", { state: "visible" });
    assert.equal(await page.textContent("#SystemEditBool > .dlg-head .dlg-title"), "Site password POST");
    assert.equal(await page.isChecked('#SystemEditBool input[value="No"]'), true);
    await page.check('#SystemEditBool input[value="Yes"]');
    await shot(page, "edit-bool");
    await okOf("SystemEditBool");

    await openEditor("BalanceStarting", "100");
    await page.waitForSelector("#SystemEditText", { state: "visible" });
    assert.equal(await page.inputValue("#SystemEditText .edit-value"), "100");
    await page.fill("#SystemEditText .edit-value", "12,5");
    await okOf("SystemEditText");
    await closeMessage("Invalid number entered");
    assert.equal(edits(from).length, 1);
    await page.fill("#SystemEditText .edit-value", " 12.5 ");
    await shot(page, "edit-text");
    await okOf("SystemEditText");

    await openEditor("SiteName", XSS);
    await page.waitForSelector("#SystemEditText", { state: "visible" });
    assert.equal(await page.inputValue("#SystemEditText .edit-value"), XSS);
    await okOf("SystemEditText");

    await openEditor("APIWhitelist", "10.0.0.1, example.org");
    await page.waitForSelector("#SystemEditMemo", { state: "visible" });
    assert.equal(await page.inputValue("#SystemEditMemo .edit-value"), "10.0.0.1\nexample.org");
    await page.fill("#SystemEditMemo .edit-value", " 10.0.0.1\nexample.org \n\nhost.test\n");
    await shot(page, "edit-memo");
    await okOf("SystemEditMemo");

    await openEditor("PSPostFlopButton1");
    await page.waitForSelector("#SystemEditPick", { state: "visible" });
    assert.deepEqual(await page.$$eval("#SystemEditPick option", (o) => o.map((x) => x.textContent)), POSTFLOP);
    assert.equal(await page.inputValue("#SystemEditPick .edit-value"), "33%");
    await page.selectOption("#SystemEditPick .edit-value", "Pot");
    await shot(page, "edit-pick");
    await okOf("SystemEditPick");

    await openEditor("InternetURL", "");
    await page.waitForSelector("#SystemEditLookup", { state: "visible" });
    await page.click("#SystemEditLookup .edit-browse");
    assert.equal(await page.inputValue("#SystemEditLookup .edit-value"), "*Lookup*");
    await shot(page, "edit-lookup");
    await okOf("SystemEditLookup");

    await until(async () => edits(from).length === 6);
    assert.deepEqual(edits(from), [{ Key: "SitePasswordPOST", Value: "Yes" }, { Key: "BalanceStarting", Value: "12.5" },
      { Key: "SiteName", Value: XSS }, { Key: "APIWhitelist", Value: "10.0.0.1, example.org, host.test" },
      { Key: "PSPostFlopButton1", Value: "Pot" }, { Key: "InternetURL", Value: "*Lookup*" }]);

    // a file setting's browse button opens the server's browser at the field's path
    const before = srv.inbound().length;
    await openEditor("SSLKey", "/etc/ssl/key.pem");
    await page.waitForSelector("#SystemEditLookup", { state: "visible" });
    await page.click("#SystemEditLookup .edit-browse");
    const browse = await sentSince(before, "SystemBrowseStart");
    assert.deepEqual({ Title: browse.Title, Type: browse.Type, Path: browse.Path }, { Title: "SSL key file", Type: "File", Path: "/etc/ssl/key.pem" });
    assert.ok(!(await dialogs(page)).includes("SystemEditLookup"));
    assert.equal(await page.evaluate(() => window.__x), undefined);
  });

  test("Color: hex, RGB and HSL in step, \"#\" + six upper-case digits, Clear empties the value", async () => {
    const from = srv.inbound().length;
    await openEditor("ChatColorAdmin", "#ff0000");
    await page.waitForSelector("#SystemEditColor", { state: "visible" });
    const read = () => page.evaluate(() => ({ hsl: Array.from(document.querySelectorAll("#SystemEditColor .c-hsl")).map((e) => e.value),
      rgb: Array.from(document.querySelectorAll("#SystemEditColor .c-rgb")).map((e) => e.value),
      hex: document.querySelector("#SystemEditColor .c-hex").value }));
    assert.deepEqual(await read(), { hsl: ["0", "100", "50"], rgb: ["255", "0", "0"], hex: "#FF0000" });
    await page.fill("#SystemEditColor .c-hex", "0080ff");
    await page.press("#SystemEditColor .c-hex", "Tab");
    assert.deepEqual(await read(), { hsl: ["210", "100", "50"], rgb: ["0", "128", "255"], hex: "#0080FF" });
    await page.fill("#SystemEditColor .c-rgb >> nth=0", "128");
    await page.fill("#SystemEditColor .c-rgb >> nth=1", "128");
    await page.fill("#SystemEditColor .c-rgb >> nth=2", "128");
    assert.deepEqual(await read(), { hsl: ["0", "0", "50"], rgb: ["128", "128", "128"], hex: "#808080" });
    await page.$eval("#SystemEditColor .c-hsl >> nth=2", (e) => { e.value = "100"; e.dispatchEvent(new Event("input")); });
    assert.equal((await read()).hex, "#FFFFFF");
    await shot(page, "edit-color");
    await page.click("#SystemEditColor .c-ok");
    await openEditor("ChatColorAdmin", "#00ff00");
    await page.waitForSelector("#SystemEditColor", { state: "visible" });
    await page.click("#SystemEditColor .c-clear");
    await until(async () => edits(from).length === 2);
    assert.deepEqual(edits(from), [{ Key: "ChatColorAdmin", Value: "#FFFFFF" }, { Key: "ChatColorAdmin", Value: "" }]);
  });

  test("Hash: Verify Only's four texts, OK only after Create Hash, and the hash sent is salt-SHA256(SHA256(pw+salt))", async () => {
    const from = srv.inbound().length;
    await openEditor("APIHash", "");
    await page.waitForSelector("#SystemEditHash", { state: "visible" });
    assert.equal(await page.isDisabled("#SystemEditHash .h-ok"), true);
    await page.click("#SystemEditHash .h-verify");
    await closeMessage("Password is blank");
    // no hash of an empty password (it would disable the password silently)
    await page.click("#SystemEditHash .h-create");
    await closeMessage("Password is blank");
    assert.equal(await page.inputValue("#SystemEditHash .h-hash"), "");
    assert.equal(await page.isDisabled("#SystemEditHash .h-ok"), true);
    await page.fill("#SystemEditHash .h-password", "api pw \u00e9");
    await page.click("#SystemEditHash .h-verify");
    await closeMessage("No hash to compare to");
    await page.click("#SystemEditHash .h-create");
    const hash = await page.inputValue("#SystemEditHash .h-hash");
    assert.match(hash, /^[0-9A-F]{8}-[0-9A-F]{64}$/);
    assert.equal(hash.slice(9), sha256Hex(sha256Hex("api pw \u00e9" + hash.slice(0, 8))));
    await page.click("#SystemEditHash .h-verify");
    await closeMessage("Password is correct");
    await page.fill("#SystemEditHash .h-password", "other");
    await page.click("#SystemEditHash .h-verify");
    await closeMessage("Password is NOT correct");
    await shot(page, "edit-hash");
    assert.equal(await page.isDisabled("#SystemEditHash .h-ok"), false);
    await page.click("#SystemEditHash .h-ok");
    await until(async () => edits(from).length === 1);
    assert.deepEqual(edits(from), [{ Key: "APIHash", Value: hash }]);
  });

  test("rights editor: the areas' keys by label, None for a missing key, the pre-checks send nothing, OK sends deletions first; Cancel drops", async () => {
    await page.click('.toolbar[data-toolbar="System"] [data-tool="Admin"]');
    await page.waitForSelector("#SystemAdmin", { state: "visible" });
    assert.equal(await page.textContent("#SystemAdmin > .dlg-head .dlg-title"), "Admin Rights Profile Editor");
    const grid = () => page.$$eval("#SystemAdmin .grid-row", (rs) => rs.filter((r) => r.style.display !== "none")
      .sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10)).map((r) => Array.from(r.children).map((x) => x.textContent)));
    assert.deepEqual(await grid(), [["Browse: Data folder", "None"]]);
    await page.click('#SystemAdmin .rights-area[data-area="Log"]');
    assert.deepEqual(await grid(), [["Error log", "ReadOnly"], ["Event log", "None"]]);
    const from = srv.inbound().length;
    await page.click('#SystemAdmin .rights-set[data-right="ReadWrite"]');
    await closeMessage("No properties selected");
    await page.click("#SystemAdmin .rights-new");
    await page.fill("#RightsProfileName .query-text", "two words");
    await page.click('#RightsProfileName button:has-text("OK")');
    await closeMessage("Profile name must be from 1 to 15 alphanumeric characters");
    await page.click("#SystemAdmin .rights-clone");
    await page.fill("#RightsProfileName .query-text", "clerk");
    await page.click('#RightsProfileName button:has-text("OK")');
    await closeMessage("Profile clerk already exists");
    await page.click("#SystemAdmin .rights-clone");
    await page.fill("#RightsProfileName .query-text", "Clerk2");
    await page.click('#RightsProfileName button:has-text("OK")');
    assert.equal(await page.inputValue("#SystemAdmin .rights-profiles"), "Clerk2");
    assert.deepEqual(await grid(), [["Error log", "ReadOnly"], ["Event log", "None"]]);
    await page.click('#SystemAdmin .grid-row:has-text("Event log")');
    await page.click('#SystemAdmin .rights-set[data-right="ReadWrite"]');
    assert.deepEqual(await grid(), [["Error log", "ReadOnly"], ["Event log", "ReadWrite"]]);
    await page.selectOption("#SystemAdmin .rights-profiles", "Old");
    await page.click("#SystemAdmin .rights-delete");
    assert.deepEqual(await page.$$eval("#SystemAdmin .rights-profiles option", (o) => o.map((x) => x.textContent)), ["Clerk", "Clerk2"]);
    assert.equal(srv.inbound().length, from);
    await shot(page, "rights");
    await page.click("#SystemAdmin .rights-ok");
    await until(async () => srv.inbound().slice(from).filter((f) => f.Command === "AdminRightsSet").length === 2);
    assert.deepEqual(srv.inbound().slice(from).filter((f) => f.Command === "AdminRightsSet").map((f) => [f.Profile, f.Rights]),
      [["Old", ""], ["Clerk2", { logError: "ReadOnly", logEvent: "ReadWrite" }]]);
    // Cancel drops the changes
    await page.click('.toolbar[data-toolbar="System"] [data-tool="Admin"]');
    await page.waitForSelector("#SystemAdmin", { state: "visible" });
    await page.click("#SystemAdmin .rights-delete");
    await page.click("#SystemAdmin .rights-cancel");
    const rightsSets = () => srv.inbound().slice(from).filter((f) => f.Command === "AdminRightsSet").length;
    await until(async () => rightsSets() >= 2).catch(() => {});
    await page.waitForTimeout(300);  // room for a message too many
    assert.equal(rightsSets(), 2);
  });

  test("client colour theme: the 16 settings and the preview, Edit Setting and a double click, Default Theme, Save All; Cancel drops", async () => {
    themeColors = themeColors.slice();
    themeColors[1] = "";
    const openTheme = async () => {
      await page.click('.toolbar[data-toolbar="System"] [data-tool="Help"]');
      await page.click('[data-help="ColorTheme"]');
      await page.waitForSelector("#ColorTheme", { state: "visible" });
    };
    const from = srv.inbound().length;
    await openTheme();
    assert.deepEqual(await sentSince(from, "SystemColorTheme"), { Command: "SystemColorTheme", Action: "Get", SessionID: await page.evaluate(() => window.adminTest.state.sessionID) });
    const rows = await page.$$eval("#ColorTheme .grid-row", (rs) => rs.filter((r) => r.style.display !== "none")
      .sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10)).map((r) => Array.from(r.children).map((x) => x.textContent)));
    assert.deepEqual(rows.map((r) => r[0]), THEME.map((k) => setting(k).Desc));
    const previews = ["back-text", "window-text", "list-text", "list-disabled", "chat-admin", "chat-system", "chat-dealer", "chat-player",
      "chat-observer", "button-text", "button-disabled"];
    assert.deepEqual(await page.evaluate((p) => p.map((x) => document.querySelector("#ColorTheme .tp-" + x).textContent), previews),
      ["Background text color", "Window frame text color", "List text color", "List disabled text color", "Admin chat color", "System chat color",
        "Dealer chat color", "Player chat color", "Observer chat color", "Button text color", "Button disabled text color"]);
    assert.equal(await page.$eval("#ColorTheme .tp-chat-admin", (e) => getComputedStyle(e).color), "rgb(255, 0, 0)");
    // an empty value opens as #000000
    await doubleClick(page.locator('#ColorTheme .grid-row:has-text("' + setting("ClientColorBackgroundText").Desc + '")'));
    await page.waitForSelector("#SystemEditColor", { state: "visible" });
    assert.equal(await page.inputValue("#SystemEditColor .c-hex"), "#000000");
    await page.fill("#SystemEditColor .c-hex", "#123abc");
    await page.click("#SystemEditColor .c-ok");
    await page.click('#ColorTheme .grid-row:has-text("' + setting("ChatColorAdmin").Desc + '")');
    await page.click("#ColorTheme .theme-edit");
    await page.fill("#SystemEditColor .c-hex", "00ff00");
    await page.click("#SystemEditColor .c-ok");
    assert.equal(await page.$eval("#ColorTheme .tp-chat-admin", (e) => getComputedStyle(e).color), "rgb(0, 255, 0)");
    await shot(page, "color-theme");
    await page.click("#ColorTheme .theme-save");
    const set1 = await until(async () => srv.inbound().slice(from).find((f) => f.Command === "SystemColorTheme" && f.Action === "Set"));
    const want = themeColors.slice();
    want[1] = "#123ABC";
    want[7] = "#00FF00";
    assert.deepEqual(set1.Color, want);
    await openTheme();
    await page.click("#ColorTheme .theme-default");
    await page.click("#ColorTheme .theme-save");
    await until(async () => srv.inbound().slice(from).filter((f) => f.Command === "SystemColorTheme" && f.Action === "Set").length === 2);
    assert.deepEqual(srv.inbound().slice(from).filter((f) => f.Action === "Set")[1].Color, DEFAULT_THEME);
    await openTheme();
    await page.click("#ColorTheme .theme-default");
    await page.click("#ColorTheme .theme-cancel");
    const themeSets = () => srv.inbound().slice(from).filter((f) => f.Command === "SystemColorTheme" && f.Action === "Set").length;
    await until(async () => themeSets() >= 2).catch(() => {});
    await page.waitForTimeout(300);  // room for a message too many
    assert.equal(themeSets(), 2);
  });
});

describe("admin console grid mechanics", () => {
  let srv, c, page;
  const ROWS = 500;
  before(async () => {
    srv = await startAdminServer({ password: "pw" });
    const rows = Array.from({ length: ROWS }, (_, i) => ({ Player: "player" + String(i).padStart(4, "0"), Online: "No" }));
    srv.init.AccountsInit = fx.gridInit("AccountsInit", fx.accountColumns, rows, ["", "", "Shoe size", "", ""]);
    c = await openConsole(srv);
    page = c.page;
    await loginLoaded(page);
    await page.click('#TabBar [data-tab="Acct"]');
  });
  after(async () => { await c.close(); await srv.close(); });
  const body = (box) => page.$eval(`#${box} .grid-body`, (b) => ({ top: b.scrollTop, left: b.scrollLeft, h: b.clientHeight, sh: b.scrollHeight,
    w: b.clientWidth, sw: b.scrollWidth }));
  const cellWidths = (box) => page.$$eval(`#${box} .grid-hcell`, (h) => h.map((x) => parseFloat(x.style.width)));
  const firstShown = (box) => page.$$eval(`#${box} .grid-row`, (rs) => rs.filter((r) => r.style.display !== "none" &&
    parseInt(r.style.top, 10) >= r.parentNode.parentNode.scrollTop).sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10))[0].children[0].textContent);

  test("own scroll bars: an arrow steps a row and repeats while held, the wheel scrolls, a thumb drag reaches the end; no native bars", async () => {
    const box = "AcctContent";
    assert.equal(await page.$eval(`#${box} .grid-body`, (b) => getComputedStyle(b).overflow), "hidden");
    assert.equal(await page.locator(`#${box} .grid-bar.v`).count(), 1);
    assert.equal(await page.locator(`#${box} .grid-bar.h`).count(), 1);
    const down = page.locator(`#${box} .grid-bar.v .a1`);
    await down.click();
    assert.equal((await body(box)).top, 20);
    assert.equal(await firstShown(box), "player0001");
    // held for about a second: one step, then one every 50 ms after 350 ms.
    // The hold is timed by the page, which sees the press and the release
    // later than this script on a busy machine; a late timer steps less,
    // never more.
    await page.evaluate(() => {
      window.__hold = {};
      document.addEventListener("mousedown", () => { window.__hold.down = performance.now(); }, { capture: true, once: true });
      document.addEventListener("mouseup", () => { window.__hold.up = performance.now(); }, { capture: true, once: true });
    });
    const at = await down.boundingBox();
    await page.mouse.move(at.x + 8, at.y + 8);
    await page.mouse.down();
    await page.waitForTimeout(1000);
    await page.mouse.up();
    const held = (await body(box)).top / 20 - 1;
    const heldMs = await page.evaluate(() => window.__hold.up - window.__hold.down);
    const most = 2 + Math.floor((heldMs - 350) / 50) + 1;  // one more for a step at the release itself
    assert.ok(held >= 3 && held <= most, "steps while held " + Math.round(heldMs) + " ms: " + held + " (at most " + most + ")");
    await page.mouse.move(600, 400);
    await page.mouse.wheel(0, 400);
    await until(async () => (await body(box)).top === (held + 1) * 20 + 400);
    // the thumb dragged to the bottom of its track
    const thumb = await page.locator(`#${box} .grid-bar.v .grid-thumb`).boundingBox();
    const track = await page.locator(`#${box} .grid-bar.v .grid-track`).boundingBox();
    await page.mouse.move(thumb.x + 8, thumb.y + 4);
    await page.mouse.down();
    await page.mouse.move(thumb.x + 8, track.y + track.height + 50, { steps: 5 });
    await page.mouse.up();
    const b = await body(box);
    assert.equal(b.top, b.sh - b.h);
    assert.ok((await page.$$eval(`#${box} .grid-row`, (rs) => rs.map((r) => r.children[0].textContent))).includes("player0499"));
    // the horizontal bar scrolls the wide grid and its header with it
    await page.click(`#${box} .grid-bar.h .a1`);
    assert.equal((await body(box)).left, 20);
    assert.equal(await page.$eval(`#${box} .grid-head`, (h) => h.style.left), "-20px");
    await page.click(`#${box} .grid-bar.h .a0`);
    await shot(page, "grid-scrolled");
  });

  test("column resizing: a scroll-width column grows alone, a shared grid moves the border, no column below 5 pixels; a press on the edge does not sort", async () => {
    const box = "AcctContent";
    const before = await cellWidths(box);
    const sw = (await body(box)).sw;
    const h0 = await page.locator(`#${box} .grid-hcell >> nth=0`).boundingBox();
    await page.mouse.move(h0.x + h0.width - 1, h0.y + 10);
    await page.mouse.down();
    await page.mouse.move(h0.x + h0.width + 59, h0.y + 10, { steps: 4 });
    await page.mouse.up();
    const after = await cellWidths(box);
    assert.equal(after[0], before[0] + 60);
    assert.deepEqual(after.slice(1), before.slice(1));
    assert.equal((await body(box)).sw, sw + 60);
    assert.equal(await page.textContent(`#${box} .grid-hcell >> nth=0`), "Player \u25B2");
    // dragged far to the left: 5 pixels
    const h1 = await page.locator(`#${box} .grid-hcell >> nth=1`).boundingBox();
    await page.mouse.move(h1.x + 1, h1.y + 10);
    await page.mouse.down();
    await page.mouse.move(h1.x - 500, h1.y + 10, { steps: 4 });
    await page.mouse.up();
    assert.equal((await cellWidths(box))[0], 5);
    // the settings grid shares its width: the border moves, the total stays
    await page.click('#TabBar [data-tab="System"]');
    const s0 = await cellWidths("SystemContent");
    const p = await page.locator("#SystemContent .grid-hcell >> nth=0").boundingBox();
    await page.mouse.move(p.x + p.width - 2, p.y + 10);
    await page.mouse.down();
    await page.mouse.move(p.x + p.width + 98, p.y + 10, { steps: 4 });
    await page.mouse.up();
    const s1 = await cellWidths("SystemContent");
    assert.equal(s1[0], s0[0] + 100);
    assert.equal(s1[0] + s1[1], s0[0] + s0[1]);
    await shot(page, "grid-resized");
    await page.click('#TabBar [data-tab="Acct"]');
  });

  test("grid settings: Column, Show and Width in the grid's order, Move Up/Down and Toggle Show, OK's Fields, Reset All, and the Grid answer rebuilds the columns", async () => {
    const box = "AcctContent";
    const widths = await cellWidths(box);
    await page.click(`#${box} .selbar button:has-text("Config")`);
    await page.waitForSelector("#GridConfig", { state: "visible" });
    assert.equal(await page.textContent("#GridConfig > .dlg-head .dlg-title"), "Accounts Grid Configuration");
    const cfg = () => page.$$eval("#GridConfig .grid-row", (rs) => rs.filter((r) => r.style.display !== "none")
      .sort((a, b) => parseInt(a.style.top, 10) - parseInt(b.style.top, 10)).map((r) => Array.from(r.children).map((x) => x.textContent)));
    const fields = fx.accountColumns.map((x) => x.field);
    let rows = await cfg();
    assert.deepEqual(rows.map((r) => r[0]), fields.slice(0, rows.length));
    assert.deepEqual(rows.slice(0, 2).map((r) => [r[1], Number(r[2])]), [["Yes", widths[0]], ["Yes", widths[1]]]);
    await page.click("#GridConfig .grid-row >> nth=1");
    await page.click("#GridConfig .gc-up");
    await page.click("#GridConfig .gc-toggle");
    rows = await cfg();
    assert.deepEqual(rows.slice(0, 2).map((r) => r.slice(0, 2)), [[fields[1], "No"], [fields[0], "Yes"]]);
    await page.click("#GridConfig .gc-down");
    await shot(page, "grid-config");
    const from = srv.inbound().length;
    await page.click("#GridConfig .gc-ok");
    const sent = await until(async () => srv.inbound().slice(from).find((f) => f.Command === "AccountsGrid"));
    assert.equal(sent.Fields.length, fields.length);
    assert.deepEqual(sent.Fields.slice(0, 2), [fields[0] + "|Yes|" + widths[0], fields[1] + "|No|" + widths[1]]);
    assert.ok(sent.Fields.every((f) => /^\w+\|(Yes|No)\|\d+$/.test(f)));
    // the server's answer: Custom3 shown second with its caption
    const order = [fields[0], "Custom3"].concat(fields.filter((f) => f !== fields[0] && f !== "Custom3"));
    srv.push({ Command: "AccountsGrid", Fields: order, Numbers: order.map((f) => (fx.accountColumns.find((x) => x.field === f).number ? "Yes" : "No")),
      Show: order.map((f, i) => (i < 2 ? "Yes" : "No")), Widths: order.map(() => 150), Custom: ["", "", "Shoe size", "", ""] });
    await until(async () => (await page.$$eval(`#${box} .grid-hcell`, (h) => h.map((x) => x.textContent))).join() === "Player \u25B2,C3:Shoe size");
    await page.click(`#${box} .selbar button:has-text("Config")`);
    await page.click("#GridConfig .gc-reset");
    await until(async () => srv.inbound().slice(from).some((f) => f.Command === "AccountsGrid" && Array.isArray(f.Fields) && f.Fields.length === 0));
    assert.ok(!(await dialogs(page)).includes("GridConfig"));
  });
});

describe("admin console editors on a touch device", () => {
  test("each editor's dialog fits a 960 x 540 touch screen (screenshots), and the grid scrolls by touch drags", async () => {
    const srv = await startAdminServer({ password: "pw" });
    scriptAnswers(srv, {
      SystemEditRequest: (m) => systemEditAnswer(m.Key),
      AdminRightsProfiles: { Command: "AdminRightsProfiles", Profiles: ["Clerk"], Rights0: {} },
      SystemColorTheme: { Command: "SystemColorTheme", Count: 16, Setting: THEME.map((k) => setting(k).Desc), Color: DEFAULT_THEME } });
    const c = await openConsole(srv, TOUCH_SCREEN);
    const page = c.page;
    try {
      await loginLoaded(page);
      for (const [key, id] of [["SitePasswordPOST", "SystemEditBool"], ["SiteName", "SystemEditText"], ["APIWhitelist", "SystemEditMemo"],
        ["PSPostFlopButton1", "SystemEditPick"], ["SSLKey", "SystemEditLookup"], ["ChatColorAdmin", "SystemEditColor"], ["APIHash", "SystemEditHash"]]) {
        await fitsScreen(page, id, () => page.evaluate((k) => window.adminTest.cmd.SystemEditRequest({ Key: k }), key));
      }
      await fitsScreen(page, "SystemAdmin", () => page.evaluate(() => window.adminTest.cmd.AdminRightsProfiles()));
      await fitsScreen(page, "ColorTheme", () => page.evaluate(() => window.adminTest.cmd.SystemColorTheme({ Action: "Get" })));
      await page.tap('#TabBar [data-tab="Acct"]');
      await fitsScreen(page, "GridConfig", () => page.tap('#AcctContent .selbar button:has-text("Config")'));
      // a touch drag up the settings grid scrolls it
      await page.tap('#TabBar [data-tab="System"]');
      const b = await page.locator("#SystemContent .grid-body").boundingBox();
      const cdp = await c.ctx.newCDPSession(page);
      const touch = (type, y) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x: b.x + 100, y }] });
      await touch("touchStart", b.y + b.height - 20);
      for (let i = 1; i <= 5; i++) await touch("touchMove", b.y + b.height - 20 - i * 40);
      await touch("touchEnd");
      assert.equal(await page.$eval("#SystemContent .grid-body", (e) => e.scrollTop), 200);
      await shot(page, "mobile-settings-scrolled");
    } finally { await c.close(); await srv.close(); }
  });
});
