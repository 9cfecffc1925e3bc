// A scripted stand-in for DVService's admin side, for browser tests of the
// admin console: it serves "/admin" in the page form DVService builds (the
// params, jQuery, the console's script joined from server/web/common/js and
// server/web/admin/js, the markup, style and images from the source folders)
// and speaks the admin protocol on the same port with npm `ws`: before login
// only AdminLoginRequest, AdminLogin and AdminReconnect pass (compared with
// case); the login refusals are the server's texts; a login ends another
// session of the same user with AdminLogout; AdminReconnect is answered only
// for the stored hash. The 14 init commands are answered from
// console_fixture.mjs. Every frame is recorded; tests push, flood (bounded),
// close with codes, and add behaviour through `onMessage`.
//
//   const srv = await startAdminServer({ password: "pw" });
//   srv.url(), srv.frames, srv.push(obj), srv.closeAll(code), srv.adminHash
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";
import { fileURLToPath } from "node:url";
import { WebSocketServer } from "ws";
import { sha256Hex, storedHash } from "./player_protocol.mjs";
import { joinedClientScript } from "./scripted_ws_server.mjs";
import * as fx from "./console_fixture.mjs";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, "..", "..");
const ADMIN = path.join(ROOT, "server", "web", "admin");
const CLIENT_IMG = path.join(ROOT, "server", "web", "client", "assets", "images");
const JQUERY = path.join(ROOT, "server", "web", "node_modules", "jquery", "dist", "jquery.min.js");

const joinedCss = () => fs.readdirSync(path.join(ADMIN, "css")).filter((f) => f.endsWith(".css")).sort()
  .map((f) => fs.readFileSync(path.join(ADMIN, "css", f), "utf8") + "\n").join("");

const SOURCES = {
  adminhtm: ["text/html", () => fs.readFileSync(path.join(ADMIN, "admin.htm"))],
  ajqueryminjs: ["application/javascript", () => fs.readFileSync(JQUERY)],
  adminmincss: ["text/css", joinedCss],
  adminminjs: ["application/javascript", () => joinedClientScript(path.join(ADMIN, "js"), "admin")],
  amanifest: ["application/manifest+json", () => fs.readFileSync(path.join(ADMIN, "manifest.json"))],
};

function imageFile(name) {
  const n = ["Checked", "Close", "CloseHover", "Drive", "Folder", "Grad16H", "Grad32H", "Grad16", "Grad20", "Grad25",
    "Grad30", "Grad35", "Grad40", "Loader", "MobileIcon", "RadioChecked", "Resize", "Unchecked"]
    .find((x) => x.toLowerCase() === String(name).toLowerCase());
  if (!n) return null;
  if (n === "Drive" || n === "Folder") return path.join(ADMIN, "assets", "images", n + ".png");
  return path.join(CLIENT_IMG, n === "Loader" ? "Loader.gif" : n + ".png");
}

// The start page, line for line as DVService builds it.
export function adminPage(wsPort, secure) {
  const v = "&amp;Ver=7.19&amp;Crc=00000000";
  return ["<!DOCTYPE html>", '<html style="width: 100%; height: 100%; overflow: hidden;">', "  <head>",
    "    <title>Dorvik Admin</title>", '    <meta charset="UTF-8">',
    '    <meta id="viewport" name="viewport" content="width=960">',
    '    <meta name="apple-mobile-web-app-capable" content="yes">',
    '    <link rel="apple-touch-icon" sizes="128x128" href="AdminImage?Name=MobileIcon">',
    '    <meta name="mobile-web-app-capable" content="yes">',
    '    <link rel="icon" sizes="128x128" href="AdminImage?Name=MobileIcon">',
    '    <link rel="manifest" href="AdminSource?Name=AManifest">',
    `    <link href="AdminSource?Name=AdminMinCss${v}" rel="stylesheet" type="text/css" />`,
    '    <style type="text/css">',
    "      body { font: 0.9em Arial, sans-serif; height: 100%; margin: 0; padding: 0; overflow: hidden; }",
    "      .centerpanel { position: absolute; overflow: hidden; }",
    '      #client_div { top: 0px; left: 0px; right: 0px; bottom: 0px; background: #C9BBA1 url("AdminImage?Name=Loader") no-repeat center; }',
    "      #client_div button, #client_div input, #client_div select { font-family: inherit; font-size: inherit; }",
    "      #client_div div, #client_div table, #client_div canvas { position: absolute; }",
    "    </style>", "    <script>", "      var params = {};", `      params.wsPort = ${wsPort};`,
    `      params.useSSL = "${secure ? "Yes" : "No"}";`, "    </script>",
    `    <script src="AdminSource?Name=AJQueryMinJs${v}" type="text/javascript"></script>`,
    `    <script src="AdminSource?Name=AdminMinJs${v}" type="text/javascript"></script>`,
    "  </head>", "  <body>", '    <div id="client_div" class="centerpanel"></div>',
    '    <script>if ("WebSocket" in window == false) alert("Error: this browser does not support WebSockets");</script>',
    `    <script>$(window).on("load", function(){$("#client_div").load("AdminSource?Name=AdminHtm${v}", admin);});</script>`,
    "  </body>", "</html>", ""].join("\r\n");
}

// The default answers of the 14 init commands.
export function defaultInit() {
  const settings = fx.settingsRows();
  const lang = fx.languageRows();
  const col = (rows, k) => rows.map((r) => r[k]);
  return {
    ServerInfo: { Version: "7.19", Is64Bit: "No", LogMax: 10000 },
    StatusUpdate: { Running: "Yes", Logins: 3, FilledSeats: 5, RunningRing: 2, RunningTrny: 1, Memory: 51234, Threads: 27,
      CPU: 1.5, UpSeconds: 3723, UpTime: "0 day 1 hr 2 min" },
    SystemInit: { Count: settings.length, Key: col(settings, "Key"), Desc: col(settings, "Desc"), Value: col(settings, "Value"),
      Rights: col(settings, "Rights"), Help: col(settings, "Help"), LiveEdit: col(settings, "LiveEdit"), SMEdit: col(settings, "SMEdit") },
    AdminRightsInit: { SysKey: ["sysDataFolder"], SysProp: ["Browse: Data folder"], RingKey: [], RingProp: [], TrnyKey: [],
      TrnyProp: [], AcctKey: [], AcctProp: [], ConnKey: [], ConnProp: [], LogKey: ["logError", "logEvent"],
      LogProp: ["Error log", "Event log"], LangKey: [], LangProp: [] },
    ErrorLogInit: { Count: 1, Log: ["2026-01-01 10:00:00|Something failed"] },
    EventLogInit: { Count: 2, Log: ["2026-01-01 10:00:00|Admin|Service started", "2026-01-01 10:00:01|Admin|x|y"] },
    RingGamesInit: fx.gridInit("RingGamesInit", fx.ringColumns, [{ Name: "Table 1", Creator: "" }, { Name: "Table 2" }]),
    TournamentsInit: fx.gridInit("TournamentsInit", fx.tourneyColumns, [{ Name: "Sunday" }]),
    AccountsInit: fx.gridInit("AccountsInit", fx.accountColumns, [{ Player: "alice", Online: "Yes" }, { Player: "bob", Online: "No" },
      { Player: "carol", Online: "No" }], ["", "", "Shoe size", "", ""]),
    ConnectionsInit: fx.connInit("ConnectionsInit", fx.connectionHeaders, fx.connectionNumbers,
      [["P-00000001", "Lobby", "alice", "0", "0A0B0C0D", "127.0.0.1", "", "2026-01-01 10:00", "2026-01-01 10:01", "2026-01-01 10:02", "12", "30"]]),
    AdminConnectionsInit: fx.connInit("AdminConnectionsInit", fx.adminConnectionHeaders, fx.adminConnectionHeaders.map(() => "No"), []),
    LanguageInit: { Count: lang.length, Enable: ["Yes", "No", "No", "No", "No", "No"], Key: col(lang, "Key"), Desc: col(lang, "Desc"),
      Value0: col(lang, "Value"), Value1: lang.map(() => ""), Value2: lang.map(() => ""), Value3: lang.map(() => ""),
      Value4: lang.map(() => ""), Value5: lang.map(() => ""), Help: col(lang, "Help") },
    EMailListsInit: { Names: ["Newsletter"], List0: ["a@example.org"] },
    BlacklistInit: { ID: ["1"], Date: ["2026-01-01 10:00"], Player: ["mallory"], IP: [""], PC: [""], Match: ["Any"], Note: ["spam"] },
  };
}

const LOGIN = new Set(["AdminLoginRequest", "AdminLogin", "AdminReconnect"]);

export async function startAdminServer(opts = {}) {
  const frames = [];      // { session, dir: "in"|"out", obj }
  const sessions = new Map();
  let seq = 0;
  const srv = {
    frames, sessions, adminHash: opts.adminHash ?? storedHash(opts.password ?? "pw", "0A1B2C3D"),
    init: Object.assign(defaultInit(), opts.init || {}),
    onMessage: null,       // (session, obj) => true when handled
    refuseReconnect: false,
    sockets: 0,
  };
  const server = http.createServer((req, res) => {
    const u = new URL(req.url, "http://x");
    const doc = u.pathname.toLowerCase();
    const name = (u.searchParams.get("Name") || "").toLowerCase();
    const send = (status, type, body) => { res.writeHead(status, { "Content-Type": type + "; charset=utf-8" }); res.end(body); };
    if (doc === "/admin") return send(200, "text/html", adminPage(srv.port, false));
    if (doc === "/adminsource" && SOURCES[name]) return send(200, SOURCES[name][0], SOURCES[name][1]());
    if (doc === "/adminimage") { const f = imageFile(name); if (f) return send(200, "image/png", fs.readFileSync(f)); }
    send(404, "text/html", "");
  });
  const wss = new WebSocketServer({ noServer: true });
  server.on("upgrade", (req, sock, head) => {
    if (!req.url.toLowerCase().startsWith("/admin")) { sock.destroy(); return; }
    if (opts.upgradeClose !== undefined) {
      wss.handleUpgrade(req, sock, head, (ws) => ws.close(opts.upgradeClose));
      srv.sockets++;
      return;
    }
    wss.handleUpgrade(req, sock, head, (ws) => connected(ws));
  });
  function out(s, obj) {
    frames.push({ session: s.id, dir: "out", obj });
    if (s.ws.readyState === 1) s.ws.send(JSON.stringify(obj));
  }
  function message(s, text) { out(s, { Command: "AdminMessage", Message: String(text).split("\n") }); }
  function connected(ws) {
    srv.sockets++;
    const s = { id: "A-" + (++seq).toString(16).toUpperCase().padStart(8, "0"), ws, userName: "" };
    sessions.set(s.id, s);
    ws.on("close", () => sessions.delete(s.id));
    ws.on("message", (data) => {
      let obj;
      try { obj = JSON.parse(String(data)); } catch { return; }
      frames.push({ session: s.id, dir: "in", obj });
      if (s.userName === "" || obj.SessionID !== s.id) { if (!LOGIN.has(obj.Command)) return; }
      if (srv.onMessage && srv.onMessage(s, obj)) return;
      handle(s, obj);
    });
  }
  const hashPart = (h) => { const i = String(h).indexOf("-"); return i < 0 ? null : String(h).substring(i + 1); };
  function killDuplicates(s) {
    for (const o of sessions.values()) {
      if (o !== s && o.userName === s.userName) {
        out(o, { Command: "AdminLogout", Message: `Your session has been terminated. Another user with this ID (${s.userName}) has logged in from another location.` });
        o.userName = "";
      }
    }
  }
  function handle(s, m) {
    switch (m.Command) {
      case "AdminLoginRequest": {
        const name = String(m.UserName || "").trim();
        if (name === "") return message(s, "No user name specified");
        if (name.toLowerCase() !== "administrator") return setTimeout(() => message(s, "User name " + name + " not found"), 1000);
        if (hashPart(srv.adminHash) === null) return message(s, "Administrator account is currently disabled");
        return out(s, { Command: "AdminLoginSalt", SessionID: s.id, UserName: "Administrator", Salt: srv.adminHash.split("-")[0] });
      }
      case "AdminLogin": {
        if (!m.Hash || !m.NextHash) return message(s, "Invalid password hash");
        if (String(m.UserName).toLowerCase() !== "administrator" || hashPart(srv.adminHash) === null) return;
        if (sha256Hex(String(m.Hash)) !== hashPart(srv.adminHash)) return setTimeout(() => message(s, "Password is incorrect"), 1000);
        srv.adminHash = String(m.NextHash);
        s.userName = "Administrator";
        out(s, { Command: "AdminLogin", UserName: "Administrator" });
        return killDuplicates(s);
      }
      case "AdminReconnect": {
        if (srv.refuseReconnect || hashPart(String(m.Hash || "")) !== hashPart(srv.adminHash)) return;
        s.userName = "Administrator";
        out(s, { Command: "AdminReconnect", SessionID: s.id, UserName: "Administrator" });
        return killDuplicates(s);
      }
      default:
        if (srv.init[m.Command]) return out(s, Object.assign({ Command: m.Command }, srv.init[m.Command]));
    }
  }
  srv.push = (obj, sessionId) => {
    for (const s of sessions.values()) if (!sessionId || s.id === sessionId) out(s, obj);
  };
  srv.pushRaw = (text) => { for (const s of sessions.values()) s.ws.send(text); };
  // At most 2,000 frames a second for at most 30 s: make(i) gives frame i.
  srv.flood = async (make, perSecond, seconds) => {
    const rate = Math.min(perSecond, 2000), secs = Math.min(seconds, 30);
    const total = rate * secs, step = 10, perStep = rate / (1000 / step);
    let sent = 0;
    const start = Date.now();
    while (sent < total) {
      const due = Math.min(total, Math.floor(((Date.now() - start) / step + 1) * perStep));
      for (; sent < due; sent++) for (const s of sessions.values()) if (s.ws.readyState === 1) s.ws.send(JSON.stringify(make(sent)));
      await new Promise((r) => setTimeout(r, step));
    }
    return sent;
  };
  srv.closeAll = (code) => { for (const s of sessions.values()) s.ws.close(code); };
  srv.inbound = (sessionId) => frames.filter((f) => f.dir === "in" && (!sessionId || f.session === sessionId)).map((f) => f.obj);
  srv.url = (p = "/admin") => `http://127.0.0.1:${srv.port}${p}`;
  srv.close = async () => {
    for (const s of sessions.values()) s.ws.terminate();
    wss.close();
    await new Promise((r) => server.close(r));
  };
  await new Promise((r) => server.listen(opts.port || 0, "127.0.0.1", r));
  srv.port = server.address().port;
  return srv;
}

export { sha256Hex, storedHash, crypto };
