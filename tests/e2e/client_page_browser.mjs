// Loads the player client page in headless Chromium and prints what the page
// did, as JSON: whether `poker` exists and ran (the debug log's first line),
// jQuery's version, the files fetched and any page error.
// Usage: node client_page_browser.mjs URL USER_DATA_DIR
import { chromium } from "playwright-core";

const [url, userDataDir] = process.argv.slice(2);
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  timeout: 300000,  // a hang's deadline, as the waits below
});
const out = { errors: [], responses: [] };
try {
  const page = context.pages()[0] || (await context.newPage());
  page.on("pageerror", (e) => out.errors.push(String(e)));
  page.on("response", (r) => out.responses.push([r.status(), new URL(r.url()).pathname + new URL(r.url()).search]));
  const resp = await page.goto(url, { waitUntil: "load", timeout: 300000 });
  out.status = resp.status();
  await page.waitForFunction(() => {
    const box = document.getElementById("debug_log");
    return box && box.textContent.length > 0;
  }, null, { timeout: 300000 });
  out.pokerType = await page.evaluate(() => typeof window.poker);
  out.jquery = await page.evaluate(() => window.jQuery && window.jQuery.fn.jquery);
  out.debugLog = await page.evaluate(() => document.getElementById("debug_log").textContent);
  out.title = await page.title();
} catch (e) {
  out.errors.push(String(e));
} finally {
  await context.close();
}
console.log(JSON.stringify(out));
