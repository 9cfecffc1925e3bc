// Screenshots of the player client's lobby and every dialog outside the
// tables, at desktop and mobile size, against the scripted server; and of a
// lobby listing 1,000 ring tables. For review by eye.
// Usage: node client_shell_screens.mjs OUT_DIR
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { startShellServer } from "./client_shell_server.mjs";
import { ringPacket, ringRow, tourneyPacket, tourneyRow, loginsPacket } from "./client_shell_data.mjs";

const out = process.argv[2] || "shell_screens";
fs.mkdirSync(out, { recursive: true });

const dialogs = {
  Login: "o.login()", AccountNew: "o.account(true)", AccountChange: "o.account(false)", AccountSuspend: "o.suspend()",
  ArrangeWindows: "o.arrange()",
  Balance: "o.balance({Available: 1234.5, InPlay: 200, Total: 1434.5, Available2: 12345.5, InPlay2: 0, Total2: 12345.5})",
  CardDeck: "o.cardDeck()", ChipTransfer: "o.transfer(true)", ContactAdmin: "o.contact()", DebugLog: "o.debugLog()",
  DisplaySettings: "o.display()", FAQ: "o.faq('<h3>Questions</h3><p>How do I play? <b>Sit down.</b></p>')",
  News: "o.news('<p>Welcome to the <i>new</i> season.</p>')",
  Info: "o.info({Command: 'TableInfo', Target: 'Lobby', Table: 'Table 0001', Desc: 'A <b>friendly</b> table', Line: ['Game|NL Hold\\'em', 'Stakes|1/2', 'Seats|9', 'Name|<script>x</script>']})",
  Language: "o.language()", NoteList: "o.notes()", PlayerNote: "o.noteEdit('bob')", ColorLabels: "o.colorLabels()",
  Password: "o.password()", PlayerSearch: "o.playerSearch()",
  PlayerInfo: "o.playerInfo({player: 'bob', realName: 'Bob B.', location: 'Harbour', status: 'bob is logged in', avatar: 5})",
  PopoutChat: "o.popoutChat()", PreFlopButtons: "o.preFlop()", PostFlopButtons: "o.postFlop()",
  RingFilter: "o.filter('R')", TourneyFilter: "o.filter('T')", SitnGoFilter: "o.filter('S')",
  RingPlayers: "P.grids.ring.select('Table 0001', true); o.players('R')", SoundEffects: "o.sound()",
  StartGame: "o.startCode('Tourney 1', 'T')", TableSettings: "o.tableSettings()",
  TableSelect: "o.tableSelect({Name: 'Tourney 1', Password: 'No', Players: [9, 8, 7]})",
  TourneyRegOption: "o.register({Table: 'Tourney 1', Primary: 'Yes', BuyIn: 110, Balance: 5000, Ticket: 'Sunday ticket', HasTicket: 'Yes', TicketRequired: 'No'})",
  RegisterConfirm: "o.register({Table: 'Tourney 1', Primary: 'Yes', BuyIn: 110, Balance: 5000, Ticket: '', HasTicket: 'No', TicketRequired: 'No'})",
  Transactions: "o.transactions()", About: "o.about()", Message: "o.message('Something the server said.')",
  YesNo: "o.confirm('Really do this?')"
};

async function run(mode) {
  const srv = await startShellServer({ accounts: { alice: "pw1", bob: "pw2" }, onMessage: (s, m, api) => {
    const name = m.Response;
    if (name === "Transactions") {
      api.send(s.ws, { Command: "Transactions", Count: 3, Date: ["2024-03-01 23:30:00", "2024-03-02 10:00:00", "2024-03-03 11:11:11"],
        Currency: ["Primary", "Secondary", "Primary"], Change: [100, -50.5, 12345.5], Balance: [1100, 949.5, 13295],
        Source: ["Transfer from bob", "Ring game Table 0001", "Tournament"] });
    } else if (name === "GameSelected" && m.Type === "R") {
      api.send(s.ws, { Command: "PlayerInfo", Table: m.Table, Type: "R", Count: 3, Player: ["bob", "carol", "alice"],
        Chips: [250.5, 1200, 80], Net: [50.5, -300, 0] });
      api.send(s.ws, { Command: "Waiting", Table: m.Table, Type: "R", Count: 2, LateReg: "No", SnG: "No", Wait: ["dave", "erin"] });
    }
    return false;
  }, afterLogin: (s, api) => {
    api.send(s.ws, { Command: "PlayerNotes", Subject: ["bob", "*labels*"], Color: [3, 0], Chat: ["No", "Yes"],
      Note: ["Calls too much", JSON.stringify(["", "fish", "shark", "", "", "", "", "", "", "", ""])] });
  } });
  srv.lobby.ring = ringPacket(Array.from({ length: 1000 }, (_, i) => ringRow(i)));
  srv.lobby.tourney = tourneyPacket(Array.from({ length: 30 }, (_, i) => tourneyRow(i)));
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--headless", "--disable-gpu"] });
  const mobile = mode === "mobile";
  const ctx = await browser.newContext(mobile ? { viewport: { width: 960, height: 540 }, hasTouch: true, isMobile: true, deviceScaleFactor: 1 }
                                              : { viewport: { width: 1280, height: 800 } });
  const page = await ctx.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(() => { window.pokerTestHooks = true; });
  await page.goto(srv.url("?LoginName=alice&LoginPassword=pw1&GUIMode=" + (mobile ? "mobile" : "desktop")));
  await page.waitForFunction(() => window.pokerShell && document.querySelector("#Lobby.logged"));
  await page.waitForTimeout(300);
  await page.evaluate((m) => { window.pokerDebug.receive(JSON.stringify(m)); }, loginsPacket(40, "guest"));
  await page.screenshot({ path: path.join(out, `${mode}_lobby_logins.png`) });
  await page.evaluate(() => window.pokerShell.tab(1));
  await page.screenshot({ path: path.join(out, `${mode}_lobby_ring_1000.png`) });
  await page.evaluate(() => window.pokerShell.tab(2));
  await page.screenshot({ path: path.join(out, `${mode}_lobby_tourneys.png`) });
  await page.evaluate(() => window.pokerShell.tab(1));
  const shots = [];
  for (const [name, code] of Object.entries(dialogs)) {
    await page.evaluate((c) => { const P = window.pokerShell; const o = P.open; P.closeAll(); (0, eval)("(function(P,o){" + c + "})")(P, o); }, code)
      .catch((e) => errors.push(name + ": " + e));
    await page.waitForTimeout(120);
    const file = `${mode}_${name}.png`;
    await page.screenshot({ path: path.join(out, file) });
    shots.push(file);
  }
  await page.evaluate(() => window.pokerShell.closeAll());
  await browser.close();
  await srv.close();
  return { shots, errors };
}

const result = {};
for (const mode of ["desktop", "mobile"]) result[mode] = await run(mode);
console.log(JSON.stringify(result, null, 1));
