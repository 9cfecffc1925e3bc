// A headless Chromium admin console driven line by line from stdin, for
// console_real_e2e.py: each input line is a JSON request, each answer one JSON
// line on stdout. Requests:
//   {"op":"open","url":U,"dir":D[,"phone":[W,H]]}  the page (on a touch phone's screen), until the login dialog shows
//   {"op":"player","url":U,"dir":D}               the player client's page (U logs in), until its lobby is logged in
//   {"op":"goto","url":U}                          the page again in the open browser, until the login dialog shows
//   {"op":"login","name":N,"password":P}           fills the dialog and presses OK
//   {"op":"wait","expr":JS,"timeout":ms}           waits until the expression is true
//   {"op":"eval","expr":JS}                        the expression's value
//   {"op":"press","selector":S,"key":K}            a key pressed in the element, as a person presses it
//   {"op":"shot","path":P}                         a screenshot
//   {"op":"drag","selector":S,"dx":X,"dy":Y}       a mouse drag from the element's lower right corner
//   {"op":"close"}
import readline from "node:readline";
import { chromium } from "playwright-core";

const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];
let ctx = null, page = null;
const errors = [];
// Every wait ends on its event; this deadline is only for a hang.
const HANG = 300000;

// The browser on r.url, with the page's test hooks set before it loads.
async function openPage(r, hooks) {
  // r.phone: [width, height] of a touch phone's screen
  ctx = await chromium.launchPersistentContext(r.dir, { executablePath: "/usr/bin/chromium", headless: true, args: ARGS,
    viewport: r.phone ? { width: r.phone[0], height: r.phone[1] } : { width: 1280, height: 800 },
    isMobile: !!r.phone, hasTouch: !!r.phone, deviceScaleFactor: 1, timeout: HANG });
  page = ctx.pages()[0] || (await ctx.newPage());
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(hooks);
  await page.goto(r.url);
}

async function handle(r) {
  switch (r.op) {
    case "open":
      await openPage(r, () => { window.adminTestHooks = true; });
      await page.waitForSelector("#Login", { state: "visible", timeout: HANG });  // a browser start on a loaded machine
      return {};
    case "goto":
      await page.goto(r.url);
      await page.waitForSelector("#Login", { state: "visible", timeout: HANG });
      return {};
    case "player":
      await openPage(r, () => { window.pokerTestHooks = true; });
      await page.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: HANG });
      return {};
    case "login":
      if (r.name !== undefined) await page.fill("#LoginName", r.name);
      await page.fill("#LoginPassword", r.password);
      await page.click("#LoginOK");
      return {};
    case "wait":
      await page.waitForFunction(r.expr, null, { timeout: r.timeout || HANG, polling: 100 });
      return {};
    case "eval":
      return { value: await page.evaluate(r.expr) };
    case "press":
      await page.press(r.selector, r.key);
      return {};
    case "drag": {
      const box = await page.locator(r.selector).boundingBox();
      const x = box.x + box.width - 2, y = box.y + box.height - 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + r.dx / 2, y + r.dy / 2);
      await page.mouse.move(x + r.dx, y + r.dy);
      await page.mouse.up();
      return {};
    }
    case "shot":
      await page.screenshot({ path: r.path });
      return {};
    case "close":
      if (ctx) await ctx.close();
      ctx = null;
      return { errors };
    default:
      throw new Error("unknown op " + r.op);
  }
}

const rl = readline.createInterface({ input: process.stdin });
for await (const line of rl) {
  if (!line.trim()) continue;
  let answer;
  try { answer = Object.assign({ ok: true }, await handle(JSON.parse(line))); } catch (e) { answer = { ok: false, error: String(e) }; }
  process.stdout.write(JSON.stringify(answer) + "\n");
  if (JSON.parse(line).op === "close") break;
}
if (ctx) await ctx.close();
// The read stdin would keep the process alive after the loop: let it go, so
// the process ends once its answers are out.
process.stdin.destroy();
