// Two players in headless Chromium at a real DVService table (started and
// seeded by client_table_real_e2e.py): both open the table, click an empty
// seat, accept the buy-in invitation and play hands to the end through the
// table window's buttons. Prints what was seen as JSON.
// Usage: node client_table_real.mjs BASE_URL TABLE [JSON_OPTIONS]
//        node client_table_real.mjs BASE_URL --observe "T1,T2,..."  (an observer opens the tables and
//        reports each one's plate centres and places, read from the page after scaling)
//   options: hands (pot awards to wait for, default 2), seconds (budget, default 120), shots (folder),
//            chat (bob mutes the dealer, alice chats markup; each one's chat is reported),
//            warning (the raise is chosen by the slider and pressed after the turn clock's warning),
//            addChipsFull (alice, seated at the table's maximum, presses OK in Add Chips: the answer
//            and whether anything was asked are reported),
//            replay (hands that hand chips back: the player facing a bet folds until a hand ended so;
//            then the bigger stack goes all-in and the other calls, until an all-in hand handed
//            the bigger stack's excess back; each hand's replay is then read at its last step)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { HANG } from "./player_protocol.mjs";

const [base, table, optText] = process.argv.slice(2);
const opts = optText && table !== "--observe" ? JSON.parse(optText) : { shots: process.env.DV_TABLE_SHOTS || "" };
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
const BETS2 = [[544, 200], [156, 200]];
const out = { errors: [], avatars: [], buttonsSeen: [], raise: null, otherSaw: null, totalSeen: null, awards: 0, chips: {}, buyIn: {},
  replays: {} };
const browsers = [];
const key = "R" + table;

async function open(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "dv-table-real-"));
  const ctx = await chromium.launchPersistentContext(dir, { executablePath: "/usr/bin/chromium", headless: true,
    args: ARGS, viewport: { width: 1100, height: 760 }, timeout: 60000 });
  const page = ctx.pages()[0] || (await ctx.newPage());
  page.on("pageerror", (e) => out.errors.push(name + ": " + String(e)));
  // every avatar the page asks for: one is asked for only once its seat names it
  page.on("request", (r) => { if (/\/Avatar\?/i.test(r.url())) out.avatars.push(name + ": " + r.url().replace(/^.*\/Avatar/, "Avatar")); });
  await page.addInitScript(() => {
    window.pokerTestHooks = true;
    window.__sent = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (text) { try { window.__sent.push(JSON.parse(text)); } catch (e) { /* not JSON */ } return send.call(this, text); };
  });
  await page.goto(base + "/?LoginName=" + encodeURIComponent(name) + "&LoginPassword=secret");
  await page.waitForFunction(() => document.querySelector("#Lobby.logged"), null, { timeout: 90000 });
  browsers.push({ ctx, dir });
  return page;
}

async function sit(page, seat) {
  await page.evaluate((t) => window.pokerDebug.req.OpenTable(t, "R"), table);
  await page.waitForSelector(`.twin[data-table="${key}"] .tplate[data-seat="${seat}"]`, { timeout: 90000 });
  await page.evaluate((k) => {
    const t = window.pokerDebug.client.tables[k];
    const orig = window.pokerDebug.draw.PotAward;
    window.__awards = 0;
    window.pokerDebug.draw.PotAward = function (m, tt) { if (tt && tt.key === t.key) window.__awards++; return orig.apply(this, arguments); };
    // each finished hand: the stacks the table shows as its record comes
    window.__ended = [];
    const replay = window.pokerDebug.draw.Replay;
    window.pokerDebug.draw.Replay = function (m, tt) {
      if (tt && tt.key === t.key) {
        const stacks = {};
        for (let s = 1; s <= tt.seats; s++) if (tt.seat[s].player) stacks[tt.seat[s].player] = tt.seat[s].chips;
        // (Data is the record itself, raw JSON inside the message)
        const rec = typeof m.Data === "string" ? JSON.parse(m.Data) : m.Data;
        window.__ended.push({ hand: rec.Hand, stacks });
      }
      return replay.apply(this, arguments);
    };
  }, key);
  await page.locator(`.twin[data-table="${key}"] .tplate[data-seat="${seat}"]`).click();
  const dlg = page.locator(".buyinringchips:visible");
  await dlg.waitFor({ timeout: 90000 });
  out.buyIn[seat] = await dlg.locator(".inv-amount").inputValue();
  await dlg.locator(".btn-ok").click();
}

// What the table window shows to the player to act.
const shown = (page) => page.evaluate((k) => {
  const t = window.pokerDebug.client.tables[k];
  if (!t || !t.view) return null;
  const w = t.view.el[0];
  const words = [...w.querySelectorAll(".tbtn")].filter((b) => getComputedStyle(b).display !== "none").map((b) => b.dataset.word);
  return { words, raiseBox: w.querySelector(".traise").style.display === "block", m: t.buttons, game: t.game };
}, key);

const MARKUP = "<b>bold</b> &amp; <img src=x onerror=window.__pwned=1>";

// The chat as received (speakers) and as shown on the felt (speaker, text,
// colour and the elements inside the text of each line).
const chatSeen = (page) => page.evaluate((k) => {
  const t = window.pokerDebug.client.tables[k];
  const lines = [...t.view.el[0].querySelectorAll(".tchat-lines .tchat-line")].map((l) => {
    const who = l.querySelector(".tchat-who"), spans = l.querySelectorAll(":scope > span");
    const text = spans[spans.length - 1];
    return { who: who ? who.textContent : "", text: text ? text.textContent : "", color: text ? text.style.color : "",
             tags: text ? text.querySelectorAll("*").length : 0 };
  });
  return { received: t.chat.map((c) => ({ player: c.player, at: c.at })), lines, pwned: window.__pwned === 1,
           mutedAt: window.__mutedAt || 0 };
}, key);

const sentButtons = (page) => page.evaluate(() => window.__sent.filter((m) => m.Response === "Button"));

// The hands that ended, with the lines of their history (replay option).
const endedHands = (page) => page.evaluate((k) => {
  const t = window.pokerDebug.client.tables[k];
  return window.__ended.map((e) => Object.assign({ history: (t.history[e.hand] || []).join("\n") }, e));
}, key);
const refunded = (h) => / refunded /.test(h.history);
const allIn = (h) => /\(All-in\)/.test(h.history);
// What the replay option still waits for: "fold" (a fold that hands a bet's
// excess back), "allin" (an all-in over a shorter stack), or "" when both ended.
async function replayPhase(page) {
  const hands = await endedHands(page);
  if (!hands.some((h) => refunded(h) && !allIn(h))) return "fold";
  if (!hands.some((h) => refunded(h) && allIn(h))) return "allin";
  return "";
}

// The replay viewer at each ended hand's last step: the seats' texts, with
// the record's stacks at the start and nets.
async function replaysSeen(page) {
  const hands = await endedHands(page);
  const seen = [];
  await page.evaluate((k) => document.querySelector(`.twin[data-table="${k}"] .ticon[data-icon="replay"]`).click(), key);
  await page.waitForSelector(".tablereplay .trep-step", { timeout: 60000 });
  for (const h of hands) {
    const got = await page.evaluate(([k, hand]) => {
      const t = window.pokerDebug.client.tables[k];
      const recOf = (r) => (typeof r === "string" ? JSON.parse(r) : r);
      const at = t.replays.findIndex((r) => recOf(r).Hand === hand);
      const d = t.view.replay;
      // through the viewer's own buttons, to the hand's end
      for (let i = 0; d.at > at && i < 500; i++) document.querySelector(".tablereplay .trep-prev").click();
      for (let i = 0; d.at < at && i < 500; i++) document.querySelector(".tablereplay .trep-next").click();
      const rec = recOf(t.replays[d.at]);
      const amount = (x) => Number(String(x).replace(/[^0-9.-]/g, ""));
      const record = {};
      rec.Name.forEach((n, i) => {
        if (!n) return;
        const net = /^\(([^)]*)\)/.exec(rec.Action[i] || "");
        record[n] = { start: Number(rec.Stack[i]), net: net ? amount(net[1]) : null };
      });
      const felt = document.querySelector(".tablereplay .trep-felt");
      const last = {};
      for (const el of felt.querySelectorAll(".trep-seat")) {
        const m = /^(.*?)  (.*)$/.exec(el.firstElementChild.textContent);
        last[m[1]] = amount(m[2]);
      }
      return { head: document.querySelector(".tablereplay .trep-head").textContent,
        step: document.querySelector(".tablereplay .trep-step").textContent, record, last };
    }, [key, h.hand]);
    seen.push(Object.assign({ hand: h.hand, refunded: refunded(h), allIn: allIn(h), table: h.stacks }, got));
  }
  return seen;
}

// Clicks the table button `b` of this turn, or answers false once it went
// unclicked (the clock, the other player): both waited for as events, with a
// deadline only a hang reaches. The button is marked for this click alone, so
// a click still waiting when it went can never land on a later turn's button
// in the same place.
let clickTokens = 0;
async function clickWhileShown(w, b) {
  const token = String(++clickTokens);
  const button = w.locator(`.tbtn[data-b="${b}"]`);
  const marked = await button.evaluate((e, t) => {
    if (getComputedStyle(e).display === "none") return false;
    e.dataset.clickToken = t;
    e.addEventListener("click", () => { if (e.dataset.clickToken === t) e.dataset.clicked = t; }, { once: true });
    return true;
  }, token).catch(() => false);
  if (!marked) return false;
  let settled = false;
  const click = w.locator(`.tbtn[data-b="${b}"][data-click-token="${token}"]`).click({ timeout: HANG })
    .then(() => true, () => false).finally(() => { settled = true; });
  const state = () => button.evaluate((e, t) => ({ shown: getComputedStyle(e).display !== "none", clicked: e.dataset.clicked === t }), token)
    .catch(() => ({ shown: false, clicked: false }));
  const gone = (async () => {
    for (;;) {
      if (settled) return null;
      const st = await state();
      if (st.clicked) return true;
      if (!st.shown) return false;
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  let done = await Promise.race([click, gone]);
  if (done === null) done = await click;
  await button.evaluate((e) => { delete e.dataset.clickToken; }).catch(() => {});
  return done;
}

async function act(page, me, other, otherSeat) {
  const s = await shown(page);
  if (!s || !s.words.length) return false;
  const words = s.words.join(",");
  if (!out.buttonsSeen.includes(s.game + ":" + words + (s.raiseBox ? "+box" : ""))) out.buttonsSeen.push(s.game + ":" + words + (s.raiseBox ? "+box" : ""));
  const w = page.locator(`.twin[data-table="${key}"]`);
  if (opts.replay) {
    const phase = await replayPhase(page);
    const stacks = await page.evaluate(([k, a, b]) => {
      const t = window.pokerDebug.client.tables[k];
      return [t.seat[a].chips, t.seat[b].chips];
    }, [key, me, otherSeat]);
    let pick = null;
    if (phase === "fold" && s.words[0] === "Fold" && s.words.includes("Call")) pick = "Fold";
    const bet = s.words.indexOf("Raise") >= 0 ? "Raise" : s.words.indexOf("Bet") >= 0 ? "Bet" : "";
    if (phase === "allin" && stacks[0] > stacks[1] && s.raiseBox && bet) {
      await w.locator(".traise-num").fill(String(s.m.MaxRaise));
      await w.locator(".traise-num").press("Enter");
      pick = bet;
    }
    if (pick) {
      const at = s.words.indexOf(pick);
      const all = await w.locator(".tbtn").evaluateAll((bs) => bs.map((b) => [b.dataset.b, getComputedStyle(b).display]));
      const b = all.filter((x) => x[1] !== "none")[at];
      if (!(await clickWhileShown(w, b[0]))) return false;
      const confirm = page.locator(".yesno:visible .btn-ok");
      if (await confirm.count()) await confirm.first().click();
      return true;
    }
  }
  if (!out.raise && !opts.noRaise && s.raiseBox && s.words[0] === "Fold" && s.words[1] === "Call" && s.words[2] === "Raise") {
    const m = s.m;
    const lo = Number(m.MinRaise), hi = Number(m.MaxRaise), mul = Number(m.Multiple) || 1;
    let warning = null;
    if (opts.warning) {
      // the slider dragged to 70 % of its track; then the turn clock's
      // warning comes (the turn's Buttons again, with the time bank)
      const r = await w.locator(".traise-slider").boundingBox();
      await page.mouse.move(r.x + 3, r.y + r.height / 2);
      await page.mouse.down();
      await page.mouse.move(r.x + r.width * 0.7, r.y + r.height / 2, { steps: 8 });
      await page.mouse.up();
      const controls = () => w.evaluate((e) => ({ box: e.querySelector(".traise-num").value,
        slider: e.querySelector(".traise-slider").value, button: e.querySelector('.tbtn[data-b="3"]').textContent }));
      const chosen = await controls();
      await page.waitForFunction((k) => Number((window.pokerDebug.client.tables[k].buttons || {}).TimeBank) > 0, key, { timeout: HANG });
      warning = { chosen, after: await controls(), timeBank: await w.locator(".ttime").textContent() };
      if (opts.shots) await w.screenshot({ path: path.join(opts.shots, table + "-warning.png") });
    } else {
      await w.locator(".traise-num").fill(String(lo + mul * 1.4));
      await w.locator(".traise-num").press("Enter");
    }
    await w.locator('.tbtn[data-b="3"]').click();
    const b = (await sentButtons(page)).pop();
    out.raise = { seat: me, button: b.Button, amount: b.Amount, min: lo, max: hi, multiple: mul, warning };
    // the other player sees the chips at this seat's bet point
    await other.waitForFunction(([k, s, amount]) => {
      const t = window.pokerDebug.client.tables[k];
      const el = document.querySelector(`.twin[data-table="${k}"] .tl-bets .tstack[data-seat="${s}"]`);
      return t && t.anim === 0 && el && Number(el.dataset.amount) === Number(amount);
    }, [key, me, b.Amount], { timeout: 90000 });
    out.otherSaw = await other.evaluate(([k, s]) => {
      const w = document.querySelector(`.twin[data-table="${k}"]`);
      const t = window.pokerDebug.client.tables[k];
      const felt = w.querySelector(".felt").getBoundingClientRect();
      const el = w.querySelector(`.tl-bets .tstack[data-seat="${s}"]`);
      const r = el.getBoundingClientRect();
      const sx = felt.width / 700, sy = felt.height / 510;
      return { amount: el.dataset.amount, point: [(r.left + 11 * sx - felt.left) / sx, (r.top + 9 * sy - felt.top) / sy],
               place: +w.querySelector(`.tplate[data-seat="${s}"]`).dataset.place, rotation: t.view.rotation };
    }, [key, me]);
    out.otherSaw.expected = BETS2[out.otherSaw.place - 1];
    if (opts.shots) await other.locator(`.twin[data-table="${key}"]`).screenshot({ path: path.join(opts.shots, table + "-bet.png") });
    return true;
  }
  const prefer = ["Check", "Call", "Show", "Bring", "Ready", "Start", "Once", "Twice"];
  let k = -1;
  for (const p of prefer) { const at = s.words.indexOf(p); if (at >= 0) { k = at; break; } }
  if (k < 0) k = s.words.findIndex((x) => x !== "Fold" && x !== "Leave" && x !== "Sitout");
  if (k < 0) k = 0;
  const all = await w.locator(".tbtn").evaluateAll((bs) => bs.map((b) => [b.dataset.b, b.dataset.word, getComputedStyle(b).display]));
  const pick = all.filter((x) => x[2] !== "none")[k];
  if (!pick) return false;
  if (!(await clickWhileShown(w, pick[0]))) return false;
  const confirm = page.locator(".yesno:visible .btn-ok");
  if (await confirm.count()) await confirm.first().click();
  return true;
}

if (table === "--observe") {
  try {
    const o = await open("carol");
    out.tables = {};
    for (const id of optText.split(",")) {
      await o.evaluate((t) => window.pokerDebug.req.OpenTable(t, "R"), id);
      // The picture is drawn on the next frame after the table is built: wait for its plates too.
      await o.waitForFunction((k) => {
        const t = window.pokerDebug.client.tables[k];
        return t && t.built && t.view && t.view.el[0].querySelectorAll(".tplate").length === t.seats;
      }, "R" + id, { timeout: 90000 });
      out.tables[id] = await o.evaluate((k) => {
        const t = window.pokerDebug.client.tables[k];
        t.view.el.css({ width: "560px", height: "471px" }).trigger("winresize");
        const w = t.view.el[0], felt = w.querySelector(".felt").getBoundingClientRect();
        const sx = felt.width / 700, sy = felt.height / 510;
        return { seats: t.seats, sx, sy, plates: [...w.querySelectorAll(".tplate")].sort((a, b) => a.dataset.seat - b.dataset.seat).map((el) => {
          const r = el.getBoundingClientRect();
          return [(r.left + r.width / 2 - felt.left) / sx, (r.top + r.height / 2 - felt.top) / sy, +el.dataset.place];
        }) };
      }, "R" + id);
      if (opts.shots) await o.locator(`.twin[data-table="R${id}"]`).screenshot({ path: path.join(opts.shots, id + ".png") });
    }
  } catch (e) {
    out.errors.push("driver: " + String(e && e.stack ? e.stack : e));
  } finally {
    for (const x of browsers) { await x.ctx.close(); fs.rmSync(x.dir, { recursive: true, force: true }); }
  }
  process.stdout.write(JSON.stringify(out) + "\n");
  process.exit(0);
}

try {
  const a = await open("alice");
  const b = await open("bob");
  await sit(a, 1);
  if (opts.addChipsFull) {
    // before bob sits: no hand runs, so no blind takes alice below the maximum
    // while she presses (in a hand, a stack that posted its blind may still
    // take chips once the hand ends, and the request goes to the server)
    const w = a.locator(`.twin[data-table="${key}"]`);
    await a.waitForFunction((k) => { const t = window.pokerDebug.client.tables[k]; return t && t.seat[1].chips > 0; }, key, { timeout: 90000 });
    const stack = await a.evaluate((k) => window.pokerDebug.client.tables[k].seat[1].chips, key);
    const asked = () => a.evaluate(() => window.__sent.filter((m) => m.Request === "AddChips" || m.Response === "AddChips").length);
    const before = await asked();
    await w.locator('.ticon[data-icon="chips"]').click();
    const dlg = a.locator(".addringchips:visible");
    await dlg.waitFor({ timeout: 300000 });
    const maximum = await dlg.locator(".ac-max").textContent();
    await dlg.locator(".btn-ok").click();
    const msg = a.locator(".message:visible");
    await msg.waitFor({ timeout: 300000 });
    out.addChips = { stack, maximum, title: await msg.locator(".dlg-title").textContent(),
      lines: (await msg.locator(".msg-text").innerText()).split("\n"), asked: (await asked()) - before };
    if (opts.shots) await a.screenshot({ path: path.join(opts.shots, table + "-addchips.png") });
    await msg.locator(".btn-ok").click();
    await dlg.locator(".btn-cancel").click();
  }
  await sit(b, 2);
  if (opts.chat) {
    // bob ticks "Mute dealer chat" in the table settings dialog of his table window
    await b.locator(`.twin[data-table="${key}"] .ticon[data-icon="settings"]`).click();
    // (his turn may bring his table window to the front over the dialog, as
    // BringToFront asks: the box and OK are pressed inside the page)
    await b.locator('#TableSettings input[name="MuteDealer"]').waitFor({ state: "visible" });
    await b.evaluate(() => {
      const d = document.querySelector("#TableSettings"), box = d.querySelector('input[name="MuteDealer"]');
      if (!box.checked) box.click();
      d.querySelector(".dlg-foot .btn-ok").click();
      // (OK sets it at once: the lines received from now on are muted)
      window.__mutedAt = Date.now();
    });
    await b.waitForFunction(() => window.pokerShell.settings().MuteDealer === "Yes", null, { timeout: 90000 });
    const w = a.locator(`.twin[data-table="${key}"]`);
    await w.locator(".tchat-entry").fill(MARKUP);
    await w.locator(".tchat-send").click();
  }
  const end = Date.now() + (opts.seconds || 120) * 1000;
  const want = opts.hands || 2;
  while (Date.now() < end) {
    const done = await a.evaluate(() => window.__awards);
    // (two hands can hand the same pot back and forth: play on until the
    // stacks differ from the buy-ins)
    const moved = await a.evaluate(([k, buyIn]) => {
      const t = window.pokerDebug.client.tables[k];
      return [1, 2].some((s) => t.seat[s].chips !== Number(buyIn[s]));
    }, [key, out.buyIn]);
    if (done >= want && moved && (out.raise || opts.noRaise) && (!opts.replay || (await replayPhase(a)) === "")) break;
    const acted = (await act(a, 1, b, 2)) || (await act(b, 2, a, 1));
    if (!out.totalSeen) {
      const tot = await b.evaluate((k) => { const t = window.pokerDebug.client.tables[k]; const el = t && t.view && t.view.el[0].querySelector(".ttotal");
        return el && el.style.display === "block" ? { text: el.textContent, total: t.total } : null; }, key);
      if (tot) out.totalSeen = tot;
    }
    if (!acted) await new Promise((r) => setTimeout(r, 150));
  }
  out.awards = await a.evaluate(() => window.__awards);
  for (const [p, s] of [[a, 1], [b, 2]]) {
    out.chips[s] = await p.evaluate(([k, seat]) => window.pokerDebug.client.tables[k].seat[seat].chips, [key, s]);
  }
  // everything on the table: stacks, bets and pots
  out.onTable = await a.evaluate((k) => {
    const t = window.pokerDebug.client.tables[k];
    let sum = 0;
    for (let s = 1; s <= t.seats; s++) sum += t.seat[s].chips + t.seat[s].bet;
    for (let p = 1; p <= 9; p++) sum += t.pot[p];
    return sum;
  }, key);
  if (opts.chat) out.chat = { alice: await chatSeen(a), bob: await chatSeen(b) };
  if (opts.replay) {
    out.replays = { alice: await replaysSeen(a), bob: await replaysSeen(b) };
    if (opts.shots) await a.locator(".tablereplay:visible").screenshot({ path: path.join(opts.shots, table + "-replay.png") });
  }
  out.game = await a.evaluate((k) => window.pokerDebug.client.tables[k].game, key);
  out.debugErr = [];
  for (const p of [a, b]) out.debugErr.push(...(await p.evaluate(() => window.pokerDebug.lines.filter((l) => /ERR/.test(l)).slice(-20))));
  if (opts.shots) {
    await a.locator(`.twin[data-table="${key}"]`).screenshot({ path: path.join(opts.shots, table + "-alice.png") });
    await b.locator(`.twin[data-table="${key}"]`).screenshot({ path: path.join(opts.shots, table + "-bob.png") });
  }
} catch (e) {
  out.errors.push("driver: " + String(e && e.stack ? e.stack : e));
} finally {
  for (const x of browsers) { await x.ctx.close(); fs.rmSync(x.dir, { recursive: true, force: true }); }
}
process.stdout.write(JSON.stringify(out) + "\n");
