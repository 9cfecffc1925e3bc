// A scripted stand-in for DVService's web and player ports, for browser tests
// of the player client's shell (lobby, dialogs, windows): it serves a client
// page of the same form as the real one (edge panels, params, pset, the
// client files joined from server/web/client, the built-in images and
// sounds) and speaks the player protocol with npm `ws`: Session, Language
// (the default texts of server/core/language_texts_*.cpp), a login with
// LoginSalt, the logins list, lobby chat between its sessions, and whatever a
// test pushes. Every frame is recorded.
//
//   const srv = await startShellServer({ accounts: { alice: "pw" } });
//   srv.url("?LoginName=alice&LoginPassword=pw"); srv.broadcast(obj); srv.frames; await srv.close();
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { WebSocketServer } from "ws";
import { joinedClientScript, sha256Hex } from "./scripted_ws_server.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, "..", "..");
const CLIENT = path.join(ROOT, "server", "web", "client");
const JQUERY = path.join(ROOT, "server", "web", "node_modules", "jquery", "dist", "jquery.min.js");


// The default language texts, read from the server's own table.
export function defaultTexts() {
  const out = {};
  for (const f of ["language_texts_1.cpp", "language_texts_2.cpp"]) {
    const src = fs.readFileSync(path.join(ROOT, "server", "core", f), "utf8");
    const re = /\{"(\w+)",\s*"((?:[^"\\]|\\.)*)"\s*,\s*"(?:[^"\\]|\\.)*"\s*,\s*\d+\s*,\s*(true|false)\}/gs;
    for (const m of src.matchAll(re)) out[m[1]] = JSON.parse('"' + m[2] + '"');
  }
  return out;
}

function joinedStyle() {
  const dir = path.join(CLIENT, "css");
  return fs.readdirSync(dir).filter((f) => f.endsWith(".css")).sort()
    .map((f) => fs.readFileSync(path.join(dir, f), "utf8") + "\n").join("");
}

const jsq = (v) => JSON.stringify(String(v)).replace(/</g, "\\x3C").replace(/>/g, "\\x3E").replace(/&/g, "\\x26");

const kPSet = ["DecimalUSA", "LobbyChatTime", "TableChatTime", "ChatBlockAsterisk", "TimeFormat12", "BringToFront",
  "HandHelper", "AutoMuck", "Deck", "DealFaceDown", "MuteDealer", "Rules6Holdem", "PreFlopButton1", "PreFlopButton2",
  "PreFlopButton3", "PreFlopButton4", "PostFlopButton1", "PostFlopButton2", "PostFlopButton3", "PostFlopButton4"];

function page(port, query, opts) {
  const q = new URLSearchParams(query);
  const T = opts.edges?.top ?? 0, L = opts.edges?.left ?? 0, R = opts.edges?.right ?? 0, B = opts.edges?.bottom ?? 0;
  const p = Object.assign({
    sitePlatform: "Win32", sitePassword: "", useSSL: "No", rabbitHunt: "No", sitAndGoTab: "No", bannerOfs: "0",
    fontFamily: "Arial, sans-serif", fontSmall: "0.75em", fontNormal: "0.9em", fontLarge: "1.1em", buttonRadius: "4px", gradients: "Yes",
    connectFull: "Full Screen", connectReg: "Regular", connectRotate: "Please rotate your device",
    connectMsg: "Connecting...", connectError: "Connection error", connectError4000: "E4000",
    connectError4001: "E4001", connectError4002: "E4002", connectError4003: "E4003",
    connectTextColor: "#FFFFFF", showNetChips: "Yes", sixPlus: "Yes"
  }, opts.pageParams || {});
  const pset = Object.assign({ DecimalUSA: "Yes", LobbyChatTime: "No", TableChatTime: "No", ChatBlockAsterisk: "Yes",
    TimeFormat12: "No", BringToFront: "Yes", HandHelper: "Yes", AutoMuck: "No", Deck: "1", DealFaceDown: "No",
    MuteDealer: "No", Rules6Holdem: "Yes", PreFlopButton1: "3bb", PreFlopButton2: "4bb", PreFlopButton3: "5bb",
    PreFlopButton4: "Pot", PostFlopButton1: "33%", PostFlopButton2: "50%", PostFlopButton3: "67%",
    PostFlopButton4: "Pot" }, opts.pset || {});
  const L_ = [];
  L_.push("<!DOCTYPE html>", "<html style=\"width: 100%; height: 100%; overflow: hidden;\">", "  <head>",
    "    <title>Scripted</title>", "    <meta charset=\"UTF-8\">",
    "    <meta id=\"viewport\" name=\"viewport\" content=\"width=960\">",
    "    <link href=\"Source?Name=PokerMinCss\" rel=\"stylesheet\" type=\"text/css\">",
    "    <style type=\"text/css\">",
    "      body { height: 100%; margin: 0; padding: 0; overflow: hidden; }",
    "      .edgepanel { display: none; position: absolute; overflow: hidden; background-color: #204060; }",
    "      .centerpanel { position: absolute; overflow: hidden; }",
    `      #top_div { top: 0px; left: 0px; right: 0px; height: ${T}px; }`,
    `      #left_div { top: ${T}px; left: 0px; width: ${L}px; bottom: ${B}px; }`,
    `      #right_div { top: ${T}px; right: 0px; width: ${R}px; bottom: ${B}px; }`,
    `      #bottom_div { bottom: 0px; left: 0px; right: 0px; height: ${B}px; }`,
    `      #client_div { top: ${T}px; left: ${L}px; right: ${R}px; bottom: ${B}px; background-color: #204060; background-image: url("Image?Name=Loader&Crc=0"); background-repeat: no-repeat; background-position: center; }`,
    "      #client_div button, #client_div input, #client_div select { font-family: inherit; font-size: inherit; }",
    "      #client_div div, #client_div table { position: absolute; }",
    "    </style>", "    <script>", "      var params = {};");
  for (const [k, v] of Object.entries(p)) L_.push(`      params.${k} = ${jsq(v)};`);
  L_.push(`      params.packetPort = ${port};`, `      params.minWidth = ${opts.minWidth ?? 0};`,
    `      params.minHeight = ${opts.minHeight ?? 0};`, `      params.language = ${+(q.get("Language") || 0)};`);
  if (q.get("GUIMode")) L_.push(`      params.guiMode = ${jsq(q.get("GUIMode").toLowerCase())};`);
  if (q.get("LoginName")) L_.push(`      params.loginName = ${jsq(q.get("LoginName"))};`);
  if (q.get("LoginPassword")) L_.push(`      params.loginPassword = ${jsq(q.get("LoginPassword"))};`);
  L_.push("      var pset = {};");
  for (const k of kPSet) L_.push(`      pset.${k} = ${jsq(pset[k])};`);
  L_.push("    </script>", "    <script src=\"Source?Name=JQueryMinJs\" type=\"text/javascript\"></script>",
    "    <script src=\"Source?Name=PokerMinJs\" type=\"text/javascript\"></script>", "  </head>", "  <body>",
    "    <div id=\"top_div\" class=\"edgepanel\">TOP</div>", "    <div id=\"left_div\" class=\"edgepanel\">LEFT</div>",
    "    <div id=\"client_div\" class=\"centerpanel\"></div>", "    <div id=\"right_div\" class=\"edgepanel\">RIGHT</div>",
    "    <div id=\"bottom_div\" class=\"edgepanel\">BOTTOM</div>",
    "    <script>$(window).on(\"load\", function () { $(\"#client_div\").load(\"Source?Name=ClientHtm\", function () { poker(); }); });</script>",
    "  </body>", "</html>");
  return L_.join("\r\n");
}

function fileOf(name) {
  const img = path.join(CLIENT, "assets", "images");
  for (const ext of [".png", ".gif", ".jpg"]) {
    const f = path.join(img, name + ext);
    if (fs.existsSync(f)) return [f, ext === ".png" ? "image/png" : ext === ".gif" ? "image/gif" : "image/jpeg"];
  }
  return null;
}

export const siteDefaults = {
  // the colours are the server's default settings
  Site: "Scripted Site", Email: "admin@example.test", Web: "https://example.test", BackgroundColor: "#C9BBA1",
  WindowColor: "#302416", WindowTextColor: "#DCCAB4", ButtonColor: "#C3BAA7", ButtonTextColor: "#363025",
  ButtonDisabledColor: "#6C6049", ButtonBorderColor: "#9E8F71", ListColor: "#E4DED8", ListTextColor: "#41372D",
  ListDisabledColor: "#836E5B", SeatEmptyOpacity: "0.5", SeatOpacity: "1", AudioCrc: "00000000", ImageCrc: "00000000",
  Avatars: "64", BackgroundGraphic: "Default", BackgroundLink: "", BackgroundTile: "No", RemoveAbout: "No",
  PrimaryMask: "%1%", SecondaryMask: "S%1%", Secondary: "Yes", RealNameEnable: "Yes", LocationEnable: "Yes",
  GenderEnable: "Yes", CustomMouseOver: "No", ProfileURL: "", AccountURL: "", Lurking: "Yes", NewAccounts: "Yes",
  PasswordRecovery: "Yes", ValidateEmails: "Yes", LobbyChat: "Yes", TicketsMenu: "Yes", PermissionsMenu: "Yes",
  AccountChanges: "Yes", ChipTransfers: "Yes", ChipTransfers2: "Yes", BalanceResets: "Yes", BalanceResets2: "Yes",
  CanSuspend: "Yes"
};

export async function startShellServer(opts = {}) {
  const texts = Object.assign(defaultTexts(), opts.texts || {});
  const accounts = opts.accounts || {};
  const frames = [];
  const sessions = new Set();
  let nextId = 1;
  const server = http.createServer((req, res) => {
    const u = new URL(req.url, "http://x");
    const name = u.searchParams.get("Name") || "";
    const send = (code, type, body) => { res.writeHead(code, { "Content-Type": type, "Cache-Control": "no-store" }); res.end(body); };
    if (u.pathname === "/") return send(200, "text/html; charset=utf-8", page(server.address().port, u.search, opts));
    if (u.pathname === "/Source") {
      if (name === "ClientHtm") return send(200, "text/html", fs.readFileSync(path.join(CLIENT, "client.htm")));
      if (name === "JQueryMinJs") return send(200, "application/javascript", fs.readFileSync(JQUERY));
      if (name === "PokerMinJs") return send(200, "application/javascript", joinedClientScript());
      if (name === "PokerMinCss") return send(200, "text/css", joinedStyle());
    }
    if (u.pathname === "/Image") {
      const f = fileOf(name);
      if (f) return send(200, f[1], fs.readFileSync(f[0]));
    }
    if (u.pathname === "/Sound") {
      const f = path.join(CLIENT, "assets", "sounds", name);
      if (/^\w+\.(ogg|mp3)$/.test(name) && fs.existsSync(f)) return send(200, name.endsWith("ogg") ? "audio/ogg" : "audio/mpeg", fs.readFileSync(f));
    }
    send(404, "text/plain", "not found");
  });
  const wss = new WebSocketServer({ server });
  const send = (ws, obj) => { if (ws.readyState === 1) ws.send(JSON.stringify(obj)); };
  const loggedIn = () => [...sessions].filter((s) => s.player);
  const api = {
    frames, sessions, texts,
    url: (q = "") => `http://127.0.0.1:${server.address().port}/${q}`,
    send,
    broadcast(obj, filter) { for (const s of sessions) if (!filter || filter(s)) send(s.ws, obj); },
    lobby: { ring: null, tourney: null, logins: [] },
    close: () => new Promise((r) => { for (const s of sessions) s.ws.terminate(); wss.close(); server.close(() => r()); }),
  };
  wss.on("connection", (ws) => {
    const s = { ws, id: "S" + (nextId++), player: "" };
    sessions.add(s);
    ws.on("close", () => {
      sessions.delete(s);
      if (s.player) api.broadcast({ Command: "Logins", Remove: [s.player], Total: loggedIn().length, Player: [], RealName: [], Location: [], Login: [] });
    });
    ws.on("message", (data) => {
      let m;
      try { m = JSON.parse(String(data)); } catch { return; }
      frames.push({ session: s.id, m });
      const name = m.Response || m.response;
      if (opts.onMessage && opts.onMessage(s, m, api) === true) return;
      if (name === "Session") {
        send(ws, Object.assign({ Command: "Language", Language: 0, Languages: 2, FontFamily: "Arial" }, texts));
        send(ws, Object.assign({ Command: "Session", ID: s.id, ReconKey: "K" + s.id }, siteDefaults, opts.site || {}));
        const all = loggedIn();
        send(ws, { Command: "Logins", Clear: "Yes", Total: all.length, Player: all.map((x) => x.player),
          RealName: all.map(() => ""), Location: all.map(() => ""), Login: all.map((x) => x.loginTime) });
        if (api.lobby.ring) send(ws, api.lobby.ring);
        if (api.lobby.tourney) send(ws, api.lobby.tourney);
      } else if (name === "LoginRequest") {
        s.pending = m.Player;
        send(ws, { Command: "LoginSalt", Salt: "SALT0001" });
      } else if (name === "Login") {
        const pw = accounts[s.pending];
        const ok = pw !== undefined && m.Hash === sha256Hex(pw + "SALT0001");
        if (!ok) { send(ws, { Command: "Login", Status: "Error", Text: "Invalid login" }); return; }
        s.player = s.pending;
        s.loginTime = opts.loginTime || new Date().toISOString().slice(0, 19).replace("T", " ");
        send(ws, { Command: "Login", Status: "Ok", Player: s.player, PlayerKey: "", RealName: "", Avatar: 3,
          AvatarCrc: "", AvatarFile: "No", Gender: "", Location: "", Email: s.player + "@example.test",
          Custom1: "", Custom2: "", Custom3: "", Custom4: "", Custom5: "", Permissions: opts.permissions || "" });
        const all = loggedIn();
        send(ws, { Command: "Logins", Clear: "Yes", Total: all.length, Player: all.map((x) => x.player),
          RealName: all.map(() => ""), Location: all.map(() => ""), Login: all.map((x) => x.loginTime) });
        api.broadcast({ Command: "Logins", Remove: [], Total: all.length, Player: [s.player], RealName: [""],
          Location: [""], Login: [s.loginTime] }, (x) => x !== s);
        if (opts.afterLogin) opts.afterLogin(s, api);
      } else if (name === "LobbyChat") {
        if (!s.player) return;
        api.broadcast({ Command: "LobbyChat", Player: s.player, Title: "", Text: m.Text, Color: "#000000" }, (x) => x.player);
      } else if (name === "LogoutRequest") {
        send(ws, { Command: "LogoutRequest", Message: "Ok" });
      }
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return api;
}
