// Row stores, one per list. Pure: no page access, so node tests drive them.
// Keys compare without regard to case; "Del" or "Ref" of an unknown key is
// ignored. Parallel arrays are read up to the shortest of them and Count.
// Each store calls store.onChange(what, row) when set (the views redraw at
// most once per animation frame from it).

function keyOf(k) { return String(k === undefined || k === null ? "" : k).toLowerCase(); }

function parallelCount(m, names) {
  var n = m.Count === undefined ? Infinity : toInt(m.Count);
  for (var i = 0; i < names.length; i++) n = Math.min(n, arr(m[names[i]]).length);
  return n === Infinity ? 0 : n;
}

function storeNotify(store, what, row, old) { if (store.onChange) store.onChange(what, row, old); }

// A row of a big grid keeps the server's own values array and reads its
// fields through accessors on a class made for one column list. An Init of
// 100,000 accounts then costs one small object per row, with nothing copied
// out of the parsed message: building rows field by field made the engine
// turn each into a hash table, ten times slower to build and far heavier for
// the collector. A class is never changed, so rows made before a column
// change keep reading their own arrays rightly.
function gridRowClass(fields) {
  function Row(values) { this._v = values; this._k = null; this._kt = null; this._kv = 0; this._sel = false; this._color = ""; this._bold = false; }
  fields.forEach(function (f, i) {
    if (f === "" || f.charAt(0) === "_" || f in Row.prototype) return;
    Object.defineProperty(Row.prototype, f, { enumerable: true,
      get: function () { var x = this._v[i]; return typeof x === "string" ? x : x === undefined || x === null ? "" : String(x); },
      set: function (x) { this._v[i] = x; } });
  });
  return Row;
}

// The message's "Values" + n (n from 1 to count) by n. The message's own
// names are walked once: looking each up by a name made afresh costs a
// probe of the engine's string table per row, more than all the rest of an
// Init of 100,000 rows.
function initValues(m, count) {
  var out = new Array(Math.max(0, count) + 1);
  for (var k in m) {
    if (k.length < 7 || k.length > 15 || k.charCodeAt(0) !== 86 || k.lastIndexOf("Values", 0) !== 0 || k.charCodeAt(6) === 48) continue;
    var n = 0, j = 6;
    for (; j < k.length; j++) {
      var c = k.charCodeAt(j) - 48;
      if (c < 0 || c > 9) break;
      n = n * 10 + c;
    }
    if (j === k.length && n <= count) out[n] = m[k];
  }
  return out;
}

// The three big lists (Init and Update shapes). keyField is the column that
// names a row ("Player" for accounts, "Name" for ring games and tournaments);
// decorate(row) sets the row's marks (accounts: Online rows red).
function makeGridStore(keyField, decorate) {
  var s = { keyField: keyField, fields: [], numbers: [], show: [], widths: [], custom: [],
    paused: false, pauseTimer: null, onChange: null, onResume: null };
  var Row = gridRowClass([]);
  // The rows by key (s.rows). After an Init the rows wait in the server's
  // order and the map is made when first needed, or when the page is idle,
  // so the grid is drawn first. Should the server have sent a key twice, the
  // later row wins and the grid takes the rows afresh.
  var list = [], byKey = new Map();
  function keyed() {
    if (byKey !== null) return byKey;
    var rows = list, m = new Map();
    for (var i = 0; i < rows.length; i++) m.set(keyOf(rows[i][keyField]), rows[i]);
    byKey = m;
    list = null;
    if (m.size !== rows.length) storeNotify(s, "init", null);
    return m;
  }
  Object.defineProperty(s, "rows", { enumerable: true, get: keyed });
  // Every row, in the order they came.
  s.all = function () { return byKey === null ? list.slice() : Array.from(byKey.values()); };
  function columns(m) {
    s.fields = arr(m.Fields).map(String);
    s.numbers = arr(m.Numbers).map(isYes);
    s.show = arr(m.Show).map(isYes);
    s.widths = arr(m.Widths).map(toInt);
    if (m.Custom !== undefined) s.custom = arr(m.Custom).map(String);
    Row = gridRowClass(s.fields);
  }
  // A changed row is a new object (the grid's sort keys belong to the old
  // one), of the current class, with the old row's values and marks.
  function rowFrom(values, old) {
    var row, i;
    if (!old) row = new Row([]);
    else {
      var same = old instanceof Row;
      row = new Row(same ? old._v.slice() : s.fields.map(function (f) { return old[f] === undefined ? "" : old[f]; }));
      row._sel = old._sel; row._color = old._color; row._bold = old._bold;
      // a field the class lacks (a name outside the columns) is the old row's own
      Object.keys(old).forEach(function (own) { if (own.charAt(0) !== "_" && !(own in row)) row[own] = old[own]; });
    }
    if (Array.isArray(values)) {
      var n = Math.min(values.length, s.fields.length);
      for (i = 0; i < n; i++) row[s.fields[i]] = String(values[i]);
    } else if (values && typeof values === "object") {
      for (var k in values) if (Object.prototype.hasOwnProperty.call(values, k)) row[k] = String(values[k]);
    }
    if (decorate) decorate(row);
    return row;
  }
  s.init = function (m) {
    columns(m);
    var values = initValues(m, toInt(m.Count)), rows = [];
    for (var i = 1; i < values.length; i++) {
      var v = values[i];
      if (!Array.isArray(v)) continue;
      // the parsed array itself is the row's storage
      var row = new Row(v);
      if (decorate) decorate(row);
      rows.push(row);
    }
    list = rows;
    byKey = null;
    storeNotify(s, "init", null);
    if (typeof requestIdleCallback === "function") requestIdleCallback(keyed);
  };
  s.grid = function (m) { columns(m); storeNotify(s, "grid", null); };
  s.get = function (key) { return s.rows.get(keyOf(key)); };
  s.count = function () { return byKey === null ? list.length : byKey.size; };
  s.resume = function () {
    if (s.pauseTimer !== null) { clearTimeout(s.pauseTimer); s.pauseTimer = null; }
    if (!s.paused) return;
    s.paused = false;
    storeNotify(s, "resume", null);
  };
  // Returns the changed row (or null when nothing changed).
  s.update = function (key, action, values) {
    var k = keyOf(key), old = s.rows.get(k);
    if (action === "Pause") {
      s.paused = true;
      if (s.pauseTimer !== null) clearTimeout(s.pauseTimer);
      s.pauseTimer = setTimeout(function () { s.pauseTimer = null; s.resume(); }, pauseHoldMs);
      storeNotify(s, "pause", null);
      return null;
    }
    if (action === "Resume") { s.resume(); return null; }
    if (action === "Del") {
      if (!old) return null;
      s.rows.delete(k);
      storeNotify(s, "del", old);
      return old;
    }
    if (action === "Ref" && !old) return null;
    if (action !== "Add" && action !== "Ref") return null;
    var row = rowFrom(values, old);
    if (row[keyField] === "" || row[keyField] === undefined) row[keyField] = String(key);
    var nk = keyOf(row[keyField]);
    if (old && nk !== k) s.rows.delete(k);
    s.rows.set(nk, row);
    storeNotify(s, old ? "ref" : "add", row, old);
    return row;
  };
  return s;
}

// The player and admin connection lists: Headers, Numbers and Values arrays
// in header order; the key is the first column (SessionID).
function makeConnStore() {
  var s = { headers: [], numbers: [], rows: new Map(), onChange: null };
  function rowFrom(values) {
    var row = {};
    for (var i = 0; i < s.headers.length; i++) row[s.headers[i]] = i < values.length ? String(values[i]) : "";
    return row;
  }
  s.init = function (m) {
    s.headers = arr(m.Headers).map(String);
    s.numbers = arr(m.Numbers).map(isYes);
    s.rows = new Map();
    var count = toInt(m.Count);
    for (var i = 1; i <= count; i++) {
      var v = m["Values" + i];
      if (!Array.isArray(v) || !v.length) continue;
      s.rows.set(keyOf(v[0]), rowFrom(v));
    }
    storeNotify(s, "init", null);
  };
  s.count = function () { return s.rows.size; };
  s.get = function (key) { return s.rows.get(keyOf(key)); };
  s.update = function (key, action, values) {
    var k = keyOf(key), old = s.rows.get(k);
    if (action === "Del") { if (old) { s.rows.delete(k); storeNotify(s, "del", old); } return old || null; }
    if (action === "Ref" && !old) return null;
    if (action !== "Add" && action !== "Ref") return null;
    var row = rowFrom(arr(values));
    if (old) row._sel = old._sel;
    if (s.headers.length && row[s.headers[0]] === "") row[s.headers[0]] = String(key);
    s.rows.set(k, row);
    storeNotify(s, old ? "ref" : "add", row, old);
    return row;
  };
  return s;
}

// The "YYYY-MM-DD HH:MM:SS" a log line begins with ("" for none).
function logStamp(line) {
  return /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d/.test(line) ? line.substr(0, 19) : "";
}

// A log list, capped at limit() lines (the server's LogMax).
function makeLogStore(limit) {
  var s = { lines: [], dropped: 0, onChange: null };
  function trim() {
    var over = s.lines.length - limit();
    if (over > 0) { s.lines.splice(0, over); s.dropped += over; }
  }
  s.init = function (lines) { s.lines = arr(lines).map(String); s.dropped = 0; trim(); storeNotify(s, "init", null); };
  // A line pushed late (its thread waited) goes to its place by its time
  // stamp, after the lines of the same second; the grid is then drawn anew.
  s.add = function (line) {
    var text = String(line), at = s.lines.length, stamp = logStamp(text);
    while (at > 0 && stamp !== "" && logStamp(s.lines[at - 1]) > stamp) at--;
    if (at === s.lines.length) { s.lines.push(text); trim(); storeNotify(s, "add", line); return; }
    s.lines.splice(at, 0, text);
    trim();
    storeNotify(s, "init", null);
  };
  s.clear = function () { s.lines = []; storeNotify(s, "init", null); };
  s.count = function () { return s.lines.length; };
  return s;
}

var blacklistFields = ["ID", "Date", "Player", "IP", "PC", "Match", "Note"];

function makeBlacklistStore() {
  var s = { rows: new Map(), onChange: null };
  s.init = function (m) {
    s.rows = new Map();
    var n = parallelCount(m, blacklistFields);
    for (var i = 0; i < n; i++) {
      var row = {};
      for (var f = 0; f < blacklistFields.length; f++) row[blacklistFields[f]] = String(m[blacklistFields[f]][i]);
      s.rows.set(keyOf(row.ID), row);
    }
    storeNotify(s, "init", null);
  };
  s.count = function () { return s.rows.size; };
  s.update = function (m) {
    var k = keyOf(m.ID), old = s.rows.get(k);
    if (m.Action === "Del") { if (old) { s.rows.delete(k); storeNotify(s, "del", old); } return; }
    if (m.Action === "Ref" && !old) return;
    if (m.Action !== "Add" && m.Action !== "Ref") return;
    var row = { ID: String(m.ID) };
    for (var f = 1; f < blacklistFields.length; f++) {
      var name = blacklistFields[f];
      row[name] = m[name] !== undefined ? String(m[name]) : old ? old[name] : "";
    }
    if (old) row._sel = old._sel;
    s.rows.set(k, row);
    storeNotify(s, old ? "ref" : "add", row, old);
  };
  return s;
}

// E-mail lists by name: "Ref" replaces (remove and add).
function makeEMailStore() {
  var s = { lists: new Map(), onChange: null };
  s.init = function (m) {
    s.lists = new Map();
    var names = arr(m.Names);
    for (var i = 0; i < names.length; i++) s.lists.set(keyOf(names[i]), { name: String(names[i]), list: arr(m["List" + i]).map(String) });
    storeNotify(s, "init", null);
  };
  s.count = function () { return s.lists.size; };
  s.update = function (m) {
    var k = keyOf(m.Name), old = s.lists.get(k);
    if (m.Action === "Del") { if (old) { s.lists.delete(k); storeNotify(s, "del", old); } return; }
    if (m.Action === "Ref" && !old) return;
    if (m.Action !== "Add" && m.Action !== "Ref") return;
    if (old) s.lists.delete(k);
    var entry = { name: String(m.Name), list: arr(m.List).map(String) };
    s.lists.set(k, entry);
    storeNotify(s, old ? "ref" : "add", entry);
  };
  return s;
}

var settingFields = ["Key", "Desc", "Value", "Rights", "Help", "LiveEdit", "SMEdit"];

// The settings list in the server's order; header rows have an empty Key.
function makeSettingsStore() {
  var s = { rows: [], byKey: new Map(), onChange: null };
  s.init = function (m) {
    s.rows = [];
    s.byKey = new Map();
    var n = parallelCount(m, settingFields);
    for (var i = 0; i < n; i++) {
      var row = {};
      for (var f = 0; f < settingFields.length; f++) row[settingFields[f]] = String(m[settingFields[f]][i]);
      s.rows.push(row);
      if (row.Key !== "") s.byKey.set(keyOf(row.Key), row);
    }
    storeNotify(s, "init", null);
  };
  s.count = function () { return s.byKey.size; };
  s.update = function (key, value) {
    var row = s.byKey.get(keyOf(key));
    if (!row) return null;
    row.Value = String(value);
    storeNotify(s, "ref", row);
    return row;
  };
  return s;
}

// The language texts: Key, Desc, six values and Help per row, and which of the
// six language columns are enabled.
function makeLanguageStore() {
  var s = { rows: [], byKey: new Map(), enable: [false, false, false, false, false, false], onChange: null };
  s.init = function (m) {
    s.rows = [];
    s.byKey = new Map();
    s.setEnable(m.Enable, true);
    var names = ["Key", "Desc", "Help", "Value0", "Value1", "Value2", "Value3", "Value4", "Value5"];
    var n = parallelCount(m, names);
    for (var i = 0; i < n; i++) {
      var row = { Key: String(m.Key[i]), Desc: String(m.Desc[i]), Help: String(m.Help[i]), Values: [] };
      for (var l = 0; l < 6; l++) row.Values.push(String(m["Value" + l][i]));
      s.rows.push(row);
      if (row.Key !== "") s.byKey.set(keyOf(row.Key), row);
    }
    storeNotify(s, "init", null);
  };
  s.setEnable = function (list, quiet) {
    var e = arr(list);
    for (var l = 0; l < 6; l++) s.enable[l] = isYes(e[l]);
    if (!quiet) storeNotify(s, "status", null);
  };
  s.count = function () { return s.byKey.size; };
  s.update = function (language, keys, values) {
    var lang = toInt(language);
    if (lang < 0 || lang > 5) return 0;
    var k = arr(keys), v = arr(values), n = Math.min(k.length, v.length), changed = 0;
    for (var i = 0; i < n; i++) {
      var row = s.byKey.get(keyOf(k[i]));
      if (row) { row.Values[lang] = String(v[i]); changed++; }
    }
    if (changed) storeNotify(s, "ref", null);
    return changed;
  };
  return s;
}

function createStores() {
  var logMax = function () { return state.serverInfo.logMax > 0 ? state.serverInfo.logMax : 10000; };
  state.data = {
    settings: makeSettingsStore(),
    ringGames: makeGridStore("Name"),
    tournaments: makeGridStore("Name"),
    accounts: makeGridStore("Player", function (row) { row._color = row.Online === "Yes" ? "red" : ""; }),
    connections: makeConnStore(),
    adminConnections: makeConnStore(),
    errorLog: makeLogStore(logMax),
    eventLog: makeLogStore(logMax),
    blacklist: makeBlacklistStore(),
    emailLists: makeEMailStore(),
    language: makeLanguageStore(),
    rights: null,      // AdminRightsInit: the seven areas' keys and labels
    profiles: null     // AdminRightsProfiles
  };
}
