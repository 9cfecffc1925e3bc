// Client state shared by the protocol layer and the views. One object, so a
// quit or a new session resets it in one place.
var client = {
  sessionID: "",        // from the server's Session message
  pnum: 0,              // the last packet number sent
  reconKey: "",         // from Session; proof for Reconnect
  eSeed: "",            // seed of masked cards and of the reconnect proof
  connected: false,
  everConnected: false, // a connection has opened at least once
  lobbyExists: false,   // the Session message has been handled
  loggedIn: false,
  quit: false,          // the session is over: no reconnecting, no dispatch
  retryShowing: false,  // the reconnect notice is up
  player: {},           // the logged-in player's data from Login "Ok"
  permissions: [],
  passwords: {},        // table passwords by Type + table ID (tournament ID without the table part)
  tables: {},           // open table windows by Type + Table
  site: {},             // the Session message's site data
  language: 0,          // the language slot from the Language message
  languages: 0,         // number of custom languages on
  fontFamily: "",
  texts: {},            // client texts by key (Language message)
  pcid: "00000000",
  login: { name: "", password: "", valCode: "", pending: false, prevSeed: "" },
  pageTablesOpened: false,
  data: {}              // the last message of each lobby-level command, by command name
};

// A number from a message value: a missing or non-numeric value reads 0.
function num(v) {
  if (typeof v === "number") return isFinite(v) ? v : 0;
  if (typeof v !== "string" || v === "") return 0;
  var n = Number(v);
  return isFinite(n) ? n : 0;
}

// An integer from a message value (0 when not a number).
function toInt(v) {
  var n = num(v);
  return n < 0 ? Math.ceil(n) : Math.floor(n);
}

function isYes(v) { return v === "Yes"; }
function yesNo(b) { return b ? "Yes" : "No"; }
function str(v) { return v === undefined || v === null ? "" : String(v); }

// A client text by key (from the Language message); the key itself when the
// server sent no such text, so a missing text is visible, not blank.
function langText(key) {
  var t = client.texts[key];
  return t === undefined ? key : t;
}

// langText with "%1%", "%2%", ... replaced by the further arguments.
function langFormat(key) {
  var t = langText(key);
  for (var i = 1; i < arguments.length; i++) t = t.split("%" + i + "%").join(String(arguments[i]));
  return t;
}

// Local storage that never throws: unavailable storage is logged once and
// then remembers nothing.
var localStore = makeLocalStore("__probe", function () { debugLog("ERR", "localStorage not supported"); });

// The tournament ID of a table name ("Sunday - Table 3" -> "Sunday"); a ring
// table's ID is returned unchanged.
function tableBaseID(type, table) {
  if (type !== "T") return table;
  var at = table.lastIndexOf(" - Table ");
  return at >= 0 ? table.substring(0, at) : table;
}

// Cached table passwords, entered once per session.
function tablePassword(type, table) {
  var p = client.passwords[type + tableBaseID(type, table)];
  return p === undefined ? null : p;
}
function setTablePassword(type, table, password) { client.passwords[type + tableBaseID(type, table)] = password; }
function forgetTablePassword(type, table) { delete client.passwords[type + tableBaseID(type, table)]; }
