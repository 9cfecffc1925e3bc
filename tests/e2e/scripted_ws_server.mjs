// A scripted stand-in for the game server's player side, for browser tests of
// the client's protocol layer: it serves a client page of the same form as
// DVService's (params and pset, jQuery, the client script joined from
// server/web/client/js in file-name order, the markup and style) and speaks
// the player protocol on the same port with npm `ws`, answering Session,
// LoginRequest, Login and Reconnect as the real server does and recording
// every frame. Tests add their own behaviour through `onMessage`.
//
//   const srv = await startScriptedServer({ accounts: { alice: "secret" } });
//   srv.url("?LoginName=alice&LoginPassword=secret"), srv.frames, srv.send(obj), srv.closeAll(code)
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";
import { fileURLToPath } from "node:url";
import { WebSocketServer } from "ws";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, "..", "..");
const CLIENT = path.join(ROOT, "server", "web", "client");
const JQUERY = path.join(ROOT, "server", "web", "node_modules", "jquery", "dist", "jquery.min.js");

export const sha256Hex = (text) => crypto.createHash("sha256").update(text, "utf8").digest("hex").toUpperCase();
export const storedHash = (password, salt) => salt + "-" + sha256Hex(sha256Hex(password + salt));

// A browser program's script as DVService serves it: the shared folder and
// then the program's own files joined into its one function.
// `dir` is a program's folder (the client's by default), `func` its function.
export function joinedClientScript(dir = path.join(CLIENT, "js"), func = "poker") {
  const common = path.join(ROOT, "server", "web", "common", "js");
  const list = (d) => fs.readdirSync(d).filter((f) => f.endsWith(".js")).sort().map((f) => path.join(d, f));
  const files = list(common).concat(list(dir));
  return `function ${func}() {\n"use strict";\n` + files.map((f) => fs.readFileSync(f, "utf8") + "\n").join("") + "}\n";
}

function joinedStyle() {
  const dir = path.join(CLIENT, "css");
  return fs.readdirSync(dir).filter((f) => f.endsWith(".css")).sort().map((f) => fs.readFileSync(path.join(dir, f), "utf8") + "\n").join("");
}

const js = (v) => JSON.stringify(String(v)).replace(/</g, "\\x3C").replace(/>/g, "\\x3E").replace(/&/g, "\\x26");

function page(port, query, pageParams) {
  const q = new URLSearchParams(query);
  const p = Object.assign({
    sitePlatform: "Win32", sitePassword: "", useSSL: "No", rabbitHunt: "No", sitAndGoTab: "Yes",
    connectMsg: "Connecting...", connectError: "Connection error", connectError4000: "Error 4000 text",
    connectError4001: "Error 4001 text", connectError4002: "Too many connections from your address",
    connectError4003: "Error 4003 text", connectTextColor: "#FFFFFF"
  }, pageParams);
  const lines = ["<!DOCTYPE html>", "<html style=\"width: 100%; height: 100%; overflow: hidden;\">", "  <head>",
    "    <title>Scripted</title>", "    <meta charset=\"UTF-8\">",
    "    <link href=\"Source?Name=PokerMinCss\" rel=\"stylesheet\" type=\"text/css\">",
    "    <style type=\"text/css\">body { height: 100%; margin: 0; } #client_div { position: absolute; top: 0; left: 0; right: 0; bottom: 0; } #client_div div, #client_div table { position: absolute; }</style>",
    "    <script>", "      var params = {};"];
  for (const [k, v] of Object.entries(p)) lines.push(`      params.${k} = ${js(v)};`);
  lines.push(`      params.packetPort = ${port};`, `      params.language = 0;`);
  const map = { LoginName: "loginName", LoginPassword: "loginPassword", SessionKey: "sessionKey" };
  for (const [k, name] of Object.entries(map)) if (q.get(k)) lines.push(`      params.${name} = ${js(q.get(k))};`);
  if (q.get("TableName")) {
    lines.push(`      params.tableName = ${js(q.get("TableName"))};`, `      params.tableType = ${js(q.get("TableType") || "")};`);
    if (q.get("TablePassword")) lines.push(`      params.tablePassword = ${js(q.get("TablePassword"))};`);
    if (q.get("TableDelimiter")) lines.push(`      params.tableDelimiter = ${js(q.get("TableDelimiter"))};`);
  }
  lines.push("      var pset = {};", "    </script>",
    "    <script src=\"Source?Name=JQueryMinJs\" type=\"text/javascript\"></script>",
    "    <script src=\"Source?Name=PokerMinJs\" type=\"text/javascript\"></script>", "  </head>", "  <body>",
    "    <div id=\"client_div\" class=\"centerpanel\"></div>",
    "    <script>$(window).on(\"load\", function () { $(\"#client_div\").load(\"Source?Name=ClientHtm\", function () { poker(); }); });</script>",
    "  </body>", "</html>");
  return lines.join("\r\n") + "\r\n";
}

export async function startScriptedServer(opts = {}) {
  const accounts = opts.accounts || {};           // name -> password
  const stored = {};                              // name -> stored hash (salt-hash)
  for (const [n, pw] of Object.entries(accounts)) stored[n.toLowerCase()] = storedHash(pw, "1A2B3C4D");
  const sessionKeys = Object.assign({}, opts.sessionKeys || {});  // key -> name
  const files = {
    PokerMinJs: ["application/javascript", () => joinedClientScript()],
    JQueryMinJs: ["application/javascript", () => fs.readFileSync(JQUERY)],
    ClientHtm: ["text/html", () => fs.readFileSync(path.join(CLIENT, "client.htm"))],
    PokerMinCss: ["text/css", () => joinedStyle()],
  };
  let port = 0;
  const server = http.createServer((req, res) => {
    const u = new URL(req.url, "http://x");
    if (u.pathname === "/") {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Cache-Control": "no-store" });
      res.end(page(srv.wsPort || port, u.search, opts.pageParams || {}));
    } else if (u.pathname === "/Source" && files[u.searchParams.get("Name")]) {
      const [type, body] = files[u.searchParams.get("Name")];
      res.writeHead(200, { "Content-Type": type });
      res.end(body());
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  const wss = new WebSocketServer({ server });
  const srv = {
    frames: [],          // {at, dir: "in"|"out", conn, data}
    sessions: {},        // id -> {id, reconKey, player, seed, lastPNum, conn}
    connections: [],
    current: null,
    onMessage: null,     // (msg, conn, session) => true when handled
    onConnection: null,  // (conn) => true when the connection is refused by the test
    nextSession: 0x2A,
    wsPort: 0,           // the packet port the page names (a relay's); 0: this server's
    url: (query = "") => `http://127.0.0.1:${port}/${query}`,
    get port() { return port; },
    send(obj, conn = srv.current) {
      const text = typeof obj === "string" ? obj : JSON.stringify(obj);
      srv.frames.push({ at: Date.now(), dir: "out", conn: conn && conn.n, data: text });
      conn.send(text);
    },
    closeAll(code) { for (const c of srv.connections) if (c.readyState === 1) c.close(code); },
    inFrames() { return srv.frames.filter((f) => f.dir === "in").map((f) => Object.assign({ conn: f.conn, at: f.at }, JSON.parse(f.data))); },
    close() {
      return new Promise((r) => {
        for (const c of wss.clients) c.terminate();
        wss.close();
        server.close(() => r());
        server.closeAllConnections();
      });
    },
  };

  function startSession(conn, m) {
    const id = srv.nextSession.toString(16).toUpperCase().padStart(8, "0");
    srv.nextSession++;
    const s = { id, reconKey: crypto.randomBytes(10).toString("hex").toUpperCase(), player: "", seed: "", lastPNum: 1, conn };
    srv.sessions[id] = s;
    conn.session = s;
    srv.send({ Command: "Language", Language: 0, Languages: 1, FontFamily: "Arial", DialogMessage: "Message",
      ConnectTitle: "Connection", ConnectRetry: "Connection lost, retrying", DialogCancel: "Cancel",
      HHDealt: "Dealt to %1% %2%", MessageTerminated: "Session ended", PasswordBad: "Bad password for %1%" }, conn);
    srv.send({ Command: "Session", ID: id, Site: "Scripted", ReconKey: s.reconKey, Lurking: "No" }, conn);
  }

  wss.on("connection", (conn) => {
    conn.n = srv.connections.length;
    srv.connections.push(conn);
    srv.current = conn;
    if (srv.onConnection && srv.onConnection(conn)) return;
    conn.on("message", (data) => {
      const text = data.toString("utf8");
      srv.frames.push({ at: Date.now(), dir: "in", conn: conn.n, data: text });
      let m;
      try { m = JSON.parse(text); } catch { return; }
      const name = m.Response !== undefined ? m.Response : m.response;
      const s = conn.session;
      if (s && name !== "Session") {
        if (!(m.PNum > s.lastPNum)) return;  // out of sequence: dropped, as the server does
        s.lastPNum = m.PNum;
      }
      if (srv.onMessage && srv.onMessage(m, conn, s)) return;
      if (name === "Session" && !s) startSession(conn, m);
      else if (name === "Reconnect") {
        const old = srv.sessions[m.ID];
        const ok = old && old.reconKey === m.ReconKey && (m.Player || "") === old.player &&
          (!old.player || m.PWHash === sha256Hex(old.seed + old.id));
        if (!ok) { srv.send({ Command: "Message", Text: "Session expired", Disconnect: "Yes" }, conn); return; }
        old.conn = conn;
        conn.session = old;
        if (m.PNum > old.lastPNum) old.lastPNum = m.PNum;
        srv.send({ Command: "RefreshTables" }, conn);
      } else if (name === "LoginRequest") {
        const h = stored[String(m.Player).toLowerCase()];
        if (!h) srv.send({ Command: "Login", Status: "Error", Text: "Unknown player" }, conn);
        else srv.send({ Command: "LoginSalt", Salt: h.split("-")[0] }, conn);
      } else if (name === "Login") {
        const key = String(m.Player).toLowerCase();
        let ok = false;
        if (m.SessionKey !== undefined) {
          ok = sessionKeys[m.SessionKey] !== undefined && sessionKeys[m.SessionKey].toLowerCase() === key;
          if (ok) { delete sessionKeys[m.SessionKey]; s.seed = m.SessionKey; }
        } else if (stored[key] && m.NextHash) {
          ok = sha256Hex(m.Hash) === stored[key].split("-")[1];
          if (ok) { stored[key] = m.NextHash; s.seed = m.NextHash; }
        }
        if (!ok) { srv.send({ Command: "Login", Status: "Error", Text: "Bad password" }, conn); return; }
        s.player = m.Player;
        srv.send({ Command: "Login", Status: "Ok", Player: m.Player, PlayerKey: "0123456789ABCDEF0123", Permissions: "" }, conn);
      }
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
  srv.stored = stored;
  return srv;
}

// Masked values as the server makes them (the client unmasks them).
export function maskCards(seed, salt, cards) {
  const k = sha256Hex(seed + salt);
  return cards.map((c, i) => (c ^ parseInt(k.substr(2 * i, 2), 16)).toString(16).toUpperCase().padStart(2, "0"));
}
export function maskRank(seed, salt, value) {
  const h = parseInt(sha256Hex(seed + salt).substr(0, 8), 16);
  return ((value ^ h) >>> 0).toString(16).toUpperCase().padStart(8, "0");
}
