// Drives the player client's shell in headless Chromium against a real
// DVService (started and seeded by client_shell_real_e2e.py) and prints what
// it saw as JSON. Each browser is a persistent context with its own profile
// folder, as client_page_browser.mjs launches one.
// Usage: node client_shell_real.mjs SCENARIO BASE_URL [JSON_OPTIONS]
//   logins      alice, then bob (alice's login sound off), then carol (on)
//   relogin     bob logs in again from a second page (his name typed in
//               opts.typed), then logs out and in on a third: the login time
//               alice's list holds and draws for bob each time
//   register    alice sits at ring table opts.ring, asks to register for
//               tournament opts.tourney, leaves the seat and asks again: the
//               confirmations' texts
//   chat        bob sends "<b>x</b>" to the lobby chat; alice's line
//   transfer    alice sends opts.amount to opts.to through the dialogs
//   newaccount  a new account through the dialog; the code from opts.smtpRecord
//   shot        alice's lobby and balance dialog as PNGs into opts.dir
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const [scenario, base, optText] = process.argv.slice(2);
const opts = optText ? JSON.parse(optText) : {};
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
const out = { errors: [] };
// Every wait ends on its event; this deadline is only for a hang.
const HANG = 300000;
const browsers = [];

async function open(query) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-shell-real-"));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: "/usr/bin/chromium", headless: true,
    args: ARGS, viewport: { width: 1280, height: 800 }, timeout: HANG });
  const page = ctx.pages()[0] || (await ctx.newPage());
  page.on("pageerror", (e) => out.errors.push(String(e)));
  await page.addInitScript(() => { window.pokerTestHooks = true; });
  await page.goto(base + "/?" + query);
  await page.waitForFunction(() => window.pokerShell && document.querySelector("#Lobby") &&
    document.querySelector("#Lobby").style.display === "block", null, { timeout: HANG });
  browsers.push({ ctx, dir });
  return page;
}
const logged = (p) => p.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: HANG });
const q = (name, pw) => "LoginName=" + encodeURIComponent(name) + "&LoginPassword=" + encodeURIComponent(pw);
const loginRows = (p) => p.evaluate(() => Object.values(window.pokerShell.grids.logins.rows)
  .map((r) => [r.id, r.bold]).sort());
// Each player's login time in the page's list, as milliseconds since 1970.
const loginTimes = (p) => p.evaluate(() => Object.fromEntries(Object.values(window.pokerShell.grids.logins.rows)
  .map((r) => [r.id, Number(r.keys[4])])));
// The login time each drawn row of the page's list shows, and the one its data holds.
const drawnTimes = (p) => p.evaluate(() => Object.fromEntries([...document.querySelectorAll("#LoginsGrid .grid-row")]
  .filter((e) => e.style.display !== "none").map((e) => [e.children[0].textContent,
    [e.children[4].textContent, window.pokerShell.grids.logins.rows[e.children[0].textContent].cells[4]]])));
const tab0 = (p) => p.evaluate(() => document.querySelector("#Lobby .lobby-tabs .tab[data-tab='0']").textContent);

try {
  if (scenario === "logins") {
    const a = await open(q("alice", "secret"));
    await logged(a);
    await a.waitForFunction(() => window.pokerShell.grids.logins.count >= 1, null, { timeout: HANG });
    out.first = { rows: await loginRows(a), tab: await tab0(a) };
    const b = await open(q("bob", "secret"));
    await logged(b);
    await a.waitForFunction(() => window.pokerShell.grids.logins.count === 2, null, { timeout: HANG });
    await b.waitForFunction(() => window.pokerShell.grids.logins.count === 2, null, { timeout: HANG });
    out.second = { rows: await loginRows(a), rowsB: await loginRows(b), tab: await tab0(a),
      sounds: await a.evaluate(() => window.pokerShell.soundPlayed.slice()) };
    // alice switches the login sound on in the sound dialog
    await a.evaluate(() => window.pokerShell.open.sound());
    await a.check("#SoundEffects input[name=loginSound]");
    await a.click("#SoundEffects .btn-ok");
    const c = await open(q("carol", "secret"));
    await logged(c);
    await a.waitForFunction(() => window.pokerShell.grids.logins.count === 3, null, { timeout: HANG });
    await a.waitForFunction(() => window.pokerShell.soundPlayed.includes("login"), null, { timeout: 30000 }).catch(() => {});
    out.third = { tab: await tab0(a), sounds: await a.evaluate(() => window.pokerShell.soundPlayed.slice()) };
  } else if (scenario === "relogin") {
    const a = await open(q("alice", "secret"));
    await logged(a);
    const b1 = await open(q("bob", "secret"));
    await logged(b1);
    await a.waitForFunction(() => window.pokerShell.grids.logins.count === 2, null, { timeout: HANG });
    const seen = [];
    const step = async (own) => {
      await logged(own);
      // a broadcast goes out at most once a second; give both pages three,
      // and a loaded machine's late pass until alice's page lists bob's
      // newest time (the check below compares the two either way)
      await a.waitForTimeout(3000);
      for (const end = Date.now() + HANG; Date.now() < end; await a.waitForTimeout(100)) {
        const [mine, hers] = [(await loginTimes(own)).bob, (await loginTimes(a)).bob];
        if (mine !== undefined && mine === hers) break;
      }
      // the server's own time for bob, as bob's newest page lists it
      seen.push({ own: (await loginTimes(own)).bob, alice: await loginTimes(a), aliceCount: await a.evaluate(() =>
        window.pokerShell.grids.logins.count), aliceDrawn: await drawnTimes(a) });
    };
    await step(b1);
    await a.waitForTimeout(1100);  // login times have whole seconds
    // the name as the player types it: the account's own spelling need not match
    const b2 = await open(q(opts.typed || "bob", "secret"));
    await step(b2);
    await b2.click("#Lobby .btn-loginout");
    await a.waitForFunction(() => !window.pokerShell.grids.logins.rows.bob, null, { timeout: HANG });
    seen.push({ afterLogout: await loginTimes(a) });
    await a.waitForTimeout(1100);
    const b3 = await open(q("bob", "secret"));
    await step(b3);
    out.seen = seen;
  } else if (scenario === "register") {
    const a = await open(q("alice", "secret"));
    await logged(a);
    const ask = async () => {
      await a.evaluate(() => window.pokerShell.tab(2));
      await a.evaluate((id) => window.pokerShell.grids.tourney.select(id, true), opts.tourney);
      // the table's window lies over the lobby: the button is pressed where it is
      await a.evaluate(() => document.querySelector("#Lobby .lobby-page[data-page='2'] .btn-register").click());
      await a.waitForSelector("#client_shell > .yesno .msg-text", { timeout: HANG });
      const text = await a.textContent("#client_shell > .yesno .msg-text");
      // The seated player's table may come forward over the lobby and its
      // dialog after the dialog opened (seen on a loaded machine): Cancel
      // too is pressed where it is.
      await a.evaluate(() => document.querySelector("#client_shell > .yesno .btn-cancel").click());
      await a.waitForSelector("#client_shell > .yesno", { state: "detached", timeout: HANG });
      return text;
    };
    await a.waitForFunction((id) => window.pokerShell.grids.tourney.rows[id], opts.tourney, { timeout: HANG });
    await a.evaluate((t) => window.pokerDebug.req.OpenTable(t, "R"), opts.ring);
    const plate = `.twin[data-table="R${opts.ring}"] .tplate[data-seat="1"]`;
    await a.waitForSelector(plate, { timeout: HANG });
    await a.evaluate((sel) => document.querySelector(sel).click(), plate);
    const dlg = a.locator(".buyinringchips:visible");
    await dlg.waitFor({ timeout: HANG });
    await dlg.locator(".btn-ok").click();
    const seated = (want) => a.waitForFunction(([t, w]) => {
      const tb = window.pokerDebug.client.tables["R" + t];
      return !!tb && (tb.seat[1].player === "alice") === w;
    }, [opts.ring, want], { timeout: HANG });
    await seated(true);
    out.seated = await ask();
    await a.evaluate((t) => window.pokerDebug.req.LeaveSeat(t, "R"), opts.ring);
    await seated(false);
    out.left = await ask();
  } else if (scenario === "chat") {
    const a = await open(q("alice", "secret"));
    await logged(a);
    const b = await open(q("bob", "secret"));
    await logged(b);
    await b.fill("#LobbyChatEntry", "<b>x</b>");
    await b.press("#LobbyChatEntry", "Enter");
    await a.waitForFunction(() => document.querySelectorAll("#LobbyChatLines p").length > 0, null, { timeout: HANG });
    out.line = await a.evaluate(() => { const p = document.querySelector("#LobbyChatLines p:last-child");
      return { text: p.textContent, bold: p.querySelectorAll("b").length }; });
  } else if (scenario === "transfer") {
    const a = await open(q("alice", "secret"));
    await logged(a);
    await a.click("#Lobby .menu[data-menu=account] .menu-cap");
    await a.click("#Lobby li[data-act=transfer1]");
    await a.fill("#ChipTransfer input[name=Amount]", String(opts.amount));
    await a.fill("#ChipTransfer input[name=Recipient]", opts.to);
    await a.click("#ChipTransfer .btn-ok");
    await a.waitForSelector("#client_shell > .yesno .msg-text", { timeout: HANG });
    out.confirm = await a.textContent("#client_shell > .yesno .msg-text");
    await a.click("#client_shell > .yesno .btn-ok");
    await a.waitForSelector("#client_shell > .message .msg-text", { timeout: HANG });
    out.done = await a.textContent("#client_shell > .message .msg-text");
  } else if (scenario === "shot") {
    const a = await open(q("alice", "secret"));
    await logged(a);
    await a.waitForTimeout(500);
    await a.screenshot({ path: path.join(opts.dir, "real_lobby.png") });
    await a.click("#Lobby button[data-act=balance]");
    await a.waitForFunction(() => document.querySelector("#Balance").style.display === "block" ||
      document.querySelector("#Balance2").style.display === "block", null, { timeout: HANG });
    await a.screenshot({ path: path.join(opts.dir, "real_balance.png") });
  } else if (scenario === "newaccount") {
    const p = await open("");
    await p.waitForFunction(() => document.querySelector("#Login").style.display === "block", null, { timeout: HANG });
    await p.click("#Login .btn-create");
    await p.fill("#AccountInfo input[name=Player]", opts.name);
    await p.fill("#AccountInfo input[name=Password]", opts.password);
    await p.fill("#AccountInfo input[name=Password2]", opts.password);
    await p.fill("#AccountInfo input[name=Email]", opts.email);
    await p.click("#AccountInfo .btn-ok");
    // ValidateAccount closes the form and opens the login dialog, filled
    await p.waitForFunction(() => document.querySelector("#Login").style.display === "block" &&
      document.querySelector("#AccountInfo").style.display === "none", null, { timeout: HANG });
    out.filled = await p.evaluate(() => [document.querySelector("#Login input[name=Player]").value,
      document.querySelector("#Login input[name=Password]").value]);
    let code = null;
    // The mail thread's message (a hang's deadline); a line still being written is not read.
    for (let i = 0; i < HANG / 100 && !code; i++) {
      const rec = fs.existsSync(opts.smtpRecord) ? fs.readFileSync(opts.smtpRecord, "utf8") : "";
      const m = /[0-9A-F]{8}/.exec(rec.split("\n").slice(0, -1).filter((l) => l.startsWith("body")).join("\n"));
      if (m) code = m[0]; else await p.waitForTimeout(100);
    }
    out.code = code;
    await p.fill("#Login input[name=ValCode]", code || "");
    await p.click("#Login .btn-ok");
    await logged(p);
    out.loggedIn = true;
  }
} catch (e) {
  out.errors.push(String(e && e.stack || e));
} finally {
  for (const b of browsers) { await b.ctx.close(); fs.rmSync(b.dir, { recursive: true, force: true }); }
}
console.log(JSON.stringify(out));
