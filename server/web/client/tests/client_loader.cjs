// Loads a browser program's script files into one node:vm context, the way
// the page runs them: the shared folder (server/web/common/js) first, then the
// chosen files of the program's own folder, one shared scope, in file-name
// order, with stub
// `params`, `pset`, window, document, local storage and WebSocket. The files
// are not modules; their file-level `var` and `function` names become
// properties of the returned context.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { webcrypto } = require("node:crypto");

const JS = path.join(__dirname, "..", "js");
const COMMON = path.join(__dirname, "..", "..", "common", "js");

const jsFiles = (dir) => fs.readdirSync(dir).filter((f) => f.endsWith(".js")).sort();

function memoryStorage() {
  const map = new Map();
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
    get length() { return map.size; },
    _map: map,
  };
}

// A WebSocket stand-in: records what the client sends; the test drives the events.
class FakeWebSocket {
  constructor(url) {
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    FakeWebSocket.all.push(this);
  }
  send(text) { if (this.readyState !== 1) throw new Error("not open"); this.sent.push(text); }
  close() { this.readyState = 3; }
  open() { this.readyState = 1; this.onopen && this.onopen({}); }
  message(obj) { this.onmessage && this.onmessage({ data: typeof obj === "string" ? obj : JSON.stringify(obj) }); }
  drop(code) { this.readyState = 3; this.onclose && this.onclose({ code }); }
  fail() { this.onerror && this.onerror({}); }
  sentObjects() { return this.sent.map((t) => JSON.parse(t)); }
}
FakeWebSocket.all = [];

// A manual clock for setTimeout: tests advance it.
function manualTimers() {
  let now = 0, seq = 0;
  const pending = [];
  return {
    setTimeout(fn, ms) { const id = ++seq; pending.push({ id, at: now + (ms || 0), fn }); return id; },
    clearTimeout(id) { const i = pending.findIndex((p) => p.id === id); if (i >= 0) pending.splice(i, 1); },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        pending.sort((a, b) => a.at - b.at || a.id - b.id);
        if (!pending.length || pending[0].at > end) break;
        const p = pending.shift();
        now = p.at;
        p.fn();
      }
      now = end;
    },
    pendingDelays() { return pending.map((p) => p.at - now); },
  };
}

// The source of the shared folder and then of `files` of `dir` ("all" for every
// file there), in file-name order, as the build joins them.
function joinedSource(dir, files) {
  const list = files === "all" ? jsFiles(dir) : files.slice().sort();
  const part = (d, f) => `// ${f}\n` + fs.readFileSync(path.join(d, f), "utf8");
  return '"use strict";\n' + jsFiles(COMMON).map((f) => part(COMMON, f))
    .concat(list.map((f) => part(dir, f))).join("\n");
}

// files: names under js/ ("all" for every file); the shared folder is always
// loaded first. opts.params / opts.pset override the stub page values;
// opts.storage false makes local storage throw; opts.dir loads another
// program's folder.
function loadClient(files, opts = {}) {
  const timers = manualTimers();
  const storage = opts.storage === false ? null : memoryStorage();
  FakeWebSocket.all = [];
  const ctx = {
    params: Object.assign({ sitePlatform: "Win32", packetPort: 8081, useSSL: "No", sitePassword: "",
      language: 0, connectMsg: "Connecting", connectError: "Connection error",
      connectError4000: "E4000", connectError4001: "E4001", connectError4002: "E4002", connectError4003: "E4003" },
      opts.params || {}),
    pset: Object.assign({}, opts.pset || {}),
    console,
    crypto: webcrypto,
    setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout,
    WebSocket: FakeWebSocket,
    location: { hostname: opts.hostname || "127.0.0.1" },
    document: { getElementById: () => null, createElement: () => ({ style: {} }), createTextNode: (t) => t },
  };
  ctx.window = ctx;
  ctx.addEventListener = () => {};
  Object.defineProperty(ctx, "localStorage", {
    get() { if (!storage) throw new Error("SecurityError: storage disabled"); return storage; },
  });
  vm.createContext(ctx);
  if (opts.extra) Object.assign(ctx, opts.extra);
  vm.runInContext(joinedSource(opts.dir || JS, files), ctx, { filename: opts.filename || "poker.js" });
  ctx.__timers = timers;
  ctx.__sockets = FakeWebSocket.all;
  ctx.__storage = storage;
  return ctx;
}

// The server's committed vectors when present, else null.
function serverVectors() {
  const p = path.join(__dirname, "..", "..", "..", "..", "tests", "vectors", "masked_cards.json");
  return fs.existsSync(p) ? JSON.parse(fs.readFileSync(p, "utf8")) : null;
}

function localVectors() {
  return JSON.parse(fs.readFileSync(path.join(__dirname, "masked_vectors.json"), "utf8"));
}

module.exports = { loadClient, FakeWebSocket, manualTimers, memoryStorage, serverVectors, localVectors, JS, COMMON };
