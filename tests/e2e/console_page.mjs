// The admin console in headless Chromium for the browser tests: a page
// opened against a scripted admin server, the login, and reading the page's
// dialogs. Screenshots go into $DV_SHOTS.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { retryHooks } from "./page_retry_hooks.mjs";
export { retries } from "./page_retry_hooks.mjs";

const CHROMIUM = "/usr/bin/chromium";
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];
export const SHOTS = process.env.DV_SHOTS || path.join(os.tmpdir(), "dv-console-shots");
fs.mkdirSync(SHOTS, { recursive: true });
export const XSS = "<img src=x onerror=window.__x=1>";
// The deadline of every wait on the page: only a hang reaches it. Each wait
// ends on its event; a loaded machine only makes it wait longer.
export const HANG = 300000;
export const ANDROID = "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36";

export async function openConsole(srv, opts = {}) {
  const dir = opts.dir || fs.mkdtempSync(path.join(os.tmpdir(), "dv-console-"));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: CHROMIUM, headless: true, args: ARGS,
    viewport: opts.viewport || { width: 1280, height: 800 }, timeout: HANG, userAgent: opts.userAgent, hasTouch: !!opts.touch });
  // Playwright's own waits and actions too end on their event or a hang.
  ctx.setDefaultTimeout(HANG);
  const page = ctx.pages()[0] || (await ctx.newPage());
  page.setDefaultTimeout(HANG);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(() => { window.adminTestHooks = true; });
  await page.addInitScript(retryHooks);
  await page.goto(srv.url());
  if (!opts.noWait) await page.waitForSelector("#Login", { state: "visible", timeout: HANG });
  return { ctx, page, errors, dir,
    close: async (keep) => { await ctx.close(); if (!keep) fs.rmSync(dir, { recursive: true, force: true }); } };
}

export async function login(page, password = "pw", opts = {}) {
  if (opts.name !== undefined) await page.fill("#LoginName", opts.name);
  await page.fill("#LoginPassword", password);
  if (opts.remember !== undefined) await page.setChecked("#LoginRemember", opts.remember);
  await page.click("#LoginOK");
}

export const loggedIn = (page) => page.waitForFunction(() => window.adminTest.state.loggedIn, null, { timeout: HANG });
// Logged in, with the loading dialog closed (its own timer closes it; when,
// the login test reads from the timer the page set).
export async function loginLoaded(page) {
  await login(page);
  await loggedIn(page);
  await page.waitForSelector("#Loading", { state: "hidden", timeout: HANG });
}
export const dialogs = (page) => page.evaluate(() => window.adminTest.dialogs());
export const dialogText = (page) => page.evaluate(() => Array.from(document.querySelectorAll(".dlg.msgbox"))
  .filter((d) => d.style.display !== "none").map((d) => ({ title: d.querySelector(".dlg-title").textContent,
    text: d.querySelector(".msg-text").innerText, html: d.querySelector(".msg-text").innerHTML,
    buttons: Array.from(d.querySelectorAll(".dlg-buttons button")).map((b) => b.textContent) })));
export const until = async (fn, ms = HANG) => {
  const end = Date.now() + ms;
  for (;;) { const v = await fn(); if (v) return v; if (Date.now() > end) throw new Error("timed out (a hang): " + fn); await new Promise((r) => setTimeout(r, 50)); }
};
// A double click as the page counts one (a second click on the same entry
// within its double-click time): both clicks go in one task of the page, so
// a loaded machine cannot space them apart, as it can two clicks sent from
// here, each its own round trip.
export const doubleClick = (locator) => locator.evaluate((el) => { el.click(); el.click(); });
export const shot = (page, name) => page.screenshot({ path: path.join(SHOTS, name + ".png") });
// A phone's screen, for openConsole.
export const TOUCH_SCREEN = { touch: true, viewport: { width: 960, height: 540 } };
// Opens a dialog by open(), checks that it lies whole on the page's screen,
// takes its picture ("mobile-" + name on a phone's screen, "desktop-" + name
// on a larger one) and closes it by its close box.
export async function fitsScreen(page, name, open) {
  const before = await dialogs(page);
  await open();
  const id = await until(async () => (await dialogs(page)).filter((d) => !before.includes(d)).pop());
  const r = await page.locator("#" + id).boundingBox(), screen = page.viewportSize();
  // (taken first: a box that does not fit shows why)
  await shot(page, (screen.width > 960 ? "desktop-" : "mobile-") + name);
  assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.width <= screen.width + 1 && r.y + r.height <= screen.height + 1, name + " " + id + " " + JSON.stringify(r));
  await page.evaluate((d) => document.querySelector("#" + d + " .dlg-close").click(), id);
  await until(async () => !(await dialogs(page)).includes(id));
}
// Double-clicks the property editor's row of that label: the grid is
// scrolled until the row is drawn, then the row is clicked twice in the page
// (a pooled row element shows another row once the grid scrolls again).
export async function editRow(page, label) {
  const done = await page.evaluate((l) => {
    const body = document.querySelector("#PropertyEditor .grid-body");
    for (let t = 0; t < 20000; t += 100) {
      body.scrollTop = t;
      body.dispatchEvent(new Event("scroll"));
      const r = Array.from(document.querySelectorAll("#PropertyEditor .grid-row"))
        .find((x) => x.style.display !== "none" && x.firstChild && x.firstChild.textContent === l);
      if (r) { r.click(); r.click(); return true; }
    }
    return false;
  }, label);
  if (!done) throw new Error("no row " + label);
}
// The scripted server answers a command from answers[Command]: a frame, or
// a function of the command giving one (null: no answer); other commands
// take the server's own course.
export function scriptAnswers(srv, answers) {
  srv.onMessage = (s, m) => {
    const a = answers[m.Command];
    if (!a) return false;
    const out = typeof a === "function" ? a(m) : a;
    if (out) srv.push(out, s.id);
    return true;
  };
}
