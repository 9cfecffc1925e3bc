// The console's one state object. Handlers update it (and the row stores)
// at once; views redraw from it.
var state = {
  params: { wsPort: 0, useSSL: "No" },
  sessionID: "",        // empty until the first AdminLoginSalt
  userName: "",
  userPassword: "",     // the typed password, in memory only
  userHash: "",
  nextHash: "",         // the NextHash of the last completed login
  loggedIn: false,      // a login (or reconnect) completed on this page
  connected: false,
  everOpened: false,    // a connection has opened at least once
  quit: false,          // logged out or gave up: no reconnect follows
  firstError: false,    // the debugger opened by itself once
  consoleBuilt: false,
  serverInfo: { version: "", is64Bit: false, logMax: 10000 },
  serverStatus: { running: false, logins: 0, filledSeats: 0, runRing: 0, runTrny: 0, memory: 0, threads: 0,
    cpu: 0, upSeconds: 0, upTime: "" },
  statusPending: "",    // "Starting..." or "Stopping..." until the next StatusUpdate
  pause: { accounts: false, ringGames: false, tournaments: false },
  color: { Button: "#C3BAA7", ButtonText: "#363025", ButtonDisabled: "#6C6049", ButtonBorder: "#9E8F71",
    List: "#E4DED8", ListText: "#41372D", ListDisabled: "#836E5B", Window: "#302416", WindowText: "#DCCAB4",
    WindowDisabled: "#BA9569", Hint: "#FFFFE1" },
  data: {},             // the row stores (16_stores.js)
  debug: [],            // the debugger's lines
  mobile: false, hasTouch: false, android: false, isIE: false,
  viewPort: 960
};

var localStore = makeLocalStore("localStorageTest", function () { debugLine("ERR", "localStorage not supported"); });

// The draw hooks: every handler calls show.<Command>(m) after storing what the
// message carries. Screens replace the empty defaults.
var show = {};

function toInt(v) { var n = parseInt(v, 10); return isNaN(n) ? 0 : n; }
function toNum(v) { var n = parseFloat(v); return isNaN(n) ? 0 : n; }
function isYes(v) { return v === "Yes" || v === true; }
function arr(v) { return Array.isArray(v) ? v : []; }
